// Group mode of the side panel on a page with an address group: the whole
// address goes into the group's fields (components outside 0 to 9 skipped,
// stopping at a locked field), a group of texts is stored once and written
// back field by field, and a member of a group is not deleted alone.
#include "addressdb/database.h"
#include "addressdb/ui/sidepanel.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "common/fixture_project.h"
#include "common/testutil.h"
#include "formfill/ui/fieldwindows.h"
#include "formfill/ui/tformular.h"
#include "formview/qt/viewfixture.h"
#include "formview/ui/tcbvclformular.h"

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>

using namespace plavoro;
using namespace plavoro::test;

namespace {

// A layout line with address group, position in the group and address part.
std::string GroupLine(int form, int nr, int y, int stamm, int index, int group, int pos,
                      int adress) {
    char tail[32];
    std::snprintf(tail, sizeof tail, "%02i%02i000000%02i", group, pos, adress);
    std::string line = ViewPosLine(form, 1, nr, y, 'a', stamm, index);
    return line.substr(0, line.size() - 2) + tail + "\r\n";
}

// Form 1, one page: a group of six fields (name, master datum 25, address
// part 10, street, a PLZ field holding a formula, e-mail) and a field without group.
struct GroupFixture {
    TempDir dir;
    std::string folder;
    std::unique_ptr<Projekt> p;
    GroupFixture() {
        folder = dir.path() + "/FORMULAR/9.80/";
        dir.write("FORMULAR/9.80/FKORRBAY.SEQ", "1 0 0 0 0 0 0 0 0 0 0 |Bauantrag|\r\n"
                                                "99 1 0 0 0 0 0 0 0 0 0 |Stammdaten|\r\n");
        std::string pos = ViewPosLine(99, 1, 1, 200, 'a', 25, 1);
        pos += GroupLine(1, 11, 200, 0, 1, 1, 1, 1);
        pos += GroupLine(1, 12, 300, 25, 2, 1, 2, 0);
        pos += GroupLine(1, 13, 400, 0, 3, 1, 3, 11);
        pos += GroupLine(1, 14, 500, 0, 4, 1, 4, 4);
        pos += GroupLine(1, 15, 600, 0, 5, 1, 5, 5);
        pos += GroupLine(1, 16, 700, 0, 6, 1, 6, 10);
        pos += ViewPosLine(1, 1, 17, 800, 'a', 0, 7);
        dir.write("FORMULAR/9.80/FRAGEBAY.pos", pos);
        for (const char* name : {"FORMULAR/9.80/F9901BAY.ORV", "FORMULAR/9.80/F0101BAY.ORV"}) {
            WmfWriter w;
            w.windowExt(2100, 2970);
            w.rectangle(100, 100, 2000, 2870);
            dir.write(name, w.placeable(0, 0, 2100, 2970, 254));
        }
        UseFixtureDisplay(dir.path() + "/FORMULAR/", folder);
        App().programFolder = dir.path() + "/";
        p = FixtureProject(dir.path() + "/", folder, {99, 1});
        p->SetFieldValue(1, 1, 4, ":=1");
    }
};

} // namespace

class GroupModeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<GroupFixture> fx;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<FixedPrompter> prompter;
    std::unique_ptr<TCbVclFormular> view;

    TFormular* Page() { return view->pageWindow(); }
    std::string Shown(int i) { return Page()->display(i)->text(); }
    template <class T> T* Find(const char* name) {
        return view->findChild<T*>(QString::fromLatin1(name));
    }
    void Focus(int i) {
        Page()->FocusControl(i);
        QTRY_VERIFY(Page()->editor(i)->hasFocus());
    }

