#include "platform/fsutil.h"

#include "platform/cp1252.h"
#include "platform/fsname.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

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
    // Names are compared as the model reads them, so a UTF-8 name on disk and
    // its CP1252 spelling in a catalogue or a settings file meet.
    const std::string want = ModelName(name);
    while (dirent* e = ::readdir(d)) {
        if (Cp1252EqualNoCase(ModelName(e->d_name), want)) {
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

std::optional<std::string> ReadFileBytes(std::string_view path, size_t limit) {
    int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        if (out.size() + static_cast<size_t>(n) > limit) {
            ::close(fd);
            return std::nullopt;
        }
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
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

bool WriteFileAtomic(std::string_view path, std::string_view bytes, std::string* error,
                     std::string_view backupPath) {
    std::string target(path);
    std::string dir = DirName(target);
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    std::string tmp =
        target + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(rng() % 1000000);
    auto fail = [&](const char* what) {
        if (error)
            *error = std::string(what) + ": " + std::strerror(errno);
        return false;
    };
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
        std::string bak(backupPath);
        std::string bakTmp = bak + ".tmp" + std::to_string(::getpid());
        ::unlink(bakTmp.c_str());
        // A hard link keeps the old file's bytes without copying; fall back to a copy
        // where the file system has no links.
        if (::link(target.c_str(), bakTmp.c_str()) != 0 && !CopyFile(target, bakTmp)) {
            int e = errno;
            ::unlink(tmp.c_str());
            ::unlink(bakTmp.c_str());
            errno = e;
            return fail("backup");
        }
        if (::rename(bakTmp.c_str(), bak.c_str()) != 0) {
            int e = errno;
            ::unlink(tmp.c_str());
            ::unlink(bakTmp.c_str());
            errno = e;
            return fail("backup");
        }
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
