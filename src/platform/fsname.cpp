/*
 * Maps names between the model's CP1252 bytes and disk names, which are normally UTF-8 but may be
 * old CP1252 bytes. Where both forms are possible, Resolve and DiskPathFor probe the disk with
 * lstat and prefer the UTF-8 form. MapComponents rebuilds a path one component at a time, so each
 * component is decided against the folder built so far. The rest are thin POSIX wrappers for
 * opening, listing, renaming, removing and permission checks on raw byte paths.
 */
#include "platform/fsname.h"

#include "platform/cp1252.h"
#include "platform/fsutil.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plavoro {

namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    // lstat counts a dangling symbolic link as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

// Calls `each(component, isLast)` for the "/"-separated components of a path
// and keeps the separators as they stand.
template <typename F> std::string MapComponents(std::string_view path, F each) {
    // each receives the output built so far, which ends in '/' after the first component, and the
    // component. Because the loop runs while pos <= size, "a/b/" also yields an empty last
    // component, and a leading '/' yields an empty first one.
    std::string out;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        std::string_view comp =
            path.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
        out += each(out, comp);
        if (next == std::string_view::npos)
            break;
        out.push_back('/');
        pos = next + 1;
    }
    return out;
}

// The disk name of a component whose UTF-8 form is `utf8` and whose CP1252 form
// is `cp1252`, below the already built folder `built`: the CP1252 bytes only
// when the UTF-8 name is missing and they exist.
std::string Resolve(const std::string& built, const std::string& utf8, const std::string& cp1252) {
    // Equal forms, as with pure ASCII, need no disk probe. When neither form exists, the UTF-8 one
    // is returned, so new files are created in UTF-8.
    if (utf8 == cp1252 || utf8.empty())
        return utf8;
    if (Exists(built + utf8))
        return utf8;
    if (Exists(built + cp1252))
        return cp1252;
    return utf8;
}

QString DecodeComponent(std::string_view comp) {
    if (IsUtf8(comp))
        return QString::fromUtf8(comp.data(), static_cast<qsizetype>(comp.size()));
    return FromCp1252(comp);
}

} // namespace

// Pure ASCII passes, so ASCII names count as UTF-8. Lone continuation bytes, the lead bytes 0xC0,
// 0xC1 and 0xF5 and above, overlong forms, surrogates and values above 0x10FFFF fail. A single
// 0xE4 at the end fails the length check.
bool IsUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        char32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > s.size())
            return false;
        for (size_t k = 1; k < len; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += len;
    }
    return true;
}

std::string DiskName(std::string_view model) {
    return Utf8FromCp1252(model);
}

std::string ModelName(std::string_view disk) {
    // Only a path that is wholly UTF-8 is converted in one piece. Otherwise each component is
    // converted alone, and components that are not UTF-8 are kept as raw CP1252 bytes.
    if (IsUtf8(disk))
        return Cp1252FromUtf8(disk);
    return MapComponents(disk, [](const std::string&, std::string_view comp) {
        return IsUtf8(comp) ? Cp1252FromUtf8(comp) : std::string(comp);
    });
}

std::string DiskPathFor(std::string_view folder, std::string_view modelName) {
    std::string utf8 = JoinPath(folder, DiskName(modelName));
    std::string raw = JoinPath(folder, modelName);
    // The raw CP1252 path is chosen only when it exists and the UTF-8 path does not.
    if (raw == utf8 || Exists(utf8) || !Exists(raw))
        return utf8;
    return raw;
}

std::string PathFromText(std::string_view text) {
    std::string path = ToSlashes(text);
    if (IsUtf8(path))
        return path;
    // A component that is not UTF-8 is taken as CP1252; its UTF-8 conversion is tried first on
    // disk, then the raw bytes.
    return MapComponents(path, [](const std::string& built, std::string_view comp) {
        if (IsUtf8(comp))
            return std::string(comp);
        return Resolve(built, DiskName(comp), std::string(comp));
    });
}

bool FitsCp1252(const QString& text) {
    for (char32_t cp : text.toUcs4())
        if (UnicodeToCp1252(cp) == '?' && cp != U'?')
            return false;
    return true;
}

QString QtPath(std::string_view disk) {
    if (IsUtf8(disk))
        return QString::fromUtf8(disk.data(), static_cast<qsizetype>(disk.size()));
    QString out;
    size_t pos = 0;
    while (pos <= disk.size()) {
        size_t next = disk.find('/', pos);
        // Decoding per component lets a mixed path show its old CP1252 components readably.
        out += DecodeComponent(
            disk.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos));
        if (next == std::string_view::npos)
            break;
        out += QLatin1Char('/');
        pos = next + 1;
    }
    return out;
}

