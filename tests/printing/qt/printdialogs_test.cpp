// Widget tests of the print dialogs, PrintProject with a recording printer
// and the print preview.
#include "common/qtutil.h"
#include "printing/fixture.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "platform/cp1252.h"
#include "print/margins.h"
#include "print/printjob.h"
#include "print/ui/prevwindow.h"
#include "print/ui/printdialogs.h"
#include "print/ui/printerdevice.h"
#include "print/ui/printproject.h"
#include "shell/ui/mainform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageSize>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <chrono>
#include <thread>

using namespace plavoro;
using plavoro::test::BoxAnswerer;

namespace {

// Runs `f` once the next modal dialog of type T is shown.
template <class T> void WhenModal(std::function<void(T*)> f) {
    // The timer has no parent and is deleted with deleteLater once it has matched. It polls every
    // 10 ms because the dialog is opened later by a blocking exec(), and the timer keeps firing
    // inside that modal event loop. The caller must register the watcher before the call that
    // opens the dialog.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, f] {
        // Requiring the widget to be visible keeps `f` from touching a dialog that is modal but
        // not yet shown.
        if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget()); d && d->isVisible()) {
            // The timer is stopped before `f` runs. `f` may click a button that opens a nested
            // modal loop, and a running timer would then match the same dialog again and call `f`
            // a second time.
            timer->stop();
            timer->deleteLater();
            f(d);
        }
    });
    timer->start();
}

// Runs `f` once a modal dialog of that object name is shown.
void WhenModalNamed(const QString& name, std::function<void(QDialog*)> f) {
    // This works like WhenModal but matches the dialog by object name. settingsChoicesReachTheRun
    // uses it for the "TCbDruckerEinstellung" dialog, whose class the test does not name.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, name, f] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // The object name must match exactly, so another modal dialog that is open at the time is
        // ignored.
        if (d && d->isVisible() && d->objectName() == name) {
            timer->stop();
            timer->deleteLater();
            f(d);
        }
    });
    timer->start();
}

// A form set whose form 2 has three field pages and page images 1 to 5.
struct ImageFixture {
    // `dir` is declared before `folder`, so it is built first. The initializer of `folder` writes
    // the form set into it.
    test::TempDir dir;
    std::string folder = test::WritePrintFormSet(dir);
    ImageFixture() {
        // Five page images, "F0201HES.ORV" to "F0205HES.ORV", are written for form 2. A request
        // with pageCount 3 therefore has 3 field pages and 2 further images, and the page dialog
        // reports totalPages() as 5.
        for (int page = 1; page <= 5; ++page)
            dir.write("FORMULAR/9.80/F020" + std::to_string(page) + "HES.ORV", "x");
    }
    // The request names form 2 of set "HES" in version folder "9.80", which matches the images
    // written above. `pageCount` sets how many of those images count as field pages.
    PrintPageRequest Request(int pageCount) const {
        PrintPageRequest rq;
        rq.printerName = "Laser";
        rq.set = 0;
        rq.number = 2;
        rq.pageCount = pageCount;
        rq.setName = "HES";
        rq.formFolder = dir.path() + "/FORMULAR/";
        rq.versionName = "9.80";
        rq.displayName = "Baubeschreibung";
        return rq;
    }
};

// PrintProject's printer: records sheets; `onPage` runs on the print thread
// before each sheet.
struct FakePrinter {
    test::DeviceLog log;
    DeviceCaps caps = test::A4Caps(100);
    std::function<void(int sheet)> onPage;
    // The counter is atomic because StartPage increments it on the print thread while the test
    // reads it on the GUI thread.
    std::atomic<int> sheets{0};

    class Device : public test::RecordingDevice {
    public:
        Device(FakePrinter& fp, const Projekt& p) : RecordingDevice(p, fp.log, fp.caps), fp_(fp) {}
        // `onPage` receives the count from before the increment, so the first sheet is reported as
        // 0 and the callback runs before that sheet starts.
        bool StartPage() override {
            if (fp_.onPage)
                fp_.onPage(fp_.sheets.load());
            ++fp_.sheets;
            return RecordingDevice::StartPage();
        }

    private:
        FakePrinter& fp_;
    };

