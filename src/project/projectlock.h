#pragma once
// The lock file of an open project. Offices keep their projects on shared
// folders (local, CIFS or NFS) and open them from several workstations; the
// lock file beside the project says who has it open, so a second opener can
// be warned and the last save cannot silently overwrite the other's work.
// Nothing locks the project file itself (byte-range and flock locks do not
// work alike on every share): the lock file is the whole contract.
//
// The lock file is hidden and named after the project (".NAME.PRJ.lock"); it
// holds "key=value" lines: who (user, computer), which process (id, the boot
// of its computer and its start time, so a reused process id is recognised),
// since when, which program, and a random token that tells one holder from
// another inside a single process.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace plavoro {

struct LockOwner {
    std::string user;     // CP1252, upper case as the program records users
    std::string computer; // CP1252, upper case
    long pid = 0;
    std::string boot;             // boot id of the holder's computer
    unsigned long long start = 0; // process start, clock ticks after that boot
    std::string since;            // "%02i.%02i.%04i %02i:%02i"
    std::string program;          // "plavoro" or "plavoro-cli"
    std::string token;            // random, one per lock taken

    // A holder that names nobody (an empty or foreign file).
    bool Anonymous() const { return user.empty() && computer.empty() && pid == 0; }
    bool operator==(const LockOwner&) const = default;
};

// The program names recorded in lock files.
inline constexpr const char* kLockProgram = "plavoro";
inline constexpr const char* kLockProgramCli = "plavoro-cli";

// The lock file of a project file: hidden, beside it, named after it.
std::string LockFilePath(const std::string& projectPath);

// The text of a lock file, and back. The parser takes whatever a file holds
// (another program's, a damaged one): unknown lines are skipped, values are
// cut to a sane length and control characters dropped.
std::string FormatLockFile(const LockOwner& o);
LockOwner ParseLockFile(std::string_view bytes);

// This process as a lock holder: user and computer as the program knows them,
// process identity, the time now and a fresh token.
LockOwner CurrentLockOwner(const std::string& user, const std::string& computer,
                           const std::string& program);

// What a lock found on disk means for `self`.
enum class LockHolder {
    Alive,   // a running process of this computer
    Dead,    // a process of this computer that is gone (or from before its last boot)
    Unknown, // another computer, or a file that names nobody: cannot be checked
};
LockHolder JudgeHolder(const LockOwner& holder, const LockOwner& self);

// A lock held by this process; released (the file removed, when it still
// names this holder) with the object.
class ProjectLock {
public:
    // Normally made by AcquireProjectLock, once the file exists.
    ProjectLock(std::string path, LockOwner owner)
        : path_(std::move(path)), owner_(std::move(owner)) {}
    ~ProjectLock();
    ProjectLock(const ProjectLock&) = delete;
    ProjectLock& operator=(const ProjectLock&) = delete;

    const std::string& path() const { return path_; }
    const LockOwner& owner() const { return owner_; }

    // Whether the lock file still names this holder. A lock file that has gone
    // (removed by hand) is written again; one that names somebody else (who
    // broke the lock) is left alone, and that holder is returned.
    std::optional<LockOwner> Check();

    // Removes the lock file when it still names this holder.
    void Release();

private:
    std::string path_;
    LockOwner owner_;
    bool released_ = false;
};

struct LockAttempt {
    enum Result {
        Taken,  // `lock` holds it (also after taking over a dead holder's lock)
        Held,   // `holder` has it; `state` says whether that can be checked
        NoLock, // the lock file cannot be written (read-only folder, ...): `error`
    } result = NoLock;
    std::unique_ptr<ProjectLock> lock;
    LockOwner holder;
    LockHolder state = LockHolder::Unknown;
    bool tookOver = false; // a dead holder's lock was replaced
    std::string error;
};

// Takes the lock of a project file for `self`. Creating the lock file is
// exclusive: of two processes that try at once, one wins and the other sees
// it as the holder. The lock of a dead holder is taken over; with `breakLock`
// any lock is (the user confirmed that its holder no longer works on it).
LockAttempt AcquireProjectLock(const std::string& projectPath, const LockOwner& self,
                               bool breakLock = false);

// The holder of a project's lock as the file says, when there is a lock file.
std::optional<LockOwner> ReadProjectLock(const std::string& projectPath);

// "USER auf COMPUTER" style description of a holder for messages (CP1252);
// "unbekannt" stands in for what the file does not say.
std::string LockHolderUser(const LockOwner& o);
std::string LockHolderComputer(const LockOwner& o);
std::string LockHolderSince(const LockOwner& o);

} // namespace plavoro
