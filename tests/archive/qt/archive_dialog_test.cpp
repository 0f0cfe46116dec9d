// "Projekt archivieren" and the browser's archive buttons driven through
// their widgets from the main window, with questions answered by the test and
// the PDF viewer replaced so none opens.
#include "archive/archive_fixture.h"
#include "common/qtutil.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "exchange/gfx/archive.h"
#include "exchange/ui/archivedialog.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "project/browser.h"
#include "project/projectfile.h"
#include "project/projekt.h"
#include "project/ui/opendlg.h"
#include "shell/ui/mainform.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace plavoro;

namespace {

// Looks a child up by its object name, searching nested children too. It returns nullptr when none
// matches.
template <class W> W* Child(QWidget& w, const char* name) {
    return w.findChild<W*>(QString::fromLatin1(name));
}

// Runs `act` once on the first visible modal TCbArchive, then lets it go on.
class ArchiveDialogDriver {
public:
    // The dialog runs modally and blocks the test inside its own event loop, so a 20 ms timer
    // polls for it from within that loop.
    explicit ArchiveDialogDriver(std::function<void(TCbArchive&)> act) : act_(std::move(act)) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* d = qobject_cast<TCbArchive*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible() || done_)
                return;
            // `done_` is set before `act_` runs, so a timer tick handled while `act_` is running
            // cannot start it a second time.
            done_ = true;
            act_(*d);
        });
        timer_.start();
    }
    bool done() const { return done_; }

private:
    std::function<void(TCbArchive&)> act_;
    QTimer timer_;
    bool done_ = false;
};

struct ViewerCall {
    std::string program, workingFolder;
    std::vector<std::string> args;
};

} // namespace

class ArchiveDialogTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this before every test slot. Each test gets fresh folders and a recording viewer
    // that launches nothing.
    void init() {
        f_ = std::make_unique<test::ArchiveFolders>();
        keptViewer_ = ArchivedPdfViewer();
        calls_.clear();
        ArchivedPdfViewer().delayMs = 0;
        // A viewer is set, so the archived project is offered to it.
        ArchivedPdfViewer().program = "pdf-viewer";
        ArchivedPdfViewer().launch = [this](const std::string& program,
                                            const std::vector<std::string>& args,
                                            const std::string& work) {
            calls_.push_back({program, work, args});
            return true;
        };
    }
    void cleanup() {
        // Restores the global viewer settings saved in init.
        ArchivedPdfViewer() = keptViewer_;
        f_.reset();
    }

    void oldVersionShowsOnlyTheConversionNotice() {
        auto p = test::MakeRenderProject(f_->formSet);
        // A version below 8.00 turns the dialog into a notice that the project needs conversion.
        p->version = "7.50";
        FixedPrompter pr(Answer::Yes);
        TCbArchive dlg(*p, CurrentArchiveJob(), pr);
        dlg.show();
        QVERIFY(Child<QLabel>(dlg, "LKonvert")->isVisible());
        QCOMPARE(Child<QLabel>(dlg, "LKonvert")->text(),
                 QStringLiteral("Projekt muß zuerst nach Version 8.00 konvertiert werden bevor "
                                "es archiviert werden kann ..."));
        for (const char* hidden : {"LFrage", "CbHausakte", "Label1", "Label2"})
            QVERIFY2(!Child<QWidget>(dlg, hidden)->isVisible(), hidden);
        QVERIFY(!Child<QPushButton>(dlg, "BtnJa")->isVisible());
        QVERIFY(!Child<QPushButton>(dlg, "BtnNein")->isVisible());
        // OK closes the notice as rejected, without any question or any file in the archive.
        Child<QPushButton>(dlg, "BtnOk")->click();
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QVERIFY(pr.asked.empty());
        QVERIFY(ListDir(f_->archive).empty());
    }

    void houseFileBoxOnlyWithHouseFileForms() {
        for (bool house : {false, true}) {
            const std::string path = f_->Write(f_->projects, house ? "Mit" : "Ohne", house);
            FixedPrompter pr;
            auto p = f_->Read(path, pr);
            QVERIFY(p);
            TCbArchive dlg(*p, CurrentArchiveJob(), pr);
            dlg.show();
            QVERIFY(Child<QLabel>(dlg, "LFrage")->isVisible());
            QCOMPARE(Child<QLabel>(dlg, "LFrage")->text(),
                     QStringLiteral("Soll dieses Projekt wirklich archiviert werden?"));
            auto* box = Child<QCheckBox>(dlg, "CbHausakte");
            // The house-file box is shown only for a project with house file forms, and it starts
            // checked either way.
            QCOMPARE(box->isVisible(), house);
            QVERIFY(box->isChecked());
            QVERIFY(!Child<QPushButton>(dlg, "BtnOk")->isVisible());
            QVERIFY(!Child<QLabel>(dlg, "LKonvert")->isVisible());
        }
    }

    void declinedNameClashKeepsTheDialogOpen() {
        const std::string path = f_->Write(f_->projects, "Haus", false);
        f_->Write(f_->archive, "Haus", false);
        FixedPrompter pr(Answer::No);
        auto p = f_->Read(path, pr);
        QVERIFY(p);
        TCbArchive dlg(*p, CurrentArchiveJob(), pr);
        dlg.show();
        // Yes meets the name clash; the `No` prompter declines it.
        Child<QPushButton>(dlg, "BtnJa")->click();
        QCOMPARE(pr.asked.size(), size_t(1));
        QCOMPARE(pr.asked[0].text, std::string(archivemsg::kNameClash));
        // After the refusal the dialog stays open and idle with both buttons usable, and nothing
        // on disk or in the mark changes.
        QVERIFY(dlg.isVisible());
        QVERIFY(!dlg.working());
        QVERIFY(Child<QPushButton>(dlg, "BtnJa")->isEnabled());
        QVERIFY(Child<QPushButton>(dlg, "BtnNein")->isEnabled());
        QVERIFY(Child<QLabel>(dlg, "LFrage")->isVisible());
        QVERIFY(FileExists(path));
        QCOMPARE(p->reserve[kResArchived], uint8_t(0));
        // No then closes the dialog.
        Child<QPushButton>(dlg, "BtnNein")->click();
        QVERIFY(!dlg.isVisible());
    }

    void mainWindowArchivesClosesAndShowsTheArchivedPdf() {
        const std::string path = f_->Write(f_->projects,
                                           "Haus S\xFC"
                                           "d",
                                           true);
        test::TempDir home;
        SettingsStore store(home.path() + "/", "PC", "TEST");
        FixedPrompter pr(Answer::Yes);
        TCbMainForm window(App(), store, pr);
        // Archiving is only offered while a project is open.
        QVERIFY(!window.command("actArchiv")->isEnabled());
        QVERIFY(window.OpenProjectPath(path));
        QAction* archiv = window.command("actArchiv");
        QVERIFY(archiv->isEnabled());

        bool waitShown = false, buttonsLocked = false;
        // `trigger` below opens the dialog modally, and the driver answers it from inside that
        // modal loop.
        ArchiveDialogDriver driver([&](TCbArchive& d) {
            // Without the house file: the PDF holds only the three forms.
            Child<QCheckBox>(d, "CbHausakte")->setChecked(false);
            Child<QPushButton>(d, "BtnJa")->click();
            // The worker runs; its end comes through this thread's event loop.
            waitShown = Child<QLabel>(d, "Label1")->isVisible() &&
                        Child<QLabel>(d, "Label1")->text() ==
                            QStringLiteral("PDF-Archiv wird aufbereitet - ") &&
                        !Child<QLabel>(d, "LFrage")->isVisible();
            buttonsLocked = !Child<QPushButton>(d, "BtnJa")->isEnabled() &&
                            !Child<QPushButton>(d, "BtnNein")->isEnabled() && d.working();
        });
        // Returns only after the dialog has closed.
        archiv->trigger();
        QVERIFY(driver.done());
        QVERIFY(waitShown);
        QVERIFY(buttonsLocked);
        // After archiving, the window no longer has a project open.
        QVERIFY(!window.projectOpen());
        const std::string archived = f_->archive + "Haus S\xC3\xBC"
                                                   "d.PRJ";
        QVERIFY(!FileExists(path));
        QCOMPARE(ReadProjectSummary(archived).archiviert, uint8_t(1));
        QCOMPARE(test::PdfPages(f_->archive + "Haus S\xC3\xBC"
                                              "d.pdf"),
                 5);
        // The whole run asked nothing.
        QVERIFY(pr.asked.empty());

        // Opening it shows its PDF in the viewer, with the archive folder as
        // working folder; the project is not opened for editing.
        QVERIFY(!window.OpenProjectPath(archived));
        QVERIFY(!window.projectOpen());
        QCOMPARE(calls_.size(), size_t(1));
        QCOMPARE(calls_[0].args, std::vector<std::string>{f_->archive + "Haus S\xC3\xBC"
                                                                        "d.pdf"});
        QCOMPARE(calls_[0].workingFolder, f_->archive);
        QVERIFY(pr.asked.empty());

        // A viewer that cannot start: the program says so.
        ArchivedPdfViewer().launch = [](const std::string&, const std::vector<std::string>&,
                                        const std::string&) { return false; };
        // When the launch fails, the program reports that it cannot show the PDF.
        QVERIFY(!window.OpenProjectPath(archived));
        QCOMPARE(pr.asked.size(), size_t(1));
        QCOMPARE(pr.asked[0].text, std::string(archivemsg::kCannotShow));
    }

    void browserArchivesAndTakesBackFollowingReimport() {
        const std::string path = f_->Write(f_->projects, "Haus", true);
        const std::string open = f_->Write(f_->projects, "Offen", false);
        test::TempDir home;
        SettingsStore store(home.path() + "/", "PC", "TEST");
        FixedPrompter pr(Answer::Yes);
        TCbMainForm window(App(), store, pr);
        // An open project in the window must be closed before another file is archived from the
        // browser.
        QVERIFY(window.OpenProjectPath(open));
        {
            TCbOpenDlg dlg(pr, &store, std::string());
            dlg.Start(f_->projects);
            dlg.show();
            QTreeWidgetItem* row = dlg.list()->row(QStringLiteral("Haus.PRJ"));
            QVERIFY(row);
            dlg.list()->setCurrentItem(row);
            row->setSelected(true);
            auto* in = Child<QPushButton>(dlg, "BtnArchiv");
            QVERIFY(in->isVisible() && in->isEnabled());
            QVERIFY(!Child<QPushButton>(dlg, "BtnAusArchiv")->isVisible());
            // `pr` answers yes to the question, so the project is archived.
            in->click();
            // The question, then the file in the archive with its PDF.
            QCOMPARE(pr.asked.size(), size_t(1));
            QCOMPARE(pr.asked[0].text, std::string(archivemsg::kQuestion));
            QVERIFY(!FileExists(path));
            QCOMPARE(ReadProjectSummary(f_->archive + "Haus.PRJ").archiviert, uint8_t(1));
            QCOMPARE(test::PdfPages(f_->archive + "Haus.pdf"), 7);
            // The archived project is no longer listed in the projects folder.
            QVERIFY(!dlg.list()->row(QStringLiteral("Haus.PRJ")));
            // The open project was closed first.
            QVERIFY(!window.projectOpen());
        }
        // Taking back: only when the re-import of archived projects is allowed.
        for (bool reimport : {false, true}) {
            // The take-back button is shown for archived files, but it is enabled only when
            // re-import is allowed.
            store.SetFlag(Key::OPTION_ISREARCHIVE, reimport);
            TCbOpenDlg dlg(pr, &store, std::string());
            dlg.Start(f_->archive);
            dlg.show();
            QTreeWidgetItem* row = dlg.list()->row(QStringLiteral("Haus.PRJ"));
            QVERIFY(row);
            dlg.list()->setCurrentItem(row);
            row->setSelected(true);
            auto* out = Child<QPushButton>(dlg, "BtnAusArchiv");
            QVERIFY(out->isVisible());
            QVERIFY(!Child<QPushButton>(dlg, "BtnArchiv")->isVisible());
            QCOMPARE(out->isEnabled(), reimport);
            if (!reimport)
                continue;
            out->click();
            // `pr` keeps its earlier question, so a size of still 1 means taking back asked
            // nothing new.
            QCOMPARE(pr.asked.size(), size_t(1)); // no confirmation
            QVERIFY(!FileExists(f_->archive + "Haus.pdf"));
            QCOMPARE(ReadProjectSummary(f_->archive + "Haus.PRJ").archiviert, uint8_t(0));
            // Taken back and opened again where it is.
            QVERIFY(window.projectOpen());
            QCOMPARE(window.project()->FullPath(), f_->archive + "Haus.PRJ");
            QCOMPARE(TOrvListView::rowImage(dlg.list()->row(QStringLiteral("Haus.PRJ"))), 1);
        }
    }

private:
    std::unique_ptr<test::ArchiveFolders> f_;
    ArchiveViewer keptViewer_;
    std::vector<ViewerCall> calls_;
};

// QTEST_MAIN creates the application and runs each private slot between init and cleanup. Q_OBJECT
// in a .cpp file needs the moc output included at the end.
QTEST_MAIN(ArchiveDialogTest)
#include "archive_dialog_test.moc"
