/*
 * Turns the layout units of a page's drawn elements and fields into page-window pixels, and into
 * the centimetre or pixel texts of the property dialogs, and back again. ElementFrame builds a
 * UnitFrame for the page shown. SetMargins fills in the printable centimetres, which Show, Parse
 * and RulerTicks all read, so the rulers and the dialogs agree. The remaining functions name
 * element and field kinds, map the "Typ:" list to kind codes, and apply the dialogs' rules to an
 * element or field on OK.
 */
#include "formfill/designmodel.h"

#include "catalogue/formpages.h"
#include "formfill/renderrules.h"
#include "project/projekt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace plavoro {

// Only the six drawn kinds have names; any other value, 0 included, gives the empty string.
std::string GrafikArtName(int art) {
    switch (art) {
    case kGrafHLine:
        return "horizontale Linie";
    case kGrafVLine:
        return "vertikale Linie";
    case kGrafLineDown:
        return "Linie von links/oben nach rechts/unten";
    case kGrafLineUp:
        return "Linie von links/unten nach rechts/oben";
    case kGrafRect:
        return "Rechteck";
    case kGrafText:
        return "statischer Text";
    default:
        return std::string();
    }
}

// The A4 sheet is 21.0 by 29.7 cm, swapped for landscape; portrait with margins 1.6 and 1.7 leaves
// 21.0 - 3.3 = 17.7 cm of print width. The right and bottom margins are only subtracted, not
// stored.
void UnitFrame::SetMargins(double left, double right, double top, double bottom, bool landscape) {
    const double sheetW = landscape ? 29.7 : 21.0, sheetH = landscape ? 21.0 : 29.7;
    printWidthCm = sheetW - left - right;
    printHeightCm = sheetH - top - bottom;
    marginLeftCm = left;
    marginTopCm = top;
}

std::string UnitFrame::Show(int units, Axis axis, bool position) const {
    const AxisMap& m = axis == Axis::X ? x : y;
    char buf[64];
    // In pixel mode a position goes through the full map, offset included, while a size only goes
    // through the scale.
    if (pixel) {
        const double px = position ? m.ToPixel(units) : m.scale * units;
        std::snprintf(buf, sizeof buf, "%i", static_cast<int>(std::lround(px)));
        return buf;
    }
    // Layout units -> centimetres of the printable area, the margin added for
    // a position; cut to two decimals after adding half a hundredth.
    const double extent = axis == Axis::X ? pageWidth : pageHeight;
    const double cm = axis == Axis::X ? printWidthCm : printHeightCm;
    // Example: scale 1, 200 units, pageWidth 400 and 19.7 cm print width give 9.85 cm. As a
    // position, adding a 1.6 cm margin gives 11.45, and flooring 11.455 * 100 keeps 11.45.
    double v = m.scale * units * cm / extent;
    if (position)
        v += axis == Axis::X ? marginLeftCm : marginTopCm;
    v = std::floor((v + 0.005) * 100) / 100;
    std::snprintf(buf, sizeof buf, "%4.2f", v);
    return buf;
}

bool UnitFrame::Parse(const std::string& text, Axis axis, bool position, int& units) const {
    std::string t = text;
    // Parse inverts Show, so "11,45" as an X position in the frame above gives (11.45 - 1.6) * 400
    // / 19.7 / 1 = 200 units; only spaces may follow the number.
    std::replace(t.begin(), t.end(), ',', '.');
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (end == t.c_str() || !std::isfinite(v))
        return false;
    while (*end == ' ')
        ++end;
    if (*end)
        return false;
    const AxisMap& m = axis == Axis::X ? x : y;
    // A zero scale would divide by zero, so the text is refused.
    if (m.scale == 0)
        return false;
    double u;
    if (pixel) {
        u = ((position ? v - m.offset : v)) / m.scale;
    } else {
        const double extent = axis == Axis::X ? pageWidth : pageHeight;
        const double cm = axis == Axis::X ? printWidthCm : printHeightCm;
        double c = v;
        if (position)
            c -= axis == Axis::X ? marginLeftCm : marginTopCm;
        u = c * extent / cm / m.scale;
    }
    // Values outside -32768..32767 are refused rather than clipped.
    if (u < -32768 || u > 32767)
        return false;
    units = static_cast<int>(std::lround(u));
    return true;
}

std::vector<RulerTick> RulerTicks(const UnitFrame& f, UnitFrame::Axis axis) {
    const bool xAxis = axis == UnitFrame::Axis::X;
    const double start = xAxis ? f.pageLeft : f.pageTop;
    const double extent = xAxis ? f.pageWidth : f.pageHeight;
    std::vector<RulerTick> out;
    // Every tenth step is a whole, labelled tick, every fifth a half tick, and the rest are short.
    auto length = [](long k) { return k % 10 == 0 ? 2 : k % 5 == 0 ? 1 : 0; };
    if (f.pixel) {
        // Pixel ticks fall on multiples of 5 in page-window coordinates, so the labels are
        // absolute window pixels, not distances from the page edge.
        for (long k = static_cast<long>(std::ceil(start / 5)); k * 5 <= start + extent; ++k)
            out.push_back({k * 5.0, length(k), k % 10 == 0 ? std::to_string(k * 5) : ""});
        return out;
    }
    const double margin = xAxis ? f.marginLeftCm : f.marginTopCm;
    const double cm = xAxis ? f.printWidthCm : f.printHeightCm;
    // A printable length of zero or less gives no ticks; it would also divide by zero below.
    if (cm <= 0)
        return out;
    // The epsilon keeps float noise from losing an edge tick (1.6 * 10 may land just above 16 and
    // ceil to 17). With margin 1.6 and 19.7 cm the ticks run from mm 16 to 213; mm 16 lies at
    // start, and label "2" at start + 0.4 * extent / cm.
    const long first = static_cast<long>(std::ceil(margin * 10 - 1e-9));
    const long last = static_cast<long>(std::floor((margin + cm) * 10 + 1e-9));
    for (long mm = first; mm <= last; ++mm)
        out.push_back({start + (mm / 10.0 - margin) * extent / cm, length(mm),
                       mm % 10 == 0 ? std::to_string(mm / 10) : ""});
    return out;
}

