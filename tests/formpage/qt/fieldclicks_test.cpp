// Input that used to go nowhere: a click on a checkbox ticks it, a full field
// says that it refuses more characters, "Feldformat" on a text field says why
// nothing opens.
#include "common/qtutil.h"
#include "formpage/qt/pagedriver.h"
#include "project/projekt.h"

#include <QSignalSpy>

using namespace plavoro;
using namespace plavoro::test;

class FieldClicksTest : public QObject, PageWindowDriver {
    Q_OBJECT

    static constexpr int kCheckbox = 4; // value index 5

    QPoint Middle(QWidget* w) { return w->rect().center(); }

    // A double-click as the window system delivers it: press, release, press,
    // double-click, release, within the double-click time.
    void DoubleClick(QWidget* w) {
        const QPoint at = Middle(w);
        const ulong t = static_cast<ulong>(QTest::lastMouseTimestamp) + 2000;
        QTest::lastMouseTimestamp = static_cast<int>(t + 2000);
        const struct {
            QEvent::Type type;
            ulong offset;
            Qt::MouseButtons held;
        } steps[] = {{QEvent::MouseButtonPress, 0, Qt::LeftButton},
                     {QEvent::MouseButtonRelease, 40, Qt::NoButton},
                     {QEvent::MouseButtonPress, 90, Qt::LeftButton},
                     {QEvent::MouseButtonDblClick, 90, Qt::LeftButton},
                     {QEvent::MouseButtonRelease, 130, Qt::NoButton}};
        for (const auto& s : steps) {
            QMouseEvent e(s.type, at, w->mapToGlobal(at), Qt::LeftButton, s.held, Qt::NoModifier);
            e.setTimestamp(t + s.offset);
            QApplication::sendEvent(w, &e);
        }
    }

private slots:
    void init() { Start(); }
    void cleanup() { Stop(); }

    // A first click on the box (its display window) ticks it, a further
    // click on the editor now lying over it clears it, a double-click ticks it
    // once; Tab stores what the box shows.
    void clickTogglesCheckbox() {
        Open(0);
        QVERIFY(Display(kCheckbox));
        QTest::mouseClick(Display(kCheckbox), Qt::LeftButton, {}, Middle(Display(kCheckbox)));
        QTRY_VERIFY(Editor(kCheckbox)->hasFocus());
        QCOMPARE(Editor(kCheckbox)->toPlainText(), QStringLiteral("X"));
        QTest::mouseClick(Editor(kCheckbox)->viewport(), Qt::LeftButton);
        QCOMPARE(Editor(kCheckbox)->toPlainText(), QStringLiteral(" "));
        DoubleClick(Editor(kCheckbox)->viewport());
        QCOMPARE(Editor(kCheckbox)->toPlainText(), QStringLiteral("X"));
        QTest::keyClick(Editor(kCheckbox), Qt::Key_Tab);
        QCOMPARE(fx->Value(0, 1, kCheckbox + 1), std::string("X"));
        // Typed characters keep their meaning: a blank clears.
        Focus(kCheckbox);
        QTest::keyClick(Editor(kCheckbox), Qt::Key_Space);
        QCOMPARE(Editor(kCheckbox)->toPlainText(), QStringLiteral(" "));
    }

    // A locked checkbox (a formula) does not change by a click.
    void clickLeavesLockedCheckbox() {
        fx->p->FindForm(0)->Page(1)->felder.at(kCheckbox).SetWert(":=1");
        Open(0);
        QTest::mouseClick(Display(kCheckbox), Qt::LeftButton, {}, Middle(Display(kCheckbox)));
        QTRY_VERIFY(Editor(kCheckbox)->hasFocus());
        QTest::mouseClick(Editor(kCheckbox)->viewport(), Qt::LeftButton);
        QCOMPARE(fx->p->FindForm(0)->Page(1)->felder.at(kCheckbox).wert, std::string(":=1"));
    }

    // A full field refuses the next character with a message in the status
    // bar instead of just stopping.
    void fullFieldSaysSo() {
        fx->p->FindForm(0)->Page(1)->felder.at(1).SetWert("123456789012345");
        Open(0);
        Focus(1);
        QSignalSpy status(form.get(), &TFormular::statusText);
        QTest::keyClick(Editor(1), Qt::Key_6);
        QCOMPARE(Editor(1)->toPlainText(), QStringLiteral("123456789012345"));
        QCOMPARE(status.count(), 1);
        QVERIFY(status.at(0).at(0).toString().contains(QStringLiteral("15 Zeichen")));
        // Room left: no message.
        QTest::keyClick(Editor(1), Qt::Key_Backspace);
        QTest::keyClick(Editor(1), Qt::Key_6);
        QCOMPARE(Editor(1)->toPlainText(), QStringLiteral("123456789012346"));
        QCOMPARE(status.count(), 1);
    }

    // "Feldformat" from the menu of a text field answers with a message.
    void fieldFormatOnTextExplains() {
        Open(0);
        Focus(0);
        auto answer = BoxAnswerer::Always(QMessageBox::Ok);
        Editor(0)->RunCommand(kCmdFieldFormat);
        QCOMPARE(answer->seen().size(), 1);
        QVERIFY(answer->seen()[0].text.contains(QStringLiteral("nur f\u00FCr Zahlenfelder")));
        QVERIFY(fx->p->FindForm(0)->Page(1)->felder.at(0).formel.empty());
    }
};

QTEST_MAIN(FieldClicksTest)
#include "fieldclicks_test.moc"