    // The factory captures the FakePrinter and a reference to the caller's `current` pointer. Each
    // device is built for whatever project `current` points at when printing asks for it. Both
    // captured objects must outlive every print that uses the factory.
    void Install(const Projekt*& current) {
        PrinterDeviceFactory() = [this, &current](const std::string&, const DeviceMode&,
                                                  int&) -> std::unique_ptr<PrintDevice> {
            return std::make_unique<Device>(*this, *current);
        };
    }
};

// The print project with the fake printer installed for it, a settings store
// and a prompter that answers `answer`.
struct PrintRun {
    // Members are built in declaration order: `dir` before `p`, `p` before `current`, and `home`
    // before `store`. Each initializer relies on the member declared above it.
    test::TempDir dir;
    std::unique_ptr<Projekt> p = test::MakePrintProject(test::WritePrintFormSet(dir));
    const Projekt* current = p.get();
    FakePrinter fp;
    test::TempDir home;
    SettingsStore store{home.path() + "/", "PC", "U"};
    FixedPrompter prompter;
    // The constructor installs the fake printer, so any PrintProject call made with this run draws
    // on a FakePrinter::Device.
    explicit PrintRun(Answer answer) : prompter(answer) { fp.Install(current); }
};

// Prepare clears the whole shared selection to -1 and then writes the given form positions. No
// entry from an earlier call survives. `count` is the number of positions given.
void Prepare(std::vector<int> forms) {
    PreparedPrint& pp = PreparedSelection();
    pp.selection.fill(-1);
    pp.count = static_cast<int>(forms.size());
    for (size_t i = 0; i < forms.size(); ++i)
        pp.selection[i] = forms[i];
}

void WaitIdle() {
    // The condition is polled for up to 20 s while events are processed. This lets the print
    // thread's BlockingQueuedConnection calls run on the GUI thread instead of waiting forever.
    QTRY_VERIFY_WITH_TIMEOUT(!ThePrintJob().busy.load(), 20000);
}

} // namespace

class PrintDialogsTest : public QObject {
    Q_OBJECT
private slots:
    // These are process-wide settings that individual tests change. init runs before each test and
    // restores two queues, "Laser" as the current printer, a default device mode and zero margins.
    void init() {
        PrinterNameSource() = [] { return std::vector<std::string>{"Laser", "Tinte"}; };
        CurrentPrinter().printerName = "Laser";
        CurrentPrinter().devMode = DeviceMode{};
        SetCurrentMargins(App(), Margins{0, 0, 0, 0});
    }

    // This uses 3 field pages out of 5 images. "from" may go up to 5, while "to" is limited to 3.
    // Checking the "erlaeuterung" box raises the limit and the value of "to" to 5, and unchecking
    // it returns "to" to 3.
    void explanationPagesRaiseTheLimit() {
        ImageFixture fx;
        PrintPageRequest rq = fx.Request(3);
        TCbDruckSeite d(rq);
        d.show();
        auto* from = d.findChild<PageEdit*>("seite");
        auto* to = d.findChild<PageEdit*>("seiteanz");
        auto* box = d.findChild<QCheckBox*>("erlaeuterung");
        QVERIFY(from && to && box);
        QCOMPARE(d.totalPages(), 5);
        QCOMPARE(from->value(), 1);
        QCOMPARE(to->value(), 3);
        QCOMPARE(to->limit(), 3);
        QCOMPARE(from->limit(), 5);
        QVERIFY(box->isVisible());
        box->click();
        QCOMPARE(to->limit(), 5);
        QCOMPARE(to->value(), 5);
        // Stepping up at the limit leaves the value at 5, and stepping down at page 1 leaves it at
        // 1.
        to->stepBy(1); // the up-down stays at the limit
        QCOMPARE(to->value(), 5);
        box->click();
        QCOMPARE(to->value(), 3);
        from->setValue(1);
        from->stepBy(-1);
        QCOMPARE(from->value(), 1);

        // All page images are field pages: no box.
        PrintPageRequest all = fx.Request(5);
        // When pageCount equals the 5 images there are no extra pages, so the box is hidden. The
        // copies box accepts 0 to 999, and collation starts checked.
        TCbDruckSeite d2(all);
        d2.show();
        QVERIFY(!d2.findChild<QCheckBox*>("erlaeuterung")->isVisible());
        QCOMPARE(d2.findChild<QSpinBox*>("exemplare")->maximum(), 999);
        QCOMPARE(d2.findChild<QSpinBox*>("exemplare")->minimum(), 0);
        QVERIFY(d2.findChild<QCheckBox*>("sort")->isChecked());
    }

