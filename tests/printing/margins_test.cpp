// Margin arithmetic, paper codes, page ranges, printer names and the page
// counts the page-print dialog works with.
#include "printing/fixture.h"

#include "appcore/appstate.h"
#include "appcore/settings.h"
#include "print/margins.h"
#include "print/papersize.h"
#include "print/printjob.h"

#include "appcore/prompt.h"
#include "common/fuzz.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace plavoro::test {
namespace {

// A4Caps(600, 118) gives 2100*600/254 = 4960.6 and 2970*600/254 = 7015.7, truncated to 4960 x
// 7015. The 118-pixel border on each side is the unprintable strip that every margin must cover.
TEST(Margins, CheckAgainstThePrintableArea) {
    // A4 at 600 dpi: 4960 x 7015 pixels; 5 mm border = 118 pixels.
    PrinterPage pg = SetupPrinterPage(A4Caps(600, 118), PaperSize{2100, 2970}, false);
    EXPECT_EQ(pg.pageWidth, 4960);
    EXPECT_EQ(pg.pageHeight, 7015);
    EXPECT_TRUE(MarginsFit(pg, Margins{}));
    // Margins are given as left, right, top, bottom in cm. A left margin of 0 lies inside the
    // 118-pixel strip.
    EXPECT_FALSE(MarginsFit(pg, Margins{0, 0.7, 0.9, 0.9}));
    // A bottom margin of 0.4 cm is 94.5 pixels, short of 118.
    EXPECT_FALSE(MarginsFit(pg, Margins{1.6, 0.7, 0.9, 0.4}));
    // 0.5 cm is 118.1 pixels: just inside.
    EXPECT_TRUE(MarginsFit(pg, Margins{0.5, 0.5, 0.5, 0.5}));
    EXPECT_FALSE(MarginsFit(pg, Margins{0.49, 0.5, 0.5, 0.5}));
}

TEST(Margins, CorrectionMovesOnlyViolatedMargins) {
    PrinterPage pg = SetupPrinterPage(A4Caps(600, 118), PaperSize{2100, 2970}, false);
    // Left and top are raised to the strip width plus 0.01 cm (0.4995 + 0.01 = 0.5095). Right,
    // already 2 cm, stays as it is. Bottom becomes exactly the strip below the printable area,
    // 7015 - 118 - 6779 = 118 pixels, with no 0.01 added, and still counts as fitting.
    Margins m = CorrectMargins(pg, Margins{0, 2.0, 0, 0});
    EXPECT_DOUBLE_EQ(m.left, 118 * 2.54 / 600 + 0.01);
    EXPECT_DOUBLE_EQ(m.top, 118 * 2.54 / 600 + 0.01);
    EXPECT_DOUBLE_EQ(m.right, 2.0);
    EXPECT_DOUBLE_EQ(m.bottom, (7015 - 118 - (7015 - 236)) * 2.54 / 600);
    EXPECT_TRUE(MarginsFit(pg, m));

    FixedPrompter no(Answer::No);
    Margins keep{0, 0, 0, 0};
    // Answering No keeps the margins unchanged and reports them as fitting.
    EXPECT_EQ(CheckMargins(pg, &no, keep), kMarginsFit);
    EXPECT_DOUBLE_EQ(keep.left, 0);
    FixedPrompter yes(Answer::Yes);
    EXPECT_EQ(CheckMargins(pg, &yes, keep), kMarginsCorrected);
    EXPECT_TRUE(MarginsFit(pg, keep));
    FixedPrompter cancel(Answer::Cancel);
    Margins again{0, 0, 0, 0};
    EXPECT_EQ(CheckMargins(pg, &cancel, again), kMarginsCancelled);
    FixedPrompter unused(Answer::Yes);
    // Margins that already fit are accepted without asking, so the prompter records no question.
    EXPECT_EQ(CheckMargins(pg, &unused, keep), kMarginsFit);
    EXPECT_TRUE(unused.asked.empty());
}

TEST(Margins, StepFormatAndParse) {
    struct Case {
        double from;
        bool up;
        const char* shown;
    } cases[] = {{0.03, false, "0.00"}, {0.0, false, "0.00"},  {0.9, true, "0.95"},
                 {1.6, false, "1.55"},  {0.05, false, "0.00"}, {9.99, true, "10.04"}};
    // Each step moves 0.05 cm. Downward it stops at 0, so 0.03 gives 0.00 and not -0.02. Upward
    // there is no cap, so 9.99 gives 10.04. FormatMargin shows two decimals.
    for (const Case& c : cases)
        EXPECT_EQ(FormatMargin(StepMargin(c.from, c.up)), c.shown) << c.from;
    // Twenty steps up from 0 land exactly on 1.00.
    double v = 0;
    for (int i = 0; i < 20; ++i)
        v = StepMargin(v, true);
    EXPECT_EQ(FormatMargin(v), "1.00");
    // ParseMargin takes a point or a comma as the decimal sign and allows leading spaces. Trailing
    // text, an empty text and 'nan' all give 0.
    EXPECT_DOUBLE_EQ(ParseMargin("1.25"), 1.25);
    EXPECT_DOUBLE_EQ(ParseMargin(" 0,75"), 0.75);
    EXPECT_DOUBLE_EQ(ParseMargin("abc"), 0);
    EXPECT_DOUBLE_EQ(ParseMargin("1.2cm"), 0);
    EXPECT_DOUBLE_EQ(ParseMargin(""), 0);
    EXPECT_DOUBLE_EQ(ParseMargin("nan"), 0);
}

TEST(Margins, SchematicSheet) {
    EXPECT_EQ(SchematicArea(210, 290, Margins{0, 0, 0, 0}), (PixRect{0, 0, 210, 290}));
    // A 2 cm left margin on a 210-pixel width gives x = 20. In the third case, 1.6 cm on 105
    // pixels gives x = 8, and the other sides truncate to whole pixels.
    EXPECT_EQ(SchematicArea(210, 290, Margins{2.0, 1.0, 2.5, 1.0}), (PixRect{20, 25, 180, 255}));
    EXPECT_EQ(SchematicArea(105, 145, Margins{1.6, 0.7, 0.9, 0.9}), (PixRect{8, 4, 93, 136}));
}

TEST(Margins, WrittenAsFixedPointTextsAndStartUpCheck) {
    TempDir dir;
    SettingsStore store(dir.path() + "/", "PC", "USER");
    // WriteMargins stores each side as text with six decimals under its own key.
    WriteMargins(store, Margins{1.25, 0.5, 0.75, 2});
    EXPECT_EQ(store.Get(Key::RAND_LINKS), "1.250000");
    EXPECT_EQ(store.Get(Key::RAND_RECHTS), "0.500000");
    EXPECT_EQ(store.Get(Key::RAND_OBEN), "0.750000");
    EXPECT_EQ(store.Get(Key::RAND_UNTEN), "2.000000");
    AppState app;
    // A left margin of 5.5 cm is out of range; 5.0 cm is not.
    SetCurrentMargins(app, Margins{5.5, 0.7, 0.9, 0.9});
    EXPECT_TRUE(MarginsOutOfRange(app));
    SetCurrentMargins(app, Margins{5.0, 0.7, 0.9, 0.9});
    EXPECT_FALSE(MarginsOutOfRange(app));
}

TEST(PreviewGeometry, SheetAndViewInPortraitAndLandscape) {
    // Portrait in 1000 x 800: the sheet is 760 high, with 20 pixels free above and below. It is
    // 760 * 21 / 29.7 = 537.4 wide, truncated to 537, and centred at x = (1000 - 537) / 2 = 231.
    // With zero margins the view is the whole sheet.
    PreviewGeometry g = ComputePreviewGeometry(1000, 800, false, Margins{0, 0, 0, 0});
    EXPECT_EQ(g.sheet, (PixRect{231, 20, 537, 760}));
    EXPECT_EQ(g.view, g.sheet);
    // A left margin of 2.1 cm starts the view a tenth of the sheet's width in.
    g = ComputePreviewGeometry(1000, 800, false, Margins{2.1, 0, 0, 0});
    EXPECT_EQ(g.view.x, g.sheet.x + 53);
    EXPECT_EQ(g.view.w, static_cast<int>(537 - 2.1 / 21 * 537));
    // Landscape: 680 * 29.7 / 21 = 961.7, so the sheet is 961 wide, placed at 19 and 60. The
    // margins still count against 21 cm across and 29.7 cm down, as the expected view values show.
    g = ComputePreviewGeometry(1000, 800, true, Margins{1.6, 0.7, 0.9, 0.9});
    EXPECT_EQ(g.sheet.h, 680);
    EXPECT_EQ(g.sheet.w, 961);
    EXPECT_EQ(g.sheet.x, 19);
    EXPECT_EQ(g.sheet.y, 60);
    EXPECT_EQ(g.view.x, static_cast<int>(961 * 1.6 / 21 + 19));
    EXPECT_EQ(g.view.h, static_cast<int>(680 - 1.8 / 29.7 * 680));
}

TEST(PaperSize, CodesOfTheTable) {
    DeviceMode a4;
    // Code 9 replaces whatever width and length the mode carried with 2100 x 2970 tenths of a
    // millimetre. Codes 0 and 256 keep the mode's own size.
    a4.paperSize = 9;
    a4.paperWidth = 1;
    a4.paperLength = 1;
    EXPECT_EQ(ApplyPaperCode(a4), (PaperSize{2100, 2970}));
    EXPECT_EQ(a4.paperWidth, 2100);
    DeviceMode own;
    own.paperSize = 0;
    own.paperWidth = 2000;
    own.paperLength = 3000;
    EXPECT_EQ(ApplyPaperCode(own), (PaperSize{2000, 3000}));
    own.paperSize = 256; // driver-specific: keeps its own size
    EXPECT_EQ(ApplyPaperCode(own), (PaperSize{2000, 3000}));
    EXPECT_EQ(*PaperSizeForCode(1), (PaperSize{2159, 2794}));
    EXPECT_EQ(*PaperSizeForCode(8), (PaperSize{2970, 4200}));
    EXPECT_EQ(*PaperSizeForCode(11), (PaperSize{1480, 2100}));
    EXPECT_EQ(*PaperSizeForCode(13), (PaperSize{1820, 2570}));
    EXPECT_EQ(*PaperSizeForCode(41), (PaperSize{2159, 3302}));
    EXPECT_FALSE(PaperSizeForCode(42));
    DeviceMode dm;
    // Landscape sets orientation 2 and marks both orientation and paper size in fields.
    SetPageOrientation(dm, true);
    EXPECT_EQ(dm.orientation, 2);
    EXPECT_EQ(dm.fields, kDmOrientation | kDmPaperSize);
}

TEST(PrinterPage, LandscapeTurnsThePaperAndZeroPaperTakesTheDevice) {
    DeviceCaps caps = A4Caps(300);
    // Landscape swaps the paper's sides: 2970 * 300 / 254 = 3507 across and 2100 * 300 / 254 =
    // 2480 down.
    PrinterPage pg = SetupPrinterPage(caps, PaperSize{2100, 2970}, true);
    EXPECT_EQ(pg.pageWidth, 2970 * 300 / 254);
    EXPECT_EQ(pg.pageHeight, 2100 * 300 / 254);
    caps.physWidth = 1234;
    caps.physHeight = 4321;
    // A paper width of 0 falls back to the device's physical size.
    pg = SetupPrinterPage(caps, PaperSize{0, 2970}, false);
    EXPECT_EQ(pg.pageWidth, 1234);
    EXPECT_EQ(pg.pageHeight, 4321);
}

TEST(PrintDialogs, PrinterNamesRangesAndCentring) {
    // The ' an <port>' tail is cut off whatever the case of 'an'. 'Plan an' keeps its text because
    // nothing follows 'an'.
    EXPECT_EQ(PrinterDisplayName("Laser an LPT1:"), "Laser");
    EXPECT_EQ(PrinterDisplayName("Laser AN Ne01:"), "Laser");
    EXPECT_EQ(PrinterDisplayName("Kyocera_FS"), "Kyocera_FS");
    EXPECT_EQ(PrinterDisplayName("Plan an"), "Plan an");
    struct Case {
        int from, fromLimit, to, toLimit;
        const char* msg;
    } cases[] = {{1, 4, 4, 4, nullptr},          {5, 4, 4, 4, kMsgFromTooLarge},
                 {1, 6, 5, 4, kMsgToTooLarge},   {3, 4, 2, 4, kMsgFromAboveTo},
                 {5, 4, 9, 4, kMsgFromTooLarge}, {6, 6, 6, 6, nullptr}};
    // CheckPageRange gives null for a valid range. When several checks fail, 'from' above its
    // limit is reported first, as in 5..9 against 4.
    for (const Case& c : cases)
        EXPECT_EQ(CheckPageRange(c.from, c.fromLimit, c.to, c.toLimit), c.msg)
            << c.from << " " << c.to;
    EXPECT_EQ(std::string(kMsgFromAboveTo), "Wert f\xFCr 'von' ist gr\xF6\xDF"
                                            "er als der Wert f\xFCr 'bis'!");
    // (1024 - 401) / 2 = 311.5 and (768 - 301) / 2 = 233.5, both truncated.
    EXPECT_EQ(CenterOnDesktop(1024, 768, 401, 301).left, 311);
    EXPECT_EQ(CenterOnDesktop(1024, 768, 401, 301).top, 233);
}

TEST(PrintDialogs, TotalPageImagesCountsExplanationPages) {
    TempDir dir;
    WritePrintFormSet(dir);
    const std::string formFolder = dir.path() + "/FORMULAR/";
    // Form 2 has three field pages; images of pages 1 to 5 lie in 9.70 only.
    for (int page : {1, 2, 3, 4})
        dir.write("FORMULAR/9.70/F02" + std::string(page < 10 ? "0" : "") + std::to_string(page) +
                      "HES.ORV",
                  "x");
    dir.write("FORMULAR/9.70/f0205hes.gpg", "x");
    dir.write("FORMULAR/9.70/F0206BAY.ORV", "x"); // another state
    dir.write("FORMULAR/9.70/F1207HES.ORV", "x"); // another form
    // The images are found in the 9.70 folder although 9.80 is asked for. The four .ORV files and
    // the lower-case .gpg file count as five; the other state and the other form do not count.
    EXPECT_EQ(TotalPageImages(formFolder, "9.80", 0, "HES", 2, 3), 5);
    EXPECT_EQ(TotalPageImages(formFolder, "9.80", 0, "HES", 1, 2), 1); // no images at all
    EXPECT_EQ(TotalPageImages(formFolder, "9.80", 99, "", 0, 4), 4);
}

TEST(PrintSelection, ProjectPrintPutsHouseFileLast) {
    TempDir dir;
    auto p = MakePrintProject(WritePrintFormSet(dir), true);
    p->SwapForms(2); // house-file document no longer last in the list
    std::vector<int> without = ProjectPrintSelection(*p, false);
    std::vector<int> with = ProjectPrintSelection(*p, true);
    ASSERT_EQ(without.size(), 3u);
    ASSERT_EQ(with.size(), 4u);
    // With true, the set-8 form comes last even though SwapForms moved it. Without true, it is
    // left out.
    EXPECT_EQ(p->FindForm(with.back())->satz, 8);
    for (int pos : without)
        EXPECT_NE(p->FindForm(pos)->satz, 8);

    // PreparedSelection hands out one shared object, which TakePreparedSelection reads and whose
    // houseFile flag it clears.
    PreparedPrint& pp = PreparedSelection();
    pp.count = 2;
    pp.selection[0] = 2;
    pp.selection[1] = 0;
    pp.houseFile = true;
    bool house = false;
    std::vector<int> taken = TakePreparedSelection(*p, house);
    EXPECT_TRUE(house);
    EXPECT_FALSE(pp.houseFile); // one-shot
    EXPECT_EQ(taken, (std::vector<int>{2, 0}));
    // The taken positions are copied into druckAuswahl, with -1 after the last one.
    EXPECT_EQ(p->druckAuswahl[1], 0);
    EXPECT_EQ(p->druckAuswahl[2], -1);
}

} // namespace
} // namespace plavoro::test

namespace plavoro::test {
namespace {

// Margin edits take any text; whatever is typed reads as a finite number and
// the stepped value never goes below 0.
TEST(Margins, FuzzedEditTexts) {
    RunFuzz({"1.60", "0,75", " 2.5 ", "1e3", "-0.03", "abc"}, 3000, [](const std::string& in) {
        const double v = ParseMargin(in);
        // The seeds are varied 3000 times. The value is clamped to 0 before stepping, so only
        // steps from non-negative values are checked.
        ASSERT_TRUE(std::isfinite(v)) << in;
        ASSERT_GE(StepMargin(std::max(0.0, v), false), 0.0);
        (void)FormatMargin(v);
    });
}

} // namespace
} // namespace plavoro::test
