/*
 * Exercises the form-selection logic without widgets, against a small form set written to a
 * temporary folder: a state catalogue, general set A01 and house-file set A08. The fixture builds
 * a project of four forms: master data 99, two copies of form 7, and form 3 of set 1. Each test
 * reads that project through the free functions OfferedSets, BuildCatalogueTree, SearchForms and
 * SurveyKind, or edits it through FormAuswahl. A FormAuswahl is filled by Init before Add,
 * AddUserForm or Remove. Only Apply writes the edits into the project, using a FormSpecSource to
 * scan each added form.
 */
#include "project/formselection.h"

#include "appcore/appstate.h"
#include "appcore/settings.h"
#include "catalogue/feldpos.h"
#include "common/formset_fixture.h"
#include "common/testutil.h"
#include "project/projekt.h"

#include <gtest/gtest.h>

#include <set>

using namespace plavoro;
using plavoro::test::PosLine;
using plavoro::test::TempDir;

namespace {

// A state set with a hidden form, a survey form, a form number above 99 and a
// title with "%s"; general sets A01 (offered on demand) and A08 (house file).
std::string WriteSelectionSet(const TempDir& dir) {
    // Folder of the set below the temporary directory. The returned path ends in it and a slash,
    // so catalogue code can append file names directly.
    const std::string v = "FORMULAR/9.80/";
    // Each catalogue line starts with the form number and ends with a title between bars,
    // optionally followed by a remark. The tests expect form 2 to be kept out of the tree yet
    // found through its remark, and form 99 never to be offered. They also expect the "%s" in form
    // 7's title to vanish, leaving "Baubeschreibung " with a trailing space.
    dir.write(v + "FKORRBAY.SEQ",
              "1 0 0 0 0 0 0 0 0 0 0 |Bauantrag|\r\n"
              "2 1 0 0 0 0 0 0 0 0 0 |Anzeige der Beseitigung|Abriss Abbruch\r\n"
              "5 0 0 0 0 0 0 0 0 0 0 |Erhebungsvordr. f\xFCr Baugenehmigung|\r\n"
              "6 0 0 0 0 0 0 0 0 0 0 |Erhebungsvordr. f\xFCr Bauabgang|\r\n"
              "7 0 0 0 0 0 0 0 0 0 0 |Baubeschreibung %s|\r\n"
              "150 0 0 0 0 0 0 0 0 0 0 |Lageplan|\r\n"
              "99 1 0 0 0 0 0 0 0 0 0 |Stammdaten|\r\n");
    // Field positions per form, page and field. Form 7 gets two pages and form 1 gets two fields
    // on page 1; the page and field counts checked after Apply come from these lines.
    dir.write(v + "FRAGEBAY.pos", PosLine(99, 1, 1, 'a', 1) + PosLine(99, 2, 1, 'a', 1) +
                                      PosLine(1, 1, 1, 'a', 1) + PosLine(1, 1, 2, 'n', 2) +
                                      PosLine(5, 1, 1, 'a', 1) + PosLine(7, 1, 1, 'a', 1) +
                                      PosLine(7, 2, 1, 'a', 1));
    // The first line of a general set's catalogue is its title, which the tree uses as the root
    // text. Form 3 of this set appears in the tree with data 103.
    dir.write(v + "FKORRA01.SEQ", "Fl\xE4\x63hen und Rauminhalte\r\n"
                                  "3 0 0 0 0 0 0 0 0 0 0 |Wohnfl\xE4\x63he|\r\n"
                                  "4 0 0 0 0 0 0 0 0 0 0 |Umbauter Raum|\r\n");
    // Only form 3 of A01 has positions; form 4 has none.
    dir.write(v + "FRAGEA01.pos", PosLine(3, 1, 1, 'a', 1));
    // House-file set: the tests expect neither OfferedSets nor SearchForms ever to bring up its
    // form.
    dir.write(v + "FKORRA08.SEQ", "Hausakte\r\n1 0 0 0 0 0 1 0 0 0 1 |Hausakte|\r\n");
    return dir.path() + "/" + v;
}

class FormSelectionTest : public ::testing::Test {
protected:
    // Every test starts from the same project. The global AppState is reset so no earlier test
    // leaks into this one, and the catalogue is loaded from the fresh folder. SyncForms then turns
    // the pending forms into real forms at positions 0 to 3, in the order added.
    void SetUp() override {
        folder = WriteSelectionSet(home);
        App() = AppState();
        App().user = "TESTER";
        project = NewProjekt(home.path() + "/");
        project->land = "BAY";
        project->formSetFolder = folder;
        project->katalog.Load(folder, "BAY");
        // Master data first, with a third argument of 2; the tests treat position 0 as this form.
        project->AddPendingForm(0, 99, 2);
        project->AddPendingForm(0, 7);
        // A second copy of form 7, so the working list has to number copies.
        project->AddPendingForm(0, 7);
        project->AddPendingForm(1, 3);
        EXPECT_TRUE(project->SyncForms(Source()));
        ASSERT_EQ(project->formCount(), 4);
    }
    // Scanner over the temporary set for state BAY. It is reused for SyncForms and Apply, so added
    // forms get their pages from the position files.
    FormSpecSource Source() { return ScanSource(folder, "BAY", nullptr); }
    // Set 0 is always offered and A01 only on request; every other index stays false.
    std::array<bool, kSelectionSets> Offered(bool a01) {
        std::array<bool, kSelectionSets> o{};
        o[0] = true;
        o[1] = a01;
        return o;
    }
    std::vector<std::string> Titles(const std::vector<SearchHit>& hits) {
        std::vector<std::string> out;
        for (const auto& h : hits)
            out.push_back(h.title);
        return out;
    }

