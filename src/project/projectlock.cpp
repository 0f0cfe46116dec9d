#include "project/projectlock.h"

#include "platform/fsutil.h"
#include "platform/procinfo.h"
#include "project/projekt.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

namespace plavoro {

namespace {

constexpr size_t kLockFileLimit = 4096;
constexpr size_t kValueLimit = 64;
constexpr const char* kNewMark = ".new";
constexpr const char* kGoneMark = ".gone";

// A value as it may stand on one line: no control characters, bounded.
std::string CleanValue(std::string_view v, size_t limit = kValueLimit) {
    std::string out;
    for (char c : v) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            continue;
        if (out.size() >= limit)
            break;
        out.push_back(c);
    }
    return out;
}

bool AllDigits(std::string_view v) {
    return !v.empty() && v.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string FreshToken() {
    std::random_device rd;
    std::mt19937_64 gen(
        (static_cast<uint64_t>(rd()) << 32) ^ rd() ^ static_cast<uint64_t>(::getpid()) ^
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    char buf[40];
    std::snprintf(buf, sizeof buf, "%016llx%016llx", static_cast<unsigned long long>(gen()),
                  static_cast<unsigned long long>(gen()));
    return buf;
}

// A name for a file of this process beside the lock file.
std::string PrivateName(const std::string& lockPath, const char* mark) {
    static std::atomic<unsigned> counter{0};
    return lockPath + mark + std::to_string(::getpid()) + "_" + std::to_string(counter++);
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

enum class Create { Created, Exists, Failed };

// Creates the lock file with its whole content, or finds it there. The content
// is written to a private file first and linked to the lock name: a link never
// replaces an existing file, so of two creators exactly one wins, and a reader
// never sees half a lock. Where the file system has no links, an exclusive
// create of the lock file itself does the same (its content follows at once).
Create CreateExclusive(const std::string& lockPath, const std::string& content,
                       std::string* error) {
    auto fail = [&](const char* what, int e) {
        if (error)
            *error = std::string(what) + ": " + std::strerror(e);
        return Create::Failed;
    };
    std::string tmp = PrivateName(lockPath, kNewMark);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return fail("create", errno);
    bool ok = WriteAll(fd, content) && ::fsync(fd) == 0;
    int e = errno;
    ::close(fd);
    if (!ok) {
        ::unlink(tmp.c_str());
        return fail("write", e);
    }
    int r = ::link(tmp.c_str(), lockPath.c_str());
    e = errno;
    ::unlink(tmp.c_str());
    if (r == 0)
        return Create::Created;
    if (e == EEXIST)
        return Create::Exists;
    if (e != EPERM && e != EOPNOTSUPP && e != ENOSYS && e != EMLINK && e != ENOTSUP)
        return fail("link", e);
    fd = ::open(lockPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno == EEXIST ? Create::Exists : fail("create", errno);
    ok = WriteAll(fd, content) && ::fsync(fd) == 0;
    e = errno;
    ::close(fd);
    if (!ok) {
        ::unlink(lockPath.c_str());
        return fail("write", e);
    }
    return Create::Created;
}

// Removes the lock file only when it still holds `expected`: it is first
// renamed away (one process wins that), then compared; a lock that changed in
// between (a new holder's) is put back.
bool RemoveIfUnchanged(const std::string& lockPath, const std::string& expected) {
    std::string aside = PrivateName(lockPath, kGoneMark);
    if (::rename(lockPath.c_str(), aside.c_str()) != 0)
        return false;
    auto bytes = ReadFileHead(aside, kLockFileLimit);
    if (bytes && *bytes == expected) {
        ::unlink(aside.c_str());
        return true;
    }
    if (::link(aside.c_str(), lockPath.c_str()) == 0 || errno == EEXIST)
        ::unlink(aside.c_str());
    else
        ::rename(aside.c_str(), lockPath.c_str());
    return false;
}

// Removes the private files that processes no longer running left beside the
// lock file (killed between writing and linking).
void SweepLeftovers(const std::string& lockPath) {
    std::string dir = DirName(lockPath);
    std::string base = BaseName(lockPath);
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return;
    std::vector<std::string> gone;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name.size() <= base.size() || name.compare(0, base.size(), base) != 0)
            continue;
        std::string rest = name.substr(base.size());
        for (const char* mark : {kNewMark, kGoneMark}) {
            size_t m = std::strlen(mark);
            if (rest.compare(0, m, mark) != 0)
                continue;
            std::string pid = rest.substr(
                m, rest.find('_') == std::string::npos ? std::string::npos : rest.find('_') - m);
            if (AllDigits(pid) && pid.size() < 10 && !ProcessExists(std::atol(pid.c_str())))
                gone.push_back(dir + name);
        }
    }
    ::closedir(d);
    for (const std::string& g : gone)
        ::unlink(g.c_str());
}

std::string OrUnknown(const std::string& v) {
    return v.empty() ? std::string("unbekannt") : v;
}

} // namespace

std::string LockFilePath(const std::string& projectPath) {
    std::string path = ToSlashes(projectPath);
    // The lock lies beside the file itself, also when it is reached through a link.
    // A file not written yet: its folder may still be reached through a link.
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved)) {
        path = resolved;
    } else {
        std::string dir = DirName(path);
        if (!dir.empty() && ::realpath(dir.c_str(), resolved))
            path = JoinPath(resolved, BaseName(path));
    }
    std::string name = BaseName(path);
    // Room for the dot, the ".lock" and the private suffixes within a file name.
    if (name.size() > 200)
        name.resize(200);
    return DirName(path) + "." + name + ".lock";
}

