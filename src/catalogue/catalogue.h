#pragma once
// The catalogue of a project's form sets: which forms each set holds, their
// titles, remarks and switches, read from the form lists "FKORR<state>.SEQ"
// and "FKORRA<nn>.SEQ" of the versioned form folder. Texts are CP1252.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plavoro {

inline constexpr int kCatalogueSets = 20;  // sets 0..19 are read from files
inline constexpr int kMaxFormNumber = 499; // form numbers of a catalogue set
inline constexpr int kSetStammHouse = 8;   // the house file
inline constexpr int kSetWithdrawn = 98;   // a form that left its form set
inline constexpr int kSetUser = 99;        // user-defined form or picture document
// Catalogue files are small; the guard keeps a damaged one from filling memory.
inline constexpr size_t kMaxCatalogueFile = size_t(16) << 20;

// One catalogue line.
struct TFormName {
    std::string setName;  // "A%02i" or the state code
    std::string title;    // trailing blanks removed; may contain "%s"
    std::string remark;   // search words
    uint16_t counter = 0; // copies of this form in the project
    uint8_t hidden = 0;   // not offered by the form selection
    int32_t checkboxStyle = 0;
    int32_t landscape = 0;
    int32_t numberAlign = 0;
    uint8_t flagB = 0; // 0 or 1
    uint8_t byteC = 0, byteD = 0, byteE = 0, byteF = 0;
    uint8_t flagG = 0; // 0 or 1 (house file: folder)
    int32_t spare = 0;
};

// Parses one form line; false when the line does not start with a non-zero
// number (title lines, empty lines).
bool ParseCatalogueLine(std::string_view line, int& number, TFormName& entry);

struct KatalogSet {
    bool present = false;           // the file exists
    std::string title;              // general sets: first line or "Unbekannter Formularsatz"
    std::vector<int> order;         // form numbers in file order
    std::vector<TFormName> entries; // parallel to `order`
};

class Katalog {
public:
    // Reads the files of sets 0..19 from `formSetFolder` for `stateCode`
    // (names matched without regard to case); missing files leave a set empty.
    void Load(const std::string& formSetFolder, std::string_view stateCode);
    void Clear();

    const std::string& stateCode() const { return state_; }
    // Catalogue files that exist but could not be read by the last Load (too
    // large, not a regular file, no permission); their sets are missing.
    const std::vector<std::string>& unreadable() const { return unreadable_; }
    const KatalogSet& set(int s) const { return sets_.at(static_cast<size_t>(s)); }
    // The entry of (set, number), or nullptr.
    const TFormName* Find(int set, int number) const;
    TFormName* Find(int set, int number);

    // Form title: see the rules for sets 98/99 and the "A01".."A97" projects.
    std::string FormTitle(int set, int number) const;

    // Title of a set as the form selection shows it.
    std::string SetTitle(int set) const;

private:
    std::string state_;
    std::array<KatalogSet, kCatalogueSets> sets_;
    std::vector<std::string> unreadable_;
};

// Title of (set, number) for a project of `stateCode` with catalogue `k`.
std::string FormTitleFor(const Katalog& k, std::string_view stateCode, int set, int number);

// A catalogue title used as a format with one text argument (the form remark):
// the first "%s" takes the argument, "%%" is a percent sign, nothing else is
// interpreted. Blanks left at the end (a "%s" with nothing to insert) are cut.
std::string FillTitle(std::string_view title, std::string_view argument);

// The current versioned form folder of a program folder ("FORMULAR/9.80/",
// matched without regard to case), with trailing "/".
std::string FormSetFolderOf(const std::string& programFolder);

// Path of the catalogue file of a set inside `formSetFolder`, found without
// regard to case; empty when there is none.
std::string CatalogueFile(const std::string& formSetFolder, std::string_view stateCode, int set);

// Reads a text file as lines the way the form-set readers do: at most
// `bufferSize - 1` characters per piece (longer lines are split), the line end
// kept. A last line without line end is returned with `complete` false.
struct TextLine {
    std::string text;     // without line end characters
    size_t rawLength = 0; // characters including the line end
    bool complete = true;
};
std::vector<TextLine> SplitLines(std::string_view bytes, size_t bufferSize);

extern const char* const kTitleUnknownSet;  // "Unbekannter Formularsatz"
extern const char* const kTitleStateSet;    // "Landesspezifische Formulare"
extern const char* const kTitleUserSet;     // "benutzerdefiniertes Formular"
extern const char* const kTitleUserForm;    // "Benutzerdefiniertes Formular"
extern const char* const kTitlePictureDoc;  // "Grafik-/Bilddokument"
extern const char* const kTitleNotEditable; // "dieses Formular kann nicht bearbeitet werden"

} // namespace plavoro
