/*
 * Runs a print job for the prepared selection of a project. PrintForms fills that selection and
 * PrintWholeProject first asks for the printer. PrintProject takes the selection, shows the
 * page-print dialog when it holds one form, then starts a PrintThread on a snapshot of the project
 * behind the modal progress dialog. The thread sends progress and closing to the dialog as queued
 * calls on the application object, and runs questions and margin corrections on the user-interface
 * thread, waiting for each. The job's busy flag is set by PrintProject and cleared on every early
 * return and when the thread finishes.
 */
#include "print/ui/printproject.h"

#include "appcore/appstate.h"
#include "appcore/logging.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "appcore/ui/msgbox.h"
#include "catalogue/catalogue.h"
#include "platform/cp1252.h"
#include "print/gfx/renderpage.h"
#include "print/margins.h"
#include "print/printjob.h"
#include "print/projectsnapshot.h"
#include "print/ui/printdialogs.h"
#include "print/ui/printerdevice.h"
#include "project/projekt.h"

#include <QApplication>
#include <QPointer>
#include <QThread>

#include <memory>

namespace plavoro {

namespace {

// Runs `f` on the user-interface thread and waits for it.
void OnUiThread(const std::function<void()>& f) {
    // Without an application, or when already on its thread, the call runs directly, because a
    // blocking queued call from the target's own thread would wait for itself.
    QObject* target = QCoreApplication::instance();
    if (!target || QThread::currentThread() == target->thread()) {
        f();
        return;
    }
    QMetaObject::invokeMethod(target, f, Qt::BlockingQueuedConnection);
}

// The run's questions go to the user-interface thread; the run waits for
// the answer.
class UiThreadPrompter : public Prompter {
public:
    explicit UiThreadPrompter(Prompter& ui) : ui_(ui) {}
    Answer Ask(const Message& m) override {
        // The lambda writes into this local by reference; that only works because OnUiThread waits
        // until the call has run.
        Answer a = Answer::Cancel;
        OnUiThread([&] { a = ui_.Ask(m); });
        return a;
    }

private:
    Prompter& ui_;
};

class PrintThread : public QThread {
public:
    PrintThread(PrintRequest rq, std::unique_ptr<Projekt> snapshot, Projekt* live,
                const SettingsStore& store, Prompter& prompter)
        : rq_(std::move(rq)), snapshot_(std::move(snapshot)), live_(live), store_(store),
          prompter_(prompter) {}