std::string FormatLockFile(const LockOwner& o) {
    std::string s;
    auto line = [&s](const char* key, const std::string& v) {
        s += key;
        s += '=';
        s += CleanValue(v);
        s += '\n';
    };
    line("user", o.user);
    line("computer", o.computer);
    line("pid", std::to_string(o.pid));
    line("boot", o.boot);
    line("start", std::to_string(o.start));
    line("since", o.since);
    line("program", o.program);
    line("token", o.token);
    return s;
}

LockOwner ParseLockFile(std::string_view bytes) {
    LockOwner o;
    bytes = bytes.substr(0, std::min(bytes.size(), kLockFileLimit));
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find('\n', at);
        std::string_view line =
            bytes.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        at = end == std::string_view::npos ? bytes.size() : end + 1;
        size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        std::string_view key = line.substr(0, eq);
        std::string value = CleanValue(line.substr(eq + 1));
        while (!value.empty() && value.back() == ' ')
            value.pop_back();
        if (key == "user")
            o.user = value;
        else if (key == "computer")
            o.computer = value;
        else if (key == "pid")
            o.pid = AllDigits(value) && value.size() <= 9 ? std::atol(value.c_str()) : 0;
        else if (key == "boot")
            o.boot = value;
        else if (key == "start")
            o.start = AllDigits(value) && value.size() <= 19
                          ? std::strtoull(value.c_str(), nullptr, 10)
                          : 0;
        else if (key == "since")
            o.since = value;
        else if (key == "program")
            o.program = value;
        else if (key == "token")
            o.token = value;
    }
    return o;
}

LockOwner CurrentLockOwner(const std::string& user, const std::string& computer,
                           const std::string& program) {
    LockOwner o;
    o.user = CleanValue(user);
    o.computer = CleanValue(computer);
    o.pid = static_cast<long>(::getpid());
    o.boot = BootId();
    o.start = ProcessStartTicks(o.pid);
    o.since = NowText();
    o.program = program;
    o.token = FreshToken();
    return o;
}

