// Design mode driven through the form view's tool bar and the mouse: drawn
// elements, added fields and pictures with their property dialogs, the
// field limit of a page, the dialog units, and a designed user-defined form
// that is saved, read back and printed.
#include "appcore/prompt.h"
#include "formfill/ui/fieldwindows.h"
#include "formfill/ui/tformular.h"
#include "formview/qt/viewfixture.h"
#include "formview/ui/designdialogs.h"
#include "formview/ui/tcbvclformular.h"
#include "platform/cp1252.h"
#include "print/gfx/renderpage.h"
#include "project/projectfile.h"
#include "project/projekt.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <sstream>

using namespace plavoro;
using namespace plavoro::test;

namespace {

// Everything design mode adds to a page, as text.
std::string Summary(const SeiteArray& s) {
    // Writes one line for each drawn element, added field and picture, then one for the
    // background, so whole pages compare as single strings. The casts to int make each code print
    // as a number.
    std::ostringstream o;
    for (const GrafikElement& e : s.elemente)
        o << "E" << int(e.art) << " " << e.links << "," << e.oben << "," << e.rechts << ","
          << e.unten << " a" << int(e.attribut) << " [" << e.text << "] f" << int(e.standardSchrift)
          << e.schrift.FaceName() << e.schrift.lfHeight << "\n";
    for (const FeldArray& f : s.extra)
        o << "F" << int(f.art) << " " << f.x << "," << f.y << "," << f.breite << "," << f.hoehe
          << " d" << int(f.frei) << " i" << int(f.unsichtbar) << " [" << f.wert << "]\n";
    for (const GrafikListe& g : s.grafiken)
        o << "G " << g.x << "," << g.y << "," << g.breite << "," << g.hoehe << " " << g.name << " e"
          << g.eingebettet << " b" << g.bytes.size() << "\n";
    // The background is summarised by its name and the size of its stored bytes.
    o << "H " << s.hintergrund << " " << s.hintergrundBytes.size() << "\n";
    return o.str();
}

// A grey level below 100 counts as the ink of lines and frames.
bool IsDark(QRgb c) {
    return qGray(c) < 100;
}
// Strong red with little green or blue, the colour of the test picture.
bool IsRed(QRgb c) {
    return qRed(c) > 180 && qGreen(c) < 80 && qBlue(c) < 80;
}
// Whether a pixel within `r` pixels of `at` passes `test`.
template <class F> bool Near(const QImage& img, QPoint at, int r, F test) {
    // Scans the square of side 2r+1 around at and skips points outside the image. With r = 2 that
    // is up to 25 pixels, which allows for small rounding between stored and drawn positions.
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            const QPoint q = at + QPoint(dx, dy);
            if (img.rect().contains(q) && test(img.pixel(q)))
                return true;
        }
    return false;
}

} // namespace

// Each slot gets fresh state from init: two user forms added to the project and a red picture
// file. Open shows a form in design mode, Draw drags a tool across the page canvas, and modal
// dialogs are answered from a polling timer.
class DesignTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewFixture> fx;
    // Answers Yes, so the delete question is followed by removal.
    std::unique_ptr<FixedPrompter> prompter;
    std::unique_ptr<TCbVclFormular> view;
    int userForm = -1; // two empty pages
    int fullForm = -1; // one page with 380 numbered records
    // Path of the 40 by 20 red PNG that the picture chooser returns.
    std::string redPicture;

    TCbVclFormular* Open(int position) {
        view.reset();
        view = std::make_unique<TCbVclFormular>(*fx->p, position, 1, *prompter);
        view->resize(1000, 900);
        // The chooser is replaced so the picture tool gets the red file without a file dialog.
        view->choosePicture = [this] { return std::optional(PictureChoice{redPicture, true}); };
        view->show();
        QApplication::setActiveWindow(view.get());
        if (!QTest::qWaitForWindowActive(view.get()))
            qWarning("form view not active");
        // Every test starts in design mode.
        Cmd("Entwurf")->trigger();
        return view.get();
    }
    TFormular* Page() { return view->pageWindow(); }
    QAction* Cmd(const char* name) { return view->command(QString::fromLatin1(name)); }
    // Reads the page from the project, not from the view, so the checks see what would be saved.
    SeiteArray& Seite(int position, int page = 1) { return *fx->p->FindForm(position)->Page(page); }

    // Answers the next modal dialog with `act`.
    QTimer* OnNextDialog(std::function<void(QWidget*)> act) {
        auto* t = new QTimer(this);
        t->setInterval(20);
        connect(t, &QTimer::timeout, this, [t, act] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                t->stop();
                t->deleteLater();
                act(w);
            }
        });
        t->start();
        return t;
    }
    // QVERIFY returns from this helper only; an absent button fails the test, but the caller goes
    // on.
    static void Click(QWidget* dlg, const char* button) {
        auto* b = dlg->findChild<QPushButton*>(QString::fromLatin1(button));
        QVERIFY(b);
        b->click();
    }
    static void SetText(QWidget* dlg, const char* edit, const QString& text) {
        auto* e = dlg->findChild<QLineEdit*>(QString::fromLatin1(edit));
        QVERIFY2(e, qPrintable(dlg->objectName() + " " + dlg->windowTitle()));
        e->setText(text);
    }
    // Picks a tool and drags it out on the page.
    void Draw(const char* tool, QPoint from, QPoint to) {
        Cmd(tool)->trigger();
        QWidget* canvas = Page()->canvas();
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        QTest::mouseMove(canvas, (from + to) / 2);
        QTest::mouseMove(canvas, to);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
    }

