// What the page window shows besides the typed values (a page's own picture,
// the grey-level adjustment of the page image, survey ident numbers) and the
// input paths beside typing: control characters in checkboxes, pasting, the
// font of a field.
#include "catalogue/gfx/pageimage.h"
#include "common/qtutil.h"
#include "formpage/qt/pagedriver.h"
#include "project/projekt.h"

#include <QBuffer>
#include <QClipboard>
#include <QFontDialog>
#include <QMenu>

using namespace plavoro;
using namespace plavoro::test;

namespace {

std::string Png(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes.toStdString();
}

// A page image in the offset form: a white page with one rectangle filled
// with the grey brush (192, 192, 192) and one with a white brush.
std::string GreyPageImage() {
    WmfWriter w;
    w.windowExt(2100, 2970);
    w.pen(5, 0, 0, 0, 0).select(0); // no outline
    w.brush(0, 192, 192, 192).select(1);
    w.rectangle(200, 1000, 1900, 1600);
    w.brush(0, 255, 255, 255).select(2);
    w.rectangle(200, 1800, 1900, 2400);
    return w.offset();
}

} // namespace

class FieldInputTest : public QObject, PageWindowDriver {
    Q_OBJECT

    QImage Page() { return form->canvas()->grab().toImage(); }
    QPoint At(double fx, double fy) {
        const QRectF r = form->pageRect();
        return QPoint(int(r.left() + fx * r.width()), int(r.top() + fy * r.height()));
    }

private slots:
    void init() {
        Start();
        App().grauAnpassung = false;
        App().grauStufe = 246;
    }
    void cleanup() {
        Stop();
        App().grauAnpassung = false;
    }

    // A page's own picture is drawn when the page has no page image: kept in
    // proportion, centred in the page rectangle, as wide as the page.
    void ownPagePictureShownCentred() {
        fx->p->AddPendingForm(kSetUser, 1, 1);
        fx->p->SyncForms([](int, int) {
            FormSpec pages;
            pages.pages.resize(1);
            return std::optional<FormSpec>(pages);
        });
        const int doc = 3;
        FormListe* f = fx->p->FindForm(doc);
        QVERIFY(f && f->satz == kSetUser);
        // Taller than wide, so the page stays upright; wider than the page.
        f->Page(1)->hintergrundBytes = Png(1200, 1600, QColor(200, 0, 0));
        Open(doc);
        QVERIFY(!form->landscape());
        QVERIFY(form->pagePicture());
        const QRectF page = form->pageRect();
        const QRectF want =
            PlacePagePicture(form->pagePicture()->himetric, form->canvas()->logicalDpiX(), page);
        QCOMPARE(want.width(), page.width());
        QVERIFY(want.height() < page.height() - 20);
        const QImage img = Page();
        auto red = [&](QPoint p) {
            QRgb c = img.pixel(p);
            return qRed(c) > 150 && qGreen(c) < 60 && qBlue(c) < 60;
        };
        QVERIFY(red(want.center().toPoint()));
        QVERIFY(red((want.topLeft() + QPointF(3, 3)).toPoint()));
        QVERIFY(!red((want.topLeft() - QPointF(-3, 3)).toPoint()));
        QVERIFY(!red(At(0.5, 0.05)));
        QCOMPARE(QColor(img.pixel(At(0.5, 0.05))), QColor(Qt::white));
    }

    // OPTION / GRAUANPASSUNG turns grey brushes of an offset page image into
    // the configured grey on screen; white stays white.
    void greyAdjustmentOnScreen_data() {
        QTest::addColumn<bool>("on");
        QTest::addColumn<int>("grey");
        QTest::newRow("off") << false << 192;
        QTest::newRow("on") << true << 246;
    }
    void greyAdjustmentOnScreen() {
        QFETCH(bool, on);
        QFETCH(int, grey);
        fx->dir.write("FORMULAR/9.80/F0102BAY.ORV", GreyPageImage());
        App().grauAnpassung = on;
        Open(0, 2);
        QVERIFY(form->pageImage().metafile());
        const QImage img = Page();
        const QColor filled = img.pixel(At(0.5, 1300.0 / 2970));
        QCOMPARE(filled, QColor(grey, grey, grey));
        QCOMPARE(QColor(img.pixel(At(0.5, 2100.0 / 2970))), QColor(Qt::white));
    }

    // A survey ident field shows the form's ident number as it is printed,
    // and takes no typing.
    void identFieldShowsTheIdentNumber() {
        FormListe* f = fx->p->FindForm(0);
        f->wert32 = 1234000567;
        FeldArray& rec = f->Page(2)->felder.at(0);
        rec.art = kArtIdent;
        rec.artGesetzt = 1;
        Open(0, 2);
        QCOMPARE(Display(0)->info().kind, int(kArtIdent));
        QCOMPARE(Display(0)->text(), std::string("1234000567"));
        Focus(0);
        QVERIFY(Editor(0)->isReadOnly());
        QCOMPARE(Editor(0)->toPlainText(), QStringLiteral("1234000567"));
        QTest::keyClicks(Editor(0), QStringLiteral("9"));
        QTest::keyClick(Editor(0), Qt::Key_Tab);
        QCOMPARE(fx->Value(0, 2, 1), std::string());
    }

