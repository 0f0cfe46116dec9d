#include "catalogue/gfx/wmffile.h"

#include "render.h"
#include "wmfwriter.h"

#include <gtest/gtest.h>

namespace plavoro {
namespace {

using test::WmfWriter;

// A rectangle filled with a brush of the given colour over the whole page.
WmfWriter FilledPage(int r, int g, int b) {
    WmfWriter w;
    w.windowOrg(0, 0).windowExt(100, 100);
    w.brush(0, r, g, b).select(0).pen(5, 0, 0, 0, 0).select(1);
    w.rectangle(0, 0, 100, 100);
    return w;
}

TEST(StoredMetafile, PlaceableHeaderIsDropped) {
    WmfWriter w = FilledPage(10, 20, 30);
    auto mf = DecodeStoredMetafile(w.placeable(0, 0, 2000, 1000, 1440));
    ASSERT_TRUE(mf);
    EXPECT_EQ(mf->form, MetafileForm::Placeable);
    EXPECT_EQ(mf->bytes, w.standard());
    ASSERT_TRUE(mf->placement);
    EXPECT_EQ(mf->placement->right, 2000);
    EXPECT_EQ(mf->placement->bottom, 1000);
    EXPECT_EQ(mf->placement->inch, 1440);
}

TEST(StoredMetafile, OffsetFormIsLoweredByteByByte) {
    WmfWriter w = FilledPage(10, 20, 30);
    auto mf = DecodeStoredMetafile(w.offset());
    ASSERT_TRUE(mf);
    EXPECT_EQ(mf->form, MetafileForm::Offset);
    EXPECT_EQ(mf->bytes, w.standard());
}

TEST(StoredMetafile, OtherFilesAreNoPageImage) {
    WmfWriter w = FilledPage(10, 20, 30);
    for (std::string bytes : {std::string("GIF89a\x01\x00\x01\x00"), w.standard(),
                              std::string("\xD7\xCD"), std::string()})
        EXPECT_FALSE(DecodeStoredMetafile(bytes)) << bytes.size();
}

// The brush colour after decoding the offset form with the adjustment on or off.
QRgb BrushAfter(const WmfWriter& w, bool offsetForm, GreyAdjust grey) {
    auto mf =
        DecodeStoredMetafile(offsetForm ? w.offset() : w.placeable(0, 0, 100, 100, 1440), grey);
    EXPECT_TRUE(mf);
    QImage img = test::Render(mf->bytes, 50, 50);
    return img.pixel(25, 25);
}

TEST(StoredMetafile, GreyAdjustmentOfBrushes) {
    struct Case {
        int r, g, b;
        bool offsetForm, on;
        int expectR, expectG, expectB;
    } cases[] = {
        {192, 192, 192, true, true, 230, 230, 230},  // grey becomes the configured level
        {192, 192, 192, true, false, 192, 192, 192}, // switched off: unchanged
        {255, 255, 255, true, true, 255, 255, 255},  // white never changes
        {0, 0, 0, true, true, 0, 0, 0},              // nor black
        {200, 100, 50, true, true, 200, 100, 50},    // colours are not grey
        {192, 192, 192, false, true, 192, 192, 192}, // placeable files are never adjusted
    };
    for (const auto& c : cases) {
        QRgb px = BrushAfter(FilledPage(c.r, c.g, c.b), c.offsetForm, GreyAdjust{c.on, 230});
        EXPECT_EQ(qRed(px), c.expectR) << c.r << " " << c.offsetForm << c.on;
        EXPECT_EQ(qGreen(px), c.expectG);
        EXPECT_EQ(qBlue(px), c.expectB);
    }
}

TEST(StoredMetafile, DamagedOffsetRecordKeepsWhatCameBefore) {
    WmfWriter w = FilledPage(10, 20, 30);
    std::string s = w.standard();
    // Cut inside the last drawing record: everything before it stays.
    std::string cut = s.substr(0, s.size() - 10);
    for (char& c : cut)
        c = char(uint8_t(c) + kOffsetMetafileByteOffset);
    auto mf = DecodeStoredMetafile(cut);
    ASSERT_TRUE(mf);
    EXPECT_LT(mf->bytes.size(), s.size());
    EXPECT_EQ(mf->bytes, s.substr(0, mf->bytes.size()));
    EXPECT_GT(mf->bytes.size(), size_t(kMetaHeaderSize));
}

} // namespace
} // namespace plavoro
