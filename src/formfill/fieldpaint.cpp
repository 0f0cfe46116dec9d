/*
 * Decides, without drawing, how a form field is painted: its text colour, an optional box with
 * fill and outline, and what goes inside (text, right-aligned text or a cross). PlanFieldPaint
 * checks three cases in order and returns at the first that applies: tab-order mode, then a field
 * with a formula, then a plain field. A plain field takes its box colours from its master-data
 * number, and its number text is reformatted by the display picture.
 */
#include "formfill/fieldpaint.h"

#include "catalogue/formpages.h"
#include "formula/numberpicture.h"
#include "formula/numbersettings.h"
#include "formula/numbertext.h"
#include "project/projekt.h"

#include <cstdio>

namespace plavoro {

namespace {

// The four numeric kinds, whole-number currency included.
bool Numeric(int k) {
    return k == kArtNumber || k == kArtInteger || k == kArtCurrency || k == kArtCurrencyInt;
}

// Any kind not listed here gets a white box.
Rgb OrderBoxColour(int kind) {
    switch (kind) {
    case kArtText:
        return {253, 255, 127};
    case kArtTagesdatum:
        return {191, 255, 191};
    case kArtDatum:
        return {127, 255, 127};
    case kArtInteger:
    case kArtCurrencyInt:
        return {191, 191, 255};
    case kArtNumber:
    case kArtCurrency:
        return {127, 127, 255};
    case kArtCheckbox:
        return {127, 127, 127};
    default:
        return {255, 255, 255};
    }
}

} // namespace

// Drops thousands separators and turns the decimal separator into '.', so ReadLeadingNumber sees a
// plain number.
std::string NormaliseNumberText(const std::string& text, const NumberSettings& s) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == s.tausend)
            continue;
        out.push_back(c == s.dezimal ? '.' : c);
    }
    return out;
}

FieldPaintPlan PlanFieldPaint(const FieldPaintInput& in, const NumberSettings& s) {
    FieldPaintPlan plan;
    const BoxRect R{0, 0, in.width - 1, in.height - 1};

    // Text colour by source, in this order: formula, positive master-data number, number 0,
    // negative number; later branches may override it.
    if (in.hasFormula)
        plan.textColor = {0, 63, 0};
    else if (in.stammNr > 0)
        plan.textColor = {127, 0, 0};
    else if (in.stammNr == 0)
        plan.textColor = (in.kind == kArtCurrency || in.kind == kArtCurrencyInt) ? Rgb{0, 127, 255}
                                                                                 : Rgb{0, 0, 255};
    else
        plan.textColor = {63, 63, 0};

    // Tab-order mode overrides everything: only the order number is shown, red once the field is
    // placed, in a box of the kind's colour.
    if (in.tabOrderMode) {
        plan.textColor = in.placed ? Rgb{255, 0, 0} : Rgb{0, 0, 0};
        plan.box = true;
        plan.boxRect = R;
        plan.fill = OrderBoxColour(in.kind);
        // A white fill gets a black outline so the box stays visible.
        plan.outline = plan.fill == Rgb{255, 255, 255} ? Rgb{0, 0, 0} : plan.fill;
        char buf[16];
        // Right-aligned to width 3, so 7 becomes "  7".
        std::snprintf(buf, sizeof buf, "%3i", in.orderNumber);
        plan.text = buf;
        plan.orderNumber = true;
        plan.textX = 1;
        plan.textY = 2;
        plan.content = FieldPaintPlan::Content::Text;
        return plan;
    }

    if (in.hasFormula) {
        plan.box = true;
        plan.boxRect = R;
        plan.fill = plan.outline = {255, 255, 223};
        // A failed formula turns red only for numeric kinds; it then falls through to plain text.
        if (!in.formulaOk && Numeric(in.kind))
            plan.textColor = {255, 0, 0};
        if (in.formulaOk && Numeric(in.kind) && in.numberAlign) {
            plan.content = FieldPaintPlan::Content::TextRight;
            plan.text = in.formulaResult;
        } else if (in.kind == kArtCheckbox && !in.formulaResult.empty() &&
                   in.formulaResult[0] == 'X') {
            plan.content = FieldPaintPlan::Content::Cross;
            plan.crossRect = {1, 1, in.width - 1, in.height - 1};
        } else {
            plan.content = FieldPaintPlan::Content::Text;
            plan.text = in.formulaResult;
        }
        return plan;
    }

    // Plain fields draw inside a one-pixel inset; a checkbox's box ends at 90% of its height, so
    // height 21 gives bottom 18.
    BoxRect F{1, 1, in.width - 1, in.height - 1};
    if (in.kind == kArtCheckbox)
        F.bottom = static_cast<int>(0.9 * (in.height - 1));
    if (in.farbe) {
        plan.box = true;
        plan.boxRect = F;
        if (in.stammNr > 0) {
            plan.fill = plan.outline = in.stammAus ? Rgb{203, 248, 253} : Rgb{223, 255, 223};
        } else if (in.stammNr == 0) {
            if (in.kind == kArtCurrency || in.kind == kArtCurrencyInt) {
                plan.fill = {127, 255, 255};
                plan.outline = {223, 0, 255};
            } else {
                plan.fill = plan.outline = {223, 223, 255};
                if (in.kind == kArtCheckbox && in.ankreuzRahmen)
                    plan.outline = {0, 0, 0};
            }
        } else {
            plan.fill = plan.outline = {255, 223, 223};
        }
        // The group outline overrides the colours above, and the grey of a reference field then
        // overrides fill and outline alike.
        if (in.groupHighlight)
            plan.outline = {255, 2, 2};
        if (in.reference)
            plan.fill = plan.outline = {242, 242, 242};
    }

    if (Numeric(in.kind)) {
        std::string picture = DisplayPicture(in.kind, in.ownPicture, s);
        std::string converted = NormaliseNumberText(in.text, s);
        double value = ReadLeadingNumber(converted);
        std::string shown = converted;
        int code = FormatNumberPicture(value, picture, shown, s);
        // A bad picture code only turns the text red; the formatted text is still shown.
        if (code != kPictureOk)
            plan.textColor = {255, 0, 0};
        // With right alignment, an empty value sets neither text nor content; left-aligned, the
        // formatted text is set even when empty.
        if (in.numberAlign) {
            if (!in.text.empty()) {
                plan.content = FieldPaintPlan::Content::TextRight;
                plan.text = shown;
            }
        } else {
            plan.content = FieldPaintPlan::Content::Text;
            plan.text = shown;
        }
    } else if (in.kind == kArtCheckbox) {
        // Only a value starting with 'X' sets a cross, drawn in the inset box.
        if (!in.text.empty() && in.text[0] == 'X') {
            plan.content = FieldPaintPlan::Content::Cross;
            plan.crossRect = F;
        }
    } else {
        plan.content = FieldPaintPlan::Content::Text;
        plan.text = in.text;
    }
    return plan;
}

} // namespace plavoro
