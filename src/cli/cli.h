#pragma once
// plavoro-cli: subcommands register themselves here, one source file per
// subsystem. Each prints JSON (UTF-8) on stdout or writes the named file, and
// on bad input prints one line on stderr and returns non-zero.
#include <QJsonArray>
#include <QJsonObject>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace plavoro {
class ProjectLock;
class SettingsStore;
} // namespace plavoro

namespace plavoro::cli {

// A bad invocation or input: main prints the text as the one error line.
struct CliError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Command-line arguments. A lone "--" ends the options: what follows is taken
// as it stands (a picture or formula beginning with "-").
class Args {
public:
    explicit Args(std::vector<std::string> a);
    // Removes "--name VALUE" (or "--name=VALUE") and returns the value.
    std::optional<std::string> option(const std::string& name);
    // Removes "--name" and returns whether it was present.
    bool flag(const std::string& name);
    // The remaining arguments, then those after "--"; fails on any leftover
    // "--option" before "--".
    std::vector<std::string> positional() const;
    // The arguments before "--".
    std::vector<std::string>& raw() { return args_; }

private:
    std::vector<std::string> args_;
    std::vector<std::string> operands_;
};

struct Context {
    Args args;
    std::string home;        // program folder, with trailing "/"
    bool ignoreLock = false; // --ignore-lock: write projects somebody else has open
};

using Handler = int (*)(Context&);

struct Command {
    const char* name;
    const char* usage;
    Handler run;
};

bool Register(const Command& c);
const std::vector<Command>& Commands();

// Output helpers.
void PrintJson(const QJsonObject& o);
void PrintJson(const QJsonValue& v);
QString Text(const std::string& cp1252);    // CP1252 bytes -> JSON text
std::string Bytes(const std::string& utf8); // command-line UTF-8 -> CP1252 bytes
int ToInt(const std::string& s, const char* what);

// Every subcommand that writes a project file calls this with the file's path
// before it reads the project, and keeps the result until the file is
// written: it takes the project's lock for the tool, so two writers never
// overwrite each other's edits. A lock of another tool run is waited for a
// while; one of the program or of another computer (or a tool run that does
// not finish in time) refuses the command with a CliError naming the holder,
// unless --ignore-lock was given. A lock whose process is gone is taken over.
// Null when the tool writes without a lock (--ignore-lock, or a folder where
// no lock file can be made).
std::unique_ptr<plavoro::ProjectLock> HoldProjectLock(const Context& ctx,
                                                      const std::string& projectPath);

// The program folder `home` as the process-wide installation the project code
// uses: folders, global settings, form folder and form-set version, user and
// computer name.
void UseInstallation(const std::string& home, plavoro::SettingsStore& store);

} // namespace plavoro::cli

#define PLAVORO_CLI_CONCAT2(a, b) a##b
#define PLAVORO_CLI_CONCAT(a, b) PLAVORO_CLI_CONCAT2(a, b)
#define PLAVORO_CLI_COMMAND(name, usage, fn)                                                       \
    static const bool PLAVORO_CLI_CONCAT(plavoro_cli_reg_, __LINE__) =                             \
        ::plavoro::cli::Register({name, usage, fn})