    TempDir home;
    std::string folder;
    std::unique_ptr<Projekt> project;
};

} // namespace

// Switches stored as "true" count in either case, while "yes" counts as off. The A08 switch is
// ignored even when set. Without a store, exactly one set remains offered.
TEST_F(FormSelectionTest, OfferedSetsFollowTheStateSwitches) {
    SettingsStore store(home.path() + "/", "PC", "U");
    store.Set(Key::LAENDER_A01, "true");
    store.Set(Key::LAENDER_A08, "true");
    store.Set(Key::LAENDER_A13, "TRUE");
    store.Set(Key::LAENDER_A02, "yes");
    auto o = OfferedSets(&store);
    EXPECT_TRUE(o[0]);
    EXPECT_TRUE(o[1]);
    EXPECT_FALSE(o[2]);
    EXPECT_FALSE(o[8]); // the house file is never offered here
    EXPECT_TRUE(o[13]);
    auto none = OfferedSets(nullptr);
    EXPECT_EQ(std::count(none.begin(), none.end(), true), 1);
}

// With A01 offered, the tree has three roots in a fixed order, with the user-form root last and
// data -11; without A01, that root moves to index 1. State-set children keep catalogue order and
// carry their form number as data. Form 2 and master data 99 are missing.
TEST_F(FormSelectionTest, CatalogueTreeLeavesOutHiddenAndMasterData) {
    auto roots = BuildCatalogueTree(project->katalog, Offered(true));
    ASSERT_EQ(roots.size(), 3u);
    EXPECT_EQ(roots[0].text, "Landesspezifische Formulare");
    EXPECT_EQ(roots[1].text, "Fl\xE4\x63hen und Rauminhalte");
    EXPECT_EQ(roots[2].text, "benutzerdefiniertes Formular");
    EXPECT_EQ(roots[2].data, -11);
    std::vector<std::pair<std::string, int>> got;
    for (const auto& c : roots[0].children)
        got.emplace_back(c.text, c.data);
    std::vector<std::pair<std::string, int>> want = {{"Bauantrag", 1},
                                                     {"Erhebungsvordr. f\xFCr Baugenehmigung", 5},
                                                     {"Erhebungsvordr. f\xFCr Bauabgang", 6},
                                                     {"Baubeschreibung ", 7},
                                                     {"Lageplan", 150}};
    EXPECT_EQ(got, want);
    ASSERT_EQ(roots[1].children.size(), 2u);
    // Form 3 of set 1 carries 103, so a tree node can name forms outside set 0.
    EXPECT_EQ(roots[1].children[0].data, 103);

    auto stateOnly = BuildCatalogueTree(project->katalog, Offered(false));
    ASSERT_EQ(stateOnly.size(), 2u);
    EXPECT_EQ(stateOnly[1].data, -11);
}

