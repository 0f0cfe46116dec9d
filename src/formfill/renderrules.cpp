/*
 * Turns stored layout units into device pixels for printing, with no painter involved. A caller
 * builds a PrinterPage (A4Page or the device's own figures), turns the margins with
 * EffectiveMargins, and takes the MarginBox from ComputeMarginBox. Field, added-field, element and
 * picture placement all scale into that box. Drawn elements also need the ElementScale of the
 * screen they were drawn on. Values are truncated at several steps, so the rounding in between is
 * part of each result.
 */
#include "formfill/renderrules.h"

#include <algorithm>
#include <cstdio>

namespace plavoro {

namespace {

// Centimetres to inches, so resX * kCm * cm gives pixels: at 600 dpi, 1.6 cm is 377.95, which
// truncates to 377.
constexpr double kCm = 1 / 2.54;
constexpr int kOriginX = 134;
constexpr int kOriginY = 58;
// ToBoxX and ToBoxY scale by these first two sizes; PlaceFieldOnPaper uses the field pair.
constexpr int kRefWidth = 2224;
constexpr int kRefHeight = 3343;
constexpr int kRefFieldWidth = 2368;
constexpr int kRefFieldHeight = 3494;

// The cast truncates toward zero, so -2.7 becomes -2, not -3.
int Trunc(double v) {
    return static_cast<int>(v);
}

// Layout units -> pixels of the margin box, as the field rules convert them.
int ToBoxX(int units, const MarginBox& box, const PrinterPage& pg) {
    // Two truncations in turn. With 300 units at 600 dpi, dev is 600; the divisor is 2224 * 2 =
    // 4448, and a box W of 4416 gives 600 * 4416 / 4448 = 595.68, which truncates to 595.
    int dev = Trunc(static_cast<double>(units) * pg.resX / 300);
    return Trunc(static_cast<double>(dev) * box.W / (kRefWidth * pg.resX / 300.0));
}
int ToBoxY(int units, const MarginBox& box, const PrinterPage& pg) {
    int dev = Trunc(static_cast<double>(units) * pg.resY / 300);
    return Trunc(static_cast<double>(dev) * box.H / (kRefHeight * pg.resY / 300.0));
}

} // namespace

// Integer division. At 300 dpi the sheet is 2100 * 300 / 254 = 2480 by 2970 * 300 / 254 = 3507;
// landscape swaps the two. The printable area equals the sheet and the offsets stay 0.
PrinterPage A4Page(int dpi, bool landscape) {
    PrinterPage pg;
    pg.resX = pg.resY = dpi;
    const int w = 2100 * dpi / 254, h = 2970 * dpi / 254;
    pg.pageWidth = landscape ? 2970 * dpi / 254 : w;
    pg.pageHeight = landscape ? 2100 * dpi / 254 : h;
    pg.printWidth = pg.pageWidth;
    pg.printHeight = pg.pageHeight;
    return pg;
}

// The quarter turn: landscape left takes the portrait bottom, right takes top, top takes left and
// bottom takes right.
Margins EffectiveMargins(const Margins& m, bool landscape) {
    if (!landscape)
        return m;
    Margins e;
    e.left = m.bottom;
    e.right = m.top;
    e.top = m.left;
    e.bottom = m.right;
    return e;
}

// For the default margins at 600 dpi on a 4960-pixel-wide sheet: x = trunc(377.95) = 377 and W =
// trunc(4960 - 236.22 * 2.3) = 4416. The printable offsets move the box origin but not its size.
MarginBox ComputeMarginBox(const PrinterPage& pg, const Margins& e) {
    MarginBox b;
    b.x = Trunc(pg.resX * kCm * e.left - pg.offsetX);
    b.y = Trunc(pg.resY * kCm * e.top - pg.offsetY);
    b.W = Trunc(pg.pageWidth - pg.resX * kCm * (e.left + e.right));
    b.H = Trunc(pg.pageHeight - pg.resY * kCm * (e.top + e.bottom));
    return b;
}

// With a screen 1000 pixels wide and 800 high in portrait, the page is 980 x 1490, sx = 980 * 800
// / 1000 = 784 and sy = 1490 * 600 / 800 = 1117.5.
ElementScale ComputeElementScale(int screenWidth, int screenHeight, bool landscape) {
    ElementScale s;
    const int narrow = Trunc(0.98 * screenWidth), tall = Trunc(1.49 * screenWidth);
    s.pageW = landscape ? tall : narrow;
    s.pageH = landscape ? narrow : tall;
    // A missing screen size must not divide by zero; the factors then stay 1.
    if (screenWidth > 0 && screenHeight > 0) {
        s.sx = static_cast<double>(s.pageW) * 800 / screenWidth;
        s.sy = static_cast<double>(s.pageH) * 600 / screenHeight;
    }
    // A width of 1 gives pageW = trunc(0.98) = 0 and so sx = 0; the factor is reset to 1, because
    // every element placement divides by it.
    if (s.sx <= 0)
        s.sx = 1;
    if (s.sy <= 0)
        s.sy = 1;
    return s;
}

int PrintFieldFontHeight(int configuredHeight) {
    const int limit = kMaxDeviceFontHeight;
    // Clamped first and then multiplied in int; -10 gives -470 / 13 = -36, truncated toward zero.
    // At the limit, 30000 * 47 still fits in an int.
    return std::clamp(configuredHeight, -limit, limit) * 47 / 13;
}

// Font heights come from project files and settings; a wild value must not
// overflow the conversion.
int TruncFontHeight(double v) {
    // Clamped while still a double, because converting an out-of-range double to int is undefined.
    return Trunc(std::clamp(v, -kMaxDeviceFontHeight * 1.0, kMaxDeviceFontHeight * 1.0));
}

int DeviceFontHeight(int printHeight, int S) {
    return TruncFontHeight(printHeight * static_cast<double>(S) * 0.00125 * 96 * (1.0 / 300) *
                           0.888);
}

int DeviceOwnFontHeight(int lfHeight, int S) {
    return TruncFontHeight(lfHeight * (-47.0) * (-1.0 / 13) * S * 0.00125 * 96 * (1.0 / 300) *
                           0.888);
}

int DefinitionShiftX(int kind) {
    switch (kind) {
    case 1:
    case 2:
    case 9:
    case 10:
        return 20;
    case 11:
        return 11;
    default:
        return 0;
    }
}

// Width example: breite 10 with a box W of 4416 gives (33 * 4416) / 2368 = 61.5, truncated to 61.
// The landscape shifts are applied in layout units, before the conversion.
LRect PlaceFieldOnPaper(int x, int y, int breite, int hoehe, int kind, const MarginBox& box,
                        const PrinterPage& pg, bool landscape) {
    int xp = ToBoxX(x - kOriginX + (landscape ? 110 : 0), box, pg);
    int yp = ToBoxY(y - kOriginY + (landscape ? -113 : 4), box, pg);
    int w = Trunc(static_cast<double>(breite * 3 + 3) * box.W / kRefFieldWidth);
    // Kind 3 keeps hoehe as stored; every other kind is stretched by 1.24 first.
    int h0 = kind == 3 ? hoehe : Trunc(hoehe * 1.24);
    int h = Trunc(static_cast<double>(h0) * 3 * box.H / kRefFieldHeight);
    // Landscape rescales before the box origin is added, so the margin offsets themselves are not
    // scaled.
    if (landscape) {
        xp = Trunc(xp * 100.0 / 141);
        w = Trunc(w * 100.0 / 141);
        yp = Trunc(yp * 1.5);
        h = Trunc(h * 1.5);
    }
    xp += box.x;
    yp += box.y;
    return LRect{xp, yp, xp + w, yp + h};
}

LRect PlaceAddedFieldOnPaper(int x, int y, int breite, int hoehe, const MarginBox& box,
                             const PrinterPage& pg, bool landscape, bool preview) {
    // The landscape offsets differ between preview and print here, unlike PlaceFieldOnPaper.
    const int e = landscape ? 20 : 0;
    const int f = !landscape ? 0 : (preview ? -30 : -90);
    // The box origin is added before the 14.5/14.6, 22.65/23 and landscape factors, so here those
    // factors scale the margin offsets as well.
    int xp = Trunc(ToBoxX(x - kOriginX + e, box, pg) + box.x);
    xp = Trunc(xp * 14.5 / 14.6);
    int yp = Trunc(ToBoxY(y - kOriginY + f, box, pg) + box.y);
    yp = Trunc(yp * 22.65 / 23);
    int w = ToBoxX(breite - kOriginX, box, pg);
    int h = ToBoxY(hoehe - kOriginY, box, pg);
    if (landscape) {
        xp = Trunc(xp * 100.0 / 141);
        w = Trunc(w * 100.0 / 141);
        yp = Trunc(yp * 1.5);
        h = Trunc(h * 1.5);
    }
    yp = Trunc(yp * 1.017872340425 + 1);
    // Right and bottom are inclusive here: w and h less one.
    return LRect{xp, yp, xp + w - 1, yp + h - 1};
}

LRect PlaceElementOnPaper(int x1, int y1, int x2, int y2, const MarginBox& box,
                          const ElementScale& es, bool landscape) {
    const double kx = landscape ? 1.087 : 1.0;
    const double ky = landscape ? 1.006 : 1.018;
    // Drawn coordinates are divided by the screen factors and scaled into the box. Landscape
    // widens x by 1.087, while portrait stretches only y.
    auto X = [&](int v) { return Trunc(kx * v * box.W / es.sx + box.x); };
    auto Y = [&](int v) { return Trunc(ky * v * box.H / es.sy + box.y); };
    return LRect{X(x1), Y(y1), X(x2), Y(y2)};
}

int ElementPenWidth(int lineWidth, const MarginBox& box, const ElementScale& es) {
    // Adding 0.5 before truncating rounds half up. Line width 2 with W 4416 and sx 784 gives 11.27
    // + 0.5, so 11. Pens never get thinner than 1 pixel.
    int w = Trunc(lineWidth * box.W / es.sx + 0.5);
    return w < 1 ? 1 : w;
}

PBox PlacePictureElement(int x, int y, int w, int h, const MarginBox& box, const ElementScale& es,
                         bool landscape) {
    const double kx = landscape ? 1.09 : 1.0;
    PBox b;
    // Only x and width take the landscape factor; width and height get no box offset.
    b.x = Trunc(kx * x * box.W / es.sx + box.x);
    b.y = Trunc(y * box.H / es.sy + box.y);
    b.w = Trunc(kx * w * box.W / es.sx);
    b.h = Trunc(h * box.H / es.sy);
    return b;
}

// Trace at 600 dpi with text {100,200,160,240}: inset to {101,201,159,239}; width 58 * 0.6 gives r
// = 135; the shift of 6 left and 4 down gives {95,205,129,243}; pen 6; grow 16 makes the frame
// {79,189,145,259}.
CheckboxGeometry ComputeCheckbox(const LRect& text, const PrinterPage& pg, double verticalDivisor,
                                 bool shiftCross) {
    CheckboxGeometry g;
    LRect b{text.l + 1, text.t + 1, text.r - 1, text.b - 1};
    b.r = b.l + Trunc((b.r - b.l) * 0.6);
    const int dx = 3 * pg.resX / 300, dy = 2 * pg.resY / 300;
    b.l -= dx;
    b.r -= dx;
    b.t += dy;
    b.b += dy;
    g.box = b;
    g.pen = 3 * pg.resX / 300;
    if (g.pen < 1)
        g.pen = 1;
    const int grow = 8 * pg.resX / 300;
    g.frame = LRect{b.l - grow, b.t - grow, b.r + grow, b.b + grow};
    LRect c = b;
    if (shiftCross) {
        // Multiplying absolute page coordinates, so the shift grows with the distance from the
        // page's left edge; the vertical divisor acts the same way on top and bottom.
        c.l = Trunc(c.l * 0.995);
        c.r = Trunc(c.r * 0.995);
    }
    c.t = Trunc(c.t / verticalDivisor);
    c.b = Trunc(c.b / verticalDivisor);
    g.cross = c;
    return g;
}

double CrossVerticalDivisor(std::string_view state, std::string_view versionFolder) {
    // The folder names are compared as text, character by character: "9.5" counts as above "9.40",
    // and "10.00" does not.
    if ((state == "BAY" || state == "NSA") && versionFolder > std::string_view("9.40"))
        return 1.0035;
    return 1.0;
}

} // namespace plavoro
