/*
 * Holds the process-wide application state and fills it from the installation and the settings.
 * App gives the single AppState; ProgramFolder finds the installation root (from PLAVORO_HOME,
 * from the executable's folder, or as a per-user copy kept in step with shared package data), and
 * ComputeFolders derives fixed subfolders from it. LoadGlobalSettings then copies the settings
 * into AppState, replacing the project, template and archive folders, and ends by calling
 * CollectOfferedCodes and ComputeGraphicPageSize; it reads programFolder and formSetFolder into
 * envConstants, so ComputeFolders has to run first. The other functions cover first-run settings,
 * margin checks and reset, the window caption, form-set cleanup and opening files with the
 * desktop's registered program.
 */
#include "appcore/appstate.h"

#include "appcore/installation.h"
#include "appcore/settings.h"
#include "appcore/states.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "platform/ini.h"
#include "platform/legacyreg.h"
#include "platform/sysinfo.h"

#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>

#include <charconv>
#include <cstdio>
#include <set>
#include <unistd.h>

namespace plavoro {

// Message texts in CP-1252 bytes, followed by the captions that go with them.
const char* const kMsgOsTooOld =
    "Diese Version von Orv-Plavoro kann nur unter Windows 2000 / XP ausgef\xFChrt werdenBitte "
    "\xFC\x62\x65rpr\xFC\x66\x65n Sie die Eigenschaften des Desktop-Icons. Es darf nicht der "
    "Windows 95 - "
    "Kompatibilit\xE4tsmodus aktiviert sein.";
const char* const kMsgScreenTooSmall = "Ihre Aufl\xF6sung ist nicht geeignet, um Orv-Plavoro "
                                       "korrekt auszuf\xFChren\n\nBitte w\xE4hlen "
                                       "Sie eine Aufl\xF6sung von mindestens 800 x 600!";
const char* const kMsgNoStartPicture =
    "Fehler beim lesen Bilddatei ORV1.BMP\nPlavoro kann nicht gestartet werden!";
const char* const kMsgMargins =
    "Die Seitenr\xE4nder f\xFCr das Ausdrucken liegen ausserhalb des g\xFCltigen bereichs, dies "
    "f\xFChrt unter Umst\xE4nden zu Fehldrucken. Sollen die Seitenr\xE4ndder auf Standardwerte "
    "zur\xFC\x63kgesetzt werden?";
const char* const kMsgInternetDefaults =
    "Es wurden noch keine Interneteinstellungen durchgef\xFChrt. Diese k\xF6nnen jetzt oder "
    "sp\xE4ter \xFC\x62\x65r 'Optionen/Einstellungen' vorgenommen werden. Sollen die Einstellungen "
    "jetzt durchgef\xFChrt werden?";
const char* const kCaptionError = "F E H L E R !";
const char* const kCaptionAttention = "A C H T U N G !";
const char* const kCaptionDamage = "A C H T U N G - F E H L E R";

// A function-local static: one AppState per process, built on the first call.
AppState& App() {
    static AppState app;
    return app;
}

std::string ProgramFolder() {
    // A set PLAVORO_HOME is used as it stands, with no package sync.
    std::string home = EnvValue("PLAVORO_HOME");
    if (home.empty()) {
        char buf[4096];
        // readlink writes no terminating zero, so one byte is left free and set here; if it fails
        // the current directory is used.
        ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n > 0) {
            buf[n] = 0;
            home = DirName(buf);
        } else {
            home = ".";
        }
        // Installed from a package: the user's own installation, kept up to
        // date with the package's data.
        std::string shared = SharedDataFolder(home);
        // A non-empty shared data folder means a package installation: the home becomes the user's
        // own installation folder and is synced from the shared data; a failed sync is only
        // printed and the folder is used anyway.
        if (!shared.empty()) {
            home = UserInstallationFolder();
            InstallationSync sync = SyncInstallation(shared, home);
            if (!sync.ok)
                std::fprintf(stderr,
                             "Plavoro: Die Installation %s kann nicht angelegt werden: %s\n",
                             home.c_str(), sync.error.c_str());
        }
    }
    // The result always ends in exactly one added slash when one is missing, e.g. "/opt/x" becomes
    // "/opt/x/", and an empty value becomes "/".
    home = ToSlashes(home);
    if (home.empty() || home.back() != '/')
        home.push_back('/');
    return home;
}

