/*
 * Tests the project view helpers: the tree built from a project's forms, form captions, title
 * formatting, the recent-files list and the remark check. MakeProject builds a project whose forms
 * all get the same page count, and the tree tests read captions and node data off the result.
 */
#include "project/projectview.h"

#include "project/projekt.h"

#include <gtest/gtest.h>

using namespace plavoro;

namespace {

// A project with forms of the given (set, number) after the master-data form;
// every form gets `pages` pages.
std::unique_ptr<Projekt> MakeProject(const std::vector<std::pair<int, int>>& forms, int pages = 2) {
    auto p = NewProjekt("/data/");
    p->name = "Haus";
    p->land = "BAY";
    // The (0, 99) form always comes first, so it is the master-data node the tree tests expect at
    // the top.
    p->AddPendingForm(0, 99);
    for (auto [s, n] : forms)
        p->AddPendingForm(s, n);
    FormSpec formSpec;
    formSpec.pages.resize(static_cast<size_t>(pages));
    // The callback hands the same spec to every (set, number), so each form gets `pages` pages; a
    // failed sync fails the test but the project is still returned.
    EXPECT_TRUE(p->SyncForms([&](int, int) { return formSpec; }));
    return p;
}

std::vector<std::string> Captions(const TreeNode& n) {
    std::vector<std::string> out;
    for (const auto& c : n.children)
        out.push_back(c.caption);
    return out;
}

} // namespace

TEST(ProjectTree, GroupsOnlyWhereTheProjectHasSuchForms) {
    auto p = MakeProject({{0, 3}, {0, 12}});
    TreeNode root = BuildProjectTree(*p);
    EXPECT_EQ(root.caption, "/data/Haus.PRJ");
    EXPECT_EQ(root.data, kNodeRoot);
    EXPECT_EQ(Captions(root), (std::vector<std::string>{"Stammdaten f\xFCr Bayern",
                                                        "landesspezifische Formulare"}));
    const TreeNode& stamm = root.children[0];
    EXPECT_EQ(stamm.data, 1);
    ASSERT_EQ(stamm.children.size(), 2u);
    EXPECT_EQ(stamm.children[1].caption, "2.Seite");
    EXPECT_EQ(stamm.children[1].data, 2);
    const TreeNode& group = root.children[1];
    EXPECT_EQ(group.data, kNodeGroup);
    EXPECT_EQ(group.image, 4);
    ASSERT_EQ(group.children.size(), 2u);
    // Node data counts forms after the master data and adds the page: (0, 12) is the second such
    // form, so its first page is 201 and its second page 202.
    EXPECT_EQ(group.children[1].data, 201);
    EXPECT_EQ(group.children[1].children[1].data, 202);
}

TEST(ProjectTree, FormsSortIntoTheirGroups) {
    // state form, general form, house file (no group), set 7 form 2 (no group),
    // user-defined form, picture document (no group), set 7 form 3
    auto p = MakeProject({{0, 5}, {1, 1}, {8, 1}, {7, 2}, {99, 0}, {99, 1}, {7, 3}}, 1);
    TreeNode root = BuildProjectTree(*p);
    ASSERT_EQ(root.children.size(), 4u);
    auto dataOf = [](const TreeNode& g) {
        std::vector<int> d;
        for (const auto& c : g.children)
            d.push_back(c.data);
        return d;
    };
    EXPECT_EQ(dataOf(root.children[1]), (std::vector<int>{101}));
    // The general form (1, 1) is the second form after the master data and set 7 form 3 the
    // seventh, giving 201 and 701 with one page each.
    EXPECT_EQ(dataOf(root.children[2]), (std::vector<int>{201, 701}));
    EXPECT_EQ(dataOf(root.children[3]), (std::vector<int>{501}));
}

TEST(ProjectTree, CaptionsCarryRemarkAndCopyNumber) {
    auto p = MakeProject({{0, 3}, {0, 3}, {99, 0}});
    // FindForm gives a const pointer, so the remark is written through a cast.
    const_cast<FormListe*>(p->FindForm(2))->bemerkung = "Nord";
    const_cast<FormListe*>(p->FindForm(3))->bemerkung = "Skizze";
    std::string c1 = FormCaption(*p, 1), c2 = FormCaption(*p, 2);
    // A second copy of the same form gets the first copy's caption with " (2)" added.
    EXPECT_EQ(c2, c1 + " (2)");
    EXPECT_EQ(FormCaption(*p, 3), "Benutzerdefiniertes Formular Skizze");
}

TEST(FormatTitle, OnlyTheFirstTextDirectiveIsFilled) {
    struct Case {
        const char* title;
        const char* want;
    } cases[] = {{"Baubeschreibung %s", "Baubeschreibung Nord"},
                 {"%s und %s", "Nord und %s"},
                 {"100%% Fl\xE4\x63he", "100% Fl\xE4\x63he"},
                 {"%d %n %x", "%d %n %x"},
                 {"Ende %", "Ende %"},
                 {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatTitle(c.title, "Nord"), c.want) << c.title;
    // Nothing to insert: no blank is left at the end.
    EXPECT_EQ(FormatTitle("Baubeschreibung %s", ""), "Baubeschreibung");
    EXPECT_EQ(FormatTitle("%s Anlage", ""), " Anlage");
}

TEST(RecentFiles, MovesToTheTopWithoutDuplicates) {
    std::array<std::string, 5> r{"/a.prj", "/b.prj", "/c.prj", "/d.prj", "/e.prj"};
    // Matching ignores case, so "/C.PRJ" replaces "/c.prj" at the top, keeping the new spelling.
    PushRecentFile(r, "/C.PRJ");
    EXPECT_EQ(r, (std::array<std::string, 5>{"/C.PRJ", "/a.prj", "/b.prj", "/d.prj", "/e.prj"}));
    // A new entry pushes the last one out of the five slots.
    PushRecentFile(r, "/new.prj");
    EXPECT_EQ(r, (std::array<std::string, 5>{"/new.prj", "/C.PRJ", "/a.prj", "/b.prj", "/d.prj"}));
    // Pushing the top entry again leaves the order unchanged.
    PushRecentFile(r, "/new.prj");
    EXPECT_EQ(r[0], "/new.prj");
    EXPECT_EQ(r[1], "/C.PRJ");
    std::array<std::string, 5> empty{};
    PushRecentFile(empty, "/x.prj");
    EXPECT_EQ(empty, (std::array<std::string, 5>{"/x.prj", "", "", "", ""}));
}

TEST(FormRemark, IdentificationMayNotLead) {
    EXPECT_EQ(CheckFormRemark("Identifikation 12"), kMsgRemarkIdent);
    // Only a leading "Identifikation" gives the message.
    EXPECT_EQ(CheckFormRemark("Die Identifikation"), "");
    EXPECT_EQ(CheckFormRemark(""), "");
}
