/*
 * Exposes the build level as a C string and records it in Plavoro.ini in a given folder.
 * GetLinkDatum reads the file into lines and uses Locate to find the [Plavoroupdate] section and
 * its LastUpdate key. It rewrites the file through a temporary copy only when the stored level is
 * not newer than this library's.
 */
#include "plav_dat/plav_dat.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef PLAV_DAT_LEVEL
// A build may define PLAV_DAT_LEVEL beforehand; otherwise this level is used.
#define PLAV_DAT_LEVEL "181002"
#endif

namespace {

// This library links nothing but the C++ runtime, so it carries the few lines
// of INI handling it needs itself.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return std::string();
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Compares at most n characters, ignoring case, and stops early where both strings end; a shorter
// string counts as smaller.
int CompareNoCase(const std::string& a, const std::string& b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        int x = i < a.size() ? std::tolower(static_cast<unsigned char>(a[i])) : 0;
        int y = i < b.size() ? std::tolower(static_cast<unsigned char>(b[i])) : 0;
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0)
            return 0;
    }
    return 0;
}

// Line indexes of the section header and of the key line, or -1 when not found. end is the first
// line after the section, where a new key is inserted.
struct Located {
    long section = -1;
    long key = -1;
    long end = 0;
};

Located Locate(const std::vector<std::string>& lines, const std::string& section,
               const std::string& key) {
    Located r;
    r.end = static_cast<long>(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string t = Trim(lines[i]);
        // The first header after the matching section ends the search. A key line before any
        // matching header is ignored, and only the first matching key counts.
        if (!t.empty() && t[0] == '[') {
            if (r.section >= 0) {
                r.end = static_cast<long>(i);
                break;
            }
            size_t close = t.find(']');
            if (EqualNoCase(
                    Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1)),
                    section))
                r.section = static_cast<long>(i);
            continue;
        }
        if (r.section >= 0 && r.key < 0) {
            size_t eq = t.find('=');
            if (eq != std::string::npos && EqualNoCase(Trim(t.substr(0, eq)), key))
                r.key = static_cast<long>(i);
        }
    }
    return r;
}

} // namespace

const char* GetLinkDatumKurz() {
    return PLAV_DAT_LEVEL;
}

char* GetLinkDatum(char* dest, const char* folder) {
    // "PlavUpd" plus six digits makes 13 characters, the length compared below.
    const std::string level = std::string("PlavUpd") + GetLinkDatumKurz();
    std::string file = std::string(folder ? folder : "");
    if (!file.empty() && file.back() != '/')
        file.push_back('/');
    file += "Plavoro.ini";

    std::vector<std::string> lines;
    {
        std::ifstream in(file, std::ios::binary);
        std::string l;
        // A missing file gives no lines, so a new section is appended.
        while (std::getline(in, l)) {
            if (!l.empty() && l.back() == '\r')
                l.pop_back();
            lines.push_back(l);
        }
    }
    const std::string section = "Plavoroupdate", key = "LastUpdate";
    Located loc = Locate(lines, section, key);
    std::string stored = level;
    if (loc.key >= 0) {
        std::string t = Trim(lines[static_cast<size_t>(loc.key)]);
        stored = Trim(t.substr(t.find('=') + 1));
    }
    // Writes when the stored level is older or equal. With level 181002, a stored "PlavUpd181001"
    // is rewritten and "PlavUpd190101" stays. With no key, stored equals level, so the entry is
    // added.
    if (CompareNoCase(stored, level, 13) <= 0) {
        std::string entry = key + "=" + level;
        if (loc.key >= 0)
            lines[static_cast<size_t>(loc.key)] = entry;
        else if (loc.section >= 0)
            lines.insert(lines.begin() + loc.end, entry);
        else {
            lines.push_back("[" + section + "]");
            lines.push_back(entry);
        }
        std::string tmp = file + ".tmp";
        {
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            for (const auto& l : lines)
                out << l << "\r\n";
        }
        // Renaming over the file replaces it in one step. If the rename fails, the copy is removed
        // and the old file stays.
        if (std::rename(tmp.c_str(), file.c_str()) != 0)
            ::unlink(tmp.c_str());
    }
    // dest needs room for six digits and the terminator.
    if (dest)
        std::strcpy(dest, GetLinkDatumKurz());
    return dest;
}
