#pragma once
// Operations on whole projects: new (also from a template or as a template),
// open, save, save as, close, and the operations on the form list: remove,
// swap, copy, paste, add the house file. One project is open at a time; the
// form clipboard survives closing and opening projects.
#include "project/projectlock.h"
#include "project/projekt.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plavoro {

class Prompter;
class SettingsStore;
struct AppState;

inline constexpr const char* kTemplateNone = "(keine)";
inline constexpr const char* kTemplateStandard = "Standard";

struct NewProjectArgs {
    std::string name; // CP1252
    std::string remark;
    std::string stateTemplate = kTemplateStandard;   // "(keine)", "Standard" or a file name
    std::string generalTemplate = kTemplateStandard; // the same for the general sets
    std::string stateCode;
    bool asTemplate = false;
    bool withHouseFile = false;
};

class ProjectSession {
public:
    ProjectSession(AppState& app, const SettingsStore& store, Prompter& prompter);
    ~ProjectSession();

    Projekt* project() { return project_.get(); }
    const Projekt* project() const { return project_.get(); }
    bool isOpen() const { return project_ != nullptr; }
    // The open project is somebody else's (its lock is held elsewhere): it is
    // shown and may be saved under another name, not saved over.
    bool readOnly() const { return project_ != nullptr && readOnly_; }
    // The lock of the open project, when this session holds one.
    const ProjectLock* lock() const { return lock_.get(); }
    // The program name written into lock files.
    std::string lockProgram = kLockProgram;
    // Off where the caller holds the lock of what it writes itself.
    bool takeLocks = true;

    // Asks for another path when a project of the same name exists and the
    // user chose Cancel; empty when that dialog is cancelled. Set by the window.
    std::function<std::string(const std::string& startPath)> askSavePath;
    // Shows the PDF of an archived project; false when no program started.
    std::function<bool(const std::string& pdfPath)> openArchivedPdf;

    // True when `name` holds none of * / : < > ? \ |.
    static bool ValidProjectName(const std::string& name);
    // The names offered as templates for a state: "(keine)", "Standard", then
    // the ".PJT" files of the template folder whose summary names the state
    // (without the file named like the state code), by their names.
    std::vector<std::string> TemplateChoices(const std::string& stateCode) const;
    std::string TemplatePath(const std::string& choice, const std::string& standardName) const;

    bool NewProject(const NewProjectArgs& a);
    bool OpenProject(std::string path);
    bool SaveProject();
    bool SaveProjectAs(const std::string& path);
    void CloseProject();

    bool RemoveForm(int position);
    bool SwapForms(int position);
    void CopyForms(const std::vector<int>& positions);
    bool PasteForms();
    size_t clipboardSize() const { return clipboard_.size(); }
    // Appends the house-file forms of set 8; `ask` poses the question first.
    bool AddHouseFile(bool ask);

    // Pages and value records of forms added to `p`, from its form set.
    FormSpecSource SpecSource(const Projekt& p) const;

private:
    // Asks to save a modified open project; false when the user cancels.
    bool SaveQuestion(const char* text);
    std::unique_ptr<Projekt> MakeProject() const;
    // Saves the open project with the print margins in use; refused while it
    // is read-only or when somebody else has taken its lock.
    bool SaveOpenProject();
    // Writes it without those checks.
    bool WriteOpenProject();
    // Makes `p` the open project: its variables and print margins become the
    // program's.
    void BecomeOpen(std::unique_ptr<Projekt> p);
    // This process as the holder of a new lock.
    LockOwner Self() const;
    // The lock for opening `path`: taken, or asked about when somebody else
    // holds it. False when the user chose to open nothing.
    bool LockForOpening(const std::string& path, std::unique_ptr<ProjectLock>& lock,
                        bool& readOnly);
    // The lock for writing a project to `path` (new project, save as): true
    // when it is ours (or no lock file can be written there); `lock` receives
    // a lock newly taken.
    bool LockForWriting(const std::string& path, std::unique_ptr<ProjectLock>& lock);
    // A read-only project whose holder has gone and whose file nobody changed
    // since it was read becomes writable again.
    bool LeaveReadOnly();

    AppState& app_;
    const SettingsStore& store_;
    Prompter& prompter_;
    std::unique_ptr<Projekt> project_;
    std::unique_ptr<ProjectLock> lock_;
    bool readOnly_ = false;
    // The file as it was when a read-only project was read: size, time, inode.
    std::string loadedStamp_;
    std::vector<FormListe> clipboard_;
};

// A message with the holder's user, computer and time put in for its three "%s".
std::string LockMessage(const char* text, const LockOwner& holder);

// Splits a path into folder (with "/"), name and extension (with its dot).
void SplitProjectPath(const std::string& path, std::string& folder, std::string& name,
                      std::string& ext);

namespace opsmsg {
extern const char* const kInvalidName;
extern const char* const kSameName;
extern const char* const kSameNameTemplate;
extern const char* const kOldChanged;
extern const char* const kCurrentChanged;
extern const char* const kNoProject;
extern const char* const kMissing;
extern const char* const kHouseFileQuestion;
extern const char* const kStammNoCopy;
extern const char* const kPasteOtherState;
extern const char* const kLocked;
extern const char* const kBreakLock;
extern const char* const kLockedNoReplace;
extern const char* const kReadOnlySave;
extern const char* const kLockLost;
} // namespace opsmsg

} // namespace plavoro
