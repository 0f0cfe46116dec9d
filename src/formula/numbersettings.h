#pragma once
// The number and date format settings that formulas, number pictures and the
// field checks depend on. They are passed as a value rather than read from
// globals, so that print threads and tests can use their own copy.
#include <string>

namespace plavoro {

struct AppState;
class SettingsStore;

struct NumberSettings {
    char dezimal = ',';
    char tausend = '.';
    char datum = '.';
    std::string numerisch = "-z.zzz.zzz.zz9,99"; // kinds 1 and 9
    std::string ganzzahl = "-z.zzz.zzz.zz9";     // kinds 2 and 10
    bool runden = false;
    bool nullen = false;

    // The values loaded at start-up.
    static NumberSettings FromApp(const AppState& app);
    // The values of a settings file (section FORMAT), for tools that run
    // without the start-up sequence.
    static NumberSettings FromStore(const SettingsStore& store);
};

} // namespace plavoro
