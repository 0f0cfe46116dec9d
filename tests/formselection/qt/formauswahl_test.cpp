// The form selection dialog and its search dialog driven through their
// widgets: adding, removing with the question, searching, user-defined forms
// and the application of the changes on the worker thread.
#include "appcore/appstate.h"
#include "appcore/settings.h"
#include "appcore/states.h"
#include "appcore/ui/msgbox.h"
#include "catalogue/catalogue.h"
#include "catalogue/feldpos.h"
#include "common/formset_fixture.h"
#include "common/qtutil.h"
#include "common/testutil.h"
#include "platform/cp1252.h"
#include "project/projekt.h"
#include "project/ui/formauswahl.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

using namespace plavoro;
using plavoro::test::PosLine;

namespace {

// Smaller set for the dialog tests. Form 2 is hidden in the tree but has a position line here, so
// adding it through the search survives the scan in Apply. A01 holds only form 3.
std::string WriteSet(const test::TempDir& dir) {
    const std::string v = "FORMULAR/9.80/";
    dir.write(v + "FKORRBAY.SEQ",
              "1 0 0 0 0 0 0 0 0 0 0 |Bauantrag|\r\n"
              "2 1 0 0 0 0 0 0 0 0 0 |Anzeige der Beseitigung|Abriss Abbruch\r\n"
              "5 0 0 0 0 0 0 0 0 0 0 |Erhebungsvordr. f\xFCr Baugenehmigung|\r\n"
              "7 0 0 0 0 0 0 0 0 0 0 |Baubeschreibung %s|\r\n"
              "99 1 0 0 0 0 0 0 0 0 0 |Stammdaten|\r\n");
    dir.write(v + "FRAGEBAY.pos", PosLine(99, 1, 1, 'a', 1) + PosLine(99, 2, 1, 'a', 1) +
                                      PosLine(1, 1, 1, 'a', 1) + PosLine(2, 1, 1, 'a', 1) +
                                      PosLine(5, 1, 1, 'a', 1) + PosLine(7, 1, 1, 'a', 1));
    dir.write(v + "FKORRA01.SEQ", "Fl\xE4\x63hen\r\n"
                                  "3 0 0 0 0 0 0 0 0 0 0 |Umbauter Raum|\r\n");
    dir.write(v + "FRAGEA01.pos", PosLine(3, 1, 1, 'a', 1));
    return dir.path() + "/" + v;
}

// Column-0 texts of the top-level items; used for the tree and the flat list alike.
QStringList Texts(QTreeWidget* w) {
    QStringList out;
    for (int i = 0; i < w->topLevelItemCount(); ++i)
        out << w->topLevelItem(i)->text(0);
    return out;
}

// Returns an empty list for a null item, so a failed Node lookup fails the comparison instead of
// crashing.
QStringList Children(QTreeWidgetItem* it) {
    QStringList out;
    for (int i = 0; it && i < it->childCount(); ++i)
        out << it->child(i)->text(0);
    return out;
}

// Searches all levels for an exact text match and returns the first hit or null.
QTreeWidgetItem* Node(QTreeWidget* tree, const QString& text) {
    auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Sets both the current item and the selection, so the row counts as selected whichever of the two
// the dialog reads.
void SelectRow(QTreeWidget* list, int row) {
    list->setCurrentItem(list->topLevelItem(row));
    list->topLevelItem(row)->setSelected(true);
}

// Runs `fn` on the next modal dialog of type T.
template <class T> void OnModal(std::function<void(T*)> fn) {
    // A modal dialog's exec blocks the test, so a parentless timer polls every 20 ms from inside
    // the nested event loop until a visible dialog of type T is active. It stops and schedules its
    // own deletion before calling fn, so fn runs only once. Call OnModal before the action that
    // opens the dialog.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        auto* d = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        fn(d);
    });
    timer->start();
}

} // namespace

