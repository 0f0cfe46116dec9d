#pragma once
// Field-position files "FRAGE<set>.pos": one fixed-column text line per field
// of every form of a set. Read as a layout (the FeldDef table of an open form)
// or as an index scan (pages and value records of a form being added), and
// rewritten in place by the form-authoring operations.
#include "catalogue/formpages.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plavoro {

struct TextLine;

class Prompter;

inline constexpr int kMaxFeldDefs = 2500;
inline constexpr size_t kPosLineBuffer = 200;
inline constexpr int kIndexScanPages = 100;
inline constexpr int kIndexScanMaxIndex = 995;
// Larger field-position files are refused as damaged.
inline constexpr size_t kMaxPosFile = size_t(64) << 20;

// One field definition of a form.
struct FeldDef {
    int16_t nummer = 0;
    int16_t seite = 0;
    int16_t breite = 0;
    int16_t hoehe = 0;
    int16_t x = 0;
    int16_t y = 0;
    uint8_t art = kArtFree;
    uint8_t ankreuzRahmen = 0;
    uint8_t pflicht = 0;
    uint8_t ohneStempel = 0;
    int16_t stammNr = 0;
    int16_t nummerOrg = 0;
    int16_t wertIndex = 0;
    int16_t spare = 0;
    int16_t gruppe = 0;
    int16_t gruppenPos = 0;
    int16_t refSeite = -1;
    int16_t refFeld = -1;
    int16_t adressTeil = -1;

    // Character limit of the field: breite / 10, at most 100.
    int CharLimit() const;
    bool operator==(const FeldDef&) const = default;
};

// How the kind letters are read.
struct LayoutOptions {
    bool neuFeld = false; // form-authoring mode "NEUFELD": "A" and "X" are not required
};

// The definitions of the open form.
class PositionFormular {
public:
    PositionFormular() : defs_(kMaxFeldDefs) {}
    int satz = 0;
    int nummer = 0;
    int dritterWert = 0;
    int seiten = 0; // page count of the form

    int count() const { return count_; }
    const FeldDef& operator[](int i) const { return defs_[static_cast<size_t>(i)]; }
    FeldDef& operator[](int i) { return defs_[static_cast<size_t>(i)]; }
    const FeldDef* begin() const { return defs_.data(); }
    const FeldDef* end() const { return defs_.data() + count_; }
    // The definition of a page's value index (1-based), or nullptr.
    const FeldDef* Find(int seite, int wertIndex) const;

    void Clear();
    // Appends a definition; false when the table is full.
    bool Add(const FeldDef& d);

private:
    std::vector<FeldDef> defs_; // allocated once, kMaxFeldDefs slots
    int count_ = 0;
};

// Name of the field-position file of a set: "FRAGE" + set name + ".pos".
std::string PosFileName(int satz, std::string_view stateCode);
// The file in `formSetFolder`, matched without regard to case; empty when missing.
std::string FindPosFile(const std::string& formSetFolder, int satz, std::string_view stateCode);

// Parses one line for the layout read; false when it is a comment.
// `rawLength` counts the line with its line end.
bool ParseFeldDefLine(std::string_view line, size_t rawLength, const LayoutOptions& opt, int& form,
                      FeldDef& d);

// Lines of a field-position file as the readers see them: 200-character
// buffer, a last line without line end dropped, "#if CODE"/"#else"/"#endif"
// sections selected by the project's state code.
std::vector<TextLine> PosLines(std::string_view bytes, std::string_view stateCode);
// Follows a line "#if XXX", "#else" or "#endif" (true) and sets whether the
// lines after it apply to the state; false for any other line.
bool PosSectionLine(std::string_view line, std::string_view stateCode, bool& active);

// Layout read. Set 99 takes `pagesFromTable` as its page count. Messages go
// to `prompter` (may be null). Returns false on a missing file or overflow.
bool ReadLayout(PositionFormular& pf, const std::string& formSetFolder, std::string_view stateCode,
                int satz, int nummer, int pagesFromTable, const LayoutOptions& opt,
                Prompter* prompter);
// The same from bytes of the file.
bool ParseLayout(PositionFormular& pf, std::string_view bytes, std::string_view stateCode,
                 int nummer, const LayoutOptions& opt, Prompter* prompter);