private slots:
    void init() {
        fx = std::make_unique<GroupFixture>();
        store = std::make_unique<SettingsStore>(fx->dir.path() + "/", "PC", "USER");
        SetProcessSettings(store.get());
        prompter = std::make_unique<FixedPrompter>(Answer::Yes);
        {
            auto db = AddressDb::Open(DbLocationFrom(*store), nullptr);
            Address a;
            for (int i = 0; i < 10; ++i)
                a.feld[static_cast<size_t>(i)] = QStringLiteral("c%1").arg(i);
            a.feld[0] = QStringLiteral("M\u00FCller");
            a.feld[3] = QStringLiteral("Stra\u00DFe 1");
            db->AddAddress(a);
        }
        view = std::make_unique<TCbVclFormular>(*fx->p, 1, 1, *prompter);
        view->resize(1100, 800);
        view->show();
        QApplication::setActiveWindow(view.get());
        if (!QTest::qWaitForWindowActive(view.get()))
            qWarning("form view not active");
        view->ShowPanel(true);
    }
    void cleanup() {
        view.reset();
        SetProcessSettings(nullptr);
        store.reset();
        fx.reset();
    }

    void wholeAddressGoesIntoTheGroup() {
        Focus(0);
        auto* panel = Find<DbSidePanel>("DBPanel");
        QVERIFY(Find<QCheckBox>("Gruppe")->isVisible());
        QVERIFY(Find<QCheckBox>("Gruppe")->isChecked());
        QCOMPARE(panel->tab(), 2);
        QVERIFY(panel->groupMode());
        QVERIFY(Page()->addressGroupMode());
        auto* grid = Find<QTableWidget>("AdrGrid");
        QCOMPARE(grid->rowCount(), 1);
        grid->setCurrentCell(0, 0);
        // The memo shows every component but the third.
        QCOMPARE(Find<QPlainTextEdit>("DBMemo")->toPlainText().split('\n').size(), 9);
        emit grid->cellDoubleClicked(0, 0);
        QCOMPARE(Shown(0), std::string("M\xFCller"));
        QCOMPARE(Shown(1), std::string("c5")); // master datum 25: "Ort"
        QCOMPARE(Shown(2), std::string());     // address part 10 is skipped
        QCOMPARE(Shown(3), std::string("Stra\xDF"
                                       "e 1"));
        QCOMPARE(Shown(4), std::string(":=1")); // locked: the run stops here
        QCOMPARE(Shown(5), std::string());
        QCOMPARE(Shown(6), std::string());
        QCOMPARE(fx->p->FieldValue(1, 1, 0), std::string("M\xFCller"));

        // A field without group: the box goes, the address tab gives way.
        Focus(6);
        QVERIFY(!Find<QCheckBox>("Gruppe")->isVisible());
        QCOMPARE(panel->tab(), 1);
        QVERIFY(!panel->groupMode());
    }

    void groupOfTextsIsStoredOnceAndWrittenBack() {
        Focus(0);
        auto* panel = Find<DbSidePanel>("DBPanel");
        emit Find<QTableWidget>("AdrGrid")->cellDoubleClicked(0, 0);
        panel->SetTab(1);
        QVERIFY(panel->groupMode());
        auto* insert = Find<QPushButton>("DatenEinfuegen");
        insert->click();
        insert->click();
        auto db = AddressDb::Open(DbLocationFrom(*store), nullptr);
        QSqlQuery q(db->database());
        QVERIFY(q.exec("select count(*), count(distinct Stamp) from TabelleFeld"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 3); // name, street, the formula field
        QCOMPARE(q.value(1).toInt(), 1);
        QVERIFY(q.exec("select FeldId, FeldText from TabelleStamm"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("BAY00-1-1025"));
        q.finish(); // a reading statement left open would hold the file

        auto* list = Find<QListWidget>("DBListe");
        QCOMPARE(list->count(), 1);
        list->setCurrentRow(0);
        QCOMPARE(Find<QPlainTextEdit>("DBMemo")->toPlainText(),
                 QStringLiteral("M\u00FCller\nc5\nStra\u00DFe 1\n:=1"));

        // Outside group mode a member of a group is not deleted alone.
        Find<QCheckBox>("Gruppe")->setChecked(false);
        Find<QPushButton>("DatenLoeschen")->click();
        QCOMPARE(prompter->asked.size(), size_t(1));
        QCOMPARE(prompter->asked[0].text,
                 std::string("Element einer Gruppe kann nicht einzeln gel\xF6scht werden !"));
        QCOMPARE(list->count(), 1);

        // Emptied fields get the group back, each by its key.
        for (int i : {0, 3})
            view->pageWindow()->display(i)->SetText("");
        fx->p->SetFieldValue(1, 1, 0, "");
        fx->p->SetFieldValue(1, 1, 3, "");
        Find<QCheckBox>("Gruppe")->setChecked(true);
        list->setCurrentRow(0);
        emit list->itemDoubleClicked(list->item(0));
        QCOMPARE(Shown(0), std::string("M\xFCller"));
        QCOMPARE(Shown(3), std::string("Stra\xDF"
                                       "e 1"));
        QCOMPARE(Shown(4), std::string(":=1"));

        // Deleting in group mode takes the whole group.
        Find<QPushButton>("DatenLoeschen")->click();
        QCOMPARE(list->count(), 0);
        QVERIFY(q.exec("select count(*) from TabelleStamm"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }
};

QTEST_MAIN(GroupModeTest)
#include "groupmode_test.moc"
