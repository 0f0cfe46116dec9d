/*
 * Checks PlanFieldPaint, which turns a FieldPaintInput and the NumberSettings into a
 * FieldPaintPlan. The plan says whether a box is drawn, gives its rectangle, its fill, outline and
 * text colours, and says what goes inside: text, right-aligned text, a cross or nothing. Each case
 * starts from Field and sets only the flags it tests.
 */
#include "formfill/fieldpaint.h"
#include "formula/numbersettings.h"
#include "project/projekt.h"

#include <gtest/gtest.h>

using namespace plavoro;
using Content = FieldPaintPlan::Content;

namespace {
// A 100 by 21 field gives the expected box {1, 1, 99, 20}: one pixel in from the left and top,
// ending at width minus one and height minus one.
FieldPaintInput Field(int kind, int stamm = 0) {
    FieldPaintInput in;
    in.width = 100;
    in.height = 21;
    in.kind = kind;
    in.stammNr = stamm;
    return in;
}
} // namespace

// The colours follow the case. A positive stammNr is a linked master field, and stammAus turns it
// cyan. stammNr -1 is a user field. reference makes it grey, and currency kinds get their own
// outline. The frame and group flags change only the outline.
TEST(FieldPaint, BackgroundColoursByCase) {
    struct Case {
        const char* name;
        FieldPaintInput in;
        Rgb fill, outline, text;
    };
    auto linkOff = Field(kArtText, 12);
    linkOff.stammAus = true;
    auto frame = Field(kArtCheckbox);
    frame.ankreuzRahmen = true;
    auto reference = Field(kArtCurrency, 12);
    reference.reference = true;
    auto group = Field(kArtText);
    group.groupHighlight = true;
    Case cases[] = {
        {"master linked", Field(kArtText, 12), {223, 255, 223}, {223, 255, 223}, {127, 0, 0}},
        {"master unlinked", linkOff, {203, 248, 253}, {203, 248, 253}, {127, 0, 0}},
        {"plain", Field(kArtNumber), {223, 223, 255}, {223, 223, 255}, {0, 0, 255}},
        {"framed checkbox", frame, {223, 223, 255}, {0, 0, 0}, {0, 0, 255}},
        {"currency", Field(kArtCurrencyInt), {127, 255, 255}, {223, 0, 255}, {0, 127, 255}},
        {"user field", Field(kArtText, -1), {255, 223, 223}, {255, 223, 223}, {63, 63, 0}},
        {"reference", reference, {242, 242, 242}, {242, 242, 242}, {127, 0, 0}},
        {"address group", group, {223, 223, 255}, {255, 2, 2}, {0, 0, 255}},
    };
    NumberSettings s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FieldPaintPlan p = PlanFieldPaint(c.in, s);
        EXPECT_TRUE(p.box);
        // A checkbox box ends at 18 instead of 20, three pixels above the bottom of the 21-pixel
        // field.
        EXPECT_EQ(p.boxRect, (BoxRect{1, 1, 99, c.in.kind == kArtCheckbox ? 18 : 20}));
        EXPECT_EQ(p.fill, c.fill);
        EXPECT_EQ(p.outline, c.outline);
        EXPECT_EQ(p.textColor, c.text);
    }
}

// With farbe off, a reference field draws no box. A formula field still gets one from {0, 0},
// filled pale yellow with dark green text.
TEST(FieldPaint, WithoutColoursOnlyFormulasHaveABox) {
    NumberSettings s;
    auto plain = Field(kArtText, 12);
    plain.farbe = false;
    plain.reference = true;
    EXPECT_FALSE(PlanFieldPaint(plain, s).box);

    auto formula = Field(kArtNumber);
    formula.farbe = false;
    formula.hasFormula = true;
    formula.formulaResult = "12,00";
    FieldPaintPlan p = PlanFieldPaint(formula, s);
    EXPECT_TRUE(p.box);
    EXPECT_EQ(p.boxRect, (BoxRect{0, 0, 99, 20}));
    EXPECT_EQ(p.fill, (Rgb{255, 255, 223}));
    EXPECT_EQ(p.textColor, (Rgb{0, 63, 0}));
    EXPECT_EQ(p.content, Content::Text);
    // numberAlign moves a formula result to the right. A failed formula (formulaOk false) turns
    // red and falls back to plain Text.
    formula.numberAlign = true;
    EXPECT_EQ(PlanFieldPaint(formula, s).content, Content::TextRight);
    formula.formulaOk = false;
    p = PlanFieldPaint(formula, s);
    EXPECT_EQ(p.textColor, (Rgb{255, 0, 0}));
    EXPECT_EQ(p.content, Content::Text);
}

