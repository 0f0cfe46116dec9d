#pragma once
// File-system helpers. Form sets and projects come from Windows installations,
// so names are matched without regard to case, and every file we replace is
// written beside the old one and renamed over it.
#include <optional>
#include <string>
#include <string_view>

namespace plavoro {

// The entry of `dir` whose name equals `name` ignoring case (an exact match
// wins), as a full path; empty when there is none. `name` may hold several
// components separated by "/" or "\"; each is matched in turn.
std::string FindNoCase(std::string_view dir, std::string_view name);

// Joins a folder and a name with exactly one "/" between them.
std::string JoinPath(std::string_view dir, std::string_view name);

// Turns Windows separators into "/".
std::string ToSlashes(std::string_view path);

// The folder part of a path including its trailing "/", and the last component.
std::string DirName(std::string_view path);
std::string BaseName(std::string_view path);

bool FileExists(std::string_view path);
bool DirExists(std::string_view path);
bool MakeDirs(std::string_view path);

// Why a file could not be read.
enum class ReadFailure { None, Missing, NameTooLong, NotRegular, TooLarge, Unreadable };

// Whole file as bytes; nullopt when it cannot be read. Only regular files are
// read (a FIFO or device never blocks the caller), and a file larger than
// `limit` is refused before anything is read. `why` receives the reason.
std::optional<std::string> ReadFileBytes(std::string_view path, size_t limit = size_t(1) << 30,
                                         ReadFailure* why = nullptr);

// The first `bytes` bytes of a regular file (fewer when it is shorter).
std::optional<std::string> ReadFileHead(std::string_view path, size_t bytes,
                                        ReadFailure* why = nullptr);

// Writes `bytes` to a temporary file in the target's folder, flushes and syncs
// it and renames it over `path`, so the target is never half-written. With
// `backupPath` set, an existing target is first linked (or copied) there.
// A symbolic link is followed: the file it names is replaced, the link stays.
// Returns false (and leaves the old target intact) on any failure; `error`
// receives the system's reason. No temporary stays behind, and those left by
// killed processes beside the target are removed first.
bool WriteFileAtomic(std::string_view path, std::string_view bytes, std::string* error = nullptr,
                     std::string_view backupPath = {});

// Removes the temporaries "NAME.tmp<pid>[_<n>]" that processes no longer
// running left beside `path` (a write that was killed half-way).
void SweepStaleTemporaries(std::string_view path);

// Holds an advisory lock on `path` (created when missing) for its lifetime.
class FileLock {
public:
    explicit FileLock(std::string_view path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool locked() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace plavoro
