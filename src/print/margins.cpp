/*
 * Checks the four print margins, given in centimetres, against a printer's printable area in
 * device pixels and corrects those that fall outside, asking the user first through CheckMargins.
 * The remaining functions are the arithmetic the margins dialog and the preview show: stepping,
 * formatting and parsing a value, the schematic sheet and the preview's sheet and page view.
 */
#include "print/margins.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace plavoro {

const char* const kMsgMarginsOutside = "\nSeitenr\xE4nder au\xDF"
                                       "erhalb des g\xFCltigen Bereichs\n\nKorrigieren?";
const char* const kCaptionMarginsDialog = "R\xE4ndereinstellung";

namespace {

struct Edges {
    int left, right, top, bottom;
};

// Converts centimetres to pixels through the resolution in dots per inch: 2 cm at 600 dpi gives
// 472 px; right and bottom are measured back from the sheet's far edges.
Edges MarginEdges(const PrinterPage& pg, const Margins& m) {
    return Edges{static_cast<int>(pg.resX * m.left / 2.54),
                 pg.pageWidth - static_cast<int>(pg.resX * m.right / 2.54),
                 static_cast<int>(pg.resY * m.top / 2.54),
                 pg.pageHeight - static_cast<int>(pg.resY * m.bottom / 2.54)};
}

} // namespace

// Each margin edge must lie inside the printable rectangle that starts at the unprintable offset.
bool MarginsFit(const PrinterPage& pg, const Margins& m) {
    const Edges e = MarginEdges(pg, m);
    return e.left >= pg.offsetX && pg.offsetX + pg.printWidth >= e.right && e.top >= pg.offsetY &&
           pg.offsetY + pg.printHeight >= e.bottom;
}

Margins CorrectMargins(const PrinterPage& pg, const Margins& m) {
    Margins r = m;
    // A zero or negative resolution would divide by zero below, so the margins come back
    // unchanged.
    if (pg.resX <= 0 || pg.resY <= 0)
        return r;
    const Edges e = MarginEdges(pg, m);
    if (e.left < pg.offsetX)
        r.left = pg.offsetX * 2.54 / pg.resX + 0.01;
    if (pg.offsetX + pg.printWidth < e.right)
        r.right = (pg.pageWidth - pg.offsetX - pg.printWidth) * 2.54 / pg.resX;
    if (e.top < pg.offsetY)
        r.top = pg.offsetY * 2.54 / pg.resY + 0.01;
    if (pg.offsetY + pg.printHeight < e.bottom)
        r.bottom = (pg.pageHeight - pg.offsetY - pg.printHeight) * 2.54 / pg.resY;
    return r;
}

int CheckMargins(const PrinterPage& pg, Prompter* prompter, Margins& m) {
    if (MarginsFit(pg, m))
        return kMarginsFit;
    Answer a = Answer::No;
    // Without a prompter the answer stays No, so margins that do not fit are returned as
    // kMarginsFit unchanged.
    if (prompter)
        a = prompter->Ask(
            Message{kCaptionAttention, kMsgMarginsOutside, Icon::Question, Buttons::YesNoCancel});
    if (a == Answer::Cancel)
        return kMarginsCancelled;
    if (a != Answer::Yes)
        return kMarginsFit;
    m = CorrectMargins(pg, m);
    return kMarginsCorrected;
}

Margins CurrentMargins(const AppState& app) {
    return Margins{app.randLinks, app.randRechts, app.randOben, app.randUnten};
}

void SetCurrentMargins(AppState& app, const Margins& m) {
    app.randLinks = m.left;
    app.randRechts = m.right;
    app.randOben = m.top;
    app.randUnten = m.bottom;
}

void WriteMargins(const SettingsStore& store, const Margins& m) {
    auto f = [](double v) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%f", v);
        return std::string(buf);
    };
    store.Set(Key::RAND_OBEN, f(m.top));
    store.Set(Key::RAND_UNTEN, f(m.bottom));
    store.Set(Key::RAND_RECHTS, f(m.right));
    store.Set(Key::RAND_LINKS, f(m.left));
}

double StepMargin(double value, bool up) {
    // Example: 1.00 up gives 1.05; 0.03 down gives -0.02, which is clamped to 0.
    double v = up ? value + 0.05 : value - 0.05;
    // Steps come in hundredths; keep the sum on that grid so repeated steps
    // do not drift away from what the edit shows.
    v = std::round(v * 100.0) / 100.0;
    return v < 0 ? 0.0 : v;
}

std::string FormatMargin(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%3.2f", value);
    return buf;
}

double ParseMargin(std::string_view text) {
    // Commas become points, so "1,5" reads as 1.5.
    std::string s(text);
    for (char& c : s)
        if (c == ',')
            c = '.';
    const char* begin = s.c_str();
    while (*begin == ' ' || *begin == '\t')
        ++begin;
    char* end = nullptr;
    double v = std::strtod(begin, &end);
    // An empty or non-numeric text, or an infinite result, reads as 0.
    if (end == begin || !std::isfinite(v))
        return 0.0;
    while (*end == ' ' || *end == '\t')
        ++end;
    // Trailing blanks are allowed, but anything else after the number makes it 0: "2 " is 2, "2cm"
    // is 0.
    return *end == '\0' ? v : 0.0;
}

PixRect SchematicArea(int sheetWidth, int sheetHeight, const Margins& m) {
    return PixRect{static_cast<int>(sheetWidth * m.left / 21),
                   static_cast<int>(sheetHeight * m.top / 29),
                   static_cast<int>((21 - m.left - m.right) * sheetWidth / 21),
                   static_cast<int>((29 - m.top - m.bottom) * sheetHeight / 29)};
}

PreviewGeometry ComputePreviewGeometry(int cw, int ch, bool landscape, const Margins& m) {
    PreviewGeometry g;
    if (landscape) {
        // Example portrait, ch = 600 and cw = 800: the sheet is 570 high, 403 wide, at x 198 and y
        // 15; 2 cm margins left and right leave a view 326 wide.
        g.sheet.h = static_cast<int>(0.85 * ch);
        g.sheet.w = static_cast<int>(g.sheet.h * 1.4142);
    } else {
        g.sheet.h = static_cast<int>(0.95 * ch);
        g.sheet.w = static_cast<int>(g.sheet.h * 0.7071135624381276);
    }
    g.sheet.x = (cw - g.sheet.w) / 2;
    g.sheet.y = (ch - g.sheet.h) / 2;
    const double sw = g.sheet.w, sh = g.sheet.h;
    g.view.w = static_cast<int>(sw - (m.left + m.right) / 21 * sw);
    g.view.h = static_cast<int>(sh - (m.top + m.bottom) / 29.7 * sh);
    g.view.x = static_cast<int>(sw * m.left / 21 + g.sheet.x);
    g.view.y = static_cast<int>(sh * m.top / 29.7 + g.sheet.y);
    return g;
}

Position CenterOnDesktop(int dw, int dh, int w, int h) {
    // A window larger than the desktop gets a negative corner.
    return Position{(dw - w) / 2, (dh - h) / 2};
}

} // namespace plavoro
