/*
 * Issues identification numbers for survey forms from a register file per state, "stat<state>.ini"
 * in the program folder, where each issued number is appended as a line holding the number, date
 * and time, and origin. IssueIdentNumber holds a process-wide mutex and an fcntl write lock on the
 * register. It reads every line, takes the highest six-digit serial, adds the state's prefix,
 * appends the new line and syncs it. When the register does not exist, it calls a caller-supplied
 * start-value callback with the mutex released and then opens the register again; WriteStartValue
 * creates a register with its first line in one step. The other helpers format numbers per state,
 * read them back from remarks, and build the German prompt texts for the start-value block.
 */
#include "survey/ident.h"

#include "appcore/settings.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace plavoro {
namespace {

// SAC is the one state whose numbers carry an extra trailing digit: its blocks span 10000, read
// serials are divided by 10 and issued numbers are multiplied by 10.
bool IsSac(const std::string& s) {
    return s == "SAC";
}

// The leading digits of `s` as a number (0 when there are none).
int64_t LeadingNumber(const char* s, bool* found = nullptr) {
    int64_t v = 0;
    bool any = false;
    while (*s == ' ')
        ++s;
    for (; *s >= '0' && *s <= '9'; ++s) {
        any = true;
        // Digits beyond 2^40 are still consumed but no longer added, so an overlong number cannot
        // overflow. For example " 12a" gives 12 with found set, and "x" gives 0 with found clear.
        if (v < int64_t(1) << 40)
            v = v * 10 + (*s - '0');
    }
    if (found)
        *found = any;
    return v;
}

std::string DateTimeText() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    // Produces "DD.MM.YYYY   HH:MM" in local time; localtime_r fills the caller's tm, so threads
    // do not share one static buffer.
    std::snprintf(buf, sizeof buf, "%02i.%02i.%04i   %02i:%02i", tm.tm_mday, tm.tm_mon + 1,
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min);
    return buf;
}

// fcntl locks are held per process; the mutex keeps threads of one process apart.
std::mutex& ProcessLock() {
    static std::mutex m;
    return m;
}

