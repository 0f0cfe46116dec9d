// The start-value dialog and the register choice driven through their widgets.
#include "appcore/prompt.h"
#include "common/testutil.h"
#include "platform/fsutil.h"
#include "print/ui/identprint.h"
#include "survey/ident.h"
#include "survey/ui/identdialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace plavoro;

// Each slot builds a dialog, drives its widgets by object name and checks what it writes or passes
// on.
class IdentDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void startValueOutsideTheBlockKeepsTheDialogOpen() {
        test::TempDir dir;
        const std::string folder = dir.path() + "/";
        FixedPrompter prompter;
        // The dialog is built for state SAC with block 234, so it accepts only seven-digit values
        // from 2340000 to 2349990.
        TCbStatistik dlg("SAC", folder, 234, prompter);
        dlg.show();
        auto* label = dlg.findChild<QLabel*>(QStringLiteral("Label1"));
        QVERIFY(label);
        QVERIFY(label->text().endsWith(QStringLiteral("2340000 - 2349990")));
        auto* edit = dlg.findChild<QLineEdit*>(QStringLiteral("nummer"));
        auto* ok = dlg.findChild<QPushButton*>(QStringLiteral("BitBtn1"));
        QVERIFY(edit && ok);
        // six digits: the block of "SAC" sits in the first three of seven
        for (const char* wrong : {"234567", "", "23456x7"}) {
            edit->setText(QString::fromLatin1(wrong));
            QTest::mouseClick(ok, Qt::LeftButton);
            // After each rejected value the dialog stays open and shows a message through the
            // prompter.
            QVERIFY(dlg.isVisible());
        }
        // Three rejections give exactly three messages, each headed "A C H T U N G !" and naming
        // the allowed range.
        QCOMPARE(prompter.asked.size(), size_t(3));
        QCOMPARE(prompter.asked[0].caption, std::string("A C H T U N G !"));
        QVERIFY(prompter.asked[0].text.find("2340000 - 2349990") != std::string::npos);
        // Nothing is written to the register until a valid value is accepted.
        QVERIFY(!FileExists(IdentRegisterPath(folder, "SAC")));
        edit->setText(QStringLiteral("2345670"));
        QTest::mouseClick(ok, Qt::LeftButton);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // The accepted value 2345670 opens the register as 0012345670, its first ten characters.
        QCOMPARE(test::ReadAll(IdentRegisterPath(folder, "SAC")).substr(0, 10),
                 std::string("0012345670"));
    }

    void cancelWritesNothing() {
        test::TempDir dir;
        FixedPrompter prompter;
        TCbStatistik dlg("RLP", dir.path() + "/", 234, prompter);
        dlg.show();
        dlg.findChild<QLineEdit*>(QStringLiteral("nummer"))->setText(QStringLiteral("234567"));
        // BitBtn2 rejects the dialog even though a value was typed.
        QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("BitBtn2")), Qt::LeftButton);
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        // Rejecting the dialog leaves no register behind.
        QVERIFY(!FileExists(IdentRegisterPath(dir.path() + "/", "RLP")));
    }

    void secondAndFourthStatePrintInListOrder() {
        test::TempDir dir;
        // The list gets four registers of states plus statXY.ini, five in all.
        for (const char* code : {"RLP", "HES", "SAC", "NSA"})
            dir.write(std::string("stat") + code + ".ini", "0000000001\r\n");
        dir.write("statXY.ini", "0000000001\r\n");
        std::vector<IdentListEntry> printed;
        int calls = 0;
        TCbIdentDruck dlg(
            dir.path() + "/",
            [&](const std::vector<IdentListEntry>& e) {
                printed = e;
                ++calls;
            },
            nullptr);
        dlg.show();
        auto* liste = dlg.findChild<QListWidget*>(QStringLiteral("liste"));
        QVERIFY(liste);
        QCOMPARE(liste->count(), 5);
        const auto& entries = dlg.entries();
        for (int i = 0; i < 5; ++i) {
            const IdentListEntry& e = entries[static_cast<size_t>(i)];
            // the short name gives a code padded with blanks and no display name
            if (e.code == "XY ")
                QVERIFY(liste->item(i)->text().isEmpty());
            else
                QVERIFY(!liste->item(i)->text().isEmpty());
        }
        auto* all = dlg.findChild<QPushButton*>(QStringLiteral("BitBtn1"));
        // BitBtn1 toggles between selecting all rows and selecting none.
        QTest::mouseClick(all, Qt::LeftButton);
        QCOMPARE(liste->selectedItems().size(), 5);
        QTest::mouseClick(all, Qt::LeftButton);
        QCOMPARE(liste->selectedItems().size(), 0);
        // Rows are selected fourth first, then second. The callback still receives them in list
        // order with their positions, 1 then 3.
        liste->item(3)->setSelected(true);
        liste->item(1)->setSelected(true);
        QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
        // OK calls the print callback exactly once, with only the selected entries.
        QCOMPARE(calls, 1);
        QCOMPARE(printed.size(), size_t(2));
        QCOMPARE(printed[0].position, 1);
        QCOMPARE(printed[1].position, 3);
        QCOMPARE(printed[0].code, entries[1].code);
        QCOMPARE(printed[1].code, entries[3].code);
    }

    void nothingSelectedPrintsNothing() {
        test::TempDir dir;
        // The register name is upper case, and it is still found and listed as "HES".
        dir.write("STATHES.INI", "0008000001\r\n");
        QVERIFY(IdentRegistersExist(dir.path() + "/"));
        int calls = 0;
        TCbIdentDruck dlg(dir.path() + "/", [&](const std::vector<IdentListEntry>&) { ++calls; });
        dlg.show();
        QCOMPARE(dlg.entries().size(), size_t(1));
        QCOMPARE(dlg.entries()[0].code, std::string("HES"));
        // With nothing selected, OK does not call the print callback at all.
        QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
        QCOMPARE(calls, 0);
        // An empty folder holds no registers.
        QVERIFY(!IdentRegistersExist(test::TempDir().path() + "/"));
    }
};

// QTEST_MAIN creates the Qt application and runs every private slot as a test.
QTEST_MAIN(IdentDialogsTest)
#include "identdialogs_test.moc"