    // Each case gets a fresh dialog with 3 field pages out of 5 images. From 6 exceeds the 5
    // pages; to 4 exceeds the limit of 3; from 3 lies above to 2. Only 2 to 3 is accepted.
    void rangeMessagesKeepTheDialogOpen() {
        ImageFixture fx;
        struct Case {
            int from, to;
            const char* msg;
        } cases[] = {{6, 3, kMsgFromTooLarge},
                     {1, 4, kMsgToTooLarge},
                     {3, 2, kMsgFromAboveTo},
                     {2, 3, nullptr}};
        for (const Case& c : cases) {
            PrintPageRequest rq = fx.Request(3);
            TCbDruckSeite d(rq);
            d.show();
            d.findChild<PageEdit*>("seite")->setValue(c.from);
            d.findChild<PageEdit*>("seiteanz")->setValue(c.to);
            d.findChild<QSpinBox*>("exemplare")->setValue(2);
            auto answer = BoxAnswerer::Always(QMessageBox::Ok);
            // The click is queued so that it runs inside QTRY's event processing. The message box
            // it opens is then answered by `answer` instead of blocking the test.
            QTimer::singleShot(0, [&] { d.findChild<QPushButton*>("OK")->click(); });
            if (c.msg) {
                QTRY_COMPARE(answer->seen().size(), 1);
                QCOMPARE(answer->seen()[0].caption, QStringLiteral("ACHTUNG"));
                QCOMPARE(answer->seen()[0].text, FromCp1252(c.msg));
                QVERIFY(d.isVisible());
                // A dialog that stays open has not been finished, so its result is still the
                // initial 0.
                QCOMPARE(d.result(), 0);
            } else {
                QTRY_VERIFY(!d.isVisible());
                QCOMPARE(d.result(), int(QDialog::Accepted));
                // On OK the dialog writes the chosen range, the copy count and the collation flag
                // back into the request it was given.
                QCOMPARE(rq.fromPage, 2);
                QCOMPARE(rq.toPage, 3);
                QCOMPARE(rq.copies, 2);
                QVERIFY(rq.collated);
                QVERIFY(answer->seen().isEmpty());
            }
        }
    }

    // Margins are shown with two decimals and step by 0.05 without going below zero. Left 0.03
    // down gives 0.00, top 0.9 up gives 0.95, and left 0.00 up gives 0.05. With left at 2.1, the
    // schematic area starts at a tenth of the sheet's width.
    void marginsDialogStepsDrawsAndWrites() {
        test::TempDir home;
        SettingsStore store(home.path() + "/", "PC", "U");
        Margins m{0.03, 0.7, 0.9, 0.9};
        TCbRand d("Laser", m);
        d.show();
        auto* links = d.findChild<QLineEdit*>("links");
        QCOMPARE(links->text(), QStringLiteral("0.03"));
        QCOMPARE(d.findChild<QLineEdit*>("rechts")->text(), QStringLiteral("0.70"));
        d.findChild<QToolButton*>("linksDown")->click();
        QCOMPARE(links->text(), QStringLiteral("0.00"));
        d.findChild<QToolButton*>("obenUp")->click();
        QCOMPARE(d.findChild<QLineEdit*>("oben")->text(), QStringLiteral("0.95"));
        QTest::keyClick(links, Qt::Key_Up);
        QCOMPARE(links->text(), QStringLiteral("0.05"));
        links->setText(QStringLiteral("2.1"));
        auto* blatt = d.findChild<QFrame*>("blatt");
        auto* bereich = d.findChild<QFrame*>("bereich");
        PixRect want = SchematicArea(blatt->width(), blatt->height(), Margins{2.1, 0.7, 0.95, 0.9});
        QCOMPARE(bereich->geometry(), QRect(want.x, want.y, want.w, want.h));
        QCOMPARE(bereich->x(), blatt->width() / 10);
        // Text that is not a number counts as margin 0, which moves the schematic area to x 0.
        links->setText(QStringLiteral("abc")); // reads as 0
        QCOMPARE(bereich->x(), 0);

        // The bridge: OK writes and makes current; "A&bbruch" changes nothing.
        WhenModal<TCbRand>([](TCbRand* r) {
            r->findChild<QLineEdit*>("unten")->setText("1.25");
            r->findChild<QPushButton*>("BitBtnOk")->click();
        });
        // On OK, all four margins are written with "%f", so left 1.6 becomes "1.600000" and bottom
        // 1.25 becomes "1.250000". App() also receives the new bottom margin.
        Margins cur{1.6, 0.7, 0.9, 0.9};
        QVERIFY(MarginsDialog(nullptr, "Laser", cur, store));
        QCOMPARE(store.Get(Key::RAND_UNTEN), std::string("1.250000"));
        QCOMPARE(store.Get(Key::RAND_LINKS), std::string("1.600000"));
        QCOMPARE(App().randUnten, 1.25);
        // Cancelling returns false and leaves the stored bottom margin at "1.250000", although "3"
        // was typed.
        WhenModal<TCbRand>([](TCbRand* r) {
            r->findChild<QLineEdit*>("unten")->setText("3");
            r->findChild<QPushButton*>("BitBtnAbbruch")->click();
        });
        QVERIFY(!MarginsDialog(nullptr, "Laser", cur, store));
        QCOMPARE(store.Get(Key::RAND_UNTEN), std::string("1.250000"));
    }

