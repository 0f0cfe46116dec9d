// The PDF export: pages, sizes, bookmark outline and extracted text of a
// small fixture project, failures, the save step and the snapshot.
#include "render/fixture.h"

#include "common/manyforms.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "platform/fsutil.h"
#include "print/gfx/pdfexport.h"
#include "print/printjob.h"
#include "print/projectsnapshot.h"

#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace plavoro {
namespace {

namespace fs = std::filesystem;

// The outline as indented lines "title -> page" (pages from 1).
std::string OutlineOf(const std::string& file) {
    // Each bookmark's destination is matched against the pages by object and generation number.
    // The page shows as 0 when the destination is not indirect or no page matches.
    QPDF pdf;
    pdf.processFile(file.c_str());
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    QPDFOutlineDocumentHelper outlines(pdf);
    std::ostringstream out;
    // The lambda is held in std::function so it can call itself for the children, two spaces
    // deeper per level.
    std::function<void(std::vector<QPDFOutlineObjectHelper>, int)> walk =
        [&](std::vector<QPDFOutlineObjectHelper> items, int depth) {
            for (auto& it : items) {
                int page = 0;
                QPDFObjectHandle dest = it.getDestPage();
                for (size_t i = 0; i < pages.size(); ++i)
                    if (dest.isIndirect() &&
                        pages[i].getObjectHandle().getObjGen() == dest.getObjGen())
                        page = static_cast<int>(i) + 1;
                out << std::string(static_cast<size_t>(depth) * 2, ' ') << it.getTitle() << " -> "
                    << page << "\n";
                walk(it.getKids(), depth + 1);
            }
        };
    walk(outlines.getTopLevelOutlines(), 0);
    return out.str();
}

// "W x H" of every page in points.
std::vector<std::string> PageSizes(const std::string& file) {
    // pdfinfo prints a line such as "Page    1 size:  595 x 842 pts (A4)" per page. The text
    // between "size:" and " pts", without its leading blanks, gives "595 x 842".
    std::string out;
    EXPECT_EQ(test::RunProgram("/usr/bin/pdfinfo", {"-f", "1", "-l", "999", file}, &out), 0);
    std::vector<std::string> sizes;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Page", 0) == 0 && line.find(" size:") != std::string::npos) {
            size_t at = line.find("size:") + 5;
            std::string s = line.substr(at);
            s.erase(0, s.find_first_not_of(' '));
            sizes.push_back(s.substr(0, s.find(" pts")));
        }
    return sizes;
}

std::string TextOf(const std::string& file, int page = 0) {
    // A page of 0 or below extracts the whole document. A positive page limits pdftotext to that
    // page, and "-" sends the text to stdout.
    std::string out;
    std::vector<std::string> args;
    if (page > 0)
        args = {"-f", std::to_string(page), "-l", std::to_string(page)};
    args.push_back(file);
    args.push_back("-");
    EXPECT_EQ(test::RunProgram("/usr/bin/pdftotext", args, &out), 0);
    return out;
}

bool HasLine(const std::string& text, const std::string& line) {
    // Compares whole lines, so "5" matches only a line holding just 5, not 15 or 1.234,5.
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l))
        if (l == line)
            return true;
    return false;
}

class PdfExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixture form set yields three forms. home ends in a slash because paths below are
        // joined by plain concatenation, as in home + "PDF/Render.pdf".
        folder = test::WriteRenderFormSet(dir);
        p = test::MakeRenderProject(folder);
        ASSERT_EQ(p->formCount(), 3);
        home = dir.path() + "/";
    }

    PdfExportRequest Request(std::vector<int> forms) {
        // This builds a Save request for the given positions. The selection is filled with -1
        // first, so every slot after the last position stays -1.
        PdfExportRequest rq;
        rq.mode = PdfMode::Save;
        rq.programFolder = home;
        rq.selection.fill(-1);
        for (size_t i = 0; i < forms.size(); ++i)
            rq.selection[i] = forms[i];
        // The prompter answers No and records each message, so tests can check what the user would
        // have been told.
        rq.prompter = &prompter;
        return rq;
    }

    void Set(int form, int index, const std::string& text) {
        // index picks both the fixture page, through FixturePage, and the field, as index - 1.
        ASSERT_TRUE(p->SetFieldValue(form, test::FixturePage(index), index - 1, text));
    }

    test::TempDir dir;
    std::string folder, home;
    std::unique_ptr<Projekt> p;
    FixedPrompter prompter{Answer::No};
};