std::string PathFromQt(const QString& path) {
    const QByteArray whole = path.toUtf8();
    std::string utf8(whole.constData(), static_cast<size_t>(whole.size()));
    // UTF-8 is kept when it exists, when the text cannot be written in CP1252, or when both forms
    // are equal; only then are the components probed one by one.
    if (Exists(utf8) || !FitsCp1252(path) || ToCp1252(path) == utf8)
        return utf8;
    std::string out;
    const QStringList parts = path.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out.push_back('/');
        const QByteArray u = parts[i].toUtf8();
        out += Resolve(out, std::string(u.constData(), static_cast<size_t>(u.size())),
                       ToCp1252(parts[i]));
    }
    return out;
}

QUrl FileUrl(std::string_view disk) {
    QByteArray bytes(disk.data(), static_cast<qsizetype>(disk.size()));
    // Every byte except '/' and the unreserved characters is percent-encoded, so bytes that are
    // not UTF-8 survive as %XX.
    return QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"), QUrl::StrictMode);
}

std::unique_ptr<QFile> OpenFile(std::string_view disk, bool write) {
    const std::string path(disk);
    // POSIX open takes the raw bytes with no re-encoding. O_CLOEXEC closes the descriptor in
    // started programs, and the write mode truncates.
    int fd = write ? ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)
                   : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    auto f = std::make_unique<QFile>();
    if (!f->open(fd, write ? QIODevice::WriteOnly : QIODevice::ReadOnly,
                 QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return f;
}

std::vector<DirEntry> ListDir(std::string_view folder) {
    std::vector<DirEntry> out;
    // An empty folder lists the current folder. Entries come in readdir order, unsorted.
    std::string dir(folder.empty() ? std::string_view(".") : folder);
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return out;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        DirEntry entry;
        struct stat st {};
        // stat follows links, so a link to a folder counts as a folder. When stat fails, both
        // flags keep their defaults.
        if (::stat(JoinPath(dir, name).c_str(), &st) == 0) {
            entry.isDir = S_ISDIR(st.st_mode);
            entry.isFile = S_ISREG(st.st_mode);
        }
        entry.name = std::move(name);
        out.push_back(std::move(entry));
    }
    ::closedir(d);
    return out;
}

std::FILE* OpenForAppend(std::string_view path) {
    return std::fopen(std::string(path).c_str(), "ab");
}

bool RemoveFile(std::string_view path) {
    return std::remove(std::string(path).c_str()) == 0;
}

bool RenameFile(std::string_view from, std::string_view to, bool noReplace) {
    const std::string f(from), t(to);
    if (!noReplace)
        return std::rename(f.c_str(), t.c_str()) == 0;
    int rc = ::renameat2(AT_FDCWD, f.c_str(), AT_FDCWD, t.c_str(), RENAME_NOREPLACE);
    // Where the no-replace switch is unsupported, the code checks and then renames in two steps.
    // It sets EEXIST so that callers see the same error in both paths.
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // File systems without the no-replace switch: check first.
        if (Exists(t)) {
            errno = EEXIST;
            return false;
        }
        rc = std::rename(f.c_str(), t.c_str());
    }
    return rc == 0;
}

std::optional<long long> ModifiedTime(std::string_view path) {
    struct stat st {};
    if (::stat(std::string(path).c_str(), &st) != 0)
        return std::nullopt;
    return static_cast<long long>(st.st_mtime);
}

bool UserMayWrite(std::string_view path) {
    const std::string p(path);
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0)
        return false;
    // No write permission bit at all counts even for the superuser.
    // A folder takes files only when it can also be searched.
    const int need = S_ISDIR(st.st_mode) ? (W_OK | X_OK) : W_OK;
    // access judges by the real user, and the superuser passes it without any write bit, so the
    // mode bits are checked as well.
    return ::access(p.c_str(), need) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

std::string LowerExtension(std::string_view name) {
    size_t slash = name.find_last_of('/');
    size_t dot = name.find_last_of('.');
    // Only a dot after the last slash counts: "a.b/c" gives "", "X.TXT" gives ".txt" and
    // ".profile" gives ".profile".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::string();
    return Cp1252Lower(name.substr(dot));
}

} // namespace plavoro
