#pragma once
// The arithmetic of design mode, free of widgets: where the drawn elements
// of a page lie in the page window, the units the property dialogs show
// (centimetres on the printable area of an A4 sheet, or page-window pixels),
// and the rules the property dialogs apply to what the user entered.
#include <string>
#include <vector>

namespace plavoro {

struct GrafikElement;
struct GrafikListe;

// Kinds of drawn elements.
enum GrafikArt : int {
    kGrafHLine = 1,
    kGrafVLine = 2,
    kGrafLineDown = 3, // top left to bottom right
    kGrafLineUp = 4,   // bottom left to top right
    kGrafRect = 5,
    kGrafText = 6,
};
// "horizontale Linie", ... (CP1252); empty for an unknown kind.
std::string GrafikArtName(int art);

// One axis of a linear map from layout units to page-window pixels:
// pixel = scale * units + offset.
struct AxisMap {
    double scale = 1;
    double offset = 0;
    double ToPixel(double units) const { return scale * units + offset; }
};

// The page window's printable area and the units of the property dialogs.
struct UnitFrame {
    AxisMap x, y;                     // layout units -> page-window pixels
    double pageLeft = 0, pageTop = 0; // printable area in page-window pixels
    double pageWidth = 1, pageHeight = 1;
    double printWidthCm = 19.7, printHeightCm = 27.9; // sheet less the margins
    double marginLeftCm = 1.6, marginTopCm = 0.9;
    bool pixel = false; // OPTION "PIXEL"

    // The printable area of an A4 sheet (turned for landscape) within the
    // given margins in centimetres.
    void SetMargins(double left, double right, double top, double bottom, bool landscape);

    enum class Axis { X, Y };
    // The text an entry field shows for a position (`position`) or a size in
    // layout units: "%4.2f" centimetres or "%i" pixels.
    std::string Show(int units, Axis axis, bool position) const;
    // The layout units of an entered text, rounded to the nearest unit;
    // false when the text is no number.
    bool Parse(const std::string& text, Axis axis, bool position, int& units) const;
};

// One tick of the design-mode rulers: where it lies (page-window pixels),
// its length class (0 short, 1 half, 2 whole step) and its label (empty for
// none). The rulers use the property dialogs' conversion, so a value read
// on a ruler is the value the dialogs show for that place.
struct RulerTick {
    double pixel = 0;
    int length = 0;
    std::string label;
};
// Centimetres from the sheet's edge (a tick per millimetre, a label per
// centimetre) over the printable area, or page-window pixels with `pixel`
// (a tick every 5, a label every 50).
std::vector<RulerTick> RulerTicks(const UnitFrame& f, UnitFrame::Axis axis);

// The frame of the drawn elements and pictures of a page shown in
// `pageLeft/Top/Width/Height` (page-window pixels): the same proportions of
// the printable area as on paper, for a screen of the given size.
// Pictures (`picture`) follow the printer's slightly different factors.
UnitFrame ElementFrame(double pageLeft, double pageTop, double pageWidth, double pageHeight,
                       int screenWidth, int screenHeight, bool landscape, bool picture);

// Applies the rules of the element property dialog: a horizontal line keeps
// no height, a vertical one no width, the line strength is 1 to 10, edges
// come in order.
void NormalizeElement(GrafikElement& e);

// What the field property dialog edits of an added field (layout units).
struct FieldProps {
    int x = 0, y = 0, width = 0, height = 0;
    int kind = 0;
    bool singleLine = true;
    bool noPrint = false;
};
// The kinds offered by "Typ:" in list order, their names and codes; and the
// list entry shown for a stored kind (0 and 11 "Text", 9 and 10 "Währung").
inline constexpr int kFieldKindCount = 7;
const char* FieldKindName(int entry); // CP1252
int FieldKindCode(int entry, bool stamp);
int FieldKindEntry(int code);

// The sizes a field gets on OK: one text line high when single-line, at
// least one line high and the minimum width wide, dates at least six minimum
// widths, a "Schalter" exactly one line high and the minimum width wide.
void ApplyFieldRules(FieldProps& f, int lineHeight, int minWidth);

} // namespace plavoro
