// The metafile player: one interpreter of the records of a page image with
// the device context they change (objects, pens, brushes, fonts, clipping,
// mapping modes). It stays one file over 1,000 lines on purpose: its
// record switch and the state it works on are read together, and both live
// in an anonymous namespace that nothing else may reach.
#include "catalogue/gfx/wmfplayer.h"

#include "platform/cp1252.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace plavoro {

namespace {

// Record function numbers.
enum : uint16_t {
    // Play stops at kEof and reports the play complete; any function that Record does not handle,
    // listed here or not, is skipped without drawing.
    kEof = 0x0000,
    kSaveDC = 0x001E,
    kRealizePalette = 0x0035,
    kSetBkMode = 0x0102,
    kSetMapMode = 0x0103,
    kSetRop2 = 0x0104,
    kSetPolyFillMode = 0x0106,
    kSetStretchBltMode = 0x0107,
    kSetTextCharExtra = 0x0108,
    kRestoreDC = 0x0127,
    kSelectClipRegion = 0x012C,
    kSelectObject = 0x012D,
    kSetTextAlign = 0x012E,
    kDibCreatePatternBrush = 0x0142,
    kDeleteObject = 0x01F0,
    kCreatePatternBrush = 0x01F9,
    kCreatePalette = 0x00F7,
    kSetBkColor = 0x0201,
    kSetTextColor = 0x0209,
    kSetWindowOrg = 0x020B,
    kSetWindowExt = 0x020C,
    kSetViewportOrg = 0x020D,
    kSetViewportExt = 0x020E,
    kOffsetWindowOrg = 0x020F,
    kOffsetViewportOrg = 0x0211,
    kLineTo = 0x0213,
    kMoveTo = 0x0214,
    kOffsetClipRgn = 0x0220,
    kCreatePenIndirect = 0x02FA,
    kCreateFontIndirect = 0x02FB,
    kCreateBrushIndirect = 0x02FC,
    kPolygon = 0x0324,
    kPolyline = 0x0325,
    kScaleWindowExt = 0x0410,
    kScaleViewportExt = 0x0412,
    kExcludeClipRect = 0x0415,
    kIntersectClipRect = 0x0416,
    kEllipse = 0x0418,
    kRectangle = 0x041B,
    kSetPixel = 0x041F,
    kTextOut = 0x0521,
    kPolyPolygon = 0x0538,
    kPatBlt = 0x061D,
    kRoundRect = 0x061C,
    kCreateRegion = 0x06FF,
    kArc = 0x0817,
    kPie = 0x081A,
    kChord = 0x0830,
    kDibBitBlt = 0x0940,
    kExtTextOut = 0x0A32,
    kDibStretchBlt = 0x0B41,
    kSetDIBitsToDevice = 0x0D33,
    kStretchDIB = 0x0F43,
};

// Raster operations of the bitmap records.
enum : uint32_t {
    // DrawBitmap changes compositing only for SrcAnd, SrcPaint and SrcInvert and draws every other
    // code as a copy; FillPattern acts only on Blackness, Whiteness and PatCopy.
    kRopBlackness = 0x00000042,
    kRopSrcCopy = 0x00CC0020,
    kRopSrcAnd = 0x008800C6,
    kRopSrcPaint = 0x00EE0086,
    kRopSrcInvert = 0x00660046,
    kRopPatCopy = 0x00F00021,
    kRopWhiteness = 0x00FF0062,
};

// Text alignment and extended text-out options.
constexpr int kTaUpdateCp = 1, kTaRight = 2, kTaCenter = 6, kTaBottom = 8, kTaBaseline = 24;
// kTaCenter includes the kTaRight bit and kTaBaseline includes the kTaBottom bit, so DrawText
// masks with them to tell the three cases on each axis apart. Either of kEtoOpaque and kEtoClipped
// makes ExtTextOut read a rectangle.
constexpr int kEtoOpaque = 2, kEtoClipped = 4, kEtoGlyphIndex = 0x10, kEtoPdy = 0x2000;

// Limits against damaged input: pixels of one bitmap, glyph size in pixels.
constexpr int64_t kMaxBitmapPixels = int64_t(1) << 24;
// MakeFont clamps the em height to between 0.5 and this many pixels before turning it into a point
// size.
constexpr double kMaxFontPixels = 20000;
// Pattern brushes live in the object table for the whole play; their
// pictures together may hold no more pixels than this.
constexpr int64_t kMaxPatternPixels = int64_t(1) << 22;

// Thrown by Params reads past a record, by ObjectAt on a bad number and by DecodeDib; Play catches
// it, keeps what was already drawn and reports the play incomplete.
struct Damaged {};

// The clip region as a list of disjoint rectangles in the painter's
// coordinates. Metafiles may exclude thousands of rectangles one by one; the
// list is bounded so every clip operation costs at most kMaxClipRects steps.
// Past the bound an excluded rectangle still never shows drawing: each piece
// it would split keeps only its largest part, so the region shrinks rather
// than grows.
constexpr size_t kMaxClipRects = 256;

// A region is never changed once made: each operation returns a new shared one. Copies of the
// device context, such as saved states, share it by pointer, and ApplyClip compares pointers to
// skip setting the painter again.
struct ClipRegion {
    std::vector<QRectF> rects;
    QPainterPath path; // the rectangles, made once for the painter

