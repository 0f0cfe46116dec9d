/*
 * Maps a form page's layout units to page-window pixels and back. PageMeasures derives the window
 * size, origins and standard field sizes from the screen width and zoom; LayoutSettings adds
 * offsets and divisors, and the placement functions combine both into field rectangles. The
 * pixel-to-layout functions invert the mapping by a small search, so a dropped field lands on the
 * same pixel again. NextInTabOrder walks a stored tab order, and TabOrderNumbering renumbers
 * controls as they are clicked in tab-order mode.
 */
#include "formfill/pagelayout.h"

#include "appcore/appstate.h"
#include "catalogue/feldpos.h"
#include "catalogue/formpages.h"
#include "project/projekt.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace plavoro {

LayoutSettings LayoutSettings::FromApp(const AppState& app) {
    LayoutSettings s;
    // A screen width of 0 or below falls back to 1024.
    s.screenWidth = app.screenWidth > 0 ? app.screenWidth : 1024;
    s.zoomGrafik = app.zoomGrafik;
    s.hOffset = app.hOffset;
    s.vOffset = app.vOffset;
    s.horizontal = app.horizontal;
    s.vertical = app.vertical;
    s.breite = app.breite;
    return s;
}

PageMeasures PageMeasures::Compute(int screenWidth, int zoomGrafik) {
    PageMeasures m;
    // For width 1024 and zoom 90 this gives W 921, H 690, scale 1.15125, originX 46, originY 43,
    // stdHeight 21 and stdBox 20.
    m.W = screenWidth * zoomGrafik / 100;
    m.H = m.W * 3 / 4;
    m.scale = m.W * 0.00125;
    m.originX = m.W * 30 / 600;
    m.originY = static_cast<int>(m.H * 1.5134 * 25 / 600);
    m.stdHeight = 14 * m.W / 640 + 1;
    m.stdBox = 14 * m.W / 640;
    return m;
}

int PageMeasures::pageImageOriginY() const {
    // With H 690 this is 42, one pixel above the fields' originY of 43.
    return static_cast<int>(H * 1.49 * 25 / 600);
}

ScrollMeasures ScrollMeasures::Compute(int W, bool landscape) {
    ScrollMeasures s;
    // For W 921 this gives hUnit 17, hRange 46, vUnit 5 and vRange 200, cut to 133 for landscape;
    // vUnit stays at least 1 because vRange divides by it.
    s.hUnit = std::max(1, static_cast<int>(W * 15 * 0.00125));
    s.hRange = W / 20;
    s.vUnit = std::max(1, (12 * W - 4800) / 2000 + 2);
    s.vRange = std::max(0, ((3150 * W - 1260000) / 2000 + 184) / s.vUnit);
    if (landscape)
        s.vRange = s.vRange * 2 / 3;
    return s;
}

namespace {

double HDivisor(const PageMeasures& m, const LayoutSettings& s) {
    // Layout units per pixel: 2.85 over a scale of 1.15125 is about 2.48. A non-positive result
    // becomes 1, so the mapping neither divides by zero nor flips direction.
    double d = s.horizontal / m.scale;
    return d > 0 ? d : 1;
}
double VDivisor(const PageMeasures& m, const LayoutSettings& s) {
    double d = s.vertical / m.scale;
    return d > 0 ? d : 1;
}

int LayoutXToPixel(double x, const PageMeasures& m, const LayoutSettings& s, bool landscape) {
    // With the defaults and W 921, portrait x 200 lands at (200 - 140) / 2.48 + 46, which is pixel
    // 70; landscape shifts it by 110 units.
    return static_cast<int>((x - s.hOffset + (landscape ? 110 : 0)) / HDivisor(m, s) + m.originX);
}
int LayoutYToPixel(double y, const PageMeasures& m, const LayoutSettings& s, bool landscape) {
    // In portrait, layout y of vOffset - 4 lands exactly on originY.
    return static_cast<int>((y - s.vOffset + (landscape ? -113 : 4)) / VDivisor(m, s) + m.originY);
}

// The smallest layout value near `guess` that `toPixel` places on `px`;
// `guess` itself when none is (a unit larger than a pixel).
template <class ToPixel> int InversePixel(int px, double guess, ToPixel toPixel) {
    // A pixel can cover several layout values. The scan runs down from g + 4 and stops at the
    // first miss after a hit, so it returns the lowest value of the first matching run.
    const int g = static_cast<int>(std::lround(guess));
    int best = g;
    bool found = false;
    for (int u = g + 4; u >= g - 4; --u)
        if (toPixel(u) == px) {
            best = u;
            found = true;
        } else if (found) {
            break;
        }
    return best;
}

} // namespace

