/*
 * Checks the screen geometry of form pages. PageMeasures, computed from screen width and zoom,
 * feed PlaceDefinedField and PlaceUserField, which turn layout units into pixel rectangles. The
 * PixelToLayout, PixelToWidthCode and PixelToHeight functions must undo those placements. A value
 * record passed with a definition may override its kind or its place, and landscape pages add a
 * fixed shift. Further tests cover the paper placement of moved fields, scroll bar units, and tab
 * order, both stored and built click by click with TabOrderNumbering.
 */
#include "catalogue/feldpos.h"
#include "formfill/pagelayout.h"
#include "formfill/renderrules.h"
#include "project/projekt.h"

#include <gtest/gtest.h>

using namespace plavoro;

namespace {
// Builds a page-1 definition from plain ints; each value is narrowed to its member's type, so
// callers must keep to the int16_t and uint8_t ranges.
FeldDef Def(int x, int y, int hoehe, int art, int breite, int stamm = 0) {
    FeldDef d;
    d.x = static_cast<int16_t>(x);
    d.y = static_cast<int16_t>(y);
    d.hoehe = static_cast<int16_t>(hoehe);
    d.art = static_cast<uint8_t>(art);
    d.breite = static_cast<int16_t>(breite);
    d.stammNr = static_cast<int16_t>(stamm);
    d.seite = 1;
    return d;
}
// Only screen width and graphics zoom are set; every other layout setting keeps its default.
LayoutSettings Settings(int screen, int zoom) {
    LayoutSettings s;
    s.screenWidth = screen;
    s.zoomGrafik = zoom;
    return s;
}
} // namespace

TEST(PageLayout, MeasuresFromScreenAndZoom) {
    // At width 1024 and zoom 100 the scale is 1.28, and the standard height is 14 * 1024 / 640 =
    // 22.4, truncated to 22, plus one, giving 23. The standard box stays at 22.
    PageMeasures m = PageMeasures::Compute(1024, 100);
    EXPECT_EQ(m.W, 1024);
    EXPECT_EQ(m.H, 768);
    EXPECT_DOUBLE_EQ(m.scale, 1.28);
    EXPECT_EQ(m.stdHeight, 23);
    EXPECT_EQ(m.stdBox, 22);
    EXPECT_EQ(m.originX, 51);
    EXPECT_EQ(m.originY, 48); // 768 * 1.5134 * 25 / 600 = 48.43
    // The page image starts one pixel above the field origin.
    EXPECT_EQ(m.pageImageOriginY(), 47);

    // Zoom scales the screen width first: 1280 * 90 / 100 = 1152. The standard height then follows
    // from that W: 25 + 1 = 26.
    PageMeasures z = PageMeasures::Compute(1280, 90);
    EXPECT_EQ(z.W, 1152);
    EXPECT_EQ(z.stdHeight, 14 * 1152 / 640 + 1);
}

TEST(PageLayout, DefinitionAtOffsetsSitsAtPageOrigin) {
    LayoutSettings s = Settings(1024, 100);
    PageMeasures m = PageMeasures::Compute(s);
    // A text definition at layout point (140, 54) lands exactly on the page origin. Its pixel
    // width uses the width code less 3: 307 * 1.28 = 392.96, truncated to 392. Its height is 14 *
    // 1024 / 640 = 22.
    FieldPlacement p =
        PlaceDefinedField(Def(140, 54, 14, kArtText, 310), nullptr, m, s, false, false);
    EXPECT_EQ(p.rect.x, m.originX);
    EXPECT_EQ(p.rect.y, m.originY);
    EXPECT_EQ(p.rect.w, static_cast<int>(1.28 * 307));
    EXPECT_EQ(p.rect.h, 14 * 1024 / 640);
    EXPECT_EQ(p.limit, 31);

    // Landscape pages shift by 110 across and -117 down (from +4).
    FieldPlacement l =
        PlaceDefinedField(Def(140, 54, 14, kArtText, 310), nullptr, m, s, true, false);
    // 110 / (2.85 / 1.28) is about 49.4; adding 51 gives 100.
    EXPECT_EQ(l.rect.x, static_cast<int>(110 / (2.85 / 1.28) + m.originX));
    // -117 / 2.2266 is about -52.5; adding 48 gives -4.5. The static_cast truncates this toward
    // zero to -4, so the expected y lies above the page origin.
    EXPECT_EQ(l.rect.y, static_cast<int>(-117 / (2.85 / 1.28) + m.originY));
}

