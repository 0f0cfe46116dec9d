/*
 * Tests for the in-memory project model. SyncForms turns forms queued by AddPendingForm into form
 * table rows and page data, taking page layouts from a FormSpecSource lambda so that no form set
 * on disk is needed. The tests also cover removal and copy numbering, the form limit, field and
 * master-data values, paths and names derived from the project folder, limits on pages and
 * elements, and the object's size.
 */
#include "appcore/prompt.h"
#include "project/projekt.h"

#include <gtest/gtest.h>

using namespace plavoro;

namespace {
// Every form gets (number) pages with two value records each.
FormSpecSource Pages() {
    // A form numbered n gets n % 5 + 1 pages. Form 3 therefore has 4 pages and form 1 has 2. Each
    // page has two fields: the first has kind 0 and mark 1, the second kind 3 and mark 0.
    return [](int, int nummer) -> std::optional<FormSpec> {
        // Returning no spec makes SyncForms report failure, which is how the refused-form case is
        // tested.
        if (nummer == 13)
            return std::nullopt; // refused by the form set
        FormSpec s;
        s.pages.resize(static_cast<size_t>(nummer % 5 + 1));
        for (auto& p : s.pages) {
            p.kinds = {0, 3};
            p.marks = {1, 0};
        }
        return s;
    };
}

// Flattens each table row to (position, satz, nummer, kopie) so a whole table can be compared in
// one expectation.
std::vector<std::tuple<int, int, int, int>> Table(const Projekt& p) {
    std::vector<std::tuple<int, int, int, int>> t;
    for (const auto& e : p.formTabelle)
        t.emplace_back(e.position, e.satz, e.nummer, e.kopie);
    return t;
}
} // namespace

TEST(Model, SyncFormsAddsRemovesAndCountsCopies) {
    auto p = NewProjekt("/tmp/");
    p->land = "BAY";
    ASSERT_TRUE(p->AddPendingForm(0, 99));
    ASSERT_TRUE(p->AddPendingForm(1, 3));
    ASSERT_TRUE(p->AddPendingForm(0, 2));
    ASSERT_TRUE(p->AddPendingForm(1, 3));
    EXPECT_TRUE(p->SyncForms(Pages()));
    using T = std::vector<std::tuple<int, int, int, int>>;
    // Positions follow the order of adding. Copies are counted per (satz, nummer) pair, so the
    // second (1, 3) gets kopie 2.
    EXPECT_EQ(Table(*p), (T{{0, 0, 99, 1}, {1, 1, 3, 1}, {2, 0, 2, 1}, {3, 1, 3, 2}}));
    ASSERT_EQ(p->formen().size(), 4u);
    const FormListe* f = p->FindForm(3);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->kopie, 2);
    EXPECT_EQ(f->pageCount(), 4);
    EXPECT_EQ(p->formTabelle[3].seiten, 4);
    EXPECT_EQ(f->seiten[0].felder.size(), 2u);
    EXPECT_EQ(f->seiten[0].felder[0].feldMarke, 1);
    // The second field was given kind 3 and reads back as kArtCheckbox.
    EXPECT_EQ(f->seiten[0].felder[1].art, kArtCheckbox);
    EXPECT_EQ(f->satzName, "A01");
    EXPECT_EQ(p->FindForm(0)->satzName, "BAY");
    EXPECT_EQ(f->daten.erstellt.size(), 16u);

    ASSERT_TRUE(p->SetFieldValue(3, 2, 1, "x"));
    // Remove the first copy of (1, 3) and add a refused form and another one.
    ASSERT_TRUE(p->MarkForRemoval(1));
    ASSERT_TRUE(p->AddPendingForm(0, 13));
    ASSERT_TRUE(p->AddPendingForm(0, 4));
    EXPECT_FALSE(p->SyncForms(Pages())); // form 13 was refused
    // The removed row is gone and the remaining (1, 3) is renumbered to kopie 1. Form 13 is left
    // out and form 4 is appended, so the value set at position 3 is now found at position 2.
    EXPECT_EQ(Table(*p), (T{{0, 0, 99, 1}, {1, 0, 2, 1}, {2, 1, 3, 1}, {3, 0, 4, 1}}));
    EXPECT_EQ(p->FieldValue(2, 2, 1), "x"); // values travel with their form
    for (const auto& e : p->formTabelle)
        EXPECT_EQ(e.pending, 0);
}

TEST(Model, FormLimitRefusesThe256thForm) {
    auto p = NewProjekt("/tmp/");
    FixedPrompter pr;
    p->prompter = &pr;
    // 255 forms are accepted. The 256th is refused with a single warning sent through the
    // project's prompter.
    for (int i = 0; i < 255; ++i)
        ASSERT_TRUE(p->AddPendingForm(1, 100 + i));
    EXPECT_FALSE(p->AddPendingForm(1, 1));
    ASSERT_EQ(pr.asked.size(), 1u);
    EXPECT_EQ(pr.asked[0].caption, "A C H T U N G !");
    EXPECT_TRUE(p->SyncForms(Pages()));
    EXPECT_EQ(p->formCount(), 255);
}

