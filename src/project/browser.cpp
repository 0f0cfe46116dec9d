/*
 * Holds the widget-free part of the project browser: filter matching by extension, listing a
 * folder's files as sorted rows with project columns read from each file's head, and building
 * folder-tree roots from the text of /proc/mounts. It also holds the delete, rename and copy
 * operations on listed files. Shown names are model text from ModelName, while paths keep the disk
 * bytes; typed names go back through DiskName. Delete and rename take the project lock through
 * HoldWhileChanging and keep it until they return. Copy loads the whole project and saves it under
 * the new name.
 */
#include "project/browser.h"

#include "appcore/prompt.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "platform/sysinfo.h"
#include "project/projectfile.h"
#include "project/projectlock.h"
#include "project/projectops.h"
#include "project/projekt.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace plavoro {

namespace browsermsg {
const char* const kBadName =
    "Bitte nur einen Dateinamen ohne Verzeichnisangabe eingeben (kein \"/\" und kein \"..\").";
const char* const kDeleteCaption = "L \xD6 S C H E N";
const char* const kRenameFailed = "Projektdatei konnte nicht umbenannt werden";
const char* const kCopySelf = "Datei kann nicht auf sich selbst \n kopiert werden !!!";
const char* const kArchivedRemark = "--- Archiviertes Projekt ---";
const char* const kInUse =
    "Das Projekt wird bereits von %s auf %s bearbeitet (seit %s).\n\nEs kann "
    "nicht gel\xF6scht, umbenannt oder archiviert werden.";

std::string DeleteQuestion(const std::string& fileName) {
    return "Soll Projektdatei \"" + fileName + "\" gel\xF6scht werden?";
}
std::string DeleteFailed(const std::string& fileName) {
    return "Projektdatei \"" + fileName + "\"  konnte nicht gel\xF6scht werden!";
}
std::string RenamePrompt(const std::string& fileName) {
    return "Projektdatei \"" + fileName + "\" umbenennen in ... ?";
}
std::string CopyPrompt(const std::string& path) {
    return "Projektdatei \"" + path + "\" kopieren nach ... ?";
}
} // namespace browsermsg

namespace {

const char* const kCaptionError = "F E H L E R !";

// Returns the text from the last dot on, dot included: "a.b.prj" gives ".prj", a name without a
// dot gives an empty string, and a name ending in a dot gives ".".
std::string Extension(std::string_view name) {
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return std::string();
    return std::string(name.substr(dot));
}

// /proc/mounts escapes blanks and a few other characters as octal "\040".
std::string Unescape(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Decodes only a backslash followed by three octal digits whose first is 0..3, so the
        // value fits a byte: "\040" gives 32, a blank. `i + 3 < s.size()` keeps all three digits
        // inside the text, and any other backslash is copied unchanged.
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' &&
            s[i + 2] >= '0' && s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
            out +=
                static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            // Skips the three digits; the loop's own increment passes the backslash.
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

struct MountLine {
    std::string source, target, type;
};

// Splits each line on whitespace into source, mount point and type, ignoring later fields and
// dropping lines with fewer than three. Escapes are undone only after splitting, so an escaped
// blank never splits a field.
std::vector<MountLine> ParseMounts(std::string_view text) {
    std::vector<MountLine> out;
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        MountLine m;
        if (!(l >> m.source >> m.target >> m.type))
            continue;
        m.source = Unescape(m.source);
        m.target = Unescape(m.target);
        out.push_back(std::move(m));
    }
    return out;
}

// A shorter `s` yields all of itself from substr, which cannot equal a longer `p`.
bool StartsWith(std::string_view s, std::string_view p) {
    return s.substr(0, p.size()) == p;
}

} // namespace

std::vector<FileFilter> ProjectFilters() {
    return {{"Projekte und Vorlagen (*.prj, *.pjt)", kFilterProjects},
            {"Projektdateien (*.prj)", ".PRJ"},
            {"Projektvorlagen (*.pjt)", ".PJT"},
            {"Sicherungsdateien (*.bak)", ".BAK"},
            {"Alle Dateien (*.*)", kFilterAll}};
}

std::vector<FileFilter> PictureFilters() {
    // Every format the picture loader reads is offered.
    return {{"Grafikdateien (*.bmp, *.jpg, *.png, *.gif, *.wmf)", kFilterPictures},
            {"Bitmaps (*.bmp)", ".BMP"},
            {"JPEG-Bilder (*.jpg)", ".JPG"},
            {"JPEG-Bilder (*.jpeg)", ".JPEG"},
            {"PNG-Bilder (*.png)", ".PNG"},
            {"GIF-Bilder (*.gif)", ".GIF"},
            {"Metadateien (*.wmf)", ".WMF"},
            {"Alle Dateien (*.*)", kFilterAll}};
}

