/*
 * Fuzzes the metafile decoder and player. EveryFamily builds one metafile that uses many kinds of
 * record. RunFuzz feeds mutated copies of a corpus to DecodeStoredMetafile and DrawPageMetafile,
 * or to LoadPictureBytes and DrawPictureStretched, so a crash or a failed expectation fails the
 * test. A third test checks that the unmutated metafile plays completely and leaves ink.
 */
#include "catalogue/gfx/pageimage.h"
#include "catalogue/gfx/wmffile.h"

#include "common/fuzz.h"
#include "render.h"
#include "wmfwriter.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace plavoro {
namespace {

using test::WmfWriter;

// A metafile with a record of every family the player knows.
WmfWriter EveryFamily() {
    // A small red bitmap, embedded by stretchDib and setDIBitsToDevice below.
    QImage quad(3, 2, QImage::Format_RGB32);
    quad.fill(Qt::red);
    WmfWriter w(8);
    w.windowOrg(0, 0).windowExt(100, 100).mapMode(8).viewportExt(64, 64);
    w.pen(1, 2, 0, 0, 0).select(0).brush(2, 0, 0, 255, 5).select(1);
    w.font(-12, "Arial", 700, 450, true, true)
        .select(2)
        .font(-10, "Wingdings", 400, 0, false, false, 2);
    w.bkMode(2).bkColor(1, 2, 3).textColor(4, 5, 6).textAlign(24).polyFill(2);
    w.saveDC().intersectClip(5, 5, 95, 95).excludeClip(40, 40, 60, 60);
    w.moveTo(1, 1).lineTo(99, 99).rectangle(10, 10, 30, 30).ellipse(20, 20, 80, 60);
    w.roundRect(5, 5, 50, 50, 10, 10)
        .poly(0x0324, {1, 1, 50, 90, 90, 1})
        .poly(0x0325, {0, 0, 9, 9});
    w.polyPolygon({{0, 0, 10, 0, 10, 10}, {2, 2, 4, 2, 4, 4}});
    w.arcLike(0x0817, 0, 0, 50, 50, 50, 25, 0, 25).arcLike(0x0830, 0, 0, 50, 50, 0, 0, 50, 50);
    w.arcLike(0x081A, 50, 50, 99, 99, 99, 75, 75, 50);
    w.textOut(10, 10, "Gr\xFC\xDF").extTextOut(20, 20, 6, {0, 0, 50, 50}, "abc", {5, 5, 5});
    w.select(3).textOut(30, 30, "o\xFE");
    w.stretchDib(60, 60, 30, 30, quad).setDIBitsToDevice(1, 1, quad);
    w.rec(0x0142, {5, 0}, WmfWriter::PaletteDib(false)).select(4).rectangle(0, 0, 20, 20);
    w.rec(0x0F43, {0x0020, 0x00CC, 0, 2, 4, 0, 0, 20, 40, 70, 0}, WmfWriter::PaletteDib(true));
    w.rec(0x0B41, {0x0021, 0x00F0, 0, 0, 0, 0, 0, 10, 10, 5, 5}); // pattern fill
    w.restoreDC(-1).del(1).del(0);
    return w;
}

// The corpus holds both the offset form and the placeable form of the same metafile, mutated 3000
// times. Bytes the decoder rejects are skipped. Requiring more than 100 played variants makes sure
// the player, not only the decoder's rejection, is exercised.
TEST(PageImageFuzz, DamagedFilesNeverCrash) {
    WmfWriter w = EveryFamily();
    std::vector<std::string> corpus = {w.offset(), w.placeable(0, 0, 100, 100, 1440)};
    QImage canvas(64, 64, QImage::Format_RGB32);
    int played = 0;
    test::RunFuzz(corpus, 3000, [&](const std::string& bytes) {
        auto mf = DecodeStoredMetafile(bytes, GreyAdjust{true, 200});
        if (!mf)
            return;
        // Decoding never grows the file.
        EXPECT_LE(mf->bytes.size(), bytes.size());
        // The one canvas is reused, so it is cleared before each variant.
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        DrawPageMetafile(p, *mf, QRectF(0, 0, 64, 64), false);
        ++played;
    });
    EXPECT_GT(played, 100);
}

// The corpus adds BMP, PNG and JPEG encodings of a 5 by 3 image, so the mutations reach each
// picture loader as well as the metafile path.
TEST(PageImageFuzz, PictureLoaderNeverCrashes) {
    WmfWriter w = EveryFamily();
    QImage small(5, 3, QImage::Format_RGB32);
    small.fill(Qt::blue);
    std::vector<std::string> corpus = {w.placeable(0, 0, 100, 100, 1440)};
    for (const char* format : {"BMP", "PNG", "JPEG"}) {
        QByteArray out;
        QBuffer buf(&out);
        buf.open(QIODevice::WriteOnly);
        small.save(&buf, format);
        corpus.push_back(out.toStdString());
    }
    test::RunFuzz(corpus, 500, [&](const std::string& bytes) {
        if (auto pic = LoadPictureBytes(bytes)) {
            QImage canvas(32, 32, QImage::Format_RGB32);
            QPainter p(&canvas);
            DrawPictureStretched(p, *pic, QRectF(0, 0, 32, 32));
        }
    });
}

// The complete flag reports whether every record was played. The ink count shows that more than
// 100 pixels were drawn on the 64 by 64 image.
TEST(PageImageFuzz, CorpusPlaysCompletely) {
    WmfWriter w = EveryFamily();
    bool complete = false;
    QImage img = test::Render(w.standard(), 64, 64, &complete);
    EXPECT_TRUE(complete);
    EXPECT_GT(test::InkIn(img, 0, 0, 64, 64), 100);
}

} // namespace
} // namespace plavoro
