// The page window's authoring and placing work: moving and sizing fields in
// the set's field-position file, adding lines to it by clicks, placing fields
// by dragging in design mode, moving with the keyboard, the rulers and the
// address-group outline.
#include "appcore/ui/msgbox.h"
#include "common/qtutil.h"
#include "formfill/pagelayout.h"
#include "formfill/ui/fieldwindows.h"
#include "formfill/ui/tformular.h"
#include "formpage/qt/formfixture.h"
#include "formpage/qt/pagedriver.h"
#include "platform/fsutil.h"

#include <QApplication>
#include <QBuffer>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cmath>

using namespace plavoro;
using namespace plavoro::test;

namespace {

std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find('\n', at);
        if (end == std::string::npos)
            end = bytes.size();
        out.push_back(bytes.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

std::string RTrim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r'))
        s.pop_back();
    return s;
}

int Col(const std::string& line, size_t from, size_t width) {
    return std::stoi(line.substr(from, width));
}

bool IsRed(QRgb c) {
    return qRed(c) == 255 && qGreen(c) == 2 && qBlue(c) == 2;
}

} // namespace

class AuthoringTest : public QObject, PageWindowDriver {
    Q_OBJECT

    std::string PosPath() const { return fx->folder + "FRAGEBAY.pos"; }
    std::string PosBytes() const { return ReadFileBytes(PosPath()).value_or(std::string()); }

    // Ends the window, which writes the authoring file back.
    void CloseForm() {
        prompter->setParent(nullptr);
        form.reset();
    }
    // Positions are the widget's own, so a widget that moves while it is
    // dragged gets one move only.
    void Drag(QWidget* w, QPoint from, QPoint to, bool steps = true) {
        QTest::mousePress(w, Qt::LeftButton, {}, from);
        if (steps)
            QTest::mouseMove(w, (from + to) / 2);
        QTest::mouseMove(w, to);
        QTest::mouseRelease(w, Qt::LeftButton, {}, to);
    }
    int PixelX(int x) { return LayoutToPixelX(x, form->measures(), form->layout(), false); }
    int PixelY(int y) { return LayoutToPixelY(y, form->measures(), form->layout(), false); }

private slots:
    void init() {
        Start();
        AppState& app = App();
        app.authoringPosition = app.authoringNeuFeld = false;
        app.lineal = true;
        app.pixelUnits = false;
        app.randLinks = 1.6;
        app.randRechts = 0.7;
        app.randOben = app.randUnten = 0.9;
    }
    void cleanup() {
        Stop();
        App().authoringPosition = App().authoringNeuFeld = false;
    }

    void positionModeMovesAndSizesTheFileLine() {
        App().authoringPosition = true;
        const std::vector<std::string> before = Lines(PosBytes());
        Open(0);
        QCOMPARE(form->authoring(), AuthoringMode::Position);
        QSignalSpy status(form.get(), &TFormular::statusText);

        // Field 1 (a number at 200/300, width code 140, height 14) by keyboard.
        TWEdit* d = Display(1);
        QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(d->width() / 2, d->height() / 2));
        QCOMPARE(form->selectedControl(), 1);
        QTRY_VERIFY(d->hasFocus());
        QTest::keyClick(d, Qt::Key_Right, Qt::ShiftModifier);  // +5
        QTest::keyClick(d, Qt::Key_Down, Qt::ControlModifier); // +20
        QTest::keyClick(d, Qt::Key_Left);                      // -1
        QTest::keyClick(d, Qt::Key_6, Qt::KeypadModifier);     // width code +10
        QTest::keyClick(d, Qt::Key_2, Qt::KeypadModifier);     // height +1
        QTest::keyClick(d, Qt::Key_2, Qt::KeypadModifier);
        QTest::keyClick(d, Qt::Key_8, Qt::KeypadModifier); // height -1
        QCOMPARE(status.last().at(0).toString(),
                 QStringLiteral("x =  204, y =  320 w =  150 h =   15"));
        QCOMPARE(d->pos(), QPoint(PixelX(204), PixelY(320)));
        QCOMPARE(int(form->positions()[1].breite), 160);

