/*
 * Reads and edits odbc.ini text without losing any line, and finds, reads and writes data sources
 * through the ODBC installer library. OdbcIni::Parse keeps each raw line together with the section
 * it falls in, so Text gives the file back as it was read; lookups compare names without case.
 * RegisterOdbcSources checks whether "_DPLSQL" exists, picks an installed SQLite3 driver, checks
 * the user's ini file, then writes "_DPLSQL" and, when missing, "_DPLSQL1" as user data sources.
 * ConfigMode sets the installer's scope around each call.
 */
#include "addressdb/odbcini.h"

#include "platform/fsutil.h"
#include "sql.h"

#include <odbcinst.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace plavoro {

namespace {

// Strips only spaces, tabs and carriage returns, at both ends.
std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r'))
        --e;
    return std::string(s.substr(b, e - b));
}

bool SameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// An unset variable and an empty one both give "".
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

} // namespace

// Lines before any header get section ""; comment lines (';' or '#') and lines without '=' keep
// only their raw text.
OdbcIni OdbcIni::Parse(std::string_view text) {
    OdbcIni ini;
    std::string section;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view raw =
            text.substr(pos, nl == std::string_view::npos ? text.size() - pos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        Line l;
        l.raw = std::string(raw);
        const std::string t = Trim(raw);
        if (!t.empty() && t.front() == '[' && t.find(']') != std::string::npos) {
            // Text after the first ']' is ignored: "[ _DPLSQL ] x" opens section "_DPLSQL".
            section = Trim(std::string_view(t).substr(1, t.find(']') - 1));
            l.header = true;
        } else if (!t.empty() && t.front() != ';' && t.front() != '#' &&
                   t.find('=') != std::string::npos) {
            // Split at the first '=', so "Database=a=b" has value "a=b"; "=x" has no key and is
            // not an entry.
            const size_t eq = t.find('=');
            l.key = Trim(std::string_view(t).substr(0, eq));
            l.value = Trim(std::string_view(t).substr(eq + 1));
            l.entry = !l.key.empty();
        }
        l.section = section;
        ini.lines_.push_back(std::move(l));
    }
    return ini;
}

// Every line gets a '\n', so "a" comes back as "a\n", "a\n" is unchanged, and an empty text gives
// "".
std::string OdbcIni::Text() const {
    std::string out;
    for (const Line& l : lines_) {
        out += l.raw;
        out += '\n';
    }
    return out;
}

// A section given twice is listed once, in the spelling and position of its first header.
std::vector<std::string> OdbcIni::Sections() const {
    std::vector<std::string> out;
    for (const Line& l : lines_)
        if (l.header && std::none_of(out.begin(), out.end(), [&](const std::string& s) {
                return SameNoCase(s, l.section);
            }))
            out.push_back(l.section);
    return out;
}

bool OdbcIni::HasSection(std::string_view name) const {
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const Line& l) { return l.header && SameNoCase(l.section, name); });
}

// Returns the first matching entry in file order, even when the section's header appears twice.
std::optional<std::string> OdbcIni::Value(std::string_view section, std::string_view key) const {
    for (const Line& l : lines_)
        if (l.entry && SameNoCase(l.section, section) && SameNoCase(l.key, key))
            return l.value;
    return std::nullopt;
}

void OdbcIni::AddSection(const std::string& name,
                         const std::vector<std::pair<std::string, std::string>>& entries) {
    // An existing section is left as it is; the entries are not merged into it.
    if (HasSection(name))
        return;
    // A blank line separates the new header from a last line that holds text; that blank line
    // belongs to the previous section.
    if (!lines_.empty() && !Trim(lines_.back().raw).empty())
        lines_.push_back(Line{std::string(), lines_.back().section, {}, {}, false, false});
    Line h;
    h.raw = "[" + name + "]";
    h.section = name;
    h.header = true;
    lines_.push_back(h);
    for (const auto& [k, v] : entries) {
        Line l;
        // A line break in a value would start a line of its own.
        std::string value = v;
        std::replace(value.begin(), value.end(), '\n', ' ');
        std::replace(value.begin(), value.end(), '\r', ' ');
        l.raw = k + "=" + value;
        l.section = name;
        l.key = k;
        l.value = value;
        l.entry = true;
        lines_.push_back(std::move(l));
    }
}

std::string UserOdbcIniPath() {
    std::string ini = Env("ODBCINI");
    if (!ini.empty())
        return ini;
    // The driver manager takes the home folder from the password database,
    // not from HOME.
    std::string home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        home = pw->pw_dir;
    // Without a password entry the path becomes "/home/.odbc.ini".
    if (home.empty())
        home = "/home";
    return JoinPath(home, ".odbc.ini");
}