    static std::shared_ptr<const ClipRegion> Make(std::vector<QRectF> rects) {
        auto c = std::make_shared<ClipRegion>();
        c->rects = std::move(rects);
        for (const QRectF& r : c->rects)
            c->path.addRect(r);
        return c;
    }
    std::shared_ptr<const ClipRegion> Intersected(const QRectF& r) const {
        std::vector<QRectF> out;
        for (const QRectF& q : rects) {
            QRectF i = q.intersected(r);
            if (!i.isEmpty())
                out.push_back(i);
        }
        return Make(std::move(out));
    }
    // Cuts r out of every rectangle it touches. Example: q = (0,0)-(100,100) and r =
    // (40,40)-(60,60) give the bands (0,0)-(100,40) and (0,60)-(100,100) and the sides
    // (0,40)-(40,60) and (60,40)-(100,60). When bounded, only the top band is kept, because a
    // later piece must be strictly larger to replace it.
    std::shared_ptr<const ClipRegion> Excluded(const QRectF& r) const {
        std::vector<QRectF> out;
        out.reserve(rects.size() + 4);
        size_t split = 0;
        for (const QRectF& q : rects)
            if (q.intersects(r))
                ++split;
        // Each split rectangle can become four pieces, three more than before; if that growth
        // could pass kMaxClipRects, this whole call keeps one piece per split.
        bool bounded = rects.size() + 3 * split > kMaxClipRects;
        for (const QRectF& q : rects) {
            if (!q.intersects(r)) {
                out.push_back(q);
                continue;
            }
            // Bands above and below the hole, then the parts left and right of it.
            double top = std::max(q.top(), r.top()), bottom = std::min(q.bottom(), r.bottom());
            // Where r reaches past an edge of q, the piece on that side has no positive width or
            // height and is dropped below; an r covering all of q leaves no piece, so q vanishes.
            QRectF pieces[4] = {
                QRectF(QPointF(q.left(), q.top()), QPointF(q.right(), r.top())),
                QRectF(QPointF(q.left(), r.bottom()), QPointF(q.right(), q.bottom())),
                QRectF(QPointF(q.left(), top), QPointF(r.left(), bottom)),
                QRectF(QPointF(r.right(), top), QPointF(q.right(), bottom)),
            };
            const QRectF* largest = nullptr;
            for (const QRectF& piece : pieces) {
                if (piece.width() <= 0 || piece.height() <= 0)
                    continue;
                if (!bounded)
                    out.push_back(piece);
                else if (!largest ||
                         piece.width() * piece.height() > largest->width() * largest->height())
                    largest = &piece;
            }
            if (largest)
                out.push_back(*largest);
        }
        return Make(std::move(out));
    }
    std::shared_ptr<const ClipRegion> Translated(double dx, double dy) const {
        std::vector<QRectF> out = rects;
        for (QRectF& q : out)
            q.translate(dx, dy);
        return Make(std::move(out));
    }
};

// The lowest byte is red, the next green, the next blue; the top byte is ignored. Example:
// 0x00FF0000 gives pure blue.
QColor ColorRef(uint32_t c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

struct LogPen {
    int style = 0; // PS_SOLID
    double width = 0;
    QColor color = Qt::black;
};

struct LogBrush {
    int style = 0; // BS_SOLID
    QColor color = Qt::white;
    int hatch = 0;
    QImage pattern;
};

struct LogFont {
    int height = 0, width = 0, escapement = 0, weight = 400;
    bool italic = false, underline = false, strikeOut = false;
    int charset = 0, quality = 0, pitchAndFamily = 0;
    std::string face = "Arial";
};

// One slot of the object table. Only the field matching kind carries data, and Free marks a slot
// AddObject may reuse. A region keeps just its bounding box, already mapped to the painter's
// coordinates when it was created.
struct GdiObject {
    enum Kind { Free, Pen, Brush, Font, Region, Other } kind = Free;
    LogPen pen;
    LogBrush brush;
    LogFont font;
    QRectF region; // bounding box in device units
};

// All the state the records change. Selecting an object copies its values in here, so deleting
// that object later leaves the current pen, brush or font untouched; SaveDC pushes a whole copy.
struct DcState {
    int mapMode = kMapText;
    QPointF wOrg{0, 0}, vOrg{0, 0};
    QSizeF wExt{1, 1}, vExt{1, 1};
    LogPen pen;
    LogBrush brush;
    LogFont font;
    QColor textColor = Qt::black, bkColor = Qt::white;
    bool bkOpaque = true;
    bool winding = false;
    int textAlign = 0;
    int charExtra = 0;
    int stretchMode = 1; // BLACKONWHITE
    QPointF cur{0, 0};
    std::shared_ptr<const ClipRegion> clip; // none: drawing is not clipped
};

// Parameters of one record, read as 16-bit words; reading past its end is damage.
class Params {
public:
    // Index i counts 16-bit words from the start of the parameters, which follow the 6-byte record
    // prefix; u32 takes the low word first.
    Params(const unsigned char* p, size_t bytes) : p_(p), n_(bytes) {}
    size_t bytes() const { return n_; }
    size_t words() const { return n_ / 2; }
    int16_t s(size_t i) const {
        if (2 * i + 2 > n_)
            throw Damaged{};
        return static_cast<int16_t>(p_[2 * i] | (p_[2 * i + 1] << 8));
    }
    uint16_t u(size_t i) const { return static_cast<uint16_t>(s(i)); }
    uint32_t u32(size_t i) const { return uint32_t(u(i)) | (uint32_t(u(i + 1)) << 16); }
    unsigned char byte(size_t at) const {
        if (at >= n_)
            throw Damaged{};
        return p_[at];
    }
    // The rest of the record from byte at onwards; an at equal to the size gives an empty view,
    // and one beyond it is damage.
    std::string_view from(size_t at) const {
        if (at > n_)
            throw Damaged{};
        return {reinterpret_cast<const char*>(p_ + at), n_ - at};
    }

private:
    const unsigned char* p_;
    size_t n_;
};

// Windows symbol fonts are not on this system; the few signs forms use from
// them are drawn with their Unicode counterparts.
char32_t SymbolFontChar(const std::string& face, unsigned char b) {
    // Faces are compared in upper case: any face starting with WINGDINGS uses the first table, and
    // only the exact face SYMBOL uses the second.
    std::string f = Cp1252Upper(face);
    if (f.rfind("WINGDINGS", 0) == 0) {
        switch (b) {
        case 0x6C:
            return 0x25CF; // black circle
        case 0x6E:
            return 0x25A0; // black square
        case 0x6F:
            return 0x25A1; // white square
        case 0x71:
            return 0x2751;
        case 0x72:
            return 0x2752;
        case 0xA1:
            return 0x25CB; // white circle
        case 0xA8:
            return 0x25FB;
        case 0xFB:
            return 0x2717; // ballot x
        case 0xFC:
            return 0x2713; // check mark
        case 0xFD:
            return 0x2612; // ballot box with x
        case 0xFE:
            return 0x2611; // ballot box with check
        default:
            return 0x25A1;
        }
    }
    if (f == "SYMBOL") {
        static const char32_t kGreekUpper[26] = {0x391, 0x392, 0x3A7, 0x394, 0x395, 0x3A6, 0x393,
                                                 0x397, 0x399, 0x3D1, 0x39A, 0x39B, 0x39C, 0x39D,
                                                 0x39F, 0x3A0, 0x398, 0x3A1, 0x3A3, 0x3A4, 0x3A5,
                                                 0x3C2, 0x3A9, 0x39E, 0x3A8, 0x396};
        if (b >= 'A' && b <= 'Z')
            return kGreekUpper[b - 'A'];
        // Lower-case letters reuse the capital table and move up by 0x20 only for entries in
        // 0x391-0x3A9; other entries come back unchanged.
        if (b >= 'a' && b <= 'z') {
            char32_t up = kGreekUpper[b - 'a'];
            return (up >= 0x391 && up <= 0x3A9) ? up + 0x20 : up;
        }
        switch (b) {
        case 0xB4:
            return 0x00D7; // multiplication sign
        case 0xB8:
            return 0x00F7;
        case 0xA3:
            return 0x2264;
        case 0xB3:
            return 0x2265;
        case 0xB1:
            return 0x00B1;
        case 0xD6:
            return 0x221A;
        case 0xA5:
            return 0x221E;
        default:
            return Cp1252ToUnicode(b);
        }
    }
    // Any other face keeps the byte, moved into the private-use range at 0xF000 plus the byte.
    return 0xF000 + b;
}

class Player {
public:
    // The painter's transform at the start is kept in base_, so DrawText can build its own
    // transform from it. Without a paint device, 96 dpi is assumed. Modes ordered below
    // kMapIsotropic get their extents from SetMapMode, replacing those of view. The isotropic mode
    // keeps the view's extents and corrects them; any other mode keeps them as given.
    Player(QPainter& p, const MetafileView& view) : p_(p) {
        base_ = p.worldTransform();
        // Only the raster engine carries raster operations out; the PDF
        // engine (also behind printers) claims them but blends instead.
        rasterOps_ = p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster;
        QPaintDevice* dev = p.device();
        dpiX_ = dev ? dev->logicalDpiX() : 96;
        dpiY_ = dev ? dev->logicalDpiY() : 96;
        dc_.mapMode = view.mapMode;
        dc_.wOrg = view.windowOrg;
        dc_.wExt = view.windowExt;
        dc_.vOrg = view.viewportOrg;
        dc_.vExt = view.viewportExt;
        if (dc_.mapMode < kMapIsotropic)
            SetMapMode(dc_.mapMode);
        else if (dc_.mapMode == kMapIsotropic)
            FixIsotropic();
    }

    PlayResult Play(std::string_view wmf);

private:
    // Mapping from logical units to the painter's coordinates.
    double Sx() const { return dc_.wExt.width() ? dc_.vExt.width() / dc_.wExt.width() : 1.0; }
    double Sy() const { return dc_.wExt.height() ? dc_.vExt.height() / dc_.wExt.height() : 1.0; }
    QPointF Map(double x, double y) const {
        return {(x - dc_.wOrg.x()) * Sx() + dc_.vOrg.x(), (y - dc_.wOrg.y()) * Sy() + dc_.vOrg.y()};
    }
    // Normalised so that a negative scale, as in the fixed modes where y grows upwards, still
    // gives a rectangle with positive width and height.
    QRectF MapRect(double l, double t, double r, double b) const {
        return QRectF(Map(l, t), Map(r, b)).normalized();
    }

    void SetMapMode(int mode);
    void FixIsotropic();
    void Record(uint16_t function, const Params& a);
    int AddObject(GdiObject o);
    GdiObject& ObjectAt(int index);
    void DeleteObject(int index);

    void ApplyPen();
    void ApplyBrush();
    void ApplyClip();
    void ApplyShapeState() {
        ApplyPen();
        ApplyBrush();
        ApplyClip();
    }
    QFont MakeFont(double* ascent, double* descent);
    QString DecodeText(std::string_view bytes) const;
    void DrawText(double x, double y, std::string_view bytes, const std::vector<int>& dx,
                  int options, std::optional<QRectF> rect);
    void DrawArc(const Params& a, int kind);
    void DrawBitmap(const Params& a, size_t dibAt, QRectF dest, QRect src, uint32_t rop);
    void FillPattern(QRectF r, uint32_t rop);
    // Block transfers without a bitmap fill with the brush; their last four
    // parameters are height, width, y and x of the target.
    static bool WithoutBitmap(uint16_t fn, const Params& a) { return a.words() == size_t(fn >> 8); }
    // Needs at least six words; the rectangle always comes from the last four, whatever the
    // record's length.
    QRectF PatternRect(const Params& a) const {
        size_t n = a.words();
        if (n < 6)
            throw Damaged{};
        double h = a.s(n - 4), w = a.s(n - 3), y = a.s(n - 2), x = a.s(n - 1);
        return MapRect(x, y, x + w, y + h);
    }

    QPainter& p_;
    QTransform base_;
    bool rasterOps_ = false;
    int dpiX_ = 96, dpiY_ = 96;
    DcState dc_;
    std::vector<DcState> saved_;
    // A false clipApplied_ forces the next ApplyClip to set the painter even when the pointers
    // match; DrawText clears it after narrowing the clip for one string.
    std::shared_ptr<const ClipRegion> appliedClip_; // what the painter clips to now
    bool clipApplied_ = false;
    std::vector<GdiObject> objects_;
    int64_t patternPixels_ = 0;
    // freeSlots_ lets AddObject answer a full table without searching it.
    size_t freeSlots_ = 0, firstFree_ = 0; // every slot before firstFree_ is taken
};

// An unknown mode is ignored and the previous mapping stays. The fixed modes map their units per
// inch to the device resolution: kMapLoMetric at 96 dpi gives Sx = 96 / 254, about 0.378, and Sy =
// -0.378. The isotropic and anisotropic modes keep the present extents.
void Player::SetMapMode(int mode) {
    double perInch = 0;
    switch (mode) {
    case kMapText:
        dc_.wExt = dc_.vExt = QSizeF(1, 1);
        break;
    case kMapLoMetric:
        perInch = 254;
        break;
    case kMapHiMetric:
        perInch = 2540;
        break;
    case kMapLoEnglish:
        perInch = 100;
        break;
    case kMapHiEnglish:
        perInch = 1000;
        break;
    case kMapTwips:
        perInch = 1440;
        break;
    case kMapIsotropic:
    case kMapAnisotropic:
        break;
    default:
        return;
    }
    if (perInch > 0) {
        // Fixed modes: y grows upwards.
        dc_.wExt = QSizeF(perInch, perInch);
        dc_.vExt = QSizeF(dpiX_, -dpiY_);
    }
    dc_.mapMode = mode;
    if (mode == kMapIsotropic)
        FixIsotropic();
}

// In the isotropic mode one logical unit has the same size on both axes: the
// viewport extent shrinks on the axis that would scale more.
void Player::FixIsotropic() {
    // Example: a window of 100 x 100 and a viewport of 400 x 200 give xd = 4 and yd = 2, so the
    // viewport width becomes 400 * 2 / 4 = 200 and both axes scale by 2. The ratios are positive,
    // so the signs of the extents stay. A zero extent or ratio leaves everything as it is.
    if (dc_.wExt.width() == 0 || dc_.wExt.height() == 0)
        return;
    double xd = std::fabs(dc_.vExt.width() / dc_.wExt.width());
    double yd = std::fabs(dc_.vExt.height() / dc_.wExt.height());
    if (xd == 0 || yd == 0)
        return;
    if (xd > yd)
        dc_.vExt.setWidth(dc_.vExt.width() * yd / xd);
    else
        dc_.vExt.setHeight(dc_.vExt.height() * xd / yd);
}

// The search begins at firstFree_. Callers drop the returned number, so an object that finds no
// slot is simply not stored.
int Player::AddObject(GdiObject o) {
    // A full table loses the object, as on Windows; counting the free slots
    // keeps long runs of creations on a full table cheap.
    if (freeSlots_ == 0)
        return -1;
    for (size_t i = firstFree_; i < objects_.size(); ++i)
        if (objects_[i].kind == GdiObject::Free) {
            objects_[i] = std::move(o);
            --freeSlots_;
            firstFree_ = i + 1;
            return int(i);
        }
    return -1;
}

// Deleting a free slot changes nothing, so a repeated delete cannot count a slot free twice; an
// index outside the table is damage through ObjectAt.
void Player::DeleteObject(int index) {
    GdiObject& o = ObjectAt(index);
    if (o.kind == GdiObject::Free)
        return;
    o = GdiObject{};
    ++freeSlots_;
    firstFree_ = std::min(firstFree_, size_t(index));
}

GdiObject& Player::ObjectAt(int index) {
    if (index < 0 || size_t(index) >= objects_.size())
        throw Damaged{};
    return objects_[size_t(index)];
}

// The width is in logical units and is scaled by the x scale only. Example: under kMapLoMetric at
// 96 dpi, width 10 gives 3.78 pixels and is drawn at that width, while width 2 gives 0.76 and
// becomes the one-pixel pen of width 0. Style 5 draws no outline.
void Player::ApplyPen() {
    const LogPen& lp = dc_.pen;
    int style = lp.style & 0x0F;
    if (style == 5) { // PS_NULL
        p_.setPen(Qt::NoPen);
        return;
    }
    double w = std::fabs(lp.width * Sx());
    QPen pen(lp.color);
    // A pen thinner than a pixel is drawn one pixel wide.
    pen.setWidthF(w < 1.5 ? 0 : w);
    // Bits 8 to 11 of the style choose the end cap and bits 12 to 15 the join; the value 0 in
    // either gives round.
    switch (lp.style & 0x0F00) {
    case 0x0100:
        pen.setCapStyle(Qt::SquareCap);
        break;
    case 0x0200:
        pen.setCapStyle(Qt::FlatCap);
        break;
    default:
        pen.setCapStyle(Qt::RoundCap);
        break;
    }
    switch (lp.style & 0xF000) {
    case 0x1000:
        pen.setJoinStyle(Qt::BevelJoin);
        break;
    case 0x2000:
        pen.setJoinStyle(Qt::MiterJoin);
        break;
    default:
        pen.setJoinStyle(Qt::RoundJoin);
        break;
    }
    // Styled lines are dashed only when thin, as on Windows.
    if (w < 1.5) {
        switch (style) {
        case 1:
            pen.setDashPattern({18, 6});
            break;
        case 2:
            pen.setDashPattern({3, 3});
            break;
        case 3:
            pen.setDashPattern({9, 6, 3, 6});
            break;
        case 4:
            pen.setDashPattern({9, 3, 3, 3, 3, 3});
            break;
        default:
            break;
        }
        if (style >= 1 && style <= 4)
            pen.setCapStyle(Qt::FlatCap);
    }
    p_.setPen(pen);
}

// Style 0 is solid. Style 2 is hatched, with the hatch number clamped to the six Qt patterns.
// Styles 3, 5 and 6 use the pattern picture when one was decoded. Every other style, and a pattern
// brush without a picture, fills nothing. Background mode and colour are set as well, since in
// opaque mode they also fill the gaps of hatches and dashes.
void Player::ApplyBrush() {
    const LogBrush& b = dc_.brush;
    switch (b.style) {
    case 0:
        p_.setBrush(b.color);
        break;
    case 2: {
        static const Qt::BrushStyle kHatch[6] = {Qt::HorPattern,   Qt::VerPattern,
                                                 Qt::FDiagPattern, Qt::BDiagPattern,
                                                 Qt::CrossPattern, Qt::DiagCrossPattern};
        p_.setBrush(QBrush(b.color, kHatch[std::clamp(b.hatch, 0, 5)]));
        break;
    }
    case 3:
    case 5:
    case 6:
        if (!b.pattern.isNull())
            p_.setBrush(QBrush(b.pattern));
        else
            p_.setBrush(Qt::NoBrush);
        break;
    default:
        p_.setBrush(Qt::NoBrush);
        break;
    }
    p_.setBackgroundMode(dc_.bkOpaque ? Qt::OpaqueMode : Qt::TransparentMode);
    p_.setBackground(dc_.bkColor);
}

void Player::ApplyClip() {
    // The painter keeps the last clip; setting it again for every shape would
    // cost a rasterisation of the region each time.
    if (clipApplied_ && appliedClip_ == dc_.clip)
        return;
    if (dc_.clip)
        p_.setClipPath(dc_.clip->path);
    else
        p_.setClipping(false);
    appliedClip_ = dc_.clip;
    clipApplied_ = true;
}

QString Player::DecodeText(std::string_view bytes) const {
    return MetafileText(bytes, dc_.font.charset, dc_.font.face);
}

// A symbol-charset font other than Symbol itself becomes DejaVu Sans, since MetafileText has
// already turned its bytes into Unicode characters.
QFont Player::MakeFont(double* ascent, double* descent) {
    const LogFont& lf = dc_.font;
    QFont f;
    QString face = FromCp1252(lf.face);
    if (lf.charset == 2 && face.compare("Symbol", Qt::CaseInsensitive) != 0)
        face = "DejaVu Sans";
    f.setFamily(face.isEmpty() ? QString("Arial") : face);
    switch (lf.pitchAndFamily & 0xF0) {
    case 0x10:
        f.setStyleHint(QFont::Serif);
        break;
    case 0x30:
        f.setStyleHint(QFont::TypeWriter);
        break;
    case 0x40:
        f.setStyleHint(QFont::Cursive);
        break;
    case 0x50:
        f.setStyleHint(QFont::Decorative);
        break;
    default:
        f.setStyleHint(QFont::SansSerif);
        break;
    }
    if ((lf.pitchAndFamily & 3) == 1)
        f.setFixedPitch(true);
    // Weight 0 means the normal 400; any other weight is clamped to 100-900.
    f.setWeight(QFont::Weight(std::clamp(lf.weight == 0 ? 400 : lf.weight, 100, 900)));
    f.setItalic(lf.italic);
    f.setUnderline(lf.underline);
    f.setStrikeOut(lf.strikeOut);
    if (lf.quality == 3) // NONANTIALIASED_QUALITY
        f.setStyleStrategy(QFont::NoAntialias);
    // Pixels in the painter's coordinates; a point size keeps the fraction.
    double perPoint = dpiY_ / 72.0;
    double sy = std::fabs(Sy());
    double em;
    // A negative height is the em size in logical units. For a positive cell height, a probe font
    // at 100 pixels measures ascent plus descent: a cell of 115 pixels and a height of 23 at scale
    // 1 give an em of 23 * 100 / 115 = 20 pixels.
    if (lf.height < 0) {
        em = -lf.height * sy;
    } else if (lf.height > 0) {
        // A positive height is the cell height (ascent plus descent).
        QFont probe = f;
        probe.setPointSizeF(100 / perPoint);
        QFontMetricsF pm(probe, p_.device());
        double cell = pm.ascent() + pm.descent();
        em = lf.height * sy * (cell > 0 ? 100 / cell : 1);
    } else {
        em = 12 * perPoint; // the system's default size
    }
    em = std::clamp(em, 0.5, kMaxFontPixels);
    f.setPointSizeF(em / perPoint);
    // A non-zero width stretches the font to it: 8 pixels wanted against an average of 10 gives a
    // stretch of 80 percent, clamped to 1-4000.
    if (lf.width != 0) {
        QFontMetricsF fm(f, p_.device());
        double avg = fm.averageCharWidth();
        double want = std::fabs(lf.width * Sx());
        if (avg > 0)
            f.setStretch(std::clamp(int(std::lround(want / avg * 100)), 1, 4000));
    }
    if (dc_.charExtra != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, dc_.charExtra * Sx());
    QFontMetricsF fm(f, p_.device());
    *ascent = fm.ascent();
    *descent = fm.descent();
    return f;
}

// Text starts from the current position when kTaUpdateCp is set, else from (x, y). The font and
// the text width come first. Then come the opaque and clip rectangles, the alignment offsets, and
// the drawing in a transform placed at the reference point. The current position moves last.
void Player::DrawText(double x, double y, std::string_view bytes, const std::vector<int>& dx,
                      int options, std::optional<QRectF> rect) {
    bool updateCp = (dc_.textAlign & kTaUpdateCp) != 0;
    QPointF ref = updateCp ? Map(dc_.cur.x(), dc_.cur.y()) : Map(x, y);
    double ascent = 0, descent = 0;
    QFont font = MakeFont(&ascent, &descent);
    QString text = DecodeText(bytes);
    QFontMetricsF fm(font, p_.device());

    // Advance of every character: the spacing array when given, else the font's.
    std::vector<double> adv;
    double width = 0;
    // The spacing array has one entry per byte; multi-byte code pages only
    // keep its sum.
    bool spaced = !dx.empty() && dx.size() == bytes.size() && size_t(text.size()) == bytes.size();
    if (!dx.empty() && !spaced && dx.size() == bytes.size()) {
        for (int d : dx)
            width += d * std::fabs(Sx());
    } else if (spaced) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            adv.push_back(dx[size_t(i)] * std::fabs(Sx()));
            width += adv.back();
        }
    } else {
        width = fm.horizontalAdvance(text);
    }

