/*
 * Turns a regedit export into a lower-case map from key path to value name to value. Parse decodes
 * the bytes to CP1252, joins continuation lines and then reads headers and value lines in order,
 * keeping only string and dword values of keys that are not deletions. Get and KeyPaths then look
 * up that map and never read the file again. The environment functions keep NAME=VALUE lines in
 * one file under the user's config folder and rewrite the whole file under a lock.
 */
#include "platform/legacyreg.h"

#include "platform/cp1252.h"
#include "platform/fsutil.h"
#include "platform/sysinfo.h"

#include <QString>

#include <cstdlib>
#include <vector>

namespace plavoro {

namespace {

std::string DecodeFile(std::string_view bytes) {
    // A UTF-16LE byte-order mark: the code units are built low byte first, and an odd final byte
    // is dropped.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string u;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            u.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        return ToCp1252(QString::fromUtf16(u.data(), static_cast<qsizetype>(u.size())));
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return Cp1252FromUtf8(bytes.substr(3));
    // Without a byte-order mark, the bytes are taken as CP1252 text.
    return std::string(bytes);
}

std::string Lower(std::string_view s) {
    return Cp1252Lower(s);
}

std::string NormaliseHive(std::string_view key) {
    std::string k(key);
    auto replacePrefix = [&](std::string_view shortName, std::string_view longName) {
        // The short name counts only as a whole first path part: "hkcu\Software" becomes
        // "HKEY_CURRENT_USER\Software", but "HKCUX" stays as it is.
        if (k.size() >= shortName.size() &&
            Cp1252EqualNoCase(k.substr(0, shortName.size()), shortName) &&
            (k.size() == shortName.size() || k[shortName.size()] == '\\'))
            k = std::string(longName) + k.substr(shortName.size());
    };
    replacePrefix("HKCU", "HKEY_CURRENT_USER");
    replacePrefix("HKLM", "HKEY_LOCAL_MACHINE");
    return k;
}

// Reads a quoted string starting at s[i] == '"'; advances i past the closing quote.
std::optional<std::string> ReadQuoted(std::string_view s, size_t& i) {
    if (i >= s.size() || s[i] != '"')
        return std::nullopt;
    std::string out;
    for (++i; i < s.size(); ++i) {
        char c = s[i];
        // A backslash takes the next character literally, so `"a\"b"` yields a"b and `\\` yields
        // one backslash.
        if (c == '\\' && i + 1 < s.size()) {
            out.push_back(s[++i]);
        } else if (c == '"') {
            ++i;
            return out;
        } else {
            out.push_back(c);
        }
    }
    // An unclosed quote yields nullopt, so the caller skips that line.
    return std::nullopt;
}

} // namespace

LegacyRegistry LegacyRegistry::Load(std::string_view path) {
    auto bytes = ReadFileBytes(path, size_t(64) << 20);
    return bytes ? Parse(*bytes) : LegacyRegistry();
}

LegacyRegistry LegacyRegistry::Parse(std::string_view raw) {
    LegacyRegistry reg;
    std::string text = DecodeFile(raw);
    std::vector<std::string> lines;
    std::string cur;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n') {
            if (!cur.empty() && cur.back() == '\r')
                cur.pop_back();
            // A trailing backslash continues hex data on the next line.
            if (!cur.empty() && cur.back() == '\\' && i < text.size()) {
                cur.pop_back();
                continue;
            }
            lines.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(text[i]);
        }
    }
    std::string key;
    for (const std::string& line : lines) {
        size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos)
            continue;
        std::string_view l(line);
        l.remove_prefix(b);
        if (l.front() == '[') {
            size_t e = l.rfind(']');
            // The name runs to the last "]" on the line, then is normalised and lowered so lookups
            // match without regard to case.
            key = e == std::string_view::npos ? std::string()
                                              : Lower(NormaliseHive(l.substr(1, e - 1)));
            // "[-path]" marks a key deletion; clearing key skips its value lines until the next
            // header.
            if (!key.empty() && key.front() == '-')
                key.clear(); // a deletion entry
            continue;
        }
        if (key.empty() || l.front() == ';')
            continue;
        size_t i = 0;
        std::string name;
        // "@" stands for the default value, stored under the empty name.
        if (l.front() == '@') {
            i = 1;
        } else {
            auto n = ReadQuoted(l, i);
            if (!n)
                continue;
            name = *n;
        }
        while (i < l.size() && l[i] == ' ')
            ++i;
        if (i >= l.size() || l[i] != '=')
            continue;
        ++i;
        while (i < l.size() && l[i] == ' ')
            ++i;
        std::string_view rest = l.substr(i);
        std::optional<std::string> value;
        if (!rest.empty() && rest.front() == '"') {
            size_t j = 0;
            value = ReadQuoted(rest, j);
        } else if (rest.size() > 6 && Cp1252EqualNoCase(rest.substr(0, 6), "dword:")) {
            // dword data is hexadecimal: "dword:0000000a" is stored as "10". Other types, such as
            // hex data, produce no value and are skipped.
            value = std::to_string(std::strtoul(std::string(rest.substr(6)).c_str(), nullptr, 16));
        }
        if (value)
            reg.keys_[key][Lower(name)] = *value;
    }
    return reg;
}

