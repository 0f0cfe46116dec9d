// The address management dialog as a user works with it: the navigator's
// post and cancel, "+", failed writes and a row changed at another
// workstation, on a real database file.
#include "addressdb/database.h"
#include "addressdb/ui/adrdialogs.h"
#include "appcore/prompt.h"
#include "common/testutil.h"
#include "platform/fsutil.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace plavoro;

// Each test gets a fresh folder with one stored address from init. It opens the dialog on that
// folder, drives it through named buttons and the grid editor, and checks both the dialog's model
// and what a separate connection reads from the file.
class AddressDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempDir> dir;
    // Answers every question with Yes. Its asked list is read by the tests to count and match the
    // messages the dialog put to the user.
    std::unique_ptr<FixedPrompter> prompter;
    std::unique_ptr<TCbAdrVerw> dialog;

    // The data folder and the program folder both point at the temporary folder, so the dialog and
    // every Db() call open the same database file.
    DbLocation Where() const {
        DbLocation l;
        l.folder = dir->path() + "/";
        l.programFolder = dir->path() + "/";
        return l;
    }
    // Each call opens its own connection, so a read shows what reached the file rather than the
    // dialog's model. A failed open stops the run with qFatal instead of handing back null.
    std::unique_ptr<AddressDb> Db() {
        auto db = AddressDb::Open(Where(), nullptr);
        if (!db)
            qFatal("no database");
        return db;
    }
    // Replaces any dialog from an earlier Show, so a test can open the dialog again after it was
    // closed. A window that never gets exposed only produces a warning.
    TCbAdrVerw* Show() {
        dialog = std::make_unique<TCbAdrVerw>(Where(), *prompter);
        dialog->show();
        if (!QTest::qWaitForWindowExposed(dialog.get()))
            qWarning("dialog not shown");
        return dialog.get();
    }
    // If the button is missing, QVERIFY records the failure and returns from this helper only; the
    // calling test carries on.
    void Click(const char* name) {
        auto* b = dialog->findChild<QAbstractButton*>(QString::fromLatin1(name));
        QVERIFY(b);
        b->click();
    }
    // Types into the grid cell's editor the way a user does.
    void TypeIntoCell(int row, int column, const QString& text) {
        AddressGridView* grid = dialog->grid();
        grid->setCurrentIndex(dialog->model()->index(row, column));
        grid->edit(dialog->model()->index(row, column));
        // The delegate's editor lives under the grid's viewport. Only a visible line edit is
        // taken, and the last one found wins.
        QLineEdit* editor = nullptr;
        for (auto* e : grid->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible())
                editor = e;
        QVERIFY(editor);
        // Selecting everything first makes the keystrokes replace the cell's old value instead of
        // being inserted into it.
        editor->selectAll();
        QTest::keyClicks(editor, text);
    }
    // Collects component 0 of each address in the order Addresses(0) returns them, for comparing
    // the stored names.
    static QStringList Names(AddressDb& db) {
        QStringList out;
        for (const Address& a : db.Addresses(0))
            out << a.feld[0];
        return out;
    }