    // Delete (0x7F), Backspace and other control characters clear a
    // checkbox; only visible characters tick it.
    void checkboxControlCharacters_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("after");
        QTest::newRow("Delete key") << "X" << int(Qt::Key_Delete) << QString() << " ";
        QTest::newRow("DEL character") << "X" << int(Qt::Key_unknown) << "\x7f"
                                       << " ";
        QTest::newRow("Backspace") << "X" << int(Qt::Key_Backspace) << "\b"
                                   << " ";
        QTest::newRow("control A") << "X" << int(Qt::Key_unknown) << "\x01"
                                   << " ";
        QTest::newRow("blank") << "X" << int(Qt::Key_Space) << " "
                               << " ";
        QTest::newRow("letter") << " " << int(Qt::Key_A) << "a"
                                << "X";
        QTest::newRow("umlaut") << " " << int(Qt::Key_unknown) << QString::fromUtf8("\xC3\xBC")
                                << "X";
    }
    void checkboxControlCharacters() {
        QFETCH(QString, before);
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(QString, after);
        fx->p->FindForm(0)->Page(1)->felder.at(4).SetWert(before.toStdString());
        Open(0);
        Focus(4);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(Editor(4), &press);
        QCOMPARE(Editor(4)->toPlainText(), after);
        QTest::keyClick(Editor(4), Qt::Key_Tab);
        QCOMPARE(QString::fromStdString(fx->Value(0, 1, 5)), after);
    }

    // Pasting takes what typing would take: no more than the input limit, a
    // selection making room; a date no more than 11 characters.
    void pasteRespectsTheInputLimit_data() {
        QTest::addColumn<int>("control");
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("selected"); // characters selected at the end
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QString>("after");
        // Control 1 is a number field with room for 15 characters, control 0
        // a text with room for 30.
        QTest::newRow("empty number") << 1 << "" << 0 << "1234567890123456789"
                                      << "123456789012345";
        QTest::newRow("full number") << 1 << "123456789012345" << 0 << "5"
                                     << "123456789012345";
        QTest::newRow("selection makes room") << 1 << "123456789012345" << 4 << "abcdef"
                                              << "12345678901abcd";
        QTest::newRow("short text whole")
            << 0 << "Haus " << 0 << QString::fromUtf8("Straße") << QString::fromUtf8("Haus Straße");
    }
    void pasteRespectsTheInputLimit() {
        QFETCH(int, control);
        QFETCH(QString, before);
        QFETCH(int, selected);
        QFETCH(QString, clip);
        QFETCH(QString, after);
        Open(0);
        Focus(control);
        QCOMPARE(Editor(1)->info().limit, 15);
        Editor(control)->setPlainText(before);
        QTextCursor c = Editor(control)->textCursor();
        c.movePosition(QTextCursor::End);
        c.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, selected);
        Editor(control)->setTextCursor(c);
        QApplication::clipboard()->setText(clip);
        Editor(control)->RunCommand(kCmdPaste);
        QCOMPARE(Editor(control)->toPlainText(), after);
    }

    void pasteIntoADateStopsAtElevenCharacters() {
        Open(0);
        Focus(3);
        const int limit = Editor(3)->info().limit;
        QApplication::clipboard()->setText(QStringLiteral("01.02.2003 und mehr Text"));
        Editor(3)->RunCommand(kCmdPaste);
        QCOMPARE(Editor(3)->toPlainText().size(), std::min(limit, 11));
    }

    // "Schriftart" outside design mode: the chosen font becomes the field's own.
    void fontOfAFieldOutsideDesignMode() {
        Open(0);
        Focus(0);
        std::unique_ptr<QMenu> menu(Editor(0)->BuildContextMenu(false));
        QVERIFY(menu->findChild<QAction*>(QStringLiteral("350")));
        QString seenTitle;
        QTimer::singleShot(50, [&] {
            auto* dlg = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            seenTitle = dlg->windowTitle();
            // A family the dialog lists, with a bold style.
            QFont f(QFontInfo(QFont(QStringLiteral("Courier New"))).family());
            f.setPointSize(15);
            f.setBold(true);
            dlg->setCurrentFont(f);
            dlg->accept();
        });
        Editor(0)->RunCommand(kCmdFont);
        QCOMPARE(seenTitle, QStringLiteral("Schriftart"));
        const FeldArray& rec = fx->p->FindForm(0)->Page(1)->felder.at(0);
        QCOMPARE(int(rec.standardSchrift), 0);
        QCOMPARE(rec.aussehen.schrift.lfHeight, -20);
        QCOMPARE(rec.aussehen.schrift.lfWeight, 700);
        QVERIFY(fx->p->IsModified());
        // The field is drawn in it, scaled like every field font.
        QCOMPARE(form->FieldFont(&rec).pixelSize(), 20 * form->measures().W / 800);
        // The field keeps the keyboard when the window is active again.
        QTRY_COMPARE(form->focusWidget(), static_cast<QWidget*>(Editor(0)));

        // Cancelling changes nothing.
        fx->p->ClearModified();
        QTimer::singleShot(50, [] {
            if (auto* dlg = qobject_cast<QFontDialog*>(QApplication::activeModalWidget()))
                dlg->reject();
        });
        Editor(0)->RunCommand(kCmdFont);
        QVERIFY(!fx->p->IsModified());
        QCOMPARE(fx->p->FindForm(0)->Page(1)->felder.at(0).aussehen.schrift.lfHeight, -20);
    }
};

QTEST_MAIN(FieldInputTest)
#include "fieldinput_test.moc"