    QPointer<TCbAbort> dialog;

protected:
    void run() override {
        PrintRunHooks hooks;
        hooks.prompter = &prompter_;
        hooks.progress = [this](int page, int last, int formNr, int formCount,
                                const std::string& name) {
            // The dialog lives on PrintProject's stack, so the queued call checks its own copy of
            // the guarded pointer on the user-interface thread before touching it.
            QPointer<TCbAbort> d = dialog;
            const QString n = FromCp1252(name);
            QMetaObject::invokeMethod(QCoreApplication::instance(), [=] {
                if (d)
                    d->showProgress(page, last, formNr, formCount, n);
            });
        };
        hooks.close = [this] {
            QPointer<TCbAbort> d = dialog;
            QMetaObject::invokeMethod(QCoreApplication::instance(), [d] {
                if (d)
                    d->accept();
            });
        };
        Projekt* live = live_;
        const SettingsStore& store = store_;
        hooks.marginsCorrected = [live, &store](const Margins& m) {
            // Settings, application state and the live project are changed only on the
            // user-interface thread, and the run waits until that is done.
            OnUiThread([&] {
                WriteMargins(store, m);
                SetCurrentMargins(App(), m);
                if (live)
                    live->MarkModified();
            });
        };
        RenderOptions o = options;
        RunPrintJob(rq_, *snapshot_, devMode, o, PrinterDeviceFactory(), hooks,
                    ThePrintJob().abortState);
    }

public:
    DeviceMode devMode;
    RenderOptions options;

private:
    PrintRequest rq_;
    std::unique_ptr<Projekt> snapshot_;
    Projekt* live_;
    const SettingsStore& store_;
    UiThreadPrompter prompter_;
};

} // namespace

PrintDeviceFactory& PrinterDeviceFactory() {
    // The returned reference lets a caller swap in another opener.
    static PrintDeviceFactory f = &QtPrinterDevice::Open;
    return f;
}

void InitCurrentPrinter(const std::string& printer) {
    PrinterSettings& s = CurrentPrinter();
    s.printerName = PrinterDisplayName(printer);
    LoadPrinterSettings(s);
}

bool PrintProject(QWidget* parent, Projekt* p, const SettingsStore& store, Prompter& prompter) {
    PrintJobState& job = ThePrintJob();
    // exchange sets busy and returns the old value, so a second call during a run fails without
    // changing anything. Every return below that starts no thread must clear the flag.
    if (!p || job.busy.exchange(true))
        return false;
    PrintRequest rq;
    rq.printerName = CurrentPrinter().printerName;
    rq.forms = TakePreparedSelection(*p, rq.houseFile);
    // These defaults hold for several forms; only the single-form dialog changes them.
    rq.fromPage = rq.toPage = rq.copies = 1;
    rq.collated = false;

    if (rq.forms.size() == 1) {
        const int pos = rq.forms.front();
        const FormListe* f = p->FindForm(pos);
        if (!f) {
            job.busy = false;
            return false;
        }
        p->aktuelleForm = pos;
        PrintPageRequest d;
        d.printerName = rq.printerName;
        d.set = f->satz;
        d.number = f->nummer;
        d.pageCount = std::max(1, f->pageCount());
        d.setName = f->satzName.empty() ? p->SatzName(f->satz) : f->satzName;
        // For example, "/x/FORMULAR/9.80/" loses its trailing slash and splits into formFolder
        // "/x/FORMULAR/" and versionName "9.80". A folder without a slash gives an empty
        // formFolder and the whole name as the version.
        std::string folder = p->formSetFolder;
        while (!folder.empty() && folder.back() == '/')
            folder.pop_back();
        const size_t slash = folder.rfind('/');
        d.formFolder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
        d.versionName = slash == std::string::npos ? folder : folder.substr(slash + 1);
        d.displayName = FormDisplayName(*p, pos);
        PLAVORO_LOG(d.displayName + " " + std::to_string(d.set) + " " + std::to_string(d.number) +
                    " " + std::to_string(d.pageCount) + " 1 1 1 0 " + d.setName + " " +
                    d.formFolder + " " + d.displayName);
        if (!PrintPageDialog(parent, d)) {
            job.busy = false;
            return false;
        }
        rq.printerName = d.printerName;
        rq.fromPage = d.fromPage;
        rq.toPage = d.toPage;
        rq.copies = d.copies;
        rq.collated = d.collated;
    }
    if (rq.printerName.empty() || rq.forms.empty()) {
        job.busy = false;
        return false;
    }

    // The dialog's abort button and the run share this state, so it is reset before either starts.
    job.abortState = 0;
    TCbAbort dialog(p->name, rq.printerName, job.abortState, parent);
    // The run reads a snapshot, not the live project, which it uses only to mark it modified. The
    // thread deletes itself in the finished handler.
    auto* thread = new PrintThread(rq, SnapshotProjekt(*p), p, store, prompter);
    thread->devMode = CurrentPrinter().devMode;
    thread->options = RenderOptions::FromApp(App());
    thread->options.margins = CurrentMargins(App());
    // Set before start() so run() already sees the dialog.
    thread->dialog = &dialog;
    // The job stays busy until the thread has finished, also after an abort.
    QObject::connect(thread, &QThread::finished, thread, [thread] {
        ThePrintJob().busy = false;
        thread->deleteLater();
    });
    // Closes the dialog when the thread ends, even if the run never called its close hook.
    QObject::connect(thread, &QThread::finished, &dialog, &QDialog::accept);
    thread->start();
    SaveAndSetAppTitle(dialog.windowTitle());
    // Returns on accept or on abort. After an abort the thread may keep running, and busy stays
    // set until it ends.
    dialog.exec();
    RestoreAppTitle();
    return true;
}

bool PrintWholeProject(QWidget* parent, Projekt* p, const SettingsStore& store,
                       Prompter& prompter) {
    if (!p || ThePrintJob().busy)
        return false;
    // On entry true asks for the house-file box. On return it holds the box's state, which counts
    // only if the project has a house file.
    bool house = true;
    if (!PrinterSetupDialog(parent, kCaptionPrintProject, house, p->HasHouseFile()))
        return false;
    return PrintForms(parent, p, ProjectPrintSelection(*p, house && p->HasHouseFile()), store,
                      prompter);
}

bool PrintForms(QWidget* parent, Projekt* p, const std::vector<int>& positions,
                const SettingsStore& store, Prompter& prompter) {
    if (!p || positions.empty() || ThePrintJob().busy)
        return false;
    PreparedPrint& pp = PreparedSelection();
    // Entries are filled with -1 first, so slots left over from an earlier selection are cleared.
    // Positions with no form and those beyond kMaxPrintForms are dropped, and the rest keep their
    // order.
    pp.selection.fill(-1);
    pp.count = 0;
    for (int pos : positions)
        if (pp.count < kMaxPrintForms && p->FindForm(pos))
            pp.selection[static_cast<size_t>(pp.count++)] = pos;
    return PrintProject(parent, p, store, prompter);
}

} // namespace plavoro
