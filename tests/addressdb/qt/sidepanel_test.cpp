// The form view's database panel and the address dialogs, driven by object
// names: no database means no panel button; texts are stored once and come
// back into the field; an address goes into a master-data field by its last
// digit; the grid sorts by PLZ descending; protected addresses stay.
#include "addressdb/database.h"
#include "addressdb/ui/adrdialogs.h"
#include "addressdb/ui/sidepanel.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "formfill/ui/fieldwindows.h"
#include "formfill/ui/tformular.h"
#include "formview/qt/viewfixture.h"
#include "formview/ui/tcbvclformular.h"
#include "platform/fsutil.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

using namespace plavoro;
using namespace plavoro::test;

// Each test gets a fresh ViewFixture, a settings store registered for the whole process and a
// Yes-answering prompter. It opens the form view through Open once its own database state is
// prepared.
class SidePanelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewFixture> fx;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<FixedPrompter> prompter;
    std::unique_ptr<TCbVclFormular> view;

    // The location follows the settings, so setting the database path before Open moves or removes
    // the database the view sees.
    DbLocation Where() { return DbLocationFrom(*store); }

    // The window is made active because Focus needs keyboard focus inside it.
    TCbVclFormular* Open() {
        view = std::make_unique<TCbVclFormular>(*fx->p, ViewFixture::kOnePage, 1, *prompter);
        view->resize(1100, 760);
        view->show();
        QApplication::setActiveWindow(view.get());
        if (!QTest::qWaitForWindowActive(view.get()))
            qWarning("form view not active");
        return view.get();
    }
    // Focus arrives through the event loop, so QTRY polls until the editor has it.
    void Focus(int i) {
        view->pageWindow()->FocusControl(i);
        QTRY_VERIFY(view->pageWindow()->editor(i)->hasFocus());
    }
    template <class T> T* Find(const char* name) {
        return view->findChild<T*>(QString::fromLatin1(name));
    }