    ApplyClip();
    if (rect && (options & kEtoOpaque))
        p_.fillRect(*rect, dc_.bkColor);
    // The clip is narrowed to the rectangle for this string only; clearing clipApplied_ makes the
    // next ApplyClip set the context's own clip again.
    if (rect && (options & kEtoClipped)) {
        p_.setClipPath(dc_.clip ? dc_.clip->Intersected(*rect)->path
                                : ClipRegion::Make({*rect})->path);
        clipApplied_ = false;
    }

    // Offsets from the reference point: left 0, right minus the width, centre minus half of it.
    // Vertically, the baseline lies the ascent below the reference for top alignment, on it for
    // baseline alignment, and the descent above it for bottom alignment.
    double x0 = 0;
    int h = dc_.textAlign & kTaCenter;
    if (h == kTaCenter)
        x0 = -width / 2;
    else if (h == kTaRight)
        x0 = -width;
    double baseline = ascent; // TA_TOP
    int v = dc_.textAlign & kTaBaseline;
    if (v == kTaBaseline)
        baseline = 0;
    else if (v == kTaBottom)
        baseline = -descent;

    p_.save();
    // The transform starts from base_, moves to the reference point and turns by the escapement
    // there, so rotated text turns about its own starting point. Example: escapement 900 becomes a
    // Qt rotation of -90 degrees, which runs the text upwards on the page.
    QTransform t = base_;
    t.translate(ref.x(), ref.y());
    // Escapement: tenths of a degree, counter-clockwise on the page.
    if (dc_.font.escapement != 0)
        t.rotate(-dc_.font.escapement / 10.0);
    p_.setWorldTransform(t);
    if (dc_.bkOpaque)
        p_.fillRect(QRectF(x0, baseline - ascent, width, ascent + descent), dc_.bkColor);
    p_.setFont(font);
    p_.setPen(dc_.textColor);
    if (spaced) {
        double px = x0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            p_.drawText(QPointF(px, baseline), QString(text[i]));
            px += adv[size_t(i)];
        }
    } else {
        p_.drawText(QPointF(x0, baseline), text);
    }
    p_.restore();

    // The width goes back to logical units for the current position: right alignment moves the
    // position left, centring leaves it where it was, and left alignment moves it right.
    if (updateCp && Sx() != 0) {
        double w = width / std::fabs(Sx());
        if (h == kTaRight)
            dc_.cur.rx() -= w;
        else if (h != kTaCenter)
            dc_.cur.rx() += w;
    }
}

