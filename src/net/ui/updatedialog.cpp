/*
 * Shows the update check window and launches the updater. TCbCheckUpdate counts 500 ms ticks that
 * make "bitte warten" blink; once startDelay_ has passed, startCheck runs the server probe and the
 * update list fetch on a worker thread. That worker queues showServer and then showUpdates back to
 * the window, and until showUpdates has run, reject keeps the window open. StartUpdateProgram asks
 * first, closes the project through its hooks and starts the updater detached.
 * StartAutomaticUpdateCheck does the same check without a window and calls back only when the list
 * was fetched.
 */
#include "net/ui/updatedialog.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "platform/fsutil.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QThread>

#include <memory>

namespace plavoro {

const char* const kMsgUpdatesFound =
    "Im Internet sind Aktualisierungen vorhanden!\n\nSollen nun das Updateprogramm gestartet "
    "werden ?";
// Asked by StartUpdateProgram; any answer but Yes stops there.
const char* const kMsgUpdateMustEnd =
    "Damit die Aktualisierung von Orv-Plavoro \ngestartet werden kann, muss das Programm \nnun "
    "beendet werden. \nSoll die Aktion nun gestartet werden?";
// Shown when the updater is not found or does not start.
const char* const kMsgUpdateStartFailed = "Plavoro-Update kann nicht gestartet werden !";

namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}

template <class W> W* Named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Each result row holds one green check and one red cross, both hidden until a result shows one of
// them.
QLabel* Mark(bool good, QWidget* parent, const char* name) {
    auto* l = Named(new QLabel(good ? U("✔") : U("✘"), parent), name);
    QFont f = l->font();
    f.setPointSize(f.pointSize() + 4);
    f.setBold(true);
    l->setFont(f);
    l->setStyleSheet(good ? QStringLiteral("color: #008000") : QStringLiteral("color: #c00000"));
    l->setVisible(false);
    return l;
}

} // namespace

UpdateCheckInput UpdateCheckInput::FromSettings(const SettingsStore& store) {
    UpdateCheckInput in;
    in.target = HttpTarget::FromSettings(store);
    in.lastUpdate = store.Get(Key::PLUPDATE_LASTUPDATE);
    return in;
}