private slots:
    void init() {
        fx = std::make_unique<ViewFixture>();
        store = std::make_unique<SettingsStore>(fx->dir.path() + "/", "PC", "USER");
        SetProcessSettings(store.get());
        prompter = std::make_unique<FixedPrompter>(Answer::Yes);
    }
    // The view goes before the settings are unregistered and the store is destroyed.
    void cleanup() {
        view.reset();
        SetProcessSettings(nullptr);
        store.reset();
        fx.reset();
    }

    // The path names a folder that does not exist, so the Datenbank command stays hidden and no
    // panel is created.
    void withoutDatabaseThereIsNoPanelButton() {
        store->Set(Key::PFAD_DATENBANK, fx->dir.path() + "/fehlt");
        Open();
        QVERIFY(!view->databaseAvailable());
        QVERIFY(!view->command("Datenbank")->isVisible());
        QVERIFY(!Find<DbSidePanel>("DBPanel"));
    }

    // Opening a damaged file produces exactly one message.
    void aDamagedDatabaseIsToldAndThePanelStaysOff() {
        fx->dir.write("plavoro.db", std::string(4096, 'x'));
        Open();
        QVERIFY(!view->databaseAvailable());
        QCOMPARE(prompter->asked.size(), size_t(1));
        QVERIFY(prompter->asked[0].text.find("konnte nicht ge\xF6\x66\x66net werden") !=
                std::string::npos);
        // Nothing was written over the file.
        QCOMPARE(ReadFileBytes(fx->dir.path() + "/plavoro.db"), std::string(4096, 'x'));
    }

    void textIsStoredOnceAndTransferredBack() {
        // The value contains a quote and SQL statement text. That the list returns it unchanged
        // and the key count below still succeeds on TabelleFeld shows it was stored as plain text.
        const std::string hostile = "'); DROP TABLE TabelleFeld; --";
        fx->p->SetFieldValue(ViewFixture::kOnePage, 1, 0, hostile);
        store->Set(Key::FORMDB_DBBREITE, "30");
        Open();
        QVERIFY(view->command("Datenbank")->isVisible());
        view->command("Datenbank")->trigger();
        QVERIFY(view->panelVisible());
        QCOMPARE(view->panelWidth(), 50);
        QVERIFY(store->GetFlag(Key::FORMDB_VISIBLE));
        Focus(0);
        auto* panel = Find<DbSidePanel>("DBPanel");
        panel->SetTab(1);
        auto* insert = Find<QPushButton>("DatenEinfuegen");
        // Inserting the same text twice leaves a single entry in the list.
        insert->click();
        insert->click();
        auto* list = Find<QListWidget>("DBListe");
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QString::fromStdString(hostile));
        {
            auto db = AddressDb::Open(Where(), nullptr);
            // Form 1 of the state set, page 1, field number 3 of the layout.
            QCOMPARE(db->CountTexts("TabelleFeld", "BAY00010003"), 1);
        }
        // Back into an emptied field by a double-click.
        fx->p->SetFieldValue(ViewFixture::kOnePage, 1, 0, "");
        // Both the project value and the display are emptied, so the double-click has an empty
        // field to fill.
        view->pageWindow()->display(0)->SetText("");
        list->setCurrentRow(0);
        QCOMPARE(Find<QPlainTextEdit>("DBMemo")->toPlainText(), QString::fromStdString(hostile));
        emit list->itemDoubleClicked(list->item(0));
        QCOMPARE(fx->Value(ViewFixture::kOnePage, 1, 1), hostile);
        QVERIFY(view->modified());
        // Design mode closes the panel and leaving it opens it again.
        view->EnterDesignMode();
        QVERIFY(!view->panelVisible());
        view->LeaveDesignMode();
        QVERIFY(view->panelVisible());
    }

    void aTextTheDatabaseRefusesIsTold() {
        fx->p->SetFieldValue(ViewFixture::kOnePage, 1, 0,
                             "Stra\xDF"
                             "e");
        {
            auto db = AddressDb::Open(Where(), nullptr);
            // The first trigger makes every insert into TabelleFeld fail. The second is created
            // after "bleibt" was added, so that general text exists but cannot be deleted.
            QVERIFY(db->Exec("CREATE TRIGGER nein BEFORE INSERT ON TabelleFeld BEGIN SELECT "
                             "RAISE(ABORT, 'Datentr\u00E4ger voll'); END"));
            QVERIFY(db->AddGeneralText(QStringLiteral("bleibt")));
            QVERIFY(db->Exec("CREATE TRIGGER nicht BEFORE DELETE ON TabelleAllgemein BEGIN "
                             "SELECT RAISE(ABORT, 'gesperrt'); END"));
        }
        Open();
        view->ShowPanel(true);
        Focus(0);
        auto* panel = Find<DbSidePanel>("DBPanel");
        panel->SetTab(1);
        // Clearing first means only messages from the insert are counted.
        prompter->asked.clear();
        Find<QPushButton>("DatenEinfuegen")->click();
        // One message carries both the dialog's own sentence and the database's text.
        QCOMPARE(prompter->asked.size(), size_t(1));
        QVERIFY(prompter->asked[0].text.find("Der Text konnte nicht gespeichert werden.") !=
                std::string::npos);
        QVERIFY(prompter->asked[0].text.find("Datentr\xE4ger voll") != std::string::npos);
        // A failed delete says so after the question.
        panel->SetTab(0);
        auto* list = Find<QListWidget>("DBListe");
        QCOMPARE(list->count(), 1);
        list->setCurrentRow(0);
        prompter->asked.clear();
        // The first message is the question answered Yes; the second reports the refused delete,
        // and the list keeps its entry.
        panel->DeleteData();
        QCOMPARE(prompter->asked.size(), size_t(2));
        QVERIFY(prompter->asked[1].text.find("gesperrt") != std::string::npos);
        QCOMPARE(list->count(), 1);
    }

    void addressGoesIntoTheMasterFieldAndGridSorts() {
        {
            auto db = AddressDb::Open(Where(), nullptr);
            Address a;
            // The same Address is reused, so both rows differ only in name, PLZ and FAX.
            a.feld[0] = QStringLiteral("Wei\u00DF");
            a.feld[4] = QStringLiteral("10115");
            a.feld[7] = QStringLiteral("030 99");
            db->AddAddress(a);
            a.feld[0] = QStringLiteral("M\u00FCller");
            a.feld[4] = QStringLiteral("80331");
            a.feld[7] = QStringLiteral("089 11");
            db->AddAddress(a);
        }
        Open();
        view->ShowPanel(true);
        Focus(3); // master-data number 7: component 7, "FAX"
        auto* panel = Find<DbSidePanel>("DBPanel");
        panel->SetTab(2);
        auto* grid = Find<QTableWidget>("AdrGrid");
        QVERIFY(grid->isVisible());
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("M\u00FCller"));
        // PLZ clicked twice: descending, with its title.
        grid->horizontalHeader()->sectionClicked(1);
        grid->horizontalHeader()->sectionClicked(1);
        QCOMPARE(grid->horizontalHeaderItem(1)->text(), QStringLiteral("PLZ /\\"));
        QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("80331"));
        // Row 1 is now Weiß. For this field the memo shows only component 7.
        grid->setCurrentCell(1, 0);
        QCOMPARE(Find<QPlainTextEdit>("DBMemo")->toPlainText(), QStringLiteral("030 99"));
        emit grid->cellDoubleClicked(1, 0);
        QCOMPARE(view->pageWindow()->display(3)->text(), std::string("030 99"));
        // Stored as the master datum the field shows.
        QCOMPARE(FieldText(*fx->p, view->pageWindow()->display(3)->info().binding),
                 std::string("030 99"));
        QVERIFY(view->modified());
    }

    // Zeller is stored with stamp 1, which makes it protected. Ahrens has stamp 0 and the new
    // category.
    void protectedAddressesAndCategories() {
        int bau = 0;
        {
            auto db = AddressDb::Open(Where(), nullptr);
            bau = *db->AddCategory(QStringLiteral("Bauherr"));
            Address a;
            a.feld[0] = QStringLiteral("Zeller");
            a.stamp = 1;
            db->AddAddress(a);
            a.feld[0] = QStringLiteral("Ahrens");
            a.stamp = 0;
            a.kat[0] = bau;
            db->AddAddress(a);
        }
        TCbAdrVerw dlg(Where(), *prompter);
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Adress - Verwaltung"));
        auto* grid = dlg.findChild<QTableView*>("AdrGrid");
        auto* del = dlg.findChild<QToolButton*>("NavDelete");
        QCOMPARE(grid->model()->rowCount(), 2);
        dlg.SetCurrentRow(0); // Zeller, protected, in table order
        QCOMPARE(dlg.model()->at(0)->feld[0], QStringLiteral("Zeller"));
        // For the protected row the delete button is hidden, the cell is not editable and setData
        // is refused.
        QVERIFY(!del->isVisible());
        QVERIFY(!(grid->model()->flags(grid->model()->index(0, 0)) & Qt::ItemIsEditable));
        QVERIFY(!grid->model()->setData(grid->model()->index(0, 0), "X", Qt::EditRole));
        dlg.SetCurrentRow(1);
        QVERIFY(del->isVisible());
        QVERIFY(grid->model()->setData(grid->model()->index(1, 0), QStringLiteral("Ahrens-\u00DF"),
                                       Qt::EditRole));
        // Filter index 1 leaves one row, the renamed Ahrens address, which is then deleted. Filter
        // index 0 still shows Zeller.
        dlg.FilterByIndex(1);
        QCOMPARE(grid->model()->rowCount(), 1);
        QCOMPARE(dlg.model()->at(0)->feld[0], QStringLiteral("Ahrens-\u00DF"));
        dlg.SetCurrentRow(0);
        del->click();
        QCOMPARE(grid->model()->rowCount(), 0);
        dlg.FilterByIndex(0);
        QCOMPARE(grid->model()->rowCount(), 1);

        TCbAddKat kat(Where(), *prompter);
        auto* kg = kat.findChild<QTableWidget*>("KatGrid");
        QCOMPARE(kg->rowCount(), 1);
        QCOMPARE(kg->horizontalHeaderItem(0)->text(), QStringLiteral("Bezeichnung"));
        // Setting the new row's text stores it, as a fresh connection then counts two categories.
        kat.InsertCategory();
        kg->item(1, 0)->setText(QStringLiteral("Nachbar M\u00FCnchen"));
        auto db = AddressDb::Open(Where(), nullptr);
        QCOMPARE(db->Categories().size(), size_t(2));
    }
};

QTEST_MAIN(SidePanelTest)
#include "sidepanel_test.moc"
