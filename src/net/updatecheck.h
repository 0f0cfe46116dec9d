#pragma once
// The update check: the list of update packages on the vendor's server, the
// reachability of that server and of any host (the mail dialog's test before
// sending). Blocking calls; the windows run them on worker threads.
#include <string>
#include <string_view>
#include <vector>

namespace plavoro {

class SettingsStore;

struct UpdateEntry {
    std::string name; // 17 characters, "PlavUpd190101.exe"
    long long size = 0;
    bool newer = false;
};

struct UpdateList {
    bool valid = false; // the answer follows the list format
    std::vector<UpdateEntry> entries;
    int newer = 0;
};

inline constexpr size_t kMaxUpdateEntries = 500;
inline constexpr size_t kUpdateAnswerLimit = 255;

// Reads the server's answer: "<<<<<", one character, records of a 17-character
// name and an 8-digit size, ">>>>>>". Entries whose name compares greater than
// `lastUpdate` in the first 13 characters (ignoring case) are newer.
UpdateList ParseUpdateList(std::string_view answer, std::string_view lastUpdate);

// "listupdate%c%c.cgi" with the first and third character of the version.
std::string UpdateListScript(std::string_view version);

enum class ProxyMode { Direct, Named, System };

// Where requests to the update server go, from the settings.
struct HttpTarget {
    std::string host; // INTERNET / UPDATE
    std::string port; // INTERNET / HTTPPORT
    ProxyMode proxy = ProxyMode::Direct;
    std::string proxyHost; // PLUPDATE / PROXY
    std::string proxyPort; // PLUPDATE / PROXYPORT
    int timeoutMs = 15000;
    static HttpTarget FromSettings(const SettingsStore& store);
};

// "http://%s:%s/cgi-bin/%s".
std::string UpdateUrl(const HttpTarget& t, std::string_view script);

struct HttpAnswer {
    bool opened = false; // the server answered
    int status = 0;
    std::string body; // at most the limit asked for
};

// Opens the address with reload from the server and no caching.
HttpAnswer OpenUpdateAddress(const HttpTarget& t, std::string_view script, size_t limit);

// True when the server answers the script's address.
bool ServerReachable(const HttpTarget& t, std::string_view script);

// True when the server answered with a valid list holding at least one
// update newer than `lastUpdate`; `count` receives the number of newer ones.
bool FetchUpdateList(const HttpTarget& t, std::string_view lastUpdate, int& count,
                     UpdateList* list = nullptr);

// True when a TCP connection to host and port (a number) can be made; with
// INTERNET / USEPROXY the proxy of INTERNET / PROXY and PORT is tried instead.
// `error` receives the reason (CP1252); nothing is shown.
bool HostReachable(std::string& error, const std::string& host, const std::string& port,
                   const SettingsStore& store, int timeoutMs = 10000);
// The same without the proxy substitution.
bool HostReachableDirect(std::string& error, const std::string& host, const std::string& port,
                         int timeoutMs = 10000);

// Records the installation's update level at start: the level library
// updates the level file of the program folder, and PLUPDATE / LASTUPDATE
// becomes "PlavUpd" + its build date + ".exe". Returns that value. The
// program and the command-line tool both compare the server's list with it.
std::string RecordUpdateLevel(const std::string& programFolder, const SettingsStore& store);

// The automatic check's script, asked first for reachability.
inline constexpr const char* kUpdateProbeScript = "listupdate95.cgi";

extern const char* const kMsgHostNoServer;
extern const char* const kMsgHostUnknown;
extern const char* const kMsgHostNoSocket;
extern const char* const kMsgHostRefused;

} // namespace plavoro
