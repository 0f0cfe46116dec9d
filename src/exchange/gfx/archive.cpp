#include "exchange/gfx/archive.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "formfill/renderrules.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "platform/sysinfo.h"
#include "print/gfx/pdfexport.h"
#include "project/browser.h"
#include "project/projectfile.h"
#include "project/projectlock.h"
#include "project/projectops.h"
#include "project/projekt.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace plavoro {

namespace archivemsg {
const char* const kQuestion = "Soll dieses Projekt wirklich archiviert werden?";
const char* const kHouseFileBox = "Hausakte mit archivieren";
const char* const kPreparing = "PDF-Archiv wird aufbereitet - ";
const char* const kWait = "bitte warten ...";
const char* const kConvertFirst = "Projekt mu\xDF zuerst nach Version 8.00 konvertiert werden "
                                  "bevor es archiviert werden kann ...";
const char* const kNameClash = "Ein Projekt mit gleichem Namen ist im Archiv bereits vorhanden\n\n"
                               "Weiter ?";
const char* const kNoFolder = "Achivierungs-Verzeichnis nicht gefunden, Projekt konnte nicht "
                              "archiviert werden!\nPr\xFC"
                              "fen Sie bitte Ihre Einstellungen";
const char* const kMoveFailed =
    "Projektdatei konnte nicht in das Archiv-Verzeichnis verschoben werden!";
const char* const kSaveChanged = "Projekt wurde ge\xE4ndert.\nSpeichern ?";
const char* const kCannotShow = projmsg::kArchived;
const char* const kBusy = "Das PDF-Archiv eines Projekts mit gleichem Namen wird gerade "
                          "erstellt.\nBitte versuchen Sie es sp\xE4ter noch einmal.";
} // namespace archivemsg

