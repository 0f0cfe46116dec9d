/*
 * Checks how pictures and page images are placed, loaded and reported. PageRect and
 * PlacePagePicture fit a picture into the printable area, and LoadPictureBytes and LoadPictureFile
 * decode bytes or files into either a bitmap or a metafile. PageImage::Load combines the path
 * lookup, the decoding and the user messages. Encode and Solid make bitmaps in memory through Qt's
 * image writers, and WmfWriter builds metafiles, so each test writes its own inputs into a
 * TempDir. FixedPrompter records every message the loader shows, which lets the tests count and
 * compare warnings.
 */
#include "catalogue/gfx/pageimage.h"

#include "appcore/prompt.h"
#include "common/testutil.h"
#include "render.h"
#include "wmfwriter.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

namespace plavoro {
namespace {

using test::TempDir;
using test::WmfWriter;

// Serialises img into a byte string in the given Qt image format. A format Qt cannot write fails
// the expectation.
std::string Encode(const QImage& img, const char* format) {
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    EXPECT_TRUE(img.save(&buf, format));
    return out.toStdString();
}

QImage Solid(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

TEST(Picture, PlacementOnThePage) {
    // PageRect(1000, ...) with origin (50, 60) yields a 980 × 1490 area here, and every expected
    // rectangle below is derived from those numbers.
    QRectF page = PageRect(1000, QPointF(50, 60), false);
    EXPECT_DOUBLE_EQ(page.width(), 980);
    EXPECT_DOUBLE_EQ(page.height(), 1490);
    // Converts pixel sizes at 96 dpi to HIMETRIC (hundredths of a millimetre): 96 pixels are one
    // inch, which is 2540 units.
    auto himetric = [](double w, double h) { return QSizeF(w * 2540 / 96, h * 2540 / 96); };
    struct Case {
        double w, h;
        QRectF expect;
    } cases[] = {
        // 3000 × 1000: full page width, a third as high, centred vertically.
        {3000, 1000, QRectF(50, 60 + (1490 - 980 / 3.0) / 2, 980, 980 / 3.0)},
        // Small pictures keep their size, centred.
        {100, 50, QRectF(50 + 440, 60 + 720, 100, 50)},
        // Tall pictures shrink to the page height.
        {1000, 4000, QRectF(50 + (980 - 372.5) / 2, 60, 372.5, 1490)},
    };
    // For 3000 × 1000 the width limits: 980 wide and 980/3 ≈ 326.67 high. For 1000 × 4000 the
    // height limits: the scale 1490/4000 gives a width of 372.5, centred with (980 − 372.5)/2 on
    // the left. The 100 × 50 case fits, so it keeps its size and is centred.
    for (const auto& c : cases) {
        // The 96 dpi passed here matches the himetric lambda, so a picture that fits comes back at
        // its original pixel size.
        QRectF r = PlacePagePicture(himetric(c.w, c.h), 96, page);
        EXPECT_NEAR(r.x(), c.expect.x(), 1e-6) << c.w;
        EXPECT_NEAR(r.y(), c.expect.y(), 1e-6) << c.w;
        EXPECT_NEAR(r.width(), c.expect.width(), 1e-6) << c.w;
        EXPECT_NEAR(r.height(), c.expect.height(), 1e-6) << c.w;
    }
    // With the last argument true the area turns landscape and swaps to 1490 × 980.
    EXPECT_EQ(PageRect(1000, QPointF(0, 0), true).size(), QSizeF(1490, 980));
}

TEST(Picture, LoadsBitmapsAndTellsTheOrientation) {
    // 3000 × 1000 counts as wide. Its HIMETRIC width follows the 96-dpi conversion: 3000 × 2540 /
    // 96 = 79375.
    auto pic = LoadPictureBytes(Encode(Solid(3000, 1000, Qt::red), "PNG"));
    ASSERT_TRUE(pic);
    EXPECT_FALSE(pic->isMetafile());
    EXPECT_TRUE(pic->wide());
    EXPECT_NEAR(pic->himetric.width(), 3000 * 2540 / 96.0, 1e-6);
    for (const char* fmt : {"BMP", "JPEG"}) {
        auto p = LoadPictureBytes(Encode(Solid(20, 40, Qt::blue), fmt));
        ASSERT_TRUE(p) << fmt;
        EXPECT_FALSE(p->wide());
        EXPECT_EQ(p->image.size(), QSize(20, 40));
    }
    // A 1 × 1 GIF with a red pixel, written out by hand (the toolkit cannot write GIF).
    static const char kGif[] = "GIF89a\x01\x00\x01\x00\x80\x00\x00\xFF\x00\x00\x00\x00\x00"
                               ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;";
    // sizeof counts the literal's terminating zero, so one byte is dropped. The embedded zero
    // bytes survive because the length is passed explicitly.
    auto gif = LoadPictureBytes(std::string(kGif, sizeof kGif - 1));
    ASSERT_TRUE(gif);
    EXPECT_EQ(QColor(gif->image.pixel(0, 0)), QColor(255, 0, 0));
    // Bytes that no decoder accepts give a null result.
    EXPECT_FALSE(LoadPictureBytes("not a picture at all"));
    EXPECT_FALSE(LoadPictureBytes(Encode(Solid(4, 4, Qt::blue), "PPM"))); // not an offered format
}

TEST(Picture, PlaceableMetafilePictureIsStretchedOverItsTarget) {
    WmfWriter w;
    w.windowOrg(0, 0).windowExt(1440, 720);
    w.pen(5, 0, 0, 0, 0).select(0).brush(0, 0, 128, 0).select(1);
    w.rectangle(0, 0, 720, 720);
    // placeable(0, 0, 1440, 720, 1440) declares a 1440 × 720 box at 1440 units per inch. That is 1
    // × 0.5 inch, hence 2540 × 1270 HIMETRIC.
    auto pic = LoadPictureBytes(w.placeable(0, 0, 1440, 720, 1440));
    ASSERT_TRUE(pic);
    ASSERT_TRUE(pic->isMetafile());
    EXPECT_NEAR(pic->himetric.width(), 2540, 1e-6);
    EXPECT_NEAR(pic->himetric.height(), 1270, 1e-6);
    QImage img(200, 100, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    // The rectangle fills the left half of the 1440-unit window. Stretched onto 200 × 100 pixels
    // it covers x below 100, so (50, 50) is green and (150, 50) stays white.
    DrawPictureStretched(p, *pic, QRectF(0, 0, 200, 100));
    p.end();
    EXPECT_EQ(QColor(img.pixel(50, 50)), QColor(0, 128, 0));
    EXPECT_TRUE(test::IsWhite(img.pixel(150, 50)));
}

TEST(PageImageLoad, FindsDrawsAndReportsMissingImages) {
    TempDir t;
    WmfWriter w;
    w.windowOrg(0, 0).windowExt(100, 100);
    w.pen(5, 0, 0, 0, 0).select(0).brush(0, 192, 192, 192).select(1).rectangle(0, 0, 100, 100);
    // Only folder 9.50 holds the page image, in the offset form, so the 9.80 request has to step
    // down to it.
    t.write("FORMULAR/9.50/F0301BAY.ORV", w.offset());
    t.write("bilder/scan.gpg", Encode(Solid(10, 10, Qt::red), "PNG"));

    PageImageRequest rq;
    rq.formFolder = t.path() + "/FORMULAR/";
    rq.versionName = "9.80";
    rq.setName = "BAY";
    rq.form = 3;
    // An adjustment level of 240 turns the metafile's 192 grey fill into 240 grey, as checked
    // after drawing.
    rq.grey = GreyAdjust{true, 240};
    FixedPrompter prompter;
    PageImage image;
    ASSERT_TRUE(image.Load(rq, &prompter));
    EXPECT_TRUE(image.metafile());
    EXPECT_EQ(image.versionFolder(), "9.50");
    QImage page(100, 150, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    image.Draw(p, QRectF(0, 0, 98, 149), false);
    p.end();
    EXPECT_EQ(QColor(page.pixel(50, 50)), QColor(240, 240, 240));
    // A successful load shows no message.
    EXPECT_TRUE(prompter.asked.empty());

    // The page's own picture replaces the metafile of the page before.
    rq.ownFile = t.path() + "/bilder/SCAN.GPG";
    // Loading again into the same PageImage replaces the metafile with the bitmap picture.
    ASSERT_TRUE(image.Load(rq, &prompter));
    EXPECT_FALSE(image.metafile());
    EXPECT_TRUE(image.picture());

    // A missing page: the message names the file.
    rq.ownFile.clear();
    rq.page = 2;
    // Page 2 exists in no folder, so the load fails and leaves the image unloaded. The message
    // names the 9.40 path that the lookup falls back to.
    EXPECT_FALSE(image.Load(rq, &prompter));
    EXPECT_FALSE(image.loaded());
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(prompter.asked[0].caption, "A C H T U N G !");
    EXPECT_EQ(prompter.asked[0].text,
              "Ung\xFCltige Hintergrundgrafik\n" + rq.formFolder +
                  "9.40/F0302BAY.ORV\noder Datei konnte nicht gefunden werden!");
    // Not when the page shows a picture of its own, nor when suppressed.
    rq.hasOwnPicture = true;
    // These loads fail too, but neither adds a message, so the count stays at one.
    image.Load(rq, &prompter);
    rq.hasOwnPicture = false;
    rq.suppressMessage = true;
    image.Load(rq, &prompter);
    EXPECT_EQ(prompter.asked.size(), 1u);
}

} // namespace
} // namespace plavoro

namespace plavoro {
namespace {

TEST(Picture, LinkedPicturesAreReadOnlyFromRegularFilesOfSaneSize) {
    // A project may name any path as a linked picture: devices and FIFOs
    // must neither block drawing nor fill memory.
    TempDir d;
    // LoadPictureFile must refuse every candidate here without hanging: a FIFO, a file one byte
    // over kMaxPictureFileSize, device files and a directory.
    std::string fifo = d.file("bild.png");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string giant = d.file("riesig.bmp");
    int fd = ::open(giant.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kMaxPictureFileSize) + 1), 0);
    ::close(fd);
    auto start = std::chrono::steady_clock::now();
    for (const std::string& path :
         {fifo, giant, std::string("/dev/zero"), std::string("/dev/stdin"),
          std::string("/dev/urandom"), d.path()})
        EXPECT_FALSE(LoadPictureFile(path)) << path;
    // A blocking read on the FIFO or /dev/stdin would break this time bound.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // A file name with non-ASCII UTF-8 bytes must still load.
    std::string good = d.write("Gr\xC3\xBC\xC3\x9F"
                               "e.png",
                               Encode(Solid(4, 3, Qt::red), "PNG"));
    auto pic = LoadPictureFile(good);
    ASSERT_TRUE(pic);
}

TEST(Picture, HoldersKeepBytesNameAndPicture) {
    test::TempDir t;
    std::string png = Encode(Solid(300, 100, Qt::red), "PNG");
    std::string path = t.write("wide.png", png);
    // A PictureHolder keeps the file name, the raw bytes and the decoded picture together.
    PictureHolder h;
    ASSERT_TRUE(h.LoadFile(path));
    EXPECT_EQ(h.fileName, path);
    EXPECT_EQ(h.bytes, png);
    ASSERT_TRUE(h.picture);
    // The 300 × 100 picture turns the page landscape only when the second argument is true. The 10
    // × 30 bitmap loaded below never does.
    EXPECT_TRUE(TurnsLandscape(*h.picture, true));
    EXPECT_FALSE(TurnsLandscape(*h.picture, false));
    // A failed load leaves the holder empty.
    EXPECT_FALSE(h.LoadFile(t.write("broken.png", png.substr(0, 20))));
    EXPECT_FALSE(h.picture);
    EXPECT_TRUE(h.bytes.empty());
    ASSERT_TRUE(h.LoadBytes(Encode(Solid(10, 30, Qt::red), "BMP"), "embedded"));
    EXPECT_FALSE(TurnsLandscape(*h.picture, true));
}

} // namespace
} // namespace plavoro