// Arc, chord and pie: a bounding box and two radial points, drawn
// counter-clockwise from the first to the second.
void Player::DrawArc(const Params& a, int kind) {
    // The parameters lie in reverse order: the box's left, top, right and bottom in words 7 to 4,
    // the start point in words 3 and 2, the end point in 1 and 0. Angles are taken on the box
    // scaled to a circle, with y negated because painter y grows downwards. Example: a start right
    // of the centre and an end above it give 0 and 90 degrees, a span of 90. Equal points give
    // 360, the whole ellipse. Qt takes sixteenths of a degree.
    QRectF r = MapRect(a.s(7), a.s(6), a.s(5), a.s(4));
    if (r.width() <= 0 || r.height() <= 0)
        return;
    QPointF start = Map(a.s(3), a.s(2)), end = Map(a.s(1), a.s(0));
    QPointF c = r.center();
    auto angle = [&](QPointF q) {
        double dx = (q.x() - c.x()) / r.width(), dy = (q.y() - c.y()) / r.height();
        return std::atan2(-dy, dx) * 180 / M_PI;
    };
    double a0 = angle(start), a1 = angle(end);
    double span = a1 - a0;
    while (span <= 0)
        span += 360;
    if (span > 360)
        span = 360;
    ApplyShapeState();
    int s16 = int(std::lround(a0 * 16)), span16 = int(std::lround(span * 16));
    if (kind == 0)
        p_.drawArc(r, s16, span16);
    else if (kind == 1)
        p_.drawChord(r, s16, span16);
    else
        p_.drawPie(r, s16, span16);
}