// Group patterns expand to their fixed extension lists; any other pattern is compared with the
// file's extension without case in CP1252, so ".prj" passes ".PRJ". A name without a dot passes
// only the all-files pattern.
bool FilterMatches(std::string_view pattern, std::string_view fileName) {
    if (pattern == kFilterAll)
        return true;
    std::string ext = Extension(fileName);
    auto is = [&](const char* e) { return Cp1252EqualNoCase(ext, e); };
    if (pattern == kFilterPictures)
        return is(".BMP") || is(".JPG") || is(".JPEG") || is(".PNG") || is(".GIF") || is(".WMF");
    if (pattern == kFilterProjects)
        return is(".PRJ") || is(".PJT");
    return !ext.empty() && Cp1252EqualNoCase(ext, pattern);
}

// Filtering and display use the model name, while the path is joined from the disk name.
// Directories are skipped. Without summaries, rows keep the default file image and empty columns.
std::vector<BrowserRow> ListFolder(const std::string& folder, std::string_view pattern,
                                   bool summaries) {
    std::vector<BrowserRow> rows;
    for (const DirEntry& e : ListDir(folder)) {
        // The row shows the model's reading of the name; the path keeps the disk's bytes.
        std::string name = ModelName(e.name);
        if (e.isDir || !FilterMatches(pattern, name))
            continue;
        BrowserRow r;
        r.name = name;
        r.path = JoinPath(folder, e.name);
        if (summaries) {
            ProjectSummary s = ReadProjectSummary(r.path);
            // A file whose head does not read as a project gets the no-project image, but still
            // shows whatever remark the summary returned.
            if (!s.isProject) {
                r.image = kImageNoProject;
                r.remark = s.bemerkung;
            } else {
                // Archived projects show the fixed archive remark instead of their own.
                r.image = s.archiviert ? kImageArchived : kImageFile;
                r.remark = s.archiviert ? browsermsg::kArchivedRemark : s.bemerkung;
                r.land = s.land;
                r.erstellt = s.erstellt;
                r.geaendert = s.geaendert;
                r.version = s.version;
            }
        }
        rows.push_back(std::move(r));
    }
    // Sorts by the shown name without case. std::sort is not stable, so names that compare equal
    // here have no fixed order.
    std::sort(rows.begin(), rows.end(), [](const BrowserRow& a, const BrowserRow& b) {
        return Cp1252CompareNoCase(a.name, b.name) < 0;
    });
    return rows;
}

// Returns disk names so callers can join them into paths, but sorts them by their model reading so
// the tree order matches what is displayed.
std::vector<std::string> SubFolders(const std::string& folder) {
    std::vector<std::string> out;
    for (const DirEntry& e : ListDir(folder))
        if (e.isDir)
            out.push_back(e.name);
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        return Cp1252CompareNoCase(ModelName(a), ModelName(b)) < 0;
    });
    return out;
}

// "/" always comes first, with kind 0. Home follows with kind 1 unless it is empty or "/". Only
// mount points under /media/, /run/media/ or /mnt/ are added, with kind 2, labelled with their
// base name and the path in parentheses. A mount point already in the list is not added twice.
std::vector<TreeRoot> LocalRoots(std::string_view mounts, const std::string& home) {
    std::vector<TreeRoot> out{{"/", "/", 0}};
    if (!home.empty() && home != "/")
        out.push_back({BaseName(home) + " (" + home + ")", home, 1});
    for (const MountLine& m : ParseMounts(mounts)) {
        if (!StartsWith(m.target, "/media/") && !StartsWith(m.target, "/run/media/") &&
            !StartsWith(m.target, "/mnt/"))
            continue;
        bool seen = std::any_of(out.begin(), out.end(),
                                [&](const TreeRoot& r) { return r.path == m.target; });
        if (!seen)
            out.push_back({BaseName(m.target) + " (" + m.target + ")", m.target, 2});
    }
    return out;
}

// The type must equal one of the five listed names exactly, so "fuse.sshfs" is not a share. The
// "Terminal"/"Web" test is a case-sensitive substring search on the source, which also becomes the
// label; the mount point is the path.
std::vector<TreeRoot> NetworkShares(std::string_view mounts) {
    std::vector<TreeRoot> out;
    for (const MountLine& m : ParseMounts(mounts)) {
        static const char* const kTypes[] = {"cifs", "smb3", "smbfs", "nfs", "nfs4"};
        bool net = std::any_of(std::begin(kTypes), std::end(kTypes),
                               [&](const char* t) { return m.type == t; });
        if (!net)
            continue;
        if (m.source.find("Terminal") != std::string::npos ||
            m.source.find("Web") != std::string::npos)
            continue;
        out.push_back({m.source, m.target, 3});
    }
    return out;
}

// Passes a size limit of 1 << 20 bytes. A failed read gives empty text, which yields no mounts
// rather than an error.
std::string ReadMounts() {
    return ReadFileBytes("/proc/mounts", size_t(1) << 20).value_or(std::string());
}