TEST_F(PdfExportTest, PagesSizesOutlineAndText) {
    // These values are CP1252 bytes; the PDF text checked below holds the same letters as UTF-8.
    Set(0, test::kText, "M\xFCller & S\xF6hne");
    Set(0, test::kNumber, "1.234,5");
    Set(1, test::kNumber, "1.234,5");
    Set(1, test::kText, ":=2+3");
    ASSERT_TRUE(p->SetStammValue(5, "Bauherr GmbH"));
    // wert32 of form 1 shows on its first page, PDF page 3, and not on form 0's pages.
    p->FindForm(1)->wert32 = 1234000567;
    ASSERT_TRUE(p->FindForm(2)->Page(1) != nullptr);
    ASSERT_TRUE(p->SetFieldValue(2, 1, 0, "Quer gedruckt"));

    PdfExportResult r = ExportPdf(Request({0, 1, 2}), *p);
    ASSERT_TRUE(r.ok) << (prompter.asked.empty() ? "" : prompter.asked[0].text);
    EXPECT_TRUE(prompter.asked.empty());
    EXPECT_EQ(r.targetFile, home + "PDF/Render.pdf");
    // 2 + 2 + 1 pages; the fifth page, form 2, is landscape.
    EXPECT_EQ(r.pages, 5);

    EXPECT_EQ(PageSizes(r.targetFile),
              (std::vector<std::string>{"595 x 842", "595 x 842", "595 x 842", "595 x 842",
                                        "842 x 595"}));
    EXPECT_EQ(OutlineOf(r.targetFile), "Render -> 1\n"
                                       "  Zahlen rechts -> 1\n"
                                       "    Seite 1 -> 1\n"
                                       "    Seite 2 -> 2\n"
                                       "  Zahlen links -> 3\n"
                                       "    Seite 1 -> 3\n"
                                       "    Seite 2 -> 4\n"
                                       "  Quer -> 5\n"
                                       "    Seite 1 -> 5\n");

    std::string one = TextOf(r.targetFile, 1);
    EXPECT_NE(one.find("M\xC3\xBCller & S\xC3\xB6hne"), std::string::npos) << one;
    EXPECT_NE(one.find("1.234,50"), std::string::npos) << one; // aligned: the configured picture
    EXPECT_NE(one.find("Bauherr GmbH"), std::string::npos) << one;
    std::string three = TextOf(r.targetFile, 3);
    // Without the alignment switch: left-aligned, still in the number's
    // picture as on screen.
    EXPECT_NE(three.find("1.234,50"), std::string::npos) << three;
    EXPECT_TRUE(HasLine(three, "5")) << three; // the formula's result
    EXPECT_EQ(three.find(":="), std::string::npos) << three;
    EXPECT_NE(three.find("1234000567"), std::string::npos) << three;
    EXPECT_EQ(one.find("1234000567"), std::string::npos) << one; // form 1 has no number
    EXPECT_NE(TextOf(r.targetFile, 5).find("Quer gedruckt"), std::string::npos);
}

TEST_F(PdfExportTest, AStaticTextIsWholeHoweverNarrowItsBox) {
    GrafikElement e;
    // A static text whose 16 × 12 box is far narrower than its text; the whole text must still
    // reach the PDF.
    e.art = 6;
    e.links = 100;
    e.oben = 100;
    e.rechts = 116; // the default box of a new text, a few letters wide
    e.unten = 112;
    e.text = "Lageplan Nordseite";
    ASSERT_TRUE(p->FindForm(0)->Page(1)->AddElement(e));
    PdfExportResult r = ExportPdf(Request({0}), *p);
    ASSERT_TRUE(r.ok);
    EXPECT_NE(TextOf(r.targetFile, 1).find("Lageplan Nordseite"), std::string::npos)
        << TextOf(r.targetFile, 1);
}

TEST_F(PdfExportTest, HouseFileGoesLastUnderItsOwnBookmark) {
    // Two house-file forms, set 8 numbers 1 and 2, become positions 3 and 4.
    p->AddPendingForm(8, 1);
    p->AddPendingForm(8, 2);
    ASSERT_TRUE(p->SyncForms(ScanSource(folder, "HES", nullptr)));
    ASSERT_EQ(p->formCount(), 5);
    // The selection names the cover page first; it still comes after the forms.
    PdfExportResult r = ExportPdf(Request({3, 0, 4}), *p);
    ASSERT_TRUE(r.ok);
    // Form 0's two pages come first, then the cover and the site plan at one page each.
    EXPECT_EQ(r.pages, 4);
    EXPECT_EQ(OutlineOf(r.targetFile), "Render -> 1\n"
                                       "  Zahlen rechts -> 1\n"
                                       "    Seite 1 -> 1\n"
                                       "    Seite 2 -> 2\n"
                                       "Hausakte -> 3\n"
                                       "  Deckblatt -> 3\n"
                                       "    Seite 1 -> 3\n"
                                       "  Lageplan -> 4\n"
                                       "    Seite 1 -> 4\n");
}

