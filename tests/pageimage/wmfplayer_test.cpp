#include "catalogue/gfx/wmfplayer.h"

#include "render.h"
#include "wmfwriter.h"

#include <gtest/gtest.h>

#include <chrono>

namespace plavoro {
namespace {

using test::InkIn;
using test::IsDark;
using test::IsWhite;
using test::Render;
using test::WmfWriter;

// A metafile whose window is 200 × 200 units, so on a 200-pixel canvas one
// unit is one pixel; slot 0 holds a null pen.
WmfWriter Page() {
    WmfWriter w;
    w.windowOrg(0, 0).windowExt(200, 200);
    w.pen(5, 0, 0, 0, 0).select(0);
    return w;
}

QColor At(const QImage& img, int x, int y) {
    return QColor(img.pixel(x, y));
}

TEST(WmfMapping, WindowRecordsScaleIntoThePage) {
    // Window 100 × 100 units from (100, 100) on a 400 × 600 page: isotropic
    // keeps units square (4 pixels), anisotropic stretches y to 6 pixels.
    WmfWriter w;
    w.windowOrg(100, 100).windowExt(100, 100);
    w.pen(5, 0, 0, 0, 0).select(0).brush(0, 0, 0, 255).select(1);
    w.rectangle(110, 110, 120, 120);
    w.rectangle(100, 190, 200, 200);
    bool complete = false;
    QImage iso = Render(w.standard(), 400, 600, &complete);
    EXPECT_TRUE(complete);
    EXPECT_EQ(At(iso, 60, 60), QColor(0, 0, 255));   // inside the unit-scaled square
    EXPECT_TRUE(IsWhite(iso.pixel(36, 36)));         // before it
    EXPECT_TRUE(IsWhite(iso.pixel(84, 84)));         // after it
    EXPECT_EQ(At(iso, 200, 380), QColor(0, 0, 255)); // bottom band ends at 400
    EXPECT_TRUE(IsWhite(iso.pixel(200, 420)));

    QImage aniso = Render(w.standard(), 400, 600, nullptr, true);
    EXPECT_EQ(At(aniso, 60, 90), QColor(0, 0, 255));
    EXPECT_EQ(At(aniso, 200, 580), QColor(0, 0, 255));
}

TEST(WmfMapping, PrintBoxStretchesTheImage) {
    // A 100 × 100 window filled in its lower right quarter, played into the
    // box (40, 20) 100 × 160 of a printed page.
    WmfWriter w;
    w.windowOrg(0, 0).windowExt(100, 100);
    w.pen(5, 0, 0, 0, 0).select(0).brush(0, 0, 0, 0).select(1).rectangle(50, 50, 100, 100);
    QImage img(200, 200, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    Metafile mf;
    mf.bytes = w.standard();
    EXPECT_TRUE(DrawMetafileInBox(p, mf, QRectF(40, 20, 100, 160)));
    p.end();
    EXPECT_TRUE(IsDark(img.pixel(120, 170)));
    EXPECT_TRUE(IsDark(img.pixel(92, 102)));
    EXPECT_TRUE(IsWhite(img.pixel(85, 95)));
    EXPECT_TRUE(IsWhite(img.pixel(145, 170)));
    EXPECT_TRUE(IsWhite(img.pixel(120, 185)));
}

TEST(WmfMapping, FixedModesUseDeviceUnits) {
    // From the viewport origin (20, 30): the text mode counts pixels; the
    // metric mode counts 0.1 mm upwards (96 pixels per inch on the canvas).
    struct Case {
        int mode;
        int l, t, r, b; // rectangle in logical units
        int inX, inY;   // inside it on the canvas
        int outX, outY; // beyond its far corner
    } cases[] = {
        {1, 0, 0, 10, 10, 25, 35, 25, 45},
        {2, 0, 0, 100, -100, 50, 60, 62, 72}, // 10 mm = 37.8 pixels
    };
    for (const auto& c : cases) {
        WmfWriter w;
        w.mapMode(c.mode).viewportOrg(20, 30);
        w.pen(5, 0, 0, 0, 0).select(0).brush(0, 255, 0, 0).select(1);
        w.rectangle(c.l, c.t, c.r, c.b);
        QImage img = Render(w.standard());
        ASSERT_NEAR(img.logicalDpiX(), 96, 1);
        EXPECT_EQ(At(img, c.inX, c.inY), QColor(255, 0, 0)) << c.mode;
        EXPECT_TRUE(IsWhite(img.pixel(15, c.inY))) << c.mode;
        EXPECT_TRUE(IsWhite(img.pixel(c.outX, c.outY))) << c.mode;
        EXPECT_TRUE(IsWhite(img.pixel(c.inX, 25))) << c.mode; // nothing above the origin
    }
}

TEST(WmfLines, PensDrawLines) {
    WmfWriter w = Page();
    w.pen(0, 0, 0, 0, 0).select(1); // thin black
    w.moveTo(10, 50).lineTo(190, 50);
    w.pen(0, 12, 255, 0, 0).select(2); // wide red
    w.moveTo(10, 100).lineTo(190, 100);
    w.pen(2, 0, 0, 0, 0).select(3); // dotted
    w.poly(0x0325, {10, 150, 100, 150, 190, 150});
    QImage img = Render(w.standard());
    EXPECT_TRUE(IsDark(img.pixel(100, 50)));
    EXPECT_TRUE(IsWhite(img.pixel(100, 55)));
    EXPECT_EQ(At(img, 100, 104), QColor(255, 0, 0));
    EXPECT_EQ(At(img, 100, 96), QColor(255, 0, 0));
    int dark = 0, white = 0;
    for (int x = 20; x < 180; ++x)
        (IsDark(img.pixel(x, 150)) ? dark : white) += 1;
    EXPECT_GT(dark, 30);
    EXPECT_GT(white, 30);
}

TEST(WmfBrushes, SolidHatchedAndNull) {
    WmfWriter w = Page();
    w.brush(0, 10, 200, 30).select(1);
    w.rectangle(10, 10, 90, 90);
    w.brush(2, 0, 0, 255, 4).select(2); // blue cross hatch, opaque yellow background
    w.bkMode(2).bkColor(255, 255, 0);
    w.rectangle(110, 10, 190, 90);
    w.brush(1, 0, 0, 0).select(3); // null brush with a black outline
    w.pen(0, 0, 0, 0, 0).select(4);
    w.rectangle(10, 110, 90, 190);
    QImage img = Render(w.standard());
    EXPECT_EQ(At(img, 50, 50), QColor(10, 200, 30));
    int blue = 0, yellow = 0, other = 0;
    for (int y = 20; y < 80; ++y)
        for (int x = 120; x < 180; ++x) {
            QColor c = At(img, x, y);
            if (c == QColor(0, 0, 255))
                ++blue;
            else if (c == QColor(255, 255, 0))
                ++yellow;
            else
                ++other;
        }
    EXPECT_GT(blue, 100);
    EXPECT_GT(yellow, 1000);
    EXPECT_EQ(other, 0);
    EXPECT_TRUE(IsWhite(img.pixel(50, 150)));
    EXPECT_TRUE(IsDark(img.pixel(10, 150)));
}

TEST(WmfShapes, FilledShapesCoverTheirInside) {
    WmfWriter w = Page();
    w.brush(0, 0, 0, 0).select(1);
    w.ellipse(10, 10, 90, 90);
    w.roundRect(110, 10, 190, 90, 40, 40);
    w.poly(0x0324, {10, 190, 90, 190, 50, 110}); // triangle
    // Pie of the upper right quarter: from the right to the top, counter-clockwise.
    w.arcLike(0x081A, 110, 110, 190, 190, 190, 150, 150, 110);
    QImage img = Render(w.standard());
    EXPECT_TRUE(IsDark(img.pixel(50, 50)));
    EXPECT_TRUE(IsWhite(img.pixel(14, 14))); // corner of the ellipse's box
    EXPECT_TRUE(IsDark(img.pixel(150, 50)));
    EXPECT_TRUE(IsDark(img.pixel(112, 50)));
    EXPECT_TRUE(IsWhite(img.pixel(111, 11))); // rounded corner
    EXPECT_TRUE(IsDark(img.pixel(50, 180)));
    EXPECT_TRUE(IsWhite(img.pixel(15, 120)));
    EXPECT_TRUE(IsDark(img.pixel(165, 135)));
    EXPECT_TRUE(IsWhite(img.pixel(135, 165)));
    EXPECT_TRUE(IsWhite(img.pixel(135, 135)));
}

TEST(WmfShapes, ArcsAndChords) {
    WmfWriter w = Page();
    w.pen(0, 0, 0, 0, 0).select(1).brush(0, 0, 0, 0).select(2);
    // Arc of the upper half: only the outline.
    w.arcLike(0x0817, 10, 10, 90, 90, 90, 50, 10, 50);
    // Chord of the lower half: filled below the chord line.
    w.arcLike(0x0830, 110, 10, 190, 90, 110, 50, 190, 50);
    QImage img = Render(w.standard());
    EXPECT_TRUE(IsDark(img.pixel(50, 10)) || IsDark(img.pixel(50, 11)));
    EXPECT_TRUE(IsWhite(img.pixel(50, 30)));
    EXPECT_TRUE(IsWhite(img.pixel(50, 89)));
    EXPECT_TRUE(IsDark(img.pixel(150, 70)));
    EXPECT_TRUE(IsWhite(img.pixel(150, 30)));
}

TEST(WmfShapes, PolyPolygonFillModes) {
    // An outer square with an inner square of the same direction: alternate
    // leaves the hole, winding fills it.
    for (int mode : {1, 2}) {
        WmfWriter w = Page();
        w.brush(0, 0, 0, 0).select(1).polyFill(mode);
        w.polyPolygon({{20, 20, 180, 20, 180, 180, 20, 180}, {60, 60, 140, 60, 140, 140, 60, 140}});
        QImage img = Render(w.standard());
        EXPECT_TRUE(IsDark(img.pixel(30, 30))) << mode;
        EXPECT_EQ(IsDark(img.pixel(100, 100)), mode == 2) << mode;
    }
}

TEST(WmfText, TextIsInkedWhereItsAlignmentPutsIt) {
    struct Case {
        int align;
        int x0, y0, x1, y1;     // must hold ink
        int nx0, ny0, nx1, ny1; // must stay white
    } cases[] = {
        {0, 20, 100, 120, 140, 0, 0, 200, 95},    // top left: below and right of (20, 100)
        {24, 20, 65, 120, 100, 0, 105, 200, 200}, // baseline: above
        {2, 0, 100, 100, 140, 105, 0, 200, 200},  // right: left of (100, 100)
    };
    for (const auto& c : cases) {
        WmfWriter w = Page();
        w.font(-40, "Arial").select(1).textAlign(c.align).bkMode(1);
        w.textOut(c.align == 2 ? 100 : 20, 100, "HHH");
        QImage img = Render(w.standard());
        EXPECT_GT(InkIn(img, c.x0, c.y0, c.x1, c.y1), 200) << c.align;
        EXPECT_EQ(InkIn(img, c.nx0, c.ny0, c.nx1, c.ny1), 0) << c.align;
    }
}

TEST(WmfText, ColourBackgroundAndEscapement) {
    WmfWriter w = Page();
    w.font(-30, "Times New Roman", 700).select(1).textColor(255, 0, 0).bkMode(2).bkColor(0, 255, 0);
    w.textOut(10, 10, "Ab");
    w.font(-30, "Arial", 400, 900).select(2).bkMode(1); // rotated upwards
    w.textAlign(24).textColor(0, 0, 0);
    w.textOut(150, 190, "HHHH");
    QImage img = Render(w.standard());
    int red = 0, green = 0;
    for (int y = 10; y < 45; ++y)
        for (int x = 10; x < 60; ++x) {
            QColor c = At(img, x, y);
            red += c.red() > 200 && c.green() < 60;
            green += c.green() > 200 && c.red() < 60;
        }
    EXPECT_GT(red, 50);
    EXPECT_GT(green, 200);
    // Upward text lies above its reference point and left of its baseline.
    EXPECT_GT(InkIn(img, 110, 90, 151, 190), 200);
    EXPECT_EQ(InkIn(img, 155, 60, 200, 200), 0);
}

TEST(WmfText, FontWidthStretchesTheText) {
    // The same text in its natural width and with characters 40 units wide.
    auto rightmostInk = [](int width) {
        WmfWriter w = Page();
        w.font(-30, "Arial", 400, 0, false, false, 0, width).select(1).bkMode(1);
        w.textOut(5, 50, "nnnn");
        QImage img = Render(w.standard());
        int right = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (!IsWhite(img.pixel(x, y)))
                    right = std::max(right, x);
        return right;
    };
    int natural = rightmostInk(0), wide = rightmostInk(40);
    EXPECT_GT(natural, 40);
    EXPECT_GT(wide, 5 + 4 * 40 - 30);
    EXPECT_GT(wide, natural + 60);
}

TEST(WmfText, ExtendedTextOutClipsOpaquesAndSpaces) {
    WmfWriter w = Page();
    w.font(-30, "Arial").select(1).bkMode(1).bkColor(0, 0, 255);
    // Opaque box, text clipped to it.
    w.extTextOut(10, 10, 2 | 4, {10, 10, 40, 50}, "HHHHHH");
    // Spacing array of 30 units per character.
    w.extTextOut(10, 120, 0, {}, "III", {30, 30, 30});
    w.extTextOut(10, 165, 0x2000, {}, "III", {30, 0, 30, 0, 30, 0});
    w.extTextOut(100, 165, 0x10, {}, "HHH"); // glyph numbers: not drawn
    QImage img = Render(w.standard());
    EXPECT_EQ(InkIn(img, 41, 0, 200, 100), 0);
    EXPECT_TRUE(At(img, 38, 48) == QColor(0, 0, 255));
    // The third "I" stands about 60 units from the first, also when the
    // array holds vertical steps too.
    EXPECT_GT(InkIn(img, 68, 120, 80, 160), 20);
    EXPECT_EQ(InkIn(img, 30, 120, 40, 160), 0);
    EXPECT_GT(InkIn(img, 68, 165, 80, 200), 20);
    EXPECT_EQ(InkIn(img, 30, 165, 40, 200), 0);
    EXPECT_EQ(InkIn(img, 95, 160, 200, 200), 0);
}

TEST(WmfObjects, TableSlotsAreReusedAfterDelete) {
    WmfWriter w = Page();  // slot 0: null pen
    w.brush(0, 255, 0, 0); // slot 1
    w.brush(0, 0, 0, 255); // slot 2
    w.del(1);
    w.brush(0, 0, 255, 0); // takes slot 1 again
    w.select(1).rectangle(0, 0, 100, 100);
    w.select(2).rectangle(100, 0, 200, 100);
    QImage img = Render(w.standard());
    EXPECT_EQ(At(img, 50, 50), QColor(0, 255, 0));
    EXPECT_EQ(At(img, 150, 50), QColor(0, 0, 255));
}

TEST(WmfObjects, AFullTableLosesNewObjects) {
    WmfWriter w(2);
    w.windowOrg(0, 0).windowExt(200, 200);
    w.pen(5, 0, 0, 0, 0);  // slot 0
    w.brush(0, 255, 0, 0); // slot 1
    w.brush(0, 0, 0, 255); // lost
    w.select(0).select(1).rectangle(0, 0, 100, 100);
    w.del(1).brush(0, 0, 255, 0).select(1).rectangle(100, 0, 200, 100);
    bool complete = false;
    QImage img = Render(w.standard(), 200, 200, &complete);
    EXPECT_TRUE(complete);
    EXPECT_EQ(At(img, 50, 50), QColor(255, 0, 0));
    EXPECT_EQ(At(img, 150, 50), QColor(0, 255, 0));
}

TEST(WmfObjects, SaveAndRestoreTheDrawingState) {
    WmfWriter w = Page();
    w.brush(0, 255, 0, 0).select(1).brush(0, 0, 0, 255);
    w.saveDC().select(2).windowExt(400, 400);
    w.rectangle(0, 0, 100, 100); // blue, half size
    w.restoreDC(-1);
    w.rectangle(100, 100, 200, 200); // red, full size again
    QImage img = Render(w.standard());
    EXPECT_EQ(At(img, 25, 25), QColor(0, 0, 255));
    EXPECT_TRUE(IsWhite(img.pixel(75, 75)));
    EXPECT_EQ(At(img, 150, 150), QColor(255, 0, 0));
}

TEST(WmfClipping, IntersectAndExclude) {
    WmfWriter w = Page();
    w.brush(0, 0, 0, 0).select(1);
    w.saveDC().intersectClip(0, 0, 100, 100).rectangle(0, 0, 200, 100).restoreDC(-1);
    w.excludeClip(80, 130, 120, 170).rectangle(0, 110, 200, 190);
    QImage img = Render(w.standard());
    EXPECT_TRUE(IsDark(img.pixel(50, 50)));
    EXPECT_TRUE(IsWhite(img.pixel(150, 50)));
    EXPECT_TRUE(IsDark(img.pixel(50, 150)));
    EXPECT_TRUE(IsWhite(img.pixel(100, 150)));
}

TEST(WmfClipping, OverlappingExclusionsLeaveExactHoles) {
    struct Box {
        int l, t, r, b;
    };
    const Box holes[] = {{20, 20, 60, 60},
                         {40, 40, 100, 80},
                         {30, 100, 50, 190},
                         {150, 10, 190, 30},
                         {120, 120, 140, 140}};
    const Box window{10, 10, 180, 180};
    WmfWriter w = Page();
    w.brush(0, 0, 0, 0).select(1);
    for (int i = 0; i < 4; ++i)
        w.excludeClip(holes[i].l, holes[i].t, holes[i].r, holes[i].b);
    w.intersectClip(window.l, window.t, window.r, window.b);
    w.excludeClip(holes[4].l, holes[4].t, holes[4].r, holes[4].b);
    w.rectangle(0, 0, 200, 200);
    QImage img = Render(w.standard());
    auto inside = [](const Box& b, int x, int y) {
        return x >= b.l && x < b.r && y >= b.t && y < b.b;
    };
    // Pixels on a rectangle's edge are left out: only the inside of each area counts.
    for (int y = 2; y < 200; y += 10) {
        for (int x = 3; x < 200; x += 10) {
            bool hidden = !inside(window, x, y);
            for (const Box& h : holes)
                hidden = hidden || inside(h, x, y);
            EXPECT_EQ(IsWhite(img.pixel(x, y)), hidden) << x << "," << y;
            EXPECT_EQ(IsDark(img.pixel(x, y)), !hidden) << x << "," << y;
        }
    }
}

TEST(WmfClipping, ThousandsOfExclusionsDrawInLinearTime) {
    // 5000 small holes in the upper half, a shape drawn below them after every
    // hundred, then the whole page filled: each hole stays white, the lower half
    // is inked, and the play does not slow down with the number of holes.
    WmfWriter w = Page();
    w.brush(0, 0, 0, 0).select(1);
    int n = 0;
    for (int j = 0; j < 50; ++j) {
        for (int i = 0; i < 100; ++i, ++n) {
            w.excludeClip(2 * i, 2 * j, 2 * i + 1, 2 * j + 1);
            if (n % 100 == 99)
                w.rectangle(0, 150, 200, 200);
        }
    }
    w.rectangle(0, 0, 200, 200);
    auto start = std::chrono::steady_clock::now();
    QImage img = Render(w.standard());
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 10.0);
    for (int j = 0; j < 50; j += 7)
        for (int i = 0; i < 100; i += 9)
            EXPECT_TRUE(IsWhite(img.pixel(2 * i, 2 * j))) << i << "," << j;
    EXPECT_EQ(InkIn(img, 1, 110, 199, 199), 198 * 89);
}

TEST(WmfBitmaps, DibRecordsDrawTheirPicture) {
    QImage quad(2, 2, QImage::Format_RGB32);
    quad.setPixel(0, 0, qRgb(255, 0, 0));
    quad.setPixel(1, 0, qRgb(0, 255, 0));
    quad.setPixel(0, 1, qRgb(0, 0, 255));
    quad.setPixel(1, 1, qRgb(0, 0, 0));
    WmfWriter w = Page();
    w.stretchDib(0, 0, 100, 100, quad);
    w.setDIBitsToDevice(150, 150, quad);
    QImage img = Render(w.standard());
    EXPECT_EQ(At(img, 20, 20), QColor(255, 0, 0));
    EXPECT_EQ(At(img, 80, 20), QColor(0, 255, 0));
    EXPECT_EQ(At(img, 20, 80), QColor(0, 0, 255));
    EXPECT_EQ(At(img, 80, 80), QColor(0, 0, 0));
    EXPECT_TRUE(IsWhite(img.pixel(120, 120)));
    EXPECT_EQ(At(img, 150, 150), QColor(255, 0, 0));
    EXPECT_EQ(At(img, 151, 151), QColor(0, 0, 0));
}

TEST(WmfBitmaps, PaletteAndRunLengthBitmaps) {
    // Top row of the 1-bit bitmap: red, blue, red, blue; of the run-length
    // one: red, red, blue, blue. Bottom rows: blue, red, blue, red and all blue.
    struct Case {
        bool rle;
        QRgb top[4], bottom[4];
    } cases[] = {
        {false,
         {qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(255, 0, 0), qRgb(0, 0, 255)},
         {qRgb(0, 0, 255), qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(255, 0, 0)}},
        {true,
         {qRgb(255, 0, 0), qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 0, 255)},
         {qRgb(0, 0, 255), qRgb(0, 0, 255), qRgb(0, 0, 255), qRgb(0, 0, 255)}},
    };
    for (const auto& c : cases) {
        WmfWriter w = Page();
        // StretchDIB onto 160 × 80 units: every bitmap pixel is 40 × 40.
        w.rec(0x0F43, {0x0020, 0x00CC, 0, 2, 4, 0, 0, 80, 160, 0, 0}, WmfWriter::PaletteDib(c.rle));
        QImage img = Render(w.standard());
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(img.pixel(20 + 40 * i, 20), c.top[i]) << c.rle << i;
            EXPECT_EQ(img.pixel(20 + 40 * i, 60), c.bottom[i]) << c.rle << i;
        }
    }
}