// A directory is checked before a file. An empty or nonexistent path gives Nothing.
OkTarget ClassifyPath(const std::string& path) {
    if (path.empty())
        return OkTarget::Nothing;
    if (DirExists(path))
        return OkTarget::Folder;
    return FileExists(path) ? OkTarget::File : OkTarget::Nothing;
}

// Rejects empty text, "." and "..", any slash or backslash, and any ".." inside, so even
// "a..b.prj" is refused.
bool ValidNameInFolder(std::string_view name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos)
        return false;
    return name.find("..") == std::string_view::npos;
}

// Only a Held result stops the change and shows the holder. Every other result moves the attempt's
// lock into the caller's pointer, and the lock stays there until the caller releases it.
bool HoldWhileChanging(const std::string& path, Prompter& prompter,
                       std::unique_ptr<ProjectLock>& lock) {
    LockAttempt at =
        AcquireProjectLock(path, CurrentLockOwner(UserName(), ComputerName(), kLockProgram));
    if (at.result == LockAttempt::Held) {
        prompter.Tell("A C H T U N G !", LockMessage(browsermsg::kInUse, at.holder), Icon::Warning);
        return false;
    }
    lock = std::move(at.lock);
    return true;
}

bool AskDeleteProjectFile(const std::string& path, Prompter& prompter) {
    // The lock is local, so it is released when this function returns, whether the file was
    // removed or the user declined.
    std::unique_ptr<ProjectLock> lock;
    if (!HoldWhileChanging(path, prompter, lock))
        return false;
    std::string name = ModelName(BaseName(path));
    // Only Yes deletes; No and Cancel both return false without a message.
    Answer a = prompter.Ask(Message{browsermsg::kDeleteCaption, browsermsg::DeleteQuestion(name),
                                    Icon::Question, Buttons::YesNoCancel});
    if (a != Answer::Yes)
        return false;
    if (!RemoveFile(path)) {
        prompter.Tell(kCaptionError, browsermsg::DeleteFailed(name), Icon::Error);
        return false;
    }
    return true;
}

bool RenameProjectFile(const std::string& path, const std::string& newName, Prompter& prompter) {
    if (!ValidNameInFolder(newName)) {
        prompter.Tell(kCaptionError, browsermsg::kBadName, Icon::Error);
        return false;
    }
    std::string target = DirName(path) + DiskName(newName);
    // A target equal to the source returns false silently, since nothing would change.
    if (target == path)
        return false;
    std::unique_ptr<ProjectLock> lock;
    if (!HoldWhileChanging(path, prompter, lock))
        return false;
    // Never replace another file by renaming onto it.
    if (!RenameFile(path, target, true)) {
        prompter.Tell(kCaptionError, browsermsg::kRenameFailed, Icon::Error);
        return false;
    }
    return true;
}

bool CopyProjectFile(const std::string& path, const std::string& newName,
                     const std::string& formFolder, Prompter& prompter) {
    if (!ValidNameInFolder(newName)) {
        prompter.Tell(kCaptionError, browsermsg::kBadName, Icon::Error);
        return false;
    }
    std::string target = DirName(path) + DiskName(newName);
    // The model-name comparison also catches a typed name equal to the source's shown name. It is
    // an exact, case-sensitive comparison.
    if (target == path || newName == ModelName(BaseName(path))) {
        prompter.Tell(kCaptionError, browsermsg::kCopySelf, Icon::Error);
        return false;
    }
    if (!ReadProjectSummary(path).isProject) {
        prompter.Tell("A C H T U N G !", opsmsg::kNoProject, Icon::Warning);
        return false;
    }
    // The copy is made by loading the source into a fresh project from its own folder, renaming it
    // in memory and saving, not by copying bytes.
    auto p = NewProjekt(DirName(path));
    p->prompter = &prompter;
    std::string folder, name, ext;
    SplitProjectPath(path, folder, name, ext);
    p->name = name;
    p->endung = ext;
    p->ordner = folder;
    LoadOptions opt;
    opt.formFolder = formFolder;
    // The copy keeps the variables of its source; the open project keeps its own.
    opt.adoptVariables = false;
    if (!LoadProjekt(*p, path, opt))
        return false;
    SplitProjectPath(target, folder, name, ext);
    p->name = name;
    // A target without an extension is saved as ".PRJ". The file name loaded from the source is
    // cleared before saving under the new folder, name and extension.
    p->endung = ext.empty() ? std::string(".PRJ") : ext;
    p->ordner = folder;
    p->dateiName.clear();
    return SaveProjekt(*p);
}

// One instance for the whole program, created on first use.
BrowserHooks& ProjectBrowserHooks() {
    static BrowserHooks hooks;
    return hooks;
}

} // namespace plavoro
