/*
 * Tests the catalogue side of PDF form import without opening any PDF: the table that maps field
 * names to master data numbers, the guess of a field's kind from its format script or name, the
 * links file between PDF fields and value indexes, and the planning and writing of an import. The
 * import tests build a PdfFormInfo in memory, whose widget boxes are fractions of the page
 * measured from its top left. PlanPdfImport numbers the form and its fields, and WritePdfImport
 * then writes the files that ReadLayout and later imports read back. Each test uses its own
 * temporary directory, so the first form there is number 1.
 */
#include "catalogue/feldpos.h"
#include "catalogue/pdfformset.h"
#include "common/testutil.h"
#include "platform/fsutil.h"

#include <gtest/gtest.h>

namespace plavoro {
namespace {

// Matching ignores case, reads ü as ue, and takes dots, underscores, spaces or nothing between the
// words, as these pairs show; 0 means no master datum.
TEST(PdfStammNames, UsualGermanFieldNamesFindTheirMasterDatum) {
    const StammNameTable t = StammNameTable::Default();
    const struct {
        const char* name;
        int stamm;
    } cases[] = {
        {"Bauherr.Name", 10},   {"Bauherr.Vorname", 11},
        {"BauherrVorname", 11}, {"Antragsteller_Straße", 13},
        {"bauherrin plz", 14},  {"Entwurfsverfasser.Name", 20},
        {"Grundstück.Ort", 45}, {"Grundstueck.Ortsteil", 41},
        {"Gemarkung", 46},      {"Flur", 47},
        {"Flurstück", 48},      {"Flurstuecksnummer", 48},
        {"Bauherr.E-Mail", 19}, {"Name", 0}, // whose name is not said
        {"Flurkarte", 0},                    // a word only beginning like one of the table
        {"Vorhaben.Ort", 0},                 // no rule for it
    };
    for (const auto& c : cases)
        EXPECT_EQ(t.Match(c.name), c.stamm) << c.name;
}

TEST(PdfStammNames, TheInstallationsTableIsEditable) {
    StammNameTable t;
    // The comment line and the line without = are skipped, and a rule to 0 is not kept, which
    // leaves two rules; spaces around = make no difference.
    t.Parse("# eigene Namen\nKäufer Name = 10\nkaputt\nZahl = 0\nGemarkung=46\n");
    ASSERT_EQ(t.rules().size(), 2u);
    EXPECT_EQ(t.Match("Kaeufer.Name"), 10);
    EXPECT_EQ(t.Match("Gemarkung"), 46);
    // A parsed table holds only its own rules, none of the default ones.
    EXPECT_EQ(t.Match("Bauherr.Name"), 0);
}

TEST(PdfFieldKinds, FormatActionAndNameChooseTheKind) {
    // The number format gives 'n' with an empty currency and 'e' with a currency suffix; the date
    // format gives 't', an unknown script 0.
    EXPECT_EQ(KindFromFormat("AFNumber_Format(2, 0, 0, 0, \"\", true);"), 'n');
    EXPECT_EQ(KindFromFormat("AFNumber_Format(2, 0, 0, 0, \" \xE2\x82\xAC\", false);"), 'e');
    EXPECT_EQ(KindFromFormat("AFDate_FormatEx(\"dd.mm.yyyy\");"), 't');
    EXPECT_EQ(KindFromFormat("app.alert('x')"), 0);
    EXPECT_EQ(KindFromName("Datum"), 't');
    EXPECT_EQ(KindFromName("Baukosten"), 'e');
    EXPECT_EQ(KindFromName("Wohnfläche"), 0);
    EXPECT_EQ(KindFromName("Flaeche.Wohnen"), 'n');
    EXPECT_EQ(KindFromName("Bauherr.Name"), 0);
}

TEST(PdfFormLinksFile, KeepsAnyFieldNameThroughSaving) {
    PdfFormLinks l;
    l.landscape = {false, true};
    // The members are page, value index, kind, PDF name, on-state, options and editable; this name
    // holds a tab, a percent sign and a newline, so the round trip tests how the tab-separated
    // file carries them.
    l.fields.push_back({1, 3, 'a', "Stra\xC3\x9F\x65\t100% \nneu", "", {}, false});
    l.fields.push_back({2, 1, 'x', "Art", "Gewerbe", {}, false});
    auto back = PdfFormLinks::Parse(l.Serialize());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->landscape, l.landscape);
    ASSERT_EQ(back->fields.size(), 2u);
    EXPECT_EQ(back->fields[0].name, l.fields[0].name);
    // Find takes page and value index: page 2 index 1 is the Art option, page 2 index 2 has no
    // link.
    EXPECT_EQ(back->Find(2, 1)->onState, "Gewerbe");
    EXPECT_EQ(back->Find(2, 2), nullptr);
    // A field line Parse cannot read fails the whole file rather than being skipped.
    EXPECT_FALSE(PdfFormLinks::Parse("F\t1\tx\ta\t\tname\n"));
}

// A text widget whose box is given in fractions of the page size.
PdfWidget Text(const char* name, int page, double x, double y, double w, double h) {
    PdfWidget v;
    v.type = PdfWidget::Type::Text;
    v.name = name;
    v.page = page;
    v.x = x;
    v.y = y;
    v.w = w;
    v.h = h;
    return v;
}

// Page 1 portrait and page 2 landscape; the box with on-state Yes is the second widget of page 1,
// the date the only one of page 2.
PdfFormInfo TwoPages() {
    PdfFormInfo info;
    info.pages = {{595, 842}, {842, 595}};
    info.widgets.push_back(Text("Bauherr.Name", 1, 0.5, 0.5, 0.3, 0.03));
    PdfWidget box = Text("Neubau", 1, 0.1, 0.8, 0.02, 0.015);
    box.type = PdfWidget::Type::CheckBox;
    box.onState = "Yes";
    info.widgets.push_back(box);
    info.widgets.push_back(Text("Datum", 2, 0.0, 0.0, 0.2, 0.04));
    return info;
}

TEST(PdfImportPlan, FieldsLieOnTheirBoxesInLayoutUnits) {
    test::TempDir t;
    std::string error;
    // plan->landscape is false because page 1 is portrait, while the links keep each page's own
    // orientation.
    auto plan = PlanPdfImport(TwoPages(), "Antrag", t.path(), StammNameTable::Default(), error);
    ASSERT_TRUE(plan) << error;
    EXPECT_EQ(plan->form, 1);
    EXPECT_EQ(plan->pages, 2);
    EXPECT_FALSE(plan->landscape);
    EXPECT_EQ(plan->links.landscape, (std::vector<bool>{false, true}));
    ASSERT_TRUE(WritePdfImport(*plan, "%PDF-1.4 test", t.path(), error)) << error;

    PositionFormular pf;
    ASSERT_TRUE(ReadLayout(pf, t.path() + "/", "BAY", kSetPdf, 1, 0, LayoutOptions{}, nullptr));
    ASSERT_EQ(pf.count(), 3);
    EXPECT_EQ(pf.seiten, 2);
    // Portrait frame (134, 54) + 2224 x 3343: the middle of the page.
    const FeldDef& name = *pf.Find(1, 1);
    // The portrait frame starts at (134, 54) and is 2224 by 3343; the box at 0.5, 0.5 lies 1112
    // and 1671.5, taken as 1672, inside it, plus the inset of 6 and 2.
    EXPECT_EQ(name.x, 134 + 1112 + 6);
    EXPECT_EQ(name.y, 54 + 1672 + 2);
    EXPECT_EQ(name.stammNr, 10);
    EXPECT_EQ(name.art, kArtText);
    // A third of the frame wide: both screen and paper rules stay inside it.
    EXPECT_LE(2.85 * (name.breite - 3), 0.3 * 2224 - 6);
    EXPECT_GT(name.breite, 200);
    const FeldDef& box = *pf.Find(1, 2);
    EXPECT_EQ(box.art, kArtCheckbox);
    // Landscape frame (24, 171): the date of page 2 sits at its corner.
    const FeldDef& date = *pf.Find(2, 1);
    EXPECT_EQ(date.art, kArtDatum);
    // The landscape frame's origin is (24, 171); the date at 0, 0 adds only the same inset of 6
    // and 2.
    EXPECT_EQ(date.x, 24 + 6);
    EXPECT_EQ(date.y, 171 + 2);
    EXPECT_EQ(PdfPageLandscape(t.path(), kSetPdf, 1, 2), std::optional<bool>(true));
    // Only the PDF set has page orientations; set 1 gives none.
    EXPECT_EQ(PdfPageLandscape(t.path(), 1, 1, 2), std::nullopt);
}

TEST(PdfImportPlan, ANewerVersionKeepsTheValueIndexOfEveryNamedField) {
    test::TempDir t;
    std::string error;
    auto first = PlanPdfImport(TwoPages(), "Antrag", t.path(), StammNameTable::Default(), error);
    ASSERT_TRUE(first && WritePdfImport(*first, "%PDF-", t.path(), error)) << error;
    // The same widgets under another title take form number 2.
    auto other = PlanPdfImport(TwoPages(), "Anderes", t.path(), StammNameTable::Default(), error);
    ASSERT_TRUE(other && WritePdfImport(*other, "%PDF-", t.path(), error)) << error;
    EXPECT_EQ(other->form, 2);

    // Version 2: a new field above the others, the name moved to the top.
    PdfFormInfo v2 = TwoPages();
    v2.widgets[0].y = 0.05;
    v2.widgets.push_back(Text("Aktenzeichen", 1, 0.1, 0.01, 0.2, 0.03));
    v2.widgets[1].page = 2; // the box went to page 2
    // Recognised by its title and fields; replaced because the user chose so.
    EXPECT_EQ(PdfFormPredecessor(v2, "antrag", t.path()), 1);
    EXPECT_EQ(PdfFormPredecessor(v2, "Neu", t.path()), 0);
    // The last argument asks to replace form 1, so the plan keeps its number and sets replaces.
    auto second = PlanPdfImport(v2, "antrag", t.path(), StammNameTable::Default(), error, 1);
    ASSERT_TRUE(second) << error;
    EXPECT_TRUE(second->replaces);
    EXPECT_EQ(second->form, 1);
    const PdfFieldLink* name = nullptr;
    for (const auto& f : second->links.fields)
        if (f.name == "Bauherr.Name")
            name = &f;
    ASSERT_NE(name, nullptr);
    // The name keeps its old value index although it moved on the page.
    EXPECT_EQ(name->wertIndex, 1);
    for (const auto& f : second->links.fields) {
        if (f.name == "Aktenzeichen") {
            // The new field gets index 3, after both indexes page 1 had, although the box's index
            // 2 there is now free.
            EXPECT_EQ(f.wertIndex, 3);
        }
    }
    // The box that went to page 2 gets a new place there, and the
    // conversion table the way from the old one.
    ASSERT_EQ(second->moves.size(), 1u);
    // The moved box is the only move: from page 1 index 2 to page 2 index 2, after the date's
    // index 1 there.
    EXPECT_EQ(second->moves[0].oldPage, 1);
    EXPECT_EQ(second->moves[0].oldIndex, 2);
    EXPECT_EQ(second->moves[0].newPage, 2);
    EXPECT_EQ(second->moves[0].newIndex, 2);
    ASSERT_TRUE(WritePdfImport(*second, "%PDF-", t.path(), error)) << error;
    // The conversion table holds exactly one CRLF-ended line, for the one move.
    EXPECT_EQ(test::ReadAll(t.file("konvtab.fld")), "A120001010002020002\r\n");
    // The other form's lines and catalogue entry are untouched; this form's
    // old lines are gone.
    std::string pos = test::ReadAll(t.file("FRAGEA12.pos"));
    // Form 2's lines are still in the position file.
    EXPECT_NE(pos.find("\r\n02010001"), std::string::npos);
    std::string cat = test::ReadAll(t.file("FKORRA12.SEQ"));
    EXPECT_EQ(cat.find("Amtliche PDF-Formulare\r\n"), 0u);
    EXPECT_NE(cat.find("|Anderes|"), std::string::npos);
    // Antrag appears only once in the catalogue: its first and last find agree.
    EXPECT_EQ(cat.find("|Antrag|"), cat.rfind("|Antrag|"));
    PositionFormular pf;
    ASSERT_TRUE(ReadLayout(pf, t.path() + "/", "BAY", kSetPdf, 1, 0, LayoutOptions{}, nullptr));
    // The replaced form now has four fields: name, Aktenzeichen, the box and the date.
    EXPECT_EQ(pf.count(), 4);
}

TEST(PdfImportPlan, RefusesWhatNoFormCanHold) {
    test::TempDir t;
    std::string error;
    PdfFormInfo none;
    // No pages and no widgets are refused as no form.
    EXPECT_FALSE(PlanPdfImport(none, "x", t.path(), StammNameTable::Default(), error));
    EXPECT_EQ(error, kMsgPdfNoForm);
    PdfFormInfo pages;
    // A hundred pages without widgets are refused for their page count, not as no form.
    pages.pages.assign(100, PdfPageInfo{595, 842});
    EXPECT_FALSE(PlanPdfImport(pages, "x", t.path(), StammNameTable::Default(), error));
    EXPECT_EQ(error, kMsgPdfTooManyPages);
    PdfFormInfo many;
    many.pages = {{595, 842}};
    // 2500 copies of one widget on one page are refused as too many fields.
    many.widgets.assign(2500, Text("F", 1, 0.1, 0.1, 0.1, 0.01));
    EXPECT_FALSE(PlanPdfImport(many, "x", t.path(), StammNameTable::Default(), error));
    EXPECT_EQ(error, kMsgPdfTooManyFields);
    // None of the refusals wrote the catalogue.
    EXPECT_FALSE(FileExists(t.file("FKORRA12.SEQ")));
}

} // namespace
} // namespace plavoro

