// A long form reached by every route (page buttons, page menu, wheel, scroll
// bar), and typed text that fails its check held in its field whatever the
// user does next: change the page, print, preview, design, undo, save, close.
#include "appcore/prompt.h"
#include "appcore/ui/msgbox.h"
#include "common/fixture_project.h"
#include "common/qtutil.h"
#include "common/testutil.h"
#include "formfill/ui/fieldwindows.h"
#include "formfill/ui/tformular.h"
#include "formview/qt/viewfixture.h"
#include "formview/ui/tcbvclformular.h"
#include "pageimage/wmfwriter.h"
#include "platform/cp1252.h"
#include "project/projekt.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <cstdio>

using namespace plavoro;
using namespace plavoro::test;

namespace {

std::string Line(int form, int page, int nr, int y, char kind, int stamm, int index) {
    return ViewPosLine(form, page, nr, y, kind, stamm, index, 140);
}

// Form 1: one page with a text, a number and a text with master number 7;
// form 30: 25 pages, each with a number field at the top and a text field at
// the bottom.
struct LongFormFixture {
    TempDir dir;
    std::string folder;
    std::unique_ptr<Projekt> p;
    static constexpr int kShort = 0;
    static constexpr int kLong = 1;
    static constexpr int kPages = 25;

    LongFormFixture() {
        folder = dir.path() + "/FORMULAR/9.80/";
        dir.write("FORMULAR/9.80/FKORRBAY.SEQ", "1 0 0 0 0 0 0 0 0 0 0 |Bauantrag|\r\n"
                                                "30 0 0 0 0 0 0 0 0 0 0 |Lange Liste|\r\n");
        std::string pos;
        int nr = 0;
        pos += Line(1, 1, ++nr, 200, 'a', 0, 1);
        pos += Line(1, 1, ++nr, 300, 'n', 0, 2);
        pos += Line(1, 1, ++nr, 400, 'a', 7, 3);
        for (int page = 1; page <= kPages; ++page) {
            pos += Line(30, page, ++nr, 200, 'n', 0, 1);
            pos += Line(30, page, ++nr, 3000, 'a', 0, 2);
        }
        dir.write("FORMULAR/9.80/FRAGEBAY.pos", pos);
        auto image = [&](int form, int page) {
            WmfWriter w;
            w.pen(0, 1, 0, 0, 0).select(0).brush(1, 0, 0, 0).select(1);
            w.windowExt(2100, 2970);
            w.rectangle(100, 100, 2000, 2870);
            char name[64];
            std::snprintf(name, sizeof name, "FORMULAR/9.80/F%02i%02iBAY.ORV", form, page);
            dir.write(name, w.placeable(0, 0, 2100, 2970, 254));
        };
        image(1, 1);
        for (int page = 1; page <= kPages; ++page)
            image(30, page);
        UseFixtureDisplay(dir.path() + "/FORMULAR/", folder);
        App().programFolder = dir.path() + "/";
        p = FixtureProject(dir.path() + "/", folder, {1, 30});
    }
};

QString WrongNumber() {
    return FromCp1252("\n   Achtung !\n\n   falsches Datenformat\n\n   numerischer Wert erwartet");
}

} // namespace

class ReachableTest : public QObject {
    Q_OBJECT

    std::unique_ptr<LongFormFixture> fx;
    std::unique_ptr<FixedPrompter> prompter;
    std::unique_ptr<TCbVclFormular> view;
    int saves = 0;

