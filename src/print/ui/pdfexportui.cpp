#include "print/ui/pdfexportui.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/gfx/programicons.h"
#include "print/gfx/pdfa.h"
#include "print/projectsnapshot.h"
#include "project/projekt.h"

#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace plavoro {

namespace {

QPointer<TcbPdfWait> gWait;
bool gRunning = false;
// The running export, so the program can let it finish before it ends.
QPointer<QThread> gThread;

QString U(const char* cp1252) {
    return FromCp1252(cp1252);
}

} // namespace

TcbPdfWait::TcbPdfWait(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("TcbPdfWait"));
    setWindowTitle(U("PDF-Info ..."));
    auto* lay = new QVBoxLayout(this);
    auto* pic = new QLabel(this);
    pic->setObjectName(QStringLiteral("Image1"));
    pic->setPixmap(GetProgramIcon(ProgramIcon::ExportPdf).pixmap(32, 32));
    info_ = new QLabel(U("PDF-Dokument wird aufbereitet - "), this);
    info_->setObjectName(QStringLiteral("Label1"));
    wait_ = new QLabel(U("bitte warten ..."), this);
    wait_->setObjectName(QStringLiteral("Label2"));
    lay->addWidget(pic);
    lay->addWidget(info_);
    lay->addWidget(wait_);
    timer_ = new QTimer(this);
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, [this] { Tick(); });
}

void TcbPdfWait::Start() {
    ticks_ = 0;
    wait_->setVisible(true);
    // Centred on the window that started the export, else on the screen.
    adjustSize();
    QRect over;
    if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr)
        over = owner->frameGeometry();
    else if (QScreen* sc = screen())
        over = sc->availableGeometry();
    if (over.isValid()) {
        QRect r(QPoint(0, 0), frameGeometry().size());
        r.moveCenter(over.center());
        move(r.topLeft());
    }
    show();
    raise();
    timer_->start();
}

void TcbPdfWait::Stop() {
    timer_->stop();
    hide();
}

void TcbPdfWait::Tick() {
    ++ticks_;
    // Every sixth tick: the text blinks with a period of 1.2 seconds.
    if (ticks_ % 6 == 0)
        wait_->setVisible(!wait_->isVisible());
    update();
}

std::string ChoosePdfSaveFile(QWidget* parent, const std::string& proposed) {
    QFileDialog dlg(parent);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setNameFilter(U("PDF-Datei (*.PDF *.pdf)"));
    dlg.setDefaultSuffix(QStringLiteral("pdf"));
    dlg.setOption(QFileDialog::DontConfirmOverwrite, false);
    dlg.selectFile(QtPath(proposed));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return std::string();
    return PathFromQt(dlg.selectedFiles().first());
}

void HidePdfWait() {
    if (gWait)
        gWait->Stop();
}

bool PdfExportRunning() {
    return gRunning;
}

bool StartPdfExport(const Projekt& p, PdfExportStart start, QWidget* parent) {
    if (gRunning)
        return false;
    gRunning = true;
    if (!gWait)
        gWait = new TcbPdfWait(parent);
    gWait->Start();

    // Everything the worker reads is copied here, on the user-interface
    // thread: the project, the settings and the selection.
    struct Work {
        std::unique_ptr<Projekt> snapshot;
        PdfExportRequest rq;
        FixedPrompter messages{Answer::No}; // replayed to the user afterwards
        PdfExportResult result;
    };
    auto work = std::make_shared<Work>();
    work->snapshot = SnapshotProjekt(p);
    work->rq.mode = start.mode;
    work->rq.programFolder =
        start.programFolder.empty() ? App().programFolder : start.programFolder;
    work->rq.archiveFolder = App().archiveFolder;
    work->rq.selection = start.selection;
    work->rq.render = RenderOptions::FromApp(App());
    work->rq.pdfA = App().pdfA;
    work->rq.prompter = &work->messages;

    QThread* thread =
        QThread::create([work] { work->result = ExportPdf(work->rq, *work->snapshot); });
    // The thread ends and is released even when the wait window went with
    // its owner in the meantime.
    QObject::connect(thread, &QThread::finished, thread, [thread] {
        gRunning = false;
        thread->deleteLater();
    });
    QObject* context = gWait.data();
    QObject::connect(thread, &QThread::finished, context, [work, start, parent] {
        gRunning = false;
        for (const Message& m : work->messages.asked)
            if (start.prompter)
                start.prompter->Ask(m);
        const PdfExportResult& r = work->result;
        if (!r.ok) {
            HidePdfWait();
            if (start.done)
                start.done(false, std::string());
            return;
        }
        HidePdfWait();
        if (r.pdfaPart == 2 && start.prompter)
            start.prompter->Tell(kCaptionHint, kMsgPdfA2b, Icon::Information);
        bool ok = true;
        if (start.mode == PdfMode::Save) {
            PdfSaveChooser choose = start.chooser ? start.chooser : ChoosePdfSaveFile;
            std::string chosen = choose(parent, DiskName(work->snapshot->name) + ".PDF");
            // On cancel the PDF stays in the work folder.
            if (!chosen.empty())
                ok = FinishPdfSave(r.targetFile, chosen, start.prompter);
        }
        if (start.done)
            start.done(ok, r.targetFile);
    });
    gThread = thread;
    thread->start();
    return true;
}

void WaitForPdfExport() {
    // The worker reads process-wide state; it must not outlive the program's run.
    if (gThread)
        gThread->wait();
}

} // namespace plavoro