namespace plavoro {
namespace {

TEST(PdfFormLinks, ChoiceOptionsSurviveTheFileAndBoundTheValue) {
    PdfFormLinks l;
    l.landscape = {false};
    l.fields.push_back(
        {1, 1, 'a', "Bauweise", "", {"Massiv", "Holz", "Lehm/Stroh\tgemischt"}, false});
    // The last member true makes Dach editable, so it takes values outside its options.
    l.fields.push_back({1, 2, 'a', "Dach", "", {"Flach", "Sattel"}, true});
    l.fields.push_back({1, 3, 'a', "Name", "", {}, false});
    auto back = PdfFormLinks::Parse(l.Serialize());
    ASSERT_TRUE(back);
    ASSERT_EQ(back->fields.size(), 3u);
    EXPECT_EQ(back->fields[0].options, l.fields[0].options);
    EXPECT_FALSE(back->fields[0].editable);
    EXPECT_TRUE(back->fields[1].editable);
    const struct {
        int field;
        const char* value; // CP1252
        bool allowed;
    } cases[] = {
        {0, "Holz", true}, {0, "Stroh", false},    {0, "", true},
        {1, "Walm", true}, {2, "M\xFCller", true},
    };
    // An empty value passes even the closed list, the editable field takes Walm, and a field
    // without options takes anything, here a CP1252 byte.
    for (const auto& c : cases)
        EXPECT_EQ(back->fields[static_cast<size_t>(c.field)].Allows(c.value), c.allowed) << c.value;
    // An option line for a value index without a field is a damaged file.
    EXPECT_FALSE(PdfFormLinks::Parse(l.Serialize() + "O\t1\t9\tF\tx\n"));
}

} // namespace
} // namespace plavoro
