// The arithmetic of design mode: units of the property dialogs and the rules
// the dialogs apply to elements and fields.
#include "formfill/designmodel.h"
#include "project/projekt.h"

#include <gtest/gtest.h>

using namespace plavoro;

namespace {

// A page shown 784 pixels wide and 1200 high at (40, 30), one pixel per
// layout unit, with the default margins.
UnitFrame Frame(bool pixel) {
    UnitFrame f;
    f.x = AxisMap{1.0, 40};
    f.y = AxisMap{1.0, 30};
    f.pageLeft = 40;
    f.pageTop = 30;
    f.pageWidth = 784;
    f.pageHeight = 1200;
    f.SetMargins(1.6, 0.7, 0.9, 0.9, false);
    f.pixel = pixel;
    return f;
}

using Axis = UnitFrame::Axis;

TEST(UnitFrame, ShowsCentimetresOfThePrintableAreaOrPixels) {
    struct Case {
        bool pixel;
        int units;
        Axis axis;
        bool position;
        const char* shown;
    } cases[] = {
        // 392 of 784 units: half of 18.7 cm, plus the left margin for a position.
        {false, 392, Axis::X, true, "10.95"},
        {false, 392, Axis::X, false, "9.35"},
        // 600 of 1200 units: half of 27.9 cm, plus the top margin.
        {false, 600, Axis::Y, true, "14.85"},
        {false, 0, Axis::Y, true, "0.90"},
        // Pixels: a position adds the offset of the printable area.
        {true, 392, Axis::X, true, "432"},
        {true, 392, Axis::X, false, "392"},
        {true, 10, Axis::Y, true, "40"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Frame(c.pixel).Show(c.units, c.axis, c.position), c.shown)
            << c.units << (c.pixel ? " px" : " cm");
    }
}

TEST(UnitFrame, EnteredValuesComeBackToTheSameUnits) {
    for (bool pixel : {false, true})
        for (Axis axis : {Axis::X, Axis::Y})
            for (bool position : {false, true})
                for (int u : {0, 1, 7, 100, 391, 783}) {
                    const UnitFrame f = Frame(pixel);
                    int back = -1;
                    ASSERT_TRUE(f.Parse(f.Show(u, axis, position), axis, position, back));
                    EXPECT_EQ(back, u) << pixel << position << u;
                }
    int v = 5;
    EXPECT_FALSE(Frame(false).Parse("abc", Axis::X, true, v));
    EXPECT_FALSE(Frame(false).Parse("", Axis::X, true, v));
    EXPECT_FALSE(Frame(false).Parse("1e9", Axis::X, true, v));
    EXPECT_EQ(v, 5);
    // A decimal comma is read as well.
    ASSERT_TRUE(Frame(false).Parse("10,95", Axis::X, true, v));
    EXPECT_EQ(v, 392);
}

TEST(NormalizeElement, LinesKeepOnlyTheirOwnExtent) {
    struct Case {
        int art;
        int l, t, r, b, strength;
        int el, et, er, eb, estrength;
    } cases[] = {
        // A horizontal line drawn diagonally has no height, a vertical one no width.
        {kGrafHLine, 10, 20, 110, 80, 1, 10, 20, 110, 20, 1},
        {kGrafVLine, 10, 20, 110, 80, 3, 10, 20, 10, 80, 3},
        // Slanted lines and rectangles keep both; edges come in order.
        {kGrafLineDown, 110, 80, 10, 20, 2, 10, 20, 110, 80, 2},
        {kGrafRect, 10, 20, 110, 80, 0, 10, 20, 110, 80, 1},
        {kGrafRect, 10, 20, 110, 80, 11, 10, 20, 110, 80, 10},
        {kGrafText, 10, 20, 110, 80, 1, 10, 20, 110, 80, 0},
    };
    for (const Case& c : cases) {
        GrafikElement e;
        e.art = static_cast<uint8_t>(c.art);
        e.links = static_cast<int16_t>(c.l);
        e.oben = static_cast<int16_t>(c.t);
        e.rechts = static_cast<int16_t>(c.r);
        e.unten = static_cast<int16_t>(c.b);
        e.attribut = static_cast<uint8_t>(c.strength);
        NormalizeElement(e);
        EXPECT_EQ(e.links, c.el) << c.art;
        EXPECT_EQ(e.oben, c.et) << c.art;
        EXPECT_EQ(e.rechts, c.er) << c.art;
        EXPECT_EQ(e.unten, c.eb) << c.art;
        EXPECT_EQ(e.attribut, c.estrength) << c.art;
    }
}

TEST(FieldRules, SizesByKindAndLine) {
    const int line = 20, minW = 20;
    struct Case {
        int kind;
        bool single;
        int w, h;
        int ew, eh;
    } cases[] = {
        {kArtText, true, 200, 90, 200, 20},  // single line: one line high
        {kArtText, false, 200, 90, 200, 90}, // multi-line keeps its height
        {kArtText, false, 5, 5, 20, 20},     // at least one line and the minimum width
        {kArtDatum, true, 50, 20, 120, 20},  // dates six minimum widths
        {kArtTagesdatum, true, 300, 20, 300, 20},
        {kArtCheckbox, false, 300, 90, 20, 20}, // "Schalter": a square of one line
    };
    for (const Case& c : cases) {
        FieldProps f;
        f.kind = c.kind;
        f.singleLine = c.single;
        f.width = c.w;
        f.height = c.h;
        ApplyFieldRules(f, line, minW);
        EXPECT_EQ(f.width, c.ew) << c.kind;
        EXPECT_EQ(f.height, c.eh) << c.kind;
    }
}

TEST(FieldKinds, ListOrderAndStoredCodes) {
    const int codes[] = {kArtText,   kArtDatum,   kArtTagesdatum, kArtCurrency,
                         kArtNumber, kArtInteger, kArtCheckbox};
    for (int k = 0; k < kFieldKindCount; ++k) {
        EXPECT_EQ(FieldKindCode(k, false), codes[k]);
        EXPECT_EQ(FieldKindEntry(codes[k]), k);
    }
    EXPECT_EQ(FieldKindCode(0, true), kArtStamp);
    EXPECT_EQ(FieldKindEntry(kArtStamp), 0);
    EXPECT_EQ(FieldKindEntry(kArtCurrencyInt), 3);
    EXPECT_STREQ(FieldKindName(6), "Schalter");
}

} // namespace
