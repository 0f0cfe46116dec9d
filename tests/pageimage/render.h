#pragma once
// Rendering helpers of the page-image tests: a GUI application for fonts, a
// white canvas, and pixel checks.
#include "catalogue/gfx/pageimage.h"
#include "catalogue/gfx/wmfplayer.h"

#include <QImage>
#include <QPainter>

#include <string>

namespace plavoro::test {

// Plays a standard metafile on a white canvas of w × h pixels with the page
// mapping (isotropic, extents = canvas size, origin at the top-left corner).
QImage Render(const std::string& wmf, int w = 200, int h = 200, bool* complete = nullptr,
              bool anisotropic = false);

bool IsDark(QRgb c);
bool IsWhite(QRgb c);
// Pixels in the rectangle that are not white.
int InkIn(const QImage& img, int x0, int y0, int x1, int y1);

} // namespace plavoro::test