// SearchForms ignores case and matches anywhere in the title or the remark; for example "BAU"
// finds "Umbauter Raum". It only searches offered sets, so the A01 title is found only when A01 is
// on. Master data and the house file give no hit even when the word equals their title.
TEST_F(FormSelectionTest, SearchTitlesAndRemarks) {
    struct Case {
        const char* word;
        bool a01;
        std::vector<std::string> titles;
    } cases[] = {
        {"BAU",
         true,
         {"Bauantrag", "Erhebungsvordr. f\xFCr Baugenehmigung", "Erhebungsvordr. f\xFCr Bauabgang",
          "Baubeschreibung ", "Umbauter Raum"}},
        {"bau",
         false,
         {"Bauantrag", "Erhebungsvordr. f\xFCr Baugenehmigung", "Erhebungsvordr. f\xFCr Bauabgang",
          "Baubeschreibung "}},
        // Hidden in the tree, found through the remark.
        {"abriss", true, {"Anzeige der Beseitigung"}},
        {"WOHNFL\xC4", true, {"Wohnfl\xE4\x63he"}},
        {"WOHNFL\xC4", false, {}},
        {"Stammdaten", true, {}},
        {"Hausakte", true, {}},
        {"zzz", true, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Titles(SearchForms(project->katalog, Offered(c.a01), c.word)), c.titles)
            << c.word;
    // A hit names its set: "Bayern" for the state set, or the set code for a general set. It also
    // carries the set index and an index one below the form number: Lageplan 150 gives 149, and
    // Umbauter Raum 4 gives 3.
    auto hits = SearchForms(project->katalog, Offered(true), "lageplan");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].setText, "Bayern");
    EXPECT_EQ(hits[0].satz, 0);
    EXPECT_EQ(hits[0].index, 149);
    hits = SearchForms(project->katalog, Offered(true), "raum");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].setText, "A01");
    EXPECT_EQ(hits[0].satz, 1);
    EXPECT_EQ(hits[0].index, 3);
}

// SurveyKind gives 1 for titles matching the Baugenehmigung survey form, 2 for the Bauabgang one,
// and 0 otherwise, including the empty title.
TEST(FormSelection, SurveyKinds) {
    struct Case {
        const char* title;
        int kind;
    } cases[] = {
        {"Erhebungsvordr. f\xFCr Baugenehmigung", 1},
        {"Erhebungsvordr. f\xFCr Baugenehmigungen (Wohnbau)", 1},
        {"Erhebungsvordr. f\xFCr Baugenehmig", 1}, // the first 31 characters decide
        {"Erhebungsvordr. f\xFCr Baugenehmi", 0},
        {"Erhebungsvordr. f\xFCr Bauabgang", 2},
        {"Erhebungsvordr. f\xFCr Bauabgang 2", 0},
        {"Bauantrag", 0},
        {"", 0},
    };
    // The Baugenehmig case is exactly 31 characters long, so it still matches, while one character
    // less gives 0. The Bauabgang title is 29 characters, so its end falls inside the compared
    // part, and the " 2" suffix makes it differ.
    for (const auto& c : cases)
        EXPECT_EQ(SurveyKind(c.title), c.kind) << c.title;
}

// Forms of set 8 and of the user set are added to the project but kept out of the working list, so
// 6 forms yield 4 entries. List text starts with a blank for state-set forms and with "*" for
// general-set forms. Repeated forms get a copy number in parentheses after the title.
TEST_F(FormSelectionTest, WorkingListShowsFormsWithCopyNumbers) {
    project->AddPendingForm(8, 1);
    project->AddPendingForm(kSetUser, 1);
    // A source returning an empty FormSpec for every form lets SyncForms take the extra forms
    // without position files.
    project->SyncForms([](int, int) { return FormSpec{}; });
    ASSERT_EQ(project->formCount(), 6);
    FormAuswahl a;
    a.Init(*project);
    ASSERT_EQ(a.entries().size(), 4u); // no house file, no picture document
    EXPECT_EQ(a.ListText(0), " Stammdaten");
    EXPECT_EQ(a.ListText(1), " Baubeschreibung   ( 1)");
    EXPECT_EQ(a.ListText(2), " Baubeschreibung   ( 2)");
    EXPECT_EQ(a.ListText(3), "*Wohnfl\xE4\x63he");
    // Init alone does not count as a change.
    EXPECT_FALSE(a.changed());
}

