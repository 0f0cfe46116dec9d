// The form view driven the way a user drives it: through the object names of
// its tool bar, menus, formula bar, status panels and field windows.
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "common/nobrowser.h"
#include "formfill/masterdata.h"
#include "formfill/ui/fieldwindows.h"
#include "formfill/ui/tformular.h"
#include "formview/qt/viewfixture.h"
#include "formview/ui/tcbbem.h"
#include "formview/ui/tcbvclformular.h"
#include "platform/cp1252.h"
#include "platform/ui/helpwindow.h"
#include "print/ui/prevwindow.h"
#include "project/projekt.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

using namespace plavoro;
using namespace plavoro::test;

class FormViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewFixture> fx;
    // Built in init with Answer::No, so every question the view asks is refused; the tests read
    // `asked` to see which messages were shown, with their captions.
    std::unique_ptr<FixedPrompter> prompter;
    // The form view under test. Open replaces it, and cleanup releases it before the project and
    // prompter it was built from.
    std::unique_ptr<TCbVclFormular> view;

    // Builds a new view on the given form position and page, then shows it at a fixed size and
    // makes it the active window. Key clicks and hasFocus checks in the tests need that
    // activation. A failed activation only warns, and the test goes on. The view stays owned by
    // `view`.
    TCbVclFormular* Open(int position, int page = 1) {
        // Releases the old view before the new one is built, so only one form view is alive at a
        // time.
        view.reset();
        view = std::make_unique<TCbVclFormular>(*fx->p, position, page, *prompter);
        view->resize(1000, 760);
        view->show();
        QApplication::setActiveWindow(view.get());
        if (!QTest::qWaitForWindowActive(view.get()))
            qWarning("form view not active");
        return view.get();
    }
    // The window of the page now shown. It becomes null once the view is closed.
    TFormular* Page() { return view->pageWindow(); }
    // The field windows of the page shown (windows of a page just left may
    // still wait for their deletion under the same names).
    TBEdit* Editor(int i) { return Page()->editor(i); }
    // The display of field i, as opposed to its editor. Editor and Display take zero-based field
    // numbers, while fx->Value takes one-based ones: Edit(0, ...) lands in Value(pos, 1, 1).
    TWEdit* Display(int i) { return Page()->display(i); }
    // Every tool-bar and menu command is reached by the object name the view gives it.
    QAction* Cmd(const char* name) { return view->command(QString::fromLatin1(name)); }
    // Asks the page to focus field i, then waits with QTRY, because the focus change only arrives
    // through the event loop.
    void Focus(int i) {
        Page()->FocusControl(i);
        QTRY_VERIFY(Editor(i)->hasFocus());
    }
    // Replaces the text of field i by typing and leaves it with Tab.
    void Edit(int i, const QString& text) {
        // Select-all followed by Delete empties the field, so the typed text replaces the old
        // value instead of being appended. The closing Tab commits the edit into the project and
        // the history; on the last field of a page it moves on to the next page.
        Focus(i);
        Editor(i)->selectAll();
        QTest::keyClick(Editor(i), Qt::Key_Delete);
        QTest::keyClicks(Editor(i), text);
        QTest::keyClick(Editor(i), Qt::Key_Tab);
    }
    // The text the modified panel shows while the project has unsaved changes.
    static QString Changed() { return FromCp1252("ge\xE4ndert"); }
    // The display holds its text as single-byte code-page text. Converting it lets it be compared
    // with QString literals.
    QString Shown(int i) { return FromCp1252(Display(i)->text()); }
    // One entry per page menu item, in menu order.
    QStringList PageMenuTexts() {
        QStringList out;
        for (QAction* a : view->pageMenu()->actions())
            out << a->text();
        return out;
    }
    // The visible page buttons, first/previous/next/last.
    QString PageButtons() {
        QString s;
        for (const char* n : {"ErsteSeite", "VorherigeSeite", "NaechsteSeite", "LetzteSeite"})
            s += !Cmd(n)->isVisible()  ? QLatin1Char('-')
                 : Cmd(n)->isEnabled() ? QLatin1Char('E')
                                       : QLatin1Char('d');
        return s;
    }
    // Answers the next modal dialog with `act`.
    void OnNextDialog(std::function<void(QWidget*)> act) {
        auto* t = new QTimer(this);
        t->setInterval(20);
        connect(t, &QTimer::timeout, this, [t, act] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                // Stopping the timer before running `act` makes `act` run once only, even if the
                // dialog stays open while it works.
                t->stop();
                t->deleteLater();
                act(w);
            }
        });
        t->start();
    }

