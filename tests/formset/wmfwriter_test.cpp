// The metafile writer of the form-set builder, checked byte by byte and by
// playing its output through the program's own reader and player.
#include "catalogue/gfx/wmffile.h"
#include "catalogue/gfx/wmfplayer.h"
#include "catalogue/orvformat.h"
#include "formset/wmfwriter.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace plavoro;
using namespace plavoro::formset;

namespace {

// Reads a little-endian 16-bit value at byte offset o, low byte first. Each byte is cast to
// uint8_t first, so bytes above 0x7F do not sign-extend into the result. There is no bounds check:
// o + 1 must lie inside b.
uint16_t U16(const std::string& b, size_t o) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[o]) | static_cast<uint8_t>(b[o + 1]) << 8);
}
// Joins two little-endian 16-bit halves, with the low word at o. For example, the bytes 10 00 02
// 00 give 0x00020010.
uint32_t U32(const std::string& b, size_t o) {
    return U16(b, o) | static_cast<uint32_t>(U16(b, o + 2)) << 16;
}

// One record as Records splits it. words is the record's whole size in 16-bit words, counting its
// own 6-byte header of size and function. fn is the function number, and params holds the bytes
// after that header.
struct Rec {
    uint32_t words;
    uint16_t fn;
    std::string params;
};

// Splits a standard metafile into its records by the format's own rules.
std::vector<Rec> Records(const std::string& wmf) {
    std::vector<Rec> out;
    // Records begin right after the 18-byte file header, whose fields HeaderDescribesTheRecords
    // checks at offsets 0 to 17.
    size_t o = 18;
    while (o + 6 <= wmf.size()) {
        Rec r{U32(wmf, o), U16(wmf, o + 4), {}};
        // The parameter bytes are the record size in bytes less the 6 header bytes. The end record
        // has 3 words, so 3*2-6 = 0 and its params are empty.
        r.params = wmf.substr(o + 6, r.words * 2 - 6);
        out.push_back(r);
        o += r.words * 2;
        // Function 0 is the end record. It is pushed before the loop stops, so it is always the
        // last element when the file has one.
        if (r.fn == 0)
            break;
    }
    return out;
}

// A page with a black filled square at window (100..200, 100..200) of a
// 0..400 window.
std::string SquarePage() {
    // The null pen leaves only the solid brush to paint, so the square has no outline. The
    // 400-unit window matches the 400-pixel image in Play, so one unit is one pixel.
    WmfWriter w;
    w.SetWindowOrg(0, 0);
    w.SetWindowExt(400, 400);
    int pen = w.CreatePen(WmfWriter::kPenNull, 0, {0, 0, 0});
    int brush = w.CreateBrush(WmfWriter::kBrushSolid, {0, 0, 0});
    w.Select(pen);
    w.Select(brush);
    w.Rectangle(100, 100, 200, 200);
    w.Delete(brush);
    w.Delete(pen);
    return w.Finish();
}

// Plays a metafile onto a white 400x400 image. The window and viewport extents are equal, so
// logical units map one to one onto pixels.
QImage Play(const std::string& wmf) {
    QImage img(400, 400, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    MetafileView view;
    view.mapMode = kMapAnisotropic;
    view.windowExt = QSizeF(400, 400);
    view.viewportExt = QSizeF(400, 400);
    PlayResult r = PlayMetafile(p, wmf, view);
    p.end();
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void.
    EXPECT_TRUE(r.complete);
    return img;
}

} // namespace

TEST(WmfWriter, HeaderDescribesTheRecords) {
    WmfWriter w;
    w.SetWindowOrg(134, 54);
    w.SetWindowExt(2224, 3343);
    int f = w.CreateFont(-42, 700, false, "Arial");
    w.Select(f);
    // The literal is split so that "e" does not join the hex escape: "\xDFe" would be read as one
    // escape. The text is six single-byte characters.
    w.TextOut(300, 400,
              "Stra\xDF"
              "e");
    w.Delete(f);
    std::string wmf = w.Finish();

    ASSERT_GE(wmf.size(), 18u);
    // Offset 0 holds the file type, offset 2 the header size in words (9 words, 18 bytes), and
    // offset 4 the format version.
    EXPECT_EQ(U16(wmf, 0), 1);
    EXPECT_EQ(U16(wmf, 2), 9);
    EXPECT_EQ(U16(wmf, 4), 0x0300);
    // Offset 6 holds the total file size in words, so doubling it must give the byte count.
    EXPECT_EQ(U32(wmf, 6) * 2, wmf.size());
    EXPECT_EQ(U16(wmf, 10), 1); // one object at a time

    std::vector<Rec> recs = Records(wmf);
    // There are seven records: window origin, window extent, create font, select, text out,
    // delete, and end.
    ASSERT_EQ(recs.size(), 7u);
    uint32_t largest = 0;
    for (const Rec& r : recs)
        largest = std::max(largest, r.words);
    // Offset 12 must hold the size in words of the largest record in the file.
    EXPECT_EQ(U32(wmf, 12), largest);
    EXPECT_EQ(recs.back().fn, 0);
    EXPECT_EQ(recs.back().words, 3u);

    // Coordinates are stored y before x.
    EXPECT_EQ(recs[0].fn, 0x020B);
    EXPECT_EQ(U16(recs[0].params, 0), 54);
    EXPECT_EQ(U16(recs[0].params, 2), 134);
    EXPECT_EQ(recs[1].fn, 0x020C);
    EXPECT_EQ(U16(recs[1].params, 0), 3343);
    EXPECT_EQ(U16(recs[1].params, 2), 2224);

    // The logical font: height, weight, face name ended by a zero.
    EXPECT_EQ(recs[2].fn, 0x02FB);
    // The height is stored signed, so -42 survives the round trip. The weight sits at byte 8,
    // after four 16-bit fields, and the face name at byte 18, after the weight and eight
    // single-byte fields.
    EXPECT_EQ(static_cast<int16_t>(U16(recs[2].params, 0)), -42);
    EXPECT_EQ(U16(recs[2].params, 8), 700);
    // Six bytes are compared, so the terminating zero after "Arial" is checked as well.
    EXPECT_EQ(recs[2].params.substr(18, 6), std::string("Arial\0", 6));

    // Text: count, the bytes padded to a word, then y and x.
    EXPECT_EQ(recs[4].fn, 0x0521);
    // Six text bytes is already an even count, so no pad byte is added. The text fills bytes 2 to
    // 7, y is at 8 and x is at 10.
    EXPECT_EQ(U16(recs[4].params, 0), 6);
    EXPECT_EQ(recs[4].params.substr(2, 6), "Stra\xDF"
                                           "e");
    EXPECT_EQ(U16(recs[4].params, 8), 400);
    EXPECT_EQ(U16(recs[4].params, 10), 300);
}