// CheckRemove refuses master data at index 0 and any index outside 0 to size-1, here -1 and 4; it
// answers Ask for an ordinary form. Remove on master data returns an empty title and leaves the
// list unchanged.
TEST_F(FormSelectionTest, RemovingMasterDataIsRefused) {
    FormAuswahl a;
    a.Init(*project);
    EXPECT_EQ(a.CheckRemove(0), RemoveResult::MasterData);
    EXPECT_EQ(a.Remove(0), "");
    EXPECT_EQ(a.CheckRemove(-1), RemoveResult::NoSelection);
    EXPECT_EQ(a.CheckRemove(4), RemoveResult::NoSelection);
    EXPECT_EQ(a.CheckRemove(1), RemoveResult::Ask);
    EXPECT_EQ(a.entries().size(), 4u);
    EXPECT_FALSE(a.changed());
}

// Additions are appended after the four project entries with consecutive positions. The third
// argument of Add is an ident number.
TEST_F(FormSelectionTest, RemovingAnAddedFormOnlyDropsItFromTheList) {
    FormAuswahl a;
    a.Init(*project);
    ASSERT_TRUE(a.Add(0, 1));
    ASSERT_TRUE(a.Add(0, 5, 1234));
    ASSERT_TRUE(a.Add(0, 7));
    EXPECT_EQ(a.entries()[5].position, 5);
    // Removing an entry that was only added returns its title, drops it and renumbers the later
    // additions. It leaves removed() empty, since the project never held that form.
    EXPECT_EQ(a.Remove(4), "Bauantrag");
    ASSERT_EQ(a.entries().size(), 6u);
    // The later added entries moved up.
    EXPECT_EQ(a.entries()[4].nummer, 5);
    EXPECT_EQ(a.entries()[4].position, 4);
    EXPECT_EQ(a.entries()[5].position, 5);
    EXPECT_TRUE(a.removed().empty());

    std::vector<std::pair<int, int32_t>> idents;
    // Apply appends the two surviving additions as positions 4 and 5. The callback runs only for
    // the form that has an ident. Form 7, added without one, gets wert32 -1 and two pages from its
    // position lines.
    EXPECT_TRUE(a.Apply(*project, Source(),
                        [&](Projekt&, int pos, int32_t id) { idents.emplace_back(pos, id); }));
    ASSERT_EQ(project->formCount(), 6);
    std::vector<std::pair<int, int>> forms;
    for (const auto& f : project->formen())
        forms.emplace_back(f->satz, f->nummer);
    std::vector<std::pair<int, int>> want = {{0, 99}, {0, 7}, {0, 7}, {1, 3}, {0, 5}, {0, 7}};
    EXPECT_EQ(forms, want);
    EXPECT_EQ(project->FindForm(4)->wert32, 1234);
    EXPECT_EQ(project->FindForm(5)->wert32, -1);
    EXPECT_EQ(idents, (std::vector<std::pair<int, int32_t>>{{4, 1234}}));
    EXPECT_EQ(project->FindForm(5)->pageCount(), 2);
}

