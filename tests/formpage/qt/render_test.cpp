// Pixels of grabbed field windows: backgrounds, crosses, alignment, wrapping.
#include "appcore/prompt.h"
#include "catalogue/catalogue.h"
#include "formfill/ui/fieldwindows.h"
#include "formfill/ui/tformular.h"
#include "formpage/qt/formfixture.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace plavoro;
using namespace plavoro::test;

namespace {

// Compares only the red, green and blue channels and ignores alpha; each channel may differ by at
// most the tolerance, so the default of 0 demands an exact colour match.
bool Near(QColor a, QColor b, int tolerance = 0) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Pixels drawn in a dark text or line colour (not a field background).
bool Ink(QColor c) {
    // Counts a pixel as ink when it is nearly opaque and the smaller of its red and green is below
    // 120; blue is not looked at, so blue text counts as ink too.
    return c.alpha() > 200 && std::min({c.red(), c.green()}) < 120;
}
// Light field backgrounds such as (223, 223, 255) fail this test because their red and green are
// far above 90, so only the blue drawn text and crosses match.
bool Blue(QColor c) {
    return c.blue() > 180 && c.red() < 90 && c.green() < 90;
}

// The box starts inverted, so the first matching pixel sets all four edges; right stays -1 only
// when nothing matched, which is what empty() tests.
struct InkBox {
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    bool empty() const { return right < 0; }
};
// Scans every pixel row by row and widens the box around each one the predicate accepts, giving
// the extent of all matching pixels in the image.
InkBox FindInk(const QImage& img, const std::function<bool(QColor)>& is = Ink) {
    InkBox b;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (is(img.pixelColor(x, y))) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

} // namespace

class RenderTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FormFixture> fx;
    // Answers Ok to any question and keeps each one in asked, which cleanup uses to fail a test
    // that raised a message.
    FixedPrompter prompter{Answer::Ok};
    std::unique_ptr<TFormular> form;

