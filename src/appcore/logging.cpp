/*
 * Keeps one process-wide log pointer and writes the log file itself. The constructor makes the
 * "log" folder, opens "<name>.log" for appending and writes the name and the start line. Write
 * puts a local-time stamp and the caller's source file and line before each message and flushes
 * it. The destructor ends an open log with "Ende".
 */
#include "appcore/logging.h"

#include "appcore/settings.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"

#include <cstdio>

namespace plavoro {

namespace {
// SetProcessLog only stores the pointer, so whoever made the log must keep it alive while the
// pointer is set.
TLogging* g_log = nullptr;
}

TLogging* ProcessLog() {
    return g_log;
}
void SetProcessLog(TLogging* log) {
    g_log = log;
}

TLogging::TLogging(std::string_view programFolder, std::string_view name) {
    std::string dir = JoinPath(programFolder, "log");
    // OPTION / LOG is read when a log opens; it changes nothing.
    if (const SettingsStore* st = ProcessSettingsOrNull())
        (void)st->Get(Key::OPTION_LOG);
    // When the folder cannot be made, path_ stays empty and file_ null, so every later Write does
    // nothing.
    if (!DirExists(dir) && !MakeDirs(dir))
        return;
    path_ = JoinPath(dir, std::string(name) + ".log");
    file_ = OpenForAppend(path_);
    if (!file_)
        return;
    std::string first = std::string(name) + "\r\n";
    std::fwrite(first.data(), 1, first.size(), file_);
    std::string start = std::string(kStartLine) + "\r\n";
    std::fwrite(start.data(), 1, start.size(), file_);
    std::fflush(file_);
}

TLogging::~TLogging() {
    if (!file_)
        return;
    std::fwrite("Ende\r\n", 1, 6, file_);
    std::fclose(file_);
}

std::string TLogging::FormatLine(const std::tm& t, std::string_view sourcePath, int line,
                                 std::string_view message) {
    // Only the file name is kept, under either separator: "src\appcore\x.cpp" gives "x.cpp".
    size_t slash = sourcePath.find_last_of("/\\");
    std::string src(slash == std::string_view::npos ? sourcePath : sourcePath.substr(slash + 1));
    char head[64 + 4096];
    // The source name is padded to 24 columns and cut at 4000 bytes, so the head always fits the
    // buffer; a tm_year of 124 is written as "24".
    std::snprintf(head, sizeof head, "%02i/%02i/%02i %02i:%02i:%02i [%-24s %04i] ", t.tm_mday,
                  t.tm_mon + 1, (t.tm_year + 1900) % 100, t.tm_hour, t.tm_min, t.tm_sec,
                  src.substr(0, 4000).c_str(), line);
    std::string out = head;
    // The message is cut at kMessageMax, 995 bytes, before the CR LF is added.
    out.append(message.substr(0, std::min(message.size(), kMessageMax)));
    out += "\r\n";
    return out;
}

void TLogging::Write(std::string_view sourcePath, int line, std::string_view message) {
    if (!file_)
        return;
    std::time_t now = std::time(nullptr);
    std::tm t{};
    // localtime_r fills the caller's own tm instead of a shared static one.
    localtime_r(&now, &t);
    std::string l = FormatLine(t, sourcePath, line, message);
    std::fwrite(l.data(), 1, l.size(), file_);
    std::fflush(file_);
}

} // namespace plavoro