UnitFrame ElementFrame(double pageLeft, double pageTop, double pageWidth, double pageHeight,
                       int screenWidth, int screenHeight, bool landscape, bool picture) {
    // The printer places element unit v at v * W / sx (times a small
    // correction per orientation) inside the margin box; the screen page is
    // that box.
    // A screen of unknown height counts as one of the usual 4:3 shape.
    if (screenWidth <= 0)
        screenWidth = 1024;
    if (screenHeight <= 0)
        screenHeight = screenWidth * 3 / 4;
    const ElementScale es = ComputeElementScale(screenWidth, screenHeight, landscape);
    // In portrait the horizontal factor is 1 for both pictures and other elements; only the
    // vertical factors differ.
    const double kx = picture ? (landscape ? 1.09 : 1.0) : (landscape ? 1.087 : 1.0);
    const double ky = picture ? 1.0179 : (landscape ? 1.006 : 1.018);
    UnitFrame f;
    f.pageLeft = pageLeft;
    f.pageTop = pageTop;
    // A page size of zero or less becomes 1, so Show and Parse never divide by it.
    f.pageWidth = pageWidth > 0 ? pageWidth : 1;
    f.pageHeight = pageHeight > 0 ? pageHeight : 1;
    f.x = AxisMap{kx * f.pageWidth / es.sx, pageLeft};
    f.y = AxisMap{ky * f.pageHeight / es.sy, pageTop};
    return f;
}

void NormalizeElement(GrafikElement& e) {
    // The direction of a slanted line is its kind, so every element keeps
    // its edges in order.
    if (e.oben > e.unten)
        std::swap(e.oben, e.unten);
    if (e.links > e.rechts)
        std::swap(e.links, e.rechts);
    // Lines are flattened only after the swap: a horizontal line keeps its top edge, a vertical
    // line its left edge.
    if (e.art == kGrafHLine)
        e.unten = e.oben;
    else if (e.art == kGrafVLine)
        e.rechts = e.links;
    // A static text has no line strength (the file keeps none for it).
    if (e.art >= kGrafHLine && e.art <= kGrafRect)
        e.attribut = static_cast<uint8_t>(std::clamp<int>(e.attribut, 1, 10));
    else if (e.art == kGrafText)
        e.attribut = 0;
}

namespace {
struct KindEntry {
    const char* name;
    int code;
};
// List order of the "Typ:" box; entry 0, Text, is also the fallback of FieldKindCode and
// FieldKindEntry.
constexpr KindEntry kKinds[kFieldKindCount] = {
    {"Text", kArtText},           {"Datum", kArtDatum}, {"Tagesdatum", kArtTagesdatum},
    {"W\xE4hrung", kArtCurrency}, {"Zahl", kArtNumber}, {"Ganzzahl", kArtInteger},
    {"Schalter", kArtCheckbox},
};
} // namespace

const char* FieldKindName(int entry) {
    return entry >= 0 && entry < kFieldKindCount ? kKinds[entry].name : "";
}

int FieldKindCode(int entry, bool stamp) {
    // Entry 0 and any out-of-range entry mean text, or a stamp for a stamp field, so a stamp shows
    // as Text but keeps its code.
    if (entry <= 0 || entry >= kFieldKindCount)
        return stamp ? kArtStamp : kArtText;
    return kKinds[entry].code;
}

int FieldKindEntry(int code) {
    if (code == kArtStamp)
        return 0;
    // The whole-number currency code has no entry of its own and shows as the currency entry; an
    // unknown code shows as Text.
    if (code == kArtCurrencyInt)
        code = kArtCurrency;
    for (int k = 0; k < kFieldKindCount; ++k)
        if (kKinds[k].code == code)
            return k;
    return 0;
}

void ApplyFieldRules(FieldProps& f, int lineHeight, int minWidth) {
    // The checkbox rule runs last and overrides everything above: with minWidth 10, a date of
    // width 30 becomes 60, and a checkbox is always minWidth wide and lineHeight high.
    if (f.singleLine)
        f.height = lineHeight;
    f.height = std::max(f.height, lineHeight);
    f.width = std::max(f.width, minWidth);
    if (f.kind == kArtDatum || f.kind == kArtTagesdatum)
        f.width = std::max(f.width, 6 * minWidth);
    if (f.kind == kArtCheckbox) {
        f.height = lineHeight;
        f.width = minWidth;
    }
}

} // namespace plavoro
