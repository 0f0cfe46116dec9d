#pragma once
// The settings store: one INI file "plav_reg.ini" in the program folder,
// shared by every user and computer of an installation. The scope of a value
// is part of its section name: "<COMPUTER>\<USER>\<section>" for per-user
// values, "<COMPUTER>\\<section>" for computer-wide ones. Nothing is cached:
// every read opens the file.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace plavoro {

class LegacyRegistry;

enum class Scope { User, Computer };
// T: true exactly when "true" (any case). F: true unless "false" (any case).
// N: number. S: text.
enum class Rule { T, F, N, S };

// Defaults that depend on the installation are written as markers and expanded
// by the store: "<PROG>" is the program folder (with trailing "/"), "<UPDATEHOST>"
// the vendor's update host from the deployment configuration.
// clang-format off
#define PLAVORO_SETTING_KEYS(X) \
    X(PLUPDATE_AUTOUPDATE, "PLUPDATE", "AUTOUPDATE", User, T, "TRUE", true) \
    X(PLUPDATE_FTPSERVER, "PLUPDATE", "FTPSERVER", Computer, S, "", true) \
    X(PLUPDATE_FTPPORT, "PLUPDATE", "FTPPORT", Computer, N, "80", true) \
    X(PLUPDATE_LASTUPDATE, "PLUPDATE", "LASTUPDATE", Computer, S, "PlavUpd000000", true) \
    X(PLUPDATE_PROXY, "PLUPDATE", "PROXY", User, S, "", true) \
    X(PLUPDATE_PROXYPORT, "PLUPDATE", "PROXYPORT", User, N, "80", true) \
    X(DATEIEN_DATEI1, "DATEIEN", "DATEI1", User, S, "", true) \
    X(DATEIEN_DATEI2, "DATEIEN", "DATEI2", User, S, "", true) \
    X(DATEIEN_DATEI3, "DATEIEN", "DATEI3", User, S, "", true) \
    X(DATEIEN_DATEI4, "DATEIEN", "DATEI4", User, S, "", true) \
    X(DATEIEN_DATEI5, "DATEIEN", "DATEI5", User, S, "", true) \
    X(FORMAT_DEZIMAL, "FORMAT", "DEZIMAL", User, S, ",", true) \
    X(FORMAT_TAUSEND, "FORMAT", "TAUSEND", User, S, ".", true) \
    X(FORMAT_DATUM, "FORMAT", "DATUM", User, S, ".", true) \
    X(FORMAT_NUMERISCH, "FORMAT", "NUMERISCH", User, S, "-z.zzz.zzz.zz9,99", true) \
    X(FORMAT_GANZZAHL, "FORMAT", "GANZZAHL", User, S, "-z.zzz.zzz.zz9", true) \
    X(FORMAT_RUNDEN, "FORMAT", "RUNDEN", User, F, "false", true) \
    X(FORMAT_NULLEN, "FORMAT", "NULLEN", User, F, "false", true) \
    X(FORMAT_EURO, "FORMAT", "EURO", User, F, "false", true) \
    X(FORMAT_EUROKONVERT, "FORMAT", "EUROKONVERT", User, F, "true", true) \
    X(FORMAT_TAGESDATUM, "FORMAT", "TAGESDATUM", User, F, "false", true) \
    X(FORMAT_PROJEKTDATUM, "FORMAT", "PROJEKTDATUM", User, F, "false", true) \
    X(INTERNET_EMAIL, "INTERNET", "EMAIL", User, S, "", false) \
    X(INTERNET_MAILSERVER, "INTERNET", "MAILSERVER", User, S, "", false) \
    X(INTERNET_MAILUSER, "INTERNET", "MAILUSER", User, S, "", false) \
    X(INTERNET_USEDFUE, "INTERNET", "USEDFUE", User, T, "FALSE", true) \
    X(INTERNET_DFUE, "INTERNET", "DFUE", User, S, "", true) \
    X(INTERNET_USEPROXY, "INTERNET", "USEPROXY", User, T, "FALSE", true) \
    X(INTERNET_USE_IE, "INTERNET", "USE_IE", User, T, "FALSE", true) \
    X(INTERNET_PROXY, "INTERNET", "PROXY", User, S, "", true) \
    X(INTERNET_PORT, "INTERNET", "PORT", User, N, "", true) \
    X(INTERNET_UPDATE, "INTERNET", "UPDATE", Computer, S, "<UPDATEHOST>", true) \
    X(INTERNET_HTTPPORT, "INTERNET", "HTTPPORT", Computer, N, "80", true) \
    X(INTERNET_CONFIG, "INTERNET", "CONFIG", Computer, S, "0", false) \
    X(LAENDER_BAY, "LAENDER", "BAY", User, T, "false", true) \
    X(LAENDER_BLN, "LAENDER", "BLN", User, T, "false", true) \
    X(LAENDER_BRA, "LAENDER", "BRA", User, T, "false", true) \
    X(LAENDER_BRE, "LAENDER", "BRE", User, T, "false", true) \
    X(LAENDER_BWB, "LAENDER", "BWB", User, T, "false", true) \
    X(LAENDER_HAM, "LAENDER", "HAM", User, T, "false", true) \
    X(LAENDER_HES, "LAENDER", "HES", User, T, "false", true) \
    X(LAENDER_MVP, "LAENDER", "MVP", User, T, "false", true) \
    X(LAENDER_NRW, "LAENDER", "NRW", User, T, "false", true) \
    X(LAENDER_NSA, "LAENDER", "NSA", User, T, "false", true) \
    X(LAENDER_RLP, "LAENDER", "RLP", User, T, "false", true) \
    X(LAENDER_SAC, "LAENDER", "SAC", User, T, "false", true) \
    X(LAENDER_SAN, "LAENDER", "SAN", User, T, "false", true) \
    X(LAENDER_SAR, "LAENDER", "SAR", User, T, "false", true) \
    X(LAENDER_SWH, "LAENDER", "SWH", User, T, "false", true) \
    X(LAENDER_THU, "LAENDER", "THU", User, T, "false", true) \
    X(LAENDER_A01, "LAENDER", "A01", User, T, "false", true) \
    X(LAENDER_A02, "LAENDER", "A02", User, T, "false", true) \
    X(LAENDER_A03, "LAENDER", "A03", User, T, "false", true) \
    X(LAENDER_A04, "LAENDER", "A04", User, T, "false", true) \
    X(LAENDER_A05, "LAENDER", "A05", User, T, "false", true) \
    X(LAENDER_A06, "LAENDER", "A06", User, T, "false", true) \
    X(LAENDER_A07, "LAENDER", "A07", User, T, "false", true) \
    X(LAENDER_A08, "LAENDER", "A08", User, T, "false", false) \
    X(LAENDER_A09, "LAENDER", "A09", User, T, "false", true) \
    X(LAENDER_A10, "LAENDER", "A10", User, T, "false", true) \
    X(LAENDER_A11, "LAENDER", "A11", User, T, "false", true) \
    X(LAENDER_A12, "LAENDER", "A12", User, T, "false", true) \
    X(LAENDER_A13, "LAENDER", "A13", User, T, "false", true) \
    X(OFFSET_HOFFSET, "OFFSET", "HOFFSET", User, N, "140", true) \
    X(OFFSET_VOFFSET, "OFFSET", "VOFFSET", User, N, "58", true) \
    X(OFFSET_HORIZONTAL, "OFFSET", "HORIZONTAL", User, N, "2.85", true) \
    X(OFFSET_VERTICAL, "OFFSET", "VERTICAL", User, N, "2.85", true) \
    X(OFFSET_BREITE, "OFFSET", "BREITE", User, N, "1.00", true) \
    X(OFFSET_ZEICHEN, "OFFSET", "ZEICHEN", User, N, "14", true) \
    X(OPTION_AUTOSAVEFORM, "OPTION", "AUTOSAVEFORM", User, T, "TRUE", true) \
    X(OPTION_SCANNETWORK, "OPTION", "SCANNETWORK", User, T, "FALSE", true) \
    X(OPTION_SPLASH, "OPTION", "SPLASH", User, T, "true", true) \
    X(OPTION_TREE, "OPTION", "TREE", User, T, "true", true) \
    X(OPTION_FARBE, "OPTION", "FARBE", User, F, "true", true) \
    X(OPTION_LINEAL, "OPTION", "LINEAL", User, F, "true", true) \
    X(OPTION_RAHMEN, "OPTION", "RAHMEN", User, F, "false", true) \
    X(OPTION_FELDID, "OPTION", "FELDID", User, F, "false", true) \
    X(OPTION_GESETZ, "OPTION", "GESETZ", User, F, "false", true) \
    X(OPTION_GESETZNAME, "OPTION", "GESETZNAME", User, S, "LBO", true) \
    X(OPTION_VORSCHAU, "OPTION", "VORSCHAU", User, F, "false", true) \
    X(OPTION_ISREARCHIVE, "OPTION", "ISREARCHIVE", User, T, "FALSE", true) \
    X(OPTION_PIXEL, "OPTION", "PIXEL", User, T, "FALSE", true) \
    X(OPTION_POSITION, "OPTION", "POSITION", User, F, "false", true) \
    X(OPTION_NEUFELD, "OPTION", "NEUFELD", User, F, "false", true) \
    X(OPTION_GRAUANPASSUNG, "OPTION", "GRAUANPASSUNG", User, T, "FALSE", true) \
    X(OPTION_GRAUSTUFE, "OPTION", "GRAUSTUFE", User, N, "246", true) \
    X(OPTION_DBCONNECT, "OPTION", "DBCONNECT", User, S, "OLEDB", true) \
    X(OPTION_LOG, "OPTION", "LOG", User, S, "", true) \
    X(OPTION_PDFA, "OPTION", "PDFA", User, T, "TRUE", false) \
    X(XBAU_BEHOERDE, "XBAU", "BEHOERDE", User, S, "", false) \
    X(XBAU_BEHOERDENNAME, "XBAU", "BEHOERDENNAME", User, S, "", false) \
    X(PFAD_DATEN, "PFAD", "DATEN", User, S, "<PROG>DATEN/", true) \
    X(PFAD_VORLAGE, "PFAD", "VORLAGE", User, S, "<PROG>VORLAGEN/", true) \
    X(PFAD_ARCHIVE, "PFAD", "ARCHIVE", User, S, "<PROG>DATEN/", true) \
    X(PFAD_PREFIX, "PFAD", "PREFIX", User, S, "Projekt_", true) \
    X(PFAD_DATENBANK, "PFAD", "DATENBANK", User, S, "<PROG>", true) \
    X(RAND_OBEN, "RAND", "OBEN", User, N, "0.9", true) \
    X(RAND_UNTEN, "RAND", "UNTEN", User, N, "0.9", true) \
    X(RAND_LINKS, "RAND", "LINKS", User, N, "1.6", true) \
    X(RAND_RECHTS, "RAND", "RECHTS", User, N, "0.7", true) \
    X(SCHRIFT_NAME, "SCHRIFT", "NAME", User, S, "Arial", true) \
    X(SCHRIFT_HOEHE, "SCHRIFT", "HOEHE", User, N, "-13", true) \
    X(STEMPEL_DATEI, "STEMPEL", "DATEI", User, S, "", true) \
    X(ZOOM_GRAFIK, "ZOOM", "GRAFIK", User, N, "90", false) \
    X(OPENGRAFIK_DOVORSCHAU, "WINDOWS\\OPENGRAFIK", "DOVORSCHAU", User, T, "FALSE", true) \
    X(FORMDB_VISIBLE, "windows\\formdb", "VISIBLE", User, T, "FALSE", true) \
    X(FORMDB_DBBREITE, "windows\\formdb", "DBBREITE", User, N, "200", true) \
    X(VERSION, "", "Version", Computer, S, "-#-#-#-", false)