bool LockFile(int fd) {
    // A zeroed l_start and l_len lock the whole file, including anything appended later.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    // F_SETLKW waits for other processes' locks; a signal interrupts with EINTR and the wait is
    // restarted.
    while (::fcntl(fd, F_SETLKW, &fl) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// Loops over partial writes and retries EINTR; on any other failure it returns false with errno
// left for the caller's message.
bool WriteAll(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::string IdentRegisterPath(const std::string& programFolder, const std::string& state) {
    const std::string name = "stat" + state + ".ini";
    // A file that FindNoCase finds is preferred; otherwise the plain name is joined to the folder.
    // An empty folder is searched as ".".
    std::string found = FindNoCase(programFolder.empty() ? "." : programFolder, name);
    return found.empty() ? JoinPath(programFolder, name) : found;
}

std::string RegisterErrorText(const std::string& path) {
    return "Die Datei mit Identifikationsnummern f\xFCr Erhebungsbogen\n" + TextFromPath(path) +
           "\nkann nicht gelesen oder geschrieben werden.";
}

bool IsIdentRemark(const std::string& remark) {
    // Only the first 19 characters are compared, so any remark starting with the prefix counts,
    // whatever follows.
    return remark.compare(0, 19, kIdentRemarkPrefix) == 0;
}

std::string IdentText(std::string_view state, long n) {
    // -1 means "no number" and yields empty text.
    if (n == -1)
        return std::string();
    const char* fmt = "%04li%06li";
    if (state == "RLP" || state == "SAN")
        fmt = "%04li-%06li";
    else if (state == "NSA")
        fmt = "%04li %06li";
    char buf[64];
    // Splits into a four-digit head and a six-digit serial. For example, 8000042 becomes
    // "0008000042", "0008-000042" for RLP and SAN, and "0008 000042" for NSA.
    std::snprintf(buf, sizeof buf, fmt, n / 1000000, n % 1000000);
    return buf;
}

std::string IdentText(const std::string& state, int32_t n, bool remark) {
    std::string field = IdentText(std::string_view(state), static_cast<long>(n));
    if (field.empty() || !remark)
        return field;
    return std::string(kIdentRemarkPrefix) + " " + field;
}

int32_t ReadIdentRemark(const std::string& state, const std::string& remark) {
    // The number begins at offset 20, one character past the 19-character prefix.
    if (remark.compare(0, 19, kIdentRemarkPrefix) != 0)
        return -1;
    if (remark.size() <= 20)
        return -1;
    std::string t = remark.substr(20);
    bool found = false;
    int64_t head = LeadingNumber(t.c_str(), &found);
    if (!found)
        return -1;
    int64_t n = head;
    // These states write two groups, so the tail is read from offset 5. For example, "0008-000042"
    // gives 8*1000000+42 = 8000042. The other states' text is one run of digits.
    if (state == "RLP" || state == "NSA" || state == "SAN") {
        int64_t tail = t.size() > 5 ? LeadingNumber(t.c_str() + 5) : 0;
        n = head * 1000000 + tail;
    }
    // Values that do not fit int32, like a missing number, give -1.
    if (n > INT32_MAX)
        return -1;
    return static_cast<int32_t>(n);
}

// Added to the start value before it is written to a new register; unknown states add 0.
int64_t StatePrefix(const std::string& state) {
    if (state == "SAC")
        return 10000000;
    if (state == "HES")
        return 8000000;
    if (state == "SWH")
        return 2000000;
    if (state == "SAN")
        return 1501000000;
    if (state == "RLP")
        return 1000000;
    if (state == "NSA")
        return 305000000;
    return 0;
}

int64_t StartValueBlock(const std::string& state, int64_t v) {
    // For example, 123456 lies in block 123, and for SAC 1234560 lies in block 123.
    return IsSac(state) ? v / 10000 : v / 1000;
}

std::string StartValueLabel(const std::string& state, int block) {
    char c = IsSac(state) ? '0' : ' ';
    char buf[400];
    // For block 123 the range reads "123000 - 123999", and for SAC "1230000 - 1239990"; the
    // trailing character is '0' for SAC and a space otherwise.
    std::snprintf(buf, sizeof buf,
                  "Es wurde keine g\xFCltige Identifikationsnummer f\xFCr\nden Erhebungsbogen "
                  "gefunden. Bitte geben Sie\nhier die zuletzt vergebene Nummer ein:\nG\xFCltige "
                  "Werte sind: %03li000%c - %03li999%c",
                  long(block), c, long(block), c);
    return buf;
}

std::string StartValueError(const std::string& state, int block) {
    char buf[400];
    const char* fmt =
        IsSac(state)
            ? "\nUng\xFCltige Nummer\n\nDer angegebene Wert liegt au\xDF"
              "erhalb des f\xFCr Sie g\xFCltigen Bereichs\nG\xFCltige Werte sind: %03li0000 - "
              "%03li9990"
            : "\nUng\xFCltige Nummer\n\nDer angegebene Wert liegt au\xDF"
              "erhalb des f\xFCr Sie g\xFCltigen Bereichs\nG\xFCltige Werte sind: %03li000 - "
              "%03li999";
    std::snprintf(buf, sizeof buf, fmt, long(block), long(block));
    return buf;
}

std::string RegisterLine(int64_t number, const std::string& origin) {
    char buf[32];
    // The number is zero-padded to ten digits, followed by three spaces, the date and time, three
    // spaces, the origin and CRLF.
    std::snprintf(buf, sizeof buf, "%010lli", static_cast<long long>(number));
    return std::string(buf) + "   " + DateTimeText() + "   " + origin + "\r\n";
}

namespace {

std::string ErrnoText(const std::string& path, int e) {
    return path + ": " + std::strerror(e);
}

// Opens an existing register for reading and writing. -1 with `missing` set
// when there is none; -1 with `error` set when one is there but cannot be used.
int OpenRegister(const std::string& path, bool& missing, std::string* error) {
    missing = false;
    // Not blocking on a FIFO that stands at the name.
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        int e = errno;
        if (e == ENOENT) {
            missing = true;
        } else if (error) {
            *error = ErrnoText(path, e);
        }
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error)
            *error = path + ": not a regular file";
        return -1;
    }
    // Once the target is known to be a regular file, the non-blocking flag is cleared again, so
    // later reads, writes and locks behave as usual.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

} // namespace

StartValue WriteStartValue(const std::string& programFolder, const std::string& state, int block,
                           int64_t v, std::string* error) {
    // Rejects negative values and values outside the block that the prompt offered.
    if (v < 0 || StartValueBlock(state, v) != block)
        return StartValue::OutOfBlock;
    std::string line = RegisterLine(v + StatePrefix(state), kStartValueOrigin);
    std::lock_guard<std::mutex> guard(ProcessLock());
    // The question was asked without holding anything: another workstation
    // may have started the register meanwhile, in any case of its name.
    std::string path = IdentRegisterPath(programFolder, state);
    struct stat st {};
    // Any entry at the name, a symbolic link included, counts as an existing register.
    if (::lstat(path.c_str(), &st) == 0)
        return StartValue::Present;
    // The whole start line is written to a private file first and linked to
    // the register's name: a link never replaces an existing file, so of two
    // workstations that answer at once exactly one register results, and no
    // reader sees it half-written.
    std::string tmp = path + ".new" + std::to_string(::getpid());
    ::unlink(tmp.c_str());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (error)
            *error = ErrnoText(path, errno);
        return StartValue::Failed;
    }
    bool ok = WriteAll(fd, line) && ::fsync(fd) == 0;
    // errno is taken before close, which may change it.
    int e = errno;
    ::close(fd);
    if (!ok) {
        ::unlink(tmp.c_str());
        if (error)
            *error = ErrnoText(path, e);
        return StartValue::Failed;
    }
    int r = ::link(tmp.c_str(), path.c_str());
    e = errno;
    // Falls back only for errors saying the share lacks hard links. EEXIST and other errors skip
    // the fallback and are reported below.
    if (r != 0 && e != EEXIST && (e == EPERM || e == EOPNOTSUPP || e == ENOSYS)) {
        // A share without hard links: an exclusive create does the same.
        int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        e = errno;
        if (out >= 0) {
            ok = WriteAll(out, line) && ::fsync(out) == 0;
            e = errno;
            ::close(out);
            if (!ok)
                ::unlink(path.c_str());
            r = ok ? 0 : -1;
        }
    }
    ::unlink(tmp.c_str());
    if (r == 0)
        return StartValue::Written;
    if (e == EEXIST)
        return StartValue::Present;
    if (error)
        *error = ErrnoText(path, e);
    return StartValue::Failed;
}

int32_t IssueIdentNumber(const std::string& programFolder, const std::string& state, int kind,
                         const std::string& origin,
                         const std::function<void(const std::string& state)>& askStartValue,
                         std::string* error) {
    std::string path = IdentRegisterPath(programFolder, state);
    std::unique_lock<std::mutex> guard(ProcessLock());
    bool missing = false;
    int fd = OpenRegister(path, missing, error);
    if (fd < 0) {
        // Only a register that does not exist leads to the start value.
        if (!missing || !askStartValue)
            return -1;
        // WriteStartValue takes the same non-recursive mutex, so a callback that calls it would
        // deadlock if the mutex were kept.
        guard.unlock();
        askStartValue(state);
        guard.lock();
        // The callback may have created the register under a name in another case, so the path is
        // looked up again.
        path = IdentRegisterPath(programFolder, state);
        fd = OpenRegister(path, missing, error);
        if (fd < 0)
            return -1;
    }
    if (!LockFile(fd)) {
        if (error)
            *error = ErrnoText(path, errno);
        ::close(fd);
        return -1;
    }
    // The start-value dialog may have replaced the file between open and lock:
    // work on the file the path names now.
    struct stat a {
    }, b{};
    // Reopens and relocks until the locked descriptor is the file the path names, so the read and
    // the append go to the live register.
    while (::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 &&
           (a.st_ino != b.st_ino || a.st_dev != b.st_dev)) {
        ::close(fd);
        fd = OpenRegister(path, missing, error);
        if (fd < 0 || !LockFile(fd)) {
            if (fd >= 0)
                ::close(fd);
            return -1;
        }
    }
    std::string text;
    char buf[4096];
    bool readOk = true;
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            readOk = false;
            if (error)
                *error = ErrnoText(path, errno);
        }
        if (n <= 0)
            break;
        text.append(buf, static_cast<size_t>(n));
    }
    if (!readOk) {
        ::close(fd);
        return -1;
    }
    bool sac = IsSac(state);
    int64_t serialMax = 0, prefix = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? end : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        bool found = false;
        int64_t v = LeadingNumber(line.c_str(), &found);
        // Lines without a number (blank lines, hand edits) say nothing about
        // the numbers issued.
        if (!found)
            continue;
        if (sac)
            v /= 10;
        prefix = sac ? (kind == 1 ? 1 : 5) : v / 1000000;
        if (v % 1000000 > serialMax)
            serialMax = v % 1000000;
    }
    if (sac)
        prefix = kind == 1 ? 1 : 5;
    int64_t next = serialMax + 1 + (state == "HES" ? 8000000 : prefix * 1000000);
    if (sac)
        next *= 10;
    // A result beyond int32 writes nothing and returns -1.
    bool ok = next <= INT32_MAX;
    if (ok) {
        // Append after whatever the file holds now (a last line without its end
        // gets one, so the new line stands on its own).
        std::string line;
        if (!text.empty() && text.back() != '\n')
            line = "\r\n";
        line += RegisterLine(next, origin);
        // Seeks to the end explicitly before appending the line.
        ok = ::lseek(fd, 0, SEEK_END) >= 0 && WriteAll(fd, line) && ::fsync(fd) == 0;
        if (!ok && error)
            *error = ErrnoText(path, errno);
    }
    ::close(fd);
    return ok ? static_cast<int32_t>(next) : -1;
}

