// The project open dialog and the picture dialog driven through their
// widgets, with the message boxes and input boxes answered as a user would.
#include "appcore/settings.h"
#include "appcore/ui/msgbox.h"
#include "common/formset_fixture.h"
#include "common/qtutil.h"
#include "common/testutil.h"
#include "platform/fsutil.h"
#include "project/browser.h"
#include "project/projectfile.h"
#include "project/projekt.h"
#include "project/ui/opendlg.h"

#include <QCheckBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace plavoro;

namespace {

// Like the helper in the other browser test, but inside a subfolder made first, with land HAM, no
// creation time, and the save result ignored.
std::string WriteProject(const test::TempDir& dir, const std::string& sub, const std::string& name,
                         const std::string& ext, const std::string& remark, bool archived = false) {
    MakeDirs(dir.path() + "/" + sub);
    auto p = NewProjekt(dir.path() + "/" + sub + "/");
    p->name = name;
    p->endung = ext;
    p->land = "HAM";
    p->bemerkung = remark;
    if (archived)
        p->reserve[kResArchived] = 1;
    FixedPrompter pr;
    p->prompter = &pr;
    SaveProjekt(*p);
    return dir.path() + "/" + sub + "/" + name + ext;
}

// Answers input boxes with a fixed text (or cancels them) while it lives.
class InputAnswerer {
public:
    // Every 20 ms the timer looks for a visible modal QInputDialog; each one found has its label
    // and prefilled text recorded, then gets the fixed text and is accepted or rejected. Because
    // the timer still fires while the input box runs its own event loop, a test can call an action
    // that opens such a box synchronously.
    InputAnswerer(QString text, bool accept) : text_(std::move(text)), accept_(accept) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            prompts.push_back(box->labelText());
            presets.push_back(box->textValue());
            box->setTextValue(text_);
            accept_ ? box->accept() : box->reject();
        });
        timer_.start();
    }
    // Both lists grow in the order boxes appear; presets hold what the dialog had prefilled before
    // the text was replaced.
    QStringList prompts, presets;

private:
    QString text_;
    bool accept_;
    // Destroying the timer stops it, so answering ends when the answerer leaves its scope.
    QTimer timer_;
};

// Column 0 texts of the top-level rows, in display order.
QStringList Names(TOrvListView* list) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0);
    return out;
}

// On a missing row QVERIFY returns from this helper only, which records the failure while the
// caller keeps running.
void Select(TOrvListView* list, const QString& name) {
    QTreeWidgetItem* it = list->row(name);
    QVERIFY(it);
    list->setCurrentItem(it);
    it->setSelected(true);
}

} // namespace