// clang-format on

enum class Key {
#define PLAVORO_KEY_ENUM(id, sec, key, scope, rule, def, mig) id,
    PLAVORO_SETTING_KEYS(PLAVORO_KEY_ENUM)
#undef PLAVORO_KEY_ENUM
};

struct SettingDef {
    Key id;
    const char* section;
    const char* key;
    Scope scope;
    Rule rule;
    const char* def;
    bool migrated;
};

// Every key in table order (the order of the migration).
std::span<const SettingDef> AllSettings();
const SettingDef& Def(Key k);
// The table entry of a section and key (any case), or nullptr.
const SettingDef* FindDef(std::string_view section, std::string_view key);

inline constexpr const char* kProgramVersion = "9.83";
// Version of the form sets: the program version with its last digit zeroed.
inline constexpr const char* kFormSetVersion = "9.80";

// The first-start value of the enabled states and sets, as kept in LAENDER / A07.
inline constexpr const char* kStatesInitMark = "Init";

bool RuleT(std::string_view text);
bool RuleF(std::string_view text);
// Leading decimal number of a text with "." as separator; 0 when none.
double ParseNumber(std::string_view text);

class SettingsStore {
public:
    // `programFolder` ends with "/"; names are upper-cased as the section names use them.
    SettingsStore(std::string programFolder, std::string computer, std::string user,
                  std::string updateHost = std::string());

