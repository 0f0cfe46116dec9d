/*
 * Runs the project session: opening, creating, saving under another name and closing a project,
 * and editing its form list, while keeping the open project's lock file in step. ProjectSession
 * holds the open project (project_), its lock (lock_), whether it is open read-only (readOnly_)
 * and, for a read-only project, a stamp of the file as it was loaded (loadedStamp_).
 * LockForOpening and LockForWriting turn AcquireProjectLock's results into prompts, and saving
 * first checks that the lock still names this holder. A new or loaded project replaces the open
 * one only once SaveQuestion lets it, and BecomeOpen then hands its margins and variables to the
 * program state.
 */
#include "project/projectops.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "appcore/states.h"
#include "catalogue/catalogue.h"
#include "catalogue/feldpos.h"
#include "catalogue/lawlinks.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "platform/sysinfo.h"
#include "project/housefile.h"
#include "project/identnumbers.h"
#include "project/projectfile.h"
#include "survey/ident.h"

#include <sys/stat.h>

#include <algorithm>

namespace plavoro {

namespace opsmsg {
// Texts shown by the session, in CP1252 with byte escapes; each lock text holds three "%s" for
// user, computer and since, which only LockMessage fills.
const char* const kInvalidName =
    "Der Projektname enth\xE4lt ung\xFCltige Zeichen, Projekt kann nicht gespeichert werden.";
const char* const kSameName =
    "Projekt mit gleichem Namen vorhanden\n\nWeiter ?\n\n(mit 'Abbruch' Projekt umbenenen)";
const char* const kSameNameTemplate =
    "Projektvorlage mit gleichem Namen vorhanden\nWeiter ?\n\n( mit Abbrechen Vorlage umbenenen )";
const char* const kOldChanged = "Altes Projekt wurde ge\xE4ndert.\nSpeichern ?";
const char* const kCurrentChanged = "Aktuelles Projekt wurde ge\xE4ndert.\nSpeichern ?";
const char* const kNoProject = "Datei ist keine Orv-Projektdatei !\nBitte andere Datei w\xE4hlen !";
const char* const kMissing = "Datei ist nicht vorhanden !\nBitte andere Datei w\xE4hlen !";
const char* const kHouseFileQuestion =
    "Diesem Projekt wurde noch keine Hausakte hinzugef\xFCgt!\nSoll diese nun in das Projekt "
    "integriert werden?";
const char* const kStammNoCopy = "Stammdaten-Formular kann nicht kopiert werden !";
// PasteForms fills the "%i" with the clipboard position and the "%s" with the form's recorded
// origin, each by a single replace.
const char* const kPasteOtherState =
    "%i. Formular aus Zwischenablage kann nicht in Projekt eingef\xFCgt werden, da es aus einem "
    "anderen Bundesland stammt!\n\nHerkunft: %s";
// The literal is split after each "\xF6" because a hex escape takes every hex digit that follows,
// so "\xF6ffnen" would not parse as intended.
const char* const kLocked = "Das Projekt wird bereits von %s auf %s bearbeitet (seit "
                            "%s).\n\nSchreibgesch\xFCtzt \xF6"
                            "ffnen?";
const char* const kBreakLock =
    "Die Sperre von %s auf %s (seit %s) aufheben und das Projekt zum Bearbeiten \xF6"
    "ffnen?\n\n"
    "Nur wenn das Projekt dort sicher nicht mehr ge\xF6"
    "ffnet ist (etwa nach einem Absturz), "
    "sonst gehen \xC4nderungen verloren.";
const char* const kLockedNoReplace =
    "Das Projekt wird bereits von %s auf %s bearbeitet (seit %s).\n\nEs kann nicht ersetzt "
    "werden.";
const char* const kReadOnlySave =
    "Das Projekt ist schreibgesch\xFCtzt ge\xF6"
    "ffnet und kann nicht gespeichert werden.\n\n"
    "\xC4nderungen lassen sich mit \"Speichern unter\" unter einem anderen Namen sichern.";
const char* const kLockLost =
    "Die Sperre des Projekts wurde von %s auf %s aufgehoben (seit %s).\n\nDas Projekt ist "
    "jetzt schreibgesch\xFCtzt ge\xF6"
    "ffnet; \xC4nderungen lassen sich mit \"Speichern unter\" "
    "unter einem anderen Namen sichern.";
} // namespace opsmsg

// Fills the first three "%s" of text with user, computer and since, in that order; a text with
// fewer leaves the later values unused. The search resumes after each inserted value, so a name
// that itself contains "%s" is not replaced again: "von %s auf %s" with MEIER and PC1 gives "von
// MEIER auf PC1".
std::string LockMessage(const char* text, const LockOwner& holder) {
    // Replaced in place, never through printf: the names come from a file.
    std::string out = text;
    size_t at = 0;
    for (const std::string& v :
         {LockHolderUser(holder), LockHolderComputer(holder), LockHolderSince(holder)}) {
        at = out.find("%s", at);
        if (at == std::string::npos)
            break;
        out.replace(at, 2, v);
        at += v.size();
    }
    return out;
}

namespace {

// What tells whether a file was written since: device, inode, size, time.
std::string FileStamp(const std::string& path) {
    // An empty stamp means stat failed; LeaveReadOnly refuses to leave read-only when the loaded
    // stamp is empty, and any later stamp differs from it. A stamp reads like
    // "2049:1234:5120:17.5", and a change in any part counts as a rewrite.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::string();
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
           std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

} // namespace

// Folder comes from the slash path as given, while name and extension come from the base name
// after ModelName. The last dot splits them: "Haus.A.PRJ" gives "Haus.A" and ".PRJ", while ".PRJ"
// or "Haus" keep the whole as the name with no extension.
void SplitProjectPath(const std::string& path, std::string& folder, std::string& name,
                      std::string& ext) {
    std::string p = ToSlashes(path);
    folder = DirName(p);
    // The folder stays a disk path; name and extension become model text.
    std::string file = ModelName(BaseName(p));
    size_t dot = file.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        name = file;
        ext.clear();
    } else {
        name = file.substr(0, dot);
        ext = file.substr(dot);
    }
}

ProjectSession::ProjectSession(AppState& app, const SettingsStore& store, Prompter& prompter)
    : openArchivedPdf(&OpenWithDesktop), app_(app), store_(store), prompter_(prompter) {}

ProjectSession::~ProjectSession() = default;

// Only an empty name and the characters listed below are refused; dots and spaces pass.
bool ProjectSession::ValidProjectName(const std::string& name) {
    if (name.empty())
        return false;
    return name.find_first_of("*/:<>?\\|") == std::string::npos;
}

// Every project made here reports through the session's prompter.
std::unique_ptr<Projekt> ProjectSession::MakeProject() const {
    auto p = NewProjekt(app_.projectFolder);
    p->prompter = &prompter_;
    return p;
}

// A project without a form-set folder of its own uses the program's.
FormSpecSource ProjectSession::SpecSource(const Projekt& p) const {
    std::string folder = p.formSetFolder.empty() ? app_.formSetFolder : p.formSetFolder;
    return ScanSource(folder, p.land, &prompter_);
}

// The list always starts with the "none" and "standard" choices, then the sorted stems of ".PJT"
// files whose summary is a project of that state. A file named exactly after the state code is
// left out, and the size check keeps at least one character before ".PJT".
std::vector<std::string> ProjectSession::TemplateChoices(const std::string& stateCode) const {
    std::vector<std::string> out{kTemplateNone, kTemplateStandard};
    std::vector<std::string> names;
    for (const DirEntry& e : ListDir(app_.templateFolder)) {
        // Offered by their model names; TemplatePath finds the file again.
        std::string file = ModelName(e.name);
        if (file.size() < 5 || !Cp1252EqualNoCase(file.substr(file.size() - 4), ".PJT"))
            continue;
        std::string stem = file.substr(0, file.size() - 4);
        if (Cp1252EqualNoCase(stem, stateCode))
            continue;
        ProjectSummary s = ReadProjectSummary(JoinPath(app_.templateFolder, e.name));
        if (s.isProject && Cp1252EqualNoCase(s.land, stateCode))
            names.push_back(stem);
    }
    std::sort(names.begin(), names.end());
    out.insert(out.end(), names.begin(), names.end());
    return out;
}

// Returns an empty path for no template. "Standard" is looked up as standardName.PJT under the
// program's VORLAGEN folder, any other choice in the template folder; when no file matches without
// regard to case, the path it would have is returned.
std::string ProjectSession::TemplatePath(const std::string& choice,
                                         const std::string& standardName) const {
    if (choice.empty() || choice == kTemplateNone)
        return std::string();
    if (choice == kTemplateStandard) {
        std::string found = FindNoCase(app_.programFolder, "VORLAGEN/" + standardName + ".PJT");
        return found.empty() ? DiskPathFor(app_.programFolder + "VORLAGEN/", standardName + ".PJT")
                             : found;
    }
    std::string found = FindNoCase(app_.templateFolder, choice + ".PJT");
    return found.empty() ? DiskPathFor(app_.templateFolder, choice + ".PJT") : found;
}

// True means the open project may be replaced: nothing open, nothing changed, No (changes dropped)
// or Yes with a successful save. Cancel or a failed save gives false.
bool ProjectSession::SaveQuestion(const char* text) {
    if (!project_ || !project_->IsModified())
        return true;
    Answer a =
        prompter_.Ask(Message{kCaptionAttention, text, Icon::Question, Buttons::YesNoCancel});
    if (a == Answer::Cancel)
        return false;
    // A failed save keeps the changed project open: nothing may replace it.
    if (a == Answer::Yes && !SaveOpenProject())
        return false;
    return true;
}

// User and computer set in the program are upper-cased; when unset, the system's names are used.
LockOwner ProjectSession::Self() const {
    return CurrentLockOwner(app_.user.empty() ? UserName() : Cp1252Upper(app_.user),
                            app_.computer.empty() ? ComputerName() : Cp1252Upper(app_.computer),
                            lockProgram);
}

// False stops the open. True comes with a lock, with readOnly set, or with neither when locks are
// off or no lock file can be written. A held lock offers read-only first; after No, only a holder
// that is not Alive may be broken, and only after a second confirmation.
bool ProjectSession::LockForOpening(const std::string& path, std::unique_ptr<ProjectLock>& lock,
                                    bool& readOnly) {
    readOnly = false;
    if (!takeLocks)
        return true;
    LockAttempt at = AcquireProjectLock(path, Self());
    if (at.result == LockAttempt::Taken) {
        lock = std::move(at.lock);
        return true;
    }
    // A folder where no lock file can be written (a read-only share) opens as
    // before; saving there fails with its own message.
    if (at.result == LockAttempt::NoLock)
        return true;
    if (prompter_.Ask(Message{kCaptionAttention, LockMessage(opsmsg::kLocked, at.holder),
                              Icon::Question, Buttons::YesNo}) == Answer::Yes) {
        readOnly = true;
        return true;
    }
    // A running process of this computer keeps its lock; one that cannot be
    // checked (another computer) may have crashed: the user may break it.
    if (at.state == LockHolder::Alive ||
        !prompter_.YesNo(kCaptionAttention, LockMessage(opsmsg::kBreakLock, at.holder),
                         Icon::Warning))
        return false;
    // Even with breakLock the attempt can come back Held, and then the open ends with a message. A
    // NoLock result leaves lock empty and opens writable.
    at = AcquireProjectLock(path, Self(), true);
    if (at.result == LockAttempt::Held) {
        prompter_.Tell(kCaptionAttention, LockMessage(opsmsg::kLockedNoReplace, at.holder),
                       Icon::Warning);
        return false;
    }
    lock = std::move(at.lock);
    return true;
}

// The lock this session already holds for that file is enough. A NoLock result also returns true
// with lock left empty; only a Held lock stops the write, with a message and no offer of
// read-only.
bool ProjectSession::LockForWriting(const std::string& path, std::unique_ptr<ProjectLock>& lock) {
    if (!takeLocks || (lock_ && lock_->path() == LockFilePath(path)))
        return true;
    LockAttempt at = AcquireProjectLock(path, Self());
    if (at.result == LockAttempt::Held) {
        prompter_.Tell(kCaptionAttention, LockMessage(opsmsg::kLockedNoReplace, at.holder),
                       Icon::Warning);
        return false;
    }
    lock = std::move(at.lock);
    return true;
}

// A read-only project turns writable only if its file is unchanged since loading and its lock can
// now be taken. The stamp is compared again after taking the lock; on a mismatch, `at` goes out of
// scope and its ProjectLock releases the lock file just taken.
bool ProjectSession::LeaveReadOnly() {
    const std::string path = project_->FullPath();
    if (loadedStamp_.empty() || FileStamp(path) != loadedStamp_)
        return false;
    LockAttempt at = AcquireProjectLock(path, Self());
    if (at.result != LockAttempt::Taken)
        return false;
    // The holder may have saved just before it let go.
    if (FileStamp(path) != loadedStamp_)
        return false;
    lock_ = std::move(at.lock);
    readOnly_ = false;
    loadedStamp_.clear();
    return true;
}

// Order matters: read-only is resolved first, then the held lock is verified, and only then is the
// file written.
bool ProjectSession::SaveOpenProject() {
    if (!project_)
        return false;
    if (readOnly_ && !LeaveReadOnly()) {
        prompter_.Tell(kCaptionAttention, opsmsg::kReadOnlySave, Icon::Warning);
        return false;
    }
    if (lock_) {
        // Somebody broke our lock and works on the project now: our save
        // would destroy that work.
        if (std::optional<LockOwner> other = lock_->Check()) {
            // Dropping our ProjectLock leaves the other holder's file, since release removes only
            // a file that still names us; the project stays open read-only, and the cleared stamp
            // keeps LeaveReadOnly from making it writable again.
            lock_.reset();
            readOnly_ = true;
            loadedStamp_.clear();
            prompter_.Tell(kCaptionAttention, LockMessage(opsmsg::kLockLost, *other),
                           Icon::Warning);
            return false;
        }
    }
    return WriteOpenProject();
}

// Writes with no lock or read-only checks; SaveOpenProject does those, and SaveProjectAs calls
// this directly for a file it has just locked.
bool ProjectSession::WriteOpenProject() {
    // The file keeps the print margins in use and the program's variables.
    project_->randLinks = app_.randLinks;
    project_->randRechts = app_.randRechts;
    project_->randOben = app_.randOben;
    project_->randUnten = app_.randUnten;
    return SaveProjekt(*project_);
}

// project_ must be set before its variables are adopted, and the program's margins then follow the
// loaded ones.
void ProjectSession::BecomeOpen(std::unique_ptr<Projekt> p) {
    project_ = std::move(p);
    AdoptProjectVariables(*project_);
    app_.randLinks = project_->randLinks;
    app_.randRechts = project_->randRechts;
    app_.randOben = project_->randOben;
    app_.randUnten = project_->randUnten;
    // The law-text links follow the state of the open project.
    LawLinks().LoadForState(DatabaseFolder(store_), project_->land);
}

// A project is built off to the side and saved under its own lock before SaveQuestion lets it
// replace the open one. An existing file of the same name is asked about: No aborts, Cancel keeps
// the build going and asks for another name at the end.
bool ProjectSession::NewProject(const NewProjectArgs& a) {
    if (!ValidProjectName(a.name)) {
        prompter_.Tell("Fehler", opsmsg::kInvalidName, Icon::Error);
        return false;
    }
    auto p = MakeProject();
    // A new project starts with the print margins in use.
    p->randLinks = app_.randLinks;
    p->randRechts = app_.randRechts;
    p->randOben = app_.randOben;
    p->randUnten = app_.randUnten;
    p->name = a.name;
    // The remark is cut to at most kMaxProjectRemark characters.
    p->bemerkung = a.remark.substr(0, std::min<size_t>(a.remark.size(), kMaxProjectRemark));
    p->land = a.stateCode;
    p->ersteller = Cp1252Upper(app_.user);
    p->katalog.Load(p->formSetFolder, p->land);

    std::string stateTemplate = TemplatePath(a.stateTemplate, a.stateCode);
    p->vorlagen[0] = TextFromPath(stateTemplate);
    std::string stamp = store_.Get(Key::STEMPEL_DATEI);
    if (!stamp.empty() && FileExists(PathFromText(stamp))) {
        p->stempel = std::make_unique<GrafikListe>();
        p->stempel->name = stamp;
    }
    if (app_.anyGeneralSetOffered)
        p->vorlagen[1] = TextFromPath(TemplatePath(a.generalTemplate, "ALL"));

    p->ordner = a.asTemplate ? app_.templateFolder : app_.projectFolder;
    p->endung = a.asTemplate ? ".PJT" : ".PRJ";
    if (!p->ordner.empty() && p->ordner.back() != '/')
        p->ordner.push_back('/');

    bool rename = false;
    std::string target = p->FullPath();
    if (FileExists(target)) {
        Answer ans = prompter_.Ask(
            Message{kCaptionAttention, a.asTemplate ? opsmsg::kSameNameTemplate : opsmsg::kSameName,
                    Icon::Question, Buttons::YesNoCancel});
        if (ans == Answer::No)
            return false;
        if (ans == Answer::Cancel)
            rename = true;
    }

    // A named template carries forms and values; "Standard" is the master-data
    // form alone (plus the house file when asked for).
    bool fromTemplate = !stateTemplate.empty() && a.stateTemplate != kTemplateStandard;
    if (fromTemplate) {
        auto t = MakeProject();
        LoadOptions opt;
        opt.formFolder = app_.formFolder;
        std::vector<int> identForms;
        // Positions of forms that carry an identification remark are collected for
        // AssignIdentNumbers.
        opt.identRemark = [&identForms](int position, const std::string&) {
            identForms.push_back(position);
        };
        // The template's variables are the new project's, not yet the program's.
        opt.adoptVariables = false;
        if (!LoadProjekt(*t, stateTemplate, opt))
            return false;
        t->name = p->name;
        t->endung = p->endung;
        t->ordner = p->ordner;
        // The template's own remark stays unless a new one was typed, and its stamp only when it
        // has none.
        t->bemerkung = p->bemerkung.empty() ? t->bemerkung : p->bemerkung;
        t->ersteller = p->ersteller;
        t->vorlagen = p->vorlagen;
        if (p->stempel && !t->stempel)
            t->stempel = std::move(p->stempel);
        t->erstellt = NowText();
        t->randLinks = p->randLinks;
        t->randRechts = p->randRechts;
        t->randOben = p->randOben;
        t->randUnten = p->randUnten;
        // Survey forms of the new project get numbers of their own, issued in
        // the new project's name.
        AssignIdentNumbers(*t, identForms, true);
        p = std::move(t);
        // AddHouseFile works on project_, so the new project is swapped in for the call and the
        // open one put back afterwards; false means it does not ask.
        if (a.withHouseFile && !p->HasHouseFile()) {
            std::unique_ptr<Projekt> keep = std::move(project_);
            project_ = std::move(p);
            AddHouseFile(false);
            p = std::move(project_);
            project_ = std::move(keep);
        }
    } else {
        // Index 0 holds the flag for the project's state, indices 1 to 13 those of SetCode(1) to
        // SetCode(13), all read with "false" as the default.
        std::array<bool, 14> enabled{};
        enabled[0] = store_.ReadSettingFlag("LAENDER", a.stateCode, "false", true);
        for (int s = 1; s <= 13; ++s)
            enabled[static_cast<size_t>(s)] =
                store_.ReadSettingFlag("LAENDER", SetCode(s), "false", true);
        p->SetEnabledSets(enabled);
        p->AddPendingForm(0, 99, 2);
        // Same swap as above: AddHouseFile and SyncForms run on project_ while the open project
        // waits in keep.
        std::unique_ptr<Projekt> keep = std::move(project_);
        project_ = std::move(p);
        if (a.withHouseFile)
            AddHouseFile(false);
        project_->SyncForms(SpecSource(*project_));
        p = std::move(project_);
        project_ = std::move(keep);
    }

    // The chosen path is split like any other; no callback or an empty choice aborts, a missing
    // extension gets the default for project or template, and the new name is validated again.
    if (rename) {
        std::string chosen = askSavePath ? askSavePath(p->FullPath()) : std::string();
        if (chosen.empty())
            return false;
        SplitProjectPath(chosen, p->ordner, p->name, p->endung);
        if (p->endung.empty())
            p->endung = a.asTemplate ? ".PJT" : ".PRJ";
        if (!ValidProjectName(p->name)) {
            prompter_.Tell("Fehler", opsmsg::kInvalidName, Icon::Error);
            return false;
        }
    }
    p->erstellt = NowText();
    // The project date is the first ten characters of the creation text.
    p->projektDatumText = p->erstellt.substr(0, 10);
    // A file of that name that somebody has open is not replaced.
    std::unique_ptr<ProjectLock> newLock;
    // The file is locked before it is written, so a target that somebody else has open is not
    // overwritten.
    if (!LockForWriting(p->FullPath(), newLock))
        return false;
    // Saved here, the new project counts as unchanged: a later save would
    // otherwise put it over the backup of the project it replaced.
    const bool saved = SaveProjekt(*p);

    // The new file is already written when the open project is asked about; Cancel here leaves it
    // on disk and drops newLock, which releases its lock file.
    if (!SaveQuestion(opsmsg::kOldChanged))
        return false;
    BecomeOpen(std::move(p));
    // A new lock replaces the old one. Without one (locks off, NoLock, or the file was already
    // ours), lock_ stays only when it is the lock of the new file; otherwise it is dropped.
    if (newLock || (lock_ && lock_->path() != LockFilePath(project_->FullPath())))
        lock_ = std::move(newLock);
    readOnly_ = false;
    project_->CountPages();
    // A project that could not be saved is marked changed, so a later save writes it.
    if (!saved)
        project_->MarkModified();
    return true;
}

bool ProjectSession::OpenProject(std::string path) {
    path = ToSlashes(path);
    std::string folder, name, ext;
    SplitProjectPath(path, folder, name, ext);
    // A name typed without extension finds NAME.PRJ without regard to case, or gets ".PRJ" added,
    // before the existence check.
    if (!FileExists(path) && ext.empty()) {
        std::string found = FindNoCase(folder.empty() ? "." : folder, name + ".PRJ");
        path = found.empty() ? path + ".PRJ" : found;
    }
    if (!FileExists(path)) {
        prompter_.Tell(kCaptionAttention, opsmsg::kMissing, Icon::Warning);
        return false;
    }
    ProjectSummary s = ReadProjectSummary(path);
    if (s.magic != "ORV") {
        prompter_.Tell(kCaptionAttention, opsmsg::kNoProject, Icon::Warning);
        return false;
    }
    auto p = MakeProject();
    SplitProjectPath(path, p->ordner, p->name, p->endung);
    // The open project opened again keeps the lock this session holds.
    const bool sameLock = lock_ && lock_->path() == LockFilePath(path);
    std::unique_ptr<ProjectLock> lock;
    bool readOnly = false;
    if (!sameLock && !LockForOpening(path, lock, readOnly))
        return false;
    if (!SaveQuestion(opsmsg::kCurrentChanged))
        return false;
    LoadOptions opt;
    opt.formFolder = app_.formFolder;
    opt.adoptVariables = false;
    opt.openArchived = openArchivedPdf;
    std::vector<int> identForms;
    opt.identRemark = [&identForms](int position, const std::string&) {
        identForms.push_back(position);
    };
    // The stamp is taken before loading, so a write by the holder during the load makes
    // LeaveReadOnly refuse later.
    const std::string stamp = readOnly ? FileStamp(path) : std::string();
    // When loading fails, the open project stays, and the local lock is released as it goes out of
    // scope.
    if (!LoadProjekt(*p, path, opt))
        return false;
    AssignIdentNumbers(*p, identForms, false);
    BecomeOpen(std::move(p));
    if (!sameLock) {
        lock_ = std::move(lock);
        readOnly_ = readOnly;
        loadedStamp_ = stamp;
    }
    return true;
}

bool ProjectSession::SaveProject() {
    return SaveOpenProject();
}

// The project's name is changed before saving and put back when the save fails. Onto its own
// locked file this is an ordinary save with all its checks; onto another file only that file's
// lock is needed, and once written the old lock is released and read-only ends.
bool ProjectSession::SaveProjectAs(const std::string& path) {
    if (!project_)
        return false;
    std::string folder, name, ext;
    SplitProjectPath(path, folder, name, ext);
    if (!ValidProjectName(name)) {
        prompter_.Tell("Fehler", opsmsg::kInvalidName, Icon::Error);
        return false;
    }
    // Only a successful save moves the project to its new name.
    std::string oldFolder = project_->ordner, oldName = project_->name, oldExt = project_->endung;
    project_->ordner = folder.empty() ? oldFolder : folder;
    project_->name = name;
    // A name typed without extension is saved as a project file.
    project_->endung = ext.empty() ? ".PRJ" : ext;
    // The new file is locked before it is written; once it is, the old
    // project's lock goes and the project is no longer read-only.
    std::unique_ptr<ProjectLock> newLock;
    const bool sameLock = lock_ && lock_->path() == LockFilePath(project_->FullPath());
    // Onto its own file it is a save; a new file needs only its own lock.
    if (sameLock ? SaveOpenProject()
                 : LockForWriting(project_->FullPath(), newLock) && WriteOpenProject()) {
        // A new file written without a lock (locks off or NoLock) leaves lock_ empty, which also
        // releases the old project's lock.
        if (!sameLock) {
            lock_ = std::move(newLock);
            readOnly_ = false;
            loadedStamp_.clear();
        }
        return true;
    }
    project_->ordner = oldFolder;
    project_->name = oldName;
    project_->endung = oldExt;
    return false;
}

// Dropping lock_ releases the lock file when it still names this holder.
void ProjectSession::CloseProject() {
    project_.reset();
    lock_.reset();
    readOnly_ = false;
    loadedStamp_.clear();
}

// Position 0 is never removed; valid positions run from 1 to formCount() - 1, and the list is
// rebuilt from the form specs afterwards.
bool ProjectSession::RemoveForm(int position) {
    if (!project_ || position <= 0 || position >= project_->formCount())
        return false;
    if (!project_->MarkForRemoval(position))
        return false;
    project_->SyncForms(SpecSource(*project_));
    project_->MarkModified();
    return true;
}

bool ProjectSession::SwapForms(int position) {
    // Both the position and the next one must exist, and position 0 never moves: with five forms,
    // positions 1 to 3 are accepted.
    if (!project_ || position < 1 || position + 1 >= project_->formCount())
        return false;
    project_->SwapForms(position);
    return true;
}

// The clipboard is emptied even when no form ends up copied. Each copy records its origin, the set
// code for sets 1 to 19 or else the project's state, so PasteForms can refuse forms from another
// state.
void ProjectSession::CopyForms(const std::vector<int>& positions) {
    if (!project_)
        return;
    clipboard_.clear();
    for (int pos : positions) {
        const FormListe* f = project_->FindForm(pos);
        if (!f)
            continue;
        if (pos == 0) {
            prompter_.Tell(kCaptionAttention, opsmsg::kStammNoCopy, Icon::Warning);
            continue;
        }
        FormListe copy = *f;
        copy.satzName = (f->satz >= 1 && f->satz <= 19) ? SetCode(f->satz) : project_->land;
        clipboard_.push_back(std::move(copy));
    }
}

// Forms are queued in clipboard order, and i counts every entry, rejected ones included, so
// messages name the clipboard position. A failed AddPendingForm stops the rest; SyncForms then
// appends the accepted forms, whose pages, remark, flags and value are copied over in the same
// order.
bool ProjectSession::PasteForms() {
    if (!project_ || clipboard_.empty())
        return false;
    std::vector<const FormListe*> accepted;
    int i = 0;
    for (const FormListe& f : clipboard_) {
        ++i;
        std::string need = (f.satz >= 1 && f.satz <= 19) ? SetCode(f.satz) : project_->land;
        if (!Cp1252EqualNoCase(f.satzName, need)) {
            std::string text = opsmsg::kPasteOtherState;
            size_t at = text.find("%i");
            text.replace(at, 2, std::to_string(i));
            at = text.find("%s");
            text.replace(at, 2, f.satzName);
            prompter_.Tell(kCaptionError, text, Icon::Warning);
            continue;
        }
        if (!project_->AddPendingForm(f.satz, f.nummer, f.pageCount()))
            break;
        accepted.push_back(&f);
    }
    if (accepted.empty())
        return false;
    size_t before = project_->formen().size();
    project_->SyncForms(SpecSource(*project_));
    size_t added = project_->formen().size() - before;
    // The new forms stand at the end, in the order they were pasted.
    for (size_t k = 0; k < added && k < accepted.size(); ++k) {
        FormListe* dst = project_->FindForm(static_cast<int>(before + k));
        const FormListe* src = accepted[k];
        if (!dst)
            continue;
        dst->seiten = src->seiten;
        dst->definedPages = src->definedPages;
        dst->bemerkung = src->bemerkung;
        dst->flags = src->flags;
        dst->wert32 = src->wert32;
        // A pasted survey form must not carry the number of its original.
        if (src->wert32 > 0)
            ReissueIdentNumbers(*project_, {static_cast<int>(before + k)});
    }
    project_->RebuildTable();
    project_->MarkModified();
    return added > 0;
}

// Returns whether the project has at least two forms afterwards. It is marked changed only when it
// already had two forms before the forms are synced.
bool ProjectSession::AddHouseFile(bool ask) {
    if (!project_ || project_->HasHouseFile())
        return false;
    if (ask && !prompter_.YesNo(kCaptionAttention, opsmsg::kHouseFileQuestion))
        return false;
    AppendHouseOutline(*project_);
    if (project_->formCount() >= 2)
        project_->MarkModified();
    project_->SyncForms(SpecSource(*project_));
    return project_->formCount() >= 2;
}

} // namespace plavoro
