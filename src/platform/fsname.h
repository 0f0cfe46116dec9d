#pragma once
// The one boundary between the model's texts and the names on disk.
//
// Model texts (project names, template names, texts of the settings file and
// the project file) are CP1252 bytes. Names on disk are UTF-8. A path inside
// the program (std::string) always holds the disk's bytes; it meets model text
// only through the functions below:
//  - a model name becomes part of a path through DiskName / DiskPathFor;
//  - a name or path read from the disk becomes model text through ModelName /
//    TextFromPath; a disk name that is not valid UTF-8 (copied from an old
//    Windows medium) is read as CP1252, so it still shows and opens;
//  - a path stored in a model text becomes a disk path through PathFromText;
//  - a path meets Qt (widgets, dialogs, Qt's file classes) through QtPath /
//    PathFromQt / FileUrl / OpenFile.
// Everything that touches the file system by name goes through here or
// through fsutil.h, which takes disk paths.
#include <QString>
#include <QUrl>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QFile;

namespace plavoro {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(std::string_view bytes);

// A model name (CP1252) as it is written on disk (UTF-8).
std::string DiskName(std::string_view model);

// A name or path read from the disk as model text: UTF-8 decoded, a name that
// is not valid UTF-8 taken as CP1252; characters the code page lacks become "?".
// Each "/"-separated component is decoded on its own.
std::string ModelName(std::string_view disk);

// The same for a whole path (an alias that says what is converted).
inline std::string TextFromPath(std::string_view disk) {
    return ModelName(disk);
}

// The disk path of the model name `modelName` inside the disk folder `folder`:
// the UTF-8 name, or the name's CP1252 bytes when only such a file exists.
std::string DiskPathFor(std::string_view folder, std::string_view modelName);

// A path kept in a model text (settings file, project file): components that
// are valid UTF-8 stay (written on this system), others are CP1252 and become
// UTF-8; a component that exists on disk only under its CP1252 bytes keeps them.
std::string PathFromText(std::string_view text);

// True when every character of a typed text exists in CP1252.
bool FitsCp1252(const QString& text);

// A disk path for showing and for Qt: each component decoded as UTF-8, or as
// CP1252 when it is not valid UTF-8.
QString QtPath(std::string_view disk);

// A path from Qt (a file dialog, an edit) as disk bytes: UTF-8, except that a
// component which exists on disk only under its CP1252 bytes takes those, so
// PathFromQt(QtPath(p)) finds p again.
std::string PathFromQt(const QString& path);

// A "file:" address of the disk path that keeps every byte of the name.
QUrl FileUrl(std::string_view disk);

// A file opened by its disk bytes for Qt classes that read or write a device
// (QPdfWriter, QImageReader, ...); null when it cannot be opened. Write mode
// creates the file and cuts it to nothing.
std::unique_ptr<QFile> OpenFile(std::string_view disk, bool write);

// One entry of a folder listing, by its disk name.
struct DirEntry {
    std::string name; // disk bytes
    bool isDir = false;
    bool isFile = false; // a regular file (links followed)
};
// The entries of a folder without "." and ".."; empty when it cannot be read.
std::vector<DirEntry> ListDir(std::string_view folder);

// A file opened for appending bytes (created when missing); null on failure.
std::FILE* OpenForAppend(std::string_view path);
// Removes a file; false (errno set) when that fails.
bool RemoveFile(std::string_view path);
// Renames a file; with `noReplace` an existing target is never replaced.
bool RenameFile(std::string_view from, std::string_view to, bool noReplace);
// Modification time of a file (seconds since the epoch); nullopt when missing.
std::optional<long long> ModifiedTime(std::string_view path);
// True when the user may write the file, or put files into the folder (and a
// write permission bit is set at all).
bool UserMayWrite(std::string_view path);
// The extension of the last part of a path with its dot, lower-cased
// (".xlsx"); empty when the last part has none.
std::string LowerExtension(std::string_view name);

} // namespace plavoro