private slots:
    // The connection opened here is destroyed when init ends, so each test starts with exactly one
    // address in the file.
    void init() {
        dir = std::make_unique<test::TempDir>();
        prompter = std::make_unique<FixedPrompter>(Answer::Yes);
        auto db = Db();
        Address a;
        a.feld[0] = QStringLiteral("M\u00FCller");
        QVERIFY(db->AddAddress(a));
    }
    // The dialog goes first because it holds a reference to the prompter and uses the folder.
    void cleanup() {
        dialog.reset();
        prompter.reset();
        dir.reset();
    }

    // Nothing commits the edited cell before post is pressed, so post itself must take the text
    // from the open editor. Grid column 5 shows component 6, which is why feld[6] is checked in
    // the file and in the model.
    void postStoresTheCellStillBeingEdited() {
        Show();
        TypeIntoCell(0, 5, QStringLiteral("089 123"));
        Click("NavPost");
        QCOMPARE(Db()->Addresses(0).at(0).feld[6], QStringLiteral("089 123"));
        QCOMPARE(dialog->model()->at(0)->feld[6], QStringLiteral("089 123"));
    }

    void plusStoresNothingUntilTheRowHoldsAText() {
        Show();
        // "+" adds a row to the model only: two rows are shown while the file still holds one.
        Click("NavInsert");
        QCOMPARE(dialog->model()->rowCount(), 2);
        QCOMPARE(Db()->Addresses(0).size(), size_t(1));
        Click("NavCancel");
        QCOMPARE(dialog->model()->rowCount(), 1);
        Click("NavInsert");
        // Leaving with an added but empty row still closes the dialog as accepted, and stores
        // nothing.
        Click("Zurueck");
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(Names(*Db()), QStringList{QStringLiteral("M\u00FCller")});

        // Only a row that holds typed text and is posted becomes a second address. No question is
        // asked at any point.
        Show();
        Click("NavInsert");
        TypeIntoCell(1, 0, QStringLiteral("Stra\u00DFer"));
        Click("NavPost");
        QCOMPARE(Names(*Db()),
                 (QStringList{QStringLiteral("M\u00FCller"), QStringLiteral("Stra\u00DFer")}));
        QVERIFY(prompter->asked.empty());
    }

    void aFailedWriteIsToldAndTheTypedTextKept() {
        // The trigger makes every update of the address table fail with its own message, which the
        // dialog must pass on.
        QVERIFY(Db()->Exec("CREATE TRIGGER nein BEFORE UPDATE ON TabelleAdressen BEGIN "
                           "SELECT RAISE(ABORT, 'Schreiben verweigert'); END"));
        Show();
        dialog->findChild<QTabWidget*>("PageControl1")->setCurrentIndex(1);
        auto* phone = dialog->findChild<QLineEdit*>("EditFeld6");
        phone->setText(QStringLiteral("089 999"));
        // Emitting editingFinished stands in for leaving the field, which is what starts the
        // write.
        emit phone->editingFinished();
        // QTRY polls, since the message may only arrive after further events.
        QTRY_COMPARE(prompter->asked.size(), size_t(1));
        const std::string told = prompter->asked[0].text;
        QVERIFY2(told.find("Schreiben verweigert") != std::string::npos, told.c_str());
        QVERIFY(told.find("Ihre Eingabe bleibt erhalten") != std::string::npos);
        QCOMPARE(phone->text(), QStringLiteral("089 999"));
        QCOMPARE(dialog->model()->at(0)->feld[6], QStringLiteral("089 999"));
        // Zurück keeps the dialog open while the text is not stored.
        Click("Zurueck");
        QVERIFY(dialog->isVisible());
        // Once the database takes it again, post stores what was typed.
        QVERIFY(Db()->Exec("DROP TRIGGER nein"));
        Click("NavPost");
        QCOMPARE(Db()->Addresses(0).at(0).feld[6], QStringLiteral("089 999"));
    }

    // Another workstation is simulated by a second connection that changes the row after the
    // dialog has loaded it.
    void aRowChangedElsewhereIsReadAgainNotOverwritten() {
        Show();
        {
            // This scope closes the other connection before the dialog writes.
            auto other = Db();
            Address read = other->Addresses(0).at(0);
            Address changed = read;
            changed.feld[6] = QStringLiteral("089 111");
            QCOMPARE(other->UpdateAddress(read, changed), UpdateResult::Updated);
        }
        TypeIntoCell(0, 6, QStringLiteral("089 222")); // FAX
        Click("NavPost");
        QTRY_COMPARE(prompter->asked.size(), size_t(1));
        QVERIFY(prompter->asked[0].text.find("anderen Arbeitsplatz") != std::string::npos);
        // The dialog reads the row again: the model shows the other connection's value. The text
        // typed into column 6 (component 7) is not written, and the file keeps component 7 empty.
        QTRY_COMPARE(dialog->model()->at(0)->feld[6], QStringLiteral("089 111"));
        const Address stored = Db()->Addresses(0).at(0);
        QCOMPARE(stored.feld[6], QStringLiteral("089 111"));
        QCOMPARE(stored.feld[7], QString());
    }

    void aDamagedDatabaseIsToldWhenTheDialogOpens() {
        test::TempDir broken;
        // 4096 bytes of 'x' are not a database, so opening the file fails.
        broken.write("plavoro.db", std::string(4096, 'x'));
        DbLocation l;
        l.folder = broken.path() + "/";
        l.programFolder = l.folder;
        dialog = std::make_unique<TCbAdrVerw>(l, *prompter);
        dialog->show();
        QTRY_COMPARE(prompter->asked.size(), size_t(1));
        QVERIFY(prompter->asked[0].text.find("konnte nicht ge\xF6\x66\x66net werden") !=
                std::string::npos);
        // After the single message the dialog shows no rows.
        QCOMPARE(dialog->model()->rowCount(), 0);
    }
};

// QTEST_MAIN creates the QApplication and runs the private slots. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(AddressDialogTest)
#include "adrdialog_test.moc"