LockHolder JudgeHolder(const LockOwner& holder, const LockOwner& self) {
    if (holder.Anonymous() || holder.computer.empty() || holder.computer != self.computer)
        return LockHolder::Unknown;
    // A lock written before this computer's last boot has no process any more.
    if (!holder.boot.empty() && !self.boot.empty() && holder.boot != self.boot)
        return LockHolder::Dead;
    if (holder.pid <= 0)
        return LockHolder::Unknown;
    if (!ProcessExists(holder.pid))
        return LockHolder::Dead;
    // The id may since have been given to another process.
    if (holder.start != 0) {
        unsigned long long now = ProcessStartTicks(holder.pid);
        if (now != 0 && now != holder.start)
            return LockHolder::Dead;
    }
    return LockHolder::Alive;
}

ProjectLock::~ProjectLock() {
    Release();
}

std::optional<LockOwner> ProjectLock::Check() {
    for (int tries = 0; tries < 3; ++tries) {
        ReadFailure why = ReadFailure::None;
        auto bytes = ReadFileHead(path_, kLockFileLimit, &why);
        if (!bytes) {
            // What stands there now is not our lock: an unknown holder.
            if (why != ReadFailure::Missing)
                return LockOwner{};
            if (CreateExclusive(path_, FormatLockFile(owner_), nullptr) != Create::Exists)
                return std::nullopt;
            continue;
        }
        LockOwner holder = ParseLockFile(*bytes);
        if (holder.token == owner_.token)
            return std::nullopt;
        return holder;
    }
    return std::nullopt;
}

void ProjectLock::Release() {
    if (released_)
        return;
    released_ = true;
    auto bytes = ReadFileHead(path_, kLockFileLimit);
    if (bytes && ParseLockFile(*bytes).token == owner_.token)
        RemoveIfUnchanged(path_, *bytes);
}

LockAttempt AcquireProjectLock(const std::string& projectPath, const LockOwner& self,
                               bool breakLock) {
    LockAttempt a;
    std::string lockPath = LockFilePath(projectPath);
    SweepLeftovers(lockPath);
    const std::string content = FormatLockFile(self);
    for (int tries = 0; tries < 40; ++tries) {
        Create c = CreateExclusive(lockPath, content, &a.error);
        if (c == Create::Created) {
            a.result = LockAttempt::Taken;
            a.lock = std::make_unique<ProjectLock>(lockPath, self);
            a.error.clear();
            return a;
        }
        if (c == Create::Failed) {
            a.result = LockAttempt::NoLock;
            return a;
        }
        ReadFailure why = ReadFailure::None;
        auto bytes = ReadFileHead(lockPath, kLockFileLimit, &why);
        if (!bytes) {
            if (why == ReadFailure::Missing)
                continue; // released in between
            // Something stands at the lock's name that is no readable lock (a
            // folder, a FIFO, a file of another user): somebody may hold the
            // project, and nobody can tell who. Never taken over or broken.
            a.result = LockAttempt::Held;
            a.holder = LockOwner{};
            a.state = LockHolder::Unknown;
            a.error = "read: the lock file cannot be read";
            return a;
        }
        a.holder = ParseLockFile(*bytes);
        // Where links are missing, a new lock file is empty for a moment.
        if (a.holder.Anonymous() && tries < 20) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            continue;
        }
        a.state = JudgeHolder(a.holder, self);
        if (a.state == LockHolder::Dead || breakLock) {
            if (RemoveIfUnchanged(lockPath, *bytes))
                a.tookOver = true;
            continue;
        }
        a.result = LockAttempt::Held;
        return a;
    }
    a.result = LockAttempt::Held;
    return a;
}

std::optional<LockOwner> ReadProjectLock(const std::string& projectPath) {
    auto bytes = ReadFileHead(LockFilePath(projectPath), kLockFileLimit);
    if (!bytes)
        return std::nullopt;
    return ParseLockFile(*bytes);
}

std::string LockHolderUser(const LockOwner& o) {
    return OrUnknown(o.user);
}

std::string LockHolderComputer(const LockOwner& o) {
    return OrUnknown(o.computer);
}

std::string LockHolderSince(const LockOwner& o) {
    return OrUnknown(o.since);
}

} // namespace plavoro