    // The old window is destroyed before the new one is built, and the wait for exposure makes
    // sure later grabs show painted content.
    void Open(int position, int page = 1) {
        form.reset();
        form = std::make_unique<TFormular>(*fx->p, position, page, &prompter);
        form->resize(900, 700);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    // Field windows are found by object name, e.g. field 7 is "TWEdit1007".
    TWEdit* Display(int i) {
        return form->findChild<TWEdit*>(QStringLiteral("TWEdit%1").arg(1000 + i));
    }
    // The page under a field with the field painted over it.
    QImage GrabPage(int i) { return form->canvas()->grab(Display(i)->geometry()).toImage(); }

private slots:
    // Runs before each test, so every test gets a fresh fixture and changes such as stammAus or
    // SetText do not carry over into the next one.
    void init() {
        fx = std::make_unique<FormFixture>();
        fx->p->SetStammValue(12, "Bauherr");
        fx->p->SetFieldValue(0, 1, 4, "X");
        fx->p->SetFieldValue(0, 1, 6, "12,5");
        fx->p->SetFieldValue(0, 1, 7, ":=2*3");
        fx->p->SetFieldValue(0, 2, 0, "Referenz");
        FeldArray user;
        user.feldMarke = -1;
        user.frei = 0;
        user.art = 0;
        user.x = 1200;
        user.y = 200;
        user.breite = 1700;
        user.hoehe = 260;
        // The extra field added here is the control that the "user field" row reads as control 9.
        QVERIFY(fx->p->FindForm(0)->Page(1)->AddExtraField(user));
    }
    // The window is destroyed before the fixture; any prompted message fails the test and shows
    // the text of the first one.
    void cleanup() {
        form.reset();
        fx.reset();
        QVERIFY2(prompter.asked.empty(),
                 prompter.asked.empty() ? "" : prompter.asked[0].text.c_str());
    }

    void backgroundsByCase_data() {
        QTest::addColumn<int>("form");
        QTest::addColumn<int>("control");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("outline");
        // Fill is checked inside the field near its bottom right and outline at its right edge;
        // only the currency row expects the two to differ.
        QTest::newRow("master link on") << 0 << 0 << QColor(223, 255, 223) << QColor(223, 255, 223);
        QTest::newRow("plain number") << 0 << 1 << QColor(223, 223, 255) << QColor(223, 223, 255);
        QTest::newRow("currency") << 0 << 6 << QColor(127, 255, 255) << QColor(223, 0, 255);
        QTest::newRow("formula") << 0 << 7 << QColor(255, 255, 223) << QColor(255, 255, 223);
        QTest::newRow("reference") << 0 << 8 << QColor(242, 242, 242) << QColor(242, 242, 242);
        QTest::newRow("user field") << 0 << 9 << QColor(255, 223, 223) << QColor(255, 223, 223);
        QTest::newRow("master link off")
            << 1 << 0 << QColor(203, 248, 253) << QColor(203, 248, 253);
    }
    void backgroundsByCase() {
        QFETCH(int, control);
        // The page position comes from the row tag, so only the "master link off" row opens form
        // 1.
        const int position = QTest::currentDataTag() == QByteArray("master link off") ? 1 : 0;
        QFETCH(QColor, fill);
        QFETCH(QColor, outline);
        // Setting stammAus on field 0 of form 1 before opening switches its master link off, which
        // gives the cyan background this row expects.
        if (position == 1)
            fx->p->FindForm(1)->Page(1)->felder[0].stammAus = 1;
        Open(position);
        // Focus goes to a field other than the grabbed one, 2 in most rows or 1 when the grabbed
        // field is 2.
        form->FocusControl(control == 2 ? 1 : 2);
        QImage img = GrabPage(control);
        // At least 9 pixels each way keep the probes at w-4 and w-2 inside the image.
        QVERIFY(img.width() > 8 && img.height() > 8);
        const int w = img.width(), h = img.height();
        // Inside, away from any text.
        QVERIFY2(Near(img.pixelColor(w - 4, h - 4), fill),
                 qPrintable(img.pixelColor(w - 4, h - 4).name()));
        // The outline's right edge, where no text is; beyond it the page.
        QVERIFY2(Near(img.pixelColor(w - 2, h / 2), outline),
                 qPrintable(img.pixelColor(w - 2, h / 2).name()));
    }

    void colourSwitchOffLeavesOnlyFormulas() {
        Open(0);
        // With colour off, the currency field 6 loses its cyan while the formula field 7 keeps its
        // yellow.
        form->setFarbe(false);
        QImage plain = GrabPage(6);
        QVERIFY(
            !Near(plain.pixelColor(plain.width() - 4, plain.height() - 4), QColor(127, 255, 255)));
        QImage formula = GrabPage(7);
        QVERIFY(Near(formula.pixelColor(formula.width() - 4, formula.height() - 4),
                     QColor(255, 255, 223)));
    }

    void checkboxCrossOverNinetyPercent() {
        Open(0);
        QImage img = GrabPage(4);
        const int h = img.height();
        InkBox b = FindInk(img, Blue);
        QVERIFY(!b.empty());
        // The blue cross fills the top 90 percent of the field: for h = 20, boxBottom = int(0.9 *
        // 19) = 17, so the lowest blue row must be 15 or 16.
        const int boxBottom = static_cast<int>(0.9 * (h - 1));
        QVERIFY2(b.bottom >= boxBottom - 2 && b.bottom < boxBottom,
                 qPrintable(QString::number(b.bottom)));
        QVERIFY(b.top <= 2);
        QVERIFY(b.left <= 2 && b.right >= img.width() - 3);
        // Below the box nothing is filled.
        QVERIFY(!Near(img.pixelColor(img.width() / 2, h - 2), QColor(223, 223, 255)));
    }

    void numbersRightAlignedWhenTheFormAsks() {
        // The same value goes into form 1 field 2 and form 0 field 1; on form 1 the ink must end
        // within 6 pixels of the right edge and start past the middle.
        fx->p->SetFieldValue(1, 1, 2, "12,5");
        fx->p->SetFieldValue(0, 1, 1, "12,5");
        Open(1);
        QImage right = GrabPage(2);
        InkBox r = FindInk(right, Blue);
        QVERIFY(!r.empty());
        QVERIFY2(r.right >= right.width() - 6, qPrintable(QString::number(r.right)));
        QVERIFY2(r.left > right.width() / 2, qPrintable(QString::number(r.left)));
        // On form 0 the same number starts within 8 pixels of the left edge.
        Open(0);
        QImage left = GrabPage(1);
        InkBox l = FindInk(left, Blue);
        QVERIFY(!l.empty());
        QVERIFY(l.left < 8);
    }

    void wrappedTextCutAtBottom() {
        // Thirteen words are more than one line of field 0 on page 3 holds, so the text must wrap.
        fx->p->SetFieldValue(0, 3, 0,
                             "Wort Wort Wort Wort Wort Wort Wort Wort Wort Wort Wort Wort Wort");
        Open(0, 3);
        form->FocusControl(1);
        QImage img = GrabPage(0);
        InkBox b = FindInk(img);
        QVERIFY(!b.empty());
        // Broken at a word: the first line ends before the right edge ...
        QVERIFY(b.right < img.width() - 2);
        // ... and the second line starts inside the window and is cut by it.
        QVERIFY2(b.bottom >= img.height() - 2, qPrintable(QString::number(b.bottom)));
        // Integer arithmetic: 14 * 1024 / 640 = 14336 / 640 = 22 pixels.
        QCOMPARE(Display(0)->height(), 14 * 1024 / 640);
    }

    void ampersandDrawnAsItself() {
        fx->p->SetFieldValue(0, 3, 0, "A&B");
        Open(0, 3);
        form->FocusControl(1);
        // Had the ampersand been hidden the two texts would end at about the same place; drawn,
        // "A&B" must reach at least 5 pixels further right than "AB" in the same window.
        InkBox withAmp = FindInk(GrabPage(0));
        Display(0)->SetText("AB");
        InkBox without = FindInk(GrabPage(0));
        QVERIFY(!withAmp.empty() && !without.empty());
        QVERIFY2(withAmp.right - without.right >= 5,
                 qPrintable(QStringLiteral("%1 vs %2").arg(withAmp.right).arg(without.right)));
    }

    void pageSurroundAndImage() {
        Open(0);
        QImage page = form->canvas()->grab(QRect(0, 0, 400, 300)).toImage();
        // The top left corner shows the green surround, and a point 5 pixels inside the page image
        // origin must be white.
        QVERIFY(Near(page.pixelColor(5, 5), QColor(0, 150, 0)));
        // The sheet is white where neither image lines nor fields are.
        const PageMeasures& m = form->measures();
        QVERIFY(Near(page.pixelColor(m.originX + 5, m.pageImageOriginY() + 5), Qt::white));
        const QString shots = qEnvironmentVariable("PLAVORO_FORMPAGE_SHOTS");
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            form->grab().save(shots + QStringLiteral("/fixture.png"));
        }
    }