    // A stored left margin of 5.5 makes the main window ask once, after its first activation,
    // under the caption "F E H L E R !". "No" keeps 5.5 in both the app and the store. "Yes" sets
    // 1.6 and stores "1.600000".
    void startUpMarginQuestion() {
        for (Answer a : {Answer::No, Answer::Yes}) {
            test::TempDir home;
            AppState app;
            app.programFolder = home.path() + "/";
            SettingsStore store(app.programFolder, "PC", "U");
            store.Set(Key::RAND_LINKS, "5.5");
            FixedPrompter p(a);
            TCbMainForm w(app, store, p);
            w.show();
            QTRY_VERIFY(w.firstActivationDone());
            QTRY_COMPARE(p.asked.size(), size_t(1));
            QCOMPARE(p.asked[0].caption, std::string("F E H L E R !"));
            QCOMPARE(app.randLinks, a == Answer::No ? 5.5 : 1.6);
            QCOMPARE(store.Get(Key::RAND_LINKS), std::string(a == Answer::No ? "5.5" : "1.600000"));
        }
    }

    // Without a default printer the first queue is preselected; without any
    // queue OK says so and the dialog stays open.
    void printerListWithoutDefault() {
        // With no current printer, both dialogs preselect the first queue. The list shows "Laser"
        // for the queue "Laser an USB001:", and that shown name becomes the current printer. With
        // no queues, the list and the current printer stay empty.
        ImageFixture fx;
        struct Case {
            const char* dialog;
            std::vector<std::string> queues;
            QString shown;
        };
        const Case cases[] = {
            {"TCbDruckSeite", {"Laser an USB001:", "Tinte"}, "Laser"},
            {"TCbDruckerSetup", {"Laser an USB001:", "Tinte"}, "Laser"},
            {"TCbDruckSeite", {}, QString()},
            {"TCbDruckerSetup", {}, QString()},
        };
        for (const Case& c : cases) {
            // The queues are copied into the lambda because PrinterNameSource keeps the function
            // after this loop and test have ended.
            const std::vector<std::string> queues = c.queues;
            PrinterNameSource() = [queues] { return queues; };
            CurrentPrinter().printerName.clear();
            PrintPageRequest rq = fx.Request(3);
            rq.printerName.clear();
            std::unique_ptr<QDialog> d;
            if (std::string(c.dialog) == "TCbDruckSeite")
                d = std::make_unique<TCbDruckSeite>(rq);
            else
                d = std::make_unique<TCbDruckerSetup>(QString(), false, false);
            auto* list = d->findChild<QComboBox*>("Drucker");
            QVERIFY(list);
            QCOMPARE(list->currentText(), c.shown);
            QCOMPARE(CurrentPrinter().printerName, Cp1252FromUtf8(c.shown.toStdString()));
            auto answerer = BoxAnswerer::Always(QMessageBox::Ok);
            // Both timers use `d` as context, so neither runs once the dialog is destroyed. The
            // reject at 500 ms guarantees that exec returns even when OK does not close the
            // dialog.
            QTimer::singleShot(0, d.get(), [&] { d->findChild<QPushButton*>("OK")->click(); });
            QTimer::singleShot(500, d.get(), [&] { d->reject(); });
            const int result = d->exec();
            if (c.queues.empty()) {
                // Without queues, OK shows kMsgNoPrinter once and leaves the dialog open, so only
                // the 500 ms reject ends exec.
                QCOMPARE(result, int(QDialog::Rejected)); // only the fallback closed it
                QCOMPARE(answerer->seen().size(), 1);
                QCOMPARE(answerer->seen()[0].text, FromCp1252(kMsgNoPrinter));
            } else {
                QCOMPARE(result, int(QDialog::Accepted));
                QVERIFY(answerer->seen().isEmpty());
            }
        }
    }