TCbCheckUpdate::TCbCheckUpdate(UpdateCheckInput input, QWidget* parent)
    : QDialog(parent), input_(std::move(input)) {
    setObjectName(QStringLiteral("TCbCheckUpdate"));
    setWindowTitle(U("Plavoro aktualisieren ..."));
    auto* g = new QGridLayout(this);
    g->addWidget(new QLabel(U("Verbindung zum Updateserver"), this), 0, 0);
    serverOk_ = Mark(true, this, "serverok");
    serverBad_ = Mark(false, this, "serverfehler");
    g->addWidget(serverOk_, 0, 1);
    g->addWidget(serverBad_, 0, 2);
    g->addWidget(new QLabel(U("Updates vorhanden"), this), 1, 0);
    updOk_ = Mark(true, this, "updok");
    updBad_ = Mark(false, this, "updfehler");
    g->addWidget(updOk_, 1, 1);
    g->addWidget(updBad_, 1, 2);
    updanz_ = Named(new QLabel(this), "updanz");
    g->addWidget(updanz_, 1, 3);
    wait_ = Named(new QLabel(U("bitte warten ..."), this), "bittewarten");
    g->addWidget(wait_, 2, 0, 1, 4);
    keineverbindung_ =
        Named(new QLabel(U("Es konnte keine Verbindung zum Internet aufgebaut werden, soll das  "
                           "Updateprogramm dennoch gestartet werden ?"),
                         this),
              "keineverbindung");
    keineverbindung_->setWordWrap(true);
    keineverbindung_->hide();
    g->addWidget(keineverbindung_, 3, 0, 1, 4);
    auto* row = new QHBoxLayout();
    // Both buttons start disabled. "A&bbrechen" is enabled with the server result. "&Starten" is
    // enabled when updates are found or no connection was made, and it closes the window as
    // Accepted.
    ok_ = Named(new QPushButton(U("A&bbrechen"), this), "ok");
    update_ = Named(new QPushButton(U("&Starten"), this), "update");
    update_->setEnabled(false);
    ok_->setEnabled(false);
    row->addStretch();
    row->addWidget(update_);
    row->addWidget(ok_);
    g->addLayout(row, 4, 0, 1, 4);
    g->setColumnStretch(0, 1);
    // Room for the marks and the count, so the window does not grow under them.
    setMinimumWidth(380);
    connect(ok_, &QPushButton::clicked, this, [this] { reject(); });
    connect(update_, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    timer_.setObjectName(QStringLiteral("Timer1"));
    timer_.setInterval(500);
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    timer_.start();
    // Centred on the parent's geometry when there is one.
    if (parent)
        move(parent->geometry().center() - rect().center());
}

// The worker queues calls to this window, so the destructor waits for it first.
TCbCheckUpdate::~TCbCheckUpdate() {
    if (worker_) {
        worker_->wait();
        delete worker_;
    }
}

// Blinks the hint and adds up the ticks. For example, with a startDelay_ of 1000 the check starts
// on the second tick, and started_ keeps it to one start.
void TCbCheckUpdate::tick() {
    wait_->setVisible(!wait_->isVisible());
    elapsed_ += timer_.interval();
    if (!started_ && elapsed_ >= startDelay_)
        startCheck();
}

void TCbCheckUpdate::startCheck() {
    started_ = true;
    // Input and pause are copied so the worker reads no members. The pause lies between the probe
    // and the list fetch.
    const UpdateCheckInput in = input_;
    const int pause = pause_;
    QPointer<TCbCheckUpdate> self(this);
    worker_ = QThread::create([this, in, pause] {
        const bool reachable = ServerReachable(in.target, kUpdateProbeScript);
        QMetaObject::invokeMethod(
            this, [this, reachable] { showServer(reachable); }, Qt::QueuedConnection);
        int count = 0;
        if (reachable) {
            QThread::msleep(static_cast<unsigned long>(pause));
            // Its return value is not used here. count stays 0 when the server is unreachable.
            FetchUpdateList(in.target, in.lastUpdate, count);
        }
        QMetaObject::invokeMethod(
            this, [this, reachable, count] { showUpdates(reachable, count); },
            Qt::QueuedConnection);
    });
    worker_->start();
}

void TCbCheckUpdate::showServer(bool ok) {
    serverOk_->setVisible(ok);
    serverBad_->setVisible(!ok);
    ok_->setEnabled(true);
}

// Unreachable: the cross and the question show, and "&Starten" is enabled anyway. Reachable: a
// count of 0 shows the cross, and 3 shows the check, "(3)" and a default "&Starten".
void TCbCheckUpdate::showUpdates(bool reachable, int count) {
    timer_.stop();
    wait_->hide();
    count_ = count;
    if (!reachable) {
        updBad_->show();
        keineverbindung_->show();
        update_->setEnabled(true);
    } else {
        updOk_->setVisible(count > 0);
        updBad_->setVisible(count == 0);
        if (count > 0) {
            updanz_->setText(QStringLiteral("(%1)").arg(count));
            update_->setEnabled(true);
            update_->setDefault(true);
        }
    }
    // From here on, reject closes the window.
    done_ = true;
}

// Until the result is shown, the close button and Escape are ignored as well. After that the
// window closes even if the thread is still ending, and the destructor waits for it.
void TCbCheckUpdate::reject() {
    // The worker's reports come to this window; it waits for them.
    if (worker_ && !done_)
        return;
    QDialog::reject();
}

std::string UpdateProgramPath(const std::string& programFolder) {
    return FindNoCase(programFolder, "PLAVOROUPDATE.EXE");
}

// Order: confirm, close the project (false aborts), then start. Trailing slashes are stripped but
// a lone "/" is kept; for example "/opt/plavoro//" becomes "/opt/plavoro", which is passed with
// "/s" and used as the working folder. hooks.start replaces QProcess, and quit runs only after a
// successful start.
bool StartUpdateProgram(const std::string& programFolder, Prompter& ask,
                        const UpdateProgramHooks& hooks) {
    if (ask.Ask(Message{"Hinweis", kMsgUpdateMustEnd, Icon::Warning, Buttons::YesNo}) !=
        Answer::Yes)
        return false;
    if (hooks.closeProject && !hooks.closeProject())
        return false;
    std::string folder = programFolder;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // An empty path from FindNoCase leaves `started` false and shows the start failure.
    const std::string program = UpdateProgramPath(programFolder);
    const std::vector<std::string> args = {folder, "/s"};
    bool started = false;
    if (!program.empty()) {
        if (hooks.start) {
            started = hooks.start(program, args, folder);
        } else {
            QStringList a;
            for (const std::string& s : args)
                a << QString::fromStdString(s);
            started = QProcess::startDetached(QString::fromStdString(program), a,
                                              QString::fromStdString(folder));
        }
    }
    if (!started) {
        ask.Tell(kCaptionError, kMsgUpdateStartFailed, Icon::Error);
        return false;
    }
    if (hooks.quit)
        hooks.quit();
    return true;
}

// Silent: an unreachable server or a failed fetch ends without a callback. A successful fetch
// calls `found` on context's thread, even with a count of 0. The thread is deleted through
// deleteLater after it finishes.
QThread* StartAutomaticUpdateCheck(UpdateCheckInput input, QObject* context,
                                   std::function<void(int count)> found, int pauseMs) {
    QThread* t = QThread::create([input, context, found, pauseMs] {
        if (!ServerReachable(input.target, kUpdateProbeScript))
            return;
        QThread::msleep(static_cast<unsigned long>(pauseMs));
        int count = 0;
        if (!FetchUpdateList(input.target, input.lastUpdate, count))
            return;
        QMetaObject::invokeMethod(
            context, [found, count] { found(count); }, Qt::QueuedConnection);
    });
    QObject::connect(t, &QThread::finished, t, &QObject::deleteLater);
    t->start();
    return t;
}

} // namespace plavoro
