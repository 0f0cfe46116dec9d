/*
 * Runs the command-line program's render-image command as a separate process on a metafile written
 * with WmfWriter. It checks the JSON that the command prints, the size and pixels of the PNG, and
 * the exit code and error text for input that is no image.
 */
#include "common/testutil.h"
#include "render.h"
#include "wmfwriter.h"

#include <QImage>

#include <gtest/gtest.h>

namespace plavoro {
namespace {

using test::TempDir;
using test::WmfWriter;

// The window is 100 by 100, and the rectangle covers its top-left quarter in grey 128. With
// --width 300 the image is 300 wide and 456 high. With --grey 200 the fill comes out as 200, and
// without the options the width is 1240 and the grey stays 128.
TEST(RenderImageCli, PlaysAPageImageIntoAPng) {
    TempDir t;
    WmfWriter w;
    w.windowOrg(0, 0).windowExt(100, 100);
    w.pen(5, 0, 0, 0, 0).select(0).brush(0, 128, 128, 128).select(1).rectangle(0, 0, 50, 50);
    std::string in = t.write("F0101BAY.ORV", w.offset());
    std::string out = t.file("page.png"), err;
    std::string json;
    int rc = test::RunProgram(test::CliPath(),
                              {"render-image", in, "--width", "300", "--grey", "200", "-o", out},
                              &json, &err);
    ASSERT_EQ(rc, 0) << err;
    EXPECT_NE(json.find("\"form\": \"offset\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"complete\": true"), std::string::npos) << json;
    QImage img(QString::fromStdString(out));
    ASSERT_EQ(img.width(), 300);
    EXPECT_EQ(img.height(), 456);
    EXPECT_EQ(QColor(img.pixel(50, 50)), QColor(200, 200, 200));
    EXPECT_TRUE(test::IsWhite(img.pixel(250, 250)));

    rc = test::RunProgram(test::CliPath(), {"render-image", in, "-o", out}, nullptr, &err);
    ASSERT_EQ(rc, 0) << err;
    img.load(QString::fromStdString(out));
    EXPECT_EQ(img.width(), 1240);
    EXPECT_EQ(QColor(img.pixel(100, 100)), QColor(128, 128, 128));
}

// Plain text and a file that does not exist both end with a nonzero exit code.
TEST(RenderImageCli, RejectsWhatIsNoImage) {
    TempDir t;
    std::string in = t.write("x.orv", "plain text");
    std::string err;
    EXPECT_NE(test::RunProgram(test::CliPath(), {"render-image", in, "-o", t.file("x.png")},
                               nullptr, &err),
              0);
    EXPECT_NE(err.find("neither a page image nor a picture"), std::string::npos) << err;
    // One line of reason (the toolkit may add a notice of its own before it).
    EXPECT_TRUE(err.rfind("plavoro-cli: ", 0) == 0 ||
                err.find("\nplavoro-cli: ") != std::string::npos);
    EXPECT_NE(test::RunProgram(test::CliPath(),
                               {"render-image", t.file("missing.orv"), "-o", t.file("y.png")}),
              0);
}

} // namespace
} // namespace plavoro