// QtTest runs init before every test slot, so each test gets a fresh tree: in Projekte three
// projects (one archived, one template), a non-project .PRJ, a note, and a subfolder holding one
// project.
class OpenDlgTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        dir = std::make_unique<test::TempDir>();
        WriteProject(*dir, "Projekte", "Haus", ".PRJ", "Neubau EFH");
        WriteProject(*dir, "Projekte", "Muster", ".PJT", "Vorlage");
        WriteProject(*dir, "Projekte", "Alt", ".PRJ", "alt", true);
        WriteProject(*dir, "Projekte/Unterordner", "Innen", ".PRJ", "");
        dir->write("Projekte/Fremd.PRJ", "kein Projekt");
        dir->write("Projekte/Notiz.txt", "x");
        folder = dir->path() + "/Projekte";
        // The hooks are global; resetting them here keeps one test's archive or print callbacks
        // out of the next.
        ProjectBrowserHooks() = BrowserHooks();
    }

    // With the default #PV filter the list matches the plain listing: image 0 for a non-project, 3
    // for archived, 1 for a project, remark in column 2 and land in column 3.
    void listsProjectsAndTemplates() {
        QtPrompter pr;
        TCbOpenDlg dlg(pr, nullptr, std::string());
        dlg.Start(folder);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Projekt öffnen ..."));
        QCOMPARE(dlg.tree()->currentFolder(), folder);
        QCOMPARE(dlg.filterBox()->pattern(), std::string("#PV"));
        QCOMPARE(Names(dlg.list()),
                 (QStringList{"Alt.PRJ", "Fremd.PRJ", "Haus.PRJ", "Muster.PJT"}));
        QTreeWidgetItem* fremd = dlg.list()->row("Fremd.PRJ");
        QCOMPARE(TOrvListView::rowImage(fremd), 0);
        QCOMPARE(fremd->text(2), QStringLiteral(" --- Keine Orv-Projektdatei ---"));
        QTreeWidgetItem* alt = dlg.list()->row("Alt.PRJ");
        QCOMPARE(TOrvListView::rowImage(alt), 3);
        QCOMPARE(alt->text(2), QStringLiteral("--- Archiviertes Projekt ---"));
        QTreeWidgetItem* haus = dlg.list()->row("Haus.PRJ");
        QCOMPARE(TOrvListView::rowImage(haus), 1);
        QCOMPARE(haus->text(2), QStringLiteral("Neubau EFH"));
        QCOMPARE(haus->text(3), QStringLiteral("HAM"));
        QCOMPARE(dlg.list()->headerItem()->text(5), QStringLiteral("geändert"));
        // At least the first width, and wide enough for its longest remark.
        QVERIFY(dlg.list()->columnWidth(2) >= 155);
        QVERIFY(dlg.list()->columnWidth(2) >=
                dlg.list()->fontMetrics().horizontalAdvance(alt->text(2)));

        // Another filter reloads the list.
        QVERIFY(dlg.filterBox()->selectPattern(".*"));
        // Five rows under .*: the four .PRJ/.PJT files and Notiz.txt, with the subfolder left out.
        QCOMPARE(dlg.list()->topLevelItemCount(), 5);
        QVERIFY(dlg.filterBox()->selectPattern(".PJT"));
        QCOMPARE(Names(dlg.list()), QStringList{"Muster.PJT"});

        // Selecting a row fills the path edit.
        dlg.filterBox()->selectPattern("#PV");
        Select(dlg.list(), "Haus.PRJ");
        QCOMPARE(dlg.pathEdit()->text(), QString::fromStdString(folder + "/Haus.PRJ"));

        // Only when PLAVORO_SHOTS names a folder is the dialog shown and a screenshot saved there.
        QByteArray shots = qgetenv("PLAVORO_SHOTS");
        if (!shots.isEmpty()) {
            dlg.show();
            QTest::qWait(50);
            dlg.grab().save(QString::fromLocal8Bit(shots) + "/opendlg.png");
        }
    }

    // Typing a folder and clicking BitBtn1 navigates instead of closing: the dialog stays open
    // with no accepted result, and both tree and list follow the folder.
    void typedFolderMovesTheTree() {
        QtPrompter pr;
        TCbOpenDlg dlg(pr, nullptr, std::string());
        dlg.Start(folder);
        dlg.show();
        dlg.pathEdit()->setText(QString::fromStdString(folder + "/Unterordner"));
        dlg.findChild<QPushButton*>("BitBtn1")->click();
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(dlg.tree()->currentFolder(), folder + "/Unterordner");
        QCOMPARE(dlg.tree()->currentItem()->text(0), QStringLiteral("Unterordner"));
        QCOMPARE(Names(dlg.list()), QStringList{"Innen.PRJ"});

        // A name without a folder is taken in the shown folder.
        dlg.tree()->GoTo(folder);
        dlg.pathEdit()->setText("Unterordner");
        dlg.DoOk();
        QCOMPARE(dlg.tree()->currentFolder(), folder + "/Unterordner");
        QVERIFY(dlg.isVisible());

        // A missing name does nothing; an existing file is the result.
        dlg.pathEdit()->setText(QString::fromStdString(folder + "/fehlt.PRJ"));
        dlg.DoOk();
        QVERIFY(dlg.isVisible());
        dlg.pathEdit()->setText(QString::fromStdString(folder + "/Haus.PRJ"));
        dlg.DoOk();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.chosenPath(), folder + "/Haus.PRJ");
    }

    void doubleClickActsAsOk() {
        QtPrompter pr;
        TCbOpenDlg dlg(pr, nullptr, std::string());
        dlg.Start(folder);
        dlg.show();
        QTreeWidgetItem* it = dlg.list()->row("Muster.PJT");
        dlg.list()->setCurrentItem(it);
        // The signal is emitted directly, which runs the same path as OK for the current row.
        emit dlg.list()->itemDoubleClicked(it, 0);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.chosenPath(), folder + "/Muster.PJT");
    }

    void deleteOnlyOnYes() {
        struct Case {
            QMessageBox::StandardButton answer;
            bool gone;
        } cases[] = {
            {QMessageBox::No, false}, {QMessageBox::Cancel, false}, {QMessageBox::Yes, true}};
        // Each answer gets a fresh dialog; the click returns only after the box answerer has
        // answered the one question, and the row leaves the list only when the file is gone.
        for (const auto& c : cases) {
            QtPrompter pr;
            TCbOpenDlg dlg(pr, nullptr, std::string());
            pr.setParent(&dlg);
            dlg.Start(folder);
            dlg.show();
            Select(dlg.list(), "Haus.PRJ");
            auto answerer = test::BoxAnswerer::Always(c.answer);
            dlg.findChild<QPushButton*>("BtnLoeschen")->click();
            QCOMPARE(answerer->seen().size(), 1);
            QCOMPARE(answerer->seen()[0].caption, QStringLiteral("L Ö S C H E N"));
            QCOMPARE(answerer->seen()[0].text,
                     QStringLiteral("Soll Projektdatei \"Haus.PRJ\" gelöscht werden?"));
            QCOMPARE(FileExists(folder + "/Haus.PRJ"), !c.gone);
            QCOMPARE(dlg.list()->row("Haus.PRJ") == nullptr, c.gone);
        }
    }

    void renameRefusesNamesOutsideTheFolder() {
        // The form set fixture and the FORMULAR path given to the dialog are what the copy steps
        // below use.
        test::WriteFixtureFormSet(*dir, {"HAM"});
        QtPrompter pr;
        TCbOpenDlg dlg(pr, nullptr, dir->path() + "/FORMULAR/");
        pr.setParent(&dlg);
        dlg.Start(folder);
        dlg.show();
        Select(dlg.list(), "Haus.PRJ");
        {
            // The rename target leaves the folder, so after the input box exactly one error box
            // follows and nothing appears in the parent folder.
            InputAnswerer input("../Haus.PRJ", true);
            auto boxes = test::BoxAnswerer::Always(QMessageBox::Ok);
            dlg.DoRename();
            QCOMPARE(input.prompts.size(), 1);
            QCOMPARE(input.prompts[0],
                     QStringLiteral("Projektdatei \"Haus.PRJ\" umbenennen in ... ?"));
            QCOMPARE(boxes->seen().size(), 1);
            QCOMPARE(boxes->seen()[0].caption, QStringLiteral("F E H L E R !"));
        }
        QVERIFY(FileExists(folder + "/Haus.PRJ"));
        QVERIFY(!FileExists(dir->path() + "/Haus.PRJ"));
        // Each action works on the current selection, so it is set again before the next one.
        Select(dlg.list(), "Haus.PRJ");
        {
            InputAnswerer input("Villa.PRJ", true);
            dlg.DoRename();
        }
        // After the rename the list is reloaded and still sorted, with Villa.PRJ in place of
        // Haus.PRJ.
        QCOMPARE(Names(dlg.list()),
                 (QStringList{"Alt.PRJ", "Fremd.PRJ", "Muster.PJT", "Villa.PRJ"}));

        // Copy: the target is a name in the folder; onto itself is refused.
        Select(dlg.list(), "Villa.PRJ");
        {
            InputAnswerer input("Villa.PRJ", true);
            auto boxes = test::BoxAnswerer::Always(QMessageBox::Ok);
            dlg.DoCopy();
            // The copy input box is prefilled with the selected file name.
            QCOMPARE(input.presets[0], QStringLiteral("Villa.PRJ"));
            QCOMPARE(boxes->seen().size(), 1);
            QCOMPARE(boxes->seen()[0].text,
                     QStringLiteral("Datei kann nicht auf sich selbst \n kopiert werden !!!"));
        }
        Select(dlg.list(), "Villa.PRJ");
        {
            InputAnswerer input("Villa2.PRJ", true);
            auto boxes = test::BoxAnswerer::Always(QMessageBox::Ok);
            dlg.DoCopy();
            // The valid copy shows no message, and the new row carries the source project's
            // remark.
            QCOMPARE(boxes->seen().size(), 0);
        }
        QVERIFY(dlg.list()->row("Villa2.PRJ"));
        QCOMPARE(dlg.list()->row("Villa2.PRJ")->text(2), QStringLiteral("Neubau EFH"));
    }

    // Without hooks BtnArchiv and CmDruck are visible but disabled and BtnAusArchiv is hidden.
    void archiveAndPrintWaitForTheirHooks() {
        QtPrompter pr;
        {
            TCbOpenDlg dlg(pr, nullptr, std::string());
            dlg.Start(folder);
            Select(dlg.list(), "Haus.PRJ");
            auto* archiv = dlg.findChild<QPushButton*>("BtnArchiv");
            QVERIFY(!archiv->isHidden());
            QVERIFY(!archiv->isEnabled());
            QVERIFY(dlg.findChild<QPushButton*>("BtnAusArchiv")->isHidden());
            auto* print = dlg.findChild<QToolButton*>("CmDruck");
            QVERIFY(!print->isHidden());
            QVERIFY(!print->isEnabled());
        }
        std::vector<std::pair<std::string, bool>> archived;
        std::vector<std::string> printed;
        // The hooks capture local vectors by reference and are reset at the end of this test,
        // before those vectors go out of scope.
        ProjectBrowserHooks().archive = [&](const std::string& p, bool re) {
            archived.emplace_back(p, re);
        };
        ProjectBrowserHooks().printList = [&](const std::string& f, const std::string& pattern) {
            printed.push_back(f + "|" + pattern);
        };
        // With the fourth argument true, BtnArchiv is hidden and BtnAusArchiv shown, enabled only
        // once an archived row is selected; its click passes the full path and true to the archive
        // hook, and CmDruck passes folder and current pattern to printList.
        TCbOpenDlg dlg(pr, nullptr, std::string(), true);
        dlg.Start(folder);
        QVERIFY(dlg.findChild<QPushButton*>("BtnArchiv")->isHidden());
        auto* aus = dlg.findChild<QPushButton*>("BtnAusArchiv");
        QVERIFY(!aus->isHidden());
        QVERIFY(!aus->isEnabled());
        Select(dlg.list(), "Alt.PRJ");
        QVERIFY(aus->isEnabled());
        aus->click();
        QCOMPARE(archived.size(), size_t(1));
        QCOMPARE(archived[0].first, folder + "/Alt.PRJ");
        QVERIFY(archived[0].second);
        dlg.findChild<QToolButton*>("CmDruck")->click();
        QCOMPARE(printed, std::vector<std::string>{folder + "|#PV"});
        ProjectBrowserHooks() = BrowserHooks();
    }

    // The mount source is replaced before Start. The network root exists only when
    // OPTION_SCANNETWORK is set, gets its children when expanded, and of the two cifs lines only
    // one share appears.
    void networkRootOnlyWhenScanning() {
        test::TempDir home;
        SettingsStore store(home.path() + "/", "PC", "U");
        const std::string mounts = "//srv/Plaene " + folder +
                                   " cifs rw 0 0\n"
                                   "//srv/Terminal /x cifs rw 0 0\n";
        for (bool scan : {false, true}) {
            store.SetFlag(Key::OPTION_SCANNETWORK, scan);
            QtPrompter pr;
            TCbOpenDlg dlg(pr, &store, std::string());
            dlg.tree()->setMountsSource([&] { return mounts; });
            dlg.Start(folder);
            QCOMPARE(dlg.tree()->topLevelItemCount(), scan ? 2 : 1);
            QCOMPARE(dlg.tree()->topLevelItem(0)->text(0), QStringLiteral("Arbeitsplatz"));
            if (!scan)
                continue;
            QTreeWidgetItem* net = dlg.tree()->networkRoot();
            QCOMPARE(net->text(0), QStringLiteral("Gesamtes Netzwerk"));
            QCOMPARE(net->childCount(), 0); // enumerated on demand
            net->setExpanded(true);
            QCOMPARE(net->childCount(), 1);
            QCOMPARE(net->child(0)->text(0), QStringLiteral("//srv/Plaene"));
            const auto& nrs = dlg.tree()->networkObjects();
            // Three network objects result, the third numbered 2 with the second as its parent.
            QCOMPARE(nrs.size(), size_t(3));
            QCOMPARE(nrs[2]->number, 2);
            QCOMPARE(nrs[2]->parent, nrs[1].get());
            // The share is mounted on folder, so selecting it lists that folder's four #PV rows.
            dlg.tree()->setCurrentItem(net->child(0));
            QCOMPARE(Names(dlg.list()).size(), 4);
        }
    }

    // Alt plus a letter moves focus to one control each; the window must be active first, or key
    // clicks do not reach focus handling.
    void keyboardReachesTheControls() {
        QtPrompter pr;
        TCbOpenDlg dlg(pr, nullptr, std::string());
        dlg.Start(folder);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        struct Case {
            Qt::Key key;
            QWidget* target;
        } cases[] = {{Qt::Key_P, dlg.pathEdit()},
                     {Qt::Key_F, dlg.filterBox()},
                     {Qt::Key_V, dlg.tree()},
                     {Qt::Key_L, dlg.list()}};
        for (const auto& c : cases) {
            QTest::keyClick(&dlg, c.key, Qt::AltModifier);
            QVERIFY2(QApplication::focusWidget() == c.target,
                     qPrintable(QKeySequence(c.key).toString()));
        }
    }

    // A 40x30 BMP is the only file the picture dialog lists, since the others are projects or
    // text. The size label shows dimensions only once preview is checked, which also writes the
    // preview flag to the store.
    void picturePreviewAndChoice() {
        test::TempDir home;
        SettingsStore store(home.path() + "/", "PC", "U");
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(Qt::red);
        QVERIFY(img.save(QString::fromStdString(folder + "/bild.bmp"), "BMP"));
        TCbGrafikOpen dlg(&store);
        dlg.Start(folder);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Grafik öffnen ..."));
        QCOMPARE(Names(dlg.list()), QStringList{"bild.bmp"});
        QCOMPARE(dlg.list()->headerItem()->text(0), QStringLiteral("Datei"));
        QVERIFY(!dlg.previewBox()->isChecked());
        Select(dlg.list(), "bild.bmp");
        QCOMPARE(dlg.sizeLabel()->text(), QStringLiteral("   Größe : "));
        dlg.previewBox()->setChecked(true);
        QVERIFY(store.GetFlag(Key::OPENGRAFIK_DOVORSCHAU));
        QCOMPARE(dlg.sizeLabel()->text(), QStringLiteral("   Größe: 40x30"));
        QVERIFY(!dlg.previewPanel()->pixmap().isNull());
        // The option is found as a plain QWidget, so it is checked through its property; checked,
        // the choice comes back with embed false.
        dlg.findChild<QWidget*>("Verknuepfen")->setProperty("checked", true);
        dlg.DoOk();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(dlg.chosen().has_value());
        QCOMPARE(dlg.chosen()->path, folder + "/bild.bmp");
        QVERIFY(!dlg.chosen()->embed);

        // The dialog is shown again after accepting to check that Alt+P reaches the path edit.
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QTest::keyClick(&dlg, Qt::Key_P, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dlg.pathEdit()));

        // The choice of the preview is kept.
        TCbGrafikOpen again(&store);
        QVERIFY(again.previewBox()->isChecked());
    }

    // The button calls its dialog callback with the edit's current text and writes a non-empty
    // result back; an empty result leaves the edit as it was.
    void speedButtonFillsItsEdit() {
        QLineEdit edit;
        edit.setText("/start");
        TOrvSpeedBtn btn;
        btn.setEdit(&edit);
        std::string askedWith;
        std::string answer = folder + "/Haus.PRJ";
        btn.dialog = [&](QWidget*, const std::string& start) {
            askedWith = start;
            return answer;
        };
        btn.click();
        QCOMPARE(askedWith, std::string("/start"));
        QCOMPARE(edit.text(), QString::fromStdString(folder + "/Haus.PRJ"));
        answer.clear(); // cancelled: the edit keeps its text
        btn.click();
        QCOMPARE(edit.text(), QString::fromStdString(folder + "/Haus.PRJ"));
    }

private:
    // Held by pointer so init can replace it per test; replacing it destroys the previous test's
    // folder.
    std::unique_ptr<test::TempDir> dir;
    std::string folder;
};

// QTEST_MAIN supplies main and the application object; the moc include provides the Q_OBJECT code
// for a class defined in this .cpp.
QTEST_MAIN(OpenDlgTest)
#include "opendlg_test.moc"
