/*
 * Describes every setting in one table built from the key list, and reads and writes the settings
 * in "plav_reg.ini" of the program folder. Sections are prefixed with the computer and, for
 * per-user keys, the user. Get falls back to the table default, with "<PROG>" and "<UPDATEHOST>"
 * expanded, and the flag, number and int getters interpret that text. Migrate copies values from a
 * legacy registry export into the file. Start-up publishes one store for the whole process.
 */
#include "appcore/settings.h"

#include "platform/cp1252.h"
#include "platform/fsutil.h"
#include "platform/ini.h"
#include "platform/legacyreg.h"
#include "platform/sysinfo.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace plavoro {

namespace {

// Def indexes this table by a Key's numeric value, so each entry must sit at the position of its
// enumerator.
constexpr SettingDef kTable[] = {
#define PLAVORO_KEY_DEF(id, sec, key, scope, rule, def, mig)                                       \
    {Key::id, sec, key, Scope::scope, Rule::rule, def, mig},
    PLAVORO_SETTING_KEYS(PLAVORO_KEY_DEF)
#undef PLAVORO_KEY_DEF
};

const SettingsStore* g_store = nullptr;

} // namespace

std::span<const SettingDef> AllSettings() {
    return kTable;
}

const SettingDef& Def(Key k) {
    return kTable[static_cast<size_t>(k)];
}

// Linear search, case-insensitive in CP1252; the first match wins, nullptr when no entry matches.
const SettingDef* FindDef(std::string_view section, std::string_view key) {
    for (const auto& d : kTable)
        if (Cp1252EqualNoCase(d.section, section) && Cp1252EqualNoCase(d.key, key))
            return &d;
    return nullptr;
}

// RuleT counts only "true" in any case, so an empty text is false; RuleF counts everything except
// "false", so an empty text is true.
bool RuleT(std::string_view text) {
    return Cp1252EqualNoCase(text, "true");
}
bool RuleF(std::string_view text) {
    return !Cp1252EqualNoCase(text, "false");
}

// Takes leading blanks, a sign, digits and an optional "." fraction, and stops at the first other
// character: " -12.5x" gives -12.5. There is no exponent.
double ParseNumber(std::string_view text) {
    // Always "." as separator, whatever the locale: parse by hand.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool neg = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        neg = text[i++] == '-';
    double v = 0;
    bool digits = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        v = v * 10 + (text[i++] - '0');
        digits = true;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        double scale = 0.1;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            v += (text[i++] - '0') * scale;
            scale /= 10;
            digits = true;
        }
    }
    // Without a single digit the result is 0: "-", "." and "abc" all give 0.
    if (!digits)
        return 0;
    return neg ? -v : v;
}

std::string SettingsFilePath(std::string_view programFolder) {
    std::string folder(programFolder);
    // Two leading backslashes become "//" before ToSlashes turns the rest into slashes.
    if (folder.size() >= 2 && folder[0] == '\\' && folder[1] == '\\')
        folder.replace(0, 2, "//");
    return ToSlashes(folder + "/plav_reg.ini");
}

// The environment variable PLAVORO_<KEY> wins. Otherwise "plavoro.conf" is read, capped at 1 MiB,
// behind an added "[deploy]" header, so keys written before any header are found too.
std::string DeploymentValue(std::string_view programFolder, std::string_view key) {
    std::string envName = "PLAVORO_" + Cp1252Upper(key);
    std::string env = EnvValue(envName.c_str());
    if (!env.empty())
        return env;
    auto bytes = ReadFileBytes(JoinPath(programFolder, "plavoro.conf"), size_t(1) << 20);
    if (!bytes)
        return std::string();
    IniDocument doc("[deploy]\n" + *bytes);
    return doc.Get("deploy", key).value_or(std::string());
}

SettingsStore::SettingsStore(std::string programFolder, std::string computer, std::string user,
                             std::string updateHost)
    : programFolder_(std::move(programFolder)), computer_(Cp1252Upper(computer)),
      user_(Cp1252Upper(user)), updateHost_(std::move(updateHost)) {
    file_ = SettingsFilePath(programFolder_);
    // A write killed half-way leaves its temporary beside the file.
    SweepStaleTemporaries(file_);
}