// QtTest calls the private slot init before every test slot, so each test gets a fresh folder,
// settings store and project.
class FormAuswahlTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        home = std::make_unique<test::TempDir>();
        folder = WriteSet(*home);
        App() = AppState();
        App().user = "TESTER";
        App().formSetFolder = folder;
        store = std::make_unique<SettingsStore>(home->path() + "/", "PC", "U");
        // With A01 on, the dialog offers the "Flächen" root, and a search for "BAU" also finds
        // "Umbauter Raum".
        store->Set(Key::LAENDER_A01, "true");
        project = NewProjekt(home->path() + "/");
        project->land = "BAY";
        project->formSetFolder = folder;
        project->katalog.Load(folder, "BAY");
        // Three forms: master data at position 0, form 7 at 1, and form 3 of A01 at 2.
        project->AddPendingForm(0, 99, 2);
        project->AddPendingForm(0, 7);
        project->AddPendingForm(1, 3);
        QVERIFY(project->SyncForms(ScanSource(folder, "BAY", nullptr)));
        // Hooks are reset because surveyFormsAskForAnIdentNumber installs lambdas that capture its
        // locals.
        SelectionHooks() = FormSelectionHooks();
    }

    // Construction alone fills the tree and the list from the project, and the window title
    // carries the state name. The list uses the same blank and "*" prefixes as
    // FormAuswahl::ListText. The work tree groups current, removed and added forms. With nothing
    // selected the delete button is disabled, and Panel2 stays hidden until work starts.
    void activationBuildsTreeAndList() {
        QtPrompter pr;
        TCbFormularAuswahl dlg(*project, pr, store.get());
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Formularauswahl - Bayern"));
        QCOMPARE(Texts(dlg.selTree()), (QStringList{"Landesspezifische Formulare", "Flächen",
                                                    "benutzerdefiniertes Formular"}));
        QTreeWidgetItem* state = dlg.selTree()->topLevelItem(0);
        QVERIFY(state->isExpanded());
        // The hidden form and the master data are not offered.
        QCOMPARE(Children(state), (QStringList{"Bauantrag", "Erhebungsvordr. für Baugenehmigung",
                                               "Baubeschreibung "}));
        QCOMPARE(state->child(2)->data(0, Qt::UserRole).toInt(), 7);
        QCOMPARE(dlg.selTree()->topLevelItem(2)->data(0, Qt::UserRole).toInt(), -11);
        QCOMPARE(Texts(dlg.selList()),
                 (QStringList{" Stammdaten", " Baubeschreibung ", "*Umbauter Raum"}));
        QCOMPARE(Texts(dlg.workTree()), (QStringList{"aktuelle Formulare", "zu löschende Formulare",
                                                     "hinzugefügte Formulare"}));
        QVERIFY(!dlg.findChild<QPushButton*>("del")->isEnabled());
        QVERIFY(dlg.findChild<QWidget*>("Panel2")->isHidden());

        // Only when PLAVORO_SHOTS names a folder is the dialog shown and saved there as an image.
        QByteArray shots = qgetenv("PLAVORO_SHOTS");
        if (!shots.isEmpty()) {
            dlg.show();
            QTest::qWait(50);
            dlg.grab().save(QString::fromLocal8Bit(shots) + "/formauswahl.png");
        }
    }

    // A double-click in the tree adds the form to the list and to the added group. Deleting it
    // with Yes, after a question quoting its title, moves it to the removed group. Apply still
    // deletes nothing from the project, which keeps three forms with form 7 at position 1.
    void removingAFormAddedHereDeletesNothing() {
        QtPrompter pr;
        TCbFormularAuswahl dlg(*project, pr, store.get());
        pr.setParent(&dlg);
        dlg.show();
        emit dlg.selTree()->itemDoubleClicked(Node(dlg.selTree(), "Bauantrag"), 0);
        QCOMPARE(dlg.selList()->topLevelItemCount(), 4);
        QCOMPARE(Children(dlg.workTree()->topLevelItem(2)), QStringList{"Bauantrag"});
        SelectRow(dlg.selList(), 3);
        QVERIFY(dlg.findChild<QPushButton*>("del")->isEnabled());
        // Answers every message box with Yes and records the caption and text of each.
        auto boxes = test::BoxAnswerer::Always(QMessageBox::Yes);
        dlg.findChild<QPushButton*>("del")->click();
        QCOMPARE(boxes->seen().size(), 1);
        QCOMPARE(boxes->seen()[0].caption, QStringLiteral("A C H T U N G !"));
        QCOMPARE(boxes->seen()[0].text,
                 QStringLiteral("Soll Formular\n'Bauantrag'\ngelöscht werden?"));
        QCOMPARE(dlg.selList()->topLevelItemCount(), 3);
        QCOMPARE(Children(dlg.workTree()->topLevelItem(1)), QStringList{"Bauantrag"});

        dlg.findChild<QPushButton*>("ok")->click();
        // OK starts Apply on the worker thread, and the dialog is accepted only when that ends, so
        // the result is polled for up to 10 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(dlg.result(), int(QDialog::Accepted), 10000);
        QCOMPARE(project->formCount(), 3);
        QCOMPARE(project->FindForm(1)->nummer, 7);
    }

    // With No as the answer, three boxes appear: the missing selection, the refused master data
    // and the delete question. None of them changes the list or the FormAuswahl, and Cancel leaves
    // the form as well.
    void removeAnswersAndRefusals() {
        QtPrompter pr;
        TCbFormularAuswahl dlg(*project, pr, store.get());
        pr.setParent(&dlg);
        dlg.show();
        auto boxes = test::BoxAnswerer::Always(QMessageBox::No);
        // Nothing selected.
        dlg.RemoveSelected();
        // The master-data form.
        SelectRow(dlg.selList(), 0);
        dlg.RemoveSelected();
        // No and Cancel leave the form.
        SelectRow(dlg.selList(), 1);
        dlg.RemoveSelected();
        QCOMPARE(boxes->seen().size(), 3);
        QCOMPARE(boxes->seen()[0].text, QStringLiteral("Kein Formular ausgewählt"));
        QCOMPARE(boxes->seen()[1].text,
                 QStringLiteral("Stammdaten-Formular kann nicht gelöscht werden!"));
        QCOMPARE(dlg.selList()->topLevelItemCount(), 3);
        QVERIFY(!dlg.auswahl().changed());
        boxes.reset();
        auto cancel = test::BoxAnswerer::Always(QMessageBox::Cancel);
        SelectRow(dlg.selList(), 1);
        dlg.RemoveSelected();
        QCOMPARE(dlg.selList()->topLevelItemCount(), 3);
        cancel.reset();

        // Yes on a form of the project removes it when confirmed.
        auto yes = test::BoxAnswerer::Always(QMessageBox::Yes);
        SelectRow(dlg.selList(), 1);
        dlg.RemoveSelected();
        QCOMPARE(Texts(dlg.selList()), (QStringList{" Stammdaten", "*Umbauter Raum"}));
        dlg.Confirm();
        // The worker may already have finished when Confirm returns, so either working() or an
        // accepted result is allowed.
        QVERIFY(dlg.working() || dlg.result() == QDialog::Accepted);
        QTRY_COMPARE_WITH_TIMEOUT(dlg.result(), int(QDialog::Accepted), 10000);
        QCOMPARE(project->formCount(), 2);
        // After form 7 is deleted, the A01 form moves up to position 1.
        QCOMPARE(project->FindForm(1)->satz, 1);
    }

    // Each TSuchenDLG runs its search on construction with the given word and the sets the store
    // offers. With hits, the take button is enabled and default; with none, the again button
    // becomes the default.
    void searchFindsHiddenFormsAndRemarks() {
        struct Case {
            const char* word;
            QStringList titles;
        } cases[] = {
            {"abriss", {"Anzeige der Beseitigung"}},
            {"BAU",
             {"Bauantrag", "Erhebungsvordr. für Baugenehmigung", "Baubeschreibung ",
              "Umbauter Raum"}},
            {"gibtsnicht", {}},
        };
        for (const auto& c : cases) {
            TSuchenDLG s(project->katalog, store.get(), QString::fromLatin1(c.word));
            QCOMPARE(s.windowTitle(), QStringLiteral("Formulare suchen"));
            QCOMPARE(Texts(s.results()), c.titles);
            QCOMPARE(s.takeButton()->isEnabled(), !c.titles.isEmpty());
            QCOMPARE(s.takeButton()->isDefault(), !c.titles.isEmpty());
            QCOMPARE(s.againButton()->isDefault(), c.titles.isEmpty());
        }
        // Column 1 of a hit names its set: the code for A01 and the state name for the state set.
        TSuchenDLG s(project->katalog, store.get(), "raum");
        QCOMPARE(s.results()->topLevelItem(0)->text(1), QStringLiteral("A01"));
        TSuchenDLG b(project->katalog, store.get(), "bauantrag");
        QCOMPARE(b.results()->topLevelItem(0)->text(1), QStringLiteral("Bayern"));

        // A hidden form is added through the search.
        QtPrompter pr;
        TCbFormularAuswahl dlg(*project, pr, store.get());
        dlg.show();
        dlg.findChild<QLineEdit*>("such")->setText("abriss");
        // Registered before Return is pressed, because Return in the search field opens the search
        // dialog modally and blocks until the lambda takes every hit.
        OnModal<TSuchenDLG>([](TSuchenDLG* d) {
            d->results()->selectAll();
            d->takeButton()->click();
        });
        QTest::keyClick(dlg.findChild<QLineEdit*>("such"), Qt::Key_Return);
        // The hidden form 2 is appended with a blank prefix, and after Apply it sits at position
        // 3.
        QVERIFY(dlg.isVisible()); // Return searched, it did not confirm
        QCOMPARE(dlg.selList()->topLevelItemCount(), 4);
        QCOMPARE(dlg.selList()->topLevelItem(3)->text(0),
                 QStringLiteral(" Anzeige der Beseitigung"));
        dlg.Confirm();
        QTRY_COMPARE_WITH_TIMEOUT(dlg.result(), int(QDialog::Accepted), 10000);
        QCOMPARE(project->formCount(), 4);
        QCOMPARE(project->FindForm(3)->nummer, 2);
    }

    // The drag is built by hand from the tree model's mime data. The list viewport accepts
    // kFormNodeMime on drag enter and appends the form on drop. A set root dropped the same way
    // adds no entry, and plain text is refused already at drag enter, so the list ends with four
    // rows.
    void dragFromTheTreeOntoTheList() {
        QtPrompter pr;
        TCbFormularAuswahl dlg(*project, pr, store.get());
        dlg.show();
        QTreeWidgetItem* node = Node(dlg.selTree(), "Bauantrag");
        QModelIndex idx = dlg.selTree()->indexFromItem(node);
        std::unique_ptr<QMimeData> mime(dlg.selTree()->model()->mimeData({idx}));
        QVERIFY(mime && mime->hasFormat(kFormNodeMime));
        QWidget* target = dlg.selList()->viewport();
        QPoint at(10, 10);
        QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QCOMPARE(Texts(dlg.selList()).last(), QStringLiteral(" Bauantrag"));
        // A set's root dropped adds nothing; other data is not taken.
        std::unique_ptr<QMimeData> root(dlg.selTree()->model()->mimeData(
            {dlg.selTree()->indexFromItem(dlg.selTree()->topLevelItem(0))}));
        QDropEvent rootDrop(at, Qt::CopyAction, root.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &rootDrop);
        QMimeData text;
        text.setText("1 0 1");
        QDragEnterEvent foreign(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &foreign);
        QVERIFY(!foreign.isAccepted());
        QCOMPARE(dlg.selList()->topLevelItemCount(), 4);
    }

    // Survey forms ask SelectionHooks().reserveIdent for an ident number. With no hook installed,
    // the form is added with ident -1.
    void surveyFormsAskForAnIdentNumber() {
        QtPrompter pr;
        {
            // Unfilled interface: added without a number.
            TCbFormularAuswahl dlg(*project, pr, store.get());
            QVERIFY(dlg.AddForm(0, 5));
            QCOMPARE(dlg.auswahl().entries().back().ident, -1);
        }
        std::vector<int> kinds;
        int32_t answer = -1;
        // The hook receives the SurveyKind of the title. Returning -1 counts as cancelled, and the
        // form is not added.
        SelectionHooks().reserveIdent = [&](const Projekt&, int kind) {
            kinds.push_back(kind);
            return answer;
        };
        std::vector<std::pair<int, int32_t>> assigned;
        SelectionHooks().identAssigned = [&](Projekt&, int pos, int32_t id) {
            assigned.emplace_back(pos, id);
        };
        TCbFormularAuswahl dlg(*project, pr, store.get());
        dlg.show();
        // Cancelling the request adds nothing.
        emit dlg.selTree()->itemDoubleClicked(
            Node(dlg.selTree(), QStringLiteral("Erhebungsvordr. für Baugenehmigung")), 0);
        QCOMPARE(dlg.selList()->topLevelItemCount(), 3);
        answer = 1005000123;
        emit dlg.selTree()->itemDoubleClicked(
            Node(dlg.selTree(), QStringLiteral("Erhebungsvordr. für Baugenehmigung")), 0);
        // Bauantrag is not a survey form, so the hook runs only twice, both times with kind 1.
        emit dlg.selTree()->itemDoubleClicked(Node(dlg.selTree(), "Bauantrag"), 0);
        QCOMPARE(kinds, (std::vector<int>{1, 1}));
        QCOMPARE(dlg.selList()->topLevelItemCount(), 5);
        dlg.Confirm();
        QTRY_COMPARE_WITH_TIMEOUT(dlg.result(), int(QDialog::Accepted), 10000);
        // Only the survey form gets the reserved number and an identAssigned call with its
        // position; Bauantrag keeps -1.
        QCOMPARE(project->FindForm(3)->wert32, 1005000123);
        QCOMPARE(project->FindForm(4)->wert32, -1);
        QCOMPARE(assigned, (std::vector<std::pair<int, int32_t>>{{3, 1005000123}}));
        // Reset so that the lambdas capturing this slot's locals are not called after those locals
        // are gone.
        SelectionHooks() = FormSelectionHooks();
    }

    // Double-clicking the user-form root opens TCbUserForm modally; it offers 1 to 20 pages,
    // starting at 1, and its cbquer box becomes flagQ. Accepting adds an entry whose text has no
    // prefix, while rejecting adds nothing. After Apply, the user form is a set-99 form with the
    // chosen four pages.
    void userDefinedForm() {
        QtPrompter pr;
        TCbFormularAuswahl dlg(*project, pr, store.get());
        dlg.show();
        OnModal<TCbUserForm>([](TCbUserForm* u) {
            QCOMPARE(u->windowTitle(), QStringLiteral("Benutzerdefiniertes Formular"));
            auto* pages = u->findChild<QSpinBox*>("seitenanz");
            QCOMPARE(pages->value(), 1);
            QCOMPARE(pages->maximum(), 20);
            pages->setValue(4);
            u->findChild<QCheckBox*>("cbquer")->setChecked(true);
            u->accept();
        });
        emit dlg.selTree()->itemDoubleClicked(Node(dlg.selTree(), "benutzerdefiniertes Formular"),
                                              0);
        QCOMPARE(dlg.selList()->topLevelItem(3)->text(0),
                 QStringLiteral("Benutzerdefiniertes Formular"));
        // Cancelled: nothing more.
        OnModal<TCbUserForm>([](TCbUserForm* u) { u->reject(); });
        emit dlg.selTree()->itemDoubleClicked(Node(dlg.selTree(), "benutzerdefiniertes Formular"),
                                              0);
        QCOMPARE(dlg.selList()->topLevelItemCount(), 4);
        dlg.Confirm();
        QTRY_COMPARE_WITH_TIMEOUT(dlg.result(), int(QDialog::Accepted), 10000);
        QCOMPARE(project->FindForm(3)->satz, 99);
        QCOMPARE(project->FindForm(3)->pageCount(), 4);
        QCOMPARE(project->formTabelle[3].flagQ, 1);
    }

    void workerMessagesShownAfterwards() {
        // A form whose field positions are missing is refused by the scan on
        // the worker; its message appears on this thread once the work ended.
        home->write("FORMULAR/9.80/FKORRA01.SEQ", "Fl\xE4\x63hen\r\n"
                                                  "3 0 0 0 0 0 0 0 0 0 0 |Umbauter Raum|\r\n"
                                                  "4 0 0 0 0 0 0 0 0 0 0 |Ohne Felder|\r\n");
        // The catalogue is reloaded so the new form 4 appears in the tree. Removing FRAGEA01.pos
        // leaves the A01 forms without positions.
        project->katalog.Load(folder, "BAY");
        ::remove((folder + "FRAGEA01.pos").c_str());
        QtPrompter pr;
        TCbFormularAuswahl dlg(*project, pr, store.get());
        pr.setParent(&dlg);
        dlg.show();
        emit dlg.selTree()->itemDoubleClicked(Node(dlg.selTree(), "Ohne Felder"), 0);
        auto boxes = test::BoxAnswerer::Always(QMessageBox::Ok);
        QSignalSpy done(&dlg, &TCbFormularAuswahl::workerFinished);
        dlg.Confirm();
        // Panel2 is shown while the worker runs; if workerFinished has already been emitted, the
        // panel may be hidden again.
        QVERIFY(!dlg.findChild<QWidget*>("Panel2")->isHidden() || done.count() > 0);
        // Leaving is not possible while the worker runs.
        dlg.reject();
        // The reject during the run is ignored, so the result is still Accepted once the worker
        // ends. The refused form is not added, which leaves three forms, and its message comes
        // afterwards with the caption checked below.
        QTRY_COMPARE_WITH_TIMEOUT(dlg.result(), int(QDialog::Accepted), 10000);
        QVERIFY(boxes->seen().size() >= 1);
        QCOMPARE(boxes->seen()[0].caption, QStringLiteral("F E H L E R !"));
        QCOMPARE(project->formCount(), 3);
    }

    // Runs only with the demo installation. For each real state code, a project with just master
    // data opens the dialog, and every form under the state root is added by double-click. After
    // Apply, each added form must have at least one page. With hooks reset, survey forms are added
    // without asking for a number.
    void demoFormSetsOfEveryState() {
        std::string demo = FormSetFolderOf(test::DemoDir() + "/");
        // Skips when the demo directory yields no form-set folder or that folder has no BAY
        // catalogue.
        if (demo.empty() || CatalogueFile(demo, "BAY", 0).empty())
            QSKIP("the demo installation is not built");
        QtPrompter pr;
        for (const StateEntry& st : StateTable()) {
            if (!IsStateCode(st.code))
                continue;
            auto p = NewProjekt(home->path() + "/");
            p->land = st.code;
            p->formSetFolder = demo;
            p->katalog.Load(demo, st.code);
            p->AddPendingForm(0, 99, 2);
            QVERIFY(p->SyncForms(ScanSource(demo, st.code, nullptr)));
            TCbFormularAuswahl dlg(*p, pr, store.get());
            QCOMPARE(dlg.windowTitle(),
                     QStringLiteral("Formularauswahl - ") + FromCp1252(StateName(st.code)));
            QTreeWidgetItem* state = dlg.selTree()->topLevelItem(0);
            QVERIFY2(state->childCount() > 0, st.code);
            QVERIFY(!Node(dlg.selTree(), "Stammdaten"));
            QCOMPARE(Texts(dlg.selList()), QStringList{" Stammdaten"});
            // Every offered form can be added: the scan finds its pages.
            for (int i = 0; i < state->childCount(); ++i)
                emit dlg.selTree()->itemDoubleClicked(state->child(i), 0);
            QCOMPARE(dlg.selList()->topLevelItemCount(), 1 + state->childCount());
            QByteArray shots = qgetenv("PLAVORO_SHOTS");
            // Only the BAY dialog is captured.
            if (!shots.isEmpty() && std::string(st.code) == "BAY") {
                dlg.show();
                QTest::qWait(50);
                dlg.grab().save(QString::fromLocal8Bit(shots) + "/formauswahl_demo.png");
            }
            dlg.Confirm();
            // Allows 20 seconds, since every offered form of the state is scanned in a single
            // Apply.
            QTRY_COMPARE_WITH_TIMEOUT(dlg.result(), int(QDialog::Accepted), 20000);
            QCOMPARE(p->formCount(), 1 + state->childCount());
            for (int pos = 1; pos < p->formCount(); ++pos)
                QVERIFY2(p->FindForm(pos)->pageCount() > 0, st.code);
        }
    }

private:
    // Recreated by init for every test; folder, store and project all live below its path.
    std::unique_ptr<test::TempDir> home;
    std::string folder;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<Projekt> project;
};

// QTEST_MAIN supplies main with an application object and runs every private slot. The moc include
// is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(FormAuswahlTest)
#include "formauswahl_test.moc"