TEST(WmfBitmaps, PatternBrushTilesItsPicture) {
    QImage tile(2, 2, QImage::Format_RGB32);
    tile.fill(qRgb(255, 0, 0));
    tile.setPixel(1, 0, qRgb(0, 0, 255));
    tile.setPixel(0, 1, qRgb(0, 0, 255));
    WmfWriter w = Page();
    w.rec(0x0142, {5, 0}, WmfWriter::Dib(tile)).select(1).rectangle(0, 0, 100, 100);
    QImage img = Render(w.standard());
    int red = 0, blue = 0;
    for (int y = 10; y < 90; ++y)
        for (int x = 10; x < 90; ++x) {
            red += QColor(img.pixel(x, y)) == QColor(255, 0, 0);
            blue += QColor(img.pixel(x, y)) == QColor(0, 0, 255);
        }
    EXPECT_GT(red, 2000);
    EXPECT_GT(blue, 2000);
    EXPECT_TRUE(IsWhite(img.pixel(150, 50)));
}

TEST(WmfDamage, UnknownRecordsAreSkipped) {
    WmfWriter w = Page();
    w.rec(0x0999, {1, 2, 3, 4, 5});
    w.brush(0, 0, 0, 0).select(1).rectangle(0, 0, 100, 100);
    bool complete = false;
    QImage img = Render(w.standard(), 200, 200, &complete);
    EXPECT_TRUE(complete);
    EXPECT_TRUE(IsDark(img.pixel(50, 50)));
}