        // Field 0 by mouse: the place snaps down to multiples of 5 layout units.
        TWEdit* d0 = Display(0);
        const QPoint grab(d0->width() / 3, 5);
        const QPoint start = d0->pos();
        Drag(d0, grab, grab + QPoint(23, 11), false);
        const int rec0 = form->fieldPositions()->Find(1, 1, 1);
        const int x0 = form->fieldPositions()->X(rec0), y0 = form->fieldPositions()->Y(rec0);
        QCOMPARE(x0 % 5, 0);
        QCOMPARE(y0 % 5, 0);
        QVERIFY(qAbs(PixelX(x0) - (start.x() + 23)) <= 3);
        QVERIFY(qAbs(PixelY(y0) - (start.y() + 11)) <= 3);
        QCOMPARE(d0->pos(), QPoint(PixelX(x0), PixelY(y0)));
        QVERIFY(status.last().at(0).toString().startsWith(
            QString::asprintf("x = %4i, y = %4i", x0, y0)));

        // The project is not touched: the places belong to the form set.
        const SeiteArray& page = *fx->p->FindForm(0)->Page(1);
        QVERIFY(!page.felder[0].verschoben && !page.felder[1].verschoben);
        QVERIFY(!fx->p->IsModified());

        CloseForm();
        const std::vector<std::string> after = Lines(PosBytes());
        QCOMPARE(after.size(), before.size());
        for (size_t k = 0; k < after.size(); ++k) {
            // Every line keeps its line end; the records are padded to 43 characters.
            QVERIFY(after[k].back() == '\r');
            QCOMPARE(after[k].size(), size_t(44));
            if (k == 0) {
                QCOMPARE(Col(after[k], 8, 4), x0);
                QCOMPARE(Col(after[k], 12, 4), y0);
                QCOMPARE(RTrim(after[k]).substr(16), RTrim(before[k]).substr(16));
            } else if (k == 1) {
                QCOMPARE(RTrim(after[k]), std::string("01010002") + "0204" + "0320" + "0015" + "n" +
                                              "150" + "000" + "0002");
            } else {
                QCOMPARE(RTrim(after[k]), RTrim(before[k]));
            }
        }
        // Opened again, the form shows the field where it was left.
        App().authoringPosition = false;
        Open(0);
        QCOMPARE(Display(1)->pos(), QPoint(PixelX(204), PixelY(320)));
    }

    void newFieldModeAddsLinesAndRenumbersOnClose() {
        App().authoringPosition = App().authoringNeuFeld = true;
        Open(0);
        QCOMPARE(form->authoring(), AuthoringMode::NewField);
        // "X" is not a required checkbox while lines are being added.
        QVERIFY(!Editor(4)->info().required);
        Focus(0);

        const QPoint at(Display(0)->geometry().right() + 150, Display(0)->y() + 3);
        QTest::mouseClick(form->canvas(), Qt::LeftButton, {}, at);
        QCOMPARE(form->controlCount(), 10);
        QCOMPARE(fx->p->FindForm(0)->Page(1)->fieldCount(), 10);
        const int added = TFormular::focusIndex();
        QCOMPARE(Display(added)->info().binding.wertIndex, 10);
        QTRY_VERIFY(Editor(added)->hasFocus());

        std::vector<std::string> lines = Lines(PosBytes());
        // After the line of the focused field, with the file's line ends.
        const std::string c = lines.at(1);
        QCOMPARE(c.substr(0, 8), std::string("01010010"));
        QCOMPARE(c.substr(16), std::string("0014C0100000010\r"));
        const int x = Col(c, 8, 4), y = Col(c, 12, 4);
        QCOMPARE(x % 5, 0);
        QCOMPARE(y % 5, 0);
        QVERIFY(qAbs(PixelX(x) - at.x()) <= 3);
        QVERIFY(qAbs(PixelY(y) - at.y()) <= 3);

        // A right click adds a text line after the new field's line.
        const QPoint at2 = at + QPoint(0, 120);
        QTest::mouseClick(form->canvas(), Qt::RightButton, {}, at2);
        QCOMPARE(form->controlCount(), 11);
        lines = Lines(PosBytes());
        QCOMPARE(lines.at(2).substr(0, 8), std::string("01010011"));
        QCOMPARE(lines.at(2).substr(16), std::string("0014B1000000011\r"));

        // The new fields take values like any other.
        Focus(added);
        // (width code 010: two characters)
        QTest::keyClicks(Editor(added), QStringLiteral("ja!"));
        QTest::keyClick(Editor(added), Qt::Key_Tab);
        QCOMPARE(fx->Value(0, 1, 10), std::string("ja"));

        CloseForm();
        PositionFormular pf;
        QVERIFY(ReadLayout(pf, fx->folder, "BAY", 0, 1, 3, LayoutOptions{}, nullptr));
        std::vector<const FeldDef*> page1;
        for (const FeldDef& d : pf)
            if (d.seite == 1)
                page1.push_back(&d);
        QCOMPARE(page1.size(), size_t(11));
        for (size_t k = 0; k < page1.size(); ++k)
            QCOMPARE(int(page1[k]->nummer), int(k) + 1);
        // "C" became a checkbox and "B" a text.
        QCOMPARE(int(page1[1]->wertIndex), 10);
        QCOMPARE(int(page1[1]->art), int(kArtCheckbox));
        QCOMPARE(int(page1[2]->wertIndex), 11);
        QCOMPARE(int(page1[2]->art), int(kArtText));
        // Page 2 keeps its own numbering.
        QCOMPARE(Lines(PosBytes()).at(11).substr(0, 8), std::string("01020001"));
    }

    void newFieldModeRefusesAFullPage() {
        App().authoringPosition = App().authoringNeuFeld = true;
        const std::string before = PosBytes();
        auto answer = BoxAnswerer::Always(QMessageBox::Ok);
        Open(2); // 400 fields
        QTest::mouseClick(form->canvas(), Qt::LeftButton, {}, QPoint(20, 20));
        QTRY_COMPARE(answer->seen().size(), 1);
        QCOMPARE(answer->seen()[0].text,
                 QString::fromUtf8("Es können keine weiteren Felder eingefügt werden"));
        QCOMPARE(form->controlCount(), 400);
        CloseForm();
        // Closing renumbers the file; no line was added.
        const std::vector<std::string> after = Lines(PosBytes());
        QCOMPARE(after.size(), Lines(before).size());
        for (const std::string& l : after)
            QVERIFY(l[20] != 'C');
    }

    void damagedFileLeavesTheFormForFilling() {
        const std::string damaged = PosBytes() + "0901short\r\n";
        QVERIFY(WriteFileAtomic(PosPath(), damaged));
        App().authoringPosition = true;
        auto answer = BoxAnswerer::Always(QMessageBox::Ok);
        Open(0);
        QTRY_COMPARE(answer->seen().size(), 1);
        QCOMPARE(answer->seen()[0].caption, QStringLiteral("ACHTUNG"));
        QCOMPARE(answer->seen()[0].text, QStringLiteral("Fehler in der Fragedatei"));
        QCOMPARE(form->authoring(), AuthoringMode::Off);
        QCOMPARE(form->controlCount(), 9);
        Focus(0);
        QTest::keyClicks(Editor(0), QStringLiteral("Huber"));
        QTest::keyClick(Editor(0), Qt::Key_Tab);
        CloseForm();
        QCOMPARE(PosBytes(), damaged);
        QCOMPARE(fx->p->StammValue(12), std::string("Huber"));
    }

    void dragPlacesAFieldInDesignMode() {
        Open(0);
        form->SetDesignMode(true);
        form->Command(kCmdInsertField);
        QCOMPARE(form->insertMode(), InsertMode::TextField);
        QCOMPARE(form->canvas()->cursor().shape(), Qt::CrossCursor);
        // Dragged from the lower right to the upper left corner.
        const QPoint a(600, 150), b(700, 200);
        Drag(form->canvas(), b, a);
        QCOMPARE(form->insertMode(), InsertMode::None);
        QCOMPARE(form->controlCount(), 10);
        TWEdit* w = Display(9);
        QVERIFY(w->info().binding.isUser());
        QVERIFY(qAbs(w->x() - a.x()) <= 1 && qAbs(w->y() - a.y()) <= 1);
        QVERIFY(qAbs(w->width() - 100) <= 2 && qAbs(w->height() - 50) <= 2);
        QVERIFY(fx->p->IsModified());

        // A click without a drag still gives a field one line high and one box wide.
        form->Command(kCmdInsertField);
        Drag(form->canvas(), QPoint(600, 250), QPoint(600, 250));
        QCOMPARE(form->controlCount(), 11);
        QVERIFY(Display(10)->height() >= form->measures().stdHeight);
        QVERIFY(Display(10)->width() >= form->measures().stdBox);

        // Drawn elements go to the designer's handler, normalised.
        InsertMode placed = InsertMode::None;
        QRect where;
        form->placementHandler = [&](InsertMode m, QRect& r) {
            placed = m;
            where = r;
            return true;
        };
        form->Command(kCmdRectangle);
        Drag(form->canvas(), QPoint(700, 400), QPoint(620, 330));
        QCOMPARE(placed, InsertMode::Rectangle);
        QCOMPARE(where.topLeft(), QPoint(620, 330));
        QCOMPARE(form->controlCount(), 11);

        // The commands place nothing outside design mode.
        form->SetDesignMode(false);
        form->Command(kCmdInsertField);
        QCOMPARE(form->insertMode(), InsertMode::None);
    }

    void rightClickOffersFieldAndPicture() {
        Open(0);
        form->SetDesignMode(true);
        QStringList offered;
        QTimer::singleShot(100, [&offered] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            for (QAction* a : menu->actions())
                offered << a->text();
            menu->setActiveAction(menu->findChild<QAction*>(QStringLiteral("104")));
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QTest::mouseClick(form->canvas(), Qt::RightButton, {}, QPoint(650, 160));
        QCOMPARE(offered, (QStringList{QString::fromUtf8("Feld Einfügen"),
                                       QString::fromUtf8("Grafik Einfügen")}));
        QCOMPARE(form->insertMode(), InsertMode::TextField);
    }

    void fullPageRefusesAnotherField() {
        Open(2); // 400 fields
        QCOMPARE(form->controlCount(), 400);
        form->SetDesignMode(true);
        auto answer = BoxAnswerer::Always(QMessageBox::Ok);
        form->Command(kCmdInsertField);
        Drag(form->canvas(), QPoint(30, 20), QPoint(45, 40));
        QTRY_COMPARE(answer->seen().size(), 1);
        QCOMPARE(answer->seen()[0].caption, QStringLiteral("A C H T U N G !"));
        QCOMPARE(answer->seen()[0].text,
                 QString::fromUtf8("Es können keine weiteren Felder eingefügt werden"));
        QCOMPARE(form->controlCount(), 400);
        QVERIFY(fx->p->FindForm(2)->Page(1)->extra.empty());
    }

    void keyboardMovesAFieldInDesignMode() {
        Open(0);
        form->SetDesignMode(true);
        Editor(1)->RunCommand(kCmdMove);
        TWEdit* d = Display(1);
        QTRY_VERIFY(d->hasFocus());
        QTest::keyClick(d, Qt::Key_Right, Qt::ControlModifier);
        QTest::keyClick(d, Qt::Key_Down, Qt::ControlModifier);
        QTest::keyClick(d, Qt::Key_Up);
        const FeldArray& rec = fx->p->FindForm(0)->Page(1)->felder[1];
        QVERIFY(rec.verschoben);
        QCOMPARE(int(rec.x), 220);
        QCOMPARE(int(rec.y), 319);
        QCOMPARE(d->pos(), QPoint(PixelX(220), PixelY(319)));
        QVERIFY(fx->p->IsModified());
        // Typing keys do nothing to a selected field.
        QTest::keyClick(d, Qt::Key_6, Qt::KeypadModifier);
        QCOMPARE(int(rec.x), 220);
        // Kept when the page is built again.
        form->ShowPage(1);
        QCOMPARE(Display(1)->pos(), QPoint(PixelX(220), PixelY(319)));
    }

    void rulersInDesignMode_data() {
        QTest::addColumn<bool>("pixel");
        QTest::addColumn<int>("ticks");
        // 21 cm less 1.6 and 0.7 cm of margins: 187 mm, ticks at 0..187.
        QTest::newRow("cm") << false << 188;
        // Page-window pixels over the printable area, one tick on every
        // multiple of 5 (counted below from the page's place).
        QTest::newRow("pixel") << true << -1;
    }
    void rulersInDesignMode() {
        QFETCH(bool, pixel);
        QFETCH(int, ticks);
        App().pixelUnits = pixel;
        Open(0);
        const QRectF page = form->pageRect();
        if (ticks < 0)
            ticks = int(std::floor(page.right() / 5) - std::ceil(page.left() / 5)) + 1;
        const int row = int(page.top() - 15.0 * form->measures().H / 600);
        auto count = [&] {
            QImage img = form->canvas()->grab(QRect(0, row, int(page.right()) + 2, 1)).toImage();
            int n = 0;
            for (int x = int(page.left()); x < img.width(); ++x)
                if (img.pixel(x, 0) != qRgb(0, 150, 0))
                    ++n;
            return n;
        };
        QCOMPARE(count(), 0);
        form->SetDesignMode(true);
        QCOMPARE(count(), ticks);
        App().lineal = false;
        form->canvas()->update();
        QCOMPARE(count(), 0);
    }

    void addressGroupOutline() {
        Open(1); // form 2: fields 0 and 1 in address group 1
        Focus(0);
        auto outline = [this](int i) {
            QImage img = Display(i)->grab().toImage();
            return img.pixel(1, img.height() / 2);
        };
        QVERIFY(!IsRed(outline(0)));
        form->SetAddressGroupMode(true);
        QVERIFY(IsRed(outline(0)));
        QVERIFY(IsRed(outline(1)));
        QVERIFY(!IsRed(outline(2)));
        Focus(2); // no group
        QVERIFY(!IsRed(outline(0)) && !IsRed(outline(1)));
        Focus(1);
        QVERIFY(IsRed(outline(0)));
        form->SetAddressGroupMode(false);
        QVERIFY(!IsRed(outline(0)));
    }

    void userFormsTakeTheirOwnOrientation() {
        // A user-defined form marked landscape and a picture document whose
        // first page holds a wide and whose second page a tall picture.
        fx->p->AddPendingForm(kSetUser, 0, 1);
        fx->p->AddPendingForm(kSetUser, 1, 2);
        fx->p->SyncForms([](int, int nummer) {
            FormSpec pages;
            pages.pages.resize(nummer == 0 ? 1 : 2);
            return std::optional<FormSpec>(pages);
        });
        for (FormEintrag& e : fx->p->formTabelle)
            if (e.position == 3)
                e.flagQ = 1;
        auto png = [](int w, int h) {
            QImage img(w, h, QImage::Format_RGB32);
            img.fill(Qt::gray);
            QByteArray bytes;
            QBuffer buf(&bytes);
            buf.open(QIODevice::WriteOnly);
            img.save(&buf, "PNG");
            return bytes.toStdString();
        };
        FormListe* doc = fx->p->FindForm(4);
        QVERIFY(doc && doc->pageCount() == 2);
        doc->Page(1)->hintergrundBytes = png(300, 100);
        doc->Page(2)->hintergrundBytes = png(100, 300);

        Open(3);
        QVERIFY(form->landscape());
        QVERIFY(form->pageRect().width() > form->pageRect().height());
        Open(4);
        QVERIFY(form->landscape());
        QVERIFY(form->GoToPage(2));
        QVERIFY(!form->landscape());
        QVERIFY(form->pageRect().width() < form->pageRect().height());
    }

    void exportWritesThePositionFile() {
        App().projectFolder = fx->dir.path() + "/";
        auto answer = BoxAnswerer::Always(QMessageBox::Ok);
        Open(0);
        // Only a project named F followed by five digits gives a form number.
        form->Command(kCmdAuthoringExport);
        QTRY_COMPARE(answer->seen().size(), 1);
        QCOMPARE(answer->seen()[0].text, QString::fromUtf8("Ungültiger Projektname"));
        QVERIFY(!FileExists(fx->dir.path() + "/Test.pos"));

        fx->p->name = "F00012";
        fx->p->SetFieldValue(0, 1, 0, "42");
        form->Command(kCmdAuthoringExport);
        std::vector<std::string> lines =
            Lines(ReadFileBytes(fx->dir.path() + "/F00012.pos").value_or(""));
        // Forms 1 to 3: 9 + 2 + 2 fields, 4 fields of form 2, 400 of form 3.
        QCOMPARE(lines.size(), size_t(9 + 2 + 2 + 4 + 400));
        // Form 12, page 1, field 1 at 200/200 (multiples of 3: 198), height 14,
        // a text of width 300, its text read as a number, value index 1.
        QCOMPARE(lines[0], std::string("12010001") + "0198" + "0198" + "0014" + "a" + "29" +
                               "0042" + "0001\r");
        QCOMPARE(lines[1].substr(20, 1), std::string("n"));
        QCOMPARE(answer->seen().size(), 1);
    }
};

QTEST_MAIN(AuthoringTest)
#include "authoring_test.moc"