    // "&Einstellung" opens the printer's settings, which have no print button
    // of their own; what the user chooses there is what the run hands to the
    // printer.
    void settingsChoicesReachTheRun() {
        // The factory is replaced here to record the DeviceMode that the run hands to the device.
        // It still prints on the FakePrinter::Device of this run.
        PrintRun run(Answer::No);
        DeviceMode seen;
        PrinterDeviceFactory() = [&](const std::string&, const DeviceMode& dm,
                                     int&) -> std::unique_ptr<PrintDevice> {
            seen = dm;
            return std::make_unique<FakePrinter::Device>(run.fp, *run.current);
        };
        LoadPrinterSettings(CurrentPrinter());
        QStringList buttons;
        // The watchers are nested. Inside the print setup dialog, the settings watcher is
        // registered first, and then "propertie" opens the settings dialog modally. The inner
        // watcher chooses A5 and one-sided printing and presses OK there, and the outer one then
        // presses OK in the setup dialog.
        WhenModal<TCbDruckerSetup>([&](TCbDruckerSetup* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Projekt drucken ..."));
            WhenModalNamed("TCbDruckerEinstellung", [&](QDialog* s) {
                for (auto* b : s->findChildren<QPushButton*>())
                    buttons << b->text();
                auto* paper = s->findChild<QComboBox*>("papier");
                auto* duplex = s->findChild<QComboBox*>("duplex");
                paper->setCurrentIndex(paper->findText(QPageSize(QPageSize::A5).name()));
                duplex->setCurrentIndex(duplex->findText(QStringLiteral("einseitig")));
                s->findChild<QPushButton*>("OK")->click();
            });
            d->findChild<QPushButton*>("propertie")->click();
            d->findChild<QPushButton*>("OK")->click();
        });
        // Printing the whole project gives 6 sheets: form 1 has two pages, form 2 three and form 3
        // one.
        QVERIFY(PrintWholeProject(nullptr, run.p.get(), run.store, run.prompter));
        WaitIdle();
        QCOMPARE(buttons, (QStringList{"OK", "Abbrechen"}));
        QCOMPARE(run.fp.sheets.load(), 6);
        // A5 is expected with code 11 and a size of 1480 by 2100, which is 148 × 210 mm in tenths
        // of a millimetre. Duplex 1 is the "einseitig" choice.
        QCOMPARE(seen.paperSize, 11); // A5
        QCOMPARE(seen.paperWidth, 1480);
        QCOMPARE(seen.paperLength, 2100);
        QCOMPARE(seen.duplex, 1);
        QCOMPARE(seen.copies, 1);
    }

    // The printer gets the colour choice; without a choice it keeps its own
    // setting. (Two-sided printing needs a real queue: the settings test
    // above follows it into the run's device settings.)
    void colourChoiceOnTheDevice() {
        // A color value of 0 leaves the printer's own mode, 1 forces grey scale and 2 forces
        // colour. PDF output lets a QPrinter be used without any queue.
        struct Case {
            int color;
            QPrinter::ColorMode start, want;
        };
        const Case cases[] = {
            {0, QPrinter::Color, QPrinter::Color},
            {0, QPrinter::GrayScale, QPrinter::GrayScale},
            {1, QPrinter::Color, QPrinter::GrayScale},
            {2, QPrinter::GrayScale, QPrinter::Color},
        };
        for (const Case& c : cases) {
            QPrinter printer;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setColorMode(c.start);
            DeviceMode dm;
            dm.color = c.color;
            ApplyPrinterChoices(dm, printer);
            QCOMPARE(printer.colorMode(), c.want);
        }
    }

