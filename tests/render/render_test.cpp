// The page renderer on an image: where ink lands for the fields of a small
// fixture form, checked against the placement rules.
#include "render/fixture.h"

#include "print/gfx/renderpage.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace plavoro {
namespace {

using test::kCheck;
using test::kFramed;
using test::kIdent;
using test::kMaster;
using test::kNoStamp;
using test::kNumber;
using test::kStamp;
using test::kText;

// Every render and every expected rectangle uses this one resolution, so A4 portrait is 1240
// pixels wide (a quarter of the 4960 at 600 dpi).
constexpr int kDpi = 150;

// The count of matching pixels and the smallest rectangle around them; bounds stays a null
// rectangle when nothing matches.
struct Ink {
    int count = 0;
    QRect bounds;
};

bool Dark(QRgb c) {
    // All three channels must be below 160, so the white background and the pure red stamp (red
    // channel 255) never count as dark.
    return qRed(c) < 160 && qGreen(c) < 160 && qBlue(c) < 160;
}
bool Red(QRgb c) {
    // The pure red (255, 0, 0) stamp fill passes; black text and white paper fail on the red
    // channel.
    return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80;
}

template <class Pred> Ink InkIn(const QImage& img, QRect r, Pred pred) {
    Ink ink;
    // Clipping to the image lets callers pass probes that reach past the page edge, such as one
    // left of a checkbox frame, without reading outside the pixels.
    r = r.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (pred(img.pixel(x, y))) {
                ++ink.count;
                // Uniting with a null rectangle yields the single pixel, so bounds grows to the
                // tightest box around all hits.
                ink.bounds |= QRect(x, y, 1, 1);
            }
    return ink;
}
Ink DarkIn(const QImage& img, const QRect& r) {
    return InkIn(img, r, Dark);
}

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = test::WriteRenderFormSet(dir);
        p = test::MakeRenderProject(folder);
        // The fixture form set is expected to hold exactly three forms.
        ASSERT_EQ(p->formCount(), 3);
    }

    QImage Render(int form, int page, bool landscape = false) {
        PositionFormular pf;
        // The definitions are reread on every render so the image reflects any values, pages or
        // elements the test has just added to the project.
        ReadFormDefinitions(*p, form, pf);
        RenderOptions o;
        o.landscape = landscape;
        PrinterPage pg = A4Page(kDpi, landscape);
        QImage img(pg.pageWidth, pg.pageHeight, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter painter(&img);
        // Rendering with the project's resources makes its stamp picture available, unlike the
        // margins test below, which renders with empty resources.
        RenderPage(painter, pg, *p, form, pf, page, o, RenderResources::ForProject(*p));
        painter.end();
        return img;
    }

    // The text rectangle of a defined field of the fixture.
    QRect TextRect(int index) const {
        // Default margins and portrait must match what Render uses, or the expected rectangle
        // would drift from the drawn field.
        PrinterPage pg = A4Page(kDpi, false);
        MarginBox box = ComputeMarginBox(pg, Margins{});
        test::FieldSpot s = test::Spot(index);
        // Fixture kind letters map to field kinds: 'n' to 1, 'x' and 'y' to the checkbox kind 3,
        // 's' to 11, everything else to 0.
        int kind = s.kind == 'n' ? 1 : s.kind == 'x' || s.kind == 'y' ? 3 : s.kind == 's' ? 11 : 0;
        // The definition shift is undone before placing; for kind 1 it is 20, so a number field
        // defined at x 150 is placed from 130, and the width gains 10 units.
        LRect r = PlaceFieldOnPaper(s.x - DefinitionShiftX(kind), s.y, s.breite + 10, s.hoehe, kind,
                                    box, pg, false);
        // A QRect built from two points includes both corners, so the rectangle is inset 2 pixels
        // at the top left and 3 at the bottom right of the placed field.
        return QRect(QPoint(r.l + 2, r.t + 2), QPoint(r.r - 3, r.b - 3));
    }

    void Set(int form, int index, const std::string& text) {
        // The project counts value indexes from 0.
        ASSERT_TRUE(p->SetFieldValue(form, test::FixturePage(index), index - 1, text));
    }

    // A 40 by 20 pure red PNG is embedded as the project's stamp, so the Red predicate can find it
    // and nothing else on the page.
    void GiveStamp() {
        QImage red(40, 20, QImage::Format_RGB32);
        red.fill(QColor(255, 0, 0));
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        red.save(&buf, "PNG");
        // Assigning a new list replaces any stamp the project already had.
        p->stempel = std::make_unique<GrafikListe>();
        p->stempel->name = "stempel.png";
        p->stempel->eingebettet = true;
        p->stempel->bytes = bytes.toStdString();
    }

    test::TempDir dir;
    std::string folder;
    std::unique_ptr<Projekt> p;
};

