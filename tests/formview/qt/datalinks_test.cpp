// Data links made the way a user makes them: the formula bar's link buttons,
// the dialogs TCbDDE_1 and TCbDDE_2 driven by their object names, and F9.
#include "appcore/prompt.h"
#include "common/linkfixtures.h"
#include "formfill/ui/fieldwindows.h"
#include "formfill/ui/tformular.h"
#include "formula/ui/ddedialogs.h"
#include "formview/qt/viewfixture.h"
#include "formview/ui/tcbvclformular.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "project/projekt.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <thread>

using namespace plavoro;
using namespace plavoro::test;

// Each private slot gets a fresh fixture, prompter and database from init, and cleanup tears them
// down. Tests open the form view through Open and answer modal dialogs from a polling timer.
class DataLinksTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewFixture> fx;
    // Answers every prompt with No and keeps what was asked, so tests can count and read the
    // messages.
    std::unique_ptr<FixedPrompter> prompter;
    std::unique_ptr<TCbVclFormular> view;
    std::string db;

    // The old view is destroyed before a new one is built over the same project. The window is
    // made active so focus and keys reach its editors; a timeout only prints a warning.
    TCbVclFormular* Open(int position) {
        view.reset();
        view = std::make_unique<TCbVclFormular>(*fx->p, position, 1, *prompter);
        view->resize(1000, 760);
        view->show();
        QApplication::setActiveWindow(view.get());
        if (!QTest::qWaitForWindowActive(view.get()))
            qWarning("form view not active");
        return view.get();
    }
    TFormular* Page() { return view->pageWindow(); }
    TBEdit* Editor(int i) { return Page()->editor(i); }
    // Moves the input focus to control i and waits until editor i really has it.
    void Focus(int i) {
        // The offscreen platform does not give the activation back after a dialog.
        QApplication::setActiveWindow(view.get());
        Page()->FocusControl(i);
        QTRY_VERIFY(Editor(i)->hasFocus());
    }
    // Runs `act` on the next modal dialog; `seen` tells that it ran.
    void OnNextDialog(std::function<void(QWidget*)> act, bool* seen = nullptr) {
        // A modal dialog's exec blocks the caller, so the dialog is answered from a timer that
        // fires inside the dialog's own event loop. The timer must be armed before the click that
        // opens the dialog. It checks every 20 ms, then stops and deletes itself at the first
        // modal widget it sees, and runs act once.
        auto* t = new QTimer(this);
        t->setInterval(20);
        connect(t, &QTimer::timeout, this, [t, act, seen] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                t->stop();
                t->deleteLater();
                if (seen)
                    *seen = true;
                act(w);
            }
        });
        t->start();
    }
    void ClickLink(const char* button) {
        QTest::mouseClick(view->findChild<QToolButton*>(QString::fromLatin1(button)),
                          Qt::LeftButton);
    }
    // After this click the formula is stored in the focused field, as the tests read it back.
    void Accept() {
        QTest::mouseClick(view->findChild<QToolButton*>(QStringLiteral("FormelUebernehmen")),
                          Qt::LeftButton);
    }
    // Turns test literals written as single-byte text into QString.
    static QString U(const char* cp1252) { return FromCp1252(cp1252); }