TEST(Model, ValuesAndMasterData) {
    auto p = NewProjekt("/tmp/");
    p->AddPendingForm(0, 1);
    p->SyncForms(Pages());
    p->ClearModified();
    EXPECT_TRUE(p->SetFieldValue(0, 1, 0, "abc"));
    EXPECT_TRUE(p->IsModified());
    EXPECT_EQ(p->FieldValue(0, 1, 0), "abc");
    EXPECT_TRUE(p->SetFieldValue(0, 1, 0, ""));
    EXPECT_FALSE(p->FindForm(0)->seiten[0].felder[0].HasValue());
    // Each page holds two fields, so field index 2 is out of range. Form 1 has 1 % 5 + 1 = 2
    // pages, so page 3 does not exist.
    EXPECT_FALSE(p->SetFieldValue(0, 1, 2, "out of range"));
    EXPECT_FALSE(p->SetFieldValue(0, 3, 0, "no page 3"));
    EXPECT_FALSE(p->SetFieldValue(5, 1, 0, "no form"));
    // Master-data indices 600 and 1 are accepted while 0 and 601 are refused. A value starting
    // with ":=" is marked as a formula.
    EXPECT_TRUE(p->SetStammValue(600, ":=1+1"));
    EXPECT_EQ(p->Stamm(600)->istFormel, 1);
    EXPECT_FALSE(p->SetStammValue(601, "x"));
    EXPECT_FALSE(p->SetStammValue(0, "x"));
    p->SetStammValue(1, "a\xE4z9-");
    EXPECT_EQ(p->Stamm(1)->LetterDigitCount(), 4);
    // Each byte is weighted by its 1-based position and taken as unsigned, so 0xE4 adds 2 * 228.
    // The expected letter-and-digit count of 4 leaves out only the '-'.
    EXPECT_EQ(p->Stamm(1)->WeightedSum(), 1 * 'a' + 2 * 0xE4 + 3 * 'z' + 4 * '9' + 5 * '-');
}

TEST(Model, PathsNamesAndPages) {
    auto p = NewProjekt("/data/proj");
    p->name = "Haus";
    EXPECT_EQ(p->FullPath(), "/data/proj/Haus.PRJ");
    EXPECT_EQ(p->BackupPath(), "/data/proj/Haus.BAK");
    EXPECT_EQ(p->version, "9.83");
    EXPECT_EQ(p->erstellt, std::string(16, ' '));
    EXPECT_EQ(p->kennung.size(), 18u);
    // The number is written without decimals and padded with zeros to the 18 characters that
    // kennung has.
    EXPECT_EQ(MakeProjectId(1234.0), "000000000000001234");
    EXPECT_EQ(p->FormName(99, 0), "Benutzerdefiniertes Formular");
    EXPECT_EQ(p->FormName(99, 3), "Grafik-/Bilddokument");
    EXPECT_FALSE(p->HasHouseFile());
    p->AddPendingForm(8, 1);
    p->SyncForms(Pages());
    // After syncing, a form from set 8 makes HasHouseFile true.
    EXPECT_TRUE(p->HasHouseFile());
    FormListe* f = p->FindForm(0);
    int defined = f->pageCount();
    // Exactly kExtraPages pages can be added beyond those the spec defines; one more is refused.
    for (int i = 0; i < kExtraPages; ++i)
        ASSERT_TRUE(f->AddPage());
    EXPECT_FALSE(f->AddPage());
    EXPECT_EQ(f->pageCount(), defined + kExtraPages);
    std::array<bool, 14> en{};
    en[0] = true;
    en[3] = true;
    p->SetEnabledSets(en);
    EXPECT_TRUE(p->FormEnabled(0));
    // Form 99 counts as enabled even though no flag is set for it.
    EXPECT_TRUE(p->FormEnabled(99));
    EXPECT_TRUE(p->FormEnabled(3));
    EXPECT_FALSE(p->FormEnabled(4));
}

TEST(Model, PageLimits) {
    SeiteArray s;
    s.felder.resize(398);
    // With 398 fields present, two extra fields fit and a third is refused. Extra fields get
    // feldMarke -1.
    EXPECT_TRUE(s.AddExtraField(FeldArray{}));
    EXPECT_TRUE(s.AddExtraField(FeldArray{}));
    EXPECT_FALSE(s.AddExtraField(FeldArray{}));
    EXPECT_EQ(s.extra[0].feldMarke, -1);
    for (int i = 0; i < kMaxElementsPerPage; ++i)
        ASSERT_TRUE(s.AddElement(GrafikElement{}));
    EXPECT_FALSE(s.AddElement(GrafikElement{}));
}

TEST(Model, EmptyProjectIsSmall) {
    // The fixed tables of the original layout would be tens of megabytes.
    EXPECT_LT(sizeof(Projekt), 64u * 1024u);
}