bool OsTooOld(int major) {
    return major < kMinOsMajor;
}

bool ScreenTooSmall(int width, int height) {
    // 800 x 600 is the smallest size accepted; 1024 x 599 counts as too small.
    return width < 800 || height < 600;
}

void ComputeFolders(AppState& app) {
    const std::string& p = app.programFolder;
    // programFolder ends in '/', so plain appending gives full paths; LoadGlobalSettings later
    // replaces the project, template and archive folders and the prefix with values from the
    // settings.
    app.pdfLibraryPath = p + "cdintf.dll";
    app.projectFolder = p + "DATEN/";
    app.templateFolder = p + "VORLAGEN/";
    app.archiveFolder = p + "DATEN/";
    // A Windows installation copied here may spell the form folders in any case.
    std::string forms = FindNoCase(p, "FORMULAR");
    app.formFolder = (forms.empty() ? p + "FORMULAR" : forms) + "/";
    std::string set = FindNoCase(app.formFolder, kFormSetVersion);
    app.formSetFolder = (set.empty() ? app.formFolder + kFormSetVersion : set) + "/";
    app.addressFolder = p + "ADRESSEN/";
    app.helpFile = p + "HILFE/PLAVORO.HLP";
    app.helpFileFirstSteps = p + "HILFE/ErsteSchritte.HLP";
    // Drops the trailing slash, e.g. ".../DATEN/" becomes ".../DATEN".
    app.projectFolderNoSlash = app.projectFolder.substr(0, app.projectFolder.size() - 1);
    app.prefix = "Projekt_";
}

std::string DatabaseFolder(const SettingsStore& store) {
    // A slash is added only to a non-empty folder, so an unset path stays empty.
    std::string folder = PathFromText(store.Get(Key::PFAD_DATENBANK));
    if (!folder.empty() && folder.back() != '/')
        folder.push_back('/');
    return folder;
}

std::string StartPicturePath(const AppState& app) {
    return FindNoCase(app.programFolder, "orv1.bmp");
}

void PublishEnvironment(const AppState& app) {
    SetUserEnvironmentValue("PlPfad", app.programFolder);
    SetUserEnvironmentValue("VFormularBasis", app.formFolder);
    SetUserEnvironmentValue("PLVersion", kFormSetVersion);
}

int CleanFormSetFolder(const std::string& formSetFolder) {
    // Reads the list (at most 16 MiB), removes it, then deletes every regular, non-dot file whose
    // model name is not on the list, and returns how many were deleted; if the list cannot be
    // removed, nothing is deleted and 0 is returned.
    std::string listPath = FindNoCase(formSetFolder, "Formularliste");
    if (listPath.empty() || !FileExists(listPath))
        return 0;
    auto bytes = ReadFileBytes(listPath, size_t(16) << 20);
    if (!bytes)
        return 0;
    std::vector<std::string> keep;
    std::string line;
    auto flush = [&] {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Lines are read into a 100-byte buffer; a longer one is split.
        for (size_t i = 0; i < line.size() || i == 0; i += 99) {
            keep.push_back(line.substr(i, 99));
            if (line.size() <= 99)
                break;
        }
        line.clear();
    };
    for (char c : *bytes) {
        if (c == '\n')
            flush();
        else
            line.push_back(c);
    }
    // A last line without a closing newline is kept too.
    if (!line.empty())
        flush();
    if (!RemoveFile(listPath))
        return 0;
    int deleted = 0;
    for (const DirEntry& e : ListDir(formSetFolder)) {
        if (e.name[0] == '.' || !e.isFile)
            continue;
        const std::string name = ModelName(e.name);
        bool listed = false;
        // Names are compared with CP-1252 case folding against ModelName of each file name.
        for (const auto& k : keep)
            if (Cp1252EqualNoCase(k, name)) {
                listed = true;
                break;
            }
        if (!listed && RemoveFile(JoinPath(formSetFolder, e.name)))
            ++deleted;
    }
    return deleted;
}

