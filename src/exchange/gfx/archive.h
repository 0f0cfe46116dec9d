#pragma once
// The archive: a finished project is written once more as a PDF into the
// archive folder, marked as archived and its file moved there; afterwards it
// is shown as that PDF. Taking it back removes the PDF and clears the mark.
// No widgets here: every question goes to a Prompter, so the dialog, the
// project browser and the command-line tool share these steps.
#include "print/gfx/renderpage.h"

#include <functional>
#include <string>
#include <vector>

namespace plavoro {

class Projekt;
class Prompter;

// Texts of the archive (CP1252).
namespace archivemsg {
extern const char* const kQuestion;     // "Soll dieses Projekt wirklich archiviert werden?"
extern const char* const kHouseFileBox; // "Hausakte mit archivieren"
extern const char* const kPreparing;    // "PDF-Archiv wird aufbereitet - "
extern const char* const kWait;         // "bitte warten ..."
extern const char* const kConvertFirst; // conversion notice for files before 8.00
extern const char* const kNameClash;    // "Ein Projekt mit gleichem Namen ..."
extern const char* const kNoFolder;     // archive folder missing
extern const char* const kMoveFailed;   // the file could not be moved
extern const char* const kSaveChanged;  // "Projekt wurde geändert.\nSpeichern ?"
extern const char* const kCannotShow;   // the viewer could not be started
extern const char* const kBusy;         // another run writes the same archive PDF
} // namespace archivemsg

// True when a file of this version must be converted before it may be
// archived: versions below "8.00" (compared as texts, as the header holds them).
bool NeedsConversionBeforeArchive(const std::string& version);

// Whether two folders are the same folder (compared with a trailing "/",
// and by the file system when both exist).
bool SameFolder(const std::string& a, const std::string& b);

// Moves a file into `folder` under its own name, replacing a file there. On
// one file system a rename; across file systems a copy that is synced and
// renamed into place before the original is removed, so an interruption
// leaves at least one complete file. Moving a file onto itself does nothing.
// `target` receives the new path; `error` the reason of a failure.
bool MoveFileInto(const std::string& path, const std::string& folder, std::string& target,
                  std::string* error = nullptr);

struct ArchiveJob {
    std::string archiveFolder; // with trailing "/"
    std::string programFolder; // with trailing "/"
    bool withHouseFile = true; // "Hausakte mit archivieren"
    RenderOptions render;
    bool pdfA = true; // the archive PDF as PDF/A
};

// The checks before the PDF is made (on the thread that may ask): the name
// clash question when the project does not already lie in the archive folder,
// the archived mark, and the check that the archive folder exists. Returns
// false when archiving stops; the mark is then taken off again, so a later
// save cannot archive the project by accident.
bool PrepareArchive(Projekt& p, const std::string& archiveFolder, Prompter& prompter);

// The work after PrepareArchive (may run on a worker thread): the archive PDF,
// saving the project and moving its file into the archive folder. On failure
// the mark is taken off again and the project file stays where it was.
struct ArchiveResult {
    bool ok = false;
    std::string pdf;         // the archive PDF
    std::string projectFile; // where the project file is now
};
ArchiveResult WriteArchive(Projekt& p, const ArchiveJob& job, Prompter& prompter);

// Removes what archive runs killed on this computer left in `folders` (the
// project and archive folders): their locks, the PDF driver's ".pages" and
// ".part" files (a former archive PDF that was kept aside comes back), and
// half-written saves. Work of live processes and of other computers stays.
void SweepArchiveLeftovers(const std::vector<std::string>& folders);

// The project browser's command on a chosen project file: an archived project
// is taken back without a question (its PDF beside the file is deleted and
// the mark cleared); any other project is archived after the question. The
// open project must have been closed by the caller.
enum class ToggleOutcome { Nothing, Archived, TakenBack };
struct ToggleJob {
    ArchiveJob archive;
    std::string formFolder; // the form folder holding the versioned sets
};
ToggleOutcome ToggleArchive(const std::string& path, const ToggleJob& job, Prompter& prompter);

// Starts the PDF viewer: program, arguments, working folder. Returns whether
// it started. Replaced by tests so no real viewer opens.
using ViewerLauncher =
    std::function<bool(const std::string& program, const std::vector<std::string>& args,
                       const std::string& workingFolder)>;
struct ArchiveViewer {
    // The program registered for ".pdf"; empty: "xdg-open".
    std::string program;
    ViewerLauncher launch; // default: a detached process with an argument list
    int delayMs = 1000;    // the pause before the viewer starts
};
ArchiveViewer& ArchivedPdfViewer();

// Whether an archived project's PDF can be shown at all: the file exists and
// a viewer is set or registered for PDF files. Starting "xdg-open" succeeds
// even when nothing is registered, so this is asked first.
bool ArchivedPdfViewable(const std::string& pdfPath);

// Shows the PDF of an archived project in the viewer, with the archive folder
// as working folder; false when it cannot be started (the caller reports it).
bool ShowArchivedProject(const std::string& pdfPath, const std::string& archiveFolder);

} // namespace plavoro
