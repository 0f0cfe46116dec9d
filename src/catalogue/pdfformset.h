#pragma once
// Official fillable PDF forms taken into the installation: the general form
// set reserved for them, the field-position lines made from a PDF's widgets,
// the table of usual field names that mean a master datum, and the file
// beside each form that keeps the PDF field behind every value index.
// Reading the PDF itself happens elsewhere (it needs a PDF library); this
// part works on the neutral description below.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plavoro {

// The general set of imported PDF forms.
inline constexpr int kSetPdf = 12;
inline constexpr const char* kSetPdfCode = "A12";
extern const char* const kSetPdfTitle; // "Amtliche PDF-Formulare"

// Limits of what an import takes: the field-position file holds two digits
// of form and page number, and a form at most 2499 definitions.
inline constexpr int kPdfMaxForms = 99;
inline constexpr int kPdfMaxPages = 99;
inline constexpr int kPdfMaxWidgets = 2499;
inline constexpr size_t kPdfMaxFileSize = size_t(64) << 20;

// One widget of the PDF as the reader found it.
struct PdfWidget {
    enum class Type { Text, CheckBox, Radio, Choice, Other };
    Type type = Type::Other;
    std::string name;    // fully qualified field name, UTF-8
    std::string onState; // check boxes and radio options: the name of their "on" state
    int page = 1;        // 1-based
    // Place on the page, as fractions of the page's width and height, from
    // the top-left corner.
    double x = 0, y = 0, w = 0, h = 0;
    bool multiline = false;
    int maxLength = 0;        // 0 = none
    std::string formatScript; // the field's format action text (read, never run)
    // Choice fields: the options offered (UTF-8), and whether other text may
    // be typed.
    std::vector<std::string> options;
    bool editable = false;
};

struct PdfPageInfo {
    double width = 0, height = 0; // points, as displayed (rotation applied)
    bool landscape() const { return width > height; }
};

struct PdfFormInfo {
    std::string title; // the document's title, UTF-8; may be empty
    std::vector<PdfPageInfo> pages;
    std::vector<PdfWidget> widgets;
};

// The value kind a field's format action asks for: 'n' number, 'e'
// currency, 't' date, 0 for none.
char KindFromFormat(std::string_view script);

// The kind a field without a format action takes from its name: dates
// ("Datum"), amounts ("Betrag", "Kosten", "EUR") and counts or areas
// ("Anzahl", "Fläche"); 0 for text.
char KindFromName(std::string_view fieldNameUtf8);

// ---- master-data names ----

// One rule of the name table: all words must occur in the field name (each
// word may list alternatives separated by "|").
struct StammRule {
    std::vector<std::vector<std::string>> words; // normalised
    int stammNr = 0;
};

// The table of usual German field names and their master-data numbers. The
// installation keeps it as an editable text file ("PDFSTAMM.TXT" in the form
// folder): lines "Bauherr|Antragsteller Name = 10"; "#" starts a comment.
class StammNameTable {
public:
    static StammNameTable Default();
    static std::string DefaultText(); // UTF-8, the file written when none exists
    void Parse(std::string_view utf8);
    // The master-data number a field name means, or 0.
    int Match(std::string_view fieldNameUtf8) const;
    const std::vector<StammRule>& rules() const { return rules_; }

private:
    std::vector<StammRule> rules_;
};

// The words of a field name: lower case, umlauts and "ß" spelled out, split
// at everything that is not a letter or digit and at changes from lower to
// upper case ("BauherrName" -> bauherr, name).
std::vector<std::string> FieldNameWords(std::string_view utf8);

// ---- the generated form ----

// One field of an imported form: where its value lives and which PDF field
// it stands for.
struct PdfFieldLink {
    int page = 1;
    int wertIndex = 1;
    char kind = 'a'; // kind letter of its field-position line
    std::string name;
    std::string onState;              // empty for fields without an on state
    std::vector<std::string> options; // choice fields: the options, UTF-8
    bool editable = false;            // choice fields: other values allowed
    // Whether the field takes the value `cp1252`: any value, unless it is a
    // choice field that allows only its options.
    bool Allows(std::string_view cp1252) const;
};