private slots:
    // Each test function gets a fresh fixture and a fresh prompter with an empty record of
    // messages.
    void init() {
        fx = std::make_unique<ViewFixture>();
        prompter = std::make_unique<FixedPrompter>(Answer::No);
    }
    void cleanup() {
        // The view goes first, since it was built from *fx->p and *prompter.
        view.reset();
        prompter.reset();
        fx.reset();
    }

    // One row per fixture form, together with the page count expected for it.
    void pageNavigation_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("pages");
        QTest::newRow("one page") << int(ViewFixture::kOnePage) << 1;
        QTest::newRow("three pages") << int(ViewFixture::kThreePages) << 3;
        QTest::newRow("twelve pages") << int(ViewFixture::kTwelvePages) << 12;
    }
    void pageNavigation() {
        QFETCH(int, position);
        QFETCH(int, pages);
        Open(position);
        QCOMPARE(view->pageCount(), pages);
        // Panel 5 shows the current page out of the total.
        QCOMPARE(view->panelText(5), QStringLiteral("Seite 1 von %1").arg(pages));
        QCOMPARE(PageMenuTexts().size(), pages);
        QCOMPARE(PageMenuTexts().first(), QStringLiteral("&1 Seite  1"));
        // The expected first/previous codes on page 1. With three or more pages both buttons are
        // visible but disabled; with one page they are hidden.
        const QString first = pages > 2 ? "dd" : pages > 1 ? "-d" : "--";
        QCOMPARE(PageButtons().left(2), first);
        if (pages == 1) {
            // A one-page form hides all four buttons, and "next" does not change the page.
            QCOMPARE(PageButtons(), QStringLiteral("----"));
            Cmd("NaechsteSeite")->trigger();
            QCOMPARE(view->page(), 1);
            return;
        }
        Cmd("NaechsteSeite")->trigger();
        QCOMPARE(view->page(), 2);
        QCOMPARE(view->panelText(5), QStringLiteral("Seite 2 von %1").arg(pages));
        QVERIFY(view->windowTitle().endsWith(QStringLiteral("- Seite 2")));
        Cmd("LetzteSeite")->trigger();
        QCOMPARE(view->page(), pages);
        QVERIFY(!Cmd("NaechsteSeite")->isEnabled());
        QVERIFY(Cmd("VorherigeSeite")->isEnabled());
        Cmd("VorherigeSeite")->trigger();
        QCOMPARE(view->page(), pages - 1);
        Cmd("ErsteSeite")->trigger();
        QCOMPARE(view->page(), 1);
        QVERIFY(!Cmd("VorherigeSeite")->isEnabled());
        // The page menu checks the page shown, and only that one.
        QList<QAction*> items = view->pageMenu()->actions();
        QVERIFY(items.first()->isChecked());
        // Starts at 1 because item 0, page 1, is the one checked.
        for (int k = 1; k < items.size(); ++k)
            QVERIFY(!items[k]->isChecked());
    }

    void twelvePageMenuAccelerators() {
        Open(ViewFixture::kTwelvePages);
        // Pages 1 to 9 get digit accelerators and pages 10 to 12 get letters. The page number is
        // padded to two places, hence two spaces before single digits.
        const QStringList want = {"&1 Seite  1", "&2 Seite  2", "&3 Seite  3", "&4 Seite  4",
                                  "&5 Seite  5", "&6 Seite  6", "&7 Seite  7", "&8 Seite  8",
                                  "&9 Seite  9", "&A Seite 10", "&B Seite 11", "&C Seite 12"};
        QCOMPARE(PageMenuTexts(), want);
        QCOMPARE(view->pageMenu()->actions().last()->objectName(), QStringLiteral("Seite12"));
        // Choosing an item by its accelerator shows that page.
        const struct {
            Qt::Key key;
            int page;
        } keys[] = {{Qt::Key_C, 12}, {Qt::Key_A, 10}, {Qt::Key_9, 9}, {Qt::Key_1, 1}};
        for (const auto& k : keys) {
            QMenu* m = view->pageMenu();
            // The menu is popped up so the key click reaches it. QTRY waits until it is really
            // shown.
            m->popup(view->mapToGlobal(QPoint(10, 10)));
            QTRY_VERIFY(m->isVisible());
            QTest::keyClick(m, k.key);
            QTRY_COMPARE(view->page(), k.page);
            QTRY_VERIFY(!m->isVisible());
            // Menu items are zero-based, so page k is item k - 1.
            QVERIFY(view->pageMenu()->actions().at(k.page - 1)->isChecked());
            QCOMPARE(view->panelText(5), QStringLiteral("Seite %1 von 12").arg(k.page));
        }
    }

    // Trace: field index 1 gets 21, and a formula built on field index 2 from its name plus "*2"
    // is stored with a ":=" prefix and evaluates to 21 * 2 = 42.
    void formulaBuiltByClickingFields() {
        Open(ViewFixture::kOnePage);
        Edit(1, QStringLiteral("21"));
        Focus(2);
        // Panel 2 names the focused field, with a trailing space.
        QCOMPARE(view->panelText(2), QStringLiteral("F1[3] "));
        Cmd("FormelBtn")->trigger();
        QVERIFY(view->formulaEditing());
        auto* bar = view->findChild<QWidget*>(QStringLiteral("FormelLeiste"));
        QVERIFY(bar->isVisible());
        QLineEdit* edit = view->formulaEdit();
        QTRY_VERIFY(edit->hasFocus());
        QCOMPARE(edit->text(), QString());
        // The design command is locked while the formula bar is open.
        QVERIFY(!Cmd("Entwurf")->isEnabled());

        // A click on a field names it in the bar and leaves the focus there.
        QTest::mouseClick(Display(1), Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(edit->text(), QStringLiteral("F1[2] "));
        QVERIFY(edit->hasFocus());
        QVERIFY(!Editor(1)->hasFocus());
        // Backspace removes the trailing space of the inserted name before "*2" is typed.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, QStringLiteral("*2"));
        QTest::keyClick(edit, Qt::Key_Return);

        QVERIFY(!view->formulaEditing());
        QVERIFY(!bar->isVisible());
        QCOMPARE(fx->Value(ViewFixture::kOnePage, 1, 3), std::string(":=F1[2]*2"));
        QCOMPARE(Page()->FormulaResult(2), std::string("42"));
        QTRY_VERIFY(Editor(2)->hasFocus());
        QCOMPARE(Editor(2)->toPlainText(), QStringLiteral("42"));
        // A field holding a formula shows its result and cannot be typed into.
        QVERIFY(Editor(2)->isReadOnly());
        QVERIFY(Cmd("undo")->isEnabled());

        // Reopened, the bar shows the formula without ":="; emptied and
        // accepted, it empties the field.
        Cmd("FormelBtn")->trigger();
        QCOMPARE(edit->text(), QStringLiteral("F1[2]*2"));
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        // The accept button does the same as Return. Accepting an empty bar removes the formula.
        QTest::mouseClick(view->findChild<QToolButton*>(QStringLiteral("FormelUebernehmen")),
                          Qt::LeftButton);
        QCOMPARE(fx->Value(ViewFixture::kOnePage, 1, 3), std::string());
        QCOMPARE(Shown(2), QString());
        QTRY_VERIFY(Editor(2)->hasFocus());
        // Once the formula is gone, the field can be edited again.
        QVERIFY(!Editor(2)->isReadOnly());
    }

    void formulaCancelAndLinks() {
        Open(ViewFixture::kOnePage);
        Edit(0, QStringLiteral("Haus"));
        Focus(0);
        Cmd("FormelBtn")->trigger();
        QLineEdit* edit = view->formulaEdit();
        QTest::keyClicks(edit, QStringLiteral("1+1"));
        QTest::keyClick(edit, Qt::Key_Escape);
        QVERIFY(!view->formulaEditing());
        // Escape discards "1+1", so the stored value stays "Haus".
        QVERIFY(view->isVisible()); // Escape is the bar's, not the window's
        QCOMPARE(fx->Value(ViewFixture::kOnePage, 1, 1), std::string("Haus"));

        // Without data files each link button asks for one; choosing none
        // makes no link.
        Cmd("FormelBtn")->trigger();
        QStringList titles;
        // Each link button opens a file dialog. The answer is registered before each click, and
        // rejecting the dialog leads to an error message from the prompter.
        for (const char* b : {"LinkAccess", "LinkExcel", "LinkAscii"}) {
            OnNextDialog([&titles](QWidget* w) {
                titles << w->windowTitle();
                qobject_cast<QDialog*>(w)->reject();
            });
            QTest::mouseClick(view->findChild<QToolButton*>(QString::fromLatin1(b)),
                              Qt::LeftButton);
        }
        QCOMPARE(titles, QStringList({FromCp1252("Datenbank w\xE4hlen"),
                                      FromCp1252("Excel-Datei w\xE4hlen"),
                                      FromCp1252("ASCII-Datei w\xE4hlen")}));
        // One error message per button.
        QCOMPARE(prompter->asked.size(), size_t(3));
        QCOMPARE(prompter->asked[0].text, std::string("Es wurde keine Datenbank gew\xE4hlt"));
        QCOMPARE(prompter->asked[2].text, std::string("\nEs wurde keine Datei gew\xE4hlt"));
        for (const Message& m : prompter->asked)
            QCOMPARE(m.caption, std::string("F E H L E R !"));
        // No link was made by any of the three refusals.
        QCOMPARE(Page()->links().size(), size_t(0));
        QVERIFY(view->formulaEditing());
        // The offscreen platform does not give the activation back after a dialog.
        QApplication::setActiveWindow(view.get());

        // The bar's menu: "Alles löschen" empties it, "zurück zum Formular" accepts.
        QTest::keyClicks(edit, QStringLiteral("7"));
        // The test takes ownership of the built menu, and the unique_ptr deletes it at the end of
        // the function.
        std::unique_ptr<QMenu> menu(view->formulaEdit()->BuildContextMenu());
        QStringList texts;
        // Separators carry no text and are left out of the comparison.
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                texts << a->text();
        const QStringList want = {
            FromCp1252("R\xFC&ckg\xE4ngig"),
            QStringLiteral("&Ausschneiden"),
            QStringLiteral("&Kopieren"),
            FromCp1252("Ein&f\xFCgen"),
            QStringLiteral("&Entfernen"),
            FromCp1252("Alles &l\xF6schen"),
            FromCp1252("Link zu MS Access einf\xFCgen"),
            FromCp1252("Link zu MS Excel einf\xFCgen"),
            FromCp1252("Link zu ASCII-Datei einf\xFCgen"),
            FromCp1252("&zur\xFC"
                       "ck zum Formular"),
        };
        QCOMPARE(texts, want);
        // This entry accepts the bar like Return, so the typed "7" is stored as ":=7".
        menu->findChild<QAction*>(QStringLiteral("FmBack"))->trigger();
        QVERIFY(!view->formulaEditing());
        QCOMPARE(fx->Value(ViewFixture::kOnePage, 1, 1), std::string(":=7"));

        // Master-data fields outside the master-data form take no formula.
        Focus(3);
        QVERIFY(!Cmd("FormelBtn")->isEnabled());
        // Calling the view directly, without the disabled command, still opens no bar.
        view->ToggleFormula(3);
        QVERIFY(!view->formulaEditing());
    }

    void masterFieldsTakeFormulasOnlyInTheMasterDataForm() {
        // Field 0 here is the master datum that panel 2 calls "S7 ". Its formula is read back
        // through StammValue(7).
        Open(0); // the master-data form
        Focus(0);
        QCOMPARE(view->panelText(2), QStringLiteral("S7 "));
        QVERIFY(Cmd("FormelBtn")->isEnabled());
        Cmd("FormelBtn")->trigger();
        QVERIFY(view->formulaEditing());
        QTest::keyClicks(view->formulaEdit(), QStringLiteral("3*4"));
        QTest::keyClick(view->formulaEdit(), Qt::Key_Return);
        // The formula lands in the master datum, so every form shows it.
        QCOMPARE(fx->p->StammValue(7), std::string(":=3*4"));
    }

    void undoRedoAcrossPages() {
        Open(ViewFixture::kThreePages);
        QVERIFY(!Cmd("undo")->isEnabled());
        QVERIFY(!Cmd("reundo")->isEnabled());
        const int pos = ViewFixture::kThreePages;
        // The history gets one entry per committed edit: E1, E2, E3 below.
        Edit(0, QStringLiteral("eins")); // E1: page 1 field 1; Tab goes on to field 2
        Cmd("NaechsteSeite")->trigger();
        Edit(0, QStringLiteral("zwei")); // E2: page 2 field 1
        Edit(1, QStringLiteral("drei")); // E3: page 2 field 2, Tab goes to page 3
        QTRY_COMPARE(view->page(), 3);
        Cmd("ErsteSeite")->trigger();
        QCOMPARE(view->page(), 1);
        // QTRY is used because the last edit is committed by the Tab that changes the page.
        QTRY_VERIFY(Cmd("undo")->isEnabled());
        QVERIFY(!Cmd("reundo")->isEnabled());

        // Undoing E3 from page 1 switches to page 2 and puts the cursor there.
        Cmd("undo")->trigger();
        QCOMPARE(view->page(), 2);
        QCOMPARE(fx->Value(pos, 2, 2), std::string());
        QCOMPARE(Shown(1), QString());
        QTRY_VERIFY(Editor(1)->hasFocus());
        // The editor lies over the display, two pixels larger on the left, top and right and one
        // below. For example, a display of 80x20 at (100,50) gives an editor of 84x23 at (98,48).
        QCOMPARE(Editor(1)->geometry(), Display(1)->geometry().adjusted(-2, -2, 2, 1));
        QVERIFY(Cmd("reundo")->isEnabled());
        Cmd("undo")->trigger();
        QCOMPARE(fx->Value(pos, 2, 1), std::string());
        QTRY_VERIFY(Editor(0)->hasFocus());
        Cmd("undo")->trigger();
        QCOMPARE(view->page(), 1);
        QCOMPARE(fx->Value(pos, 1, 1), std::string());
        QVERIFY(!Cmd("undo")->isEnabled());
        QVERIFY(Cmd("reundo")->isEnabled());
        Cmd("undo")->trigger(); // at the anchor: nothing happens
        // Index 0 is the anchor entry. A fresh history holds only that entry, and undo never goes
        // below it.
        QCOMPARE(view->history()->currentIndex(), size_t(0));

        // The redo steps expected in order: page, one-based field number, text. Each redo switches
        // to the page of its entry.
        const struct {
            int page, index;
            const char* text;
        } redo[] = {{1, 1, "eins"}, {2, 1, "zwei"}, {2, 2, "drei"}};
        for (const auto& r : redo) {
            Cmd("reundo")->trigger();
            QCOMPARE(view->page(), r.page);
            QCOMPARE(fx->Value(pos, r.page, r.index), std::string(r.text));
            // Shown takes the zero-based field number.
            QCOMPARE(Shown(r.index - 1), QString::fromLatin1(r.text));
        }
        QVERIFY(!Cmd("reundo")->isEnabled());
        QVERIFY(Cmd("undo")->isEnabled());

        // A new edit after an undo discards the redo branch.
        Cmd("undo")->trigger();
        QTRY_VERIFY(Editor(1)->hasFocus());
        Edit(0, QStringLiteral("vier"));
        QTRY_VERIFY(!Cmd("reundo")->isEnabled());
        QStringList news;
        for (const auto& e : view->history()->entries())
            news << QString::fromStdString(e.newText);
        QCOMPARE(news, QStringList({"Ende", "eins", "zwei", "vier"}));

        // A fresh view starts with an empty history.
        Open(pos);
        QVERIFY(!Cmd("undo")->isEnabled());
        QVERIFY(!Cmd("reundo")->isEnabled());
        QCOMPARE(view->history()->entries().size(), size_t(1));
    }

    void undoTakesAPendingEditFirst() {
        Open(ViewFixture::kOnePage);
        Edit(0, QStringLiteral("alt"));
        Focus(0);
        // Focus leaves the cursor after "alt", so the keys append and the pending text is
        // "altneu".
        QTest::keyClicks(Editor(0), QStringLiteral("neu"));
        // The typed text is still in the editor when the button is pressed.
        Cmd("undo")->trigger();
        // Undo first commits the pending "altneu" as its own entry, then undoes it, back to "alt".
        QCOMPARE(fx->Value(ViewFixture::kOnePage, 1, 1), std::string("alt"));
        QCOMPARE(Editor(0)->toPlainText(), QStringLiteral("alt"));
        Cmd("reundo")->trigger();
        QCOMPARE(fx->Value(ViewFixture::kOnePage, 1, 1), std::string("altneu"));
    }

    void modifiedPanelAndSaveFollowTheFlag() {
        Open(ViewFixture::kOnePage);
        // Panel 6 is empty while the project is unmodified, and saving is offered only when it is
        // modified.
        QCOMPARE(view->panelText(6), QString());
        QVERIFY(!Cmd("Speichern")->isEnabled());
        Edit(0, QStringLiteral("Garage"));
        QCOMPARE(view->panelText(6), Changed());
        QVERIFY(Cmd("Speichern")->isEnabled());
        int saved = 0;
        // The save hook counts its calls and clears the project's flag, as a successful save
        // would. It is replaced below by a lambda without captures, so the view keeps no reference
        // to `saved`.
        view->saveProject = [&] {
            ++saved;
            fx->p->ClearModified();
            return true;
        };
        Cmd("Speichern")->trigger();
        QCOMPARE(saved, 1);
        QCOMPARE(view->panelText(6), QString());
        QVERIFY(!Cmd("Speichern")->isEnabled());
        // A failed save keeps the flag.
        Edit(0, QStringLiteral("Carport"));
        // A failing save leaves the project modified, so the panel keeps its text.
        view->saveProject = [] { return false; };
        Cmd("Speichern")->trigger();
        QCOMPARE(view->panelText(6), Changed());
    }

    void closingHandsPendingChangesToTheProject() {
        Open(ViewFixture::kOnePage);
        Focus(0);
        // The typed text is never committed with Tab; closing the view has to hand it to the
        // project.
        QTest::keyClicks(Editor(0), QStringLiteral("Scheune"));
        Cmd("Schliessen")->trigger();
        QVERIFY(!view->isVisible());
        QVERIFY(!view->pageWindow());
        QCOMPARE(fx->Value(ViewFixture::kOnePage, 1, 1), std::string("Scheune"));
        QVERIFY(fx->p->IsModified());
    }

    void fieldFormatFromTheEditMenu() {
        Open(ViewFixture::kOnePage);
        Focus(0); // a text field has no number format
        // Field 0 is a text field, so no number format is offered. Field 1 has one.
        QVERIFY(!Cmd("Feldformat")->isEnabled());
        Focus(1);
        QVERIFY(Cmd("Feldformat")->isEnabled());
        QString title;
        OnNextDialog([&title](QWidget* w) {
            title = w->windowTitle();
            // The format entered in the dialog ends up in the formel member of the field's value
            // record.
            w->findChild<QLineEdit*>(QStringLiteral("format"))->setText(QStringLiteral("-zz9"));
            w->findChild<QPushButton*>(QStringLiteral("OK"))->click();
        });
        Cmd("Feldformat")->trigger();
        // The dialog title ends with the field's name, as panel 2 shows it.
        QVERIFY(title.endsWith(QStringLiteral("F1[2] ")));
        // The record is looked up through the binding of the field's display.
        const FeldArray* rec = ValueRecord(*fx->p, Display(1)->info().binding);
        QVERIFY(rec);
        QCOMPARE(rec->formel, std::string("-zz9"));
        QVERIFY(fx->p->IsModified());
    }

    void previewOfThePageShownGoesWithTheView() {
        // Settings for the preview are kept in the fixture's temporary directory and installed for
        // the whole process before the view opens. They are removed again at the end.
        SettingsStore store(fx->dir.path() + "/", "PC", "USER");
        SetProcessSettings(&store);
        Open(ViewFixture::kThreePages);
        Cmd("NaechsteSeite")->trigger();
        Cmd("SeitenansichtBtn")->trigger();
        // QPointer becomes null when the preview is deleted, which shows that closing the view
        // also destroys its preview child.
        QPointer<TPrevWindow> prev = view->findChild<TPrevWindow*>();
        QVERIFY(prev);
        QVERIFY(prev->isVisible());
        QVERIFY(prev->windowTitle().endsWith(QStringLiteral(" - Seite 2")));
        Cmd("Schliessen")->trigger();
        QVERIFY(!prev);
        SetProcessSettings(nullptr);
    }

    void altF4InAFieldClosesTheForm() {
        Open(ViewFixture::kOnePage);
        Focus(1);
        QTest::keyClicks(Editor(1), QStringLiteral("5"));
        QTest::keyClick(Editor(1), Qt::Key_F4, Qt::AltModifier);
        // QTRY is used because the close triggered by Alt+F4 completes asynchronously.
        QTRY_VERIFY(!view->isVisible());
        QVERIFY(!view->pageWindow());
        // rfind with position 0 is a prefix test: the committed value starts with the typed '5'.
        QVERIFY(fx->Value(ViewFixture::kOnePage, 1, 2).rfind('5', 0) == 0);
    }

    void formRemark() {
        Open(ViewFixture::kThreePages);
        OnNextDialog([](QWidget* w) {
            // The remark dialog is checked by its object name and title.
            QCOMPARE(w->objectName(), QStringLiteral("TCbBem"));
            QCOMPARE(w->windowTitle(), QStringLiteral("Formularbemerkung"));
            w->findChild<QLineEdit*>(QStringLiteral("Bemerkung"))->setText(FromCp1252("S\xFC\x64"));
            w->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
        });
        Cmd("Bemerkung")->trigger();
        FormListe* f = fx->p->FindForm(ViewFixture::kThreePages);
        QCOMPARE(f->bemerkung, std::string("S\xFC\x64"));
        QCOMPARE(view->panelText(6), Changed());
        QVERIFY(fx->p->IsModified());

        // Both the project's flag and the view's own flag are cleared, so the cancel check starts
        // unmodified.
        fx->p->ClearModified();
        view->SetModified(false);
        OnNextDialog([](QWidget* w) {
            w->findChild<QLineEdit*>(QStringLiteral("Bemerkung"))->setText(QStringLiteral("Nord"));
            // Cancel discards "Nord": the remark and both flags stay as they were.
            w->findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
        });
        Cmd("Bemerkung")->trigger();
        QCOMPARE(f->bemerkung, std::string("S\xFC\x64"));
        QVERIFY(!fx->p->IsModified());

        // The word that marks ident-number forms is refused.
        OnNextDialog([](QWidget* w) {
            w->findChild<QLineEdit*>(QStringLiteral("Bemerkung"))
                ->setText(QStringLiteral("Identifikation 1"));
            w->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
        });
        Cmd("Bemerkung")->trigger();
        QCOMPARE(f->bemerkung, std::string("S\xFC\x64"));
        // Only this refusal has produced a message in this test so far.
        QCOMPARE(prompter->asked.size(), size_t(1));
        QCOMPARE(prompter->asked[0].caption, std::string("F E H L E R !"));
    }

    void designModeSwapsTools() {
        Open(ViewFixture::kOnePage);
        Focus(0);
        QVERIFY(Cmd("Entwurf")->isVisible());
        QVERIFY(!Cmd("EntwurfEnde")->isVisible());
        QVERIFY(!Cmd("FeldEinfuegen")->isEnabled());
        Cmd("Entwurf")->trigger();
        // Both the view and its page window switch into design mode.
        QVERIFY(view->designMode());
        QVERIFY(Page()->designMode());
        for (const char* n : {"Eingabefeld", "Tabulatorfolge", "Grafik", "StatischerText",
                              "Rechteck", "HLinie", "VLinie", "SLinie", "Lineal", "EntwurfEnde"})
            QVERIFY2(Cmd(n)->isVisible(), n);
        for (const char* n :
             {"undo", "reundo", "FormelBtn", "SeitenansichtBtn", "DruckenBtn", "Entwurf"})
            QVERIFY2(!Cmd(n)->isVisible(), n);
        // Even in design mode, this tool stays disabled.
        QVERIFY(!Cmd("Stempel")->isEnabled()); // the project has no stamp picture
        // The current ruler setting is saved so the toggle is checked whatever the setting was at
        // start. The setting lives in the application-wide App() state.
        const bool ruler = App().lineal;
        Cmd("Lineal")->trigger();
        QCOMPARE(App().lineal, !ruler);
        QCOMPARE(Cmd("Lineal")->isChecked(), !ruler);
        // Field insertion is enabled only in design mode, and the edit menu is locked at the same
        // time.
        QVERIFY(Cmd("FeldEinfuegen")->isEnabled());
        QVERIFY(!view->findChild<QMenu*>(QStringLiteral("BearbeitenMenu"))->isEnabled());
        // The tools put the page into their placing modes.
        Cmd("Eingabefeld")->trigger();
        // Each tool sets the page's placing mode, and a later tool replaces the earlier one.
        // Ending design mode sets the mode back to None.
        QCOMPARE(Page()->insertMode(), InsertMode::TextField);
        Cmd("SLinie")->trigger();
        QCOMPARE(Page()->insertMode(), InsertMode::SlantedLine);
        Cmd("EntwurfEnde")->trigger();
        QCOMPARE(Page()->insertMode(), InsertMode::None);
        QVERIFY(!view->designMode());
        QVERIFY(!Page()->designMode());
        QVERIFY(view->findChild<QMenu*>(QStringLiteral("BearbeitenMenu"))->isEnabled());
        // Leaving design mode gives the focus back to the field focused before.
        QTRY_VERIFY(Editor(0)->hasFocus());
        // Tab that reaches the view itself (no field holds the focus) enters
        // design mode; in a field it only moves on.
        Focus(0);
        QTest::keyClick(Editor(0), Qt::Key_Tab);
        QVERIFY(!view->designMode());
        view->setFocus();
        // The focus must really be on the view, not on a field, before the Tab is sent.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(view.get()));
        QTest::keyClick(view.get(), Qt::Key_Tab);
        QVERIFY(view->designMode());
        Cmd("EntwurfEnde")->trigger();
        // No database in this program yet: its button stays hidden.
        QVERIFY(!Cmd("Datenbank")->isVisible());
    }

    void helpPagesOnTheConfiguredHost() {
        Open(ViewFixture::kThreePages);
        QCOMPARE(view->helpContext(), 12 + 256);
        QList<QUrl> opened;
        // URLs go to this hook instead of a browser. The host comes from the environment variable,
        // which is set only around the two triggers.
        view->openUrl = [&](const QUrl& u) { opened << u; };
        qputenv("PLAVORO_WEBHOST", "www.example.org");
        Cmd("HilfeFormular")->trigger();
        Cmd("HilfeLBO")->trigger();
        qunsetenv("PLAVORO_WEBHOST");
        QCOMPARE(opened, (QList<QUrl>{QUrl("http://www.example.org/hilfe/formular/F12BAY"),
                                      QUrl("http://www.example.org/lbo-BAY")}));
        // Opening a page through the hook produces no message.
        QVERIFY(prompter->asked.empty());
    }

    void helpMenuWithoutBrowser() {
        // The handbook and the state's law text open in the help window; the
        // vendor's pages, with nothing to open them, are said in a message.
        test::NoBrowser none(true);
        // The help files are written into the fixture's directory. The configured help file ends
        // in .HLP, yet the window shows the .html file of the same name beside it.
        fx->dir.write("HILFE/PLAVORO.html", "<h1><a name=\"inhalt\"></a>Inhalt</h1>");
        fx->dir.write("HILFE/BAY.html", "<h1>Bauordnung</h1>");
        App().helpFile = fx->dir.path() + "/HILFE/PLAVORO.HLP";
        Open(ViewFixture::kThreePages);
        // Returns the shown file name, "#" and the current anchor, or an empty string when no help
        // window is visible. The contents command jumps to the "inhalt" anchor, while the handbook
        // and the law text have none.
        const auto shown = [] {
            THelpWindow* w = THelpWindow::Existing();
            return w && w->isVisible()
                       ? QFileInfo(w->currentFile()).fileName() + "#" + w->currentAnchor()
                       : QString();
        };
        Cmd("HilfeInhalt")->trigger();
        QCOMPARE(shown(), QStringLiteral("PLAVORO.html#inhalt"));
        Cmd("HilfeHandbuch")->trigger();
        QCOMPARE(shown(), QStringLiteral("PLAVORO.html#"));
        Cmd("HilfeLBO")->trigger();
        QCOMPARE(shown(), QStringLiteral("BAY.html#"));
        QVERIFY(prompter->asked.empty());
        // Hides the help window so that the web commands below start without one.
        THelpWindow::Existing()->hide();

        qputenv("PLAVORO_WEBHOST", "www.example.org");
        for (const char* c : {"HilfeBauGB", "HilfeBauNVO", "HilfeHinweise", "HilfeFormular"})
            Cmd(c)->trigger();
        qunsetenv("PLAVORO_WEBHOST");
        // QTRY is used because the messages may arrive later. Each of the four web commands gives
        // one "could not be opened" message.
        QTRY_COMPARE(prompter->asked.size(), size_t(4));
        QStringList pages;
        for (const Message& m : prompter->asked) {
            const QString text = FromCp1252(m.text);
            QVERIFY2(text.contains(QStringLiteral("konnte nicht geöffnet werden")),
                     qPrintable(text));
            // The third space-separated word of each message is the page address.
            pages << text.section(QLatin1Char(' '), 2, 2);
        }
        // Sorted because the order of the messages is not what is being checked.
        pages.sort();
        QCOMPARE(pages, (QStringList{QStringLiteral("http://www.example.org/baugb"),
                                     QStringLiteral("http://www.example.org/baunvo"),
                                     QStringLiteral("http://www.example.org/hilfe/formular/F12BAY"),
                                     QStringLiteral("http://www.example.org/hinweise-BAY")}));
    }

    void statusPanels() {
        Open(ViewFixture::kOnePage);
        Edit(0, QStringLiteral("Ein sehr langer Text fuer die Vorschau"));
        Focus(0);
        QCOMPARE(view->panelText(2), QStringLiteral("F1[1] "));
        // The preview in panel 8 cuts the value to its first 24 characters and adds " ...": "Ein
        // sehr langer Text fue" is 24 characters long.
        QCOMPARE(view->panelText(8), QStringLiteral("Ein sehr langer Text fue ..."));
        Focus(3);
        QCOMPARE(view->panelText(2), QStringLiteral("S7 "));
        QCOMPARE(Editor(3)->objectName(), QStringLiteral("TBEdit2003"));
        // The insert key's state, toggled by each press.
        const QString ins = view->panelText(11);
        QTest::keyClick(Editor(3), Qt::Key_Insert);
        QVERIFY(view->panelText(11) != ins);
        QTest::keyClick(Editor(3), Qt::Key_Insert);
        QCOMPARE(view->panelText(11), ins);
        // panelText(2) and the label named Panel2 show the same text.
        QCOMPARE(view->findChild<QLabel*>(QStringLiteral("Panel2"))->text(), QStringLiteral("S7 "));
    }
};

// QTEST_MAIN creates the application and runs each private slot as a test, with init before it and
// cleanup after it.
QTEST_MAIN(FormViewTest)
#include "formview_test.moc"