TEST_F(RenderTest, TextLandsInsideItsFieldAndNowhereElse) {
    // Only this field is filled, so every dark pixel on the page must come from its text.
    Set(0, kText, "Mustermann");
    QImage img = Render(0, 1);
    Ink all = DarkIn(img, img.rect());
    ASSERT_GT(all.count, 20);
    QRect r = TextRect(kText);
    // One pixel of slack is allowed around the inset text rectangle.
    EXPECT_TRUE(r.adjusted(-1, -1, 1, 1).contains(all.bounds))
        << "ink " << all.bounds.x() << "," << all.bounds.y() << " " << all.bounds.width() << "x"
        << all.bounds.height() << " field " << r.x() << "," << r.y() << " " << r.width() << "x"
        << r.height();
    // Left-aligned from the field's left edge.
    EXPECT_LE(all.bounds.left() - r.left(), 3);
}

TEST_F(RenderTest, NumbersAlignRightOnlyWithTheFormsFlag) {
    struct Case {
        int form;
        bool right;
    } cases[] = {{0, true}, {1, false}};
    for (const Case& c : cases) {
        Set(c.form, kNumber, "1.234,5");
        QImage img = Render(c.form, 1);
        QRect r = TextRect(kNumber);
        Ink ink = DarkIn(img, r.adjusted(-2, -2, 2, 2));
        ASSERT_GT(ink.count, 10) << "form " << c.form;
        // Equal counts mean no dark ink lies anywhere outside the field's neighbourhood.
        EXPECT_EQ(DarkIn(img, img.rect()).count, ink.count) << "form " << c.form;
        const int leftGap = ink.bounds.left() - r.left();
        const int rightGap = r.right() - ink.bounds.right();
        if (c.right) {
            EXPECT_LE(rightGap, 3);
            // Right-aligned text touches the right edge within 3 pixels and leaves a left gap more
            // than 10 pixels larger.
            EXPECT_GT(leftGap, rightGap + 10);
        } else {
            EXPECT_LE(leftGap, 3);
            EXPECT_GT(rightGap, leftGap + 10);
        }
    }
}

// kCheck fields never draw a frame, kFramed fields always do, and only the value "X" draws the
// cross; "y", "a" and empty do not.
TEST_F(RenderTest, CheckboxCrossOnlyForXAndFrameAlways) {
    struct Case {
        int index;
        const char* value;
        bool frame;
        bool cross;
    } cases[] = {
        {kCheck, "X", false, true}, {kCheck, "y", false, false}, {kCheck, "", false, false},
        {kFramed, "X", true, true}, {kFramed, "a", true, false}, {kFramed, "", true, false},
    };
    for (const Case& c : cases) {
        // A fresh project per case keeps an earlier value from showing in the next image.
        p = test::MakeRenderProject(folder);
        // An empty value is left unset rather than stored as an empty text.
        if (*c.value)
            Set(0, c.index, c.value);
        QImage img = Render(0, test::FixturePage(c.index));
        PrinterPage pg = A4Page(kDpi, false);
        QRect tr = TextRect(c.index);
        CheckboxGeometry g = ComputeCheckbox(
            LRect{tr.left(), tr.top(), tr.right() + 1, tr.bottom() + 1}, pg, 1.0, false);
        QPoint centre((g.box.l + g.box.r) / 2, (g.box.t + g.box.b) / 2);
        // A 3 by 3 probe at the box centre sees only the cross; a second one straddles the frame's
        // left edge at the same height.
        Ink middle = DarkIn(img, QRect(centre - QPoint(1, 1), QSize(3, 3)));
        Ink edge = DarkIn(img, QRect(QPoint(g.frame.l - 1, centre.y() - 1), QSize(3, 3)));
        Ink all = DarkIn(img, img.rect());
        SCOPED_TRACE(std::string("field ") + std::to_string(c.index) + " value '" + c.value + "'");
        EXPECT_EQ(middle.count > 0, c.cross);
        EXPECT_EQ(edge.count > 0, c.frame);
        // Any ink at all must come from the cross or the frame.
        EXPECT_EQ(all.count > 0, c.cross || c.frame);
    }
}

TEST_F(RenderTest, StampPictureAndFieldsWithoutStamp) {
    Set(0, kNoStamp, "Nur ohne Stempel");
    QImage without = Render(0, 1);
    EXPECT_GT(DarkIn(without, TextRect(kNoStamp)).count, 0);
    EXPECT_EQ(InkIn(without, without.rect(), Red).count, 0);

    GiveStamp();
    QImage with = Render(0, 1);
    // With a stamp, no dark ink remains anywhere, so the text of the no-stamp field is not drawn
    // at all.
    EXPECT_EQ(DarkIn(with, with.rect()).count, 0);
    Ink red = InkIn(with, with.rect(), Red);
    ASSERT_GT(red.count, 0);
    // The red picture must lie within 4 pixels of the stamp field.
    EXPECT_TRUE(TextRect(kStamp).adjusted(-4, -4, 4, 4).contains(red.bounds));
}