TEST_F(PdfExportTest, ArchiveTakesEveryFormAndTheHouseFileOnlyWhenAsked) {
    p->AddPendingForm(8, 1);
    ASSERT_TRUE(p->SyncForms(ScanSource(folder, "HES", nullptr)));
    fs::create_directories(home + "ARCHIV");
    // Archive mode ignores the empty selection and exports every form, 2 + 2 + 1 = 5 pages. With
    // archiveHouseFile the house-file page follows as the sixth.
    PdfExportRequest rq = Request({});
    rq.mode = PdfMode::Archive;
    rq.archiveFolder = home + "ARCHIV/";
    PdfExportResult r = ExportPdf(rq, *p);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.targetFile, home + "ARCHIV/Render.pdf");
    EXPECT_EQ(r.pages, 5);
    rq.archiveHouseFile = true;
    r = ExportPdf(rq, *p);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.pages, 6);
    EXPECT_NE(OutlineOf(r.targetFile).find("Hausakte -> 6\n  Deckblatt -> 6\n"), std::string::npos);
}

TEST_F(PdfExportTest, AnOldFileIsReplacedAndAFailureLeavesNoFile) {
    fs::create_directories(home + "PDF");
    // A file already at the target must be replaced by the new PDF, which starts with %PDF-.
    dir.write("PDF/Render.pdf", "old");
    PdfExportResult r = ExportPdf(Request({2}), *p);
    ASSERT_TRUE(r.ok);
    EXPECT_NE(test::ReadAll(r.targetFile).substr(0, 5), "old");
    EXPECT_EQ(test::ReadAll(r.targetFile).substr(0, 5), "%PDF-");

    // A folder in the way of the target: the document cannot be started.
    fs::remove(r.targetFile);
    // A folder named like the target makes the start fail. The prompt carries EISDIR in its
    // caption, and no .pages work file may remain.
    dir.write("PDF/Render.pdf/keep", "x");
    r = ExportPdf(Request({2}), *p);
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(prompter.asked[0].text, kMsgPdfTempFile);
    EXPECT_EQ(prompter.asked[0].caption, "Nr:" + std::to_string(EISDIR));
    EXPECT_FALSE(fs::exists(home + "PDF/Render.pdf.pages"));
}

TEST_F(PdfExportTest, SaveStepCopiesAndTellsTheOutcome) {
    PdfExportResult r = ExportPdf(Request({2}), *p);
    ASSERT_TRUE(r.ok);
    const std::string pdf = test::ReadAll(r.targetFile);
    const std::string chosen = dir.file("Ablage/Kopie.pdf");
    fs::create_directories(dir.file("Ablage"));
    dir.write("Ablage/Kopie.pdf", "older copy");
    FixedPrompter pr;
    // FinishPdfSave copies the export over an existing file at the chosen path, removes the export
    // and reports success through the prompter.
    EXPECT_TRUE(FinishPdfSave(r.targetFile, chosen, &pr));
    EXPECT_EQ(test::ReadAll(chosen), pdf);
    EXPECT_FALSE(fs::exists(r.targetFile));
    ASSERT_EQ(pr.asked.size(), 1u);
    EXPECT_EQ(pr.asked[0].text, kMsgPdfSaved);
    EXPECT_EQ(pr.asked[0].caption, kCaptionHint);

    r = ExportPdf(Request({2}), *p);
    ASSERT_TRUE(r.ok);
    FixedPrompter bad;
    // A target inside missing folders fails with exactly one error message and caption.
    EXPECT_FALSE(FinishPdfSave(r.targetFile, dir.file("fehlt/ordner/x.pdf"), &bad));
    ASSERT_EQ(bad.asked.size(), 1u);
    EXPECT_EQ(bad.asked[0].text, kMsgPdfWriteFailed);
    EXPECT_EQ(bad.asked[0].caption, kCaptionFehler);
}

