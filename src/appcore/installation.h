#pragma once
// The installation a packaged program works on. A system package keeps its
// executables in "<prefix>/lib/plavoro/" and the demo installation's data read-only in
// "<prefix>/share/plavoro/"; every user then works in an installation of their
// own, a writable copy of that data which later package versions bring up to
// date without touching what the user changed.
#include <string>
#include <string_view>

namespace plavoro {

// The shared data folder of a packaged program whose executable lies in
// `exeFolder`, with a trailing "/"; empty when `exeFolder` is a program folder
// itself (a build's demo installation) or there is no such data folder.
std::string SharedDataFolder(std::string_view exeFolder);

// "$XDG_DATA_HOME/plavoro/", else "$HOME/.local/share/plavoro/".
std::string UserInstallationFolder();

struct InstallationSync {
    bool ok = false;
    int copied = 0;    // files copied or brought up to date
    int kept = 0;      // files of the package not taken because the user changed them
    std::string error; // why the folder could not be brought up to date
};

// Brings the installation `target` up to date with the shared data folder
// `shared`. A file of the package is copied once; a later version of it
// replaces the copy only while the copy is unchanged; a file the user changed
// or deleted stays as it is. Folders and files that are new in the package are
// added. What was taken is recorded in the hidden file ".plavoro-paket" of the
// installation. Several processes may start at once: they take turns.
InstallationSync SyncInstallation(const std::string& shared, const std::string& target);

// The name of that record inside an installation.
inline constexpr const char* kInstallationRecord = ".plavoro-paket";

} // namespace plavoro