bool WriteInternetDefaults(const SettingsStore& store,
                           const std::function<bool(const std::string&)>& ask) {
    // Runs only while INTERNET_CONFIG is "0": it writes the update host and port 21, asks, and
    // then sets the flag to "1" whatever the answer, so it runs once. The result is the answer,
    // and a missing ask counts as no.
    if (store.Get(Key::INTERNET_CONFIG) != "0")
        return false;
    store.Set(Key::PLUPDATE_FTPSERVER, store.updateHost());
    store.Set(Key::PLUPDATE_FTPPORT, "21");
    bool yes = ask && ask(kMsgInternetDefaults);
    store.Set(Key::INTERNET_CONFIG, "1");
    return yes;
}

void EnableStatesOnFirstRun(const SettingsStore& store) {
    const SettingDef& a07 = Def(Key::LAENDER_A07);
    // The country flags are switched on only while the LAENDER_A07 entry reads as kStatesInitMark,
    // the value passed here as its default.
    if (store.ReadSetting(a07.section, a07.key, kStatesInitMark, true) != kStatesInitMark)
        return;
    static constexpr Key kFirst[] = {
        Key::LAENDER_A01, Key::LAENDER_A02, Key::LAENDER_A03, Key::LAENDER_A04, Key::LAENDER_A05,
        Key::LAENDER_A06, Key::LAENDER_A07, Key::LAENDER_A09, Key::LAENDER_A10, Key::LAENDER_A11,
        Key::LAENDER_BAY, Key::LAENDER_BLN, Key::LAENDER_BRA, Key::LAENDER_BRE, Key::LAENDER_BWB,
        Key::LAENDER_HAM, Key::LAENDER_HES, Key::LAENDER_MVP, Key::LAENDER_NRW, Key::LAENDER_NSA,
        Key::LAENDER_RLP, Key::LAENDER_SAC, Key::LAENDER_SAN, Key::LAENDER_SAR, Key::LAENDER_SWH,
        Key::LAENDER_THU};
    for (Key k : kFirst)
        store.SetFlag(k, true);
}

// Falls back to def for an empty string.
static char FirstChar(const std::string& s, char def) {
    return s.empty() ? def : s[0];
}

