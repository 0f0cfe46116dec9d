/*
 * Gathers machine, user and kernel facts from the environment and from system calls. Names are
 * converted to CP1252 and upper-cased before they are returned.
 */
#include "platform/sysinfo.h"

#include "platform/cp1252.h"

#include <cstdlib>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace plavoro {

std::string EnvValue(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string ComputerName() {
    std::string n = EnvValue("COMPUTERNAME");
    if (n.empty()) {
        char buf[256] = {};
        // The zeroed buffer and the size one short keep the name terminated even when it is cut
        // off.
        if (::gethostname(buf, sizeof buf - 1) == 0)
            n = buf;
    }
    return Cp1252Upper(Cp1252FromUtf8(n));
}

std::string UserName() {
    std::string n = EnvValue("USERNAME");
    if (n.empty()) {
        if (const passwd* pw = ::getpwuid(::getuid()))
            n = pw->pw_name;
    }
    if (n.empty())
        n = EnvValue("USER");
    return Cp1252Upper(Cp1252FromUtf8(n));
}

OsVersion GetOsVersion() {
    OsVersion v;
    utsname u{};
    if (::uname(&u) != 0)
        return v;
    v.text = std::string(u.sysname) + " " + u.release;
    std::string r = u.release;
    // atoi stops at the first non-digit, so "6.1.0-18" gives major 6 and, after the dot, minor 1.
    v.major = std::atoi(r.c_str());
    size_t dot = r.find('.');
    if (dot != std::string::npos)
        v.minor = std::atoi(r.c_str() + dot + 1);
    return v;
}

} // namespace plavoro