// Any raster operation other than these three draws nothing.
void Player::FillPattern(QRectF r, uint32_t rop) {
    ApplyClip();
    if (rop == kRopBlackness)
        p_.fillRect(r, Qt::black);
    else if (rop == kRopWhiteness)
        p_.fillRect(r, Qt::white);
    else if (rop == kRopPatCopy) {
        ApplyBrush();
        p_.fillRect(r, p_.brush());
    }
}

// A device-independent bitmap in the record from `dibAt` on: header, colour
// table and bits, checked against the record before it is decoded.
std::optional<QImage> DecodeDib(std::string_view dib, bool* bottomUp) {
    if (dib.size() < 12)
        throw Damaged{};
    auto u32 = [&](size_t at) {
        const auto* q = reinterpret_cast<const unsigned char*>(dib.data() + at);
        return uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16 | uint32_t(q[3]) << 24;
    };
    auto u16 = [&](size_t at) {
        const auto* q = reinterpret_cast<const unsigned char*>(dib.data() + at);
        return uint32_t(q[0] | q[1] << 8);
    };
    uint32_t headerSize = u32(0);
    int64_t w, h;
    uint32_t bits, compression = 0, colours = 0;
    size_t paletteEntry = 4;
    if (headerSize == 12) {
        w = u16(4);
        h = int16_t(u16(6));
        bits = u16(10);
        paletteEntry = 3;
    } else if (headerSize >= 40 && headerSize <= 124 && dib.size() >= headerSize) {
        w = int32_t(u32(4));
        h = int32_t(u32(8));
        bits = u16(14);
        compression = u32(16);
        colours = u32(32);
    } else {
        throw Damaged{};
    }
    if (compression == 4 || compression == 5) { // embedded JPEG or PNG
        std::string_view data = dib.substr(headerSize);
        QImage img =
            QImage::fromData(reinterpret_cast<const uchar*>(data.data()), int(data.size()));
        *bottomUp = false;
        if (img.isNull() || int64_t(img.width()) * img.height() > kMaxBitmapPixels)
            return std::nullopt;
        return img;
    }
    *bottomUp = h > 0;
    int64_t ah = h < 0 ? -h : h;
    if (w <= 0 || ah <= 0 || w * ah > kMaxBitmapPixels)
        throw Damaged{};
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        throw Damaged{};
    // Example: a 4-bit bitmap with colour count 0 has 16 entries, 64 bytes after its header.
    // Deeper bitmaps carry a table only when the count is at most 256.
    size_t paletteCount = 0;
    if (bits <= 8)
        paletteCount = colours ? std::min<uint32_t>(colours, 1u << bits) : (1u << bits);
    else if (colours <= 256)
        paletteCount = colours;
    // A 40-byte header with compression 3 is followed by three 4-byte colour masks before the
    // table.
    size_t masks = (headerSize == 40 && compression == 3) ? 12 : 0;
    size_t offBits = headerSize + masks + paletteCount * paletteEntry;
    if (offBits > dib.size())
        throw Damaged{};
    if (compression == 0 || compression == 3) {
        // Rows are padded to 4 bytes: width 10 at 24 bits gives (240 + 31) / 32 * 4 = 32 bytes per
        // row. Compressed rows are not checked here.
        int64_t stride = ((w * bits + 31) / 32) * 4;
        if (int64_t(dib.size() - offBits) < stride * ah)
            throw Damaged{};
    }
    // Qt reads the bitmap once it has the file header in front.
    std::string bmp;
    bmp.reserve(14 + dib.size());
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bmp.push_back(char((v >> (8 * i)) & 0xFF));
    };
    // The 14-byte file header holds the signature, the total size, a reserved zero and the offset
    // of the bits counted from the file's start.
    bmp += "BM";
    put32(uint32_t(14 + dib.size()));
    put32(0);
    put32(uint32_t(14 + offBits));
    bmp.append(dib);
    QImage img =
        QImage::fromData(reinterpret_cast<const uchar*>(bmp.data()), int(bmp.size()), "BMP");
    if (img.isNull())
        return std::nullopt;
    return img;
}