TEST_F(PdfExportTest, SnapshotStaysAsItWasTaken) {
    Set(0, test::kText, "vorher");
    ASSERT_TRUE(p->SetStammValue(5, "Stamm vorher"));
    p->stempel = std::make_unique<GrafikListe>();
    p->stempel->name = "s.png";
    // The snapshot must keep the values, stamp and form count of this moment despite the changes
    // that follow.
    auto snap = SnapshotProjekt(*p);
    Set(0, test::kText, "nachher");
    ASSERT_TRUE(p->SetStammValue(5, "Stamm nachher"));
    p->stempel.reset();
    p->MarkForRemoval(2);

    EXPECT_EQ(snap->FieldValue(0, 1, test::kText - 1), "vorher");
    EXPECT_EQ(snap->StammValue(5), "Stamm vorher");
    ASSERT_NE(snap->stempel, nullptr);
    EXPECT_EQ(snap->stempel->name, "s.png");
    EXPECT_EQ(snap->formCount(), 3);
    EXPECT_EQ(snap->name, "Render");
    EXPECT_EQ(snap->formSetFolder, folder);
    EXPECT_NE(snap->katalog.Find(0, 1), nullptr);
    // A freshly taken snapshot counts as unmodified.
    EXPECT_FALSE(snap->IsModified());

    // The export of the snapshot shows the values of the moment it was taken.
    FixedPrompter pr;
    PdfExportRequest rq = Request({0});
    PdfExportResult r = ExportPdf(rq, *snap);
    ASSERT_TRUE(r.ok);
    std::string text = TextOf(r.targetFile, 1);
    EXPECT_NE(text.find("vorher"), std::string::npos);
    EXPECT_EQ(text.find("nachher"), std::string::npos);
}

TEST_F(PdfExportTest, FormulasReadTheVariablesCopiedIntoTheRequest) {
    // The global variable and the request's copy differ, so the output shows which one the formula
    // read. The global is cleared at the end because other tests see it.
    ProjectVariables()[0] = "global";
    Set(0, test::kText, ":=%v1");
    PdfExportRequest rq = Request({0});
    rq.render.variables[0] = "kopiert";
    PdfExportResult r = ExportPdf(rq, *p);
    ASSERT_TRUE(r.ok);
    std::string text = TextOf(r.targetFile, 1);
    EXPECT_TRUE(HasLine(text, "kopiert")) << text;
    EXPECT_EQ(text.find("global"), std::string::npos) << text;
    ProjectVariables()[0].clear();
}

TEST_F(PdfExportTest, TitlesCarryInstanceAndOwnName) {
    FormListe* f = p->FindForm(1);
    // kopie 2 adds " (2)" to the title. Position 42 holds no form and gives an empty title.
    f->kopie = 2;
    EXPECT_EQ(PrintTitle(*p, 0), "Zahlen rechts");
    EXPECT_EQ(PrintTitle(*p, 1), "Zahlen links (2)");
    EXPECT_EQ(PrintTitle(*p, 42), "");
    PdfExportResult r = ExportPdf(Request({1}), *p);
    ASSERT_TRUE(r.ok);
    EXPECT_NE(OutlineOf(r.targetFile).find("  Zahlen links (2) -> 1\n"), std::string::npos);
}

TEST_F(PdfExportTest, ATitleWithNothingToInsertEndsWithoutBlank) {
    FormListe* f = p->FindForm(1);
    f->kopie = 2;
    // With %s and no remark, nothing is inserted and no blank is left before " (2)"; a remark goes
    // where %s stands.
    p->katalog.Find(f->satz, f->nummer)->title = "Zahlen links %s";
    EXPECT_EQ(PrintTitle(*p, 1), "Zahlen links (2)");
    EXPECT_EQ(FormDisplayName(*p, 1), "Zahlen links");
    f->bemerkung = "S\xFC\x64";
    EXPECT_EQ(PrintTitle(*p, 1), "Zahlen links S\xFC\x64 (2)");
    f->bemerkung.clear();
    PdfExportResult r = ExportPdf(Request({1}), *p);
    ASSERT_TRUE(r.ok);
    EXPECT_NE(OutlineOf(r.targetFile).find("  Zahlen links (2) -> 1\n"), std::string::npos)
        << OutlineOf(r.targetFile);
}

