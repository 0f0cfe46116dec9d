#pragma once
// Facts about the machine and the user that the program records in settings,
// projects and logs.
#include <string>

namespace plavoro {

// COMPUTERNAME when set, else the host name; upper case.
std::string ComputerName();
// USERNAME when set, else the login name; upper case.
std::string UserName();

struct OsVersion {
    int major = 0;
    int minor = 0;
    std::string text; // e.g. "Linux 6.1.0-18-amd64"
};
OsVersion GetOsVersion();

// The oldest kernel the program supports; older systems end the start with
// the "too old" message.
inline constexpr int kMinOsMajor = 3;

// Value of an environment variable, or empty.
std::string EnvValue(const char* name);

} // namespace plavoro