TEST(PageLayout, SizeByKindInForce) {
    LayoutSettings s = Settings(1024, 100);
    PageMeasures m = PageMeasures::Compute(s);
    // Each case gives the kind, width code, height and master number, whether the small variant is
    // asked for, and the expected pixel width and height.
    struct Case {
        int art, breite, hoehe, stamm;
        bool small;
        int w, h;
    } cases[] = {
        {kArtNumber, 200, 40, 0, false, static_cast<int>(1.28 * 197), 23},
        {kArtCurrencyInt, 200, 40, 0, false, static_cast<int>(1.28 * 197), 23},
        {kArtCheckbox, 20, 14, 0, false, 22, 23},
        {kArtCheckbox, 20, 14, 0, true, 16, 17},
        // Dates use the full width; with master data at least six boxes.
        {kArtDatum, 100, 14, 0, false, 128, 22},
        {kArtDatum, 50, 30, 7, false, 132, 23},
        {kArtTagesdatum, 200, 30, 7, false, 256, 23},
        {kArtText, 500, 60, 0, false, static_cast<int>(1.28 * 497), 96},
    };
    // Number and integer currency fields keep the standard height 23 whatever hoehe says.
    // Checkboxes take the box size: 22 by 23, or 16 by 17 when small. A date without master data
    // is 1.28 * 100 = 128 wide and takes its height from hoehe 14. With master number 7, a width
    // of 50 widens to six boxes, 6 * 22 = 132. A text of height 60 becomes 60 * 1024 / 640 = 96
    // pixels high.
    for (const Case& c : cases) {
        // All cases share one loop, so the trace names the failing kind and width.
        SCOPED_TRACE(testing::Message() << "kind " << c.art << " breite " << c.breite);
        FieldPlacement p = PlaceDefinedField(Def(300, 300, c.hoehe, c.art, c.breite, c.stamm),
                                             nullptr, m, s, false, c.small);
        EXPECT_EQ(p.rect.w, c.w);
        EXPECT_EQ(p.rect.h, c.h);
    }
}

TEST(PageLayout, ValueRecordOverridesKindAndPlace) {
    LayoutSettings s = Settings(1024, 100);
    PageMeasures m = PageMeasures::Compute(s);
    FeldArray rec;
    // artGesetzt makes the record's own kind win, so the checkbox definition is placed as text.
    // Its width is 1.28 * 100 * 0.9 = 115.2, truncated to 115.
    rec.artGesetzt = 1;
    rec.art = kArtText;
    // A checkbox definition shown as text keeps 0.9 of its width.
    FieldPlacement p =
        PlaceDefinedField(Def(300, 300, 14, kArtCheckbox, 103), &rec, m, s, false, false);
    EXPECT_EQ(p.kind, kArtText);
    EXPECT_EQ(p.rect.w, static_cast<int>(1.28 * 100 * 0.9));

    // A moved field stands where a definition at its stored place would.
    rec.artGesetzt = 0;
    // verschoben makes the record's x and y replace the definition's place, so the definition's
    // own 300/300 is ignored.
    rec.verschoben = 1;
    rec.x = 394;
    rec.y = 788;
    p = PlaceDefinedField(Def(300, 300, 14, kArtText, 103), &rec, m, s, false, false);
    FieldPlacement there =
        PlaceDefinedField(Def(394, 788, 14, kArtText, 103), nullptr, m, s, false, false);
    EXPECT_EQ(p.rect, there.rect);
    EXPECT_EQ(p.rect.x, 165); // (394 - 140) / (2.85 / 1.28) + 51
    EXPECT_EQ(p.rect.y, 377); // (788 - 58 + 4) / (2.85 / 1.28) + 48
}

