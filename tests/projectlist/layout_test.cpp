// The project list's pages worked out in device pixels: which files it takes,
// the two lines of a project, cut names and remarks, how many rows a page
// holds and where the next page goes on; and the run on a device.
#include "projectlist/projectlist_fixture.h"

#include "appcore/prompt.h"
#include "platform/fsutil.h"
#include "print/gfx/printrun.h"
#include "print/gfx/projectlist.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace plavoro {
namespace {

using test::WriteListProject;

// A4 landscape at 600 dpi, no unprintable border.
ListPageMetrics Landscape600() {
    ListPageMetrics m;
    m.physWidth = m.horzRes = 7016;
    m.physHeight = 4960;
    return m;
}

// Ten pixels a character, lines 50 pixels high.
ListFontMeasure Font() {
    ListFontMeasure f;
    f.width = [](std::string_view s) { return static_cast<int>(s.size()) * 10; };
    f.lineHeight = 50;
    return f;
}

const ListText* Find(const ListPage& pg, const std::string& text) {
    for (const ListText& t : pg.texts)
        if (t.text == text)
            return &t;
    return nullptr;
}

// The file names of a page's rows, top to bottom (texts at the file column).
std::vector<std::string> RowNames(const ListPage& pg, int fileColumnX) {
    std::vector<std::pair<int, std::string>> rows;
    for (const ListText& t : pg.texts)
        if (t.x == fileColumnX && t.text != "Datei")
            rows.emplace_back(t.y, t.text);
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> out;
    for (auto& r : rows)
        out.push_back(r.second);
    return out;
}

const Margins kMargins{1.6, 0.7, 0.9, 0.9};
// x0 = trunc(236 * 1.6), the file column 7 characters further, texts 20 pixels in.
constexpr int kX0 = 377;
constexpr int kFileX = kX0 + 70 + 20;

TEST(ProjectListFiles, FilterPicksPlainFilesSortedByName) {
    test::TempDir dir;
    const std::string f = dir.path() + "/Liste/";
    dir.write("Liste/b.prj", "x");
    dir.write("Liste/A.PRJ", "x");
    dir.write("Liste/vorlage.PJT", "x");
    dir.write("Liste/daten.exd", "x");
    MakeDirs(f + "ordner.prj");
    const struct {
        const char* filter;
        std::vector<std::string> names;
    } cases[] = {{"#PV", {"A.PRJ", "b.prj"}},
                 {".pjt", {"vorlage.PJT"}},
                 {".*", {"A.PRJ", "b.prj", "daten.exd", "vorlage.PJT"}}};
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (const std::string& p : ProjectListFiles(f, c.filter))
            got.push_back(BaseName(p));
        EXPECT_EQ(got, c.names) << c.filter;
    }
    EXPECT_TRUE(ProjectListFiles(dir.path() + "/fehlt/", "#PV").empty());
}

