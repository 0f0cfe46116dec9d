#include "appcore/installation.h"

#include "platform/fsutil.h"
#include "platform/sysinfo.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

namespace plavoro {

namespace {

namespace fs = std::filesystem;

// The package installs the executables in "lib/plavoro" and the data in
// "share/plavoro" of one prefix.
constexpr const char* kSharedFromExe = "../../share/plavoro";

std::string WithSlash(std::string s) {
    if (s.empty() || s.back() != '/')
        s.push_back('/');
    return s;
}

// What a package file looked like when it was taken: size and modification
// time change with every new version of the file.
std::string Fingerprint(const struct stat& st) {
    return std::to_string(static_cast<long long>(st.st_size)) + ":" +
           std::to_string(static_cast<long long>(st.st_mtim.tv_sec)) + "." +
           std::to_string(static_cast<long long>(st.st_mtim.tv_nsec));
}

// A content hash of a copy, to see later whether the user changed it.
std::string ContentHash(const std::string& path) {
    auto bytes = ReadFileBytes(path);
    if (!bytes)
        return std::string();
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : *bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

struct Taken {
    char kind = 'F';     // 'F' file, 'D' folder
    std::string package; // fingerprint of the package file when it was last looked at
    std::string copy;    // content hash of our copy; "-" when the user's file was there first
    bool operator==(const Taken&) const = default;
};

using Record = std::map<std::string, Taken>;

// One line per entry: kind, fingerprint, hash and the relative path, by tabs.
Record ReadRecord(const std::string& path) {
    Record r;
    auto bytes = ReadFileBytes(path, size_t(64) << 20);
    if (!bytes)
        return r;
    size_t pos = 0;
    while (pos < bytes->size()) {
        size_t end = bytes->find('\n', pos);
        if (end == std::string::npos)
            end = bytes->size();
        std::string line = bytes->substr(pos, end - pos);
        pos = end + 1;
        size_t t1 = line.find('\t');
        size_t t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
        size_t t3 = t2 == std::string::npos ? t2 : line.find('\t', t2 + 1);
        if (t3 == std::string::npos || t1 != 1 || (line[0] != 'F' && line[0] != 'D'))
            continue;
        Taken e;
        e.kind = line[0];
        e.package = line.substr(t1 + 1, t2 - t1 - 1);
        e.copy = line.substr(t2 + 1, t3 - t2 - 1);
        r[line.substr(t3 + 1)] = e;
    }
    return r;
}

std::string RecordText(const Record& r) {
    std::string out;
    for (const auto& [rel, e] : r) {
        out += e.kind;
        out += '\t' + e.package + '\t' + e.copy + '\t' + rel + '\n';
    }
    return out;
}

bool CopyInto(const std::string& from, const std::string& to, std::string* error) {
    auto bytes = ReadFileBytes(from);
    if (!bytes) {
        *error = "cannot read " + from;
        return false;
    }
    std::string why;
    if (!WriteFileAtomic(to, *bytes, &why)) {
        *error = to + ": " + why;
        return false;
    }
    return true;
}

} // namespace

std::string SharedDataFolder(std::string_view exeFolder) {
    std::string exe = WithSlash(std::string(exeFolder));
    // A folder that holds an installation of its own is the program folder.
    if (!FindNoCase(exe, "FORMULAR").empty() || FileExists(exe + "plav_reg.ini"))
        return std::string();
    std::error_code ec;
    fs::path shared = fs::weakly_canonical(fs::path(exe) / kSharedFromExe, ec);
    if (ec || !DirExists((shared / "FORMULAR").string()))
        return std::string();
    return WithSlash(shared.string());
}

std::string UserInstallationFolder() {
    std::string base = EnvValue("XDG_DATA_HOME");
    // XDG_DATA_HOME counts only when it is an absolute path.
    if (base.empty() || base[0] != '/')
        base = JoinPath(EnvValue("HOME"), ".local/share");
    return WithSlash(JoinPath(base, "plavoro"));
}

InstallationSync SyncInstallation(const std::string& shared, const std::string& target) {
    InstallationSync result;
    if (!MakeDirs(target)) {
        result.error = "cannot create " + target;
        return result;
    }
    const std::string recordPath = JoinPath(target, kInstallationRecord);
    FileLock turn(recordPath + ".lock");
    Record record = ReadRecord(recordPath);
    const Record before = record;
    Record seen;

    std::error_code ec;
    const std::string root = WithSlash(fs::path(shared).lexically_normal().string());
    fs::recursive_directory_iterator it(root, ec), end;
    if (ec) {
        result.error = "cannot read " + shared + ": " + ec.message();
        return result;
    }
    for (; it != end; it.increment(ec)) {
        if (ec)
            break;
        const std::string from = it->path().string();
        if (from.size() <= root.size() || from.find('\n') != std::string::npos)
            continue;
        const std::string rel = from.substr(root.size());
        const std::string to = JoinPath(target, rel);
        struct stat st {};
        if (::stat(from.c_str(), &st) != 0)
            continue;
        auto known = record.find(rel);
        if (S_ISDIR(st.st_mode)) {
            // A folder the user removed stays removed, like a file.
            if (known == record.end() && !MakeDirs(to)) {
                result.error = "cannot create " + to;
                return result;
            }
            seen[rel] = Taken{'D', "-", "-"};
            continue;
        }
        if (!S_ISREG(st.st_mode))
            continue;
        const std::string print = Fingerprint(st);
        struct stat mine {};
        const bool present = ::lstat(to.c_str(), &mine) == 0;
        Taken e{'F', print, "-"};
        if (known == record.end()) {
            if (!present) {
                if (!CopyInto(from, to, &result.error))
                    return result;
                e.copy = ContentHash(to);
                ++result.copied;
            }
        } else if (known->second.package == print) {
            e = known->second;
        } else if (present && known->second.copy != "-" && S_ISREG(mine.st_mode) &&
                   ContentHash(to) == known->second.copy) {
            // A new version of a file the user left alone.
            if (!CopyInto(from, to, &result.error))
                return result;
            e.copy = ContentHash(to);
            ++result.copied;
        } else {
            e.copy = known->second.copy;
            ++result.kept;
        }
        seen[rel] = e;
    }
    if (ec) {
        result.error = "cannot read " + shared + ": " + ec.message();
        return result;
    }
    // Files the package no longer has stay in the installation; only the
    // record forgets them.
    if (seen != before) {
        std::string why;
        if (!WriteFileAtomic(recordPath, RecordText(seen), &why)) {
            result.error = recordPath + ": " + why;
            return result;
        }
    }
    result.ok = true;
    return result;
}

} // namespace plavoro
