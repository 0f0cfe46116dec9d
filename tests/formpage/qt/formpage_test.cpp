// The page window driven the way a user drives it: through the object names
// of its field windows, with the program's message boxes answered.
#include "appcore/appstate.h"
#include "appcore/settings.h"
#include "appcore/ui/msgbox.h"
#include "catalogue/lawlinks.h"
#include "common/qtutil.h"
#include "formfill/ui/fieldwindows.h"
#include "formfill/ui/tformular.h"
#include "formfill/validation.h"
#include "formpage/qt/formfixture.h"
#include "formpage/qt/pagedriver.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/ui/helpwindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

using namespace plavoro;
using namespace plavoro::test;

// Each test function drives a form through the helpers of PageWindowDriver, such as Open, Focus,
// Editor, Display, fx and form. Controls are counted from 0 on the shown page. fx->Value takes the
// value index, which on form 0 page 1 is the control number plus one, so control 3 is read as
// Value(0, 1, 4).
class FormPageTest : public QObject, PageWindowDriver {
    Q_OBJECT

    // Clears the focused editor and types `text`, then presses `key`.
    void Type(int i, const QString& text, int key = Qt::Key_Tab, Qt::KeyboardModifiers mods = {}) {
        // Focusing first lays the field's editor over its display window. Selecting all and
        // pressing Delete then empties the field, so the typed text replaces the old value instead
        // of being added to it.
        Focus(i);
        Editor(i)->selectAll();
        QTest::keyClick(Editor(i), Qt::Key_Delete);
        QTest::keyClicks(Editor(i), text);
        // A key of 0 skips the closing key press. typeLong below relies on this to only clear the
        // field before inserting its text.
        if (key)
            QTest::keyClick(Editor(i), static_cast<Qt::Key>(key), mods);
    }
    // Each call builds a fresh context menu and searches it by visible text. The result is null
    // when no entry has that text, which lets tests prove that an entry is not offered.
    QAction* MenuAction(TBEdit* e, bool design, const QString& text) {
        QMenu* m = e->BuildContextMenu(design);
        // Giving the menu the page window as parent ties its lifetime to the window. Without this,
        // every call would leave a menu with no owner.
        m->setParent(form.get());
        for (QAction* a : m->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }

private slots:
    // Qt Test calls init before and cleanup after every test function, so each test starts with
    // Start and ends with Stop.
    void init() { Start(); }
    void cleanup() { Stop(); }

    // Form 0 page 1 holds nine fields (controls 0 to 8), so there is an Editor(8) but no
    // Editor(9).
    void objectNamesAndCaption() {
        Open(0);
        QCOMPARE(form->controlCount(), 9);
        QVERIFY(Editor(8) && Display(8));
        QVERIFY(!Editor(9));
        QCOMPARE(form->windowTitle(),
                 QStringLiteral("Orv-Plavoro - Test - Bauantrag (0/1) - Seite 1"));
        // The first field has the focus, its editor laid over its display window.
        QTRY_VERIFY(Editor(0)->hasFocus());
        // The editor is the display rectangle grown by 2 pixels on the left, top and right and by
        // 1 at the bottom. A display at (10, 10) of 100x20 gives an editor at (8, 8) of 104x23.
        QCOMPARE(Editor(0)->geometry(), Display(0)->geometry().adjusted(-2, -2, 2, 1));
        // Only the focused field shows its editor; the others show only their display windows.
        QVERIFY(!Editor(1)->isVisible());
    }

    // Each row types into one control and presses Tab. A row with an empty message must pass and
    // store the stored text; a row with a message must be refused and store nothing.
    void checksAndMessages_data() {
        QTest::addColumn<int>("control");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message"); // empty: passes
        QTest::addColumn<QString>("stored");
        // The decimal comma and the thousands dot are accepted, and the value is stored exactly as
        // typed.
        QTest::newRow("decimal") << 1 << "1.234,50"
                                 << ""
                                 << "1.234,50";
        QTest::newRow("negative") << 1 << "-5"
                                  << ""
                                  << "-5";
        QTest::newRow("bad decimal") << 1 << "1..234"
                                     << "numerischer Wert erwartet"
                                     << "";
        QTest::newRow("sign after digit") << 1 << "5-"
                                          << "numerischer Wert erwartet"
                                          << "";
        // On the whole-number field a dot counts as a thousands separator, so "1.234" passes.
        // "1,5" below fails because it has decimals.
        QTest::newRow("whole") << 2 << "1.234"
                               << ""
                               << "1.234";
        QTest::newRow("whole with decimals") << 2 << "1,5"
                                             << "ganzzahliger Wert erwartet"
                                             << "";
        // A short date is padded to two-digit day and month, and the two-digit year becomes four
        // digits: "1.1.05" is stored as "01.01.2005".
        QTest::newRow("date rewritten") << 3 << "1.1.05"
                                        << ""
                                        << "01.01.2005";
        QTest::newRow("leap day") << 3 << "29.02.2004"
                                  << ""
                                  << "29.02.2004";
        // April has 30 days, so the 31st is refused, while 29 February passes in the leap year
        // 2004.
        QTest::newRow("bad date") << 3 << "31.04.2005"
                                  << QString::fromUtf8("Gültiges Datum erwartet") << "";
        QTest::newRow("currency") << 6 << "12,5"
                                  << ""
                                  << "12,5";
    }
    void checksAndMessages() {
        QFETCH(int, control);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        Open(0);
        // The answerer closes every message box with Ok and records its caption and text. That
        // makes seen().size() the number of boxes shown.
        auto answer = BoxAnswerer::Always(QMessageBox::Ok);
        Type(control, typed);
        // A passing value shows no box, moves the focus to the next control and marks the project
        // modified.
        if (message.isEmpty()) {
            QVERIFY(answer->seen().isEmpty());
            QTRY_VERIFY(Editor(control + 1)->hasFocus());
            QVERIFY(fx->p->IsModified());
        } else {
            QCOMPARE(answer->seen().size(), 1);
            QCOMPARE(answer->seen()[0].caption, QStringLiteral("F E H L E R !"));
            // The box text holds the specific reason and also the general "falsches Datenformat"
            // line.
            QVERIFY2(answer->seen()[0].text.contains(message), qPrintable(answer->seen()[0].text));
            QVERIFY(answer->seen()[0].text.contains(QStringLiteral("falsches Datenformat")));
            // The focus stays, the whole text selected.
            QTRY_COMPARE(form->focusWidget(), Editor(control));
            QCOMPARE(Editor(control)->textCursor().selectedText(), typed);
        }
        // A refused value leaves the stored value empty, because these fields start empty in the
        // fixture.
        QCOMPARE(QString::fromStdString(fx->Value(0, 1, control + 1)), stored);
    }

    // Control 4 is the required checkbox of form 0.
    void checkboxTypingAndRequired() {
        Open(0);
        auto answer = BoxAnswerer::Always(QMessageBox::Ok);
        // Empty required checkbox: both lines of the message.
        Focus(4);
        // Leaving the empty required checkbox with Tab shows one box, and the focus goes back to
        // the checkbox.
        QTest::keyClick(Editor(4), Qt::Key_Tab);
        QCOMPARE(answer->seen().size(), 1);
        QVERIFY(answer->seen()[0].text.contains(QStringLiteral("Datenfeld darf nicht leer sein")));
        QVERIFY(answer->seen()[0].text.contains(QStringLiteral("Feld muss angekreuzt werden")));
        QTRY_COMPARE(form->focusWidget(), Editor(4));
        // A letter ticks the box, so it shows "X" whatever was typed.
        QTest::keyClick(Editor(4), Qt::Key_A);
        QCOMPARE(Editor(4)->toPlainText(), QStringLiteral("X"));
        QTest::keyClick(Editor(4), Qt::Key_Tab);
        QCOMPARE(fx->Value(0, 1, 5), std::string("X"));
        // The count staying at 1 shows that a ticked required box passes without another message.
        QCOMPARE(answer->seen().size(), 1);
        Focus(4);
        // A blank clears the box back to " ".
        QTest::keyClick(Editor(4), Qt::Key_Space);
        QCOMPARE(Editor(4)->toPlainText(), QStringLiteral(" "));
    }

    // Moving away by a mouse click runs the same check as Tab.
    void clickingAwayChecksToo() {
        Open(0);
        auto answer = BoxAnswerer::Always(QMessageBox::Ok);
        Focus(1);
        QTest::keyClicks(Editor(1), QStringLiteral("zwoelf"));
        // The click lands at (3, 3) inside the display window of control 2, which takes the focus
        // away from control 1.
        QTest::mouseClick(Display(2), Qt::LeftButton, {}, QPoint(3, 3));
        QTRY_COMPARE(answer->seen().size(), 1);
        QVERIFY(answer->seen()[0].text.contains(QStringLiteral("numerischer Wert erwartet")));
        // The field gets the focus back with what was typed; nothing stored.
        QTRY_COMPARE(form->focusWidget(), Editor(1));
        QCOMPARE(Editor(1)->toPlainText(), QStringLiteral("zwoelf"));
        QCOMPARE(fx->Value(0, 1, 2), std::string());
        // A valid text is stored when the user clicks elsewhere.
        QApplication::setActiveWindow(form.get());
        QTRY_VERIFY(Editor(1)->hasFocus());
        Editor(1)->selectAll();
        QTest::keyClicks(Editor(1), QStringLiteral("12"));
        QTest::mouseClick(Display(2), Qt::LeftButton, {}, QPoint(3, 3));
        // With valid digits, the click away stores the value and shows no second box.
        QCOMPARE(fx->Value(0, 1, 2), std::string("12"));
        QCOMPARE(answer->seen().size(), 1);
    }

    // The date field takes at most 11 characters. "01.01.20055" fills it, the next digit is
    // refused, and Backspace removes only the last character.
    void dateFieldStopsAtElevenCharacters() {
        Open(0);
        Focus(3);
        QTest::keyClicks(Editor(3), QStringLiteral("01.01.20055"));
        QCOMPARE(Editor(3)->toPlainText().size(), 11);
        QTest::keyClick(Editor(3), Qt::Key_9);
        QCOMPARE(Editor(3)->toPlainText(), QStringLiteral("01.01.20055"));
        QTest::keyClick(Editor(3), Qt::Key_Backspace);
        QCOMPARE(Editor(3)->toPlainText(), QStringLiteral("01.01.2005"));
    }

    void tabAcrossPages() {
        Open(0);
        auto answer = BoxAnswerer::Always(QMessageBox::Ok);
        // Setting "X" on the editor, in the project and on the display together means the required
        // check finds nothing to refuse.
        Editor(4)->SetText("X"); // the required checkbox is not in the way
        // SetFieldValue takes the zero-based index, so 4 here is the value read back elsewhere as
        // fx->Value(0, 1, 5).
        fx->p->SetFieldValue(0, 1, 4, "X");
        Display(4)->SetText("X");
        Focus(8);
        // Tab on control 8, the last field of page 1, turns to page 2 and focuses its first field.
        QTest::keyClick(Editor(8), Qt::Key_Tab);
        QCOMPARE(form->page(), 2);
        QTRY_VERIFY(Editor(0)->hasFocus());
        QVERIFY(form->windowTitle().endsWith(QStringLiteral("Seite 2")));
        QTest::keyClick(Editor(0), Qt::Key_Tab);
        QTRY_VERIFY(Editor(1)->hasFocus());
        QTest::keyClick(Editor(1), Qt::Key_Tab); // last field of page 2 of 3
        QCOMPARE(form->page(), 3);
        // Backtab on the first field of page 3 turns back to page 2 and lands on that page's last
        // field.
        QTest::keyClick(Editor(0), Qt::Key_Backtab);
        QCOMPARE(form->page(), 2);
        QTRY_VERIFY(Editor(1)->hasFocus()); // back on the last field
        // GoToPage returns true only when the page actually changes.
        QVERIFY(form->GoToPage(1));
        QVERIFY(!form->GoToPage(1)); // already shown
        QTRY_VERIFY(Editor(0)->hasFocus());
        QTest::keyClick(Editor(0), Qt::Key_Backtab); // first field of page 1 stays
        QCOMPARE(form->page(), 1);
        QVERIFY(Editor(0)->hasFocus());
        QVERIFY(answer->seen().isEmpty());
    }

    // Whether Return breaks the line or moves on depends on the display height. The tall text
    // (fixture height 60) is at least 21 pixels high, the short text is below that.
    void returnInTallAndShortFields() {
        Open(0);
        QVERIFY(Display(5)->height() >= 21);
        QVERIFY(Display(0)->height() < 21);
        Focus(5);
        QTest::keyClicks(Editor(5), QStringLiteral("eins"));
        QTest::keyClick(Editor(5), Qt::Key_Return);
        QTest::keyClicks(Editor(5), QStringLiteral("zwei"));
        QVERIFY(Editor(5)->hasFocus());
        QTest::keyClick(Editor(5), Qt::Key_Tab);
        // The line break typed with Return is stored as CR LF.
        QCOMPARE(fx->Value(0, 1, 6), std::string("eins\r\nzwei"));
        Focus(0);
        QTest::keyClicks(Editor(0), QStringLiteral("kurz"));
        QTest::keyClick(Editor(0), Qt::Key_Return);
        // In a short field, Return acts like Tab and moves to the next control.
        QTRY_VERIFY(Editor(1)->hasFocus());
    }

    // Control 0 of form 0 and control 0 of form 1 both carry master number 12, so a value typed in
    // one shows in the other.
    void masterDataShowsOnOtherForm() {
        Open(0);
        Focus(0);
        Editor(0)->insertPlainText(QString::fromUtf8("Müller"));
        QTest::keyClick(Editor(0), Qt::Key_Tab);
        QTRY_VERIFY(Editor(1)->hasFocus());
        // Master values are stored in Windows-1252, so "ü" becomes the single byte 0xFC. The
        // editor, in turn, shows the Unicode text.
        QCOMPARE(fx->p->StammValue(12), std::string("M\xFCller"));
        Open(1);
        QCOMPARE(Display(0)->text(), std::string("M\xFCller"));
        // Control 1 of form 1 carries master number 13, which nobody set, so it stays empty.
        QCOMPARE(Display(1)->text(), std::string());
        QVERIFY(Editor(0)->hasFocus());
        QCOMPARE(Editor(0)->toPlainText(), QString::fromUtf8("Müller"));
    }

    // Every form whose page was built lists its master-data fields; a value
    // that needs more room than one of them is reported with those forms.
    void masterDatumTooLargeForAField() {
        // The text is longer than the text fields in the fixture can hold, so storing it as master
        // 12 must report the forms that use that master field.
        const QString tooLong = QString::fromUtf8(
            "Architekturbüro Müller und Partner Gesellschaft bürgerlichen Rechts");
        auto typeLong = [this, &tooLong] {
            // Empty text and key 0 only clear control 0.
            Type(0, QString(), 0);
            Editor(0)->insertPlainText(tooLong);
            QTest::keyClick(Editor(0), Qt::Key_Tab);
        };
        auto answer = BoxAnswerer::Always(QMessageBox::Ok);
        // Only form 1 has been built at this point, so the message lists form 1 alone. Each form
        // number is followed by a blank.
        Open(1);
        typeLong();
        QTRY_COMPARE(answer->seen().size(), 1);
        QCOMPARE(answer->seen()[0].caption, QStringLiteral("Dieses Stammfeld passt nicht"));
        QCOMPARE(answer->seen()[0].text, QStringLiteral("Stammdatum: 12 in folgende Formulare 1 "));
        // The value is kept all the same.
        QCOMPARE(FromCp1252(fx->p->StammValue(12)), tooLong);

        Open(0);
        // A short value fits and shows no message. Opening form 0 has already added that form to
        // the master field's users.
        Type(0, QStringLiteral("Huber"));
        QTRY_VERIFY(Editor(1)->hasFocus());
        QCOMPARE(answer->seen().size(), 1);
        typeLong();
        QTRY_COMPARE(answer->seen().size(), 2);
        QCOMPARE(answer->seen()[1].text,
                 QStringLiteral("Stammdatum: 12 in folgende Formulare 0 1 "));
        // The entries are there once per field, however often a page is built.
        form->ShowPage(2);
        form->ShowPage(1);
        QCOMPARE(fx->p->Stamm(12)->nutzung.size(), size_t(2));
    }

    void linkToggle() {
        fx->p->SetStammValue(12, "Master");
        Open(1);
        // The master-data entries exist only in the design-mode menu.
        form->SetDesignMode(true);
        QVERIFY(MenuAction(Editor(0), true, QStringLiteral("Stammfeld deaktivieren")));
        // Unlinking control 0 from master 12 empties its display. The menu then offers the entry
        // to link it again, whose text ends in a blank.
        Editor(0)->RunCommand(kCmdToggleStamm);
        QCOMPARE(Display(0)->text(), std::string());
        QVERIFY(MenuAction(Editor(0), true, QStringLiteral("aktiviere Stammfeld ")));
        form->SetDesignMode(false);
        // While unlinked, typing goes to the field's own value, and master 12 keeps "Master".
        Type(0, QStringLiteral("Eigen"));
        QCOMPARE(fx->p->StammValue(12), std::string("Master"));
        QCOMPARE(fx->Value(1, 1, 1), std::string("Eigen"));
        form->SetDesignMode(true);
        // Linking again shows the master value in place of the field's own value.
        Editor(0)->RunCommand(kCmdToggleStamm);
        QCOMPARE(Display(0)->text(), std::string("Master"));
        // The master-data entries are not offered outside design mode.
        form->SetDesignMode(false);
        QVERIFY(!MenuAction(Editor(0), false, QStringLiteral("Stammfeld deaktivieren")));
    }

    // Control 8 is a reference to page 2 field 1, so it shows the value stored at page 2 index 0.
    // Typing into it changes nothing.
    void referenceIgnoresTyping() {
        fx->p->SetFieldValue(0, 2, 0, "von Seite 2");
        Open(0);
        QCOMPARE(Display(8)->text(), std::string("von Seite 2"));
        Focus(8);
        QTest::keyClicks(Editor(8), QStringLiteral("abc"));
        QCOMPARE(Editor(8)->toPlainText(), QStringLiteral("von Seite 2"));
        // A reference field offers no entry to create a formula.
        QVERIFY(!MenuAction(Editor(8), false, QStringLiteral("Formel erstellen")));
    }

    // A value starting with ":=" is a formula: the field shows its result, 6, and the editor is
    // read-only. Clearing the modified flag first lets the later check prove that deleting the
    // formula marks the project.
    void deleteFormula() {
        fx->p->SetFieldValue(0, 1, 7, ":=2*3");
        fx->p->ClearModified();
        Open(0);
        Focus(7);
        QVERIFY(Editor(7)->isReadOnly());
        QVERIFY2(Editor(7)->toPlainText().contains(QLatin1Char('6')),
                 qPrintable(Editor(7)->toPlainText()));
        QAction* del = MenuAction(Editor(7), false, QString::fromUtf8("Formel löschen"));
        QVERIFY(del);
        // The command number of a menu entry is kept in its action data.
        Editor(7)->RunCommand(del->data().toInt());
        // Once the formula is deleted, the field is writable again and its stored value is empty.
        // It then takes typed digits like any number field.
        QVERIFY(!Editor(7)->isReadOnly());
        QCOMPARE(Editor(7)->toPlainText(), QString());
        QCOMPARE(fx->Value(0, 1, 8), std::string());
        QVERIFY(fx->p->IsModified());
        QTest::keyClicks(Editor(7), QStringLiteral("4"));
        QTest::keyClick(Editor(7), Qt::Key_Tab);
        QCOMPARE(fx->Value(0, 1, 8), std::string("4"));
    }

    void datumHeute() {
        Open(0);
        Focus(3);
        QAction* a = MenuAction(Editor(3), false, QStringLiteral("Datum heute"));
        QVERIFY(a);
        // Only the date field offers "Datum heute"; the number field does not.
        QVERIFY(!MenuAction(Editor(1), false, QStringLiteral("Datum heute")));
        Editor(3)->RunCommand(a->data().toInt());
        QCOMPARE(Editor(3)->Text(), DatumHeuteText(5, TodayDate()));
        // Leaving rewrites the two-digit year of the inserted text, the field
        // being long enough for four.
        std::string expected = DatumHeuteText(5, TodayDate());
        // CheckDate with limit 11 rewrites expected in place. The ten characters that remain show
        // the rewritten form: two-digit day and month and a four-digit year, 2 + 1 + 2 + 1 + 4.
        QVERIFY(CheckDate(expected, 11, '.', TodayDate()));
        QCOMPARE(expected.size(), size_t(10));
        QTest::keyClick(Editor(3), Qt::Key_Tab);
        QCOMPARE(fx->Value(0, 1, 4), expected);
    }

    void automaticDateWhenShown() {
        // With tagesDatum set, the automatic date field of form 1 (control 3) is filled with
        // today's date when the page is shown. The date is also stored, and the project is marked
        // modified.
        fx->p->tagesDatum = true;
        Open(1);
        QTRY_COMPARE(Display(3)->text(), TodayText(11, '.', true, TodayDate()));
        QCOMPARE(fx->Value(1, 1, 4), Display(3)->text());
        QVERIFY(fx->p->IsModified());
        Focus(3);
        // The editor is read-only while the automatic date is on.
        QVERIFY(Editor(3)->isReadOnly());
        fx->p->tagesDatum = false;
        // Read-only is decided when the field gets the focus. The focus therefore goes to control
        // 2 and back before the writable editor is checked.
        Focus(2);
        Focus(3);
        QVERIFY(!Editor(3)->isReadOnly());
    }

    void tabOrderMode() {
        Open(0);
        // The same command turns numbering mode on and, further below, off.
        form->Command(kCmdTabOrder);
        QVERIFY(form->tabOrderMode());
        QVERIFY(!form->GoToPage(2)); // no paging while numbering
        // Before any click, each field carries its own control number as its order number.
        QCOMPARE(Display(5)->orderNumber, 5);
        QTest::mouseClick(Display(5), Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseClick(Display(2), Qt::LeftButton, {}, QPoint(3, 3));
        // The clicked fields take the next numbers in click order: control 5 gets 0 and control 2
        // gets 1. Unclicked fields follow in their old order, so control 0 gets 2 and is not
        // marked placed.
        QCOMPARE(Display(5)->orderNumber, 0);
        QCOMPARE(Display(2)->orderNumber, 1);
        QCOMPARE(Display(0)->orderNumber, 2);
        QVERIFY(Display(5)->placed && Display(2)->placed && !Display(0)->placed);
        form->Command(kCmdTabOrder);
        QVERIFY(!form->tabOrderMode());
        // Leaving the mode writes the page's tab order, always kTabEntries entries long, with the
        // clicked fields first.
        const auto& order = fx->p->FindForm(0)->Page(1)->tabFolge;
        QCOMPARE(order.size(), size_t(kTabEntries));
        QCOMPARE(order[0].feld, int16_t(5));
        QCOMPARE(order[1].feld, int16_t(2));
        QCOMPARE(order[2].feld, int16_t(0));
        // Tab now follows the new order.
        Focus(5);
        QTest::keyClick(Editor(5), Qt::Key_Tab);
        QTRY_VERIFY(Editor(2)->hasFocus());
        QTest::keyClick(Editor(2), Qt::Key_Tab);
        QTRY_VERIFY(Editor(0)->hasFocus());
    }

    void wheelPagesAtTheEnds() {
        Open(0);
        // A wheel notch up at the top of page 1 has no page to turn to, so page 1 stays shown.
        form->WheelNotches(-1); // at the top of page 1: nothing before it
        QCOMPARE(form->page(), 1);
        // Scrolling down needs an unknown number of notches to reach the page end; the bound of
        // 200 stops the loop if the page never turns.
        for (int i = 0; i < 200 && form->page() == 1; ++i)
            form->WheelNotches(1);
        QCOMPARE(form->page(), 2);
        QTRY_VERIFY(Editor(0)->hasFocus());
        form->WheelNotches(-1);
        QCOMPARE(form->page(), 1);
        // Turning back a page by the wheel focuses the last field of page 1, control 8.
        QTRY_VERIFY(Editor(8)->hasFocus());
    }

    void insertUserFieldAndFullPage() {
        Open(0);
        auto answer = BoxAnswerer::Always(QMessageBox::Ok);
        // A user field is added as control 9, unbound to the catalogue and of kind 0. Its value is
        // kept in the page's extra list, not in felder.
        QVERIFY(form->InsertUserField(QRect(500, 150, 120, 40), false));
        QCOMPARE(form->controlCount(), 10);
        QVERIFY(Editor(9)->info().binding.isUser());
        QCOMPARE(Editor(9)->info().kind, 0);
        QTRY_VERIFY(Editor(9)->hasFocus());
        QVERIFY(fx->p->IsModified());
        QTest::keyClicks(Editor(9), QStringLiteral("frei"));
        QTest::keyClick(Editor(9), Qt::Key_Tab);
        QCOMPARE(fx->p->FindForm(0)->Page(1)->extra.at(0).wert, std::string("frei"));
        QVERIFY(answer->seen().isEmpty());

        // Form index 2 already has 400 controls. There the insertion is refused with a box, and no
        // control or extra entry is added.
        Open(2); // 400 fields
        QCOMPARE(form->controlCount(), 400);
        QVERIFY(!form->InsertUserField(QRect(500, 150, 120, 40), false));
        QCOMPARE(answer->seen().size(), 1);
        QCOMPARE(answer->seen()[0].text,
                 QString::fromUtf8("Es können keine weiteren Felder eingefügt werden"));
        QCOMPARE(form->controlCount(), 400);
        QVERIFY(fx->p->FindForm(2)->Page(1)->extra.empty());
    }

    void moveAndResizeInDesignMode() {
        Open(0);
        QVERIFY(form->InsertUserField(QRect(500, 150, 120, 40), false));
        form->SetDesignMode(true);
        TWEdit* w = Display(9);
        const QRect before = w->geometry();
        const FeldArray& rec = fx->p->FindForm(0)->Page(1)->extra.at(0);
        // breite and hoehe are read before the drag. They must then grow by more than twice the
        // pixel distance of the drag, 30 by 20.
        const int right = rec.breite, bottom = rec.hoehe;
        // The bottom-right grab handle resizes.
        QPoint handle(w->width() - 2, w->height() - 2);
        QTest::mousePress(w, Qt::LeftButton, {}, handle);
        QTest::mouseMove(w, handle + QPoint(30, 20));
        QTest::mouseRelease(w, Qt::LeftButton, {}, handle + QPoint(30, 20));
        QCOMPARE(w->geometry(), before.adjusted(0, 0, 30, 20));
        QVERIFY(rec.breite > right + 60 && rec.hoehe > bottom + 40);
        // The left handle cannot make it narrower than 12 pixels.
        handle = QPoint(1, w->height() / 2);
        QTest::mousePress(w, Qt::LeftButton, {}, handle);
        QTest::mouseMove(w, handle + QPoint(500, 0));
        QTest::mouseRelease(w, Qt::LeftButton, {}, handle + QPoint(500, 0));
        QCOMPARE(w->width(), 12);
        // The inside moves a field of the form, which remembers its place.
        TWEdit* d = Display(1);
        const QPoint at = d->pos();
        // Pressing at a third of the width and 6 pixels down grabs the inside of the field, not a
        // handle, so the drag moves it by (40, 10).
        QTest::mousePress(d, Qt::LeftButton, {}, QPoint(d->width() / 3, 6));
        QTest::mouseMove(d, QPoint(d->width() / 3 + 40, 16));
        QTest::mouseRelease(d, Qt::LeftButton, {}, QPoint(d->width() / 3 + 40, 16));
        QCOMPARE(d->pos(), at + QPoint(40, 10));
        const FeldArray& moved = fx->p->FindForm(0)->Page(1)->felder.at(1);
        QVERIFY(moved.verschoben);
        // The moved position is stored in layout units. Converting back gives the new pixel
        // position.
        QCOMPARE(LayoutToPixelX(moved.x, form->measures(), form->layout(), false), at.x() + 40);
        QCOMPARE(LayoutToPixelY(moved.y, form->measures(), form->layout(), false), at.y() + 10);
        // The command restores the catalogue position and clears verschoben.
        Editor(1)->RunCommand(kCmdOrgPosition);
        QCOMPARE(d->pos(), at);
        QVERIFY(!moved.verschoben);
    }

    void helpWithoutDocumentTellsSo() {
        // No file exists at this help path, so F1 shows a message naming the full path instead of
        // a help window.
        App().helpFile = fx->dir.path() + "/HILFE/PLAVORO.HLP";
        Open(0);
        auto answer = BoxAnswerer::Always(QMessageBox::Ok);
        Focus(1);
        QTest::keyClick(Editor(1), Qt::Key_F1);
        QCOMPARE(answer->seen().size(), 1);
        QCOMPARE(answer->seen()[0].text,
                 QStringLiteral("Die Hilfedatei %1/HILFE/PLAVORO.HLP ist nicht vorhanden.")
                     .arg(QString::fromStdString(fx->dir.path())));
    }

    void fieldFormatDialog() {
        fx->p->SetFieldValue(0, 1, 1, "1234,5");
        Open(0);
        Focus(1);
        // The dialog is modal, so the check runs from a timer that fires while the Ctrl+F dialog
        // is open. It then replaces the default number format and presses OK.
        QTimer::singleShot(50, [] {
            auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            QCOMPARE(dlg->windowTitle(), QString::fromUtf8("Feldformat ...  für F1[2] "));
            auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("format"));
            QCOMPARE(edit->text(), QStringLiteral("-z.zzz.zzz.zz9,99"));
            edit->setText(QStringLiteral("-zz9,9"));
            dlg->findChild<QPushButton*>(QStringLiteral("OK"))->click();
        });
        QTest::keyClick(Editor(1), Qt::Key_F, Qt::ControlModifier);
        // The chosen format is stored in the field's formel member.
        QCOMPARE(fx->p->FindForm(0)->Page(1)->felder[1].formel, std::string("-zz9,9"));
        QVERIFY(fx->p->IsModified());
    }

    void lawLinkOpensTheHelpDocumentAtItsAnchor() {
        // The law texts lie in the database folder of the settings, spelt in any case.
        TempDir db;
        char line[128];
        // The line links context 110 to the number of formen()[1]. The click on form 1 below is
        // expected to land on that link.
        std::snprintf(line, sizeof line, "L%04d   %-19s         %-10d%-4d%-3d%-5d%-5d%d\r\n", 1,
                      "Art. 64 BayBO", 110, fx->p->formen()[1]->nummer, 1, 500, 500, 1000);
        db.write("Hilfe/bay.LID", line);
        db.write("Hilfe/Bay.html", "<h2 id=\"ctx110\">Art. 64</h2>");
        SettingsStore store(db.path() + "/", "PC", "U");
        store.Set(Key::PFAD_DATENBANK, TextFromPath(db.path()));
        // The settings point the database folder at db, so the links are loaded from db/Hilfe.
        SetProcessSettings(&store);
        LawLinks().LoadForState(DatabaseFolder(store), "BAY");

        Open(1);
        const int w = form->measures().W;
        QTest::mouseClick(form->canvas(), Qt::LeftButton, {}, QPoint(w / 2, w / 2));
        // The process settings and the loaded links are reset before the checks, so a failing
        // check does not leave them set for the next test.
        SetProcessSettings(nullptr);
        LawLinks().Clear();
        THelpWindow* help = THelpWindow::Existing();
        QVERIFY(help && help->isVisible());
        // The help window opens the HTML file from the database folder and jumps to the anchor
        // built from context 110.
        QCOMPARE(help->currentFile(), QtPath(db.path() + "/Hilfe/Bay.html"));
        QCOMPARE(help->currentAnchor(), QStringLiteral("ctx110"));
        help->hide();
    }

    void f1OpensTheTopicOfTheFieldKind() {
        // Control 1 is a number field: topic 8001; with a formula 8011.
        std::string html;
        // Each topic gets a heading with a "ctx" anchor followed by padding and text. The HTML
        // file beside the configured .HLP path is the one that is opened.
        for (int topic : {8001, 8011})
            html += "<h2><a name=\"ctx" + std::to_string(topic) + "\"></a>Thema</h2>" +
                    std::string(3000, ' ') + "<p>Text</p>";
        fx->dir.write("HILFE/PLAVORO.html", html);
        App().helpFile = fx->dir.path() + "/HILFE/PLAVORO.HLP";
        Open(0);
        Focus(1);
        QTest::keyClick(Editor(1), Qt::Key_F1);
        THelpWindow* help = THelpWindow::Existing();
        QVERIFY(help && help->isVisible());
        QCOMPARE(QFileInfo(help->currentFile()).fileName(), QStringLiteral("PLAVORO.html"));
        QCOMPARE(help->currentAnchor(), QStringLiteral("ctx8001"));
        help->hide();

        // A formula on the same number field changes the F1 topic from 8001 to 8011.
        fx->p->SetFieldValue(0, 1, 1, ":=2*3");
        Open(0);
        Focus(1);
        QTest::keyClick(Editor(1), Qt::Key_F1);
        QCOMPARE(THelpWindow::Existing()->currentAnchor(), QStringLiteral("ctx8011"));
        THelpWindow::Existing()->hide();
    }
};

// QTEST_MAIN supplies main, which creates the application object and runs every private slot of
// FormPageTest as a test.
QTEST_MAIN(FormPageTest)
#include "formpage_test.moc"