// Example: a bottom-up picture 100 rows high, with a source top of 10 and a height of 20, gives
// rows 70 to 89 in Qt's top-down image. The source is cut to the picture, and a negative target
// width or height mirrors the part on that axis.
void Player::DrawBitmap(const Params& a, size_t dibAt, QRectF dest, QRect src, uint32_t rop) {
    bool bottomUp = false;
    auto img = DecodeDib(a.from(dibAt), &bottomUp);
    if (!img)
        return;
    // Source rectangles of bottom-up bitmaps count their rows from the bottom.
    if (bottomUp)
        src.moveTop(img->height() - src.top() - src.height());
    QRect s = src.normalized().intersected(img->rect());
    if (s.isEmpty() || dest.width() == 0 || dest.height() == 0)
        return;
    QImage part = img->copy(s);
    bool flipX = dest.width() < 0, flipY = dest.height() < 0;
    if (flipX || flipY)
        part = part.mirrored(flipX, flipY);
    ApplyClip();
    p_.save();
    // On the raster engine, AND, OR and XOR become Qt raster operations; every other code draws as
    // a plain copy.
    if (rasterOps_) {
        if (rop == kRopSrcAnd)
            p_.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        else if (rop == kRopSrcPaint)
            p_.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
        else if (rop == kRopSrcInvert)
            p_.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    } else if (rop == kRopSrcAnd || rop == kRopSrcPaint) {
        // PDF and printers have no raster operations. Masked pictures come as
        // an OR of a black-and-white mask and an AND of the picture; the
        // pixels that leave the page unchanged (black for OR, white for AND)
        // become transparent, which gives the same result on such pairs.
        QRgb keep = rop == kRopSrcPaint ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
        part = part.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < part.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(part.scanLine(y));
            for (int x = 0; x < part.width(); ++x)
                if ((line[x] & 0xFFFFFF) == (keep & 0xFFFFFF))
                    line[x] &= 0xFFFFFF; // transparent, colour kept for lossy encoders
        }
    }
    // Only the halftone mode averages pixels; the others pick them.
    p_.setRenderHint(QPainter::SmoothPixmapTransform, dc_.stretchMode == 4);
    p_.drawImage(dest.normalized(), part);
    p_.restore();
}

// The header gives its own size in words at bytes 2-3 and the object-table size at bytes 10-11.
// Each record is a 32-bit size in words, a 16-bit function and then its parameters. The painter is
// saved and restored around the play, so none of the player's settings outlast it. Only an end
// record marks the result complete.
PlayResult Player::Play(std::string_view wmf) {
    PlayResult res;
    if (wmf.size() < 18)
        return res;
    const auto* d = reinterpret_cast<const unsigned char*>(wmf.data());
    size_t headerBytes = size_t(d[2] | (d[3] << 8)) * 2;
    if (headerBytes < 18 || headerBytes > wmf.size())
        return res;
    objects_.resize(size_t(d[10] | (d[11] << 8)));
    freeSlots_ = objects_.size();
    p_.save();
    size_t pos = headerBytes;
    try {
        while (pos + 6 <= wmf.size()) {
            uint64_t words = uint64_t(d[pos]) | uint64_t(d[pos + 1]) << 8 |
                             uint64_t(d[pos + 2]) << 16 | uint64_t(d[pos + 3]) << 24;
            uint16_t function = uint16_t(d[pos + 4] | (d[pos + 5] << 8));
            // Fewer than 3 words cannot hold the prefix; a record running past the data ends the
            // play incomplete.
            if (words < 3 || words * 2 > wmf.size() - pos)
                break;
            if (function == kEof) {
                res.complete = true;
                break;
            }
            Record(function, Params(d + pos + 6, size_t(words * 2 - 6)));
            ++res.records;
            pos += size_t(words * 2);
        }
    } catch (const Damaged&) {
        res.complete = false;
    } catch (const std::exception&) {
        // Memory for an absurd record: the play ends like on damage.
        res.complete = false;
    }
    p_.restore();
    return res;
}

