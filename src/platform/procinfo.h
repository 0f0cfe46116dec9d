#pragma once
// Identity of running processes on this computer. A process id alone names a
// process only while it runs: ids are reused, and they start over after every
// boot. The id together with the boot and the process's start time names one
// process for good.
#include <string>

namespace plavoro {

// The kernel's id of the current boot; empty when the system does not tell.
std::string BootId();

// When the process started, in clock ticks after the boot; 0 when unknown
// (no such process, or no /proc).
unsigned long long ProcessStartTicks(long pid);

// True when a process with this id exists now (also one of another user).
bool ProcessExists(long pid);

// The start time of a process from the text of its /proc/PID/stat; 0 when
// the text does not hold one.
unsigned long long StartTicksFromStat(const std::string& statText);

} // namespace plavoro