TEST(WmfWriter, ObjectsTakeTheLowestFreeSlot) {
    WmfWriter w;
    int a = w.CreatePen(WmfWriter::kPenSolid, 2, {0, 0, 0});
    int b = w.CreateBrush(WmfWriter::kBrushNull, {0, 0, 0});
    int c = w.CreatePen(WmfWriter::kPenSolid, 5, {0, 0, 0});
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 2);
    w.Delete(a);
    // Slot 0 was freed by Delete(a), so the next object reuses it instead of taking slot 3.
    EXPECT_EQ(w.CreateFont(-30, 400, false, "Arial"), 0);
    // Slot 7 never held an object, so selecting it throws.
    EXPECT_THROW(w.Select(7), std::logic_error);
    // The maximum object count in the header is the peak of live objects, three here, not the
    // number of objects ever created.
    EXPECT_EQ(U16(w.Finish(), 10), 3);
}

TEST(WmfWriter, BothStoredFormsDecodeToTheSameMetafile) {
    std::string wmf = SquarePage();
    // The last argument, 300, is the value expected at offset 14 of the placeable header.
    std::string placeable = MakePlaceable(wmf, 0, 0, 400, 400, 300);
    ASSERT_EQ(placeable.size(), wmf.size() + kPlaceableHeaderSize);
    EXPECT_EQ(
        placeable.compare(0, 4, std::string(reinterpret_cast<const char*>(kPlaceableMagic), 4)), 0);
    uint16_t sum = 0;
    // The checksum at offset 20 is the XOR of the ten 16-bit words in bytes 0 to 19.
    for (size_t i = 0; i < 20; i += 2)
        sum ^= U16(placeable, i);
    EXPECT_EQ(U16(placeable, 20), sum);
    EXPECT_EQ(U16(placeable, 14), 300);

    std::string offset = MakeOffset(wmf);
    ASSERT_EQ(offset.size(), wmf.size());
    // Each byte is shifted by kOffsetMetafileByteOffset. The result is cast to uint8_t, so the sum
    // wraps modulo 256.
    for (size_t i = 0; i < wmf.size(); ++i)
        ASSERT_EQ(static_cast<uint8_t>(offset[i]),
                  static_cast<uint8_t>(static_cast<uint8_t>(wmf[i]) + kOffsetMetafileByteOffset));

    // Both stored forms must be recognised by their bytes and must give back exactly the plain
    // metafile that SquarePage wrote.
    auto fromPlaceable = DecodeStoredMetafile(placeable);
    auto fromOffset = DecodeStoredMetafile(offset);
    ASSERT_TRUE(fromPlaceable);
    ASSERT_TRUE(fromOffset);
    EXPECT_EQ(fromPlaceable->form, MetafileForm::Placeable);
    EXPECT_EQ(fromOffset->form, MetafileForm::Offset);
    EXPECT_EQ(fromPlaceable->bytes, wmf);
    EXPECT_EQ(fromOffset->bytes, wmf);
}

TEST(WmfWriter, PlayedShapesLandWhereTheyWereDrawn) {
    QImage img = Play(SquarePage());
    // (150,150) lies inside the square 100..200. (90,150) lies left of it and (150,210) lies below
    // it.
    EXPECT_EQ(img.pixelColor(150, 150), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(90, 150), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(150, 210), QColor(Qt::white));

    // A window origin moves the drawing: the same square 100 units further up-left.
    WmfWriter w;
    // With the origin at (100,100), a logical point (x,y) lands on pixel (x-100, y-100).
    w.SetWindowOrg(100, 100);
    w.SetWindowExt(400, 400);
    int pen = w.CreatePen(WmfWriter::kPenSolid, 4, {0, 0, 0});
    w.Select(pen);
    w.MoveTo(100, 300);
    w.LineTo(300, 300);
    w.Polyline({{300, 150}, {350, 150}});
    w.Delete(pen);
    QImage img2 = Play(w.Finish());
    // The line from (100,300) to (300,300) becomes pixel row 200 from x 0 to 200. The polyline at
    // y 150 becomes row 50 from x 200 to 250. Logical (200,400), which is pixel (100,300), stays
    // empty.
    EXPECT_EQ(img2.pixelColor(100, 200), QColor(Qt::black));
    EXPECT_EQ(img2.pixelColor(225, 50), QColor(Qt::black));
    EXPECT_EQ(img2.pixelColor(100, 300), QColor(Qt::white));
}
