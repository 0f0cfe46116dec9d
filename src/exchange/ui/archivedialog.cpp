/*
 * The "Projekt archivieren" dialog runs PrepareArchive's questions on the user-interface thread.
 * It then hands WriteArchive to a worker thread while a 100 ms timer blinks the wait text. The
 * worker's messages are collected in a FixedPrompter and passed to the real prompter on the
 * dialog's thread once the thread has finished. Finished then accepts on success or shows the
 * question again. While `working_` is set, a second start is ignored and reject does not close the
 * dialog.
 */
#include "exchange/ui/archivedialog.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/ui/msgbox.h"
#include "platform/cp1252.h"
#include "platform/gfx/programicons.h"
#include "project/projekt.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace plavoro {

namespace {

QString U(const char* cp1252) {
    return FromCp1252(cp1252);
}

template <class W> W* Named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

// What the worker thread owns: its result and the messages it had for the
// user, shown once the dialog is back on the user-interface thread.
struct TCbArchive::Work {
    // Built with Answer::No. After the thread ends, the messages it received are read from its
    // `asked` list and handed to the dialog's prompter.
    FixedPrompter messages{Answer::No};
    ArchiveResult result;
};

TCbArchive::TCbArchive(Projekt& p, ArchiveJob job, Prompter& prompter, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), p_(p),
      job_(std::move(job)), prompter_(prompter) {
    setObjectName(QStringLiteral("TCbArchive"));
    setWindowTitle(U("Projekt archivieren"));
    auto* outer = new QVBoxLayout(this);
    auto* panel = Named(new QFrame(this), "Panel1");
    panel->setFrameShape(QFrame::StyledPanel);
    auto* pl = new QHBoxLayout(panel);
    auto* pic = Named(new QLabel(panel), "Image1");
    pic->setPixmap(GetProgramIcon(ProgramIcon::Archive).pixmap(32, 32));
    pic->setAlignment(Qt::AlignTop);
    pl->addWidget(pic);
    auto* texts = new QVBoxLayout;
    question_ = Named(new QLabel(U(archivemsg::kQuestion), panel), "LFrage");
    houseFile_ = Named(new QCheckBox(U(archivemsg::kHouseFileBox), panel), "CbHausakte");
    houseFile_->setChecked(true);
    preparing_ = Named(new QLabel(U(archivemsg::kPreparing), panel), "Label1");
    wait_ = Named(new QLabel(U(archivemsg::kWait), panel), "Label2");
    convert_ = Named(new QLabel(U(archivemsg::kConvertFirst), panel), "LKonvert");
    convert_->setWordWrap(true);
    for (QWidget* w : {static_cast<QWidget*>(question_), static_cast<QWidget*>(houseFile_),
                       static_cast<QWidget*>(preparing_), static_cast<QWidget*>(wait_),
                       static_cast<QWidget*>(convert_)})
        texts->addWidget(w);
    texts->addStretch();
    pl->addLayout(texts, 1);
    outer->addWidget(panel, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    ja_ = Named(new QPushButton(QStringLiteral("&Ja"), this), "BtnJa");
    nein_ = Named(new QPushButton(QStringLiteral("&Nein"), this), "BtnNein");
    ok_ = Named(new QPushButton(QStringLiteral("&Ok"), this), "BtnOk");
    // Auto-default is off, so Enter triggers only the button made default below (Ja, or Ok in the
    // conversion case).
    for (QPushButton* b : {ja_, nein_, ok_}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    timer_.setObjectName(QStringLiteral("Timer1"));
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
    connect(ja_, &QPushButton::clicked, this, [this] { DoJa(); });
    connect(nein_, &QPushButton::clicked, this, [this] { reject(); });
    // Ok calls QDialog::reject directly, past the `working_` check in the override. It is shown
    // only in the conversion case, where no worker is ever started.
    connect(ok_, &QPushButton::clicked, this, [this] { QDialog::reject(); });

    preparing_->hide();
    wait_->hide();
    convert_->hide();
    ok_->hide();
    // The version is compared as text, and anything below "8.00" must be converted first. The
    // dialog then shows only the notice and can only be closed.
    if (NeedsConversionBeforeArchive(p_.version)) {
        // A file of an older version: only the notice and "&Ok".
        question_->hide();
        houseFile_->hide();
        ja_->hide();
        nein_->hide();
        convert_->show();
        ok_->show();
        ok_->setDefault(true);
    } else {
        // The house-file box appears only when the project has a house file; ShowQuestion keeps
        // the same rule.
        houseFile_->setVisible(p_.HasHouseFile());
        ja_->setDefault(true);
    }
    setMinimumWidth(420);
}

TCbArchive::~TCbArchive() = default;

void TCbArchive::reject() {
    // While the worker runs the dialog cannot be left (Escape included).
    if (!working_)
        QDialog::reject();
}

void TCbArchive::ShowQuestion(bool on) {
    question_->setVisible(on);
    houseFile_->setVisible(on && p_.HasHouseFile());
    preparing_->setVisible(!on);
    wait_->setVisible(!on);
}

void TCbArchive::DoJa() {
    if (working_)
        return;
    job_.withHouseFile = p_.HasHouseFile() && houseFile_->isChecked();
    ShowQuestion(false);
    ja_->setEnabled(false);
    nein_->setEnabled(false);
    ticks_ = 0;
    timer_.start();
    // `working_` is set before PrepareArchive asks its questions, so the dialog cannot be rejected
    // while they are open.
    working_ = true;
    // The questions come first, here on the user-interface thread.
    if (!PrepareArchive(p_, job_.archiveFolder, prompter_)) {
        // A stop in PrepareArchive starts no thread; Finished restores the buttons and the
        // question.
        Finished();
        return;
    }
    work_ = std::make_shared<Work>();
    // The thread's lambda holds its own reference to Work, so the result and messages stay alive
    // for as long as the thread uses them.
    auto work = work_;
    Projekt* p = &p_;
    // The job is copied into the lambda. The project, by contrast, is reached through a pointer to
    // the same object the dialog holds.
    ArchiveJob job = job_;
    QThread* thread =
        QThread::create([work, p, job] { work->result = WriteArchive(*p, job, work->messages); });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Queued to this dialog: the end of the archiving runs on its thread.
    connect(thread, &QThread::finished, this, [this, work] {
        result_ = work->result;
        for (const Message& m : work->messages.asked)
            prompter_.Ask(m);
        Finished();
    });
    thread->start();
}

void TCbArchive::Finished() {
    timer_.stop();
    working_ = false;
    ja_->setEnabled(true);
    nein_->setEnabled(true);
    // On success, accept ends exec with Accepted. On failure, the question and the Ja button
    // return, so the user may try again.
    if (result_.ok) {
        accept();
        return;
    }
    ShowQuestion(true);
}

void TCbArchive::Tick() {
    ++ticks_;
    // Every sixth tick: the wait text blinks with a period of 1.2 seconds.
    if (ticks_ % 6 == 0)
        wait_->setVisible(!wait_->isVisible());
    update();
}

ArchiveJob CurrentArchiveJob() {
    const AppState& app = App();
    ArchiveJob job;
    job.archiveFolder = app.archiveFolder;
    job.programFolder = app.programFolder;
    job.render = RenderOptions::FromApp(app);
    job.pdfA = app.pdfA;
    return job;
}

bool ArchiveOpenProject(QWidget* parent, Projekt& p, Prompter& prompter) {
    TCbArchive dlg(p, CurrentArchiveJob(), prompter, parent);
    // The application title shows the dialog's title while exec runs and is restored afterwards.
    SaveAndSetAppTitle(dlg.windowTitle());
    const int r = dlg.exec();
    RestoreAppTitle();
    // Requires both an accepted dialog and a successful archive result.
    return r == QDialog::Accepted && dlg.archiveResult().ok;
}

} // namespace plavoro