TEST(WmfDamage, DamagedInputEndsThePlay) {
    auto drawnBefore = [](WmfWriter w) {
        w.brush(0, 0, 0, 0).select(1).rectangle(0, 0, 100, 100);
        return w;
    };
    // Each damage after a first rectangle; a second rectangle must not appear.
    auto tail = [](WmfWriter w) { return w.rectangle(100, 100, 200, 200).standard(); };
    std::vector<std::string> damaged;
    damaged.push_back(tail(drawnBefore(Page()).select(30000)));            // absurd object index
    damaged.push_back(tail(drawnBefore(Page()).rec(0x0324, {500, 1, 2}))); // too few points
    {
        std::string s = tail(drawnBefore(Page()));
        damaged.push_back(s.substr(0, s.size() - 8)); // last records cut off
    }
    {
        // A bitmap header claiming a huge picture.
        WmfWriter w = drawnBefore(Page());
        std::string dib;
        WmfWriter::put32(dib, 40);
        WmfWriter::put32(dib, 60000);
        WmfWriter::put32(dib, 60000);
        WmfWriter::put16(dib, 1);
        WmfWriter::put16(dib, 24);
        dib.append(24, '\0');
        w.rec(0x0F43, {0x0020, 0x00CC, 0, 10, 10, 0, 0, 10, 10, 0, 0}, dib);
        damaged.push_back(tail(w));
    }
    {
        // A record of size zero.
        std::string s = drawnBefore(Page()).standard();
        std::string zero(6, '\0');
        zero[4] = 0x1B;
        zero[5] = 0x04;
        s.insert(s.size() - 6, zero);
        damaged.push_back(s + std::string(20, '\x7F'));
    }
    for (size_t i = 0; i < damaged.size(); ++i) {
        bool complete = true;
        QImage img = Render(damaged[i], 200, 200, &complete);
        EXPECT_FALSE(complete) << i;
        EXPECT_TRUE(IsDark(img.pixel(50, 50))) << i;
        EXPECT_TRUE(IsWhite(img.pixel(150, 150))) << i;
    }
}

} // namespace
} // namespace plavoro

namespace plavoro {
namespace {

TEST(WmfText, CharacterSetsChooseTheCodePage) {
    struct Case {
        std::string bytes;
        int charset;
        const char* face;
        QString expect;
    } cases[] = {
        {"Gr\xFC\xDF", 0, "Arial", QString::fromUtf8("Grüß")},
        {"\x8A\xE8", 238, "Arial", QString::fromUtf8("Šč")},   // central European
        {"\xC4\xE0", 204, "Arial", QString::fromUtf8("Да")},   // Cyrillic
        {"abp", 2, "Symbol", QString::fromUtf8("αβπ")},        // Greek of the symbol font
        {"\xFE\x6F", 2, "Wingdings", QString::fromUtf8("☑□")}, // boxes of forms
        {"\x81", 255, "Terminal", QString::fromUtf8("ü")},     // OEM code page
    };
    for (const auto& c : cases)
        EXPECT_EQ(MetafileText(c.bytes, c.charset, c.face), c.expect) << c.charset;
}

} // namespace
} // namespace plavoro