// With per-user scope this gives "<COMPUTER>\<USER>\<section>". Machine-wide keys leave the user
// part empty: "<COMPUTER>\\<section>".
std::string SettingsStore::SectionName(std::string_view logical, bool perUser) const {
    return computer_ + "\\" + (perUser ? user_ : std::string()) + "\\" + std::string(logical);
}

std::string SettingsStore::ReadSetting(std::string_view section, std::string_view key,
                                       std::string_view def, bool perUser) const {
    auto v = IniRead(file_, SectionName(section, perUser), key);
    // The default is cut to kIniValueMax, the same limit a stored value has.
    if (!v)
        return std::string(def.substr(0, std::min(def.size(), kIniValueMax)));
    return *v;
}

bool SettingsStore::ReadSettingFlag(std::string_view section, std::string_view key,
                                    std::string_view def, bool perUser) const {
    return RuleT(ReadSetting(section, key, def, perUser));
}

bool SettingsStore::WriteSetting(std::string_view section, std::string_view key,
                                 std::string_view text, bool perUser) const {
    return IniWrite(file_, SectionName(section, perUser), key, text);
}

bool SettingsStore::WriteSettingFlag(std::string_view section, std::string_view key, bool value,
                                     bool perUser) const {
    return WriteSetting(section, key, value ? "TRUE" : "FALSE", perUser);
}

std::string SettingsStore::ExpandDefault(std::string_view def) const {
    std::string d(def);
    // Only a leading "<PROG>" is replaced: "<PROG>FORMULAR/" becomes the program folder followed
    // by "FORMULAR/". "<UPDATEHOST>" must match the whole default.
    if (d.rfind("<PROG>", 0) == 0)
        return programFolder_ + d.substr(6);
    if (d == "<UPDATEHOST>")
        return updateHost_;
    return d;
}

std::string SettingsStore::Default(Key k) const {
    return ExpandDefault(Def(k).def);
}

std::string SettingsStore::Get(Key k) const {
    const SettingDef& d = Def(k);
    return ReadSetting(d.section, d.key, Default(k), d.scope == Scope::User);
}

bool SettingsStore::GetFlag(Key k) const {
    return GetFlag(k, Def(k).rule);
}

bool SettingsStore::GetFlag(Key k, Rule rule) const {
    std::string v = Get(k);
    return rule == Rule::F ? RuleF(v) : RuleT(v);
}

double SettingsStore::GetNumber(Key k) const {
    return ParseNumber(Get(k));
}

// Clamps to [lo, hi] and truncates the fraction. With lo 0 and hi 100, "250" gives 100, "-3" gives
// 0 and "12.9" gives 12; digits that overflow to infinity give hi.
int SettingsStore::GetInt(Key k, int lo, int hi) const {
    double v = GetNumber(k);
    if (!(v >= lo)) // also when the digits overflowed to infinity
        return v > 0 ? hi : lo;
    return v > hi ? hi : static_cast<int>(v);
}

bool SettingsStore::Set(Key k, std::string_view text) const {
    const SettingDef& d = Def(k);
    return WriteSetting(d.section, d.key, text, d.scope == Scope::User);
}

bool SettingsStore::SetFlag(Key k, bool value) const {
    return Set(k, value ? "TRUE" : "FALSE");
}

namespace {

constexpr std::string_view kLegacyBase = "Software\\RODavA\\Plavoro\\";

// A folder as older versions put it into the key path: two leading backslashes
// become two slashes, and it ends with a backslash.
std::string LegacyFolderPart(std::string folder) {
    // "\\srv\plavoro" becomes "//srv\plavoro\"; a folder ending in "/" keeps it and gets no
    // backslash.
    if (folder.size() >= 2 && folder[0] == '\\' && folder[1] == '\\')
        folder.replace(0, 2, "//");
    if (folder.empty() || (folder.back() != '\\' && folder.back() != '/'))
        folder.push_back('\\');
    return folder;
}

} // namespace

std::string SettingsStore::LegacyKeyPath(std::string_view logical) const {
    return std::string(kLegacyBase) + LegacyFolderPart(programFolder_) + std::string(logical);
}

