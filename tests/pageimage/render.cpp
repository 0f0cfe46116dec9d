#include "render.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace plavoro::test {

namespace {

// Fonts need a GUI application; the tests run it on the offscreen platform.
class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "test_pageimage";
        static char* argv[] = {name, nullptr};
        app_ = new QGuiApplication(argc, argv);
    }
    void TearDown() override { delete app_; }

private:
    QGuiApplication* app_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const kGui =
    ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

} // namespace

QImage Render(const std::string& wmf, int w, int h, bool* complete, bool anisotropic) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    Metafile mf;
    mf.bytes = wmf;
    bool done = DrawPageMetafile(p, mf, QRectF(0, 0, w, h), anisotropic);
    p.end();
    if (complete)
        *complete = done;
    return img;
}

bool IsDark(QRgb c) {
    return qRed(c) < 80 && qGreen(c) < 80 && qBlue(c) < 80;
}
bool IsWhite(QRgb c) {
    return qRed(c) == 255 && qGreen(c) == 255 && qBlue(c) == 255;
}

int InkIn(const QImage& img, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(img.height(), y1); ++y)
        for (int x = std::max(0, x0); x < std::min(img.width(), x1); ++x)
            if (!IsWhite(img.pixel(x, y)))
                ++n;
    return n;
}

} // namespace plavoro::test