TEST(PageLayout, PixelToLayoutIsTheExactInverse) {
    struct Case {
        int screen, zoom;
        bool landscape;
    };
    for (Case c : {Case{1024, 100, false}, Case{1024, 100, true}, Case{800, 90, false},
                   Case{1920, 90, false}, Case{2560, 100, true}, Case{640, 50, false}}) {
        SCOPED_TRACE(testing::Message() << c.screen << " " << c.zoom << " " << c.landscape);
        LayoutSettings s = Settings(c.screen, c.zoom);
        PageMeasures m = PageMeasures::Compute(s);
        // Pixels from 1 up to W in steps of 7 are mapped to layout units and back on both axes.
        // The same pixel value serves as both x and y.
        for (int px = 1; px < m.W; px += 7) {
            int ux = PixelToLayoutX(px, m, s, c.landscape);
            int uy = PixelToLayoutY(px, m, s, c.landscape);
            // One layout unit is smaller than a pixel up to W = 2280: every
            // pixel has a layout value, and the smallest one is taken.
            if (m.scale < 2.85) {
                // The round trip must be exact, and one unit less must land on an earlier pixel,
                // which shows that ux is the smallest unit for px.
                EXPECT_EQ(LayoutToPixelX(ux, m, s, c.landscape), px);
                EXPECT_EQ(LayoutToPixelY(uy, m, s, c.landscape), px);
                EXPECT_LT(LayoutToPixelX(ux - 1, m, s, c.landscape), px);
            } else {
                // Above W = 2280, as in the 2560 case, some pixels have no layout unit of their
                // own, so a one-pixel miss is allowed.
                EXPECT_NEAR(LayoutToPixelX(ux, m, s, c.landscape), px, 1);
            }
        }
    }
}

TEST(PageLayout, SizeBackToWidthCodeAndHeight) {
    LayoutSettings s = Settings(1024, 100);
    PageMeasures m = PageMeasures::Compute(s);
    // Each kind and width code is placed with height 40 and converted back. The width returns as
    // the width code less 10, within one; the height returns exactly.
    for (int art : {int(kArtText), int(kArtDatum), int(kArtFree)})
        for (int breite : {20, 110, 300, 510}) {
            FieldPlacement p =
                PlaceDefinedField(Def(300, 300, 40, art, breite), nullptr, m, s, false, false);
            EXPECT_NEAR(PixelToWidthCode(p.rect.w, art, m, s), breite - 10, 1)
                << art << " " << breite;
            EXPECT_EQ(PixelToHeight(p.rect.h, m), 40);
        }
}

// A field dropped on screen next to another field's left edge is printed
// next to it as well: moved places are layout units on screen and on paper.
TEST(PageLayout, MovedFieldPrintsWhereItWasDropped) {
    for (bool landscape : {false, true}) {
        LayoutSettings s = Settings(1280, 90);
        PageMeasures m = PageMeasures::Compute(s);
        FeldDef anchor = Def(900, 1400, 14, kArtText, 200);
        FieldPlacement a = PlaceDefinedField(anchor, nullptr, m, s, landscape, false);
        FeldArray rec;
        rec.verschoben = 1;
        // The moved record stores the layout point read back from the anchor's pixels, just as a
        // drop on the anchor's corner would.
        rec.x = static_cast<int16_t>(PixelToLayoutX(a.rect.x, m, s, landscape));
        rec.y = static_cast<int16_t>(PixelToLayoutY(a.rect.y, m, s, landscape));
        FieldPlacement b =
            PlaceDefinedField(Def(200, 200, 14, kArtText, 200), &rec, m, s, landscape, false);
        EXPECT_EQ(b.rect.x, a.rect.x);
        EXPECT_EQ(b.rect.y, a.rect.y);

        // Paper placement works from layout units directly, so the only difference left is the
        // rounding from the pixel round trip.
        PrinterPage pg = A4Page(300, landscape);
        MarginBox box = ComputeMarginBox(pg, EffectiveMargins(Margins{}, landscape));
        LRect pa = PlaceFieldOnPaper(anchor.x, anchor.y, 200, 14, kArtText, box, pg, landscape);
        LRect pb = PlaceFieldOnPaper(rec.x, rec.y, 200, 14, kArtText, box, pg, landscape);
        // Within the one or two layout units a screen pixel spans.
        EXPECT_NEAR(pb.l, pa.l, 3) << landscape;
        EXPECT_NEAR(pb.t, pa.t, 3) << landscape;
    }
}

