#pragma once
// Helpers shared by the tests: temporary folders and small files.
#include <string>
#include <vector>

namespace plavoro::test {

// A fresh folder below the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const;
    // Writes a file (creating folders) and returns its path.
    std::string write(const std::string& name, const std::string& bytes) const;

private:
    std::string path_;
};

std::string ReadAll(const std::string& path);

// Runs a program with arguments (no shell); returns the exit code, captures stdout and stderr.
int RunProgram(const std::string& program, const std::vector<std::string>& args,
               std::string* out = nullptr, std::string* err = nullptr,
               const std::vector<std::string>& env = {});

// The command-line tool and the demo installation of this build.
std::string CliPath();
std::string ProgramPath();
std::string DemoDir();
std::string TestDataDir();

} // namespace plavoro::test

namespace plavoro::test {

// Runs `fn` with the effective user of an unprivileged account when the tests
// run as root, so permission checks apply (root writes anywhere). Folders the
// function must read need to be readable by others.
class AsUnprivileged {
public:
    AsUnprivileged();
    ~AsUnprivileged();
    AsUnprivileged(const AsUnprivileged&) = delete;
    AsUnprivileged& operator=(const AsUnprivileged&) = delete;

private:
    bool switched_ = false;
};

} // namespace plavoro::test