std::string SettingsStore::LegacyFolder(const LegacyRegistry& reg) const {
    const std::string base = Cp1252Lower(kLegacyBase);
    // Every folder of the export: a key path below the base that ends in a
    // logical section of the key table; the longest section wins, since some
    // sections hold a backslash themselves ("windows\formdb").
    std::vector<std::string> folders;
    // Folders are gathered from both hives, and each folder is listed once.
    for (const char* hive : {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"}) {
        for (const std::string& path : reg.KeyPaths(hive)) {
            if (path.compare(0, base.size(), base) != 0)
                continue;
            std::string rest = path.substr(base.size());
            size_t best = 0;
            for (const SettingDef& d : kTable) {
                // The folder ends in a backslash, or in a slash on a folder of ours.
                const std::string sec = Cp1252Lower(d.section);
                // n counts the section plus the separator in front of it. rest must be longer than
                // n, so the folder part left over is never empty.
                const size_t n = sec.size() + 1;
                // With sections "formdb" and "windows\formdb", the rest
                // "c:\plavoro\windows\formdb" ends in both. The longer section wins, which leaves
                // "c:\plavoro\" as the folder.
                if (!sec.empty() && rest.size() > n && n > best &&
                    rest.compare(rest.size() - sec.size(), sec.size(), sec) == 0 &&
                    (rest[rest.size() - n] == '\\' || rest[rest.size() - n] == '/'))
                    best = n;
            }
            if (best == 0)
                continue;
            // Cuts off the section but keeps the separator that ends the folder.
            std::string folder = rest.substr(0, rest.size() - best + 1);
            if (std::find(folders.begin(), folders.end(), folder) == folders.end())
                folders.push_back(folder);
        }
    }
    auto has = [&](const std::string& f) {
        return std::find(folders.begin(), folders.end(), Cp1252Lower(f)) != folders.end();
    };
    // A LEGACYFOLDER named by the deployment must occur in the export, else nothing is read.
    // Otherwise the program folder is used, and then a folder that is the only one in the export.
    // Several folders with no match give an empty result.
    std::string named = DeploymentValue(programFolder_, "LEGACYFOLDER");
    if (!named.empty())
        return has(LegacyFolderPart(named)) ? Cp1252Lower(LegacyFolderPart(named)) : std::string();
    if (has(LegacyFolderPart(programFolder_)))
        return Cp1252Lower(LegacyFolderPart(programFolder_));
    return folders.size() == 1 ? folders.front() : std::string();
}

std::string SettingsStore::ReadLegacyIn(const LegacyRegistry& reg, std::string_view folder,
                                        std::string_view section, std::string_view key,
                                        std::string_view def) const {
    // An empty folder means no legacy folder could be chosen, so the default is returned.
    if (folder.empty())
        return std::string(def);
    std::string path = std::string(kLegacyBase) + std::string(folder) + std::string(section);
    // A value under HKEY_CURRENT_USER wins over one under HKEY_LOCAL_MACHINE.
    if (auto v = reg.Get("HKEY_CURRENT_USER", path, key))
        return *v;
    if (auto v = reg.Get("HKEY_LOCAL_MACHINE", path, key))
        return *v;
    return std::string(def);
}

std::string SettingsStore::ReadLegacySetting(const LegacyRegistry& reg, std::string_view section,
                                             std::string_view key, std::string_view def) const {
    return ReadLegacyIn(reg, LegacyFolder(reg), section, key, def);
}

bool SettingsStore::Migrate(const LegacyRegistry& reg) const {
    bool copied = false;
    // Values are copied only while VERSION still reads as its table default. Only non-empty legacy
    // values overwrite the file.
    if (Get(Key::VERSION) == Def(Key::VERSION).def) {
        const std::string folder = LegacyFolder(reg);
        for (const SettingDef& d : kTable) {
            if (!d.migrated || folder.empty())
                continue;
            std::string v = ReadLegacyIn(reg, folder, d.section, d.key, "");
            if (!v.empty()) {
                WriteSetting(d.section, d.key, v, d.scope == Scope::User);
                copied = true;
            }
        }
    }
    // VERSION is written whether or not anything was copied, so a later call finds VERSION no
    // longer at its default and copies nothing again.
    Set(Key::VERSION, kProgramVersion);
    return copied;
}

const SettingsStore* ProcessSettingsOrNull() {
    return g_store;
}

void SetProcessSettings(const SettingsStore* store) {
    g_store = store;
}

const SettingsStore& ProcessSettings() {
    // Reading the settings before start-up set the store ends the process.
    if (!g_store)
        std::abort(); // start-up sets the store before anything reads it
    return *g_store;
}

} // namespace plavoro
