// A metafile written by another program: the drawing drawing_converted.svg
// converted to a placeable metafile by LibreOffice Draw
// ("soffice --headless --convert-to wmf drawing_converted.svg").
#include "catalogue/gfx/pageimage.h"
#include "catalogue/gfx/wmffile.h"
#include "catalogue/orvformat.h"

#include "common/testutil.h"
#include "render.h"

#include <gtest/gtest.h>

namespace plavoro {
namespace {

// Reads the converted drawing from the test data folder. An empty read fails the expectation but
// still returns, so the later asserts report the failure.
std::string Fixture() {
    auto bytes = test::ReadAll(test::TestDataDir() + "/pageimage/drawing_converted.wmf");
    EXPECT_FALSE(bytes.empty());
    return bytes;
}

// Plays the metafile onto an 800 × 1216 white canvas with isotropic mapping. The pixel positions
// in the tests refer to this size.
QImage Play(const Metafile& mf) {
    QImage img(800, 1216, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    EXPECT_TRUE(DrawPageMetafile(p, mf, QRectF(0, 0, 800, 1216), false));
    return img;
}

TEST(ConvertedDrawing, PlaysRecognisably) {
    // The fixture carries a placeable header, so decoding reports that form.
    auto mf = DecodeStoredMetafile(Fixture());
    ASSERT_TRUE(mf);
    EXPECT_EQ(mf->form, MetafileForm::Placeable);
    QImage img = Play(*mf);
    EXPECT_EQ(QColor(img.pixel(400, 210)), QColor(192, 192, 192));    // grey box
    EXPECT_EQ(QColor(img.pixel(590, 590)), QColor(0x30, 0x60, 0xC0)); // ellipse
    EXPECT_EQ(QColor(img.pixel(190, 750)), QColor(0xE0, 0xA0, 0x20)); // triangle
    EXPECT_GT(test::InkIn(img, 20, 30, 190, 70), 1500);               // "Bauantrag"
    EXPECT_GT(test::InkIn(img, 20, 1120, 180, 1145), 200);            // footer line
    // The band between the triangle and the footer must stay blank.
    EXPECT_EQ(test::InkIn(img, 20, 850, 780, 1100), 0);
}

TEST(ConvertedDrawing, GreyAdjustmentInTheOffsetForm) {
    auto placeable = DecodeStoredMetafile(Fixture());
    ASSERT_TRUE(placeable);
    // The decoded bytes hold the standard metafile without the placeable header. Adding
    // kOffsetMetafileByteOffset to every byte rebuilds the offset form, and only that form gets
    // the grey adjustment.
    std::string offset = placeable->bytes;
    for (char& c : offset)
        c = char(uint8_t(c) + kOffsetMetafileByteOffset);
    auto mf = DecodeStoredMetafile(offset, GreyAdjust{true, 246});
    ASSERT_TRUE(mf);
    QImage img = Play(*mf);
    // The grey 192 box becomes 246, while the coloured ellipse keeps its colour.
    EXPECT_EQ(QColor(img.pixel(400, 210)), QColor(246, 246, 246));
    EXPECT_EQ(QColor(img.pixel(590, 590)), QColor(0x30, 0x60, 0xC0));
}

} // namespace
} // namespace plavoro
