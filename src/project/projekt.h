#pragma once
// The open project in memory: its form table, forms, pages, value records and
// master-data slots. Tables are compact containers with checked limits; an
// operation that would pass a limit is refused with a false result.
// All texts are CP1252 bytes.
#include "catalogue/catalogue.h"
#include "catalogue/formpages.h"
#include "project/logfont.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plavoro {

class Prompter;

// Limits of the model.
inline constexpr int kMaxForms = 500;         // form table
inline constexpr int kMaxFileForms = 255;     // forms a project file carries
inline constexpr int kMaxStamm = 600;         // master-data numbers 1..600
inline constexpr int kMaxFieldsPerPage = 400; // normal and extra field records together
inline constexpr int kMaxElementsPerPage = 400;
inline constexpr int kTabEntries = 400;
inline constexpr int kExtraPages = 15; // pages that can be added beyond the defined ones
inline constexpr int kMaxFormRemark = 43;
inline constexpr int kMaxProjectRemark = 254; // what the file's length byte can carry
inline constexpr int kMaxFormula = 255;
inline constexpr int kMaxNameLength = 255;
inline constexpr int kMaxPrintSelection = kMaxForms; // every form of a project

inline constexpr const char* kCurrentFileVersion = "9.83";

// Appearance words of a field record that the field controls draw
// with; kept as named members so they survive in memory.
struct FeldAussehen {
    uint32_t stil = 0x10141;
    uint32_t wert1 = 0;
    uint32_t wert2 = 0;
    LogFont schrift;
    uint32_t farbe = 0xFF0000;
    uint32_t wert3 = 0;
    uint16_t wert4 = 0x2000;
    uint32_t wert5 = 0;
    uint32_t wert6 = 0;
};

// The value record of one field.
struct FeldArray {
    int16_t feldMarke = 0; // 0 normal, 1 kind letter "A", -1 extra field
    int16_t x = 0, y = 0, breite = 0, hoehe = 0;
    int16_t reserve = 0;
    uint8_t verschoben = 0;
    uint8_t keineUmrechnung = 0;
    uint8_t frei = 1;
    uint8_t artGesetzt = 0;
    uint8_t stammAus = 0;
    uint8_t unsichtbar = 0;
    uint8_t art = 0;
    FeldAussehen aussehen;
    uint8_t standardSchrift = 1;
    std::string wert;   // empty = no value
    std::string formel; // at most 255 characters; empty = none

    bool HasValue() const { return !wert.empty(); }
    // Empty text frees the value. Values are kept exactly as given.
    void SetWert(std::string_view text);
};

struct TabEintrag {
    int16_t feld = 0;
    uint8_t flag = 0;
    uint8_t spare = 0;
};

// One drawing element of a page (lines, rectangles, texts ...).
struct GrafikElement {
    uint8_t art = 0;
    int16_t links = 0, oben = 0, rechts = 0, unten = 0;
    uint8_t attribut = 0;        // kinds 1 to 5
    std::string text;            // kind 6
    uint8_t standardSchrift = 1; // kind 6: 0 = `schrift` applies
    LogFont schrift;
};

// A picture placed on a page, or the project's stamp picture.
struct GrafikListe {
    int16_t x = 0, y = 0, breite = 0, hoehe = 0;
    std::string name;         // file name, without the "#" that marks embedding in the file
    bool eingebettet = false; // the picture's bytes are kept in the project
    std::string bytes;        // the picture file's content when embedded (may be empty)
};

struct ImageListe {
    std::string bytes;
};

// One page of a form.
struct SeiteArray {
    uint16_t seitenWert = 0;  // stored page value, refreshed by CountPages
    uint16_t textLaenge = 0;  // recomputed before saving
    uint16_t verschobene = 0; // recomputed before saving
    int16_t wert = 0;
    std::vector<FeldArray> felder;
    std::vector<FeldArray> extra;
    std::vector<TabEintrag> tabFolge; // empty, or kTabEntries entries
    std::vector<GrafikElement> elemente;
    std::vector<GrafikListe> grafiken;
    std::vector<ImageListe> images;
    std::string hintergrund; // background picture name
    bool hintergrundVerknuepft = false;
    std::string hintergrundBytes; // when embedded
    uint8_t bildGroesser = 0;     // an embedded picture is larger than its frame ("X" in [IMAGES])
    uint8_t flagX = 0;

