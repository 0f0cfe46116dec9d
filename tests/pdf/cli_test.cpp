// plavoro-cli pdf and render on a project of the demo form sets.
#include "common/testutil.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <gtest/gtest.h>

#include <sstream>

namespace plavoro {
namespace {

// Runs the command-line program against the demo home with the offscreen platform, so rendering
// needs no display. It returns the exit status and fills out and err when they are given.
int Cli(const std::vector<std::string>& args, std::string* out = nullptr,
        std::string* err = nullptr) {
    std::vector<std::string> a{"--home", test::DemoDir()};
    a.insert(a.end(), args.begin(), args.end());
    return test::RunProgram(test::CliPath(), a, out, err, {"QT_QPA_PLATFORM=offscreen"});
}

class CliPdfTest : public ::testing::Test {
protected:
    // Each test starts from a fresh project made from the RLP house template. An assertion failing
    // here makes gtest skip the test body.
    void SetUp() override {
        std::string err;
        ASSERT_EQ(Cli({"new", "--state", "RLP", "--name", "Haus", "--dir", dir.path(), "--template",
                       test::DemoDir() + "/VORLAGEN/Wohnhaus RLP.PJT"},
                      nullptr, &err),
                  0)
            << err;
        prj = dir.file("Haus.PRJ");
        // Stammdaten (2 pages), Bauantrag (3), Baubeschreibung (2) come with the
        // template; the parking form is landscape; two house-file documents.
        for (auto [set, number] : {std::pair{"0", "5"}, {"8", "1"}, {"8", "2"}})
            ASSERT_EQ(Cli({"add-form", prj, "--set", set, "--number", number}), 0);
        // Form 1 follows Stammdaten's two pages, so its first page is PDF page 3, where this text
        // is looked for.
        ASSERT_EQ(Cli({"set", prj, "--form", "1", "--page", "1", "--index", "1",
                       "Neubau Wohnhaus Gr\xC3\xBCnstra\xC3\x9F\x65"}),
                  0);
    }
    test::TempDir dir;
    std::string prj;
};

TEST_F(CliPdfTest, WholeProjectWithAndWithoutHouseFile) {
    std::string out, err;
    const std::string pdf = dir.file("haus.pdf");
    ASSERT_EQ(Cli({"pdf", prj, "-o", pdf}, &out, &err), 0) << err;
    // 8 = 2 + 3 + 2 template pages plus the one landscape parking page; the house-file documents
    // stay out.
    EXPECT_NE(out.find("\"pages\": 8"), std::string::npos) << out;
    std::string info;
    // Given a page range, pdfinfo lists each page's size, so page 8 can be checked as lying.
    ASSERT_EQ(test::RunProgram("/usr/bin/pdfinfo", {"-f", "1", "-l", "99", pdf}, &info), 0);
    EXPECT_NE(info.find("Pages:           8"), std::string::npos) << info;
    EXPECT_NE(info.find("Page    7 size:  595 x 842 pts (A4)"), std::string::npos) << info;
    EXPECT_NE(info.find("Page    8 size:  842 x 595 pts (A4)"), std::string::npos) << info;
    std::string text;
    ASSERT_EQ(test::RunProgram("/usr/bin/pdftotext", {"-f", "3", "-l", "3", pdf, "-"}, &text), 0);
    EXPECT_NE(text.find("Neubau Wohnhaus Gr\xC3\xBCnstra\xC3\x9F\x65"), std::string::npos) << text;
    EXPECT_NE(text.find("Bauantrag"), std::string::npos) << text; // the page image's own text

    // --house-file adds the two house-file documents, which makes 10 pages.
    ASSERT_EQ(Cli({"pdf", prj, "-o", pdf, "--house-file"}, &out, &err), 0) << err;
    EXPECT_NE(out.find("\"pages\": 10"), std::string::npos) << out;
    // Positions 3 and 1 give one page and three pages, 4 in all.
    ASSERT_EQ(Cli({"pdf", prj, "-o", pdf, "--forms", "3,1"}, &out, &err), 0) << err;
    EXPECT_NE(out.find("\"pages\": 4"), std::string::npos) << out;
    // Position 17 is beyond the project's forms, so the command fails with a message.
    EXPECT_NE(Cli({"pdf", prj, "-o", pdf, "--forms", "17"}, nullptr, &err), 0);
    EXPECT_NE(err.find("no form at position 17"), std::string::npos) << err;
}

TEST_F(CliPdfTest, RenderWritesTheSheetAtTheResolution) {
    const std::string png = dir.file("p.png");
    std::string out, err;
    ASSERT_EQ(
        Cli({"render", prj, "--form", "1", "--page", "1", "--dpi", "100", "-o", png}, &out, &err),
        0)
        << err;
    QImage img(QString::fromStdString(png));
    ASSERT_FALSE(img.isNull());
    // A4 is 2100 × 2970 tenths of a millimetre, and an inch is 254 of them. At 100 dpi, 210000 /
    // 254 truncates to 826 and 297000 / 254 to 1169.
    EXPECT_EQ(img.width(), 2100 * 100 / 254);
    EXPECT_EQ(img.height(), 2970 * 100 / 254);
    // Form 3 without --dpi: 445500 / 254 = 1753 wide and 315000 / 254 = 1240 high.
    ASSERT_EQ(Cli({"render", prj, "--form", "3", "--page", "1", "-o", png}, &out, &err), 0) << err;
    img.load(QString::fromStdString(png));
    EXPECT_EQ(img.width(), 2970 * 150 / 254); // landscape at the default 150 dpi
    EXPECT_EQ(img.height(), 2100 * 150 / 254);
    // Form 1 has three pages, so page 9 is refused.
    EXPECT_NE(Cli({"render", prj, "--form", "1", "--page", "9", "-o", png}, nullptr, &err), 0);
    EXPECT_NE(err.find("no page 9"), std::string::npos) << err;
}

// The position of the first picture document in a house-file tree.
int PictureDocument(const QJsonArray& nodes) {
    // Searches depth first, each node before its children, and returns the first node flagged as a
    // picture. It returns -1 when no node in the tree is one, including for an empty array.
    for (const auto& v : nodes) {
        const QJsonObject n = v.toObject();
        if (n["picture"].toBool())
            return n["position"].toInt();
        if (int p = PictureDocument(n["children"].toArray()); p >= 0)
            return p;
    }
    return -1;
}

TEST(CliPdfPicture, APictureDocumentKeepsItsProportionsAndOrientation) {
    // A wide photo filed in the house file.
    test::TempDir dir;
    std::string out, err;
    ASSERT_EQ(Cli({"new", "--state", "BAY", "--name", "Bild", "--dir", dir.path(), "--house-file"},
                  &out, &err),
              0)
        << err;
    const std::string prj = dir.file("Bild.PRJ");
    const std::string png = dir.file("Gel\xC3\xA4nde.png");
    QImage photo(400, 300, QImage::Format_RGB32);
    photo.fill(Qt::red);
    ASSERT_TRUE(photo.save(QString::fromStdString(png), "PNG"));
    ASSERT_EQ(Cli({"house-file", prj, "--add-picture", png, "--into", "1.4.1"}, &out, &err), 0)
        << err;
    // The add-picture output lists the house-file tree as JSON, which yields the new document's
    // form position.
    const int pos =
        PictureDocument(QJsonDocument::fromJson(QByteArray::fromStdString(out))["nodes"].toArray());
    ASSERT_GE(pos, 0) << out;

    // Computes the bounding box of clearly red pixels; the thresholds leave out blended edge
    // pixels.
    auto redBox = [](const QImage& img) {
        QRect box;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 80 && c.blue() < 80)
                    box |= QRect(x, y, 1, 1);
            }
        return box;
    };
    // The page image and the PDF page: landscape, the photo 4:3 and whole.
    const std::string page = dir.file("bild.png");
    // 40 dpi keeps the page image small for the per-pixel scan.
    ASSERT_EQ(Cli({"render", prj, "--form", std::to_string(pos), "--page", "1", "--dpi", "40", "-o",
                   page},
                  &out, &err),
              0)
        << err;
    QImage img(QString::fromStdString(page));
    ASSERT_FALSE(img.isNull());
    EXPECT_GT(img.width(), img.height());
    QRect box = redBox(img);
    ASSERT_FALSE(box.isEmpty());
    // The 400 × 300 photo gives 4 / 3; 0.05 allows for rounding at the box edges.
    EXPECT_NEAR(double(box.width()) / box.height(), 4.0 / 3.0, 0.05);

    const std::string pdf = dir.file("bild.pdf");
    ASSERT_EQ(Cli({"pdf", prj, "-o", pdf, "--forms", std::to_string(pos)}, &out, &err), 0) << err;
    std::string info;
    ASSERT_EQ(test::RunProgram("/usr/bin/pdfinfo", {pdf}, &info), 0);
    // 842 × 595 points is A4 lying on its side.
    EXPECT_NE(info.find("842 x 595 pts"), std::string::npos) << info;
    const std::string prefix = dir.file("bildseite");
    // -singlefile makes pdftoppm write the one page at 30 dpi to prefix.png.
    ASSERT_EQ(
        test::RunProgram("/usr/bin/pdftoppm", {"-r", "30", "-png", "-singlefile", pdf, prefix}), 0);
    img.load(QString::fromStdString(prefix + ".png"));
    ASSERT_FALSE(img.isNull());
    box = redBox(img);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_NEAR(double(box.width()) / box.height(), 4.0 / 3.0, 0.05);
}

} // namespace
} // namespace plavoro