    // Every page of the demo form sets opens without a message, and every
    // field lies on its page. Pictures go to PLAVORO_FORMPAGE_SHOTS when set.
    void demoFormsOpenCleanly() {
        // Skips unless the demo form sets were built, with FKORRBAY.SEQ taken as the sign that
        // they are present.
        const std::string folder = FormSetFolderOf(DemoDir() + "/");
        if (folder.empty() || !QFileInfo::exists(QString::fromStdString(folder + "FKORRBAY.SEQ")))
            QSKIP("demo form sets not built");
        App().formSetFolder = folder;
        App().formFolder = DemoDir() + "/FORMULAR/";
        auto p = NewProjekt(DemoDir() + "/");
        p->name = "Demo";
        p->land = "BAY";
        p->formSetFolder = folder;
        p->katalog.Load(folder, "BAY");
        // Queues every form of sets 0 and 1 in catalogue order; SyncForms must succeed, and any
        // message it raises lands in prompter.
        for (int set : {0, 1}) {
            for (int n : p->katalog.set(set).order)
                p->AddPendingForm(set, n);
        }
        QVERIFY(p->SyncForms(ScanSource(folder, "BAY", &prompter)));
        const QString shots = qEnvironmentVariable("PLAVORO_FORMPAGE_SHOTS");
        int opened = 0;
        for (int pos = 0; pos < p->formCount(); ++pos) {
            form.reset();
            form = std::make_unique<TFormular>(*p, pos, 1, &prompter);
            form->resize(1000, 800);
            form->show();
            for (int page = 1; page <= form->pageCount(); ++page) {
                if (page > 1)
                    QVERIFY(form->GoToPage(page));
                QCOMPARE(form->page(), page);
                const PageMeasures& m = form->measures();
                // Every field window of every page must lie inside the sheet rectangle built from
                // the page width, the image origin and the orientation.
                QRectF sheet =
                    PageRect(m.W, QPointF(m.originX, m.pageImageOriginY()), form->landscape());
                for (int i = 0; i < form->controlCount(); ++i)
                    QVERIFY2(
                        sheet.contains(QRectF(Display(i)->geometry())),
                        qPrintable(
                            QStringLiteral("form %1 page %2 field %3").arg(pos).arg(page).arg(i)));
                if (!shots.isEmpty()) {
                    QDir().mkpath(shots);
                    form->grab().save(
                        QStringLiteral("%1/form%2-page%3.png").arg(shots).arg(pos).arg(page));
                }
                ++opened;
            }
        }
        // Makes sure at least one page was opened, so the test cannot pass on an empty form list.
        QVERIFY(opened > 0);
        // The window is released here, while the project p it was built from still exists.
        form.reset();
    }
};

QTEST_MAIN(RenderTest)
#include "render_test.moc"
