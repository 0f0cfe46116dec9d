// Masked pictures (an OR of a mask, then an AND of the picture) look the same
// on devices with raster operations and on PDF, which has none.
#include "common/testutil.h"
#include "platform/fsutil.h"
#include "render.h"
#include "wmfwriter.h"

#include <QPdfWriter>

#include <gtest/gtest.h>

namespace plavoro {
namespace {

using test::WmfWriter;

// Blue page; a 40 × 40 picture whose middle 20 × 20 pixels are red and whose
// border is transparent, over the box (50, 50)–(150, 150).
std::string MaskedPicture() {
    QImage mask(40, 40, QImage::Format_RGB32), pic(40, 40, QImage::Format_RGB32);
    mask.fill(Qt::black);
    pic.fill(Qt::white);
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 30; ++x) {
            mask.setPixel(x, y, qRgb(255, 255, 255));
            pic.setPixel(x, y, qRgb(255, 0, 0));
        }
    WmfWriter w;
    w.windowOrg(0, 0).windowExt(200, 200);
    w.pen(5, 0, 0, 0, 0).select(0).brush(0, 0, 0, 255).select(1).rectangle(0, 0, 200, 200);
    w.stretchDib(50, 50, 100, 100, mask, 0x00EE0086); // OR
    w.stretchDib(50, 50, 100, 100, pic, 0x008800C6);  // AND
    return w.standard();
}

void ExpectMaskedPicture(const QImage& img) {
    double sx = img.width() / 200.0, sy = img.height() / 200.0;
    auto at = [&](int x, int y) { return QColor(img.pixel(int(x * sx), int(y * sy))); };
    EXPECT_GT(at(60, 60).blue(), 240) << "border of the picture shows the page";
    EXPECT_LT(at(60, 60).red(), 30);
    EXPECT_GT(at(100, 100).red(), 240) << "middle of the picture";
    EXPECT_LT(at(100, 100).blue(), 30);
    EXPECT_EQ(at(20, 20).blue(), 255);
}

TEST(MaskedPicture, OnARasterImage) {
    ExpectMaskedPicture(test::Render(MaskedPicture()));
}

TEST(MaskedPicture, OnPdf) {
    const std::string pdftoppm = "/usr/bin/pdftoppm";
    ASSERT_TRUE(FileExists(pdftoppm)) << "poppler-utils is needed";
    test::TempDir t;
    std::string pdf = t.file("page.pdf");
    {
        QPdfWriter writer(QString::fromStdString(pdf));
        writer.setPageSize(QPageSize(QSizeF(100, 100), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(72);
        QPainter p(&writer);
        Metafile mf;
        mf.bytes = MaskedPicture();
        DrawPageMetafile(p, mf, QRectF(0, 0, writer.width(), writer.height()), true);
    }
    std::string err;
    ASSERT_EQ(test::RunProgram(pdftoppm, {"-r", "144", "-png", "-singlefile", pdf, t.file("page")},
                               nullptr, &err),
              0)
        << err;
    QImage img(QString::fromStdString(t.file("page.png")));
    ASSERT_FALSE(img.isNull());
    ExpectMaskedPicture(img);
}

} // namespace
} // namespace plavoro
