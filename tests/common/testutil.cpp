/*
 * Implements the shared test helpers. TempDir makes a unique folder with mkdtemp and removes it
 * recursively when destroyed. RunProgram forks, points the child's stdout and stderr at two pipes,
 * execs the program with the extra environment entries, then drains both pipes with poll before
 * reaping the child. The path functions return values fixed at build time, and AsUnprivileged
 * swaps the effective ids for its lifetime when running as root.
 */
#include "common/testutil.h"

#include "platform/fsutil.h"
#include "testpaths.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace plavoro::test {

TempDir::TempDir() {
    // mkdtemp replaces the trailing XXXXXX in place, so the template has to be a writable buffer,
    // which data() of a non-const string gives.
    std::string tmpl = (std::filesystem::temp_directory_path() / "plavoro-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Owner permissions are added first so a folder a test made read-only can still be emptied;
    // both calls report through ec, so the destructor never throws.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const {
    return path_ + "/" + name;
}

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
    std::string p = file(name);
    MakeDirs(DirName(p));
    if (!WriteFileAtomic(p, bytes))
        throw std::runtime_error("cannot write " + p);
    return p;
}

std::string ReadAll(const std::string& path) {
    // When ReadFileBytes yields no value the result is an empty string, the same as for an empty
    // file.
    return ReadFileBytes(path).value_or(std::string());
}

int RunProgram(const std::string& program, const std::vector<std::string>& args, std::string* out,
               std::string* err, const std::vector<std::string>& env) {
    // Plain fork and exec: usable from any thread and without an application object.
    int outPipe[2], errPipe[2];
    // O_CLOEXEC keeps the pipe ends out of the executed program; the copies dup2 places on 1 and 2
    // carry no close-on-exec flag, so only those stay open.
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        return -1;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return -1;
    }
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        for (const auto& kv : env) {
            size_t eq = kv.find('=');
            ::setenv(kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str(), 1);
        }
        std::vector<char*> a;
        for (auto& s : argv)
            a.push_back(s.data());
        // execv needs a null-terminated array and does not search PATH, so `program` must be a
        // path; if exec fails the child exits with 127.
        a.push_back(nullptr);
        ::execv(a[0], a.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    std::string o, e;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    // A failed fork skips the loop and returns -1 below; a poll that fails or sees nothing for two
    // minutes ends reading early, and waitpid then still waits for the child.
    while (open > 0 && pid > 0) {
        if (::poll(fds, 2, 120000) <= 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[4096];
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            // End of file or a read error closes that pipe; poll ignores the negative fd
            // afterwards, and the loop ends once both are closed.
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? o : e).append(buf, static_cast<size_t>(n));
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0)
            ::close(f.fd);
    if (pid < 0)
        return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    if (out)
        *out = o;
    if (err)
        *err = e;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string CliPath() {
    return PLAVORO_TEST_CLI;
}
std::string ProgramPath() {
    return PLAVORO_TEST_BIN;
}
std::string DemoDir() {
    return PLAVORO_TEST_DEMO_DIR;
}
std::string TestDataDir() {
    return PLAVORO_TEST_DATA_DIR;
}

} // namespace plavoro::test

// Sanitizer settings of every test binary: leaks inside the system's libraries
// are not ours to fix; undefined behaviour stops the test.
#include "platform/sanitizer_defaults.h"
extern "C" const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}

namespace plavoro::test {

AsUnprivileged::AsUnprivileged() {
    // The group is changed before the user because, once the effective user is no longer 0,
    // changing the group would be refused.
    if (::geteuid() == 0) {
        // 65534 is "nobody" on Debian.
        if (::setegid(65534) == 0 && ::seteuid(65534) == 0)
            switched_ = true;
    }
}

AsUnprivileged::~AsUnprivileged() {
    // Reverse order: the user returns to 0 first, which is what permits resetting the group.
    if (switched_) {
        (void)::seteuid(0);
        (void)::setegid(0);
    }
}

} // namespace plavoro::test
