/*
 * Runs the whole program inside an existing QApplication: start-up, the main window and its hooks,
 * the message loop and the tear-down. RunPlavoro resets the process-wide AppState, runs StartUp,
 * and returns an exit code early when a start check fails. It then wires survey ident numbers and
 * form selection to dialogs through IdentEnv and SelectionHooks. The window lives in an inner
 * block, so it is gone before the settings dialog is released and ShutDown runs. EndSignals turns
 * termination signals into an ordinary window close by way of a socket pair that the main thread
 * reads.
 */
#include "shell/ui/appmain.h"

#include "print/ui/pdfexportui.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "appcore/ui/msgbox.h"
#include "exchange/gfx/archive.h"
#include "formview/ui/tcbvclformular.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "platform/gfx/fsimage.h"
#include "platform/sysinfo.h"
#include "project/formselection.h"
#include "project/identnumbers.h"
#include "project/projekt.h"
#include "project/ui/formauswahl.h"
#include "project/ui/opendlg.h"
#include "shell/startup.h"
#include "shell/ui/mainform.h"
#include "shell/ui/qttranslations.h"
#include "shell/ui/tcbsetup.h"
#include "survey/ident.h"
#include "survey/ui/identdialogs.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QPrinterInfo>
#include <QScreen>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace plavoro {

namespace {

// SIGTERM, SIGHUP and SIGINT (a logout, a kill, Ctrl+C) close the window as
// the user would: the save question comes, and the project's lock file goes.
int gSignalPipe[2] = {-1, -1};

// Runs in signal context, so it only calls write() and keeps errno for the interrupted code. The
// result is ignored because the socket is non-blocking and one unread byte is enough to wake the
// notifier.
extern "C" void OnEndSignal(int) {
    const int saved = errno;
    char c = 1;
    [[maybe_unused]] ssize_t n = ::write(gSignalPipe[1], &c, 1);
    errno = saved;
}

class EndSignals {
public:
    // When socketpair fails, no notifier is made and no handler is installed, so the signals keep
    // their default action and the destructor does nothing.
    explicit EndSignals(QWidget& window) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gSignalPipe) != 0)
            return;
        notifier_ = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
        // The reads drain every pending byte, so several signals that arrive together close the
        // window once. close() goes through the window's closeEvent, so the save question still
        // comes.
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, &window, [&window] {
            char buf[16];
            while (::read(gSignalPipe[0], buf, sizeof buf) > 0) {
            }
            window.close();
        });
        struct sigaction sa {};
        sa.sa_handler = OnEndSignal;
        sigemptyset(&sa.sa_mask);
        // SA_RESTART lets system calls interrupted by the signal resume rather than fail with
        // EINTR.
        sa.sa_flags = SA_RESTART;
        for (int sig : {SIGTERM, SIGHUP, SIGINT})
            ::sigaction(sig, &sa, nullptr);
    }
    // The handlers are reset to default before the descriptors are closed, so no handler can write
    // into a closed or reused descriptor.
    ~EndSignals() {
        if (!notifier_)
            return;
        for (int sig : {SIGTERM, SIGHUP, SIGINT})
            ::signal(sig, SIG_DFL);
        notifier_.reset();
        ::close(gSignalPipe[0]);
        ::close(gSignalPipe[1]);
        gSignalPipe[0] = gSignalPipe[1] = -1;
    }
    // One instance owns the single global pair, so copies are forbidden.
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace

int RunPlavoro(const QStringList& args, void (*onWindow)(TCbMainForm*)) {
    AppState& app = App();
    // The process-wide state is reset, so a second in-process run (as in tests) starts from
    // defaults.
    app = AppState();
    InstallQtTranslations();
    QtPrompter prompter;

    StartInputs in;
    in.osMajor = GetOsVersion().major;
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        in.screenWidth = s->size().width();
        in.screenHeight = s->size().height();
    }
    in.programFolder = ProgramFolder();
    in.defaultPrinter = QPrinterInfo::defaultPrinterName().toStdString();

    Started started = StartUp(app, in, prompter);
    // StartUp stopped before it registered a store or a log, so there is nothing for ShutDown to
    // undo.
    if (started.result == StartResult::OsTooOld)
        return kExitOsTooOld;
    if (started.result == StartResult::ScreenTooSmall)
        return 0;

    // Exactly one argument names a project to open; more are ignored.
    if (args.size() == 1)
        app.commandLineProject = PathFromQt(args.at(0));

    // From here on the store and the log are registered, so this early exit has to call ShutDown.
    if (StartPicturePath(app).empty()) {
        prompter.Tell(kCaptionError, kMsgNoStartPicture, Icon::Error);
        ShutDown(app, started);
        return kExitNoStartPicture;
    }
    std::string icon = FindNoCase(app.programFolder, "plavoro.ico");
    if (!icon.empty())
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(ReadImageFile(icon))));

    // The one-time internet question was answered Yes.
    if (started.openSettingsDialog)
        ShowSettings(nullptr, app, *started.store, prompter, nullptr);

    // What archive runs killed on this computer left behind goes now, not
    // only when the next archive runs.
    SweepArchiveLeftovers({app.projectFolder, app.archiveFolder});

    // Survey ident numbers come from the registers of the program folder; a
    // missing register is started through the start-value dialog.
    IdentEnv().programFolder = app.programFolder;
    IdentEnv().block = IdentBlockSetting(app.programFolder);
    IdentEnv().askStartValue = [&prompter](const std::string& state) {
        ShowStartValueDialog(state, prompter, QApplication::activeWindow());
    };
    IdentEnv().reportError = [&prompter](const std::string& message) {
        prompter.Tell(kCaptionError, message, Icon::Error);
    };
    // A -1 with a non-empty error is reported with the register's error text, not the error string
    // itself, and the -1 is still returned to the caller.
    SelectionHooks().reserveIdent = [](const Projekt& p, int kind) {
        std::string error;
        int32_t n = IssueIdentNumber(IdentEnv().programFolder, p.land, kind, IdentOrigin(p),
                                     IdentEnv().askStartValue, &error);
        if (n == -1 && !error.empty() && IdentEnv().reportError)
            IdentEnv().reportError(
                RegisterErrorText(IdentRegisterPath(IdentEnv().programFolder, p.land)));
        return n;
    };
    SelectionHooks().identAssigned = [](Projekt& p, int position, int32_t) {
        WriteIdentRemark(p, position);
    };

    // The inner block destroys the window before ReleaseSettingsDialog and ShutDown run.
    int rc = 0;
    {
        TCbMainForm window(app, *started.store, prompter);
        // Messages are parented to the main window while it exists; the parent is cleared again
        // before the window is destroyed.
        prompter.setParent(&window);
        window.chooseProject = [&prompter](TCbMainForm& w, const std::string& folder) {
            return ChooseProject(&w, prompter, folder);
        };
        window.chooseForms = [&prompter](TCbMainForm& w) {
            return w.project() != nullptr && ChooseForms(&w, *w.project(), prompter);
        };
        // Called again because the form-selection command is enabled only once chooseForms is set.
        window.UpdateEnabledStates();
        // A double click on a form opens the form view modally.
        window.openFormView = [&prompter](TCbMainForm& w, int position, int page) {
            Projekt* p = w.project();
            if (!p)
                return;
            // Each trigger closure fires the named window command and reports success only if a
            // project is still open and unmodified afterwards, meaning the save under a new name
            // went through.
            auto trigger = [&w](const char* name) {
                return [&w, name] {
                    QAction* a = w.command(QString::fromLatin1(name));
                    if (!a)
                        return false;
                    a->trigger();
                    return w.project() && !w.project()->IsModified();
                };
            };
            RunFormView(
                *p, position, page, prompter, &w, [&w] { return w.SaveCurrent(); },
                trigger("actSpeichernUnter"),
                [&w](QWidget*) { w.command(QStringLiteral("actInfo"))->trigger(); });
        };
        // The application title is kept here and restored after the loop, undoing whatever the
        // window set while it ran.
        QString keptTitle = AppTitle();
        // Without a window manager "maximised" means nothing; start at full size anyway.
        if (QScreen* sc = QGuiApplication::primaryScreen())
            window.setGeometry(sc->availableGeometry());
        window.showMaximized();
        if (onWindow)
            onWindow(&window);
        // Declared after the window, so it is destroyed before the window and its notifier never
        // outlives the lambda's reference to it.
        EndSignals endSignals(window);
        rc = QApplication::exec();
        // Waits for a running PDF export while the window still exists.
        WaitForPdfExport();
        SetAppTitle(keptTitle);
        prompter.setParent(nullptr);
    }
    ReleaseSettingsDialog();
    ShutDown(app, started);
    return rc;
}

} // namespace plavoro