TEST_F(RenderTest, IdentNumberOfTheForm) {
    FormListe* f = p->FindForm(0);
    ASSERT_NE(f, nullptr);
    // An ident number of -1 prints nothing, matching the empty text the rules tests expect for -1.
    f->wert32 = -1;
    QImage none = Render(0, 1);
    EXPECT_EQ(DarkIn(none, none.rect()).count, 0);
    f->wert32 = 1234000567;
    QImage some = Render(0, 1);
    Ink ink = DarkIn(some, some.rect());
    ASSERT_GT(ink.count, 0);
    EXPECT_TRUE(TextRect(kIdent).adjusted(-1, -1, 1, 1).contains(ink.bounds));
}

TEST_F(RenderTest, MasterDataShowsInItsField) {
    // Master value 5 is expected to show in the kMaster field and nowhere else.
    ASSERT_TRUE(p->SetStammValue(5, "Bauherr GmbH"));
    QImage img = Render(0, 1);
    Ink ink = DarkIn(img, img.rect());
    ASSERT_GT(ink.count, 0);
    EXPECT_TRUE(TextRect(kMaster).adjusted(-1, -1, 1, 1).contains(ink.bounds));
}

// A kind 4 element draws only the rising diagonal from bottom left to top right, so the other two
// corners stay blank.
TEST_F(RenderTest, RisingDiagonalOfATypeFourElement) {
    GrafikElement e;
    e.art = 4;
    e.links = 100;
    e.oben = 100;
    e.rechts = 400;
    e.unten = 300;
    e.attribut = 1;
    ASSERT_TRUE(p->FindForm(0)->Page(1)->AddElement(e));
    QImage img = Render(0, 1);
    PrinterPage pg = A4Page(kDpi, false);
    MarginBox box = ComputeMarginBox(pg, Margins{});
    RenderOptions o;
    // Default options supply the same screen size that Render uses, so the expected rectangle is
    // scaled like the drawn one.
    ElementScale es = ComputeElementScale(o.screenWidth, o.screenHeight, false);
    LRect r = PlaceElementOnPaper(100, 100, 400, 300, box, es, false);
    // A 5 by 5 probe tolerates two pixels of offset from the computed point.
    auto near = [&](int x, int y) { return DarkIn(img, QRect(x - 2, y - 2, 5, 5)).count > 0; };
    EXPECT_TRUE(near(r.l, r.b));
    EXPECT_TRUE(near(r.r, r.t));
    EXPECT_TRUE(near((r.l + r.r) / 2, (r.t + r.b) / 2));
    EXPECT_FALSE(near(r.l, r.t));
    EXPECT_FALSE(near(r.r, r.b));
}

TEST_F(RenderTest, ExplanationPageShowsOnlyItsBackground) {
    FormListe* f = p->FindForm(0);
    ASSERT_TRUE(f->AddPage());
    GrafikElement e;
    e.art = 5;
    e.links = 100;
    e.oben = 100;
    e.rechts = 400;
    e.unten = 300;
    FeldArray extra;
    extra.feldMarke = -1;
    extra.frei = 0;
    extra.x = 400;
    extra.y = 400;
    extra.breite = 900;
    extra.hoehe = 460;
    extra.SetWert("Zusatz");
    // Page 3 lies beyond the form's two defined pages.
    ASSERT_EQ(f->pageCount(), 3);
    // Page 1 and the added page 3 get the same element and extra field, so any difference in ink
    // comes from the page alone.
    for (int page : {1, 3}) {
        ASSERT_TRUE(f->Page(page)->AddElement(e));
        ASSERT_TRUE(f->Page(page)->AddExtraField(extra));
    }
    QImage one = Render(0, 1);
    QImage three = Render(0, 3);
    // Page 1 must show at least the element and the extra field, while page 3 stays empty.
    EXPECT_GT(DarkIn(one, one.rect()).count, 100);
    EXPECT_EQ(DarkIn(three, three.rect()).count, 0);
}

TEST_F(RenderTest, FieldsFollowTheMargins) {
    Set(0, kText, "Rand");
    QImage img = Render(0, 1);
    Ink a = DarkIn(img, img.rect());
    ASSERT_GT(a.count, 0);
    PositionFormular pf;
    ReadFormDefinitions(*p, 0, pf);
    RenderOptions o;
    o.margins.left = 3.6; // 2 cm more
    PrinterPage pg = A4Page(kDpi, false);
    QImage moved(pg.pageWidth, pg.pageHeight, QImage::Format_RGB32);
    moved.fill(Qt::white);
    {
        QPainter painter(&moved);
        RenderPage(painter, pg, *p, 0, pf, 1, o, RenderResources{});
    }
    Ink b = DarkIn(moved, moved.rect());
    ASSERT_GT(b.count, 0);
    // The box moves right by 2 cm and narrows, so the field starts further right.
    EXPECT_GT(b.bounds.left() - a.bounds.left(), 2 * kDpi / 2.54 * 0.5);
}

} // namespace
} // namespace plavoro
