// The main window with a project: creating one through the dialog, the tree
// and the list, moving forms, the remark, closing with the save question.
#include "appcore/appstate.h"
#include "appcore/settings.h"
#include "appcore/ui/msgbox.h"
#include "common/mainwindow_home.h"
#include "common/qtutil.h"
#include "common/testutil.h"
#include "platform/cp1252.h"
#include "platform/fsutil.h"
#include "print/margins.h"
#include "print/printjob.h"
#include "print/ui/printdialogs.h"
#include "print/ui/printproject.h"
#include "printing/fixture.h"
#include "project/projectops.h"
#include "project/projekt.h"
#include "shell/ui/mainform.h"
#include "shell/ui/newproject.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace plavoro;
using test::FindData;
using test::WhenModal;

namespace {

// The fixture states BAY and HAM, and the general set A01 offered too.
struct Env : test::MainWindowHome {
    Env() : MainWindowHome(Options().FormSets({"BAY", "HAM"}).Offered({"BAY", "HAM", "A01"})) {}
};

} // namespace

class ProjectWindowTest : public QObject {
    Q_OBJECT
private slots:
    void newProjectThroughTheDialog() {
        Env env;
        QtPrompter prompter;
        TCbMainForm w(App(), env.store, prompter);
        w.show();
        // Without a project, save is disabled.
        QVERIFY(!w.command("actSpeichern")->isEnabled());

        // A colon in the name is refused and the dialog stays open.
        auto boxes = test::BoxAnswerer::Always(QMessageBox::Ok);
        // Records whether the dialog was still open after the refused name.
        bool sawColon = false;
        // The whole dialog session runs in this handler, because trigger() below blocks until the
        // dialog closes.
        WhenModal<TCbNeu>([&](TCbNeu* d) {
            d->findChild<QLineEdit*>("name")->setText("Haus:Nord");
            QTest::mouseClick(d->findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
            // Waits up to three seconds for the error box, which the answerer closes with Ok.
            QTRY_COMPARE_WITH_TIMEOUT(boxes->seen().size(), 1, 3000);
            sawColon = d->isVisible();
            auto* land = d->findChild<QComboBox*>("cmbland");
            land->setCurrentIndex(land->findData("BAY"));
            // Entry 0 of the template combo is "(keine)", so choosing it creates the project
            // without a state template.
            QCOMPARE(d->findChild<QComboBox*>("vorlage_land")->itemText(0),
                     QStringLiteral("(keine)"));
            d->findChild<QComboBox*>("vorlage_land")->setCurrentIndex(0);
            d->findChild<QLineEdit*>("name")->setText("Haus Meier");
            QTest::mouseClick(d->findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
        });
        // Returns only after the dialog has closed with the second, accepted name.
        w.command("actNeu")->trigger();
        QVERIFY(sawColon);
        QCOMPARE(boxes->seen()[0].caption, QStringLiteral("Fehler"));
        // The refused name must not have left a file behind.
        QVERIFY(!FileExists(App().projectFolder + "Haus:Nord.PRJ"));
        QVERIFY(w.projectOpen());
        QVERIFY(FileExists(App().projectFolder + "Haus Meier.PRJ"));
        QCOMPARE(w.findChild<QLabel*>("LPrjName")->text(), QStringLiteral("Haus Meier"));
        QCOMPARE(w.findChild<QLabel*>("LPrjLand")->text(), QStringLiteral("Bayern"));
        QVERIFY(w.command("actSpeichern")->isEnabled());
        // The title starts with program, version and project name, followed by an opening
        // parenthesis.
        QVERIFY(w.windowTitle().startsWith(QStringLiteral("Orv-Plavoro V9.83 E - Haus Meier (")));
        auto* tree = w.findChild<QTreeWidget*>("PrjTree");
        QCOMPARE(tree->topLevelItemCount(), 1);
        // The root's first child is the master-data group for the chosen state, holding two
        // entries.
        QCOMPARE(tree->topLevelItem(0)->child(0)->text(0),
                 QString::fromUtf8("Stammdaten für Bayern"));
        QCOMPARE(tree->topLevelItem(0)->child(0)->childCount(), 2);
        // The new project's path becomes the first entry of the recent-files list in the store.
        QCOMPARE(QString::fromStdString(env.store.Get(Key::DATEIEN_DATEI1)),
                 QString::fromStdString(App().projectFolder + "Haus Meier.PRJ"));
    }

    void listMovesAndRemarkAndClose() {
        Env env;
        QtPrompter prompter;
        TCbMainForm w(App(), env.store, prompter);
        w.show();
        // Three form entries give four list rows: the master-data form in row 0, then one row per
        // entry.
        env.NewProject(w, "Liste", {{0, 1}, {0, 12}, {1, 3}});
        Projekt* p = w.project();
        w.ApplyViewMode(false);
        w.Refresh();
        auto* list = w.findChild<QTreeWidget*>("PrjList");
        auto* up = w.findChild<QPushButton*>("btnup");
        auto* down = w.findChild<QPushButton*>("btndwn");
        QCOMPARE(list->topLevelItemCount(), 4);
        // The master-data form in row 0 never moves; the first form after it
        // cannot move up, the last cannot move down.
        struct Case {
            // Selected row and the expected enabled state of the up and down buttons.
            int row;
            bool up, down;
        } cases[] = {{0, false, false}, {1, false, true}, {2, true, true}, {3, true, false}};
        // Each row is selected alone, so the buttons follow that single selection.
        for (const auto& c : cases) {
            list->clearSelection();
            list->topLevelItem(c.row)->setSelected(true);
            QCOMPARE(up->isEnabled(), c.up);
            QCOMPARE(down->isEnabled(), c.down);
        }
        // Moving the last form up keeps it selected in its new row.
        QTest::mouseClick(up, Qt::LeftButton);
        // The loop ended with row 3 selected, so the click moves that form up. Index 2 of formen()
        // must then hold satz 1.
        QCOMPARE(p->formen()[2]->satz, 1);
        QCOMPARE(list->selectedItems().size(), 1);
        QCOMPARE(list->indexOfTopLevelItem(list->selectedItems().first()), 2);

        // The remark edited in place.
        w.command("actProjektbemerkung")->trigger();
        auto* memo = w.findChild<QPlainTextEdit*>("PrjBem");
        QVERIFY(memo->isVisible());
        memo->setPlainText(QString(300, 'x'));
        // 300 characters are cut to kMaxProjectRemark as they are typed.
        QCOMPARE(memo->toPlainText().size(), kMaxProjectRemark); // what the file can hold
        memo->setPlainText(QStringLiteral("Anbau"));
        QTest::mouseClick(w.findChild<QPushButton*>("PrjBemOk"), Qt::LeftButton);
        // The OK button writes the text into the project and into the header label.
        QCOMPARE(QString::fromStdString(p->bemerkung), QStringLiteral("Anbau"));
        QCOMPARE(w.findChild<QLabel*>("LPrjBem")->text(), QStringLiteral("Anbau"));

        // Closing a modified project: Cancel keeps everything, No discards.
        QVERIFY(p->IsModified());
        {
            auto boxes = test::BoxAnswerer::Always(QMessageBox::Cancel);
            // Cancel makes close() return false after exactly one save question, and the window
            // and project stay.
            QVERIFY(!w.close());
            QCOMPARE(boxes->seen().size(), 1);
            QCOMPARE(boxes->seen()[0].text,
                     QString::fromUtf8("Projekt wurde geändert.\nSpeichern ?"));
            QVERIFY(w.isVisible());
            QVERIFY(w.projectOpen());
        }
        {
            auto boxes = test::BoxAnswerer::Always(QMessageBox::No);
            // Answering No closes the project without saving, disables save and empties the tree.
            w.command("actSchliessen")->trigger();
            QVERIFY(!w.projectOpen());
            QVERIFY(!w.command("actSpeichern")->isEnabled());
            QCOMPARE(w.findChild<QTreeWidget*>("PrjTree")->topLevelItemCount(), 0);
        }
    }

    // Leaving the remark memo keeps the text as OK does; its cancel button
    // throws the text away.
    void remarkMemoCommitsWhenLeft() {
        Env env;
        QtPrompter prompter;
        TCbMainForm w(App(), env.store, prompter);
        w.show();
        // The window must be active, or the focus changes below would not reach the memo and the
        // list.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        env.NewProject(w, "Bem");
        w.ApplyViewMode(false);
        w.Refresh();
        auto* memo = w.findChild<QPlainTextEdit*>("PrjBem");
        auto* list = w.findChild<QTreeWidget*>("PrjList");
        w.command("actProjektbemerkung")->trigger();
        QTRY_VERIFY(memo->hasFocus());
        // "Straße ü " is nine characters, each one CP1252 byte. With 260 'y' that makes 269 bytes,
        // more than the 254 kept.
        memo->setPlainText(QString::fromUtf8("Stra\u00DFe ü ") + QString(260, 'y'));
        // Moving focus to the list makes the memo lose focus, which must commit the text and hide
        // the memo.
        list->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(!memo->isVisible());
        // The expected remark is the first 254 CP1252 bytes of the typed text.
        const std::string expected =
            ToCp1252(QString::fromUtf8("Stra\u00DFe ü ") + QString(260, 'y')).substr(0, 254);
        QCOMPARE(w.project()->bemerkung, expected);
        QVERIFY(w.project()->IsModified());
        QCOMPARE(w.findChild<QLabel*>("LPrjBem")->text(), FromCp1252(expected));

        w.command("actProjektbemerkung")->trigger();
        QTRY_VERIFY(memo->hasFocus());
        memo->setPlainText(QStringLiteral("verworfen"));
        // Cancel hides the memo and keeps the remark stored in the first round.
        QTest::mouseClick(w.findChild<QPushButton*>("PrjBemCancel"), Qt::LeftButton);
        QVERIFY(!memo->isVisible());
        QCOMPARE(w.project()->bemerkung, expected);
    }

    // "&drucken" of the popup prints the selected rows (a right click keeps
    // the selection) or every form below a group node.
    void popupPrintsTheSelectionOrAGroup() {
        Env env;
        QtPrompter prompter;
        TCbMainForm w(App(), env.store, prompter);
        w.show();
        env.NewProject(w, "Druck", {{0, 1}, {0, 12}, {1, 3}});
        Projekt* p = w.project();
        test::DeviceLog log;
        // Every print goes to a recording device with A4 capabilities, so the log collects the
        // sheets instead of a real printer.
        PrinterDeviceFactory() = [&](const std::string&, const DeviceMode&,
                                     int&) -> std::unique_ptr<PrintDevice> {
            return std::make_unique<test::RecordingDevice>(*p, log, test::A4Caps(100));
        };
        // "Laser" is the only printer name offered.
        PrinterNameSource() = [] { return std::vector<std::string>{"Laser"}; };
        auto printFromPopup = [&](QTreeWidget* view, QTreeWidgetItem* at) {
            // The window's first activation sets the system's default printer (none here).
            CurrentPrinter().printerName = "Laser";
            SetCurrentMargins(App(), Margins{0, 0, 0, 0});
            // The log is reset for each print, so counts below belong to that print alone.
            log = test::DeviceLog();
            // The context menu is requested at the centre of the item, as a right click would.
            emit view->customContextMenuRequested(view->visualItemRect(at).center());
            auto* menu = w.findChild<QMenu*>("TreeMenu");
            QAction* print = nullptr;
            for (QAction* act : menu->actions())
                if (act->text() == QStringLiteral("&drucken"))
                    print = act;
            QVERIFY(print && print->isEnabled());
            // The menu is hidden before the trigger so its print command runs without the popup in
            // the way.
            menu->hide();
            print->trigger();
            // Waits up to 20 seconds for the print job to finish.
            QTRY_VERIFY_WITH_TIMEOUT(!ThePrintJob().busy.load(), 20000);
        };
        // Keeps the non-negative entries of druckAuswahl, the forms chosen for printing.
        auto chosen = [&] {
            std::vector<int> out;
            for (int32_t v : p->druckAuswahl)
                if (v >= 0)
                    out.push_back(v);
            return out;
        };

        // List: rows 1 and 3 selected, the right click on row 3.
        w.ApplyViewMode(false);
        w.Refresh();
        auto* list = w.findChild<QTreeWidget*>("PrjList");
        list->clearSelection();
        list->topLevelItem(1)->setSelected(true);
        list->topLevelItem(3)->setSelected(true);
        printFromPopup(list, list->topLevelItem(3));
        // The right click must leave both selected rows selected.
        QCOMPARE(list->selectedItems().size(), 2);
        QCOMPARE(chosen(), (std::vector<int>{1, 3}));
        QCOMPARE(log.sheets.size(), size_t(2));
        QVERIFY(log.ended);

        // Tree: the group node of the state's forms prints forms 1 and 2.
        w.ApplyViewMode(true);
        w.Refresh();
        auto* tree = w.findChild<QTreeWidget*>("PrjTree");
        QTreeWidgetItem* group = nullptr;
        for (QTreeWidgetItem* it : tree->findItems(QStringLiteral("landesspezifische Formulare"),
                                                   Qt::MatchExactly | Qt::MatchRecursive))
            group = it;
        QVERIFY(group);
        tree->expandAll();
        printFromPopup(tree, group);
        QCOMPARE(chosen(), (std::vector<int>{1, 2}));
        // The log was reset, so these four sheets come from the group print alone.
        QCOMPARE(log.sheets.size(), size_t(1 + 3));
    }

    void recentProjectReopensWithoutDuplicates() {
        Env env;
        QtPrompter prompter;
        TCbMainForm w(App(), env.store, prompter);
        NewProjectArgs a;
        a.stateCode = "BAY";
        a.stateTemplate = a.generalTemplate = kTemplateNone;
        // Two projects are created and saved, so both paths are in the recent-files list.
        for (const char* n : {"Eins", "Zwei"}) {
            a.name = n;
            QVERIFY(w.session().NewProject(a));
            QVERIFY(w.SaveCurrent());
        }
        QVERIFY(w.OpenProjectPath(App().projectFolder + "Eins.PRJ"));
        // Opening the same file twice must not add a second entry for it.
        QVERIFY(w.OpenProjectPath(App().projectFolder + "Eins.PRJ"));
        QCOMPARE(QString::fromStdString(App().recentFiles[0]),
                 QString::fromStdString(App().projectFolder + "Eins.PRJ"));
        QCOMPARE(QString::fromStdString(App().recentFiles[1]),
                 QString::fromStdString(App().projectFolder + "Zwei.PRJ"));
        // The third slot stays empty because only two different files were opened.
        QVERIFY(App().recentFiles[2].empty());
        // Only filled slots show a menu entry: the second one is visible and the third is hidden.
        QVERIFY(w.command("actDatei2")->isVisible());
        QVERIFY(!w.command("actDatei3")->isVisible());
        // The second recent entry reopens "Zwei".
        w.command("actDatei2")->trigger();
        QCOMPARE(QString::fromStdString(w.project()->name), QStringLiteral("Zwei"));
        QVERIFY(FindData(w.findChild<QTreeWidget*>("PrjTree"), -1));
    }
};

QTEST_MAIN(ProjectWindowTest)
#include "projectwindow_test.moc"
