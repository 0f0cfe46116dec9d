#pragma once
// Dial-up connections over the system's network manager: its connections of
// the dial-up kinds (mobile broadband, DSL), listed, brought up and taken down
// through `nmcli`. Without a usable `nmcli` there is no dial-up service.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plavoro {

// The system's dial-up entries.
class DialUpEntries {
public:
    virtual ~DialUpEntries() = default;
    virtual std::vector<std::string> Names() = 0;
    // Opens the system's dialog for a new entry; false when that fails.
    virtual bool CreateEntry() = 0;
};

// The dial-up service of this system (dialup.cpp), or nullptr without
// one: the dial-up controls are then disabled.
DialUpEntries* SystemDialUp();

// One line of `nmcli -t` output split into its fields ("\:" and "\\" undone).
std::vector<std::string> SplitNmcliLine(std::string_view line);

struct NmConnection {
    std::string name; // UTF-8, as the network manager names it
    std::string type; // "gsm", "cdma", "pppoe", "802-3-ethernet", ...
};

// The connections of `nmcli -t -f NAME,TYPE connection show [--active]`.
std::vector<NmConnection> ParseNmcliConnections(std::string_view output);
// Mobile broadband and DSL: the kinds that dial.
bool IsDialUpType(std::string_view type);

class NmcliService : public DialUpEntries {
public:
    // Runs nmcli with the arguments; returns the exit code (-1 when it could
    // not run) and its standard output.
    using Runner = std::function<int(const std::vector<std::string>& args, std::string& out)>;
    // Default runner: the nmcli program of `program`.
    explicit NmcliService(Runner run);
    static Runner ProgramRunner(const std::string& program);

    // True when the network manager answers ("running").
    bool Running();
    // The dial-up entries (CP1252 names, as the settings keep them).
    std::vector<std::string> Names() override;
    bool CreateEntry() override;
    // Names (CP1252) of the dial-up entries that are up.
    std::vector<std::string> ActiveNames();
    bool Up(const std::string& name);
    bool Down(const std::string& name);

    // The program that creates a new entry; empty: none installed.
    std::string editorProgram;

private:
    Runner run_;
};

// The dial-up service of this system, or nullptr when nmcli is missing or the
// network manager does not run. Probed once.
NmcliService* SystemDialUpService();

// One dial attempt: re-uses a connection of the entry that is already up and
// hangs up only what it brought up itself.
class DialUpConnection {
public:
    // `entry` (CP1252) empty: the first dial-up entry. `wait` pauses for the
    // given milliseconds (default: sleeps).
    DialUpConnection(NmcliService& service, std::string entry,
                     std::function<void(int ms)> wait = {});
    ~DialUpConnection();
    DialUpConnection(const DialUpConnection&) = delete;
    DialUpConnection& operator=(const DialUpConnection&) = delete;

    void Dial();
    void HangUp();
    bool connected() const { return connected_; }
    bool reused() const { return reused_; }
    const std::string& entry() const { return entry_; }

private:
    NmcliService& service_;
    std::function<void(int)> wait_;
    std::string entry_;
    bool connected_ = false;
    bool reused_ = false;
    bool handle_ = false; // a connection to hang up
};

} // namespace plavoro