TEST(FieldPaint, NumbersFormattedAndAligned) {
    NumberSettings s; // "," decimal, "." thousands
    auto in = Field(kArtNumber);
    in.text = "1234,5";
    in.ownPicture = "-zz.zzz.zz9,99";
    // The field's own picture formats "1234,5" as "1.234,50" in the plain blue text colour.
    FieldPaintPlan p = PlanFieldPaint(in, s);
    EXPECT_EQ(p.text, "1.234,50");
    EXPECT_EQ(p.content, Content::Text);
    EXPECT_EQ(p.textColor, (Rgb{0, 0, 255}));
    in.numberAlign = true;
    EXPECT_EQ(PlanFieldPaint(in, s).content, Content::TextRight);

    // A picture the formatter rejects shows its error in red.
    in.ownPicture = "zz,99,99";
    // The formatter's error text, starting with "#", replaces the number and turns red.
    p = PlanFieldPaint(in, s);
    EXPECT_EQ(p.textColor, (Rgb{255, 0, 0}));
    EXPECT_EQ(p.text.substr(0, 1), "#");

    // An empty number stays empty while aligned, even with zeros shown.
    s.nullen = true;
    auto empty = Field(kArtInteger);
    empty.numberAlign = true;
    EXPECT_EQ(PlanFieldPaint(empty, s).content, Content::None);
    empty.numberAlign = false;
    p = PlanFieldPaint(empty, s);
    EXPECT_EQ(p.content, Content::Text);
    EXPECT_EQ(p.text.find_first_not_of(' '), p.text.size() - 1) << p.text;
}

TEST(FieldPaint, CheckboxCross) {
    NumberSettings s;
    auto box = Field(kArtCheckbox);
    box.width = 22;
    box.height = 23;
    box.text = "X";
    // Text "X" draws a cross whose bottom is 19 within the 23-pixel window; a blank draws nothing.
    FieldPaintPlan p = PlanFieldPaint(box, s);
    EXPECT_EQ(p.content, Content::Cross);
    EXPECT_EQ(p.crossRect, (BoxRect{1, 1, 21, 19})); // 0.9 * 22
    box.text = " ";
    EXPECT_EQ(PlanFieldPaint(box, s).content, Content::None);
    // A formula result cross spans the whole window.
    box.hasFormula = true;
    box.formulaResult = "X";
    p = PlanFieldPaint(box, s);
    EXPECT_EQ(p.content, Content::Cross);
    EXPECT_EQ(p.crossRect, (BoxRect{1, 1, 21, 22}));
}

TEST(FieldPaint, TabOrderBoxes) {
    NumberSettings s;
    struct Case {
        int kind;
        Rgb colour;
    } cases[] = {{kArtText, {253, 255, 127}},   {kArtTagesdatum, {191, 255, 191}},
                 {kArtDatum, {127, 255, 127}},  {kArtCurrencyInt, {191, 191, 255}},
                 {kArtNumber, {127, 127, 255}}, {kArtCheckbox, {127, 127, 127}}};
    // In tab-order mode, fill and outline share one colour per kind. The text is the order number
    // right-aligned in three places ("  7"), in black, and hasFormula does not change this.
    for (const Case& c : cases) {
        auto in = Field(c.kind, 12);
        in.tabOrderMode = true;
        in.hasFormula = true;
        in.orderNumber = 7;
        FieldPaintPlan p = PlanFieldPaint(in, s);
        EXPECT_EQ(p.fill, c.colour);
        EXPECT_EQ(p.outline, c.colour);
        EXPECT_EQ(p.text, "  7");
        EXPECT_EQ(p.textColor, (Rgb{0, 0, 0}));
    }
    // A placed kArtFree field in tab-order mode gets a white fill, a black outline and red text.
    auto other = Field(kArtFree);
    other.tabOrderMode = true;
    other.placed = true;
    FieldPaintPlan p = PlanFieldPaint(other, s);
    EXPECT_EQ(p.fill, (Rgb{255, 255, 255}));
    EXPECT_EQ(p.outline, (Rgb{0, 0, 0}));
    EXPECT_EQ(p.textColor, (Rgb{255, 0, 0}));
}