void LoadGlobalSettings(AppState& app, const SettingsStore& store) {
    // Positions, font height and zoom feed pixel arithmetic: keep them in
    // ranges where it cannot overflow.
    app.hOffset = store.GetInt(Key::OFFSET_HOFFSET, -100000, 100000);
    app.vOffset = store.GetInt(Key::OFFSET_VOFFSET, -100000, 100000);
    app.horizontal = store.GetNumber(Key::OFFSET_HORIZONTAL);
    app.vertical = store.GetNumber(Key::OFFSET_VERTICAL);
    app.breite = store.GetNumber(Key::OFFSET_BREITE);
    app.zeichen = store.GetNumber(Key::OFFSET_ZEICHEN);
    app.randOben = store.GetNumber(Key::RAND_OBEN);
    app.randUnten = store.GetNumber(Key::RAND_UNTEN);
    app.randLinks = store.GetNumber(Key::RAND_LINKS);
    app.randRechts = store.GetNumber(Key::RAND_RECHTS);
    app.fontName = store.Get(Key::SCHRIFT_NAME);
    app.fontHeight = store.GetInt(Key::SCHRIFT_HOEHE, -1000, 1000);
    // Integer arithmetic: a height of 10 gives 470 / 13 = 36; the ±1000 range keeps the product
    // small.
    app.fontHeight2 = app.fontHeight * 47 / 13;
    app.farbe = store.GetFlag(Key::OPTION_FARBE);
    static constexpr Key kRecent[] = {Key::DATEIEN_DATEI1, Key::DATEIEN_DATEI2, Key::DATEIEN_DATEI3,
                                      Key::DATEIEN_DATEI4, Key::DATEIEN_DATEI5};
    for (size_t i = 0; i < 5; ++i)
        app.recentFiles[i] = PathFromText(store.Get(kRecent[i]));
    // TREE is read by rule F here and by rule T when the main window applies it.
    app.tree = store.GetFlag(Key::OPTION_TREE, Rule::F);
    app.lineal = store.GetFlag(Key::OPTION_LINEAL);
    app.pixelUnits = store.GetFlag(Key::OPTION_PIXEL);
    app.authoringPosition = store.GetFlag(Key::OPTION_POSITION);
    // NEUFELD counts only when POSITION is on.
    app.authoringNeuFeld = app.authoringPosition && store.GetFlag(Key::OPTION_NEUFELD);
    app.rahmen = store.GetFlag(Key::OPTION_RAHMEN);
    app.feldId = store.GetFlag(Key::OPTION_FELDID);
    app.gesetz = store.GetFlag(Key::OPTION_GESETZ);
    app.gesetzName = store.Get(Key::OPTION_GESETZNAME);
    app.vorschau = store.GetFlag(Key::OPTION_VORSCHAU);
    app.pdfA = store.GetFlag(Key::OPTION_PDFA);
    app.xbauBehoerde = store.Get(Key::XBAU_BEHOERDE);
    app.xbauBehoerdenName = store.Get(Key::XBAU_BEHOERDENNAME);
    app.projectFolder = PathFromText(store.Get(Key::PFAD_DATEN));
    app.templateFolder = PathFromText(store.Get(Key::PFAD_VORLAGE));
    app.archiveFolder = PathFromText(store.Get(Key::PFAD_ARCHIVE));
    app.isReArchive = store.GetFlag(Key::OPTION_ISREARCHIVE);
    app.prefix = store.Get(Key::PFAD_PREFIX);
    app.projectFolderNoSlash = app.projectFolder;
    // Trailing slashes and backslashes are stripped, but at least one character stays, so "/"
    // stays "/".
    while (app.projectFolderNoSlash.size() > 1 &&
           (app.projectFolderNoSlash.back() == '/' || app.projectFolderNoSlash.back() == '\\'))
        app.projectFolderNoSlash.pop_back();
    // The first character of each format setting, with ',', '.' and '.' as defaults when the
    // setting is empty.
    app.dezimal = FirstChar(store.Get(Key::FORMAT_DEZIMAL), ',');
    app.tausend = FirstChar(store.Get(Key::FORMAT_TAUSEND), '.');
    app.datum = FirstChar(store.Get(Key::FORMAT_DATUM), '.');
    app.euro = store.GetFlag(Key::FORMAT_EURO);
    app.euroKonvert = store.GetFlag(Key::FORMAT_EUROKONVERT);
    app.tagesDatum = store.GetFlag(Key::FORMAT_TAGESDATUM);
    app.projektDatum = store.GetFlag(Key::FORMAT_PROJEKTDATUM);
    // The project date wins over today's date when both are set.
    if (app.projektDatum)
        app.tagesDatum = false;
    app.runden = store.GetFlag(Key::FORMAT_RUNDEN);
    app.nullen = store.GetFlag(Key::FORMAT_NULLEN);
    app.numerisch = store.Get(Key::FORMAT_NUMERISCH);
    app.ganzzahl = store.Get(Key::FORMAT_GANZZAHL);
    // The graphic zoom is a percentage from 1 to 1000, used by ComputeGraphicPageSize.
    app.zoomGrafik = store.GetInt(Key::ZOOM_GRAFIK, 1, 1000);
    app.autoSave = store.GetFlag(Key::OPTION_AUTOSAVEFORM);

    // Index 0 and any index not set below stay empty; every entry is cut to at most 255 bytes.
    app.envConstants.fill(std::string());
    app.envConstants[1] = kProgramVersion;
    app.envConstants[2] = "Orv-Plavoro - Formulare f\xFCr den Bauantrag";
    app.envConstants[3] = app.computer;
    app.envConstants[4] = GetOsVersion().text;
    app.envConstants[5] = TextFromPath(app.programFolder);
    app.envConstants[6] = TextFromPath(app.projectFolder);
    app.envConstants[7] = TextFromPath(app.templateFolder);
    app.envConstants[8] = TextFromPath(app.formSetFolder);
    app.envConstants[9] = TextFromPath(app.archiveFolder);
    app.envConstants[10] = TextFromPath(DatabaseFolder(store));
    app.envConstants[11] = Cp1252Upper(app.user);
    for (auto& c : app.envConstants)
        if (c.size() > 255)
            c.resize(255);

    // These come last because they need the settings and the zoom read above.
    CollectOfferedCodes(app, store);
    ComputeGraphicPageSize(app);
}

void CollectOfferedCodes(AppState& app, const SettingsStore& store) {
    app.offeredCodes.clear();
    app.anyGeneralSetOffered = false;
    // Walks StateTable up to kStateTableCapacity codes, offering each whose LAENDER setting passes
    // RuleT; a code starting with 'A' also marks a general set as offered.
    for (const StateEntry& s : StateTable()) {
        if (app.offeredCodes.size() >= kStateTableCapacity)
            break;
        if (RuleT(store.ReadSetting("LAENDER", s.code, "false", true))) {
            app.offeredCodes.emplace_back(s.code);
            if (s.code[0] == 'A')
                app.anyGeneralSetOffered = true;
        }
    }
}

