#pragma once
// The arithmetic that places a form page on paper: margin box, field
// rectangles, fonts, checkbox boxes, drawn elements and ident numbers. Kept
// free of any paint device so the placement can be checked exactly; the
// page renderer turns the results into painter calls.
#include <string>
#include <string_view>

namespace plavoro {

// Print margins in centimetres.
struct Margins {
    double left = 1.6, right = 0.7, top = 0.9, bottom = 0.9;
};

// One printed page as the device reports it (all in device pixels).
struct PrinterPage {
    int offsetX = 0, offsetY = 0;        // printable area's offset from the paper corner
    int pageWidth = 0, pageHeight = 0;   // the whole sheet
    int printWidth = 0, printHeight = 0; // the printable area
    int resX = 600, resY = 600;          // dots per inch
};

// The paper size of A4 in device pixels at the given resolution, sheet
// turned for landscape (tenths of a millimetre, integer arithmetic).
PrinterPage A4Page(int dpi, bool landscape);

// The area between the margins, in device pixels.
struct MarginBox {
    int x = 0, y = 0, W = 0, H = 0;
};

// Landscape sheets take the margins turned by a quarter.
Margins EffectiveMargins(const Margins& m, bool landscape);
MarginBox ComputeMarginBox(const PrinterPage& pg, const Margins& effective);

// Pixel rectangle: left, top, right, bottom (right/bottom exclusive as text
// boxes, inclusive end points for lines).
struct LRect {
    int l = 0, t = 0, r = 0, b = 0;
    int width() const { return r - l; }
    int height() const { return b - t; }
    bool operator==(const LRect&) const = default;
};

// The on-screen page the user's drawings were made on, and the factors that
// turn its pixels into the 800 x 600 reference screen.
struct ElementScale {
    int pageW = 0, pageH = 0;
    double sx = 1, sy = 1;
};
ElementScale ComputeElementScale(int screenWidth, int screenHeight, bool landscape);

// Font heights beyond this many device pixels are cut to it.
inline constexpr int kMaxDeviceFontHeight = 30000;

// Font heights (negative: character height) on the device. `S` is W in
// portrait, H in landscape.
int PrintFieldFontHeight(int configuredHeight); // x 47 / 13, integer arithmetic
int DeviceFontHeight(int printHeight, int S);
int DeviceOwnFontHeight(int lfHeight, int S);
inline int PreviewEnlarged(int h) {
    return static_cast<int>(h * 1.15);
}

// A field of the field-position file: its position (after the kind's shift
// and any moved position), `breite`, `hoehe` and kind.
LRect PlaceFieldOnPaper(int x, int y, int breite, int hoehe, int kind, const MarginBox& box,
                        const PrinterPage& pg, bool landscape);
// The x shift of the definition's position by kind (numbers 20, stamps 11).
int DefinitionShiftX(int kind);

// A field the user added: its stored left, top, right and bottom.
LRect PlaceAddedFieldOnPaper(int x, int y, int breite, int hoehe, const MarginBox& box,
                             const PrinterPage& pg, bool landscape, bool preview);

// The rectangle of a drawn element and its pen width.
LRect PlaceElementOnPaper(int x1, int y1, int x2, int y2, const MarginBox& box,
                          const ElementScale& es, bool landscape);
int ElementPenWidth(int lineWidth, const MarginBox& box, const ElementScale& es);

// A picture element's box (x, y, width, height in r/b as width/height).
struct PBox {
    int x = 0, y = 0, w = 0, h = 0;
};
PBox PlacePictureElement(int x, int y, int w, int h, const MarginBox& box, const ElementScale& es,
                         bool landscape);

// The checkbox of a field whose text rectangle is `text`.
struct CheckboxGeometry {
    LRect box;   // the box the cross runs in
    LRect frame; // the drawn frame (box enlarged)
    int pen = 1; // pen width
    LRect cross; // corners of the two cross lines
};
CheckboxGeometry ComputeCheckbox(const LRect& text, const PrinterPage& pg, double verticalDivisor,
                                 bool shiftCross);
// 1.0035 for the states "BAY" and "NSA" once their page images come from a
// version folder above "9.40"; 1.0 otherwise.
double CrossVerticalDivisor(std::string_view state, std::string_view versionFolder);

} // namespace plavoro
