#include "addressdb/odbcini.h"

#include "platform/fsutil.h"

#include <algorithm>
#include <cstdlib>

namespace plavoro {

namespace {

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

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

} // namespace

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
            section = Trim(std::string_view(t).substr(1, t.find(']') - 1));
            l.header = true;
        } else if (!t.empty() && t.front() != ';' && t.front() != '#' &&
                   t.find('=') != std::string::npos) {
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

std::string OdbcIni::Text() const {
    std::string out;
    for (const Line& l : lines_) {
        out += l.raw;
        out += '\n';
    }
    return out;
}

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

std::optional<std::string> OdbcIni::Value(std::string_view section, std::string_view key) const {
    for (const Line& l : lines_)
        if (l.entry && SameNoCase(l.section, section) && SameNoCase(l.key, key))
            return l.value;
    return std::nullopt;
}

void OdbcIni::AddSection(const std::string& name,
                         const std::vector<std::pair<std::string, std::string>>& entries) {
    if (HasSection(name))
        return;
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
    return JoinPath(Env("HOME"), ".odbc.ini");
}

std::string OdbcDriverIniPath() {
    std::string dir = Env("ODBCSYSINI");
    std::string file = Env("ODBCINSTINI");
    if (file.empty())
        file = "odbcinst.ini";
    if (!file.empty() && file.front() == '/')
        return file;
    return JoinPath(dir.empty() ? std::string("/etc") : dir, file);
}

std::optional<std::string> FindSqliteDriver(const std::vector<std::string>& drivers) {
    for (const std::string& d : drivers)
        if (d.size() >= 7 && SameNoCase(std::string_view(d).substr(0, 7), "SQLite3"))
            return d;
    return std::nullopt;
}

OdbcRegistration RegisterOdbcSources(const std::string& dbPath, const std::string& programFolder) {
    const std::string userIni = UserOdbcIniPath();
    // The installer's list of drivers is limited in size; so is ours.
    const auto drivers = ReadFileBytes(OdbcDriverIniPath(), 1 << 20);
    auto driver = drivers ? FindSqliteDriver(OdbcIni::Parse(*drivers).Sections()) : std::nullopt;
    const auto current = ReadFileBytes(userIni, 1 << 20);
    OdbcIni ini = OdbcIni::Parse(current ? *current : std::string());
    if (ini.HasSection("_DPLSQL"))
        return OdbcRegistration::Present;
    if (!driver)
        return OdbcRegistration::NoDriver;
    ini.AddSection(
        "_DPLSQL",
        {{"Driver", *driver}, {"Description", "Orv Plavoro Datenbank"}, {"Database", dbPath}});
    ini.AddSection("_DPLSQL1", {{"Driver", *driver},
                                {"Description", "Orv Plavoro SuchDB"},
                                {"Database", JoinPath(programFolder, "SUCHEN.db")}});
    if (!WriteFileAtomic(userIni, ini.Text()))
        return OdbcRegistration::Failed;
    return OdbcRegistration::Registered;
}

} // namespace plavoro