namespace {

std::string WithSlash(std::string folder) {
    folder = ToSlashes(folder);
    if (folder.empty() || folder.back() != '/')
        folder.push_back('/');
    return folder;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

void SyncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

// The PDF that lies beside a project file: same name, extension "PDF" in any case.
std::string PdfBeside(const Projekt& p) {
    std::string found = FindNoCase(p.ordner, p.name + ".PDF");
    return found.empty() ? DiskPathFor(p.ordner, p.name + ".PDF") : found;
}

void SetMark(Projekt& p, bool archived) {
    p.reserve[kResArchived] = archived ? 1 : 0;
}

} // namespace

bool NeedsConversionBeforeArchive(const std::string& version) {
    return version.compare("8.00") < 0;
}

bool SameFolder(const std::string& a, const std::string& b) {
    const std::string x = WithSlash(a), y = WithSlash(b);
    return x == y || SameFile(x, y);
}

bool MoveFileInto(const std::string& path, const std::string& folder, std::string& target,
                  std::string* error) {
    // `target` may be the caller's `path` itself.
    const std::string src = path;
    target = JoinPath(WithSlash(folder), BaseName(src));
    if (target == src || SameFile(src, target))
        return true;
    if (::rename(src.c_str(), target.c_str()) == 0) {
        SyncFolder(DirName(target));
        return true;
    }
    if (errno != EXDEV) {
        if (error)
            *error = std::strerror(errno);
        return false;
    }
    // Another file system: the copy is complete and synced under the target's
    // name before the original goes.
    auto bytes = ReadFileBytes(src);
    if (!bytes) {
        if (error)
            *error = "cannot read " + src;
        return false;
    }
    if (!WriteFileAtomic(target, *bytes, error))
        return false;
    if (::unlink(src.c_str()) != 0) {
        if (error)
            *error = std::strerror(errno);
        // Two complete copies are better than none; the caller reports it.
        return false;
    }
    SyncFolder(DirName(src));
    return true;
}

bool PrepareArchive(Projekt& p, const std::string& archiveFolder, Prompter& prompter) {
    const std::string archive = WithSlash(archiveFolder);
    if (!SameFolder(p.ordner, archive)) {
        const std::string file = BaseName(p.FullPath());
        if (!FindNoCase(archive, file).empty() &&
            prompter.Ask(Message{kCaptionAttention, archivemsg::kNameClash, Icon::Question,
                                 Buttons::YesNo}) != Answer::Yes)
            return false;
    }
    SetMark(p, true);
    if (!DirExists(archive)) {
        prompter.Tell(kCaptionError, archivemsg::kNoFolder, Icon::Error);
        SetMark(p, false);
        return false;
    }
    return true;
}

namespace {

// Files of an archive run in the archive folder, named after its PDF:
// the lock that says which process writes it, and the archived project's
// former PDF, kept aside until the new one has taken its place.
std::string KeptPdf(const std::string& pdf) {
    return DirName(pdf) + "." + BaseName(pdf) + ".keep";
}

LockOwner ArchiveSelf() {
    return CurrentLockOwner(UserName(), ComputerName(), kLockProgram);
}

// What an interrupted run left of the PDF `pdf`: the driver's pages and
// part files go; a kept former PDF comes back when no new one took its place.
void UndoPdfRun(const std::string& pdf) {
    for (const char* ext : {".pages", ".part"}) {
        struct stat st {};
        const std::string f = pdf + ext;
        if (::lstat(f.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            (void)RemoveFile(f);
    }
    const std::string kept = KeptPdf(pdf);
    if (FileExists(kept) && !RenameFile(kept, pdf, true))
        (void)RemoveFile(kept);
}

// The run's hold on one archive PDF: taken before anything is written, so
// another workstation archiving a project of the same name waits its turn,
// and a later start can tell the litter of a killed run from work in progress.
class PdfRun {
public:
    explicit PdfRun(std::string pdf) : pdf_(std::move(pdf)) {}
    ~PdfRun() {
        if (begun_ && !done_)
            Undo();
    }
    // False when another live run holds the PDF.
    bool Begin() {
        LockAttempt at = AcquireProjectLock(pdf_, ArchiveSelf());
        if (at.result == LockAttempt::Held)
            return false;
        lock_ = std::move(at.lock);
        begun_ = true;
        // A run killed before: its leftovers go first.
        if (FileExists(KeptPdf(pdf_)))
            UndoPdfRun(pdf_);
        // The archived project's PDF stays until the new one is complete.
        if (FileExists(pdf_))
            kept_ = RenameFile(pdf_, KeptPdf(pdf_), true);
        return true;
    }
    // Success: the former PDF is no longer needed.
    void Commit() {
        done_ = true;
        if (kept_)
            (void)RemoveFile(KeptPdf(pdf_));
    }
    // Failure: only what this run made goes; the former PDF comes back.
    void Undo() {
        done_ = true;
        (void)RemoveFile(pdf_);
        UndoPdfRun(pdf_);
    }

private:
    std::string pdf_;
    std::unique_ptr<ProjectLock> lock_;
    bool kept_ = false;
    bool begun_ = false;
    bool done_ = false;
};

} // namespace

ArchiveResult WriteArchive(Projekt& p, const ArchiveJob& job, Prompter& prompter) {
    ArchiveResult r;
    PdfRun run(DiskPathFor(WithSlash(job.archiveFolder), p.name + ".pdf"));
    if (!run.Begin()) {
        prompter.Tell(kCaptionAttention, archivemsg::kBusy, Icon::Warning);
        SetMark(p, false);
        return r;
    }
    PdfExportRequest rq;
    rq.mode = PdfMode::Archive;
    rq.programFolder = job.programFolder;
    rq.archiveFolder = WithSlash(job.archiveFolder);
    rq.archiveHouseFile = job.withHouseFile;
    rq.render = job.render;
    rq.pdfA = job.pdfA;
    rq.prompter = &prompter;
    PdfExportResult pdf = ExportPdf(rq, p);
    if (!pdf.ok) {
        SetMark(p, false);
        return r;
    }
    r.pdf = pdf.targetFile;
    Prompter* kept = p.prompter;
    p.prompter = &prompter;
    const bool saved = SaveProjekt(p);
    p.prompter = kept;
    if (!saved) {
        SetMark(p, false);
        return r;
    }
    // The backup the save just made: the project leaves this folder, and no
    // stale copy of it may stay behind as if it were still here.
    const std::string backup = p.BackupPath();
    const bool moves = !SameFolder(p.ordner, rq.archiveFolder);
    std::string error;
    if (!MoveFileInto(p.FullPath(), rq.archiveFolder, r.projectFile, &error)) {
        prompter.Tell(kCaptionError, std::string(archivemsg::kMoveFailed), Icon::Error);
        // The file stays active where it was: the mark goes again, and the PDF.
        if (FileExists(p.FullPath())) {
            SetMark(p, false);
            p.prompter = nullptr;
            SaveProjekt(p);
            p.prompter = kept;
        }
        r.projectFile.clear();
        return r;
    }
    run.Commit();
    if (moves && FileExists(backup))
        (void)RemoveFile(backup);
    r.ok = true;
    return r;
}

void SweepArchiveLeftovers(const std::vector<std::string>& folders) {
    const LockOwner self = ArchiveSelf();
    for (const std::string& f : folders) {
        if (f.empty() || !DirExists(f))
            continue;
        const std::string folder = WithSlash(f);
        std::vector<std::string> tempBases;
        for (const DirEntry& e : ListDir(folder)) {
            const std::string& n = e.name;
            // ".NAME.lock": a lock of a process of this computer that is gone.
            if (e.isFile && n.size() > 6 && n[0] == '.' &&
                n.compare(n.size() - 5, 5, ".lock") == 0) {
                const std::string target = folder + n.substr(1, n.size() - 6);
                auto holder = ReadProjectLock(target);
                if (!holder || JudgeHolder(*holder, self) != LockHolder::Dead)
                    continue;
                // Taken over the safe way, then let go.
                LockAttempt at = AcquireProjectLock(target, self);
                if (at.result != LockAttempt::Taken)
                    continue;
                if (target.size() > 4 &&
                    strcasecmp(target.c_str() + target.size() - 4, ".pdf") == 0)
                    UndoPdfRun(target);
                continue;
            }
            // "NAME.tmp<pid>_<n>": a save that was killed half-way.
            size_t t = n.rfind(".tmp");
            if (e.isFile && t != std::string::npos && t > 0)
                tempBases.push_back(folder + n.substr(0, t));
        }
        std::sort(tempBases.begin(), tempBases.end());
        tempBases.erase(std::unique(tempBases.begin(), tempBases.end()), tempBases.end());
        for (const std::string& b : tempBases)
            SweepStaleTemporaries(b);
    }
}

ToggleOutcome ToggleArchive(const std::string& path, const ToggleJob& job, Prompter& prompter) {
    if (!FileExists(path))
        return ToggleOutcome::Nothing;
    ProjectSummary s = ReadProjectSummary(path);
    if (!s.isProject) {
        prompter.Tell(kCaptionAttention, opsmsg::kNoProject, Icon::Warning);
        return ToggleOutcome::Nothing;
    }
    // Not under the feet of somebody who has it open.
    std::unique_ptr<ProjectLock> lock;
    if (!HoldWhileChanging(path, prompter, lock))
        return ToggleOutcome::Nothing;
    const bool archive = s.archiviert != 1;
    if (archive && !prompter.YesNo(kCaptionAttention, archivemsg::kQuestion))
        return ToggleOutcome::Nothing;

    auto p = NewProjekt(DirName(path));
    p->prompter = &prompter;
    SplitProjectPath(path, p->ordner, p->name, p->endung);
    LoadOptions opt;
    opt.formFolder = job.formFolder;
    opt.reImport = true;
    opt.adoptVariables = false;
    if (!LoadProjekt(*p, path, opt))
        return ToggleOutcome::Nothing;

    if (archive) {
        if (NeedsConversionBeforeArchive(p->version)) {
            prompter.Tell(kCaptionAttention, archivemsg::kConvertFirst, Icon::Warning);
            return ToggleOutcome::Nothing;
        }
        // A missing archive folder stops here: a marked file without its PDF
        // could be neither shown nor opened.
        if (!PrepareArchive(*p, job.archive.archiveFolder, prompter))
            return ToggleOutcome::Nothing;
        ArchiveJob aj = job.archive;
        // The project is not the open one: its own margins and variables.
        aj.render.margins = Margins{p->randLinks, p->randRechts, p->randOben, p->randUnten};
        if (p->eigeneVariablen)
            aj.render.variables = *p->eigeneVariablen;
        ArchiveResult r = WriteArchive(*p, aj, prompter);
        return r.ok ? ToggleOutcome::Archived : ToggleOutcome::Nothing;
    }

    if (DirExists(p->ordner)) {
        const std::string pdf = PdfBeside(*p);
        if (FileExists(pdf))
            ::unlink(pdf.c_str());
    }
    SetMark(*p, false);
    if (!SaveProjekt(*p))
        return ToggleOutcome::Nothing;
    return ToggleOutcome::TakenBack;
}

ArchiveViewer& ArchivedPdfViewer() {
    static ArchiveViewer viewer{
        std::string(),
        [](const std::string& program, const std::vector<std::string>& args,
           const std::string& workingFolder) {
            QStringList list;
            for (const std::string& a : args)
                list << QFile::decodeName(QByteArray::fromStdString(a));
            // An argument list: no shell ever sees the path.
            return QProcess::startDetached(
                QFile::decodeName(QByteArray::fromStdString(program)), list,
                QFile::decodeName(QByteArray::fromStdString(workingFolder)));
        },
        1000};
    return viewer;
}

bool ArchivedPdfViewable(const std::string& pdfPath) {
    if (!FileExists(pdfPath))
        return false;
    return !ArchivedPdfViewer().program.empty() || !RegisteredProgram(".pdf").empty();
}

bool ShowArchivedProject(const std::string& pdfPath, const std::string& archiveFolder) {
    ArchiveViewer& v = ArchivedPdfViewer();
    if (!v.launch)
        return false;
    if (v.delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(v.delayMs));
    std::string program = v.program;
    if (program.empty()) {
        const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        program = opener.isEmpty() ? std::string("xdg-open") : PathFromQt(opener);
    }
    std::string work = WithSlash(archiveFolder);
    if (!DirExists(work))
        work = DirName(pdfPath);
    return v.launch(program, {pdfPath}, work);
}

} // namespace plavoro