int LayoutToPixelX(int x, const PageMeasures& m, const LayoutSettings& s, bool landscape) {
    return LayoutXToPixel(x, m, s, landscape);
}
int LayoutToPixelY(int y, const PageMeasures& m, const LayoutSettings& s, bool landscape) {
    return LayoutYToPixel(y, m, s, landscape);
}

int PixelToLayoutX(int px, const PageMeasures& m, const LayoutSettings& s, bool landscape) {
    double guess = (px - m.originX) * HDivisor(m, s) + s.hOffset - (landscape ? 110 : 0);
    return InversePixel(px, guess, [&](int u) { return LayoutXToPixel(u, m, s, landscape); });
}
int PixelToLayoutY(int py, const PageMeasures& m, const LayoutSettings& s, bool landscape) {
    double guess = (py - m.originY) * VDivisor(m, s) + s.vOffset - (landscape ? -113 : 4);
    return InversePixel(py, guess, [&](int u) { return LayoutYToPixel(u, m, s, landscape); });
}

int PixelToWidthCode(int width, int kind, const PageMeasures& m, const LayoutSettings& s) {
    double unit = s.breite * m.scale;
    if (unit <= 0)
        return 0;
    if (kind == kArtCheckbox)
        unit *= 0.9;
    const bool date = kind == kArtTagesdatum || kind == kArtDatum;
    // breite = code + 10; dates are width * breite, the others width * (breite - 3).
    int breite = static_cast<int>(std::lround(width / unit)) + (date ? 0 : 3);
    return std::max(0, breite - 10);
}

int PixelToHeight(int height, const PageMeasures& m) {
    // Inverse of hoehe * W / 640: with W 921, a height of 21 pixels gives 15.
    return m.W > 0 ? static_cast<int>(std::lround(height * 640.0 / m.W)) : height;
}

FieldPlacement PlaceDefinedField(const FeldDef& d, const FeldArray* rec, const PageMeasures& m,
                                 const LayoutSettings& s, bool landscape, bool smallCheckboxes) {
    FieldPlacement p;
    // A record with artGesetzt overrides the kind. The width below still follows the definition's
    // kind, while the height rules follow the kind in force.
    p.kind = (rec && rec->artGesetzt) ? rec->art : d.art;
    p.limit = d.CharLimit();
    p.rect.x = LayoutXToPixel(d.x, m, s, landscape);
    p.rect.y = LayoutYToPixel(d.y, m, s, landscape);
    double w = (d.art == kArtTagesdatum || d.art == kArtDatum)
                   ? s.breite * m.scale * d.breite
                   : s.breite * m.scale * (d.breite - 3);
    if (d.art == kArtCheckbox)
        w *= 0.9;
    p.rect.w = static_cast<int>(w);
    p.rect.h = d.hoehe * m.W / 640;
    // Number kinds take the standard height. Checkboxes get a stdBox by stdHeight box, 6 pixels
    // smaller each way when small. Dates linked to master data get at least six box widths.
    switch (p.kind) {
    case kArtNumber:
    case kArtInteger:
    case kArtCurrency:
    case kArtCurrencyInt:
        p.rect.h = m.stdHeight;
        break;
    case kArtCheckbox:
        p.rect.h = m.stdHeight - (smallCheckboxes ? 6 : 0);
        p.rect.w = m.stdBox - (smallCheckboxes ? 6 : 0);
        break;
    case kArtTagesdatum:
    case kArtDatum:
        if (d.stammNr > 0) {
            p.rect.w = std::max(p.rect.w, 6 * m.stdBox);
            p.rect.h = m.stdHeight;
        }
        break;
    default:
        break;
    }
    // A moved record keeps its own position; the size stays as computed from the definition.
    if (rec && rec->verschoben) {
        p.rect.x = LayoutXToPixel(rec->x, m, s, landscape);
        p.rect.y = LayoutYToPixel(rec->y, m, s, landscape);
    }
    // A window needs some size to be seen and clicked.
    p.rect.w = std::max(p.rect.w, 1);
    p.rect.h = std::max(p.rect.h, 1);
    return p;
}