void Player::Record(uint16_t fn, const Params& a) {
    switch (fn) {
    // Mapping.
    case kSetMapMode:
        SetMapMode(a.s(0));
        break;
    case kSetWindowOrg:
        dc_.wOrg = QPointF(a.s(1), a.s(0));
        break;
    case kSetViewportOrg:
        dc_.vOrg = QPointF(a.s(1), a.s(0));
        break;
    case kOffsetWindowOrg:
        dc_.wOrg += QPointF(a.s(1), a.s(0));
        break;
    case kOffsetViewportOrg:
        dc_.vOrg += QPointF(a.s(1), a.s(0));
        break;
    case kSetWindowExt:
    case kSetViewportExt:
    case kScaleWindowExt:
    case kScaleViewportExt: {
        // Extents are ignored outside the isotropic and anisotropic modes, where SetMapMode fixes
        // them.
        if (dc_.mapMode != kMapIsotropic && dc_.mapMode != kMapAnisotropic)
            break;
        QSizeF& ext = (fn == kSetWindowExt || fn == kScaleWindowExt) ? dc_.wExt : dc_.vExt;
        QSizeF n;
        if (fn == kSetWindowExt || fn == kSetViewportExt) {
            n = QSizeF(a.s(1), a.s(0));
        } else {
            // Parameters: y denominator, y numerator, x denominator, x numerator.
            if (a.s(0) == 0 || a.s(2) == 0)
                break;
            // Example: a window width of 1000 with numerator 1 and denominator 2 gives 500. A zero
            // denominator or a zero result leaves the extent unchanged.
            n = QSizeF(ext.width() * a.s(3) / a.s(2), ext.height() * a.s(1) / a.s(0));
        }
        if (n.width() == 0 || n.height() == 0)
            break;
        ext = n;
        if (dc_.mapMode == kMapIsotropic)
            FixIsotropic();
        break;
    }

    // Settings.
    case kSetBkMode:
        // Only the value 2 counts as opaque; likewise, only 2 selects winding fill below.
        dc_.bkOpaque = a.s(0) == 2;
        break;
    case kSetBkColor:
        dc_.bkColor = ColorRef(a.u32(0));
        break;
    case kSetTextColor:
        dc_.textColor = ColorRef(a.u32(0));
        break;
    case kSetTextAlign:
        dc_.textAlign = a.u(0);
        break;
    case kSetPolyFillMode:
        dc_.winding = a.s(0) == 2;
        break;
    case kSetTextCharExtra:
        dc_.charExtra = a.s(0);
        break;

    // Objects.
    case kCreatePenIndirect: {
        GdiObject o;
        o.kind = GdiObject::Pen;
        o.pen.style = a.u(0);
        o.pen.width = a.s(1);
        o.pen.color = ColorRef(a.u32(3));
        AddObject(o);
        break;
    }
    // Style in word 0, colour in words 1 and 2, hatch in word 3.
    case kCreateBrushIndirect: {
        GdiObject o;
        o.kind = GdiObject::Brush;
        o.brush.style = a.u(0);
        o.brush.color = ColorRef(a.u32(1));
        o.brush.hatch = a.u(3);
        AddObject(o);
        break;
    }
    // The bitmap starts at byte 4, after the style and usage words. If there is no picture, or it
    // would push the total over kMaxPatternPixels, the brush has no picture. It is still added, so
    // every creation record takes a slot.
    case kDibCreatePatternBrush: {
        GdiObject o;
        o.kind = GdiObject::Brush;
        o.brush.style = 5;
        bool bottomUp = false;
        auto img = DecodeDib(a.from(4), &bottomUp);
        if (img && patternPixels_ + int64_t(img->width()) * img->height() <= kMaxPatternPixels) {
            patternPixels_ += int64_t(img->width()) * img->height();
            o.brush.pattern = *img;
        }
        AddObject(o);
        break;
    }
    // The flag and charset bytes follow the five 16-bit fields at byte offsets 10 to 17. The face
    // name takes at most 32 bytes and ends at the first NUL.
    case kCreateFontIndirect: {
        GdiObject o;
        o.kind = GdiObject::Font;
        LogFont& f = o.font;
        f.height = a.s(0);
        f.width = a.s(1);
        f.escapement = a.s(2);
        f.weight = a.s(4);
        f.italic = a.byte(10) != 0;
        f.underline = a.byte(11) != 0;
        f.strikeOut = a.byte(12) != 0;
        f.charset = a.byte(13);
        f.quality = a.byte(16);
        f.pitchAndFamily = a.byte(17);
        std::string_view face = a.from(18).substr(0, 32);
        f.face.assign(face.substr(0, std::min(face.find('\0'), face.size())));
        AddObject(o);
        break;
    }
    // Only the bounding box in words 7 to 10 is read, mapped with the mapping in force now; a
    // later mapping change does not move it.
    case kCreateRegion: {
        GdiObject o;
        o.kind = GdiObject::Region;
        o.region = MapRect(a.s(7), a.s(8), a.s(9), a.s(10));
        AddObject(o);
        break;
    }
    // Placeholders keep the table numbering in step; brush style 1 fills nothing.
    case kCreatePalette:
    case kCreatePatternBrush: {
        GdiObject o;
        o.kind = fn == kCreatePatternBrush ? GdiObject::Brush : GdiObject::Other;
        o.brush.style = 1; // not drawn: the old bitmap form is not read
        AddObject(o);
        break;
    }
    case kSelectObject: {
        // A bad number is damage through ObjectAt; selecting a free slot or an Other object does
        // nothing. Selecting a region replaces the clip with its box.
        GdiObject& o = ObjectAt(a.u(0));
        if (o.kind == GdiObject::Pen)
            dc_.pen = o.pen;
        else if (o.kind == GdiObject::Brush)
            dc_.brush = o.brush;
        else if (o.kind == GdiObject::Font)
            dc_.font = o.font;
        else if (o.kind == GdiObject::Region)
            dc_.clip = ClipRegion::Make({o.region});
        break;
    }
    case kDeleteObject:
        DeleteObject(a.u(0));
        break;
    case kSelectClipRegion: {
        // Unlike SelectObject, any number that is not a region, even one outside the table, just
        // removes the clip.
        int i = a.u(0);
        if (i >= 0 && size_t(i) < objects_.size() &&
            objects_[size_t(i)].kind == GdiObject::Region) {
            dc_.clip = ClipRegion::Make({objects_[size_t(i)].region});
        } else {
            dc_.clip.reset();
        }
        break;
    }

    // Saved states.
    case kSaveDC:
        // Saves past 4096 are dropped, so a later restore returns to an older state.
        if (saved_.size() < 4096)
            saved_.push_back(dc_);
        break;
    // A negative number counts back from the newest save; a positive one is a 1-based position.
    // Example: with five saves, -1 restores saved_[4] and drops it, while 2 restores saved_[1] and
    // drops it along with every newer save. 0, or a number beyond the saves, changes nothing.
    case kRestoreDC: {
        int n = a.s(0);
        size_t keep;
        if (n < 0) {
            if (size_t(-n) > saved_.size())
                break;
            keep = saved_.size() + size_t(n);
        } else {
            if (n == 0 || size_t(n) > saved_.size())
                break;
            keep = size_t(n) - 1;
        }
        dc_ = saved_[keep];
        saved_.resize(keep);
        break;
    }

    // Clipping.
    case kIntersectClipRect:
    case kExcludeClipRect: {
        // Words 3 to 0 are left, top, right and bottom. Excluding with no clip starts from a
        // square reaching ±1e7 as the whole plane.
        QRectF r = MapRect(a.s(3), a.s(2), a.s(1), a.s(0));
        if (fn == kIntersectClipRect) {
            dc_.clip = dc_.clip ? dc_.clip->Intersected(r) : ClipRegion::Make({r});
        } else {
            auto all = dc_.clip ? dc_.clip : ClipRegion::Make({QRectF(-1e7, -1e7, 2e7, 2e7)});
            dc_.clip = all->Excluded(r);
        }
        break;
    }
    case kOffsetClipRgn:
        // The offset is in logical units and is scaled, since the region is kept in painter
        // coordinates.
        if (dc_.clip)
            dc_.clip = dc_.clip->Translated(a.s(1) * Sx(), a.s(0) * Sy());
        break;

    // Lines and shapes.
    case kMoveTo:
        // The current position is kept in logical units and mapped only when drawn, so a mapping
        // change in between applies to it.
        dc_.cur = QPointF(a.s(1), a.s(0));
        break;
    case kLineTo: {
        QPointF to(a.s(1), a.s(0));
        ApplyPen();
        ApplyClip();
        p_.drawLine(Map(dc_.cur.x(), dc_.cur.y()), Map(to.x(), to.y()));
        dc_.cur = to;
        break;
    }
    case kPolygon:
    case kPolyline: {
        // The point count is in word 0, followed by x and y pairs; a count the record cannot hold
        // is damage.
        size_t n = a.u(0);
        if (a.words() < 1 + 2 * n)
            throw Damaged{};
        QPolygonF poly;
        poly.reserve(qsizetype(n));
        for (size_t i = 0; i < n; ++i)
            poly << Map(a.s(1 + 2 * i), a.s(2 + 2 * i));
        ApplyShapeState();
        if (fn == kPolyline)
            p_.drawPolyline(poly);
        else
            p_.drawPolygon(poly, dc_.winding ? Qt::WindingFill : Qt::OddEvenFill);
        break;
    }
    case kPolyPolygon: {
        // Word 0 counts the polygons, the next words hold their point counts, then come all the
        // points. Every polygon is closed on its first point, and all of them fill as one path, so
        // holes follow the fill mode.
        size_t polys = a.u(0);
        if (a.words() < 1 + polys)
            throw Damaged{};
        size_t total = 0;
        for (size_t i = 0; i < polys; ++i)
            total += a.u(1 + i);
        if (a.words() < 1 + polys + 2 * total)
            throw Damaged{};
        QPainterPath path;
        path.setFillRule(dc_.winding ? Qt::WindingFill : Qt::OddEvenFill);
        size_t at = 1 + polys;
        for (size_t i = 0; i < polys; ++i) {
            size_t n = a.u(1 + i);
            QPolygonF poly;
            for (size_t k = 0; k < n; ++k, at += 2)
                poly << Map(a.s(at), a.s(at + 1));
            if (!poly.isEmpty()) {
                poly << poly.first();
                path.addPolygon(poly);
                path.closeSubpath();
            }
        }
        ApplyShapeState();
        p_.drawPath(path);
        break;
    }
    case kRectangle: {
        QRectF r = MapRect(a.s(3), a.s(2), a.s(1), a.s(0));
        ApplyShapeState();
        p_.drawRect(r);
        break;
    }
    case kRoundRect: {
        QRectF r = MapRect(a.s(5), a.s(4), a.s(3), a.s(2));
        // Halving the corner ellipse's width and height gives Qt's radii.
        double rw = std::fabs(a.s(1) * Sx()) / 2, rh = std::fabs(a.s(0) * Sy()) / 2;
        ApplyShapeState();
        p_.drawRoundedRect(r, rw, rh);
        break;
    }
    case kEllipse: {
        QRectF r = MapRect(a.s(3), a.s(2), a.s(1), a.s(0));
        ApplyShapeState();
        p_.drawEllipse(r);
        break;
    }
    case kArc:
        DrawArc(a, 0);
        break;
    case kChord:
        DrawArc(a, 1);
        break;
    case kPie:
        DrawArc(a, 2);
        break;
    case kSetPixel: {
        // Colour in words 0 and 1, y in word 2, x in word 3. The pixel is one unit of the
        // painter's coordinates, whatever the mapping.
        QPointF q = Map(a.s(3), a.s(2));
        ApplyClip();
        p_.fillRect(QRectF(std::floor(q.x()), std::floor(q.y()), 1, 1), ColorRef(a.u32(0)));
        break;
    }

    // Text.
    case kTextOut: {
        // Example: a length of 5 is padded to 6 bytes, so y is word 1 + 3 = 4 and x is word 5.
        size_t len = a.u(0);
        size_t padded = (len + 1) & ~size_t(1);
        std::string_view s = a.from(2).substr(0, len);
        if (s.size() < len)
            throw Damaged{};
        size_t coords = 1 + padded / 2;
        DrawText(a.s(coords + 1), a.s(coords), s, {}, 0, std::nullopt);
        break;
    }
    case kExtTextOut: {
        // With kEtoOpaque or kEtoClipped, the rectangle in words 4 to 7 comes before the string,
        // moving the string from byte 8 to byte 16.
        double y = a.s(0), x = a.s(1);
        size_t len = a.u(2);
        int options = a.u(3);
        size_t at = 8;
        std::optional<QRectF> rect;
        if (options & (kEtoOpaque | kEtoClipped)) {
            rect = MapRect(a.s(4), a.s(5), a.s(6), a.s(7));
            at += 8;
        }
        std::string_view s = a.from(at).substr(0, len);
        if (s.size() < len)
            throw Damaged{};
        at += (len + 1) & ~size_t(1);
        // The spacing array: one advance per character, or an advance and a
        // vertical step each (only the advance is used).
        size_t step = (options & kEtoPdy) ? 2 : 1;
        std::vector<int> dx;
        // The spacing array is used only when all of it fits in the record; otherwise the font's
        // own advances apply.
        if (a.bytes() >= at + 2 * step * len) {
            for (size_t i = 0; i < len; ++i)
                dx.push_back(a.s(at / 2 + step * i));
        }
        // Glyph numbers of a font file cannot be matched to our fonts: only
        // the opaque box is drawn.
        if (options & kEtoGlyphIndex)
            s = {};
        DrawText(x, y, s, dx, options, rect);
        break;
    }

    // Bitmaps.
    case kStretchDIB: {
        // rop, usage, srcH, srcW, ySrc, xSrc, destH, destW, yDest, xDest, bitmap
        QRectF dest(Map(a.s(10), a.s(9)), Map(a.s(10) + a.s(8), a.s(9) + a.s(7)));
        QRect src(a.s(6), a.s(5), a.s(4), a.s(3));
        DrawBitmap(a, 22, dest, src, a.u32(0));
        break;
    }
    case kDibStretchBlt: {
        // rop, srcH, srcW, ySrc, xSrc, destH, destW, yDest, xDest, bitmap
        if (WithoutBitmap(fn, a)) {
            FillPattern(PatternRect(a), a.u32(0));
            break;
        }
        QRectF dest(Map(a.s(9), a.s(8)), Map(a.s(9) + a.s(7), a.s(8) + a.s(6)));
        QRect src(a.s(5), a.s(4), a.s(3), a.s(2));
        DrawBitmap(a, 20, dest, src, a.u32(0));
        break;
    }
    case kDibBitBlt: {
        // rop, ySrc, xSrc, height, width, yDest, xDest, bitmap
        if (WithoutBitmap(fn, a)) {
            FillPattern(PatternRect(a), a.u32(0));
            break;
        }
        QRectF dest(Map(a.s(7), a.s(6)), Map(a.s(7) + a.s(5), a.s(6) + a.s(4)));
        QRect src(a.s(3), a.s(2), a.s(5), a.s(4));
        DrawBitmap(a, 16, dest, src, a.u32(0));
        break;
    }
    case kSetDIBitsToDevice: {
        // usage, scanCount, startScan, ySrc, xSrc, height, width, yDest, xDest, bitmap
        QRectF dest(Map(a.s(8), a.s(7)), Map(a.s(8) + a.s(6), a.s(7) + a.s(5)));
        QRect src(a.s(4), a.s(3), a.s(6), a.s(5));
        DrawBitmap(a, 18, dest, src, kRopSrcCopy);
        break;
    }
    case kPatBlt: {
        // rop, height, width, y, x
        FillPattern(PatternRect(a), a.u32(0));
        break;
    }
    default:
        break; // not drawn by this player
    }
}

} // namespace

