#pragma once
// The update dialog TCbCheckUpdate, the automatic check at the first
// activation of the main window and the start of the update program.
#include "net/updatecheck.h"

#include <QDialog>
#include <QTimer>

#include <functional>
#include <string>

class QLabel;
class QPushButton;
class QThread;

namespace plavoro {

class Prompter;
class SettingsStore;

// What the update check needs: where the server is and what is installed.
struct UpdateCheckInput {
    HttpTarget target;
    std::string lastUpdate; // PLUPDATE / LASTUPDATE
    static UpdateCheckInput FromSettings(const SettingsStore& store);
};

class TCbCheckUpdate : public QDialog {
    Q_OBJECT
public:
    TCbCheckUpdate(UpdateCheckInput input, QWidget* parent = nullptr);
    ~TCbCheckUpdate() override;
    // Milliseconds after opening until the check starts, and the pause
    // between the two requests.
    void setDelays(int startMs, int pauseMs) {
        startDelay_ = startMs;
        pause_ = pauseMs;
    }
    bool checkDone() const { return done_; }
    int newerCount() const { return count_; }

protected:
    void reject() override;

private:
    void tick();
    void startCheck();
    void showServer(bool ok);
    void showUpdates(bool reachable, int count);

    UpdateCheckInput input_;
    QTimer timer_;
    QLabel* wait_ = nullptr;
    QLabel* serverOk_ = nullptr;
    QLabel* serverBad_ = nullptr;
    QLabel* updOk_ = nullptr;
    QLabel* updBad_ = nullptr;
    QLabel* updanz_ = nullptr;
    QLabel* keineverbindung_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* update_ = nullptr;
    QThread* worker_ = nullptr;
    int elapsed_ = 0;
    int startDelay_ = 4000;
    int pause_ = 1000;
    bool started_ = false;
    bool done_ = false;
    int count_ = 0;
};

// The update program of a program folder ("PLAVOROUPDATE.EXE", any case);
// empty when it is not installed.
std::string UpdateProgramPath(const std::string& programFolder);

struct UpdateProgramHooks {
    // Closes the open project as the main window does before ending; false
    // when the user refused.
    std::function<bool()> closeProject;
    // Ends the program (exit code 0) after the main window's shutdown work.
    std::function<void()> quit;
    // Starts a program detached; default: QProcess::startDetached.
    std::function<bool(const std::string& program, const std::vector<std::string>& args,
                       const std::string& workingFolder)>
        start;
};

// Asks, closes the project, starts "PLAVOROUPDATE.EXE <program folder> /s"
// in the program folder and ends the program; false when the user declines
// or the start fails.
bool StartUpdateProgram(const std::string& programFolder, Prompter& ask,
                        const UpdateProgramHooks& hooks);

// The automatic check: on a worker thread, asks the server and, with newer
// updates, calls `found` on the user-interface thread with their count.
// Network failures end it silently. Returns the thread (deleted when done).
QThread* StartAutomaticUpdateCheck(UpdateCheckInput input, QObject* context,
                                   std::function<void(int count)> found, int pauseMs = 500);

extern const char* const kMsgUpdatesFound;
extern const char* const kMsgUpdateMustEnd;
extern const char* const kMsgUpdateStartFailed;

} // namespace plavoro