private slots:
    void init() {
        fx = std::make_unique<ViewFixture>();
        prompter = std::make_unique<FixedPrompter>(Answer::No);
        // The file name has a space and a non-ASCII letter, so the path must survive conversion to
        // dialog text and back.
        db = fx->dir.path() + "/Kunden Maß.db";
        // Kunden has three columns of different types, Auftraege is a second table, and the view
        // Aktuell is listed under queries, not tables.
        QVERIFY(MakeSqlite(db, {"CREATE TABLE Kunden (Nr INTEGER, Name TEXT, Seit DATE)",
                                "INSERT INTO Kunden VALUES (1, 'Müller', '2001-02-03')",
                                "INSERT INTO Kunden VALUES (2, 'Weiß', '2002-03-04')",
                                "CREATE TABLE Auftraege (Nr INTEGER, Summe REAL)",
                                "CREATE VIEW Aktuell AS SELECT Name FROM Kunden"}));
    }
    // The view goes first, before the project and prompter it was built over.
    void cleanup() {
        view.reset();
        prompter.reset();
        fx.reset();
    }

    void databaseDialogListsAndBuildsTheDescriptor() {
        DDEInterface dde;
        dde.SetService("msaccess");
        dde.SetTopic(TextFromPath(db));
        QVERIFY(dde.Connect());
        TCbDDE_1 dlg(dde, TextFromPath(db));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Auswahl Tabelle / Abfrage"));
        auto* tabs = dlg.findChild<QTabWidget*>(QStringLiteral("PageControl"));
        QCOMPARE(tabs->tabText(0), QStringLiteral("Tabellen"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Abfragen"));
        auto* tables = dlg.findChild<QListWidget*>(QStringLiteral("TabellenListe"));
        auto* queries = dlg.findChild<QListWidget*>(QStringLiteral("AbfragenListe"));
        auto* display = dlg.findChild<QComboBox*>(QStringLiteral("AnzeigeFeld"));
        auto* link = dlg.findChild<QComboBox*>(QStringLiteral("VerknuepfungsFeld"));
        auto* types = dlg.findChild<QComboBox*>(QStringLiteral("FeldTypen"));
        auto* op = dlg.findChild<QComboBox*>(QStringLiteral("Operator"));
        auto* value = dlg.findChild<QLineEdit*>(QStringLiteral("Wert"));
        auto* ok = dlg.findChild<QPushButton*>(QStringLiteral("OKBtn"));
        QVERIFY(tables && queries && display && link && types && op && value && ok);
        // Sorted names, nothing chosen yet: no fields, no OK.
        QCOMPARE(tables->count(), 2);
        QCOMPARE(tables->item(0)->text(), QStringLiteral("Auftraege"));
        QCOMPARE(queries->item(0)->text(), QStringLiteral("Aktuell"));
        QVERIFY(!ok->isEnabled());
        QVERIFY(!display->isEnabled());
        QCOMPARE(op->count(), 6);

        // Choosing a table fills the field lists with its three columns and enables OK.
        tables->setCurrentRow(1); // Kunden
        QCOMPARE(display->count(), 3);
        QCOMPARE(display->itemText(1), QStringLiteral("Name"));
        QVERIFY(ok->isEnabled());
        value->setText(QStringLiteral("x"));
        // Choosing the link field selects its type code.
        link->setCurrentIndex(2);
        QCOMPARE(types->currentText(), QStringLiteral("8"));
        link->setCurrentIndex(0);
        QCOMPARE(types->currentText(), QStringLiteral("4"));
        link->setCurrentIndex(1);
        QCOMPARE(types->currentText(), QStringLiteral("10"));
        display->setCurrentIndex(0);
        op->setCurrentIndex(1); // "<>"
        value->setText(U("M\xFCller"));
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // The descriptor reads table;display field;link field;operator and value. Display index 0
        // is Nr and link index 1 is Name, and the value for the text column is quoted.
        QCOMPARE(dlg.descriptor(), std::string("@(MDB;Kunden;Nr;Name;<>\"M\xFCller\")"));

        // Another table empties the value; a number field writes it bare.
        TCbDDE_1 again(dde, TextFromPath(db));
        auto* t2 = again.findChild<QListWidget*>(QStringLiteral("TabellenListe"));
        t2->setCurrentRow(1);
        again.findChild<QLineEdit*>(QStringLiteral("Wert"))->setText(QStringLiteral("5"));
        // Switching to Auftraege clears the value typed while Kunden was chosen.
        t2->setCurrentRow(0);
        QCOMPARE(again.findChild<QLineEdit*>(QStringLiteral("Wert"))->text(), QString());
        again.findChild<QLineEdit*>(QStringLiteral("Wert"))->setText(QStringLiteral("5"));
        QTest::mouseClick(again.findChild<QPushButton*>(QStringLiteral("OKBtn")), Qt::LeftButton);
        // The defaults give Nr as both display and link field and "=" as the operator. Nr is a
        // number, so 5 stands without quotes.
        QCOMPARE(again.descriptor(), std::string("@(MDB;Auftraege;Nr;Nr;=5)"));
    }

    void databaseWithoutTablesOffersNothing() {
        std::string empty = fx->dir.path() + "/leer.db";
        QVERIFY(MakeSqlite(empty, {"PRAGMA user_version = 1"}));
        DDEInterface dde;
        dde.SetService("msaccess");
        dde.SetTopic(TextFromPath(empty));
        QVERIFY(dde.Connect());
        TCbDDE_1 dlg(dde, TextFromPath(empty));
        QCOMPARE(dlg.findChild<QListWidget*>(QStringLiteral("TabellenListe"))->count(), 0);
        QVERIFY(!dlg.findChild<QPushButton*>(QStringLiteral("OKBtn"))->isEnabled());
        QVERIFY(!dlg.findChild<QComboBox*>(QStringLiteral("AnzeigeFeld"))->isEnabled());
        QVERIFY(!dlg.findChild<QLineEdit*>(QStringLiteral("Wert"))->isEnabled());
    }

    void accessLinkFromTheFormulaBar() {
        // The database link button opens the project's database file.
        fx->p->accessDatei = TextFromPath(db);
        Open(ViewFixture::kOnePage);
        Focus(0);
        view->command(QStringLiteral("FormelBtn"))->trigger();
        bool seen = false;
        // The handler is armed before the click, because the dialog blocks ClickLink until it
        // closes.
        OnNextDialog(
            [](QWidget* w) {
                QCOMPARE(w->objectName(), QStringLiteral("TCbDDE_1"));
                w->findChild<QListWidget*>(QStringLiteral("TabellenListe"))->setCurrentRow(1);
                w->findChild<QComboBox*>(QStringLiteral("AnzeigeFeld"))->setCurrentIndex(1);
                w->findChild<QComboBox*>(QStringLiteral("VerknuepfungsFeld"))->setCurrentIndex(0);
                w->findChild<QLineEdit*>(QStringLiteral("Wert"))->setText(QStringLiteral("2"));
                QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("OKBtn")),
                                  Qt::LeftButton);
            },
            &seen);
        ClickLink("LinkAccess");
        // seen proves the dialog ran; otherwise the checks inside the lambda would never have run.
        QVERIFY(seen);
        // Display index 1 is Name and link index 0 is Nr, so the link reads Name from the row
        // where Nr is 2.
        QCOMPARE(view->formulaEdit()->text(), QStringLiteral("@(MDB;Kunden;Name;Nr;=2)"));
        Accept();
        // Accepting stores the formula in the field with the ":=" prefix.
        QCOMPARE(fx->Value(ViewFixture::kOnePage, 1, 1), std::string(":=@(MDB;Kunden;Name;Nr;=2)"));
        QCOMPARE(Page()->FormulaResult(0), std::string("Wei\xDF"));
        QCOMPARE(Page()->links().size(), size_t(1));
        QVERIFY(prompter->asked.empty());

        // The database changes; F9 in a field reads the link again.
        QVERIFY(MakeSqlite(db, {"UPDATE Kunden SET Name = 'Weiß-Schmidt' WHERE Nr = 2"}));
        // The shown result stays the same until the link is read again.
        QCOMPARE(Page()->FormulaResult(0), std::string("Wei\xDF"));
        // F9 is pressed in a different field and still refreshes field 0's link. The count stays
        // at one, so the entry is reused, not added.
        Focus(2);
        QTest::keyClick(Editor(2), Qt::Key_F9);
        QCOMPARE(Page()->FormulaResult(0), std::string("Wei\xDF-Schmidt"));
        QCOMPARE(Page()->links().size(), size_t(1));
    }

    void excelAndTextLinksFromTheFormulaBar() {
        std::string xlsx = fx->dir.path() + "/Mappe Übersicht.xlsx";
        QVERIFY(WriteXlsx(xlsx, {{"B3", "Straße"}}));
        fx->p->excelDatei = TextFromPath(xlsx);
        // The text file separates values with ';', and its second line has three of them.
        fx->p->asciiDatei = TextFromPath(fx->dir.write("werte.asc", "a;b\nc;d;e\n"));
        Open(ViewFixture::kOnePage);
        Focus(0);
        view->command(QStringLiteral("FormelBtn"))->trigger();
        OnNextDialog([](QWidget* w) {
            QCOMPARE(w->objectName(), QStringLiteral("TCbDDE_2"));
            QCOMPARE(w->windowTitle(), FromCp1252("Verkn\xFCpfung:"));
            w->findChild<QSpinBox*>(QStringLiteral("SpaltenNummer"))->setValue(2);
            w->findChild<QSpinBox*>(QStringLiteral("ZeilenNummer"))->setValue(3);
            QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("OKBtn")), Qt::LeftButton);
        });
        ClickLink("LinkExcel");
        // Column 2, row 3 is cell B3.
        QCOMPARE(view->formulaEdit()->text(), QStringLiteral("@(XLS;2;3)"));
        Accept();
        QCOMPARE(Page()->FormulaResult(0), std::string("Stra\xDF"
                                                       "e"));

        // The menu command refreshes too; a cancelled dialog changes nothing.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        QVERIFY(WriteXlsx(xlsx, {{"B3", "Weg"}}));
        // The links command reads every link again without F9.
        view->command(QStringLiteral("Verknuepfungen"))->trigger();
        QCOMPARE(Page()->FormulaResult(0), std::string("Weg"));

        Focus(2);
        view->command(QStringLiteral("FormelBtn"))->trigger();
        OnNextDialog([](QWidget* w) {
            w->findChild<QSpinBox*>(QStringLiteral("SpaltenNummer"))->setValue(3);
            w->findChild<QSpinBox*>(QStringLiteral("ZeilenNummer"))->setValue(2);
            QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("OKBtn")), Qt::LeftButton);
        });
        ClickLink("LinkAscii");
        QCOMPARE(view->formulaEdit()->text(), QStringLiteral("@(ASC;3;2)"));
        Accept();
        QCOMPARE(Page()->FormulaResult(2), std::string("e"));

        Focus(2);
        view->command(QStringLiteral("FormelBtn"))->trigger();
        // The text is taken before the cancelled dialog so it can be compared afterwards.
        const QString before = view->formulaEdit()->text();
        OnNextDialog([](QWidget* w) {
            QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("CancelBtn")),
                              Qt::LeftButton);
        });
        ClickLink("LinkAscii");
        QCOMPARE(view->formulaEdit()->text(), before);
        QVERIFY(prompter->asked.empty());
    }

    void aMissingDatabaseIsReportedOnceAfterPainting() {
        // The database path names no file, and two fields hold the same database formula before
        // the view opens.
        fx->p->accessDatei = TextFromPath(fx->dir.path() + "/weg.mdb");
        QVERIFY(fx->p->SetFieldValue(ViewFixture::kOnePage, 1, 0, ":=@(MDB;T;D;L;=1)"));
        QVERIFY(fx->p->SetFieldValue(ViewFixture::kOnePage, 1, 2, ":=@(MDB;T;D;L;=1)"));
        Open(ViewFixture::kOnePage);
        QCOMPARE(Page()->FormulaResult(0), std::string("#Database"));
        QCOMPARE(Page()->FormulaResult(2), std::string("#Database"));
        // The message waits for the event loop, and comes once: the failed
        // link is kept with its text.
        QTRY_COMPARE(prompter->asked.size(), size_t(1));
        // The further wait gives a second message time to arrive if one were coming.
        QTest::qWait(100);
        QCOMPARE(prompter->asked.size(), size_t(1));
        QCOMPARE(prompter->asked[0].caption, std::string("FEHLER"));
        QCOMPARE(prompter->asked[0].text, std::string("Access-Datei nicht vorhanden!"));
        // Both fields use the same descriptor, so one entry stands for both.
        QCOMPARE(Page()->links().size(), size_t(1));
    }

    void theFiftyFirstLinkShowsTheMaximumMessage() {
        std::string xlsx = fx->dir.path() + "/m.xlsx";
        QVERIFY(WriteXlsx(xlsx, {{"A1", "1"}}));
        fx->p->excelDatei = TextFromPath(xlsx);
        Open(ViewFixture::kOnePage);
        LinkFiles files{"", fx->p->excelDatei, ""};
        std::string v;
        // Each iteration resolves a different row of column 1 directly, so each one adds a new
        // link until the list holds kMaxLinks.
        for (int i = 1; i <= kMaxLinks; ++i)
            QVERIFY(Page()->links().ResolveLink("XLS;1;" + std::to_string(i), files, v));
        Focus(0);
        view->command(QStringLiteral("FormelBtn"))->trigger();
        // No dialog handler is armed: a modal dialog would block here. The full list is refused
        // with a single message, and the count stays at the maximum.
        ClickLink("LinkExcel");
        QCOMPARE(prompter->asked.size(), size_t(1));
        QCOMPARE(prompter->asked[0].caption, std::string("A C H T U N G !"));
        QCOMPARE(prompter->asked[0].text,
                 std::string("Die maximale Anzahl von DDE-Verkn\xFCpfungen wurde erreicht!"));
        QCOMPARE(Page()->links().size(), size_t(kMaxLinks));
    }
};

// QTEST_MAIN builds the application and runs each private slot between init and cleanup.
QTEST_MAIN(DataLinksTest)
#include "datalinks_test.moc"
