// The house file: the outline of the demo installation as a tree, filing and
// taking out forms, pictures, branch order; and an outline with bytes the
// node tables cannot take.
#include "appcore/prompt.h"
#include "catalogue/catalogue.h"
#include "catalogue/feldpos.h"
#include "platform/fsutil.h"
#include "project/fixture.h"
#include "project/housefile.h"
#include "project/projekt.h"

#include <gtest/gtest.h>

using namespace plavoro;

namespace {

// "position:image(children)" of every node, depth first.
std::string Shape(const std::vector<HouseNode>& nodes) {
    std::string s;
    for (const HouseNode& n : nodes) {
        if (!s.empty())
            s += ",";
        s += std::to_string(n.position) + ":" + std::to_string(n.image);
        if (!n.children.empty())
            s += "(" + Shape(n.children) + ")";
    }
    return s;
}

const HouseNode* Find(const std::vector<HouseNode>& nodes, int position) {
    for (const HouseNode& n : nodes) {
        if (n.position == position)
            return &n;
        if (const HouseNode* c = Find(n.children, position))
            return c;
    }
    return nullptr;
}

// A project of the demo installation: master data (0), Bauantrag (1), the
// start notice (2), then the house-file outline from position 3 on.
struct DemoProject {
    std::unique_ptr<Projekt> p = NewProjekt("/tmp/");
    FixedPrompter prompter{Answer::No};
    std::string folder = FormSetFolderOf(test::DemoDir() + "/");
    DemoProject() {
        p->prompter = &prompter;
        p->land = "BAY";
        p->formSetFolder = folder;
        p->katalog.Load(folder, "BAY");
        p->AddPendingForm(0, 99, 2);
        p->AddPendingForm(0, 1);
        p->AddPendingForm(0, 6);
        outline = AppendHouseOutline(*p);
        synced = p->SyncForms(source());
    }
    FormSpecSource source() const { return ScanSource(folder, "BAY", nullptr); }
    int outline = 0;
    bool synced = false;
};

// The outline forms sit at positions 3 to 17 (form n at position n + 2).
constexpr int kCover = 3, kGrundstueck = 4, kGrundbuch = 5, kLageplaene = 6, kBauantragFolder = 8,
              kPruefberichte = 9, kStandsicherheit = 10, kVersicherungen = 17;

} // namespace

TEST(HouseFile, DemoOutlineBecomesTheTree) {
    DemoProject d;
    ASSERT_TRUE(d.synced);
    EXPECT_EQ(d.outline, 15);
    EXPECT_TRUE(d.p->HasHouseFile());
    const std::vector<HouseNode> tree = BuildHouseTree(*d.p);
    // Cover page on top; level 1 under it; folders (4) and documents (6) below.
    EXPECT_EQ(Shape(tree), "3:0(4:2(5:4,6:4),7:2(8:4,9:6(10:4,11:4)),12:2(13:4,14:6(15:4)),"
                           "16:2(17:4))");
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree[0].caption, "Hausakte");
    EXPECT_EQ(tree[0].data, kCover * 100 + 1);
    EXPECT_TRUE(tree[0].expanded);
    EXPECT_EQ(Find(tree, kPruefberichte)->caption, "Pr\xFC"
                                                   "fberichte");
    // The forms outside the house file are not in the tree.
    EXPECT_EQ(Find(tree, 1), nullptr);
    EXPECT_EQ(Find(tree, 0), nullptr);
    // The outline forms keep the selection flag 0 and their catalogue place.
    const FormEintrag& e = d.p->formTabelle[kStandsicherheit];
    EXPECT_EQ(e.hausakteAuswahl, 0);
    EXPECT_EQ(e.hausakte, (HouseCode{1, 2, 2, 1, 0}));
}

TEST(HouseFile, ProjectWithoutOutlineHasNoTree) {
    DemoProject d;
    auto p = NewProjekt("/tmp/");
    p->land = "BAY";
    p->AddPendingForm(0, 99, 2);
    p->AddPendingForm(0, 1);
    ASSERT_TRUE(p->SyncForms(d.source()));
    EXPECT_TRUE(BuildHouseTree(*p).empty());
    EXPECT_EQ(CheckFileForm(*p, 1, 1), FileRefusal::NoHouseFile);
}