void ComputeGraphicPageSize(AppState& app) {
    // Example: a 1280-pixel screen at zoom 150 gives a width of 1920 and a height of 1440 (4:3).
    app.graphicPageWidth = app.screenWidth * app.zoomGrafik / 100;
    app.graphicPageHeight = app.graphicPageWidth * 3 / 4;
}

bool MarginsOutOfRange(const AppState& app) {
    // A margin above 5 on any side counts as out of range.
    return app.randLinks > 5 || app.randRechts > 5 || app.randOben > 5 || app.randUnten > 5;
}

static std::string Fixed6(double v) {
    char buf[64];
    // to_chars ignores the locale, so the value is written with a point and six decimals, e.g. 1.6
    // as "1.600000".
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    return std::string(buf, r.ptr);
}

void ResetMargins(AppState& app, const SettingsStore& store) {
    app.randLinks = 1.6;
    app.randRechts = 0.7;
    app.randOben = 0.9;
    app.randUnten = 0.9;
    store.Set(Key::RAND_LINKS, Fixed6(app.randLinks));
    store.Set(Key::RAND_RECHTS, Fixed6(app.randRechts));
    store.Set(Key::RAND_OBEN, Fixed6(app.randOben));
    store.Set(Key::RAND_UNTEN, Fixed6(app.randUnten));
}

std::string MainCaption(std::string_view projectName, std::string_view fileVersion,
                        bool projectOpen, bool readOnly) {
    // The version caption, then " - name (file version)" only when a project is open, and the
    // read-only mark only for an open project.
    std::string c = std::string("Orv-Plavoro V") + kProgramVersion + " E";
    if (projectOpen)
        c += " - " + std::string(projectName) + " (" + std::string(fileVersion) + ")";
    if (projectOpen && readOnly)
        c += " [schreibgesch\xFCtzt]";
    return c;
}

std::string RegisteredProgram(std::string_view extension) {
    // Maps the extension to a MIME type, asks xdg-mime for the default desktop file (3 s limit),
    // reads that file (at most 1 MiB) and takes the program from its Exec line, found on PATH or
    // returned as written; every failure returns an empty string.
    QMimeDatabase db;
    QString ext = QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size()));
    if (ext.startsWith('.'))
        ext.remove(0, 1);
    QMimeType type = db.mimeTypeForFile("x." + ext, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return std::string();
    if (QStandardPaths::findExecutable("xdg-mime").isEmpty())
        return std::string();
    QProcess p;
    p.start("xdg-mime", {"query", "default", type.name()});
    // A query that hangs is killed and waited for briefly, so no process is left behind.
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(1000);
        return std::string();
    }
    QString desktop = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    if (desktop.isEmpty())
        return std::string();
    QString file = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktop);
    if (file.isEmpty())
        return std::string();
    auto bytes = ReadFileBytes(PathFromQt(file), size_t(1) << 20);
    if (!bytes)
        return std::string();
    IniDocument doc(*bytes);
    std::string exec = doc.Get("Desktop Entry", "Exec").value_or(std::string());
    // Only the program: the arguments (field codes) are cut off.
    size_t sp = exec.find(' ');
    std::string prog = exec.substr(0, sp);
    if (prog.empty())
        return std::string();
    QString full = QStandardPaths::findExecutable(QtPath(prog));
    return full.isEmpty() ? prog : PathFromQt(full);
}

bool OpenWithDesktop(const std::string& path) {
    const QString file = QFile::decodeName(QByteArray::fromStdString(path));
    // A path without a dot skips the lookup and goes straight to xdg-open; the result is false
    // when neither program starts.
    size_t dot = path.rfind('.');
    std::string program =
        dot == std::string::npos ? std::string() : RegisteredProgram(path.substr(dot));
    // An argument list: the path is never seen by a shell.
    if (!program.empty() && QProcess::startDetached(QString::fromStdString(program), {file}))
        return true;
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    return !opener.isEmpty() && QProcess::startDetached(opener, {file});
}

} // namespace plavoro