TEST(PageLayout, UserFieldFromItsEdges) {
    LayoutSettings s = Settings(1024, 100);
    PageMeasures m = PageMeasures::Compute(s);
    FeldArray rec;
    rec.art = kArtText;
    rec.x = 140;
    rec.y = 54;
    rec.breite = 140 + 285; // 128 pixels further right
    rec.hoehe = 54 + 10;    // shorter than a standard field
    // PlaceUserField reads breite and hoehe as right and bottom edges. A 10-unit height is below
    // standard, so the field is raised to stdHeight.
    FieldPlacement p = PlaceUserField(rec, m, s, false);
    EXPECT_EQ(p.rect.x, m.originX);
    EXPECT_EQ(p.rect.y, m.originY);
    EXPECT_NEAR(p.rect.w, 128, 1);
    EXPECT_EQ(p.rect.h, m.stdHeight);
    // The inverse conversion lands on the same layout point.
    EXPECT_EQ(PixelToLayoutX(p.rect.x, m, s, false), 140);
    // 20 pixels down is 20 * 2.2266, about 44.5 layout units, hence 54 + 44 within 3.
    EXPECT_NEAR(PixelToLayoutY(p.rect.y + 20, m, s, false), 54 + 44, 3);
}

TEST(PageLayout, ScrollerUnits) {
    // At 1024 in portrait, integer division gives vUnit = 7488 / 2000 + 2 = 3 + 2 = 5 and vRange =
    // (982 + 184) / 5 = 233. Landscape keeps two thirds of that, 155.
    ScrollMeasures sm = ScrollMeasures::Compute(1024, false);
    EXPECT_EQ(sm.hUnit, 19);
    EXPECT_EQ(sm.hRange, 51);
    EXPECT_EQ(sm.vUnit, (12 * 1024 - 4800) / 2000 + 2);
    EXPECT_EQ(sm.vRange, ((3150 * 1024 - 1260000) / 2000 + 184) / sm.vUnit);
    EXPECT_EQ(ScrollMeasures::Compute(1024, true).vRange, sm.vRange * 2 / 3);
}

TEST(TabOrder, StoredOrderAndIndexOrder) {
    std::vector<TabEintrag> none;
    // With no stored order, the next field is index + 1 while it stays below the count of 3. Going
    // backwards from 0 gives -1.
    EXPECT_EQ(NextInTabOrder(0, 3, true, none), 1);
    EXPECT_EQ(NextInTabOrder(2, 3, true, none), -1);
    EXPECT_EQ(NextInTabOrder(0, 3, false, none), -1);

    // Only the first three entries are set, listing fields 2, 0, 1. Forward steps follow that list
    // and the last entry has no successor. Backward from the first entry gives -1, and backward
    // from field 1 gives field 0.
    std::vector<TabEintrag> order(kTabEntries);
    order[0].feld = 2;
    order[1].feld = 0;
    order[2].feld = 1;
    EXPECT_EQ(NextInTabOrder(2, 3, true, order), 0);
    EXPECT_EQ(NextInTabOrder(0, 3, true, order), 1);
    EXPECT_EQ(NextInTabOrder(1, 3, true, order), -1);
    EXPECT_EQ(NextInTabOrder(2, 3, false, order), -1);
    EXPECT_EQ(NextInTabOrder(1, 3, false, order), 0);
}

TEST(TabOrder, ClicksNumberInClickOrder) {
    // numbers() is indexed by field. Clicking 3 then 1 gives those fields numbers 0 and 1, and the
    // unplaced fields 0 and 2 take 2 and 3 in their old order. Order() lists fields by number, and
    // next() is one more than the count placed so far.
    TabOrderNumbering n;
    n.Start({0, 1, 2, 3});
    n.Click(3);
    n.Click(1);
    EXPECT_EQ(n.numbers(), (std::vector<int>{2, 1, 3, 0}));
    EXPECT_TRUE(n.placed(3));
    EXPECT_TRUE(n.placed(1));
    EXPECT_FALSE(n.placed(0));
    n.Click(1); // already placed: nothing happens
    EXPECT_EQ(n.next(), 3);
    n.Click(2);
    n.Click(0);
    EXPECT_EQ(n.Order(), (std::vector<int>{3, 1, 2, 0}));
}

TEST(TabOrder, RightClickPlacesEverythingBefore) {
    TabOrderNumbering n;
    // RightClick on field 2 places it and every field before it, so next() reaches 4. The later
    // click then moves field 4 in front of field 3.
    n.Start({0, 1, 2, 3, 4});
    n.RightClick(2);
    EXPECT_TRUE(n.placed(0));
    EXPECT_TRUE(n.placed(1));
    EXPECT_TRUE(n.placed(2));
    EXPECT_FALSE(n.placed(3));
    EXPECT_EQ(n.next(), 4);
    n.Click(4); // becomes number 3, the old 3 moves to 4
    EXPECT_EQ(n.Order(), (std::vector<int>{0, 1, 2, 4, 3}));
}