// Removing an existing form, here the first copy of 7, marks it in removed() with its project
// position instead of just dropping it. AddUserForm takes a page count, and page counts 0 and 21
// are refused. Its flag ends up in flagQ.
TEST_F(FormSelectionTest, ApplyRemovesMarkedFormsAndAddsUserForms) {
    FormAuswahl a;
    a.Init(*project);
    EXPECT_EQ(a.Remove(1), "Baubeschreibung ");
    ASSERT_EQ(a.removed().size(), 1u);
    EXPECT_EQ(a.removed()[0].position, 1);
    EXPECT_FALSE(a.AddUserForm(0, false));
    EXPECT_FALSE(a.AddUserForm(21, false));
    ASSERT_TRUE(a.AddUserForm(3, true));
    ASSERT_TRUE(a.AddUserForm(1, false));
    ASSERT_TRUE(a.Add(0, 1));
    // After Apply, the marked form is gone and later forms close up. User forms get set 99 and
    // number 0, the remaining copy of form 7 becomes copy 1, and the project counts as modified.
    EXPECT_TRUE(a.Apply(*project, Source()));

    ASSERT_EQ(project->formCount(), 6);
    std::vector<std::pair<int, int>> forms;
    for (const auto& f : project->formen())
        forms.emplace_back(f->satz, f->nummer);
    std::vector<std::pair<int, int>> want = {{0, 99}, {0, 7}, {1, 3}, {99, 0}, {99, 0}, {0, 1}};
    EXPECT_EQ(forms, want);
    EXPECT_EQ(project->FindForm(1)->kopie, 1); // the remaining copy renumbered
    EXPECT_EQ(project->FindForm(3)->pageCount(), 3);
    EXPECT_EQ(project->formTabelle[3].flagQ, 1);
    EXPECT_EQ(project->FindForm(4)->pageCount(), 1);
    EXPECT_EQ(project->formTabelle[4].flagQ, 0);
    // Two fields, because the position file gives form 1 fields 1 and 2 on page 1.
    EXPECT_EQ(project->FindForm(5)->Page(1)->fieldCount(), 2);
    EXPECT_TRUE(project->IsModified());
}

// Apply without edits still succeeds, adds no forms and leaves the modified flag clear.
TEST_F(FormSelectionTest, ApplyWithoutChangesLeavesTheProject) {
    project->ClearModified();
    FormAuswahl a;
    a.Init(*project);
    EXPECT_TRUE(a.Apply(*project, Source()));
    EXPECT_EQ(project->formCount(), 4);
    EXPECT_FALSE(project->IsModified());
}

// When the source refuses form 150, Apply returns false but still adds the user form, at position
// 4 where 150 would have gone. That form keeps its own flagQ 1 and ident -1 instead of taking
// 150's ident 77.
TEST_F(FormSelectionTest, RefusedFormsDoNotShiftLandscapeOrIdent) {
    FormAuswahl a;
    a.Init(*project);
    ASSERT_TRUE(a.Add(0, 150, 77));
    ASSERT_TRUE(a.AddUserForm(2, true));
    FormSpecSource scan = Source();
    auto refuse150 = [&](int satz, int nummer) -> std::optional<FormSpec> {
        if (nummer == 150)
            return std::nullopt;
        return scan(satz, nummer);
    };
    EXPECT_FALSE(a.Apply(*project, refuse150));
    ASSERT_EQ(project->formCount(), 5);
    EXPECT_EQ(project->FindForm(4)->satz, kSetUser);
    EXPECT_EQ(project->formTabelle[4].flagQ, 1);
    EXPECT_EQ(project->FindForm(4)->wert32, -1);
}

TEST_F(FormSelectionTest, TheFormTableLimitHolds) {
    // A project with 254 entries in its table takes one more form.
    Projekt big;
    big.katalog.Load(folder, "BAY");
    big.land = "BAY";
    // Position 0 holds master data, so the later Remove(3) hits an ordinary form; all other
    // entries are copies of form 1.
    for (int i = 0; i < 254; ++i) {
        FormEintrag e;
        e.position = static_cast<int16_t>(i);
        e.satz = 0;
        e.nummer = i == 0 ? 99 : 1;
        big.formTabelle.push_back(e);
    }
    FormAuswahl a;
    a.Init(big);
    // The 255th entry is accepted, and a 256th form or user form is refused. The form at index 3,
    // once marked for removal, frees one slot for form 7.
    EXPECT_TRUE(a.Add(0, 1));
    EXPECT_FALSE(a.Add(0, 1));
    EXPECT_FALSE(a.AddUserForm(1, false));
    a.Remove(3); // an existing form makes room
    EXPECT_TRUE(a.Add(0, 7));
}