IdentEnvironment& IdentEnv() {
    static IdentEnvironment env;
    return env;
}

int IdentKind(const std::string& catalogueName) {
    // Kind 1 for this one catalogue and 2 for any other; for SAC kind 1 selects prefix 1, and any
    // other kind selects 5.
    return catalogueName == "Erhebungsvordr. f\xFCr Baugenehmigung" ? 1 : 2;
}

std::vector<std::string> IdentRegisterStates(const std::string& programFolder) {
    std::vector<std::string> out;
    DIR* d = ::opendir(programFolder.empty() ? "." : programFolder.c_str());
    if (!d)
        return out;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        // The registers were written on systems that ignore case in file names.
        if (n.size() < 8 || strncasecmp(n.c_str(), "stat", 4) != 0 ||
            strcasecmp(n.c_str() + n.size() - 4, ".ini") != 0)
            continue;
        // The state code is cut or space-padded to three characters. For example, "statHES.ini"
        // gives "HES", "statBW.ini" gives "BW " and "stat.ini" gives three spaces.
        std::string code = n.substr(4, n.size() - 8);
        if (code.size() > 3)
            code.resize(3);
        while (code.size() < 3)
            code.push_back(' ');
        out.push_back(code);
    }
    ::closedir(d);
    return out;
}

int IdentBlockSetting(const std::string& programFolder);
int IdentBlockSetting(const std::string& programFolder) {
    std::string v = DeploymentValue(programFolder, "IDENTBLOCK");
    char* end = nullptr;
    long b = std::strtol(v.c_str(), &end, 10);
    // Only a whole decimal number from 0 to 999 is taken; "12" gives 12, while "12x", "" or "1000"
    // give 0.
    if (v.empty() || *end != '\0' || b < 0 || b > 999)
        return 0;
    return static_cast<int>(b);
}

} // namespace plavoro
