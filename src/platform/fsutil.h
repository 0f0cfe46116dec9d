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

// Whole file as bytes; nullopt when it cannot be read. `limit` guards against
// reading absurd files into memory.
std::optional<std::string> ReadFileBytes(std::string_view path, size_t limit = size_t(1) << 30);

// Writes `bytes` to a temporary file in the target's folder, flushes and syncs
// it and renames it over `path`, so the target is never half-written. With
// `backupPath` set, an existing target is first linked (or copied) there.
// Returns false (and leaves the old target intact) on any failure; `error`
// receives the system's reason.
bool WriteFileAtomic(std::string_view path, std::string_view bytes, std::string* error = nullptr,
                     std::string_view backupPath = {});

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