    const std::string& programFolder() const { return programFolder_; }
    const std::string& file() const { return file_; }
    const std::string& computer() const { return computer_; }
    const std::string& user() const { return user_; }
    const std::string& updateHost() const { return updateHost_; }

    std::string SectionName(std::string_view logical, bool perUser) const;

    // The four access operations.
    std::string ReadSetting(std::string_view section, std::string_view key, std::string_view def,
                            bool perUser) const;
    bool ReadSettingFlag(std::string_view section, std::string_view key, std::string_view def,
                         bool perUser) const;
    bool WriteSetting(std::string_view section, std::string_view key, std::string_view text,
                      bool perUser) const;
    bool WriteSettingFlag(std::string_view section, std::string_view key, bool value,
                          bool perUser) const;

    // Table-driven access: scope, rule and default come from the key table.
    std::string Default(Key k) const;
    std::string Get(Key k) const;
    bool GetFlag(Key k) const;            // by the key's rule
    bool GetFlag(Key k, Rule rule) const; // by the given rule (OPTION / TREE reads both ways)
    double GetNumber(Key k) const;
    // A whole number, clamped to [lo, hi]: the file may hold any digits.
    int GetInt(Key k, int lo = -1000000000, int hi = 1000000000) const;
    bool Set(Key k, std::string_view text) const;
    bool SetFlag(Key k, bool value) const;