FieldPlacement PlaceUserField(const FeldArray& rec, const PageMeasures& m, const LayoutSettings& s,
                              bool landscape) {
    FieldPlacement p;
    p.kind = rec.art;
    p.limit = 100;
    p.rect.x = LayoutXToPixel(rec.x, m, s, landscape);
    p.rect.y = LayoutYToPixel(rec.y, m, s, landscape);
    int right = LayoutXToPixel(rec.breite, m, s, landscape);
    // Here breite and hoehe are the right and bottom edges. The extra pixel makes the bottom
    // inclusive, and the height never falls below stdHeight.
    int bottom = LayoutYToPixel(rec.hoehe, m, s, landscape) + 1;
    p.rect.w = std::max(1, right - p.rect.x);
    p.rect.h = std::max(m.stdHeight, bottom - p.rect.y);
    return p;
}

int NextInTabOrder(int current, int count, bool forward, const std::vector<TabEintrag>& order) {
    if (count <= 0)
        return -1;
    if (!order.empty()) {
        // Only the first min(count, order size) entries are searched, so the last searched entry
        // has no successor.
        int n = std::min<int>(count, static_cast<int>(order.size()));
        for (int k = 0; k < n; ++k) {
            if (order[static_cast<size_t>(k)].feld != current)
                continue;
            int j = forward ? k + 1 : k - 1;
            if (j < 0 || j >= n)
                return -1;
            int c = order[static_cast<size_t>(j)].feld;
            // A stored neighbour outside 0 to count - 1 gives -1 instead of falling back to index
            // order.
            return (c >= 0 && c < count) ? c : -1;
        }
        // A control the stored order does not know falls back to its index.
    }
    int j = forward ? current + 1 : current - 1;
    return (j >= 0 && j < count) ? j : -1;
}

void TabOrderNumbering::Start(const std::vector<int>& numbers) {
    numbers_ = numbers;
    placed_.assign(numbers.size(), 0);
    next_ = 1;
}

void TabOrderNumbering::Click(int i) {
    if (i < 0 || i >= static_cast<int>(numbers_.size()) || placed_[static_cast<size_t>(i)])
        return;
    placed_[static_cast<size_t>(i)] = 1;
    int mine = numbers_[static_cast<size_t>(i)];
    // Controls numbered from next_ - 1 up to just below the clicked one move up by one, so
    // distinct numbers stay distinct. For example, {0,1,2,3} becomes {1,2,0,3} after a click on
    // control 2, and then {2,3,0,1} after a click on control 3.
    for (int& n : numbers_)
        if (n >= next_ - 1 && n < mine)
            ++n;
    numbers_[static_cast<size_t>(i)] = next_ - 1;
    ++next_;
}

void TabOrderNumbering::RightClick(int i) {
    if (i < 0 || i >= static_cast<int>(numbers_.size()))
        return;
    int mine = numbers_[static_cast<size_t>(i)];
    // Every control numbered up to the clicked one counts as placed, and the next left click gives
    // number mine + 1.
    for (size_t k = 0; k < numbers_.size(); ++k)
        if (numbers_[k] <= mine)
            placed_[k] = 1;
    next_ = mine + 2;
}

std::vector<int> TabOrderNumbering::Order() const {
    std::vector<int> idx(numbers_.size());
    std::iota(idx.begin(), idx.end(), 0);
    // stable_sort keeps controls with equal numbers in index order.
    std::stable_sort(idx.begin(), idx.end(), [this](int a, int b) {
        return numbers_[static_cast<size_t>(a)] < numbers_[static_cast<size_t>(b)];
    });
    return idx;
}

} // namespace plavoro
