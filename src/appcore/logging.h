#pragma once
// The trace of printing steps kept for support staff: one file per log name in
// the "log" folder of the program folder, appended to across runs, one line per
// call with time stamp and source position, flushed at once.
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

namespace plavoro {

class TLogging {
public:
    // Opens "<folder>/log/<name>.log" for appending; on success writes the name
    // and the start line. A log that cannot be opened stays closed silently.
    TLogging(std::string_view programFolder, std::string_view name);
    ~TLogging();
    TLogging(const TLogging&) = delete;
    TLogging& operator=(const TLogging&) = delete;

    // Writes one line (message cut at 995 bytes); nothing when closed.
    void Write(std::string_view sourcePath, int line, std::string_view message);
    bool IsOpen() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }

    // The line as it is written, for a given local time.
    static std::string FormatLine(const std::tm& t, std::string_view sourcePath, int line,
                                  std::string_view message);

    static constexpr size_t kMessageMax = 995;
    static constexpr const char* kStartLine =
        "+++++++++++++++++++++++ Start - neuer Durchlauf ++++++++++++++++++++++++++";

private:
    std::FILE* file_ = nullptr;
    std::string path_;
};

// The program's one log ("DruckeAusFct"), or nullptr before start-up made it.
TLogging* ProcessLog();
void SetProcessLog(TLogging* log);

} // namespace plavoro

// Writes a line to the program's log with the caller's source position.
#define PLAVORO_LOG(msg)                                                                           \
    do {                                                                                           \
        if (::plavoro::TLogging* plavoro_log_ = ::plavoro::ProcessLog())                           \
            plavoro_log_->Write(__FILE__, __LINE__, (msg));                                        \
    } while (0)