TEST(HouseFile, FilingIntoFoldersAndTakingOut) {
    DemoProject d;
    ASSERT_TRUE(d.synced);
    Projekt& p = *d.p;
    struct Case {
        int folder, form;
        FileRefusal want;
    };
    const Case refused[] = {
        {kGrundstueck, 1, FileRefusal::NotAFolder},   // level 1
        {kPruefberichte, 1, FileRefusal::NotAFolder}, // a document with sub-folders
        {kCover, 1, FileRefusal::NotAFolder},
        {1, 2, FileRefusal::NotAFolder}, // a form outside the outline
        {kGrundbuch, 0, FileRefusal::MasterData},
        {kGrundbuch, kLageplaene, FileRefusal::OutlineForm},
        {kGrundbuch, 99, FileRefusal::NoForm},
        {kGrundbuch, -1, FileRefusal::NoForm},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(CheckFileForm(p, c.folder, c.form), c.want) << c.folder << " " << c.form;
        EXPECT_FALSE(FileForm(p, c.folder, c.form));
    }
    p.ClearModified();

    // Level-2 folder: the form gets a level-3 code and hangs below the folder.
    ASSERT_TRUE(FileForm(p, kGrundbuch, 1));
    EXPECT_TRUE(p.IsModified());
    EXPECT_EQ(p.formTabelle[1].hausakteAuswahl, 1);
    EXPECT_EQ(p.formTabelle[1].hausakte, (HouseCode{1, 1, 1, 1, 0}));
    EXPECT_EQ(HouseCodeLevel(p.formTabelle[1].hausakte), 3);
    // Level-3 folder: level 4.
    ASSERT_TRUE(FileForm(p, kStandsicherheit, 2));
    EXPECT_EQ(p.formTabelle[2].hausakte, (HouseCode{1, 2, 2, 1, 1}));
    std::vector<HouseNode> tree = BuildHouseTree(p);
    const HouseNode* folder = Find(tree, kGrundbuch);
    ASSERT_NE(folder, nullptr);
    ASSERT_EQ(folder->children.size(), 1u);
    EXPECT_EQ(folder->children[0].position, 1);
    EXPECT_EQ(folder->children[0].image, kHouseImageDocument);
    EXPECT_EQ(folder->children[0].caption, "Bauantrag");
    ASSERT_EQ(Find(tree, kStandsicherheit)->children.size(), 1u);
    EXPECT_EQ(Find(tree, kStandsicherheit)->children[0].position, 2);

    // Filed once in the whole house file: a second drop anywhere is refused.
    EXPECT_EQ(CheckFileForm(p, kLageplaene, 1), FileRefusal::AlreadyFiled);
    EXPECT_EQ(CheckFileForm(p, kGrundbuch, 1), FileRefusal::AlreadyFiled);

    // Taking it out leaves the form in the project and allows filing again.
    EXPECT_FALSE(UnfileForm(p, kGrundbuch)); // the outline cannot change
    ASSERT_TRUE(UnfileForm(p, 1));
    EXPECT_EQ(p.formTabelle[1].hausakteAuswahl, 0);
    EXPECT_EQ(p.formTabelle[1].hausakte, HouseCode{});
    EXPECT_NE(p.FindForm(1), nullptr);
    EXPECT_TRUE(Find(BuildHouseTree(p), kGrundbuch)->children.empty());
    EXPECT_TRUE(FileForm(p, kLageplaene, 1));
    EXPECT_EQ(Find(BuildHouseTree(p), kLageplaene)->children.size(), 1u);
}

TEST(HouseFile, PicturesMakeDocumentsAndPages) {
    DemoProject d;
    ASSERT_TRUE(d.synced);
    Projekt& p = *d.p;
    const int before = p.formCount();
    EXPECT_FALSE(CanAddPicture(p, kGrundstueck));
    EXPECT_FALSE(AddPicture(p, kGrundstueck, "a.png", "x", d.source()));
    EXPECT_FALSE(AddPicture(p, 1, "a.png", "x", d.source()));
    EXPECT_EQ(p.formCount(), before);

    // A folder: a new picture document below it.
    ASSERT_TRUE(AddPicture(p, kVersicherungen,
                           "Stra\xDF"
                           "e.png",
                           "bytes-1", d.source()));
    ASSERT_EQ(p.formCount(), before + 1);
    const int doc = before;
    ASSERT_TRUE(IsPictureDocument(p, doc));
    const FormEintrag& e = p.formTabelle[static_cast<size_t>(doc)];
    EXPECT_EQ(e.satz, kSetUser);
    EXPECT_EQ(e.nummer, 1);
    EXPECT_EQ(e.seiten, 1);
    EXPECT_EQ(e.hausakteAuswahl, 1);
    EXPECT_EQ(e.hausakte, (HouseCode{1, 4, 1, 1, 0}));
    const FormListe* f = p.FindForm(doc);
    ASSERT_EQ(f->pageCount(), 1);
    EXPECT_EQ(f->seiten[0].hintergrundBytes, "bytes-1");
    EXPECT_EQ(f->seiten[0].hintergrund, "Stra\xDF"
                                        "e.png");
    EXPECT_FALSE(f->seiten[0].hintergrundVerknuepft);
    std::vector<HouseNode> tree = BuildHouseTree(p);
    ASSERT_EQ(Find(tree, kVersicherungen)->children.size(), 1u);
    EXPECT_EQ(Find(tree, kVersicherungen)->children[0].position, doc);
    // Named after its picture.
    EXPECT_EQ(Find(tree, kVersicherungen)->children[0].caption, "Grafik-/Bilddokument Stra\xDF"
                                                                "e.png");

    // The picture document: a new page, no new node.
    ASSERT_TRUE(CanAddPicture(p, doc));
    ASSERT_TRUE(AddPicture(p, doc, "b.png", "bytes-2", d.source()));
    EXPECT_EQ(p.formCount(), before + 1);
    EXPECT_EQ(p.FindForm(doc)->pageCount(), 2);
    EXPECT_EQ(p.formTabelle[static_cast<size_t>(doc)].seiten, 2);
    EXPECT_EQ(p.FindForm(doc)->seiten[1].hintergrundBytes, "bytes-2");
    EXPECT_EQ(Shape(BuildHouseTree(p)), Shape(tree));
}