    int fieldCount() const { return static_cast<int>(felder.size()); }
    int extraCapacity() const { return kMaxFieldsPerPage - fieldCount(); }
    bool HasOwnFont() const;
    bool HasOwnFontExtra() const;
    // Appends an extra field; false when the page is full.
    bool AddExtraField(const FeldArray& f);
    // Appends a drawing element; false when the page holds 400.
    bool AddElement(const GrafikElement& e);
};

struct FormDaten {
    std::string erstellt; // "%02i.%02i.%04i %02i:%02i"
    std::string geaendert;
    std::string ersteller; // at most 19 characters
    std::string bearbeiter;
};

// One form instance of the project with its pages.
struct FormListe {
    int16_t position = 0;
    int16_t nummer = 0;
    int16_t satz = 0;
    int16_t kopie = 1;
    int16_t wert = 0;
    std::string satzName;     // state code or "A%02i"
    int16_t definedPages = 0; // pages from the form's definitions
    std::vector<SeiteArray> seiten;
    std::string bemerkung; // at most 43 characters
    int32_t wert32 = -1;
    std::array<uint8_t, 4> flags{}; // flags[0] is stored after the remark
    FormDaten daten;
    uint8_t flag1 = 0, flag2 = 1;

    int pageCount() const { return static_cast<int>(seiten.size()); }
    SeiteArray* Page(int page1); // 1-based; nullptr when out of range
    const SeiteArray* Page(int page1) const;
    // Adds an empty page at the end; false beyond the 15 extra pages.
    bool AddPage();
};

// One entry of the project's form table.
struct FormEintrag {
    int16_t position = -1;
    int16_t satz = 0;
    int16_t nummer = 0;
    int16_t kopie = 1;
    uint8_t pending = 0;
    uint8_t res1 = 0, res2 = 0;
    uint8_t flagQ = 0;
    int32_t wert = -1;
    int16_t seiten = 0;
    uint8_t stammOk = 1;
    uint8_t hausakteAuswahl = 0;
    std::array<uint8_t, 5> hausakte{};
};

// One master-data slot.
struct StammNutzung {
    int32_t satz = -1, nummer = -1, seite = -1, feld = -1, w1 = -1, w2 = -1, flag = 1;
};
struct TStamm {
    std::vector<StammNutzung> nutzung; // at most 500 entries
    int32_t wert1 = 1, wert2 = 0, wert3 = 0;
    uint8_t istFormel = 0;
    uint8_t ungesetzt = 0;
    std::string wert;

    size_t Length() const { return wert.size(); }
    long WeightedSum() const;
    int LetterDigitCount() const;
};

// The reserve record's named bytes.
inline constexpr int kReserveSize = 256;
enum ReserveByte {
    kResValid = 0,
    kResTagesdatum = 1,
    kResProjektdatum = 2,
    kResDate = 3, // 11 bytes: the project date and terminator
    kResExcel = 14,
    kResAccess = 15,
    kResAscii = 16,
    kResZero17 = 17,
    kResArchived = 19,
    kResHouseFile = 60,
};

class Projekt {
public:
    Projekt();
    ~Projekt();
    Projekt(const Projekt&) = delete;
    Projekt& operator=(const Projekt&) = delete;

    uint8_t zustand = 0;
    std::string name;
    std::string land; // state code, "A01" or "ALL"
    std::string version = kCurrentFileVersion;
    std::string ordner; // folder with trailing "/" (a disk path)
    std::string endung = ".PRJ";
    // The file's name on disk when the project was read from it; the model
    // name is its CP1252 reading, so saving keeps writing to that file.
    std::string dateiName;
    std::array<std::string, 2> vorlagen;
    std::string erstellt = std::string(16, ' ');
    std::string geaendert;
    std::string ersteller, bearbeiter;
    std::string kennung; // 18 digits
    std::string reserviert;
    std::array<int32_t, 4> reserve32{};
    std::string bemerkung;

    std::vector<FormEintrag> formTabelle;
    int32_t aktuelleForm = -1;
    int32_t wert2 = 1;
    std::array<int32_t, kMaxPrintSelection> druckAuswahl{};
    std::array<uint8_t, 3> zustandBytes{1, 0, 0};
    std::array<uint8_t, 100> setsAktiv{};
    uint16_t seitenZaehler1 = 0, seitenZaehler2 = 0;

    Katalog katalog;
    std::string formSetFolder; // versioned form folder the project uses, trailing "/"
    int formSetVersion = 0;    // 0 = current; 800 .. 970 while an older set is kept

