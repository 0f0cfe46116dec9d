#pragma once
// Where the fields of a form page lie in the page window: the window's
// measures from the screen width and the zoom setting, and the pixel
// rectangle of every field. Kept free of widgets so printing, tests and the
// command-line tool compute the same places as the screen.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plavoro {

struct AppState;
struct FeldDef;
struct FeldArray;
struct TabEintrag;

// The settings the layout depends on (sections ZOOM and OFFSET).
struct LayoutSettings {
    int screenWidth = 1024;
    int zoomGrafik = 90;
    int hOffset = 140, vOffset = 58;
    double horizontal = 2.85, vertical = 2.85, breite = 1.0;

    static LayoutSettings FromApp(const AppState& app);
};

struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
    int right() const { return x + w; }
    int bottom() const { return y + h; }
    bool operator==(const PixelRect&) const = default;
};

// The page window's measures.
struct PageMeasures {
    int W = 0;        // pixel width of the page window
    int H = 0;        // W * 3 / 4
    double scale = 0; // W * 0.00125
    int originX = 0;  // where layout point (HOFFSET, VOFFSET - 4) lands
    int originY = 0;
    int stdHeight = 0; // standard field height
    int stdBox = 0;    // standard checkbox width

    static PageMeasures Compute(int screenWidth, int zoomGrafik);
    static PageMeasures Compute(const LayoutSettings& s) {
        return Compute(s.screenWidth, s.zoomGrafik);
    }
    // Origin of the page rectangle the page image is drawn into (its own
    // vertical factor, unlike the fields' origin).
    int pageImageOriginY() const;
};

// Scroller units and ranges of the page window (integer arithmetic).
struct ScrollMeasures {
    int hUnit = 0, hRange = 0, vUnit = 0, vRange = 0;
    static ScrollMeasures Compute(int W, bool landscape);
};

// Everything the placement of one field depends on besides its definition.
struct FieldPlacement {
    PixelRect rect;
    int kind = 0;  // kind in force
    int limit = 0; // input limit in characters
};

// Rectangle of a defined field. `rec` (may be null) is the field's value
// record: it may override the kind and carry a moved position.
FieldPlacement PlaceDefinedField(const FeldDef& d, const FeldArray* rec, const PageMeasures& m,
                                 const LayoutSettings& s, bool landscape, bool smallCheckboxes);

// Rectangle of a field the user added to the page (its record holds left,
// top, right and bottom in layout units).
FieldPlacement PlaceUserField(const FeldArray& rec, const PageMeasures& m, const LayoutSettings& s,
                              bool landscape);

// A layout point in page-window pixels, as fields of the form are placed.
// Moved fields and fields the user added keep their places in the same units,
// so the screen and the printed page agree.
int LayoutToPixelX(int x, const PageMeasures& m, const LayoutSettings& s, bool landscape);
int LayoutToPixelY(int y, const PageMeasures& m, const LayoutSettings& s, bool landscape);

// The layout point of a pixel in the page window: the smallest layout value
// that is placed on that pixel, so a place stored after a move shows the field
// exactly where it was dropped.
int PixelToLayoutX(int px, const PageMeasures& m, const LayoutSettings& s, bool landscape);
int PixelToLayoutY(int py, const PageMeasures& m, const LayoutSettings& s, bool landscape);

// The inverse of the field size: the width code (columns 21-23 of a
// field-position line) and the height (1/640 of W) of a window size.
int PixelToWidthCode(int width, int kind, const PageMeasures& m, const LayoutSettings& s);
int PixelToHeight(int height, const PageMeasures& m);

// ---- tab order ----

// The control that follows `current` (`forward`) or precedes it, among
// `count` controls. `order` is the page's stored tab order (empty when none):
// entry k names the control at order position k. Returns -1 past either end.
int NextInTabOrder(int current, int count, bool forward, const std::vector<TabEintrag>& order);

// Numbering of tab-order mode: each control has an order number and a placed
// mark; clicks renumber them.
class TabOrderNumbering {
public:
    // Starts the mode; `numbers[i]` is control i's current order position
    // (0-based). Nothing is placed yet.
    void Start(const std::vector<int>& numbers);
    // Left click on control i.
    void Click(int i);
    // Right click on control i: it and every control numbered below it count
    // as placed.
    void RightClick(int i);
    const std::vector<int>& numbers() const { return numbers_; }
    bool placed(int i) const { return placed_.at(static_cast<size_t>(i)) != 0; }
    int next() const { return next_; }
    // The controls in order of their numbers (the page's new tab order).
    std::vector<int> Order() const;

private:
    std::vector<int> numbers_;
    std::vector<uint8_t> placed_;
    int next_ = 1;
};

} // namespace plavoro