std::optional<std::string> LegacyRegistry::Get(std::string_view hive, std::string_view keyPath,
                                               std::string_view valueName) const {
    // The hive is only lowered, not shortened or expanded, so callers must pass the long name. For
    // example, ("HKEY_CURRENT_USER", "Software\X\", "Dir") looks up
    // "hkey_current_user\software\x".
    std::string full = Lower(std::string(hive) + "\\" + std::string(keyPath));
    while (!full.empty() && full.back() == '\\')
        full.pop_back();
    auto k = keys_.find(full);
    if (k == keys_.end())
        return std::nullopt;
    auto v = k->second.find(Lower(valueName));
    if (v == k->second.end())
        return std::nullopt;
    return v->second;
}

std::vector<std::string> LegacyRegistry::KeyPaths(std::string_view hive) const {
    std::vector<std::string> out;
    const std::string prefix = Lower(hive) + "\\";
    // keys_ is a std::map, so the paths come out in sorted order.
    for (const auto& [path, values] : keys_)
        if (!values.empty() && path.compare(0, prefix.size(), prefix) == 0)
            out.push_back(path.substr(prefix.size()));
    return out;
}

std::string LegacyRegistryPath(std::string_view programFolder) {
    std::string env = EnvValue("PLAVORO_LEGACY_REG");
    if (!env.empty())
        return env;
    return JoinPath(programFolder, "plavoro.reg");
}

std::string UserEnvironmentFile() {
    std::string base = EnvValue("XDG_CONFIG_HOME");
    if (base.empty())
        base = JoinPath(EnvValue("HOME"), ".config");
    return JoinPath(base, "environment.d/60-plavoro.conf");
}

// Caps the read at 1 MiB and splits on LF only; a missing or unreadable file gives no lines, and a
// last line without a break is still kept.
static std::vector<std::string> EnvLines(const std::string& file) {
    std::vector<std::string> lines;
    if (auto bytes = ReadFileBytes(file, size_t(1) << 20)) {
        std::string cur;
        for (char c : *bytes) {
            if (c == '\n') {
                lines.push_back(cur);
                cur.clear();
            } else {
                cur.push_back(c);
            }
        }
        if (!cur.empty())
            lines.push_back(cur);
    }
    return lines;
}

bool SetUserEnvironmentValue(std::string_view name, std::string_view text) {
    std::string file = UserEnvironmentFile();
    // The folder must exist before the lock file can be created in it.
    if (!MakeDirs(DirName(file)))
        return false;
    FileLock lock(file + ".lock");
    std::vector<std::string> lines = EnvLines(file);
    // The file is read by the session manager as UTF-8.
    std::string entry = std::string(name) + "=" + Utf8FromCp1252(text);
    bool replaced = false;
    for (auto& l : lines) {
        size_t eq = l.find('=');
        // Names match exactly and case-sensitively on the text before the first "="; every
        // matching line is replaced, and a new entry is appended when there is no match.
        if (eq != std::string::npos && l.compare(0, eq, name) == 0) {
            l = entry;
            replaced = true;
        }
    }
    if (!replaced)
        lines.push_back(entry);
    std::string out;
    for (const auto& l : lines)
        out += l + "\n";
    return WriteFileAtomic(file, out);
}

std::optional<std::string> GetUserEnvironmentValue(std::string_view name) {
    for (const auto& l : EnvLines(UserEnvironmentFile())) {
        size_t eq = l.find('=');
        // Returns the first matching line's value, converted back from UTF-8 to CP1252.
        if (eq != std::string::npos && l.compare(0, eq, name) == 0)
            return Cp1252FromUtf8(l.substr(eq + 1));
    }
    return std::nullopt;
}

} // namespace plavoro