// The file beside the form's PDF: the page orientations and the links.
struct PdfFormLinks {
    std::vector<bool> landscape; // per page
    std::vector<PdfFieldLink> fields;
    std::string Serialize() const;
    static std::optional<PdfFormLinks> Parse(std::string_view bytes);
    const PdfFieldLink* Find(int page, int wertIndex) const;
};

// File names of a form of the set, relative to the versioned form folder.
std::string PdfFormFileName(int form);  // "F01A12.PDF"
std::string PdfLinksFileName(int form); // "F01A12.PFL"
std::string PdfStammTableFileName();    // "PDFSTAMM.TXT"

// The versioned form folder's file of a PDF-backed form, found without regard
// to case; empty when the form has none.
std::string FindPdfFormFile(std::string_view formSetFolder, int set, int form);
std::optional<PdfFormLinks> LoadPdfLinks(std::string_view formSetFolder, int form);

// Whether page `page` of an imported form is landscape; nullopt when the form
// is not an imported one.
std::optional<bool> PdfPageLandscape(std::string_view formSetFolder, int set, int form, int page);

// Layout frame of a page (layout units): where the page image lies, the same
// frame the drawn form sets use.
struct LayoutFrame {
    int x = 0, y = 0, w = 0, h = 0;
};
LayoutFrame PageLayoutFrame(bool landscape);

// A conversion-table entry the import writes when a field kept its name but
// moved.
struct PdfMove {
    int oldPage = 0, oldIndex = 0, newPage = 0, newIndex = 0; // 1-based
};

struct PdfImportPlan {
    int form = 0;
    bool replaces = false; // a newer version of a form already imported
    std::string title;     // CP1252
    bool landscape = false;
    int pages = 0;
    std::vector<std::string> posLines; // without line ends
    PdfFormLinks links;
    std::vector<PdfMove> moves;
    int fields = 0;
    int withMasterData = 0;
};

// The catalogue title of imported form `form` (CP1252); empty when none.
std::string PdfFormTitle(std::string_view formSetFolder, int form);

// The imported form `info` is a newer version of: titled the same and with
// most field names in common; 0 when there is none.
int PdfFormPredecessor(const PdfFormInfo& info, std::string_view title,
                       std::string_view formSetFolder);

// Plans the import of `info` into the set whose files lie in
// `formSetFolder`: the form number (a new one, or `replaceForm` when the
// user chose to replace that form), the field-position lines and the links.
// `error` gets a German message when the PDF cannot be taken.
std::optional<PdfImportPlan> PlanPdfImport(const PdfFormInfo& info, std::string_view title,
                                           std::string_view formSetFolder,
                                           const StammNameTable& names, std::string& error,
                                           int replaceForm = 0);

// Writes the planned form: the PDF, the links, the field-position file, the
// conversion table and last the catalogue; every file is written beside and
// renamed into place, so a failure never leaves the form half listed.
bool WritePdfImport(const PdfImportPlan& plan, std::string_view pdfBytes,
                    std::string_view formSetFolder, std::string& error);

// Reads the installation's name table; when the folder has none, the default
// one, written there first with `writeDefault`.
StammNameTable LoadStammNameTable(std::string_view formSetFolder, bool writeDefault = true);

// The message for a value a choice field does not allow (CP1252).
std::string PdfChoiceMessage(const PdfFieldLink& l);

extern const char* const kMsgPdfNoForm;       // not a readable PDF
extern const char* const kMsgPdfEncrypted;    // protected by a password
extern const char* const kMsgPdfTooLarge;     // file too large
extern const char* const kMsgPdfTooManyPages; // more pages than a form can hold
extern const char* const kMsgPdfTooManyFields;
extern const char* const kMsgPdfTooManyPageFields; // more than a page can hold
extern const char* const kMsgPdfNoFormToReplace;
extern const char* const kMsgPdfTooDeep; // field tree nested too deeply
extern const char* const kMsgPdfXfaOnly; // the form is XFA only
extern const char* const kMsgPdfSetFull;
extern const char* const kMsgPdfFormWriteFailed;

} // namespace plavoro