TEST(ProjectListLayout, TwoLinesPerProjectWithCutNameAndRemark) {
    test::TempDir dir;
    const std::string f = dir.path() + "/Projekte \xC3\xBC/";
    const std::string longName(56, 'L');
    const std::string longRemark = "Bemerkung mit Stra\xDF"
                                   "e " +
                                   std::string(70, 'r');
    WriteListProject(f, "M\xFCller", "Anbau");
    WriteListProject(f, longName, longRemark);
    WriteListProject(f, "Zuletzt", "alt", true);
    dir.write("Projekte \xC3\xBC/Fremd.PRJ", "kein Projekt");
    const std::vector<std::string> files = ProjectListFiles(f, "#PV");
    ASSERT_EQ(files.size(), 4u);
    size_t next = 0;
    const ListPage pg = LayoutProjectListPage(files, next, f, 1, Landscape600(), kMargins, Font(),
                                              "13.12.2026 09:30");
    EXPECT_EQ(next, files.size());
    EXPECT_EQ(pg.rows, 3); // the file that is no project gives no row

    // The names of the rows in file order; the long one cut at 50 characters.
    EXPECT_EQ(RowNames(pg, kFileX),
              (std::vector<std::string>{longName.substr(0, 50), "M\xFCller.PRJ", "Zuletzt.PRJ"}));
    const ListText* remark = Find(pg, longRemark.substr(0, 70));
    ASSERT_TRUE(remark);
    EXPECT_FALSE(Find(pg, longRemark));

    // Line 2 of a row holds the creator in the "erstellt" column, one line
    // pitch (600 / 8 pixels) below line 1.
    const ListText* mueller = Find(pg, "M\xFCller.PRJ");
    ASSERT_TRUE(mueller);
    int creators = 0;
    for (const ListText& t : pg.texts)
        if (t.text == "ANNA") {
            ++creators;
            EXPECT_EQ((t.y - mueller->y) % 75, 0);
        }
    EXPECT_EQ(creators, 3);
    const ListText* date = Find(pg, "01.02.2026 10:30");
    ASSERT_TRUE(date);

    // The archive mark in the first column, on the archived project's line only.
    const ListText* zuletzt = Find(pg, "Zuletzt.PRJ");
    ASSERT_TRUE(zuletzt);
    int marks = 0;
    for (const ListText& t : pg.texts)
        if (t.text == " A") {
            ++marks;
            EXPECT_EQ(t.x, kX0 + 20);
            EXPECT_EQ(t.y, zuletzt->y);
        }
    EXPECT_EQ(marks, 1);

    // Header: page number and date end at the printable width.
    const ListText* page = Find(pg, "Seite 1");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->x + 70, 7016);
    const ListText* stamp = Find(pg, "vom : 13.12.2026 09:30");
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->x + 220, 7016);
    ASSERT_TRUE(Find(pg, "Orv-Plavoro f\xFCr Windows - Version 9.83"));
    EXPECT_TRUE(Find(pg, "  Attr :  A = archiviert"));
}

TEST(ProjectListLayout, PagesHoldRowsAboveTheLegendAndGoOnWithTheNextFile) {
    test::TempDir dir;
    const std::string f = dir.path() + "/Viele/";
    std::vector<std::string> names;
    for (int i = 0; i < 45; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "P%02i", i);
        WriteListProject(f, name, "");
        names.push_back(std::string(name) + ".PRJ");
    }
    const std::vector<std::string> files = ProjectListFiles(f, "#PV");
    const ListPageMetrics m = Landscape600();
    size_t next = 0;
    std::vector<std::string> printed;
    int page = 0;
    while (next < files.size()) {
        ++page;
        ASSERT_LT(page, 10);
        const ListPage pg = LayoutProjectListPage(files, next, f, page, m, kMargins, Font(), "x");
        EXPECT_TRUE(Find(pg, "Seite " + std::to_string(page)));
        EXPECT_TRUE(Find(pg, "Datei")); // titles on every page
        const ListText* legend = Find(pg, "  Attr :  A = archiviert");
        ASSERT_TRUE(legend);
        // The second line of the last row stays clear of the legend.
        int lowest = 0;
        for (const ListText& t : pg.texts)
            if (t.text == "ANNA")
                lowest = std::max(lowest, t.y);
        EXPECT_LT(lowest + 50, legend->y);
        std::vector<std::string> rows = RowNames(pg, kFileX);
        EXPECT_EQ(static_cast<int>(rows.size()), pg.rows);
        printed.insert(printed.end(), rows.begin(), rows.end());
        if (next < files.size()) {
            // A full page: one more row would reach the fourth line below it
            // past the usable height (h = trunc(4960 - 236 * 2.1)).
            const int n = 8 + 2 * pg.rows;
            EXPECT_GE(static_cast<int>((n + 4) * 600 / 8.0), 4464);
        }
    }
    EXPECT_GT(page, 1);
    EXPECT_EQ(printed, names); // every file once, the next page going on in order
}