// Index scan of a form: pages and value-record kinds. nullopt (after the
// message) when the file cannot be opened.
std::optional<FormSpec> IndexScan(const std::string& formSetFolder, std::string_view stateCode,
                                  int satz, int nummer, Prompter* prompter);
FormSpec IndexScanBytes(std::string_view bytes, std::string_view stateCode, int nummer);
// The index scan's kind of a letter; `mark` set for "A", `ident` for "i".
uint8_t IndexScanKind(char letter, bool& mark, bool& ident);

// Whether a form is scanned; set 99 and form 99 of an "A.." state set are not.
bool IndexScanApplies(int satz, std::string_view stateCode, int nummer);

// A FormSpecSource that scans the form set of `formSetFolder`.
FormSpecSource ScanSource(std::string formSetFolder, std::string stateCode, Prompter* prompter);

// ---- form-authoring rewrites (operate on the file's bytes) ----

// Largest value index among the lines of (form, page), plus 1.
int NextFreeValueIndex(std::string_view bytes, int form, int page);
// Inserts `line` (with its line end) after the line of (form, page) whose
// value index (columns 29-30) is `afterIndex`, before the next field line or
// the first line of another page; at the end of the page group otherwise.
std::string InsertLine(std::string_view bytes, int form, int page, int afterIndex,
                       std::string_view line);
// Field numbers run 1, 2, 3 ... per form and page; "B" becomes "a", "C" becomes "x".
std::string Renumber(std::string_view bytes);
// The prepared lines of the authoring mode.
std::string NewCheckboxLine(int form, int page, int fieldNumber, int x, int y, int valueIndex);
std::string NewTextLine(int form, int page, int fieldNumber, int x, int y, int valueIndex);
// Writes `bytes` as the new content of a field-position file through the
// ".pon" temporary file.
bool ReplacePosFile(const std::string& posPath, std::string_view bytes);

// Writing the fields of an open project as a new field-position file (an
// authoring command of the page window). The project's name must be six
// characters beginning with "F" or "f"; the digits after it give the form number.
std::optional<int> AuthoringFormNumber(std::string_view projectName);
// Geometry of one value record as the page window computes it: x and y in
// layout units, the height in 1/640 of the page width, the width in layout units.
struct ExportGeometry {
    int x = 0, y = 0, height = 0, width = 0;
};
using ExportGeometrySource = std::function<ExportGeometry(int position, int page, int index)>;
std::string AuthoringExportLine(int form, int page, int fieldNumber, const ExportGeometry& g,
                                uint8_t art, std::string_view text, int valueIndex);
extern const char* const kMsgInvalidProjectName; // "Ungültiger Projektname"

// The position editor of the authoring mode.
class TFeldPosition {
public:
    // Loads the set file; false (after the message) when it cannot be opened or a
    // line is malformed. Records inside "#if" sections of other states stay as
    // they are and are never found, as the readers skip them.
    bool Open(const std::string& posPath, Prompter* prompter, std::string_view stateCode = {});
    // Writes all records back (also done by the destructor when still open).
    bool Close();
    ~TFeldPosition();

    struct Record {
        std::string text; // 43 characters
        bool comment = false;
        bool active = true; // outside "#if" sections of other states
    };
    // Index of the record of (form, page, value index), or -1.
    int Find(int form, int page, int valueIndex) const;
    int X(int rec) const;
    int Y(int rec) const;
    int Height(int rec) const;
    int WidthCode(int rec) const;
    void SetX(int rec, int v);
    void SetY(int rec, int v);
    void SetHeight(int rec, int v);
    void SetWidthCode(int rec, int v);
    const std::vector<Record>& records() const { return records_; }
    bool isOpen() const { return open_; }

private:
    int Column(int rec, size_t from, size_t width) const;
    void Put(int rec, size_t from, size_t width, int v);
    std::string path_;
    std::vector<Record> records_;
    std::string lineEnd_ = "\n";
    bool open_ = false;
};

extern const char* const kMsgPosNotRead;     // "Fragendatei kann nicht\ngelesen werden"
extern const char* const kMsgPosOverflow;    // "Tabellenüberlauf beim Lesen der Pos-Dateien"
extern const char* const kMsgIndexNotOpened; // "Die Indexdatei %s konnte nicht geöffnet werden!"
extern const char* const kMsgPosMalformed;   // "Fehler in der Fragedatei"
extern const char* const kMsgPosOpenFailed;  // "Fehler beim Öffnen der Fragedatei"

} // namespace plavoro
