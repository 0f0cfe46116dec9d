#pragma once
// Data links: values a formula takes from outside the project, written as
// link descriptors "@(MDB;table;display field;link field;condition)",
// "@(XLS;column;row)" and "@(ASC;column;line)". Database and workbook values
// are cached in the form's link list until they are refreshed; text files are
// read on every evaluation. Failures show as "#..." texts in the field.
#include "formula/dde.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formula/linkdatabase.h"

namespace plavoro {

class Prompter;

enum LinkKind : int { kLinkAccess = 1, kLinkExcel = 2, kLinkAscii = 3 };

inline constexpr int kMaxLinks = 50;
inline constexpr size_t kLinkArgLength = 259;
inline constexpr size_t kLinkResultLength = 260;
inline constexpr size_t kAscLineLength = 999;

// The parsed arguments of a descriptor (the text between "@(" and ")").
struct LinkDescriptor {
    int kind = 0;
    std::vector<std::string> args; // CP1252, blanks and surrounding quotes removed
};
// None when the kind is unknown or arguments are missing.
std::optional<LinkDescriptor> ParseLinkDescriptor(std::string_view text);

// The query of a database link, in the one shape the database service takes:
// "Select DISTINCTROW [t].[d],[t].[l] FROM [t] WHERE (([t].[l]<op><value>));"
struct AccessQuery {
    std::string table, display, link; // CP1252
    LinkOperator op = LinkOperator::Eq;
    std::string value;      // without its double quotes
    bool textValue = false; // the value was in double quotes
};
// Splits a condition ("=\"Müller\"", ">=12") into operator and value; none
// when it does not begin with one of the six operators.
std::optional<AccessQuery> ParseCondition(std::string_view condition);
// None when a name cannot be written between brackets or the condition is bad.
std::optional<std::string> BuildAccessQuery(const std::string& table, const std::string& display,
                                            const std::string& link, std::string_view condition);
std::optional<AccessQuery> ParseAccessQuery(std::string_view sql);

// The condition and descriptor the link dialog builds: the value in double
// quotes for the text-like type codes 8, 10 and 12.
std::string BuildCondition(std::string_view op, std::string_view value, int typeCode);
std::string AccessDescriptor(std::string_view table, std::string_view display,
                             std::string_view link, std::string_view condition);
std::string CellDescriptor(int kind, int column, int row);

// Reads column `column` of line `line` of a ";"-separated text file (disk
// path); the "#..." texts for every failure.
std::string ReadAscLink(const std::string& diskPath, const std::string& fileName, int column,
                        int line);

// The data file of each kind of the project (CP1252 paths).
struct LinkFiles {
    std::string access, excel, ascii;
    std::string& of(int kind) {
        return kind == kLinkAccess ? access : kind == kLinkExcel ? excel : ascii;
    }
};

// One cached link.
struct dde_link {
    std::unique_ptr<DDEInterface> dde;
    int kind = 0;
    int id = 0;
    std::string app;                // the application name shown
    std::array<std::string, 6> arg; // the data file, then the descriptor's arguments
    std::string result;             // the cached value or an error text
};

// What creating a link asks the user; the program answers with dialogs.
class LinkDialogs {
public:
    virtual ~LinkDialogs() = default;
    // A data file of `kind` (title and filter as the file dialog shows them);
    // none when the user chose nothing. The path is returned as model text.
    virtual std::optional<std::string> ChooseDataFile(int kind, const std::string& title,
                                                      const std::string& filter) = 0;
    // The database link dialog on a connected conversation: the descriptor it
    // built, none when cancelled.
    virtual std::optional<std::string> ChooseAccessLink(DDEInterface& dde,
                                                        const std::string& database) = 0;
    // Column and row (line) for a workbook or text-file link; none when cancelled.
    virtual std::optional<std::pair<int, int>> ChooseCell(int kind) = 0;
};

// The link list of one form.
class TDDEList {
public:
    TDDEList() = default;
    TDDEList(const TDDEList&) = delete;
    TDDEList& operator=(const TDDEList&) = delete;

    // Messages ("Access-Datei nicht vorhanden!", ...) go to this prompter.
    void SetPrompter(Prompter* p) { prompter_ = p; }
    Prompter* prompter() const { return prompter_; }

    // The value of a descriptor (text between "@(" and ")"), false when it
    // yields none (bad descriptor, or a new link on a full list).
    bool ResolveLink(std::string_view descriptor, const LinkFiles& files, std::string& value);
    // Reads every cached link again ("&Verknüpfungen aktualisieren").
    void RefreshLinks();
    // Makes a link from the formula bar: asks for the data file when the
    // project has none (storing it in `files`), opens the dialogs, and on
    // success appends the link and returns its descriptor ("@(...)").
    std::optional<std::string> CreateLink(int kind, LinkFiles& files, LinkDialogs& dialogs);

    size_t size() const { return links_.size(); }
    const dde_link& at(size_t i) const { return *links_[i]; }
    void clear() { links_.clear(); }

private:
    dde_link* Find(int kind, const std::array<std::string, 6>& arg);
    // Connects a new link's conversation, "starting" the service when needed;
    // false with the result text set when that fails.
    bool ConnectNew(dde_link& l);
    void EvaluateNew(dde_link& l);
    void Tell(const char* text);

    std::vector<std::unique_ptr<dde_link>> links_;
    int nextId_ = 1;
    Prompter* prompter_ = nullptr;
};

} // namespace plavoro
