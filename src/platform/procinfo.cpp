/*
 * Reads process identity from /proc and the kill system call. BootId and ProcessStartTicks
 * together with a pid form a key that stays unique even when pids are reused or the machine
 * reboots.
 */
#include "platform/procinfo.h"

#include "platform/fsutil.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace plavoro {

std::string BootId() {
    auto text = ReadFileHead("/proc/sys/kernel/random/boot_id", 128);
    if (!text)
        return std::string();
    std::string id;
    // Keeps only hex digits and dashes, which also drops the trailing newline.
    for (char c : *text)
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-')
            id.push_back(c);
    return id;
}

unsigned long long StartTicksFromStat(const std::string& statText) {
    // "PID (COMM) STATE PPID ..." — the command name may hold blanks and
    // parentheses, so the fields are counted after the last ")". The start
    // time is field 22, the 20th after the name.
    size_t close = statText.rfind(')');
    if (close == std::string::npos)
        return 0;
    // Field 3 (the state) starts right after the last ')'. Each round skips blanks and moves on to
    // the next field's end, so "7 (a) b) S 1 ..." is counted from after "b)".
    size_t at = close + 1;
    for (int field = 3; field <= 22; ++field) {
        while (at < statText.size() && statText[at] == ' ')
            ++at;
        size_t end = statText.find(' ', at);
        if (end == std::string::npos)
            end = statText.size();
        if (field == 22) {
            std::string v = statText.substr(at, end - at);
            if (v.empty() || v.size() > 19 ||
                v.find_first_not_of("0123456789") != std::string::npos)
                return 0;
            return std::strtoull(v.c_str(), nullptr, 10);
        }
        // Text that ends before field 22 holds no start time.
        if (end >= statText.size())
            return 0;
        at = end;
    }
    return 0;
}

unsigned long long ProcessStartTicks(long pid) {
    if (pid <= 0)
        return 0;
    auto text = ReadFileHead("/proc/" + std::to_string(pid) + "/stat", 4096);
    return text ? StartTicksFromStat(*text) : 0;
}

bool ProcessExists(long pid) {
    // Values above the largest positive pid_t would wrap in the cast.
    if (pid <= 0 || pid > 0x7FFFFFFF)
        return false;
    // Signal 0 only checks whether the process exists. EPERM means it exists but belongs to
    // another user.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

} // namespace plavoro