TEST(ProjectListLayout, FolderWithoutProjectsGivesOnePageWithoutRows) {
    test::TempDir dir;
    dir.write("Leer/a.prj", "kein Projekt");
    dir.write("Leer/b.PRJ", "");
    const std::string f = dir.path() + "/Leer/";
    const std::vector<std::string> files = ProjectListFiles(f, "#PV");
    size_t next = 0;
    const ListPage pg =
        LayoutProjectListPage(files, next, f, 1, Landscape600(), kMargins, Font(), "x");
    EXPECT_EQ(next, files.size());
    EXPECT_EQ(pg.rows, 0);
    EXPECT_TRUE(Find(pg, "Bemerkung"));
    EXPECT_TRUE(Find(pg, "  Attr :  A = archiviert"));
    // Table top, title rule, table bottom and page bottom across the page;
    // both sides full height; the six column rules down to the table bottom.
    int across = 0, sides = 0, columns = 0;
    for (const ListRule& r : pg.rules) {
        if (r.y1 == r.y2 && r.x1 == kX0 && r.x2 == 7016)
            ++across;
        else if (r.x1 == r.x2 && (r.x1 == kX0 || r.x1 == 7016))
            ++sides;
        else if (r.x1 == r.x2)
            ++columns;
    }
    EXPECT_EQ(across, 4);
    EXPECT_EQ(sides, 2);
    EXPECT_EQ(columns, 6);
}

// A device drawing into an image, recording what the run asks of it.
class ImageDevice : public PrintDevice {
public:
    bool StartDoc(const std::string& name, int&) override {
        document = name;
        landscapeAtStart = landscape;
        return true;
    }
    void Reset(const DeviceMode& dm) override { landscape = dm.orientation == 2; }
    bool StartPage() override {
        image.fill(Qt::white);
        ++pages;
        return painter_.begin(&image);
    }
    DeviceCaps Caps() const override {
        DeviceCaps c;
        c.resX = c.resY = 100;
        c.physWidth = c.printWidth = 1169;
        c.physHeight = c.printHeight = 827;
        return c;
    }
    QPainter& painter() override { return painter_; }
    void EndPage() override { painter_.end(); }
    bool EndDoc() override { return ended = true; }
    void AbortDoc() override {}

    QImage image{1169, 827, QImage::Format_RGB32};
    std::string document;
    bool landscape = false, landscapeAtStart = false, ended = false;
    int pages = 0;

private:
    QPainter painter_;
};

TEST(ProjectListRun, LandscapeDocumentAndNoJobForAnEmptyFolder) {
    test::TempDir dir;
    const std::string f = dir.path() + "/Stra\xC3\x9F"
                                       "e/";
    MakeDirs(f);
    FixedPrompter pr;
    ImageDevice empty;
    EXPECT_EQ(PrintProjectList(empty, f, "#PV", kMargins, pr), 0);
    EXPECT_TRUE(empty.document.empty()); // no document was started
    EXPECT_EQ(empty.pages, 0);

    WriteListProject(f, "Haus", "");
    ImageDevice dev;
    EXPECT_EQ(PrintProjectList(dev, f, "#PV", kMargins, pr), 1);
    EXPECT_TRUE(pr.asked.empty());
    EXPECT_TRUE(dev.landscapeAtStart);
    EXPECT_TRUE(dev.ended);
    EXPECT_EQ(dev.document, "Projektliste:" + dir.path() +
                                "/Stra\xDF"
                                "e/ ");
    // Something was drawn inside the frame.
    int dark = 0;
    for (int y = 0; y < dev.image.height(); ++y)
        for (int x = 0; x < dev.image.width(); ++x)
            dark += qGray(dev.image.pixel(x, y)) < 128;
    EXPECT_GT(dark, 1000);
}

} // namespace
} // namespace plavoro