TEST(HouseFile, BranchIsDepthFirstAndStopsAtTheLimit) {
    DemoProject d;
    ASSERT_TRUE(d.synced);
    Projekt& p = *d.p;
    ASSERT_TRUE(FileForm(p, kStandsicherheit, 2)); // level 3 folder
    ASSERT_TRUE(FileForm(p, kGrundbuch, 1));       // level 2 folder
    ASSERT_TRUE(AddPicture(p, kBauantragFolder, "c.png", "c", d.source()));
    const int picture = p.formCount() - 1;
    std::vector<HouseNode> tree = BuildHouseTree(p);
    bool cut = true;
    EXPECT_EQ(
        BranchPositions(tree[0], kMaxBranchPrint, &cut),
        (std::vector<int>{3, 4, 5, 1, 6, 7, 8, picture, 9, 10, 2, 11, 12, 13, 14, 15, 16, 17}));
    EXPECT_FALSE(cut);
    // A branch below the top.
    EXPECT_EQ(BranchPositions(*Find(tree, kPruefberichte), kMaxBranchPrint),
              (std::vector<int>{9, 10, 2, 11}));

    // More documents than a print takes: the first 100 in order, and word of the rest.
    for (int i = 0; i < 110; ++i)
        ASSERT_TRUE(AddPicture(p, kVersicherungen, "d.png", "d", d.source()));
    tree = BuildHouseTree(p);
    std::vector<int> first = BranchPositions(tree[0], kMaxBranchPrint, &cut);
    EXPECT_TRUE(cut);
    ASSERT_EQ(first.size(), 100u);
    EXPECT_EQ(first[17], 17); // Versicherungen, then its pictures in order
    for (size_t i = 18; i < first.size(); ++i)
        EXPECT_EQ(first[i], picture + static_cast<int>(i) - 17);
}

// An outline the node tables cannot take as it stands: a byte above 9 is held
// to 9, a negative byte C ends the outline, and a form filed into a folder
// does not take the place of the folder's sub-folder with the same digits.
TEST(HouseFile, OddOutlineBytes) {
    test::FormFolder ff;
    ff.AddSet("9.80");
    ff.dir.write("FORMULAR/9.80/FKORRA08.SEQ", "Hausakte\r\n"
                                               "1 0 0 0 0 0 1 0 0 0 0 |Deckblatt|\r\n"
                                               "2 0 0 0 0 0 1 1 0 0 0 |Teil|\r\n"
                                               "3 0 0 0 0 0 1 1 1 0 1 |Ordner|\r\n"
                                               "4 0 0 0 0 0 1 1 1 1 1 |Unterordner|\r\n"
                                               "5 0 0 0 0 0 1 12 0 0 0 |Zw\xF6lf|\r\n"
                                               "6 0 0 0 0 0 200 1 0 0 0 |Negativ|\r\n"
                                               "7 0 0 0 0 0 1 2 0 0 0 |Nie|\r\n");
    std::string pos;
    for (int n = 1; n <= 7; ++n)
        pos += test::PosLine(n, 1, 1, 'a', 1);
    ff.dir.write("FORMULAR/9.80/FRAGEA08.pos", pos);
    const std::string folder = ff.current();
    auto p = NewProjekt("/tmp/");
    p->land = "BAY";
    p->formSetFolder = folder;
    p->katalog.Load(folder, "BAY");
    p->AddPendingForm(0, 99, 2);
    p->AddPendingForm(0, 1);  // 1
    p->AddPendingForm(0, 12); // 2
    EXPECT_EQ(AppendHouseOutline(*p), 5);
    ASSERT_TRUE(p->SyncForms(ScanSource(folder, "BAY", nullptr)));
    // Form 5's byte D of 12 is held to 9.
    EXPECT_EQ(p->formTabelle[7].hausakte, (HouseCode{1, 9, 0, 0, 0}));
    // A file may carry any byte: the tree holds them to 9 as well.
    p->formTabelle[7].hausakte = {1, 250, 0, 0, 0};
    ASSERT_TRUE(IsHouseFolder(*p, 5));
    ASSERT_TRUE(IsHouseFolder(*p, 6));
    ASSERT_TRUE(FileForm(*p, 5, 1)); // carries the sub-folder's digits 1.1.1.1
    EXPECT_EQ(p->formTabelle[1].hausakte, p->formTabelle[6].hausakte);
    ASSERT_TRUE(FileForm(*p, 6, 2)); // into the sub-folder
    EXPECT_EQ(Shape(BuildHouseTree(*p)), "3:0(4:2(5:4(6:4(2:6),1:6)),7:2)");
}
