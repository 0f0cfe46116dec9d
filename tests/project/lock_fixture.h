#pragma once
// A process of our own that holds project locks in the lock tests.
#include "platform/procinfo.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace plavoro::test {

// A child process that sleeps until killed: a live holder other than us.
struct Sleeper {
    pid_t pid = -1;
    Sleeper() {
        pid = ::fork();
        if (pid == 0) {
            ::execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Its start time is read from /proc once exec has run.
        for (int i = 0; i < 100 && ProcessStartTicks(pid) == 0; ++i)
            ::usleep(10000);
    }
    // Ends and reaps it: its id names no process afterwards.
    void Kill() {
        if (pid <= 0)
            return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    ~Sleeper() {
        if (pid > 0 && ProcessExists(pid))
            Kill();
    }
};

} // namespace plavoro::test
