// The project lock as the tool holds it while it writes a project.
#include "cli/cli.h"

#include "platform/cp1252.h"
#include "platform/sysinfo.h"
#include "project/projectlock.h"

#include <chrono>
#include <random>
#include <thread>

namespace plavoro::cli {

std::unique_ptr<ProjectLock> HoldProjectLock(const Context& ctx, const std::string& projectPath) {
    using Clock = std::chrono::steady_clock;
    // Another run of the tool writes for a moment only: wait for it, so that
    // scripts running side by side all get their edits in.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    std::minstd_rand jitter(static_cast<unsigned>(Clock::now().time_since_epoch().count()));
    const LockOwner self = CurrentLockOwner(UserName(), ComputerName(), kLockProgramCli);
    for (;;) {
        LockAttempt at = AcquireProjectLock(projectPath, self);
        if (at.result == LockAttempt::Taken)
            return std::move(at.lock);
        if (at.result == LockAttempt::NoLock || ctx.ignoreLock)
            return nullptr;
        if (at.holder.program == kLockProgramCli && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5 + jitter() % 20));
            continue;
        }
        const LockOwner& h = at.holder;
        std::string who = Utf8FromCp1252(LockHolderUser(h)) + " on " +
                          Utf8FromCp1252(LockHolderComputer(h)) + " since " +
                          Utf8FromCp1252(LockHolderSince(h));
        if (!h.program.empty() || h.pid > 0)
            who += " (" + (h.program.empty() ? std::string("process") : h.program) +
                   (h.pid > 0 ? " " + std::to_string(h.pid) : std::string()) + ")";
        throw CliError("the project is open elsewhere, by " + who + ": " + projectPath +
                       " (--ignore-lock writes it anyway)");
    }
}

} // namespace plavoro::cli