    // Escape and the window's close button end the run like the abort button.
    void closingTheProgressDialogAborts() {
        // Pass 0 presses Escape and pass 1 closes the window. Both must set the shared state to
        // kAbortRequested and show the ending text.
        for (int how = 0; how < 2; ++how) {
            std::atomic<int> state{0};
            TCbAbort d("Druck", "Laser", state);
            d.show();
            QVERIFY(QTest::qWaitForWindowExposed(&d));
            if (how == 0)
                QTest::keyClick(&d, Qt::Key_Escape);
            else
                d.close();
            QCOMPARE(state.load(), kAbortRequested);
            QVERIFY(!d.isVisible());
            QCOMPARE(d.findChild<QLabel*>("Label2")->text(),
                     QStringLiteral("Drucken wird beendet ..."));
        }
        // During a run: Escape after the first sheet, no later form is printed.
        PrintRun run(Answer::No);
        Prepare({0, 1, 2});
        // The callback runs on the print thread before the first sheet. BlockingQueuedConnection
        // makes that thread wait until the GUI thread has sent Escape to the progress dialog. The
        // count of 2 then shows that the first form's two pages finish and no later form starts.
        run.fp.onPage = [&](int sheet) {
            if (sheet == 0)
                QMetaObject::invokeMethod(
                    qApp,
                    [] {
                        if (auto* d = qobject_cast<TCbAbort*>(QApplication::activeModalWidget()))
                            QTest::keyClick(d, Qt::Key_Escape);
                    },
                    Qt::BlockingQueuedConnection);
        };
        QVERIFY(PrintProject(nullptr, run.p.get(), run.store, run.prompter));
        WaitIdle();
        QCOMPARE(run.fp.sheets.load(), 2);
        QVERIFY(run.fp.log.aborted);
    }

    // showProgress(2, 3, 1, 4, ...) shows page 2 and form count 4. After abort, the button is
    // disabled, the labels switch to their waiting texts, and further progress calls leave the
    // page label empty.
    void abortButton() {
        std::atomic<int> state{0};
        TCbAbort d("Druck", "Laser", state);
        d.show();
        d.showProgress(2, 3, 1, 4, "Bauantrag");
        QCOMPARE(d.findChild<QLabel*>("Seite")->text(), QStringLiteral("2"));
        QCOMPARE(d.findChild<QLabel*>("FormAnz")->text(), QStringLiteral("4"));
        QCOMPARE(d.findChild<QLabel*>("Label2")->text(),
                 QStringLiteral("Gedruckt wird Projekt: ... Druck"));
        d.findChild<QPushButton*>("abbruch")->click();
        QCOMPARE(state.load(), kAbortRequested);
        QVERIFY(!d.isVisible());
        QVERIFY(!d.findChild<QPushButton*>("abbruch")->isEnabled());
        QCOMPARE(d.findChild<QLabel*>("Label2")->text(),
                 QStringLiteral("Drucken wird beendet ..."));
        QCOMPARE(d.findChild<QLabel*>("FormName")->text(), QStringLiteral("bitte warten ..."));
        QVERIFY(d.findChild<QLabel*>("Seite")->text().isEmpty());
        d.showProgress(3, 3, 1, 4, "Bauantrag"); // nothing after the abort
        QVERIFY(d.findChild<QLabel*>("Seite")->text().isEmpty());
    }

    // PrintProject returns true while the run continues on the print thread, behind the modal
    // progress dialog. A second call made during the run returns false. The Prepare({0}) in that
    // call does not change the running job, so all 6 sheets of forms 0 to 2 still print.
    void printProjectRunsBehindTheProgressDialog() {
        PrintRun run(Answer::No);
        Prepare({0, 1, 2});
        bool secondResult = true;
        bool sawDialog = false;
        run.fp.onPage = [&](int sheet) {
            if (sheet == 0)
                QMetaObject::invokeMethod(
                    qApp,
                    [&] {
                        sawDialog = qobject_cast<TCbAbort*>(QApplication::activeModalWidget());
                        Prepare({0});
                        secondResult = PrintProject(nullptr, run.p.get(), run.store, run.prompter);
                    },
                    Qt::BlockingQueuedConnection);
        };
        QVERIFY(PrintProject(nullptr, run.p.get(), run.store, run.prompter));
        WaitIdle();
        QVERIFY(sawDialog);
        QVERIFY(!secondResult); // a second print while one runs does nothing
        QCOMPARE(run.fp.sheets.load(), 6);
        QCOMPARE(run.fp.log.document, std::string("Druck"));
        // A finished run ends the document, asks no questions and leaves no modal dialog open.
        QVERIFY(run.fp.log.ended);
        QVERIFY(run.prompter.asked.empty());
        QVERIFY(!QApplication::activeModalWidget());
    }

