// Placement rules of the printed page, checked at chosen points.
#include "formfill/renderrules.h"
#include "survey/ident.h"

#include <gtest/gtest.h>

namespace plavoro {
namespace {

// Margins in centimetres, in the order left, right, top, bottom, as the expectations below show:
// left 1.6 and right 0.7 take 2.3 from the width, top and bottom 0.9 each take 1.8 from the
// height.
const Margins kStd{1.6, 0.7, 0.9, 0.9};

TEST(MarginBox, A4PortraitAt600Dpi) {
    PrinterPage pg = A4Page(600, false);
    // Widths and heights truncate: 21 cm at 600 dpi is 4960.6 pixels and gives 4960, 29.7 cm gives
    // 7015.
    EXPECT_EQ(pg.pageWidth, 4960);
    EXPECT_EQ(pg.pageHeight, 7015);
    MarginBox b = ComputeMarginBox(pg, EffectiveMargins(kStd, false));
    // 600 * 1.6 / 2.54 = 377.95, so the box starts at x 377; the top is 212 and the box is 4416 by
    // 6589 pixels.
    EXPECT_EQ(b.x, static_cast<int>(600 * 1.6 / 2.54));
    EXPECT_EQ(b.y, static_cast<int>(600 * 0.9 / 2.54));
    EXPECT_EQ(b.W, static_cast<int>(4960 - 600 * 2.3 / 2.54));
    EXPECT_EQ(b.H, static_cast<int>(7015 - 600 * 1.8 / 2.54));
}

TEST(MarginBox, LandscapeTurnsTheMarginsAndTheSheet) {
    Margins m{1.0, 2.0, 3.0, 4.0};
    // Turning the sheet moves bottom to left, top to right, left to top and right to bottom.
    Margins e = EffectiveMargins(m, true);
    EXPECT_DOUBLE_EQ(e.left, 4.0);
    EXPECT_DOUBLE_EQ(e.right, 3.0);
    EXPECT_DOUBLE_EQ(e.top, 1.0);
    EXPECT_DOUBLE_EQ(e.bottom, 2.0);
    PrinterPage pg = A4Page(600, true);
    EXPECT_EQ(pg.pageWidth, 7015);
    EXPECT_EQ(pg.pageHeight, 4960);
    // The printable offset moves the box towards the corner.
    pg.offsetX = 50;
    pg.offsetY = 20;
    MarginBox b = ComputeMarginBox(pg, e);
    // 600 * 4.0 / 2.54 = 944.9, minus the offset of 50, truncates to 894.
    EXPECT_EQ(b.x, static_cast<int>(600 * 4.0 / 2.54 - 50));
    EXPECT_EQ(b.y, static_cast<int>(600 * 1.0 / 2.54 - 20));
}

TEST(FieldPlacement, OriginLandsOnTheBoxEdge) {
    PrinterPage pg = A4Page(600, false);
    MarginBox b = ComputeMarginBox(pg, kStd);
    LRect r = PlaceFieldOnPaper(134, 58, 50, 14, 0, b, pg, false);
    EXPECT_EQ(r.l, b.x);
    // With this box, four layout units are 4 * 6589 / 3343 = 7 pixels in integer division.
    EXPECT_EQ(r.t, b.y + 4 * b.H / 3343);
    EXPECT_GT(r.t, b.y); // four layout units are several device pixels
}

TEST(FieldPlacement, WidthAndHeightByKind) {
    PrinterPage pg = A4Page(600, false);
    MarginBox b = ComputeMarginBox(pg, kStd);
    LRect text = PlaceFieldOnPaper(300, 400, 50, 14, 0, b, pg, false);
    // 153 units give 153 * 4416 / 2368 = 285 pixels; the height truncates 14 * 1.24 = 17.36 to 17
    // before scaling, which gives 51 * 6589 / 3494 = 96.
    EXPECT_EQ(text.width(), (50 * 3 + 3) * b.W / 2368);
    EXPECT_EQ(text.height(), static_cast<int>(14 * 1.24) * 3 * b.H / 3494);
    // Checkboxes keep the height unscaled by 1.24.
    LRect box = PlaceFieldOnPaper(300, 400, 50, 14, 3, b, pg, false);
    // A checkbox is 42 * 6589 / 3494 = 79 pixels tall.
    EXPECT_EQ(box.height(), 14 * 3 * b.H / 3494);
    // Kinds 1 and 10 shift definitions by 20 units, kind 11 by 11, kinds 0 and 3 not at all.
    EXPECT_EQ(DefinitionShiftX(1), 20);
    EXPECT_EQ(DefinitionShiftX(10), 20);
    EXPECT_EQ(DefinitionShiftX(11), 11);
    EXPECT_EQ(DefinitionShiftX(0), 0);
    EXPECT_EQ(DefinitionShiftX(3), 0);
}

TEST(FieldPlacement, LandscapeShiftsAndScales) {
    PrinterPage pg = A4Page(600, true);
    MarginBox b = ComputeMarginBox(pg, EffectiveMargins(kStd, true));
    LRect r = PlaceFieldOnPaper(134, 58, 50, 14, 0, b, pg, true);
    // Both steps truncate to int, first on the doubled layout value and again after dividing by
    // the doubled unit count.
    int x = static_cast<int>(static_cast<int>(110 * 2) * b.W / (2224 * 2.0));
    int y = static_cast<int>(static_cast<int>(-113 * 2) * b.H / (3343 * 2.0));
    // The landscape result is then scaled by 100/141 across and by 1.5 down before the box origin
    // is added.
    EXPECT_EQ(r.l, static_cast<int>(x * 100.0 / 141) + b.x);
    EXPECT_EQ(r.t, static_cast<int>(y * 1.5) + b.y);
}

TEST(Fonts, DefaultFieldFontOnA4At600Dpi) {
    // -13 becomes -47 and -20 becomes -72 for printing; -47 in a box 4416 wide becomes -73 on the
    // device, and the preview enlarges that to -83.
    EXPECT_EQ(PrintFieldFontHeight(-13), -47);
    EXPECT_EQ(PrintFieldFontHeight(-20), -72);
    PrinterPage pg = A4Page(600, false);
    MarginBox b = ComputeMarginBox(pg, kStd);
    EXPECT_EQ(DeviceFontHeight(-47, b.W), -73);
    // An own font of the configured default height prints like the default.
    EXPECT_EQ(DeviceOwnFontHeight(-13, b.W), DeviceFontHeight(-47, b.W));
    EXPECT_EQ(PreviewEnlarged(-73), -83);
}

TEST(IdentNumbers, FormatPerState) {
    struct Case {
        const char* state;
        long n;
        const char* text;
    } cases[] = {
        {"RLP", 1234000567, "1234-000567"},
        {"SAN", 1234000567, "1234-000567"},
        {"NSA", 1234000567, "1234 000567"},
        {"HES", 1234000567, "1234000567"},
        {"SAC", 1234000567, "1234000567"},
        {"SWH", 1234000567, "1234000567"},
        {"RLP", 1234567, "0001-234567"},
        {"HES", -1, ""},
        {"NSA", -1, ""},
        {"BAY", 42, "0000000042"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IdentText(c.state, c.n), c.text) << c.state << " " << c.n;
}

TEST(Checkbox, BoxFrameAndCross) {
    PrinterPage pg = A4Page(600, false);
    LRect text{1000, 2000, 1100, 2060};
    // From the text rectangle 1000..1100 by 2000..2060, shrinking by one gives 1001..1099, and 0.6
    // of the 98 pixel width is 58.8, truncated to 58, so the box is 995..1053 by 2005..2063.
    CheckboxGeometry g = ComputeCheckbox(text, pg, 1.0, false);
    // Shrunk by one, 0.6 of the width, 6 pixels left and 4 down at 600 dpi.
    EXPECT_EQ(g.box, (LRect{1001 - 6, 2001 + 4, 1001 + 58 - 6, 2059 + 4}));
    EXPECT_EQ(g.pen, 6);
    // The frame lies 16 pixels outside the box on every side.
    EXPECT_EQ(g.frame, (LRect{g.box.l - 16, g.box.t - 16, g.box.r + 16, g.box.b + 16}));
    EXPECT_EQ(g.cross, g.box);

    // With the last flag set the cross is narrowed horizontally by 0.995 (995 becomes 990) and
    // divided vertically (2005 / 1.0035 = 1998.007 becomes 1998).
    CheckboxGeometry s = ComputeCheckbox(text, pg, 1.0035, true);
    EXPECT_EQ(s.cross.l, static_cast<int>(g.box.l * 0.995));
    EXPECT_EQ(s.cross.r, static_cast<int>(g.box.r * 0.995));
    EXPECT_EQ(s.cross.t, static_cast<int>(g.box.t / 1.0035));
    EXPECT_EQ(s.cross.b, static_cast<int>(g.box.b / 1.0035));
    EXPECT_LT(s.cross.t, g.box.t);
}

TEST(Checkbox, CrossDivisorByStateAndVersionFolder) {
    // Only BAY with 9.80 and NSA with 9.50 use 1.0035; BAY with 9.40 or an empty folder, and HES
    // with 9.80, keep 1.0.
    EXPECT_DOUBLE_EQ(CrossVerticalDivisor("BAY", "9.80"), 1.0035);
    EXPECT_DOUBLE_EQ(CrossVerticalDivisor("NSA", "9.50"), 1.0035);
    EXPECT_DOUBLE_EQ(CrossVerticalDivisor("BAY", "9.40"), 1.0);
    EXPECT_DOUBLE_EQ(CrossVerticalDivisor("BAY", ""), 1.0);
    EXPECT_DOUBLE_EQ(CrossVerticalDivisor("HES", "9.80"), 1.0);
}

TEST(AddedFields, PlacementWithCorrections) {
    PrinterPage pg = A4Page(600, false);
    MarginBox b = ComputeMarginBox(pg, kStd);
    LRect r = PlaceAddedFieldOnPaper(134, 58, 634, 158, b, pg, false, false);
    // With a box origin of 377 by 212, the left edge is 377 * 14.5 / 14.6 = 374.4, giving 374, and
    // the top is 208 * 1.01787 + 1 = 212.7, giving 212.
    EXPECT_EQ(r.l, static_cast<int>(b.x * 14.5 / 14.6));
    EXPECT_EQ(r.t, static_cast<int>(static_cast<int>(b.y * 22.65 / 23) * 1.017872340425 + 1));
    int w = static_cast<int>(1000 * b.W / 4448.0);
    int h = static_cast<int>(200 * b.H / 6686.0);
    // Right and bottom are inclusive, so each lies one pixel before origin plus size: 992 wide and
    // 197 tall here.
    EXPECT_EQ(r.r, r.l + w - 1);
    EXPECT_EQ(r.b, r.t + h - 1);
    // Landscape in the preview moves it up less than on paper.
    PrinterPage lp = A4Page(600, true);
    MarginBox lb = ComputeMarginBox(lp, EffectiveMargins(kStd, true));
    LRect paper = PlaceAddedFieldOnPaper(400, 400, 800, 500, lb, lp, true, false);
    LRect preview = PlaceAddedFieldOnPaper(400, 400, 800, 500, lb, lp, true, true);
    EXPECT_LT(paper.t, preview.t);
}

TEST(Elements, RectangleAndPenOnTheReferenceScreen) {
    ElementScale es = ComputeElementScale(1000, 750, false);
    // A 1000 by 750 screen gives a 980 by 1490 page, and scales 784 and 1192; landscape swaps the
    // page sides.
    EXPECT_EQ(es.pageW, 980);
    EXPECT_EQ(es.pageH, 1490);
    EXPECT_DOUBLE_EQ(es.sx, 980 * 800 / 1000.0);
    EXPECT_DOUBLE_EQ(es.sy, 1490 * 600 / 750.0);
    ElementScale land = ComputeElementScale(1000, 750, true);
    EXPECT_EQ(land.pageW, 1490);
    EXPECT_EQ(land.pageH, 980);

    PrinterPage pg = A4Page(600, false);
    MarginBox b = ComputeMarginBox(pg, kStd);
    LRect r = PlaceElementOnPaper(100, 200, 300, 400, b, es, false);
    EXPECT_EQ(r.l, static_cast<int>(100 * b.W / es.sx + b.x));
    // The vertical position carries an extra factor of 1.018.
    EXPECT_EQ(r.t, static_cast<int>(1.018 * 200 * b.H / es.sy + b.y));
    EXPECT_EQ(r.r, static_cast<int>(300 * b.W / es.sx + b.x));
    // A zero pen still draws one pixel wide; width 2 rounds 2 * 4416 / 784 = 11.27 to 11.
    EXPECT_EQ(ElementPenWidth(0, b, es), 1);
    EXPECT_EQ(ElementPenWidth(2, b, es), static_cast<int>(2 * b.W / es.sx + 0.5));
    // A missing screen size does not divide by zero.
    ElementScale none = ComputeElementScale(0, 0, false);
    EXPECT_GT(none.sx, 0);
    EXPECT_GT(none.sy, 0);
}

} // namespace
} // namespace plavoro
