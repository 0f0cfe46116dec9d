#include "platform/fsutil.h"

#include "platform/cp1252.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace plavoro {

std::string ToSlashes(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

std::string JoinPath(std::string_view dir, std::string_view name) {
    std::string d(dir);
    while (d.size() > 1 && d.back() == '/')
        d.pop_back();
    size_t start = 0;
    while (start < name.size() && (name[start] == '/' || name[start] == '\\'))
        ++start;
    if (d.empty())
        return std::string(name.substr(start));
    if (d != "/")
        d.push_back('/');
    d.append(name.substr(start));
    return d;
}

std::string DirName(std::string_view path) {
    size_t p = path.find_last_of("/\\");
    if (p == std::string_view::npos)
        return std::string();
    return std::string(path.substr(0, p + 1));
}

std::string BaseName(std::string_view path) {
    size_t p = path.find_last_of("/\\");
    return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

bool FileExists(std::string_view path) {
    struct stat st {};
    return ::stat(std::string(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirExists(std::string_view path) {
    struct stat st {};
    return ::stat(std::string(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeDirs(std::string_view path) {
    std::string p = ToSlashes(path);
    if (p.empty())
        return false;
    for (size_t i = 1; i <= p.size(); ++i) {
        if (i == p.size() || p[i] == '/') {
            std::string part = p.substr(0, i);
            if (!DirExists(part) && ::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
                return false;
        }
    }
    return DirExists(p);
}

static std::string FindOneNoCase(const std::string& dir, std::string_view name) {
    std::string exact = JoinPath(dir, name);
    struct stat st {};
    if (::stat(exact.c_str(), &st) == 0)
        return exact;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return std::string();
    std::string found;
    while (dirent* e = ::readdir(d)) {
        if (Cp1252EqualNoCase(e->d_name, name)) {
            found = JoinPath(dir, e->d_name);
            break;
        }
    }
    ::closedir(d);
    return found;
}

std::string FindNoCase(std::string_view dir, std::string_view name) {
    std::string cur = ToSlashes(dir);
    std::string rest = ToSlashes(name);
    size_t pos = 0;
    bool any = false;
    while (pos <= rest.size()) {
        size_t next = rest.find('/', pos);
        std::string comp =
            rest.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        if (!comp.empty()) {
            cur = FindOneNoCase(cur, comp);
            if (cur.empty())
                return std::string();
            any = true;
        }
        if (next == std::string::npos)
            break;
        pos = next + 1;
    }
    return any ? cur : std::string();
}

// Opens a file for reading only when it is a regular file: a FIFO, a device
// or a socket named like a project would block `open` or never end. The open
// does not wait (O_NONBLOCK) and the type is checked on the opened file.
static int OpenRegular(const std::string& path, off_t* size, ReadFailure* why) {
    auto fail = [&](ReadFailure f) {
        if (why)
            *why = f;
        return -1;
    };
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(errno == ENAMETOOLONG ? ReadFailure::NameTooLong
                    : errno == ENOENT     ? ReadFailure::Missing
                                          : ReadFailure::Unreadable);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(ReadFailure::NotRegular);
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    *size = st.st_size;
    return fd;
}

// Reads at most `limit` bytes; `whole` asks for the file's end to be reached
// within them.
static std::optional<std::string> ReadBounded(std::string_view path, size_t limit, bool whole,
                                              ReadFailure* why) {
    if (why)
        *why = ReadFailure::None;
    off_t size = 0;
    int fd = OpenRegular(std::string(path), &size, why);
    if (fd < 0)
        return std::nullopt;
    if (whole && static_cast<uint64_t>(size) > limit) {
        ::close(fd);
        if (why)
            *why = ReadFailure::TooLarge;
        return std::nullopt;
    }
    std::string out;
    out.reserve(std::min(static_cast<size_t>(size), limit));
    char buf[65536];
    for (;;) {
        size_t want = sizeof buf;
        if (!whole)
            want = std::min(want, limit - out.size());
        if (want == 0)
            break;
        ssize_t n = ::read(fd, buf, want);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            if (why)
                *why = ReadFailure::Unreadable;
            return std::nullopt;
        }
        if (n == 0)
            break;
        // The file may grow while it is read.
        if (out.size() + static_cast<size_t>(n) > limit) {
            ::close(fd);
            if (why)
                *why = ReadFailure::TooLarge;
            return std::nullopt;
        }
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

std::optional<std::string> ReadFileBytes(std::string_view path, size_t limit, ReadFailure* why) {
    return ReadBounded(path, limit, true, why);
}

std::optional<std::string> ReadFileHead(std::string_view path, size_t bytes, ReadFailure* why) {
    return ReadBounded(path, bytes, false, why);
}

static bool WriteAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

static bool CopyFile(const std::string& from, const std::string& to) {
    auto bytes = ReadFileBytes(from);
    if (!bytes)
        return false;
    int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, *bytes) && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

// Longest name of one directory entry.
constexpr size_t kMaxNameLength = 255;

// The name of a temporary beside `path`: "NAME.tmp<pid>_<n>". The process id
// in the name lets a later run tell the litter of a killed process from the
// file another running instance is writing. A long name is shortened so the
// temporary still fits where the target does.
static std::string TempName(const std::string& path) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    std::string suffix =
        ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(rng() % 1000000);
    std::string base = BaseName(path);
    if (base.size() + suffix.size() > kMaxNameLength)
        base.resize(kMaxNameLength > suffix.size() ? kMaxNameLength - suffix.size() : 0);
    return DirName(path) + base + suffix;
}

// The process id of a temporary's name "<prefix>.tmp<pid>[_<n>]" when the
// name has that form and the prefix starts `base`; 0 otherwise.
static long TempOwner(std::string_view entry, std::string_view base) {
    size_t at = entry.rfind(".tmp");
    if (at == std::string_view::npos || at == 0)
        return 0;
    std::string_view prefix = entry.substr(0, at);
    if (base.substr(0, prefix.size()) != prefix)
        return 0;
    // A shortened name keeps at least a part of the target's name.
    if (prefix.size() != base.size() && prefix.size() + (entry.size() - at) < kMaxNameLength)
        return 0;
    std::string_view rest = entry.substr(at + 4);
    size_t i = 0;
    long pid = 0;
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9' && pid < 100000000)
        pid = pid * 10 + (rest[i++] - '0');
    if (i == 0)
        return 0;
    if (i < rest.size()) {
        if (rest[i] != '_' || i + 1 == rest.size())
            return 0;
        for (size_t j = i + 1; j < rest.size(); ++j)
            if (rest[j] < '0' || rest[j] > '9')
                return 0;
    }
    return pid;
}

void SweepStaleTemporaries(std::string_view path) {
    std::string p = ToSlashes(path);
    std::string dir = DirName(p);
    std::string base = BaseName(p);
    if (base.empty())
        return;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return;
    std::vector<std::string> stale;
    while (dirent* e = ::readdir(d)) {
        long pid = TempOwner(e->d_name, base);
        if (pid <= 0)
            continue;
        // Only the files of processes that are gone: another instance may be
        // writing its own temporary right now.
        if (pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            stale.push_back(JoinPath(dir, e->d_name));
    }
    ::closedir(d);
    for (const std::string& f : stale) {
        struct stat st {};
        if (::lstat(f.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(f.c_str());
    }
}

// Where a write to `path` must go: a symbolic link is followed to the file it
// names, so saving through a link updates that file and keeps the link.
static std::string WriteTarget(const std::string& path) {
    std::string cur = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(cur.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return cur;
        std::string buf(4096, '\0');
        ssize_t n = ::readlink(cur.c_str(), buf.data(), buf.size());
        if (n <= 0 || static_cast<size_t>(n) >= buf.size())
            return cur;
        buf.resize(static_cast<size_t>(n));
        cur = buf[0] == '/' ? buf : DirName(cur) + buf;
    }
    return cur;
}

bool WriteFileAtomic(std::string_view path, std::string_view bytes, std::string* error,
                     std::string_view backupPath) {
    std::string target = WriteTarget(std::string(path));
    std::string dir = DirName(target);
    auto fail = [&](const char* what) {
        if (error)
            *error = std::string(what) + ": " + std::strerror(errno);
        return false;
    };
    if (BaseName(target).size() > kMaxNameLength) {
        errno = ENAMETOOLONG;
        return fail("create");
    }
    SweepStaleTemporaries(target);
    std::string tmp = TempName(target);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return fail("create");
    // Keep the permissions of the file we replace.
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0)
        (void)::fchmod(fd, st.st_mode & 07777);
    if (!WriteAll(fd, bytes) || ::fsync(fd) != 0) {
        int e = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        errno = e;
        return fail("write");
    }
    if (::close(fd) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        errno = e;
        return fail("close");
    }
    if (!backupPath.empty() && FileExists(target)) {
        std::string bak = WriteTarget(std::string(backupPath));
        SweepStaleTemporaries(bak);
        std::string bakTmp = TempName(bak);
        // A hard link keeps the old file's bytes without copying; fall back to a copy
        // where the file system has no links.
        bool made = ::link(target.c_str(), bakTmp.c_str()) == 0 || CopyFile(target, bakTmp);
        if (!made || ::rename(bakTmp.c_str(), bak.c_str()) != 0) {
            int e = errno;
            ::unlink(tmp.c_str());
            ::unlink(bakTmp.c_str());
            errno = e;
            return fail("backup");
        }
        // When the backup already was the target itself (a hard link left by
        // an earlier save), rename does nothing and the new link stays behind.
        ::unlink(bakTmp.c_str());
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        errno = e;
        return fail("rename");
    }
    int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        (void)::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

FileLock::FileLock(std::string_view path) {
    fd_ = ::open(std::string(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0)
        return;
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
}

} // namespace plavoro