    // Legacy values: HKEY_CURRENT_USER first, then HKEY_LOCAL_MACHINE.
    std::string LegacyKeyPath(std::string_view logical) const;
    std::string ReadLegacySetting(const LegacyRegistry& reg, std::string_view section,
                                  std::string_view key, std::string_view def) const;
    // The program-folder part of the legacy key paths ("C:\Programme\Plavoro\")
    // whose values are taken over. An export made on Windows names a Windows
    // folder that never equals ours, so: the folder named by the deployment
    // setting LEGACYFOLDER, else our own folder when the export has it, else the
    // only folder the export holds. Empty when none fits (several folders and
    // no setting).
    std::string LegacyFolder(const LegacyRegistry& reg) const;

    // Copies the registry values once (when no version mark exists) and writes
    // the version mark. Returns true when values were copied.
    bool Migrate(const LegacyRegistry& reg) const;

private:
    std::string ExpandDefault(std::string_view def) const;
    std::string ReadLegacyIn(const LegacyRegistry& reg, std::string_view folder,
                             std::string_view section, std::string_view key,
                             std::string_view def) const;

    std::string programFolder_;
    std::string file_;
    std::string computer_;
    std::string user_;
    std::string updateHost_;
};

// Path of the settings file for a program folder: "%s/plav_reg.ini"; a folder
// beginning with two backslashes (a network share) gets two forward slashes.
std::string SettingsFilePath(std::string_view programFolder);

// The deployment configuration "plavoro.conf" beside the program (KEY=VALUE
// lines) with environment overrides PLAVORO_<KEY>; used for the vendor hosts.
std::string DeploymentValue(std::string_view programFolder, std::string_view key);

// The process-wide store, set up at start-up.
void SetProcessSettings(const SettingsStore* store);
const SettingsStore& ProcessSettings();
const SettingsStore* ProcessSettingsOrNull();

} // namespace plavoro