    TCbVclFormular* Open(int position, Prompter* pr = nullptr) {
        view.reset();
        view = std::make_unique<TCbVclFormular>(*fx->p, position, 1, pr ? *pr : *prompter);
        view->saveProject = [this] {
            ++saves;
            fx->p->ClearModified();
            return true;
        };
        view->resize(1000, 760);
        view->show();
        QApplication::setActiveWindow(view.get());
        if (!QTest::qWaitForWindowActive(view.get()))
            qWarning("form view not active");
        return view.get();
    }
    TFormular* Page() { return view->pageWindow(); }
    TBEdit* Editor(int i) { return Page()->editor(i); }
    QAction* Cmd(const char* name) { return view->command(QString::fromLatin1(name)); }
    void Focus(int i) {
        if (!view->isActiveWindow())
            QApplication::setActiveWindow(view.get());
        Page()->FocusControl(i);
        QTRY_VERIFY(Editor(i)->hasFocus());
    }
    // A wheel turn over the page of `delta` units (positive: towards the user,
    // scrolling down).
    void Wheel(int delta) {
        QWidget* vp = Page()->viewport();
        const QPointF at(vp->width() / 2.0, vp->height() / 2.0);
        QWheelEvent e(at, vp->mapToGlobal(at), QPoint(), QPoint(0, -delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(vp, &e);
    }
    QScrollBar* VBar() { return Page()->verticalScrollBar(); }
    int Messages(const QString& text) {
        int n = 0;
        for (const Message& m : prompter->asked)
            n += FromCp1252(m.text) == text;
        return n;
    }

private slots:
    void init() {
        fx = std::make_unique<LongFormFixture>();
        prompter = std::make_unique<FixedPrompter>(Answer::No);
        saves = 0;
    }
    void cleanup() {
        view.reset();
        prompter.reset();
        fx.reset();
    }

    void everyPageByButtonsAndMenu() {
        Open(LongFormFixture::kLong);
        QCOMPARE(view->pageCount(), 25);
        for (int n = 2; n <= 25; ++n) {
            Cmd("NaechsteSeite")->trigger();
            QCOMPARE(view->page(), n);
        }
        QCOMPARE(view->panelText(5), QStringLiteral("Seite 25 von 25"));
        QVERIFY(!Cmd("NaechsteSeite")->isEnabled());
        QVERIFY(view->windowTitle().endsWith(QStringLiteral("- Seite 25")));
        Cmd("ErsteSeite")->trigger();
        Cmd("LetzteSeite")->trigger();
        QCOMPARE(view->page(), 25);
        Cmd("VorherigeSeite")->trigger();
        QCOMPARE(view->page(), 24);

        // Every item of the page menu, the ones beyond 20 as well.
        const QList<QAction*> items = view->pageMenu()->actions();
        QCOMPARE(items.size(), 25);
        QCOMPARE(items[24]->text(), QStringLiteral("&P Seite 25"));
        for (int n : {21, 3, 22, 23, 20, 25, 1}) {
            items[n - 1]->trigger();
            QCOMPARE(view->page(), n);
            QVERIFY(items[n - 1]->isChecked());
        }
        // The accelerator of page 23 ("N") through the menu itself.
        QMenu* m = view->pageMenu();
        m->popup(view->mapToGlobal(QPoint(10, 10)));
        QTRY_VERIFY(m->isVisible());
        QTest::keyClick(m, Qt::Key_N);
        QTRY_COMPARE(view->page(), 23);
        // The focus is on the first field of the page shown.
        QTRY_VERIFY(Editor(0)->hasFocus());
    }

    void everyPageByWheelAndScrollBar() {
        Open(LongFormFixture::kLong);
        // Down through the whole form with the wheel, a notch at a time.
        for (int guard = 0; guard < 5000 && view->page() < 25; ++guard) {
            Wheel(120);
            if (guard % 50 == 0)
                QCoreApplication::processEvents();
        }
        QCOMPARE(view->page(), 25);
        // And up again to page 21 with the wheel.
        for (int guard = 0; guard < 5000 && view->page() > 21; ++guard)
            Wheel(-120);
        QCOMPARE(view->page(), 21);
        QTRY_VERIFY(Editor(1)->hasFocus()); // the last field of a page reached upwards

        // The scroll bar's line steps at the ends turn the page too.
        VBar()->setValue(VBar()->maximum());
        VBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QTRY_COMPARE(view->page(), 22);
        QTRY_COMPARE(VBar()->value(), VBar()->minimum());
        VBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        QTRY_COMPARE(view->page(), 21);
        // In the middle a line step only scrolls.
        VBar()->setValue(VBar()->maximum() / 2);
        const int middle = VBar()->value();
        VBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCoreApplication::processEvents();
        QCOMPARE(view->page(), 21);
        QVERIFY(VBar()->value() > middle);
    }

    // Fine-step wheels and touchpads send 40 units a step: three of them
    // scroll as far as one notch, and turn the page at the end as one does.
    void wheelWithFortyUnitSteps() {
        Open(LongFormFixture::kLong);
        QVERIFY(VBar()->maximum() > 0);
        VBar()->setValue(0);
        Wheel(120);
        const int notch = VBar()->value();
        QVERIFY(notch > 0);
        VBar()->setValue(0);
        Wheel(40);
        QCOMPARE(VBar()->value(), notch / 3);
        Wheel(40);
        Wheel(40);
        QCOMPARE(VBar()->value(), notch);
        // Steps of 20 scroll every second time.
        VBar()->setValue(0);
        Wheel(20);
        QCOMPARE(VBar()->value(), 0);
        Wheel(20);
        QCOMPARE(VBar()->value(), notch / 3);
        // A turn the other way does not spend what was gathered downwards.
        VBar()->setValue(notch);
        Wheel(20);
        Wheel(-40);
        QCOMPARE(VBar()->value(), notch - notch / 3);

        VBar()->setValue(VBar()->maximum());
        Wheel(40);
        Wheel(40);
        QCOMPARE(view->page(), 1);
        Wheel(40);
        QCOMPARE(view->page(), 2);
        QCOMPARE(VBar()->value(), 0);
        Wheel(-40);
        Wheel(-40);
        QCOMPARE(view->page(), 2);
        Wheel(-40);
        QCOMPARE(view->page(), 1);
    }

    // Text that fails its check never leaves the field unnoticed: the message
    // comes, the field keeps the text and the focus, and the page change,
    // print, preview, design mode, undo, save or close does not happen.
    void invalidTextHoldsEveryRoute_data() {
        QTest::addColumn<QString>("route");
        for (const char* r :
             {"next page", "page menu", "wheel", "scroll bar", "print", "preview", "design mode",
              "undo", "save", "close button", "close window", "alt f4"})
            QTest::newRow(r) << QString::fromLatin1(r);
    }
    void invalidTextHoldsEveryRoute() {
        QFETCH(QString, route);
        Open(LongFormFixture::kLong);
        fx->p->ClearModified();
        QSignalSpy printed(Page(), &TFormular::printRequested);
        Focus(0);
        QTest::keyClicks(Editor(0), QStringLiteral("abc"));
        QVERIFY(Cmd("Speichern")->isEnabled());

        if (route == "next page")
            Cmd("NaechsteSeite")->trigger();
        else if (route == "page menu")
            view->pageMenu()->actions().at(21)->trigger();
        else if (route == "wheel")
            for (int k = 0; k < 200; ++k)
                Wheel(120);
        else if (route == "scroll bar") {
            VBar()->setValue(VBar()->maximum());
            VBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            QTRY_VERIFY(!prompter->asked.empty());
        } else if (route == "print")
            Cmd("DruckenBtn")->trigger();
        else if (route == "preview")
            Cmd("SeitenansichtBtn")->trigger();
        else if (route == "design mode")
            Cmd("Entwurf")->trigger();
        else if (route == "undo")
            view->Undo();
        else if (route == "save")
            Cmd("Speichern")->trigger();
        else if (route == "close button")
            Cmd("Schliessen")->trigger();
        else if (route == "close window")
            view->close();
        else if (route == "alt f4")
            QTest::keyClick(Editor(0), Qt::Key_F4, Qt::AltModifier);
        QCoreApplication::processEvents();

        QVERIFY(Messages(WrongNumber()) >= 1);
        QVERIFY(view->isVisible());
        QVERIFY(Page());
        QCOMPARE(view->page(), 1);
        QVERIFY(!view->designMode());
        QCOMPARE(printed.count(), 0);
        QCOMPARE(saves, 0);
        QVERIFY(!view->findChild<QWidget*>(QStringLiteral("TPrevWindow")));
        QCOMPARE(Editor(0)->toPlainText(), QStringLiteral("abc"));
        QCOMPARE(Editor(0)->textCursor().selectedText(), QStringLiteral("abc"));
        QCOMPARE(view->focusWidget(), static_cast<QWidget*>(Editor(0)));
        QCOMPARE(fx->p->FieldValue(LongFormFixture::kLong, 1, 0), std::string());

        // Put right, the same route goes on.
        Editor(0)->selectAll();
        QTest::keyClicks(Editor(0), QStringLiteral("12"));
        Cmd("NaechsteSeite")->trigger();
        QCOMPARE(view->page(), 2);
        QCOMPARE(fx->p->FieldValue(LongFormFixture::kLong, 1, 0), std::string("12"));
    }

    // "Projekt Speichern" is offered as soon as the field holds a change, and
    // saving takes the change over first.
    void saveOfferedForAPendingEdit() {
        Open(LongFormFixture::kShort);
        std::string valueWhenSaved;
        view->saveProject = [this, &valueWhenSaved] {
            ++saves;
            valueWhenSaved = fx->p->FieldValue(LongFormFixture::kShort, 1, 0);
            fx->p->ClearModified();
            return true;
        };
        QVERIFY(!Cmd("Speichern")->isEnabled());
        Focus(0);
        QTest::keyClicks(Editor(0), QString::fromUtf8("Straße"));
        QVERIFY(Cmd("Speichern")->isEnabled());
        Cmd("Speichern")->trigger();
        QCOMPARE(saves, 1);
        QCOMPARE(valueWhenSaved, ToCp1252(QString::fromUtf8("Straße")));
        QVERIFY(!Cmd("Speichern")->isEnabled());
        QVERIFY(Editor(0)->hasFocus());
    }

    // A menu of the form view closed with Escape gives the keyboard back to
    // the field: typing goes on there.
    void escapeFromAMenuReturnsToTheField() {
        Open(LongFormFixture::kShort);
        Focus(1);
        QMenuBar* bar = view->findChild<QMenuBar*>(QStringLiteral("MainMenu"));
        QVERIFY(bar);
        for (const char* name : {"DateiMenu", "SeiteMenu", "HilfeMenu"}) {
            QMenu* m = view->findChild<QMenu*>(QString::fromLatin1(name));
            QVERIFY(m);
            bar->setActiveAction(m->menuAction());
            QTRY_VERIFY(m->isVisible());
            QTest::keyClick(m, Qt::Key_Escape);
            QTRY_VERIFY(!m->isVisible());
            // The view hands its keyboard to the field (the window system
            // gives the activation back to the view).
            QTRY_COMPARE(view->focusWidget(), static_cast<QWidget*>(Editor(1)));
            QVERIFY2(Editor(1)->isVisible(), name);
        }
        QTest::keyClicks(view->focusWidget(), QStringLiteral("7"));
        QCOMPARE(Editor(1)->toPlainText(), QStringLiteral("7"));

        // Under a window manager the view stays active and the menu bar keeps
        // the keyboard after Escape (its keyboard mode) until the hook hands
        // it back.
        QApplication::setActiveWindow(view.get());
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        bar->setFocus(Qt::MenuBarFocusReason);
        QTRY_VERIFY(bar->hasFocus());
        QMenu* m = view->findChild<QMenu*>(QStringLiteral("BearbeitenMenu"));
        emit m->aboutToHide();
        QTRY_VERIFY(Editor(1)->hasFocus());
    }

    // Messages about the form come up in front of the form window, not the
    // main window behind it.
    void messagesBelongToTheFormWindow() {
        QWidget main;
        main.setObjectName(QStringLiteral("Hauptfenster"));
        main.show();
        QtPrompter boxes(&main);
        Open(LongFormFixture::kShort, &boxes);
        QWidget* owner = nullptr;
        QString text;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                owner = box->parentWidget();
                text = box->text();
                box->accept();
            }
        });
        poll.start();
        Focus(1);
        QTest::keyClicks(Editor(1), QStringLiteral("x1"));
        QTest::keyClick(Editor(1), Qt::Key_Tab);
        QTRY_VERIFY(owner != nullptr);
        QCOMPARE(owner, static_cast<QWidget*>(view.get()));
        QCOMPARE(text, WrongNumber());
    }

    // Panel 4 names the second name of the field; the tool bar offers the
    // law text.
    void secondNamePanelAndLawTextButton() {
        Open(LongFormFixture::kShort);
        Focus(2);
        QCOMPARE(view->panelText(2), QStringLiteral("S7 "));
        QCOMPARE(view->panelText(4), QStringLiteral("F1[3] "));
        Focus(0);
        QCOMPARE(view->panelText(4), QString());
        QAction* law = Cmd("Gesetz");
        QVERIFY(law && law->isVisible() && !law->icon().isNull());
        QCOMPARE(law->toolTip(), QStringLiteral("Gesetzestexte"));
        prompter->asked.clear();
        law->trigger();
        // The fixture has no law text: the user is told which file is missing.
        QCOMPARE(prompter->asked.size(), size_t(1));
        QVERIFY(prompter->asked[0].text.find("BAY") != std::string::npos);
    }
};

QTEST_MAIN(ReachableTest)
#include "reachable_test.moc"