TEST(PdfWholeProject, HouseFileOnlyWhenAsked) {
    test::TempDir dir;
    std::string folder = test::WriteRenderFormSet(dir);
    auto p = test::MakeRenderProject(folder);
    p->AddPendingForm(8, 1);
    ASSERT_TRUE(p->SyncForms(ScanSource(folder, "HES", nullptr)));
    // Both selections end with -1. The house-file form at position 3 is included only when asked.
    auto without = WholeProjectSelection(*p, false);
    auto with = WholeProjectSelection(*p, true);
    EXPECT_EQ((std::vector<int32_t>(without.begin(), without.begin() + 4)),
              (std::vector<int32_t>{0, 1, 2, -1}));
    EXPECT_EQ((std::vector<int32_t>(with.begin(), with.begin() + 5)),
              (std::vector<int32_t>{0, 1, 2, 3, -1}));
}

} // namespace
} // namespace plavoro

namespace plavoro {
namespace {

// Page texts of a PDF, split at the form feeds pdftotext puts between pages.
std::vector<std::string> PageTexts(const std::string& file) {
    std::vector<std::string> pages;
    std::string all = TextOf(file);
    size_t at = 0;
    // pdftotext ends every page with a form feed, so each piece before one is a page; any text
    // after the last form feed is dropped.
    for (size_t ff; (ff = all.find('\f', at)) != std::string::npos; at = ff + 1)
        pages.push_back(all.substr(at, ff - at));
    return pages;
}

TEST_F(PdfExportTest, FormWithoutFieldDefinitionsKeepsItsPages) {
    // The text value is set before the .pos files are removed, so the export has values but no
    // field positions for them.
    Set(1, test::kText, "nicht lesbar");
    // The field-position file goes away after the project was read.
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        if (e.path().extension() == ".pos")
            fs::remove(e.path());
    // All 5 pages and each form's bookmark must still come out.
    PdfExportResult r = ExportPdf(Request({0, 1, 2}), *p);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.pages, 5);
    EXPECT_EQ(PageSizes(r.targetFile).size(), 5u);
    const std::string outline = OutlineOf(r.targetFile);
    for (const char* form : {"  Zahlen rechts -> 1\n", "  Zahlen links -> 3\n", "  Quer -> 5\n"})
        EXPECT_NE(outline.find(form), std::string::npos) << outline;
}

} // namespace

// The whole way a user takes: "plavoro-cli pdf" of a project of 255 forms
// writes every page of every form, in order, with one bookmark per form.
TEST(PdfCli, AllFormsOfA255FormProject) {
    test::TempDir d;
    // WriteManyFormProject returns an empty string on success.
    ASSERT_EQ(test::WriteManyFormProject(d.path(), "Gross"), "");
    const std::string pdf = d.file("gross.pdf");
    std::string out, err;
    ASSERT_EQ(test::RunProgram(test::CliPath(),
                               {"--home", test::DemoDir(), "pdf", d.file("Gross.PRJ"), "-o", pdf},
                               &out, &err, {"QT_QPA_PLATFORM=offscreen"}),
              0)
        << err;
    // Stammdaten's two pages plus one page for each other form: 256 pages when kManyForms is 255.
    const int pages = 2 + (test::kManyForms - 1);
    EXPECT_NE(out.find("\"pages\": " + std::to_string(pages)), std::string::npos) << out;

    std::ostringstream expected;
    expected << "Gross -> 1\n  Stammdaten -> 1\n    Seite 1 -> 1\n    Seite 2 -> 2\n";
    // The form at position pos starts on page pos + 2. From the second such form on, the title
    // carries " (pos)": position 2 gives "Baubeginnsanzeige (2) -> 4".
    for (int pos = 1; pos < test::kManyForms; ++pos) {
        expected << "  Baubeginnsanzeige" << (pos > 1 ? " (" + std::to_string(pos) + ")" : "")
                 << " -> " << pos + 2 << "\n";
        expected << "    Seite 1 -> " << pos + 2 << "\n";
    }
    EXPECT_EQ(OutlineOf(pdf), expected.str());

    const std::vector<std::string> texts = PageTexts(pdf);
    ASSERT_EQ(texts.size(), static_cast<size_t>(pages));
    // texts is 0-based, so page pos + 2 is texts[pos + 1], and it must show that form's own label
    // and position.
    for (int pos = 1; pos < test::kManyForms; ++pos) {
        EXPECT_NE(texts[static_cast<size_t>(pos + 1)].find(test::ManyFormLabel(pos)),
                  std::string::npos)
            << "page " << pos + 2;
        EXPECT_EQ(test::ManyFormPosition(texts[static_cast<size_t>(pos + 1)]), pos);
    }
}

} // namespace plavoro