    // Clicking "abbruch" before the first sheet lets the first form's two pages finish and stops
    // before form 2. The device is aborted, not ended.
    void abortAfterTheFirstForm() {
        PrintRun run(Answer::No);
        Prepare({0, 1, 2});
        run.fp.onPage = [&](int sheet) {
            if (sheet == 0) {
                QMetaObject::invokeMethod(
                    qApp,
                    [] {
                        if (auto* d = qobject_cast<TCbAbort*>(QApplication::activeModalWidget()))
                            d->findChild<QPushButton*>("abbruch")->click();
                    },
                    Qt::BlockingQueuedConnection);
            }
        };
        QVERIFY(PrintProject(nullptr, run.p.get(), run.store, run.prompter));
        // The abort request is already recorded on the shared job when PrintProject returns.
        QVERIFY(ThePrintJob().abortState.load() == kAbortRequested);
        WaitIdle();
        QCOMPARE(run.fp.sheets.load(), 2); // both pages of the first form, nothing after
        QVERIFY(run.fp.log.aborted);
        QVERIFY(!run.fp.log.ended);
    }

    // A4Caps(100, 20) gives a border of 20 dots at 100 dpi, which is 20 × 2.54 / 100 = 0.508 cm.
    // Answering yes sets left and top to 0.518, right to 0.508, and bottom to (1169 − 20 − 1129) ×
    // 2.54 / 100, which is also 0.508. The question is asked once, and forms 0 and 1 give 5
    // sheets.
    void marginCorrectionDuringARun() {
        PrintRun run(Answer::Yes);
        // The modified flag is cleared first, so the final check shows that the margin correction
        // marked the project as changed.
        run.p->ClearModified();
        run.fp.caps = test::A4Caps(100, 20); // 5 mm unprintable border
        Prepare({0, 1});
        QVERIFY(PrintProject(nullptr, run.p.get(), run.store, run.prompter));
        WaitIdle();
        QCOMPARE(run.prompter.asked.size(), size_t(1)); // corrected once, later pages fit
        QCOMPARE(run.fp.sheets.load(), 5);
        const double border = 20 * 2.54 / 100;
        QCOMPARE(App().randLinks, border + 0.01);
        QCOMPARE(App().randOben, border + 0.01);
        QCOMPARE(App().randRechts, border);
        QCOMPARE(App().randUnten, (1169 - 20 - 1129) * 2.54 / 100);
        char buf[32];
        // The expected stored text is built with the same "%f" format, here "0.518000".
        std::snprintf(buf, sizeof buf, "%f", border + 0.01);
        QCOMPARE(run.store.Get(Key::RAND_LINKS), std::string(buf));
        QVERIFY(run.p->IsModified());
    }

    // Selecting a single form opens the page dialog. Rejecting it prints nothing, returns false
    // and leaves the job idle.
    void singleFormAsksThePagePrintDialog() {
        PrintRun run(Answer::No);
        // Cancel: nothing printed, not busy.
        Prepare({1});
        WhenModal<TCbDruckSeite>([](TCbDruckSeite* d) { d->reject(); });
        QVERIFY(!PrintProject(nullptr, run.p.get(), run.store, run.prompter));
        QVERIFY(!ThePrintJob().busy.load());
        QCOMPARE(run.fp.sheets.load(), 0);
        // From 2 to 3, two copies, not collated.
        Prepare({1});
        WhenModal<TCbDruckSeite>([](TCbDruckSeite* d) {
            d->findChild<PageEdit*>("seite")->setValue(2);
            d->findChild<QSpinBox*>("exemplare")->setValue(2);
            d->findChild<QCheckBox*>("sort")->setChecked(false);
            d->findChild<QPushButton*>("OK")->click();
        });
        QVERIFY(PrintProject(nullptr, run.p.get(), run.store, run.prompter));
        WaitIdle();
        // Pages 2 and 3, two copies each (the order itself is checked on the run).
        QCOMPARE(run.fp.sheets.load(), 4);
        QCOMPARE(run.fp.log.document, std::string("Baubeschreibung"));
    }

