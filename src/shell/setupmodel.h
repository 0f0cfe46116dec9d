#pragma once
// What the settings dialog edits, without any widget: loading the values from
// the process-wide state and the settings store, and storing them back with
// every check and message in its order. The dialog only shows these values
// and hands them back; tests drive the model directly.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace plavoro {

class DialUpEntries;

struct AppState;
class Projekt;
class Prompter;
class SettingsStore;

struct StateBox {
    std::string code; // "BAY" .. "THU"
    std::string name; // CP1252
    bool ticked = false;
};

struct GeneralSetBox {
    int set = 0;       // 1 .. 13, never 8
    std::string title; // CP1252, the first line of the set's catalogue file
    bool ticked = false;
};

// The contents of every control. Model texts (names, pictures, variables,
// proxy hosts) are CP1252; folders and file names are as on disk (UTF-8).
struct SetupValues {
    // "   Allgemein  "
    bool autoDat = false;   // cbautodat
    bool prjDat = false;    // cbprjdat
    std::string prjDatText; // prjdat
    bool farbe = true;      // "Feldhintergrund farbig"
    std::string zoom;       // zoom
    std::string dezdel;     // one character each
    std::string taudel;
    std::string datdel;
    std::string formatNum;  // formatnum
    std::string formatGanz; // formatganz
    bool runden = false;    // cbrunden
    bool nullwerte = false; // cbnullwerte
    bool autoSave = true;   // "automatisch speichern ..."
    bool scanNetz = false;  // cbopenscannetz
    bool dmEuro = true;     // cbdmeuro (hidden)
    bool doEuro = false;    // cbdoeuro (hidden)
    // "Verzeichnisse"
    std::string prefix;      // prjprefix (CP1252)
    std::string prjPfad;     // prjpfad
    std::string vorlagePfad; // vorlagepfad
    std::string archivPfad;  // archivpfad
    bool reimport = false;   // cbreimport
    // "  Variablen  "
    std::array<std::string, 10> vars;
    // "Länderauswahl", "Allgemeine Formularsätze"
    std::vector<StateBox> states;
    std::vector<GeneralSetBox> generalSets;
    // "Umgebungskonstanten": %u1 .. %u11 at 0 .. 10
    std::array<std::string, 11> envConstants;
    // "Internetservice"
    bool useProxy = false; // cbproxy
    bool useIe = false;    // cbuse_ie
    std::string proxy, proxyPort, ftp, ftpPort;
    bool dialUpPresent = false; // the dial-up controls are usable
    std::vector<std::string> dialUpNames;
    bool useDfue = false;   // cbdfue
    std::string dfue;       // cmbdfue's text
    bool autoUpdate = true; // cbautoupdate
    // The mail account: INTERNET / EMAIL, MAILSERVER ("host" or "host:port"),
    // MAILUSER (CP1252). The password is not a setting: the dialog hands it
    // to the secret store.
    std::string email, mailServer, mailUser;
    // "Stempel"
    std::string logoDatei;    // the stamp template file
    std::string projectStamp; // the project side: a file name, empty for none
    bool projectOpen = false;
    // "Formular"
    bool grauAnpassung = false;
    int grauStufe = 246;
    bool pdfA = true; // PDF documents as PDF/A
    // "Datenquellen"
    std::string datenbank;
    std::string dbConnect;                     // "OLEDB" or "ODBC"
    std::string asciiDat, excelDat, accessDat; // CP1252
};

class SetupModel {
public:
    SetupModel(AppState& app, const SettingsStore& store, Prompter& prompter);

    // The open project, or nullptr.
    void setProject(Projekt* p) { project_ = p; }
    Projekt* project() const { return project_; }
    Prompter& prompter() const { return *prompter_; }
    // Dial-up service; nullptr disables the dial-up controls.
    void setDialUp(DialUpEntries* d) { dialUp_ = d; }
    // Screen width for the zoom check; the start-up value unless set.
    void setScreenWidth(int w) { screenWidth_ = w; }
    int screenWidth() const;
    void rebind(AppState& app, const SettingsStore& store, Prompter& prompter);

    // Once, when the dialog is built: the general sets whose catalogue file
    // exists in the form-set folder, in set order.
    void BuildGeneralSets();

    // LoadSettingsDialog.
    void Load();
    // SaveSettingsDialog: true when everything was stored. A failed check shows
    // its message and ends the save; what was written before stays written.
    bool Save();

    SetupValues v;
    // Set whenever a stamp picture was loaded anew since the last Load.
    bool stampChanged = false;

    // The stamp buttons.
    void TakeTemplate(const std::string& file);     // "Stempel laden"
    void ClearTemplate();                           // "Stempel löschen"
    void TemplateToProject();                       // "Stempelvorlage in Projekt übernehmen"
    void TakeProjectStamp(const std::string& file); // "Stempel in Projekt laden"
    void ClearProjectStamp();                       // "Stempel aus Projekt löschen"

    // The process-wide data-source names (CP1252), copied into the open project on save.
    const std::array<std::string, 3>& dataSources() const { return dataSources_; }

private:
    AppState* app_;
    const SettingsStore* store_;
    Prompter* prompter_;
    Projekt* project_ = nullptr;
    DialUpEntries* dialUp_ = nullptr;
    int screenWidth_ = 0;
    std::vector<GeneralSetBox> builtSets_;
    std::array<std::string, 3> dataSources_; // ascii, excel, access
    std::string datumText_;                  // the project date while no project is open
    // The date switches as loaded, to see whether the user changed them.
    bool loadedTagesDatum_ = false;
    bool loadedProjektDatum_ = false;
};

// Rewrites the typed numbers of every number field of the project (kinds 1,
// 2, 9, 10; formulas untouched) from the old separators to the new ones.
// Returns how many values changed.
int ConvertProjectNumbers(Projekt& p, char fromDezimal, char fromTausend, char toDezimal,
                          char toTausend);

// The name shown beside a separator edit ("Komma", "Punkt", ...); empty for others.
std::string SeparatorName(std::string_view separator);

// Dependent controls.
inline bool ProxyEditsEnabled(bool useProxy, bool useIe) {
    return useProxy && !useIe;
}

// Messages of the save (CP1252).
extern const char* const kMsgSameSeparators;
extern const char* const kMsgBadZoom;
extern const char* const kMsgBadNumPicture;
extern const char* const kMsgBadWholePicture;
extern const char* const kMsgBadDate;
extern const char* const kMsgNoState;
extern const char* const kMsgNoHttpProxy;
extern const char* const kMsgNoHttpPort;
extern const char* const kMsgNoFtpProxy;
extern const char* const kMsgNoFtpPort;
extern const char* const kMsgNoDialUpEntry;
extern const char* const kMsgDialUpFailed;
extern const char* const kMsgSeparatorsChanged;
extern const char* const kMsgConvertProjectNumbers;

} // namespace plavoro