// Symbol fonts go byte by byte through SymbolFontChar. The listed charsets are decoded with their
// code page. An unlisted charset, a decoder Qt cannot create or a decoding error falls back to
// CP1252.
QString MetafileText(std::string_view bytes, int charset, const std::string& face) {
    if (charset == 2) { // symbol fonts
        QString s;
        for (unsigned char c : bytes) {
            char32_t u = SymbolFontChar(face, c);
            s += QString::fromUcs4(&u, 1);
        }
        return s;
    }
    const char* codec = nullptr;
    switch (charset) {
    case 128:
        codec = "Shift_JIS";
        break;
    case 129:
        codec = "windows-949";
        break;
    case 134:
        codec = "GBK";
        break;
    case 136:
        codec = "Big5";
        break;
    case 161:
        codec = "windows-1253";
        break;
    case 162:
        codec = "windows-1254";
        break;
    case 163:
        codec = "windows-1258";
        break;
    case 177:
        codec = "windows-1255";
        break;
    case 178:
        codec = "windows-1256";
        break;
    case 186:
        codec = "windows-1257";
        break;
    case 204:
        codec = "windows-1251";
        break;
    case 222:
        codec = "windows-874";
        break;
    case 238:
        codec = "windows-1250";
        break;
    case 255:
        codec = "IBM850";
        break; // the OEM code page of German systems
    default:
        break;
    }
    if (codec) {
        QStringDecoder dec(codec);
        if (dec.isValid()) {
            QString s = dec.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
            if (!dec.hasError())
                return s;
        }
    }
    return FromCp1252(bytes);
}

// An inactive painter gets an empty result. Each call builds a new Player, so no object table or
// state passes from one play to the next.
PlayResult PlayMetafile(QPainter& painter, std::string_view wmf, const MetafileView& view) {
    if (!painter.isActive())
        return {};
    Player player(painter, view);
    return player.Play(wmf);
}

} // namespace plavoro
