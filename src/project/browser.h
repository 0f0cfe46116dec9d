#pragma once
// The project browser without its widgets: file-type filters, the rows of a
// folder's file list (project columns from the file heads), the roots of the
// folder tree on Linux (file-system root, home, mounted volumes, mounted
// network shares) and the file operations on the listed files.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plavoro {

class Prompter;
class ProjectLock;

// Filter patterns: ".*" all files, "###" pictures, "#PV" projects and templates,
// anything else a single extension with its dot.
inline constexpr const char* kFilterAll = ".*";
inline constexpr const char* kFilterPictures = "###";
inline constexpr const char* kFilterProjects = "#PV";

struct FileFilter {
    std::string text; // CP1252
    std::string pattern;
};
std::vector<FileFilter> ProjectFilters();
std::vector<FileFilter> PictureFilters();

// True when a file name passes a filter pattern (extensions without regard to case).
bool FilterMatches(std::string_view pattern, std::string_view fileName);

// Images of the list rows.
enum BrowserImage { kImageNoProject = 0, kImageFile = 1, kImageArchived = 3 };

struct BrowserRow {
    std::string name; // file name as model text (CP1252)
    std::string path; // disk path
    int image = kImageFile;
    // Project columns, filled when summaries are read.
    std::string remark, land, erstellt, geaendert, version;
};

// The files of `folder` (not its sub-folders) that pass `pattern`, sorted by
// name; with `summaries`, each file's head is read for the project columns.
// A folder that cannot be read gives an empty list.
std::vector<BrowserRow> ListFolder(const std::string& folder, std::string_view pattern,
                                   bool summaries);

// The sub-folders of a folder by their disk names, sorted, without "." and ".."
// (hidden ones too).
std::vector<std::string> SubFolders(const std::string& folder);

struct TreeRoot {
    std::string text;
    std::string path;
    int kind = 0; // 0 file-system root, 1 home, 2 removable or mounted volume, 3 network share
};
// "/" , the home folder and the volumes mounted below /media, /run/media and
// /mnt, from the text of /proc/mounts.
std::vector<TreeRoot> LocalRoots(std::string_view mounts, const std::string& home);
// Network shares mounted on the system (cifs, smb, nfs), from /proc/mounts;
// shares whose name contains "Terminal" or "Web" are left out.
std::vector<TreeRoot> NetworkShares(std::string_view mounts);
std::string ReadMounts(); // the text of /proc/mounts, empty when unreadable

// What OK does with the text of the path edit.
enum class OkTarget { Folder, File, Nothing };
OkTarget ClassifyPath(const std::string& path);

// A name typed for a file operation must stay inside the shown folder.
bool ValidNameInFolder(std::string_view name);

// The file operations of the browser; messages go to the prompter. Paths are
// disk paths, new names model text (CP1252).
// Each returns true when the file system was changed.
bool AskDeleteProjectFile(const std::string& path, Prompter& prompter);
bool RenameProjectFile(const std::string& path, const std::string& newName, Prompter& prompter);
// A project somebody has open is not deleted, renamed or archived under them:
// the caller holds its lock meanwhile (`lock`; the lock of a holder that is
// gone is taken over and goes with the file). False, after the message
// (browsermsg::kInUse), when the project is in use.
bool HoldWhileChanging(const std::string& path, Prompter& prompter,
                       std::unique_ptr<ProjectLock>& lock);
// Reads the project and writes it under `newName` in the same folder.
bool CopyProjectFile(const std::string& path, const std::string& newName,
                     const std::string& formFolder, Prompter& prompter);

// Hooks that other parts of the program fill; unset, their buttons stay
// visible and disabled.
struct BrowserHooks {
    // Hands a project to the archive (`reImport`: out of the archive).
    std::function<void(const std::string& path, bool reImport)> archive;
    // Prints the list of the projects of a folder with a filter pattern.
    std::function<void(const std::string& folder, const std::string& pattern)> printList;
};
BrowserHooks& ProjectBrowserHooks();

namespace browsermsg {
extern const char* const kBadName;
extern const char* const kDeleteCaption; // "L Ö S C H E N"
extern const char* const kRenameFailed;  // "Projektdatei konnte nicht umbenannt werden"
extern const char* const kCopySelf;      // "Datei kann nicht auf sich selbst \n kopiert werden !!!"
extern const char* const kArchivedRemark; // "--- Archiviertes Projekt ---"
extern const char* const kInUse;          // the project is open elsewhere (three "%s")
std::string DeleteQuestion(const std::string& fileName);
std::string DeleteFailed(const std::string& fileName);
std::string RenamePrompt(const std::string& fileName);
std::string CopyPrompt(const std::string& path);
} // namespace browsermsg

} // namespace plavoro
