#pragma once
// Process-wide values computed at start-up and shared by every part of the
// program: folders, help files, user and computer, the global display and
// number-format settings, the offered form sets.
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plavoro {

class SettingsStore;

struct AppState {
    // Folders, each with a trailing "/".
    std::string programFolder;
    std::string pdfLibraryPath;
    std::string projectFolder;
    std::string projectFolderNoSlash;
    std::string templateFolder;
    std::string archiveFolder;
    std::string formFolder;    // FORMULAR/
    std::string formSetFolder; // FORMULAR/9.80/
    std::string addressFolder; // ADRESSEN/
    std::string helpFile;      // HILFE/PLAVORO.HLP
    std::string helpFileFirstSteps;
    std::string prefix = "Projekt_";

    std::string user;     // upper case
    std::string computer; // upper case
    std::string defaultPrinter;

    // Programs registered to open ".mdb", ".xls" and ".pdf" files; empty when none.
    std::string programMdb, programXls, programPdf;

    int screenWidth = 0;
    int screenHeight = 0;
    int graphicPageWidth = 0;
    int graphicPageHeight = 0;
    bool addressDbPresent = false;

    // OFFSET
    int hOffset = 140, vOffset = 58;
    double horizontal = 2.85, vertical = 2.85, breite = 1.0, zeichen = 14;
    // RAND, centimetres
    double randOben = 0.9, randUnten = 0.9, randLinks = 1.6, randRechts = 0.7;
    // SCHRIFT
    std::string fontName = "Arial";
    int fontHeight = -13;
    int fontHeight2 = -13 * 47 / 13;
    // OPTION
    bool farbe = true, tree = true, lineal = true, rahmen = false, feldId = false, gesetz = false,
         vorschau = false, isReArchive = false, autoSave = true;
    bool pixelUnits = false; // PIXEL: rulers and property dialogs in pixels
    // Form-authoring modes: POSITION, and NEUFELD (looked at only with POSITION).
    bool authoringPosition = false, authoringNeuFeld = false;
    std::string gesetzName = "LBO";
    std::array<std::string, 5> recentFiles;
    // FORMAT
    char dezimal = ',', tausend = '.', datum = '.';
    bool euro = false, euroKonvert = true, tagesDatum = false, projektDatum = false, runden = false,
         nullen = false;
    std::string numerisch = "-z.zzz.zzz.zz9,99";
    std::string ganzzahl = "-z.zzz.zzz.zz9";
    int zoomGrafik = 90;
    bool grauAnpassung = false;
    int grauStufe = 246;
    // PDF documents as PDF/A (OPTION / PDFA).
    bool pdfA = true;
    // The building authority an XBau application goes to (XBAU): its DVDV
    // identifier and name; empty when the settings name none.
    std::string xbauBehoerde, xbauBehoerdenName;

    // Environment constants %u1 .. %u11 (index 0 unused).
    std::array<std::string, 12> envConstants;

    // Codes of the offered states and sets, in table order (at most 30).
    std::vector<std::string> offeredCodes;
    bool anyGeneralSetOffered = false;

    // A project named on the command line, opened at the first activation.
    std::string commandLineProject;
    bool closing = false;
};

AppState& App();

// The program folder: PLAVORO_HOME when set, else the folder of the running
// executable; a packaged program uses the user's own installation instead,
// created or brought up to date here. With a trailing "/".
std::string ProgramFolder();

// Step by step pieces of the start, each testable on its own.
bool OsTooOld(int major);
bool ScreenTooSmall(int width, int height);
void ComputeFolders(AppState& app);
void PublishEnvironment(const AppState& app);
// The folder of PFAD / DATENBANK as a disk path with a trailing "/" (address
// database and law-text help).
std::string DatabaseFolder(const SettingsStore& store);
// The start picture "orv1.bmp" of the program folder in whatever case it is
// spelt; empty when there is none.
std::string StartPicturePath(const AppState& app);
// Deletes every file of the form-set folder not named in its "Formularliste"
// (after an update); returns the number of files deleted.
int CleanFormSetFolder(const std::string& formSetFolder);
// One-time internet defaults; `ask` poses the question and returns Yes.
// Returns true when the question was asked and answered Yes.
bool WriteInternetDefaults(const SettingsStore& store,
                           const std::function<bool(const std::string&)>& ask);
void EnableStatesOnFirstRun(const SettingsStore& store);
void LoadGlobalSettings(AppState& app, const SettingsStore& store);
void ComputeGraphicPageSize(AppState& app);
// The offered states and sets from LAENDER, in table order.
void CollectOfferedCodes(AppState& app, const SettingsStore& store);

// True when any print margin lies beyond 5 cm.
bool MarginsOutOfRange(const AppState& app);
// The reset to the standard margins, written back as "%f" texts.
void ResetMargins(AppState& app, const SettingsStore& store);

// Caption of the main window and the application title; a project opened
// read-only (somebody else has it open) says so.
std::string MainCaption(std::string_view projectName, std::string_view fileVersion,
                        bool projectOpen, bool readOnly = false);

// The program registered for a file extension (".pdf"), from the desktop's MIME
// database; empty when none.
std::string RegisteredProgram(std::string_view extension);
// Starts the desktop's program for a document (the program registered for
// its type, else xdg-open) with the path as its one argument; false when
// none could be started.
bool OpenWithDesktop(const std::string& path);

// Texts of the start (CP1252).
extern const char* const kMsgOsTooOld;
extern const char* const kMsgScreenTooSmall;
extern const char* const kMsgNoStartPicture;
extern const char* const kMsgMargins;
extern const char* const kMsgInternetDefaults;
extern const char* const kCaptionError;     // "F E H L E R !"
extern const char* const kCaptionAttention; // "A C H T U N G !"
extern const char* const kCaptionDamage;    // "A C H T U N G - F E H L E R"

inline constexpr int kExitOsTooOld = 4711;
inline constexpr int kExitNoStartPicture = 3;

} // namespace plavoro