private slots:
    void init() {
        fx = std::make_unique<ViewFixture>();
        prompter = std::make_unique<FixedPrompter>(Answer::Yes);
        // Two pending user forms are added, and SyncForms asks the callback for a spec for each
        // one.
        fx->p->AddPendingForm(kSetUser, 0, 2);
        fx->p->AddPendingForm(kSetUser, 0, 1);
        int call = 0;
        fx->p->SyncForms([&call](int, int) {
            FormSpec spec;
            spec.pages.resize(call == 0 ? 2 : 1);
            // call++ == 1 holds only on the second call, so only the one-page form gets 380
            // numbered records.
            if (call++ == 1)
                spec.pages[0].kinds.assign(380, 0);
            return std::optional<FormSpec>(spec);
        });
        // The two new forms are the last two in the project.
        userForm = fx->p->formCount() - 2;
        fullForm = fx->p->formCount() - 1;
        QImage red(40, 20, QImage::Format_RGB32);
        red.fill(Qt::red);
        // The space and the non-ASCII letter in the file name exercise path handling for embedded
        // pictures.
        redPicture = fx->dir.path() + "/rot \xC3\xBC.png";
        QVERIFY(red.save(QString::fromStdString(redPicture)));
        // pixelUnits is global state; it is set here and in cleanup so one test's pixel setting
        // cannot carry over.
        App().pixelUnits = false;
        App().screenHeight = 768; // the printer's drawings are scaled from the screen
    }
    void cleanup() {
        view.reset();
        prompter.reset();
        fx.reset();
        App().pixelUnits = false;
    }

    void drawingToolsStoreTheirElement_data() {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<int>("art");
        // Both lines are dragged diagonally from (200,300) to (330,390), so the check sees the
        // stored element straightened.
        QTest::newRow("horizontal drawn diagonally") << "HLinie" << 1;
        QTest::newRow("vertical drawn diagonally") << "VLinie" << 2;
        QTest::newRow("slanted") << "SLinie" << 3;
        QTest::newRow("rectangle") << "Rechteck" << 5;
    }
    void drawingToolsStoreTheirElement() {
        QFETCH(QString, tool);
        QFETCH(int, art);
        Open(userForm);
        // The values are read while the dialog is open; a dialog that never came leaves caption
        // empty and fails the caption check.
        bool heightEditable = true, widthEditable = true;
        QString caption;
        OnNextDialog([&](QWidget* dlg) {
            caption = dlg->windowTitle();
            heightEditable = dlg->findChild<QLineEdit*>(QStringLiteral("Hoehe"))->isEnabled();
            widthEditable = dlg->findChild<QLineEdit*>(QStringLiteral("Breite"))->isEnabled();
            Click(dlg, "ok");
        });
        Draw(tool.toLatin1().constData(), QPoint(200, 300), QPoint(330, 390));
        const SeiteArray& s = Seite(userForm);
        QCOMPARE(int(s.elemente.size()), 1);
        const GrafikElement& e = s.elemente[0];
        QCOMPARE(int(e.art), art);
        QCOMPARE(caption, FromCp1252("Eigenschaften von " + GrafikArtName(art)));
        // A horizontal line has no height to edit and a vertical one no width. The stored element
        // matches: top equals bottom for art 1, and left equals right for art 2.
        QCOMPARE(heightEditable, art != 1);
        QCOMPARE(widthEditable, art != 2);
        QCOMPARE(e.unten == e.oben, art == 1);
        QCOMPARE(e.rechts == e.links, art == 2);
        // Whatever the drag direction, the stored corners are ordered.
        QVERIFY(e.rechts >= e.links && e.unten >= e.oben);
        QVERIFY(fx->p->IsModified());

        // It is drawn where the page window says it lies.
        const QRect r = Page()->ElementRect(e);
        // The top-left corner lies within 5 pixels of the press point (200,300).
        QVERIFY(r.left() >= 195 && r.left() <= 205 && r.top() >= 295 && r.top() <= 305);
        const QImage shot = Page()->canvas()->grab().toImage();
        // The probe point must lie on the stroke. It is the left edge's middle for a vertical
        // line, the top edge's middle for a horizontal line or rectangle, and the centre for a
        // slanted line, which crosses its box diagonally.
        const QPoint onIt = art == 2               ? QPoint(r.left(), r.center().y())
                            : art == 1 || art == 5 ? QPoint(r.center().x(), r.top())
                                                   : r.center();
        QVERIFY(Near(shot, onIt, 2, IsDark));
        // Forty pixels past the bottom-right corner nothing is drawn, so the dark pixel above is
        // not just a dark page.
        QVERIFY(!Near(shot, QPoint(r.right() + 40, r.bottom() + 40), 2, IsDark));

        // Cancel places nothing.
        OnNextDialog([](QWidget* dlg) { Click(dlg, "cancel"); });
        Draw(tool.toLatin1().constData(), QPoint(200, 500), QPoint(330, 590));
        QCOMPARE(int(Seite(userForm).elemente.size()), 1);
    }

    void elementsMoveResizeAndGo() {
        Open(userForm);
        OnNextDialog([](QWidget* dlg) { Click(dlg, "ok"); });
        Draw("Rechteck", QPoint(200, 300), QPoint(330, 390));
        const GrafikElement before = Seite(userForm).elemente.at(0);
        QWidget* canvas = Page()->canvas();
        QRect r = Page()->ElementRect(before);
        // Dragging the edge moves it, the bottom right corner resizes it.
        QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(r.left(), r.center().y()));
        QTest::mouseMove(canvas, QPoint(r.left() + 40, r.center().y() + 20));
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(r.left() + 40, r.center().y() + 20));
        GrafikElement moved = Seite(userForm).elemente.at(0);
        QVERIFY(moved.links > before.links);
        // A move changes only the position; width and height stay the same.
        QCOMPARE(moved.rechts - moved.links, before.rechts - before.links);
        QCOMPARE(moved.unten - moved.oben, before.unten - before.oben);
        r = Page()->ElementRect(moved);
        // Pressing on the bottom-right corner resizes: the left edge stays put while right and
        // bottom grow.
        QTest::mousePress(canvas, Qt::LeftButton, {}, r.bottomRight());
        QTest::mouseMove(canvas, r.bottomRight() + QPoint(30, 30));
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, r.bottomRight() + QPoint(30, 30));
        const GrafikElement grown = Seite(userForm).elemente.at(0);
        QCOMPARE(grown.links, moved.links);
        QVERIFY(grown.rechts > moved.rechts && grown.unten > moved.unten);
        // The keyboard nudges the selected element; Delete asks and removes it.
        QTest::keyClick(canvas, Qt::Key_Right);
        // One key press moves the element by one unit along links.
        QCOMPARE(Seite(userForm).elemente.at(0).links, grown.links + 1);
        QTest::keyClick(canvas, Qt::Key_Delete);
        QCOMPARE(prompter->asked.back().text,
                 std::string("Soll dieses Element wirklich gel\xF6scht werden"));
        QVERIFY(Seite(userForm).elemente.empty());

        // A double-click opens the properties with "&Löschen".
        OnNextDialog([](QWidget* dlg) { Click(dlg, "ok"); });
        Draw("StatischerText", QPoint(200, 300), QPoint(330, 330));
        // The double-click goes to the middle of the text element.
        r = Page()->ElementRect(Seite(userForm).elemente.at(0));
        OnNextDialog([](QWidget* dlg) {
            SetText(dlg, "Text", QString::fromUtf8("Grüße"));
            Click(dlg, "ok");
        });
        QTest::mouseDClick(canvas, Qt::LeftButton, {}, r.center());
        // The text typed into the dialog is stored in the project's single-byte form.
        QCOMPARE(Seite(userForm).elemente.at(0).text, std::string("Gr\xFC\xDF\x65"));
        // The "Loeschen" button removes the element from inside the dialog.
        OnNextDialog([](QWidget* dlg) { Click(dlg, "Loeschen"); });
        QTest::mouseDClick(canvas, Qt::LeftButton, {}, r.center());
        QVERIFY(Seite(userForm).elemente.empty());
    }

    void schalterIsASquareAndThePageHoldsFourHundredFields() {
        Open(fullForm);
        OnNextDialog([](QWidget* dlg) {
            // Index 6 of Typ makes the field a checkbox.
            dlg->findChild<QComboBox*>(QStringLiteral("Typ"))->setCurrentIndex(6);
            Click(dlg, "ok");
        });
        Draw("Eingabefeld", QPoint(200, 300), QPoint(400, 380));
        SeiteArray& s = Seite(fullForm);
        QCOMPARE(int(s.extra.size()), 1);
        const FeldArray& box = s.extra[0];
        QCOMPARE(int(box.art), int(kArtCheckbox));
        // Whatever was dragged (200 by 80 pixels), the checkbox is one line high and as wide as
        // the minimum, so its window is square to within a pixel.
        QCOMPARE(box.hoehe - box.y, Page()->LineHeightUnits());
        QCOMPARE(box.breite - box.x, Page()->MinWidthUnits());
        TWEdit* w = Page()->display(Page()->controlCount() - 1);
        QVERIFY(std::abs(w->width() - w->height()) <= 1);

        // 380 numbered and 20 added fields fill the page; the 21st is refused
        // before any dialog opens.
        auto handler = Page()->fieldPropertiesHandler;
        Page()->fieldPropertiesHandler = nullptr;
        for (int k = 1; k < 20; ++k)
            QVERIFY(Page()->InsertUserField(QRect(100, 100 + k * 30, 80, 20), false));
        Page()->fieldPropertiesHandler = handler;
        QCOMPARE(int(s.extra.size()), 20);
        prompter->asked.clear();
        bool dialog = false;
        // A QPointer: had a dialog come, the timer would have deleted itself, and the later delete
        // would act on a null pointer and do nothing.
        QPointer<QTimer> watch = OnNextDialog([&dialog](QWidget* dlg) {
            dialog = true;
            Click(dlg, "cancel");
        });
        Draw("Eingabefeld", QPoint(500, 300), QPoint(600, 330));
        // No dialog comes, so the timer is still running and is removed by hand after 60 ms.
        QTest::qWait(60);
        delete watch.data();
        QVERIFY(!dialog);
        QCOMPARE(int(prompter->asked.size()), 1);
        QCOMPARE(prompter->asked[0].caption, std::string("A C H T U N G !"));
        QCOMPARE(prompter->asked[0].text,
                 std::string("Es k\xF6nnen keine weiteren Felder eingef\xFCgt werden"));
        QCOMPARE(int(s.extra.size()), 20);
        QCOMPARE(Page()->controlCount(), 20);
    }

    void pixelOptionSwitchesEveryPropertyDialog() {
        Open(userForm);
        GrafikElement e;
        e.art = kGrafRect;
        e.links = 100;
        e.oben = 200;
        e.rechts = 300;
        e.unten = 260;
        GrafikListe g;
        g.x = 100;
        g.y = 200;
        g.breite = 50;
        g.hoehe = 40;
        FieldProps f;
        f.x = 500;
        f.y = 600;
        f.width = 300;
        f.height = 40;
        // Centimetres show two digits after a point, and pixels show a whole number.
        const QRegularExpression cm(QStringLiteral("^\\d+\\.\\d\\d$"));
        const QRegularExpression px(QStringLiteral("^\\d+$"));
        for (bool pixel : {false, true}) {
            App().pixelUnits = pixel;
            // The three dialogs are built directly and never executed, so no timer is needed;
            // their fields are already filled after construction.
            TCbProperty a(e, Page()->elementFrame(), false, nullptr);
            TCbGrafProp b(g, Page()->pictureFrame());
            TCbFeldProps c(f, false, Page()->fieldFrame(), 20, 20);
            for (QDialog* d :
                 {static_cast<QDialog*>(&a), static_cast<QDialog*>(&b), static_cast<QDialog*>(&c)})
                for (const char* name : {"Links", "Oben", "Breite", "Hoehe"}) {
                    const QString t = d->findChild<QLineEdit*>(QString::fromLatin1(name))->text();
                    QVERIFY2((pixel ? px : cm).match(t).hasMatch(),
                             qPrintable(d->objectName() + " " + name + " " + t));
                }
            // In pixels a position is the page window's own pixel.
            if (pixel)
                QCOMPARE(a.findChild<QLineEdit*>(QStringLiteral("Links"))->text().toInt(),
                         Page()->ElementRect(e).left());
            // OK without a change gives back what came in.
            a.findChild<QPushButton*>(QStringLiteral("ok"))->click();
            QCOMPARE(a.element().links, e.links);
            QCOMPARE(a.element().unten, e.unten);
        }
    }

    void designedUserFormSurvivesSaveAndPrints() {
        Open(userForm);
        // The user form was set up with two pages in init.
        QCOMPARE(view->pageCount(), 2);
        OnNextDialog([](QWidget* dlg) {
            SetText(dlg, "Text", QString::fromUtf8("Straße"));
            Click(dlg, "ok");
        });
        Draw("StatischerText", QPoint(150, 200), QPoint(400, 230));
        OnNextDialog([](QWidget* dlg) { Click(dlg, "ok"); });
        Draw("HLinie", QPoint(150, 260), QPoint(600, 270));
        OnNextDialog([](QWidget* dlg) { Click(dlg, "ok"); });
        Draw("Rechteck", QPoint(150, 300), QPoint(600, 500));
        OnNextDialog([](QWidget* dlg) {
            // The "Grafik" button takes the red picture from the replaced chooser before OK is
            // clicked.
            Click(dlg, "Grafik");
            Click(dlg, "ok");
        });
        Draw("Grafik", QPoint(650, 300), QPoint(800, 380));
        OnNextDialog([](QWidget* dlg) { Click(dlg, "ok"); });
        Draw("Eingabefeld", QPoint(200, 560), QPoint(500, 580));
        // Values are typed outside design mode.
        Cmd("EntwurfEnde")->trigger();
        // The field drawn last is the last control on the page.
        const int field = Page()->controlCount() - 1;
        QVERIFY(field >= 0);
        QApplication::setActiveWindow(view.get());
        Page()->FocusControl(field);
        QTRY_VERIFY(Page()->editor(field)->hasFocus());
        Page()->editor(field)->insertPlainText(QString::fromUtf8("Büro"));
        // Committing writes the typed text into the page's added field.
        Page()->CommitControl(field);
        QCOMPARE(Seite(userForm).extra.at(0).wert, std::string("B\xFCro"));
        Cmd("Entwurf")->trigger();
        // The background picture of command 135, and 143 clears it again on
        // the second page.
        Cmd("NaechsteSeite")->trigger();
        Cmd("Hintergrundgrafik")->trigger();
        QVERIFY(!Seite(userForm, 2).hintergrund.empty());
        QVERIFY(Cmd("HintergrundLoeschen")->isEnabled());
        Cmd("HintergrundLoeschen")->trigger();
        QVERIFY(Seite(userForm, 2).hintergrund.empty());
        Cmd("Hintergrundgrafik")->trigger();
        Cmd("ErsteSeite")->trigger();

        const SeiteArray& s = Seite(userForm);
        // The text, the line and the rectangle are stored in drawing order, so index 2 is the
        // rectangle.
        QCOMPARE(int(s.elemente.size()), 3);
        QCOMPARE(int(s.grafiken.size()), 1);
        QCOMPARE(int(s.extra.size()), 1);
        // The picture is embedded, with its bytes held in the project.
        QVERIFY(s.grafiken[0].eingebettet && !s.grafiken[0].bytes.empty());

        // Screen and paper agree at chosen points: the picture's middle is
        // red and the rectangle's left edge dark on both.
        const QRectF page = Page()->pageRect();
        const QImage screen = Page()->canvas()->grab().toImage();
        const QRect pic = Page()->PictureRect(s.grafiken[0]);
        const QRect rect = Page()->ElementRect(s.elemente[2]);
        QVERIFY(Near(screen, pic.center(), 1, IsRed));
        QVERIFY(Near(screen, QPoint(rect.left(), rect.center().y()), 2, IsDark));
        if (qEnvironmentVariableIsSet("PLAVORO_DESIGN_SHOT"))
            view->grab().save(qEnvironmentVariable("PLAVORO_DESIGN_SHOT"));

        // The project is saved into the temporary folder under a name with a non-ASCII letter.
        fx->p->ordner = fx->dir.path() + "/";
        fx->p->name = "Entwurf \xFC";
        fx->p->prompter = prompter.get();
        QVERIFY(SaveProjekt(*fx->p));
        // Reading checks the general sets' lists of valid forms as well.
        for (int set = 1; set <= 11; ++set)
            fx->dir.write("FORMULAR/9.80/FKORRA" + std::string(set < 10 ? "0" : "") +
                              std::to_string(set) + ".SEQ",
                          "");
        // For a look at the designed project with the command-line tool.
        if (qEnvironmentVariableIsSet("PLAVORO_DESIGN_KEEP"))
            std::filesystem::copy(fx->dir.path(),
                                  qEnvironmentVariable("PLAVORO_DESIGN_KEEP").toStdString(),
                                  std::filesystem::copy_options::recursive |
                                      std::filesystem::copy_options::overwrite_existing);
        // A second project loads the saved file, with the form folder pointed at the temporary
        // one.
        Projekt q;
        q.prompter = prompter.get();
        LoadOptions opt;
        opt.formFolder = fx->dir.path() + "/FORMULAR/";
        // On failure, the text of the last prompt is shown as the reason.
        QVERIFY2(LoadProjekt(q, fx->p->FullPath(), opt),
                 prompter->asked.empty() ? "" : prompter->asked.back().text.c_str());
        // Both pages must read back exactly as designed.
        for (int pg = 1; pg <= 2; ++pg)
            QCOMPARE(QString::fromLatin1(Summary(*q.FindForm(userForm)->Page(pg))),
                     QString::fromLatin1(Summary(Seite(userForm, pg))));

        PositionFormular pf;
        // The form definitions the render needs are read from the loaded project.
        QVERIFY(ReadFormDefinitions(q, userForm, pf));
        RenderOptions o;
        // This screen height matches the screenHeight set in init, from which the printed drawings
        // are scaled.
        o.screenWidth = 1024;
        o.screenHeight = 768;
        const PrinterPage pg = A4Page(150, false);
        QImage paper(pg.pageWidth, pg.pageHeight, QImage::Format_RGB32);
        paper.fill(Qt::white);
        {
            QPainter painter(&paper);
            RenderPage(painter, pg, q, userForm, pf, 1, o, RenderResources::ForProject(q));
        }
        if (qEnvironmentVariableIsSet("PLAVORO_DESIGN_PAPER"))
            paper.save(qEnvironmentVariable("PLAVORO_DESIGN_PAPER"));
        // The printable area inside the effective margins; screen positions are mapped into it.
        const MarginBox box = ComputeMarginBox(pg, EffectiveMargins(o.margins, false));
        // A point's fraction across the screen page lands at the same fraction of the margin box.
        // For example, the page's horizontal middle maps to box.x + box.W / 2.
        auto onPaper = [&](QPointF screenPoint) {
            const double fxr = (screenPoint.x() - page.left()) / page.width();
            const double fyr = (screenPoint.y() - page.top()) / page.height();
            return QPoint(int(box.x + fxr * box.W), int(box.y + fyr * box.H));
        };
        QVERIFY(Near(paper, onPaper(pic.center()), 3, IsRed));
        QVERIFY(Near(paper, onPaper(QPointF(rect.left(), rect.center().y())), 4, IsDark));
        // Twenty screen pixels inside the left edge the paper is not dark, so the rectangle is
        // printed as an outline, not as a filled block.
        QVERIFY(!Near(paper, onPaper(QPointF(rect.left() + 20, rect.center().y())), 2, IsDark));
    }
};

QTEST_MAIN(DesignTest)
#include "design_test.moc"