    // A left margin of 2.1 of the 21 cm sheet width puts the page view a tenth of the sheet width
    // to the right. For a window 800 high, the landscape sheet is int(0.85 × 800) = 680 high and
    // int(680 × 1.4142) = 961 wide. The portrait sheet is int(0.95 × 800) = 760 high.
    void previewButtonsAndSheet() {
        test::TempDir dir;
        auto p = test::MakePrintProject(test::WritePrintFormSet(dir));
        test::TempDir home;
        SettingsStore store(home.path() + "/", "PC", "U");
        FixedPrompter prompter(Answer::No);
        SetCurrentMargins(App(), Margins{2.1, 0, 0, 0});
        // Form 3 (position 2): one landscape page.
        {
            TPrevWindow w(*p, 2, 1, store, prompter);
            w.resize(1000, 800);
            w.show();
            // A one-page form hides both the next and the previous button.
            QVERIFY(!w.toolBar()->nextButton->isVisible());
            QVERIFY(!w.toolBar()->prevButton->isVisible());
            QVERIFY(w.landscape());
            QCOMPARE(w.geometryOfSheet().sheet.h, static_cast<int>(0.85 * w.height()));
            QCOMPARE(w.geometryOfSheet().sheet.w,
                     static_cast<int>(static_cast<int>(0.85 * w.height()) * 1.4142));
            QCOMPARE(w.toolBar()->width(), 30);
        }
        // Form 1 (position 0): two pages.
        {
            TPrevWindow w(*p, 0, 1, store, prompter);
            w.show();
            QVERIFY(w.toolBar()->nextButton->isVisible());
            QVERIFY(!w.toolBar()->prevButton->isVisible());
            // The next button moves to page 2, then hides on the last page while the previous
            // button appears.
            w.toolBar()->nextButton->click();
            QCOMPARE(w.page(), 2);
            QVERIFY(!w.toolBar()->nextButton->isVisible());
            QVERIFY(w.toolBar()->prevButton->isVisible());
        }
        // Form 2 (position 1): three portrait pages, opened on page 2.
        TPrevWindow w(*p, 1, 2, store, prompter);
        bool closed = false;
        w.onClose = [&] { closed = true; };
        w.resize(1000, 800);
        w.show();
        QVERIFY(!w.landscape());
        QVERIFY(w.toolBar()->nextButton->isVisible());
        QVERIFY(w.toolBar()->prevButton->isVisible());
        QVERIFY(w.windowTitle().endsWith(QStringLiteral(" - Seite 2")));
        QVERIFY(
            w.windowTitle().startsWith(QStringLiteral("Orv-Plavoro - Druck - Baubeschreibung")));
        const PreviewGeometry& g = w.geometryOfSheet();
        QCOMPARE(w.pageView()->geometry().x(), g.sheet.x + g.sheet.w / 10);
        QCOMPARE(w.pageView()->geometry().width(), g.view.w);
        QCOMPARE(g.sheet.h, static_cast<int>(0.95 * w.height()));
        w.toolBar()->nextButton->click();
        QCOMPARE(w.page(), 3);
        QVERIFY(!w.toolBar()->nextButton->isVisible());
        QVERIFY(w.toolBar()->prevButton->isVisible());
        // A next-page command on the last page keeps page 3.
        w.command(TPrevWindow::kNextPage); // beyond the last page: stays
        QCOMPARE(w.page(), 3);
        w.toolBar()->prevButton->click();
        w.toolBar()->prevButton->click();
        QCOMPARE(w.page(), 1);
        QVERIFY(!w.toolBar()->prevButton->isVisible());
        QVERIFY(w.windowTitle().endsWith(QStringLiteral(" - Seite 1")));
        // The page view paints without failing.
        QImage shot(w.pageView()->size(), QImage::Format_RGB32);
        // Rendering into an offscreen image exercises the page view's painting without a visible
        // window.
        w.pageView()->render(&shot);
        // The close button calls onClose and hides the window.
        w.toolBar()->closeButton->click();
        QVERIFY(closed);
        QVERIFY(!w.isVisible());
    }
};

QTEST_MAIN(PrintDialogsTest)
#include "printdialogs_test.moc"
