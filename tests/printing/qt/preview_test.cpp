// The print preview shows what the printer puts on paper: the ink of a text
// with descenders and of a checkbox cross lies where the printed page, scaled
// to the preview, has it.
#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "formpage/qt/formfixture.h"
#include "platform/cp1252.h"
#include "print/gfx/renderpage.h"
#include "print/ui/prevwindow.h"

#include <QPainter>
#include <QTest>

using namespace plavoro;
using namespace plavoro::test;

namespace {

// The box around every pixel darker than mid grey; empty when there is none.
QRect Ink(const QImage& img) {
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 128)
                r |= QRect(x, y, 1, 1);
    return r;
}

} // namespace

class PreviewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FormFixture> fx;

    // The page as the printer draws it at 600 dpi into the area between the
    // margins, scaled to `size` as the preview shows that area.
    QImage Printed(int page, QSize size) {
        PrinterPage pg;
        pg.resX = pg.resY = 600;
        pg.pageWidth = pg.printWidth = size.width() * 8;
        pg.pageHeight = pg.printHeight = size.height() * 8;
        QImage img(pg.pageWidth, pg.pageHeight, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter pt(&img);
        RenderOptions o = RenderOptions::FromApp(App());
        o.margins = Margins{0, 0, 0, 0};
        o.preview = true;
        PositionFormular pf;
        ReadFormDefinitions(*fx->p, 0, pf);
        RenderPage(pt, pg, *fx->p, 0, pf, page, o, RenderResources::ForProject(*fx->p));
        pt.end();
        return img.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

private slots:
    void init() {
        fx = std::make_unique<FormFixture>();
        // Blank page images: the only ink is the fields'.
        WmfWriter blank;
        blank.windowExt(2100, 2970);
        for (const char* name : {"F0101BAY.ORV", "F0102BAY.ORV"})
            fx->dir.write(std::string("FORMULAR/9.80/") + name,
                          blank.placeable(0, 0, 2100, 2970, 254));
    }
    void cleanup() { fx.reset(); }

    void previewInkLiesWherePrintPutsIt_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("value");
        // Page 1 value 5 is a checkbox, page 2 value 1 a text field.
        QTest::newRow("descenders") << 2 << 1 << QString::fromUtf8("gpß gpß");
        QTest::newRow("checkbox cross") << 1 << 5 << QStringLiteral("X");
    }
    void previewInkLiesWherePrintPutsIt() {
        QFETCH(int, page);
        QFETCH(int, index);
        QFETCH(QString, value);
        fx->p->FindForm(0)->Page(page)->felder.at(size_t(index - 1)).SetWert(ToCp1252(value));
        AppState& app = App();
        app.randLinks = app.randRechts = app.randOben = app.randUnten = 0;
        SettingsStore store(fx->dir.path() + "/", "PC", "USER");
        FixedPrompter prompter;
        TPrevWindow prev(*fx->p, 0, page, store, prompter);
        prev.resize(700, 900);
        prev.layoutSheet();
        prev.show();
        QVERIFY(QTest::qWaitForWindowExposed(&prev));
        TAnzeigeSeite* view = prev.pageView();
        QVERIFY(view->width() > 300);
        const QRect shown = Ink(view->grab().toImage());
        const QRect printed = Ink(Printed(page, view->size()));
        QVERIFY(!printed.isEmpty());
        QVERIFY2(!shown.isEmpty(), "nothing drawn");
        auto near = [](int a, int b) { return std::abs(a - b) <= 2; };
        QVERIFY2(near(shown.top(), printed.top()) && near(shown.bottom(), printed.bottom()) &&
                     near(shown.left(), printed.left()) && near(shown.right(), printed.right()),
                 qPrintable(QStringLiteral("preview %1,%2 %3x%4, print %5,%6 %7x%8")
                                .arg(shown.x())
                                .arg(shown.y())
                                .arg(shown.width())
                                .arg(shown.height())
                                .arg(printed.x())
                                .arg(printed.y())
                                .arg(printed.width())
                                .arg(printed.height())));
    }
};

QTEST_MAIN(PreviewTest)
#include "preview_test.moc"
