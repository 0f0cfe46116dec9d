// The print run on a recording device: order of pages with copies and
// collation, document names, orientation per page, the margin check with a
// simulated unprintable border, abort between forms and failing devices.
#include "printing/fixture.h"

#include "appcore/prompt.h"
#include "print/gfx/renderpage.h"
#include "print/margins.h"
#include "print/printjob.h"

#include <gtest/gtest.h>

namespace plavoro::test {
namespace {

// Each instance builds its own temporary form set and project. Members are initialised in
// declaration order, so dir must stay above folder, which the constructor then uses for p.
struct PrintFixture {
    TempDir dir;
    std::string folder = WritePrintFormSet(dir);
    std::unique_ptr<Projekt> p;
    DeviceLog log;
    // A4 at 100 dpi is 2100 * 100 / 254 = 826 by 2970 * 100 / 254 = 1169 pixels, with no border
    // unless a test replaces caps before Print.
    DeviceCaps caps = A4Caps(100);
    // Answers No to every question unless a test replaces it.
    FixedPrompter prompter{Answer::No};
    std::vector<Margins> corrected;
    std::atomic<int> abortState{0};
    std::function<void(int, int)> onProgress; // form number, page
    int failStart = 0;
    bool failOpen = false;

    explicit PrintFixture(bool houseFile = false) : p(MakePrintProject(folder, houseFile)) {}