namespace {

// The installer keeps a process-wide mode: set it for one call and put it back.
class ConfigMode {
public:
    explicit ConfigMode(UWORD mode) {
        // When the mode cannot be read, both scopes are restored afterwards.
        if (!SQLGetConfigMode(&old_))
            old_ = ODBC_BOTH_DSN;
        SQLSetConfigMode(mode);
    }
    ~ConfigMode() { SQLSetConfigMode(old_); }
    ConfigMode(const ConfigMode&) = delete;
    ConfigMode& operator=(const ConfigMode&) = delete;

private:
    UWORD old_ = ODBC_BOTH_DSN;
};

std::optional<std::string> ProfileValue(UWORD mode, const std::string& section,
                                        const std::string& key) {
    ConfigMode m(mode);
    std::vector<char> buf(4096, '\0');
    // The empty default gives n = 0 for a missing key, so an empty value also reads as missing;
    // longer values are cut to the buffer's size.
    const int n = SQLGetPrivateProfileString(section.c_str(), key.c_str(), "", buf.data(),
                                             static_cast<int>(buf.size()), "ODBC.INI");
    if (n <= 0)
        return std::nullopt;
    // strnlen stops at the buffer's end even when no zero byte was written.
    return std::string(buf.data(), strnlen(buf.data(), buf.size()));
}

bool SectionDefined(UWORD mode, const std::string& name) {
    ConfigMode m(mode);
    std::vector<char> buf(65536, '\0');
    // With no section and key the installer writes the section names, e.g. "A\0B\0\0"; i then
    // takes 0 ("A"), 2 ("B") and 4, where the zero byte ends the list. Names beyond the buffer are
    // not seen.
    const int n = SQLGetPrivateProfileString(nullptr, nullptr, "", buf.data(),
                                             static_cast<int>(buf.size()), "ODBC.INI");
    // The section names, each ended by a zero byte.
    for (size_t i = 0; n > 0 && i < static_cast<size_t>(n) && i < buf.size() && buf[i];) {
        const std::string s(buf.data() + i, strnlen(buf.data() + i, buf.size() - i));
        if (SameNoCase(s, name))
            return true;
        i += s.size() + 1;
    }
    return false;
}

bool WriteDataSource(const std::string& name, const std::string& driver,
                     const std::vector<std::pair<std::string, std::string>>& entries) {
    // Writes to the user's file only; SQLWriteDSNToIni creates the section with its driver.
    ConfigMode m(ODBC_USER_DSN);
    if (!SQLWriteDSNToIni(name.c_str(), driver.c_str()))
        return false;
    for (const auto& [k, v] : entries) {
        std::string value = v;
        // A line break in a value would start a line of its own.
        std::replace(value.begin(), value.end(), '\n', ' ');
        std::replace(value.begin(), value.end(), '\r', ' ');
        // The first failing entry ends the write, and the entries already written stay in place.
        if (!SQLWritePrivateProfileString(name.c_str(), k.c_str(), value.c_str(), "ODBC.INI"))
            return false;
    }
    return true;
}

} // namespace

DsnScope FindDataSource(const std::string& name) {
    // The user scope is asked first, so a name defined in both scopes reports User.
    if (SectionDefined(ODBC_USER_DSN, name))
        return DsnScope::User;
    if (SectionDefined(ODBC_SYSTEM_DSN, name))
        return DsnScope::System;
    return DsnScope::None;
}

std::optional<std::string> DataSourceValue(const std::string& name, const std::string& key) {
    // ODBC_BOTH_DSN lets the installer look in both the user file and the system file.
    return ProfileValue(ODBC_BOTH_DSN, name, key);
}

std::vector<std::string> InstalledOdbcDrivers() {
    // The installer's list is limited in size; so is ours.
    std::vector<char> buf(2000, '\0');
    WORD out = 0;
    std::vector<std::string> drivers;
    if (!SQLGetInstalledDrivers(buf.data(), static_cast<WORD>(buf.size()), &out))
        return drivers;
    // The names are zero-terminated; out bounds how many bytes the installer filled.
    for (size_t i = 0; i < buf.size() && i < out && buf[i];) {
        std::string d(buf.data() + i, strnlen(buf.data() + i, buf.size() - i));
        i += d.size() + 1;
        drivers.push_back(std::move(d));
    }
    return drivers;
}

// Takes the first driver whose name starts with "SQLite3" in any case, e.g. "SQLite3 ODBC Driver";
// a driver named just "SQLite" does not match.
std::optional<std::string> FindSqliteDriver(const std::vector<std::string>& drivers) {
    for (const std::string& d : drivers)
        if (d.size() >= 7 && SameNoCase(std::string_view(d).substr(0, 7), "SQLite3"))
            return d;
    return std::nullopt;
}

// An existing "_DPLSQL" in either scope returns Present without checking which database it names.
OdbcRegistration RegisterOdbcSources(const std::string& dbPath, const std::string& programFolder) {
    // An entry the administrator made for everyone is used as it stands.
    if (FindDataSource("_DPLSQL") != DsnScope::None)
        return OdbcRegistration::Present;
    auto driver = FindSqliteDriver(InstalledOdbcDrivers());
    if (!driver)
        return OdbcRegistration::NoDriver;
    // A link to elsewhere, a device or a pipe named as the user's file is not
    // the place to write data sources into.
    struct stat st {};
    const std::string userIni = UserOdbcIniPath();
    // A missing file passes, so the installer can create it, and a link that leads to a regular
    // file is accepted; anything else returns Failed before anything is written.
    if (lstat(userIni.c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
        (stat(userIni.c_str(), &st) != 0 || !S_ISREG(st.st_mode)))
        return OdbcRegistration::Failed;
    if (!WriteDataSource("_DPLSQL", *driver,
                         {{"Description", "Orv Plavoro Datenbank"}, {"Database", dbPath}}))
        return OdbcRegistration::Failed;
    // An existing "_DPLSQL1" keeps its entry; a failure here comes after "_DPLSQL" is already
    // written.
    if (FindDataSource("_DPLSQL1") == DsnScope::None &&
        !WriteDataSource("_DPLSQL1", *driver,
                         {{"Description", "Orv Plavoro SuchDB"},
                          {"Database", JoinPath(programFolder, "SUCHEN.db")}}))
        return OdbcRegistration::Failed;
    return OdbcRegistration::Registered;
}

} // namespace plavoro
