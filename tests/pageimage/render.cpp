/*
 * Implements the helpers declared in render.h. Render plays raw metafile bytes onto a white RGB32
 * canvas, and IsDark, IsWhite and InkIn classify pixels for the tests' checks.
 */
#include "render.h"

#include "common/guienv.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace plavoro::test {

namespace {

// Fonts need a GUI application; the tests run it on the offscreen platform.
[[maybe_unused]] const bool kGui = InstallGuiEnvironment();

} // namespace

QImage Render(const std::string& wmf, int w, int h, bool* complete, bool anisotropic) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    // Only the bytes are filled in, so the input is played as a standard metafile without a stored
    // header.
    Metafile mf;
    mf.bytes = wmf;
    bool done = DrawPageMetafile(p, mf, QRectF(0, 0, w, h), anisotropic);
    // The painter is ended before the image is returned.
    p.end();
    if (complete)
        *complete = done;
    return img;
}

bool IsDark(QRgb c) {
    // Dark means every channel is below 80, so mid greys, such as anti-aliased edges, count as
    // neither dark nor white.
    return qRed(c) < 80 && qGreen(c) < 80 && qBlue(c) < 80;
}
bool IsWhite(QRgb c) {
    return qRed(c) == 255 && qGreen(c) == 255 && qBlue(c) == 255;
}

int InkIn(const QImage& img, int x0, int y0, int x1, int y1) {
    int n = 0;
    // The bounds are clamped to the image and x1, y1 are exclusive, so a rectangle reaching
    // outside counts only pixels that exist.
    for (int y = std::max(0, y0); y < std::min(img.height(), y1); ++y)
        for (int x = std::max(0, x0); x < std::min(img.width(), x1); ++x)
            if (!IsWhite(img.pixel(x, y)))
                ++n;
    return n;
}

} // namespace plavoro::test