    PrintRunResult Print(const PrintRequest& rq, Margins m = Margins{0, 0, 0, 0}) {
        RenderOptions o;
        o.margins = m;
        PrintRunHooks h;
        h.prompter = &prompter;
        h.abortPauseMs = 0;
        // Each sheet takes its page number from the last progress report, so the expected orders
        // below hold only if the run reports a page before starting it.
        h.progress = [this](int page, int, int formNr, int, const std::string&) {
            log.lastProgressPage = page;
            if (onProgress)
                onProgress(formNr, page);
        };
        h.marginsCorrected = [this](const Margins& c) { corrected.push_back(c); };
        // The device is made when the run opens it, so caps and failStart set by a test before
        // Print take effect. failOpen makes the opening fail with code 5.
        PrintDeviceFactory open = [this](const std::string&, const DeviceMode&,
                                         int& err) -> std::unique_ptr<PrintDevice> {
            if (failOpen) {
                err = 5;
                return nullptr;
            }
            auto d = std::make_unique<RecordingDevice>(*p, log, caps);
            d->failStart = failStart;
            return d;
        };
        return RunPrintJob(rq, *p, DeviceMode{}, o, open, h, abortState);
    }
};

PrintRequest Forms(std::vector<int> forms) {
    PrintRequest rq;
    rq.printerName = "Laser";
    rq.forms = std::move(forms);
    // With one form, the page range limits what is printed. The three-form run below still prints
    // every page with toPage 1.
    rq.toPage = 1;
    return rq;
}

std::vector<std::pair<int, int>> Order(const DeviceLog& log) {
    std::vector<std::pair<int, int>> out;
    for (const Sheet& s : log.sheets)
        out.emplace_back(s.form, s.page);
    return out;
}

TEST(PrintRun, ThreeFormsPrintEveryPageOnceUnderTheProjectName) {
    PrintFixture r;
    PrintRunResult res = r.Print(Forms({0, 1, 2}));
    EXPECT_TRUE(res.started);
    EXPECT_TRUE(r.log.ended);
    EXPECT_EQ(r.log.document, "Druck");
    // Forms print in selection order, each page once. The sheet's form is the project's current
    // form, which here equals the position.
    std::vector<std::pair<int, int>> want = {{0, 1}, {0, 2}, {1, 1}, {1, 2}, {1, 3}, {2, 1}};
    EXPECT_EQ(Order(r.log), want);
    EXPECT_EQ(res.sheets, 6);
}

TEST(PrintRun, CopiesAndCollationOfOneForm) {
    struct Case {
        bool collated;
        std::vector<int> pages;
    } cases[] = {{false, {2, 2, 3, 3}}, {true, {2, 3, 2, 3}}};
    // Pages 2 and 3, two copies each: uncollated repeats each page, collated repeats the whole
    // range.
    for (const Case& c : cases) {
        PrintFixture r;
        PrintRequest rq = Forms({1});
        rq.fromPage = 2;
        rq.toPage = 3;
        rq.copies = 2;
        rq.collated = c.collated;
        r.Print(rq);
        std::vector<int> pages;
        for (const Sheet& s : r.log.sheets) {
            EXPECT_EQ(s.form, 1);
            pages.push_back(s.page);
        }
        EXPECT_EQ(pages, c.pages) << "collated " << c.collated;
        EXPECT_EQ(r.log.document, "Baubeschreibung");
    }
}

TEST(PrintRun, PlanMatchesTheRunForCollatedSelections) {
    PrintRequest rq = Forms({0, 1});
    rq.copies = 2;
    rq.collated = true;
    // Forms of 2 and 3 pages with two collated copies give (2 + 3) * 2 = 10 sheets, the whole
    // selection once per copy, so index 5 starts the second pass.
    auto plan = PlanSheets(rq, [](int j) { return j == 0 ? 2 : 3; });
    ASSERT_EQ(plan.size(), 10u);
    EXPECT_EQ(plan[5], (PlannedSheet{0, 1, 1}));
    PrintFixture r;
    r.Print(rq);
    ASSERT_EQ(r.log.sheets.size(), plan.size());
    for (size_t i = 0; i < plan.size(); ++i)
        EXPECT_EQ(r.log.sheets[i].page, plan[i].page) << i;
}

TEST(PrintRun, ZeroCopiesPrintNothingButEndTheDocument) {
    PrintFixture r;
    PrintRequest rq = Forms({1});
    rq.fromPage = 1;
    rq.toPage = 3;
    rq.copies = 0;
    r.Print(rq);
    EXPECT_TRUE(r.log.sheets.empty());
    // Zero copies still end the document instead of aborting it.
    EXPECT_TRUE(r.log.ended);
}

TEST(PrintRun, HouseFileRunIsNamedAfterTheProject) {
    PrintFixture r(true);
    PrintRequest rq = Forms({3});
    rq.houseFile = true;
    r.Print(rq);
    EXPECT_EQ(r.log.document, "Hausakte zu Druck");
}

TEST(PrintRun, LandscapeFormTurnsTheDeviceForItsPagesOnly) {
    PrintFixture r;
    // Position 2 holds form 3, the landscape one. The pages of the form after it are portrait
    // again.
    r.Print(Forms({0, 2, 1}));
    ASSERT_EQ(r.log.sheets.size(), 6u);
    for (const Sheet& s : r.log.sheets)
        EXPECT_EQ(s.landscape, s.form == 2) << s.form;
}

TEST(PrintRun, AbortDuringTheFirstFormLetsItFinishAndStopsTheRest) {
    PrintFixture r;
    r.onProgress = [&](int formNr, int page) {
        // formNr is the form number, so this fires on the second page of the first form. That form
        // is finished, and the run then aborts the document without ending it.
        if (formNr == 1 && page == 2)
            r.abortState = kAbortRequested;
    };
    PrintRunResult res = r.Print(Forms({0, 1, 2}));
    EXPECT_TRUE(res.aborted);
    EXPECT_TRUE(r.log.aborted);
    EXPECT_FALSE(r.log.ended);
    std::vector<std::pair<int, int>> want = {{0, 1}, {0, 2}};
    EXPECT_EQ(Order(r.log), want);
}

TEST(PrintRun, MarginQuestionWithUnprintableBorder) {
    // 100 dpi, 5 mm border = 19.685 px, the device reports 20.
    struct Case {
        Answer answer;
        size_t questions;
        size_t corrections;
        int sheets;
        bool aborted;
    } cases[] = {
        {Answer::Yes, 1, 1, 2, false}, // corrected once, then the pages fit
        {Answer::No, 2, 0, 2, false},  // asked again on every page
        {Answer::Cancel, 1, 0, 0, true},
    };
    for (const Case& c : cases) {
        PrintFixture r;
        // A 20-pixel border is 0.508 cm, so all-zero margins lie outside the printable area on
        // every page.
        r.caps = A4Caps(100, 20);
        r.prompter = FixedPrompter(c.answer);
        PrintRequest rq = Forms({0});
        rq.toPage = 2;
        PrintRunResult res = r.Print(rq);
        // Yes corrects once and the second page then fits. No is asked again for the second page,
        // and both pages still print. Cancel stops before any sheet.
        EXPECT_EQ(r.prompter.asked.size(), c.questions);
        ASSERT_FALSE(r.prompter.asked.empty());
        EXPECT_EQ(r.prompter.asked[0].text, kMsgMarginsOutside);
        EXPECT_EQ(r.prompter.asked[0].caption, "A C H T U N G !");
        EXPECT_EQ(r.prompter.asked[0].buttons, Buttons::YesNoCancel);
        EXPECT_EQ(r.corrected.size(), c.corrections);
        EXPECT_EQ(res.aborted, c.aborted);
        if (!c.aborted) {
            EXPECT_EQ(res.sheets, c.sheets);
        }
        if (!r.corrected.empty()) {
            const double border = 20 * 2.54 / 100; // cm
            EXPECT_DOUBLE_EQ(r.corrected[0].left, border + 0.01);
            EXPECT_DOUBLE_EQ(r.corrected[0].top, border + 0.01);
            // Right and bottom: what is left of the sheet beyond the printable area.
            EXPECT_DOUBLE_EQ(r.corrected[0].right, (826 - 20 - 786) * 2.54 / 100);
            EXPECT_DOUBLE_EQ(r.corrected[0].bottom, (1169 - 20 - 1129) * 2.54 / 100);
        }
    }
}

TEST(PrintRun, FailingDevices) {
    {
        PrintFixture r;
        r.failOpen = true;
        PrintRunResult res = r.Print(Forms({0}));
        EXPECT_FALSE(res.started);
        ASSERT_EQ(r.prompter.asked.size(), 1u);
        // When opening fails, the code goes in the caption and the fixed text in the body. When
        // StartDoc fails below, the two are the other way round.
        EXPECT_EQ(r.prompter.asked[0].caption, "Nr:5");
        EXPECT_EQ(r.prompter.asked[0].text, "Fehler beim Drucken !");
    }
    {
        PrintFixture r;
        r.failStart = 32;
        r.Print(Forms({0}));
        ASSERT_EQ(r.prompter.asked.size(), 1u);
        EXPECT_EQ(r.prompter.asked[0].caption, "Fehler beim Drucken !");
        EXPECT_EQ(r.prompter.asked[0].text, "Fehler - Nr:32");
        EXPECT_TRUE(r.log.sheets.empty());
    }
    {
        PrintFixture r;
        r.failStart = 1223; // cancelled by the user: no message
        r.Print(Forms({0}));
        EXPECT_TRUE(r.prompter.asked.empty());
    }
}

// A project may hold as many forms as its file carries; the selection of a
// whole-project print holds every one of them, house-file documents last,
// and the run prints every page of each, in order.
TEST(PrintRun, FullProjectSelectionHoldsEveryForm) {
    PrintFixture fx(true); // forms 1, 2, 3 and the house-file document at position 3
    // Fills the project up to kMaxFileForms with forms 1, 2, 3 in turn, then syncs them against
    // the scanned form set.
    for (int i = fx.p->formCount(); i < kMaxFileForms; ++i)
        ASSERT_TRUE(fx.p->AddPendingForm(0, 1 + i % 3)) << i;
    ASSERT_TRUE(fx.p->SyncForms(ScanSource(fx.folder, "HES", nullptr)));
    ASSERT_EQ(fx.p->formCount(), kMaxFileForms);

    // Every position except 3, in order. The house-file document at 3 is appended only when asked
    // for.
    std::vector<int> expected;
    for (int pos = 0; pos < kMaxFileForms; ++pos)
        if (pos != 3)
            expected.push_back(pos);
    EXPECT_EQ(ProjectPrintSelection(*fx.p, false), expected);
    expected.push_back(3);
    const std::vector<int> all = ProjectPrintSelection(*fx.p, true);
    EXPECT_EQ(all, expected);

    // Through the prepared selection, as the print commands hand it over.
    PreparedPrint& pp = PreparedSelection();
    // Clears entries left in the shared selection by earlier use, so that only this list is taken.
    pp.selection.fill(-1);
    pp.count = static_cast<int>(all.size());
    std::copy(all.begin(), all.end(), pp.selection.begin());
    bool house = false;
    const std::vector<int> taken = TakePreparedSelection(*fx.p, house);
    EXPECT_EQ(taken, all);
    // druckAuswahl holds a slot beyond kMaxFileForms. The last taken position, 3, sits at
    // kMaxFileForms - 1, and -1 follows it.
    EXPECT_EQ(fx.p->druckAuswahl[static_cast<size_t>(kMaxFileForms - 1)], 3);
    EXPECT_EQ(fx.p->druckAuswahl[static_cast<size_t>(kMaxFileForms)], -1);

    PrintRunResult r = fx.Print(Forms(taken));
    int pages = 0;
    // The expected order is each taken form's pages from 1 to its pageCount, one sheet each.
    std::vector<std::pair<int, int>> order;
    for (int pos : taken)
        for (int page = 1; page <= fx.p->FindForm(pos)->pageCount(); ++page, ++pages)
            order.emplace_back(pos, page);
    EXPECT_EQ(r.sheets, pages);
    EXPECT_EQ(Order(fx.log), order);
}

} // namespace
} // namespace plavoro::test