    std::string backupPfad;
    std::string accessDatei, excelDatei, asciiDatei;
    float float1 = 0, float2 = 0;
    std::array<uint8_t, kReserveSize> reserve{};
    std::unique_ptr<GrafikListe> stempel;

    // Print margins in centimetres kept with the project (left, right, top, bottom).
    double randLinks = 1.6, randRechts = 0.7, randOben = 0.9, randUnten = 0.9;

    // The eleven variables read from this project's file while it is not (yet)
    // the open project; they become the program's by AdoptProjectVariables.
    // While unset the program-wide variables are this project's.
    std::optional<std::array<std::string, 11>> eigeneVariablen;

    // Project-wide switches and field font.
    bool tagesDatum = false;
    bool projektDatum = false;
    std::string projektDatumText; // ten characters
    LogFont feldSchrift;

    // Questions and messages of project operations; may be null (then messages go nowhere
    // and questions are answered No).
    Prompter* prompter = nullptr;

    // ---- forms ----
    const std::vector<std::unique_ptr<FormListe>>& formen() const { return formen_; }
    FormListe* FindForm(int position);
    const FormListe* FindForm(int position) const;
    int formCount() const { return static_cast<int>(formTabelle.size()); }

    // Appends a pending entry to the form table (the form is created by
    // SyncForms); false when the table is full (500, or 255 for the file).
    bool AddPendingForm(int satz, int nummer, int seiten = 0);
    // Marks the entry of a position pending (removed by the next SyncForms).
    bool MarkForRemoval(int position);
    // Brings the form list in line with the form table; forms that `source`
    // refuses are not added. Returns false when any pending form was refused.
    bool SyncForms(const FormSpecSource& source);
    // Renumbers the positions of the list and rebuilds the table from it.
    void RebuildTable();
    // Appends an already built form (reading a file); false when full.
    bool AppendForm(std::unique_ptr<FormListe> f);
    // Drops every form of the given set (reading, set 98).
    void DropSet(int satz);
    void SwapForms(int p);

    std::string FormName(int satz, int nummer) const;
    // Disk paths of the project file and its backup, built through the file-name
    // boundary (UTF-8 on disk).
    std::string FullPath() const;
    std::string BackupPath() const;
    bool HasHouseFile() const;
    bool FormEnabled(int satz) const;
    void SetEnabledSets(const std::array<bool, 14>& enabled);

    // ---- values ----
    // `position` is the form position, `page` 1-based, `index` 0-based value index.
    bool SetFieldValue(int position, int page, int index, std::string_view text);
    std::string FieldValue(int position, int page, int index) const;
    // Master data: number 1..600.
    bool SetStammValue(int number, std::string_view text);
    std::string StammValue(int number) const;
    TStamm* Stamm(int number);
    const TStamm* Stamm(int number) const;
    const std::array<TStamm, kMaxStamm>& stammDaten() const { return stamm_; }

    void MarkModified() { modified_ = true; }
    bool IsModified() const { return modified_; }
    void ClearModified() { modified_ = false; }

    // Refreshes every page's stored page value from its field count.
    void CountPages();

    // Creates a FormListe with pages and empty value records from a form layout.
    static std::unique_ptr<FormListe> BuildForm(int satz, int nummer, const FormSpec& formSpec,
                                                const std::string& satzName, int fontHeight);

    std::string SatzName(int satz) const;

private:
    std::vector<std::unique_ptr<FormListe>> formen_;
    std::array<TStamm, kMaxStamm> stamm_;
    bool modified_ = false;
};

// A new, empty project: version "9.83", the given folder, no forms, blank
// creation date, identifier from the current time.
std::unique_ptr<Projekt> NewProjekt(const std::string& folder);

// "%02i.%02i.%04i %02i:%02i" of the local time now.
std::string NowText();
// Eighteen digits from the time given in milliseconds.
std::string MakeProjectId(double msSinceEpoch);

// The eleven process-wide project variables (%v1 .. %v11).
std::array<std::string, 11>& ProjectVariables();
// The variables a save of `p` writes: its own while it holds some, else the
// program-wide ones.
const std::array<std::string, 11>& VariablesOf(const Projekt& p);
// Makes the variables `p` was read with the program's (when it becomes the
// open project).
void AdoptProjectVariables(Projekt& p);

} // namespace plavoro
