// The EXD file: what the writer puts into it and what the reader takes from
// it, on projects of a small BAY form set.
#include "exchange/exd.h"
#include "exchange/exd_fixture.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "formula/numbersettings.h"
#include "platform/fsutil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace plavoro;

namespace {

const std::string kMueller = "M\xFCller";
const std::string kStrasse = "Stra\xDF"
                             "e";

// Splits on '\n' only, keeping any '\r'; a final line end adds no empty element ("a\nb\n" gives
// {"a", "b"}) while an empty line inside stays ("a\n\nb" gives {"a", "", "b"}).
std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        out.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Whole-line equality, so "01 005 " does not match a line "01 005 12,00".
bool HasLine(const std::string& bytes, const std::string& line) {
    for (const std::string& l : Lines(bytes))
        if (l == line)
            return true;
    return false;
}

class Exd : public ::testing::Test {
protected:
    // App() is shared application state; each test points its form-set folder at the fresh home so
    // code reading it finds this test's forms.
    void SetUp() override {
        fs = test::WriteExchangeFormSet(home);
        App().formSetFolder = fs;
    }
    std::unique_ptr<Projekt> Project(const std::string& name,
                                     const std::vector<std::pair<int, int>>& forms) {
        return test::ExchangeProject(home.path() + "/", fs, name, forms);
    }
    // Requests every position ExportChoices offers; position 0 and house files are not among them,
    // so callers add position 0 by hand where needed.
    ExportRequest All(const Projekt& p, bool stamm = false,
                      FormelModus m = FormelModus::NichtExportiert) {
        ExportRequest rq;
        rq.stamm = stamm;
        rq.formeln = m;
        for (const ExportChoice& c : ExportChoices(p))
            rq.positions.push_back(c.position);
        return rq;
    }
    // Chooses every block by its index counted from 0, and scans the form set anew for each
    // import.
    ImportResult ImportAll(Projekt& p, const ExdFile& f, bool stamm, Prompter* pr = nullptr) {
        std::vector<int> blocks;
        for (size_t i = 0; i < f.blocks.size(); ++i)
            blocks.push_back(static_cast<int>(i));
        return ImportData(p, f, stamm, blocks, ScanSource(fs, "BAY", nullptr), pr);
    }
    test::TempDir home;
    std::string fs;
    // Default number settings; with them the value 12 is written as "12,00".
    NumberSettings ns;
};

TEST_F(Exd, FileStartsWithStateVersionAndProjectPath) {
    auto p = Project("Haus " + kMueller, {{0, 5}});
    std::vector<std::string> l = Lines(BuildExd(*p, All(*p), ns, nullptr));
    ASSERT_GE(l.size(), 5u);
    EXPECT_EQ(l[0], "BAY");
    EXPECT_EQ(l[1], "VERSION 9.83");
    EXPECT_EQ(l[2], home.path() + "/Haus " + kMueller);
    EXPECT_EQ(l[3], "Formularanfang   0   5");
    // 22 characters: 14 for "Formularanfang" plus set and number right-aligned in four columns
    // each.
    EXPECT_EQ(l[3].size(), 22u);
    EXPECT_EQ(l.back(), "Formularende");
}

TEST_F(Exd, TwoLineValueTravelsOnOneLineAndComesBack) {
    auto src = Project("Quelle", {{0, 5}});
    // SetFieldValue takes the form position, the page counted from 1 and the field index counted
    // from 0; index 0 is written as field "001" and index 3 as "004".
    ASSERT_TRUE(src->SetFieldValue(1, 1, 0, kMueller + "\n" + kStrasse));
    ASSERT_TRUE(src->SetFieldValue(1, 1, 3, "Fu\xDF\r\nweg"));
    std::string bytes = BuildExd(*src, All(*src), ns, nullptr);
    // The test expects each line feed of the value as the byte 0x8A and a carriage return as 0x8D,
    // so the value stays on a single file line.
    EXPECT_TRUE(HasLine(bytes, "01 001 " + kMueller + "\x8A" + kStrasse)) << bytes;
    EXPECT_TRUE(HasLine(bytes, "01 004 Fu\xDF\x8D\x8Aweg")) << bytes;

    auto dst = Project("Ziel", {});
    ImportResult r = ImportAll(*dst, ReadExd(bytes), false);
    ASSERT_TRUE(r.complete);
    // The imported block becomes a new form at position 1, right after the master-data form.
    ASSERT_EQ(r.added, std::vector<int>{1});
    EXPECT_EQ(dst->FieldValue(1, 1, 0), kMueller + "\n" + kStrasse);
    EXPECT_EQ(dst->FieldValue(1, 1, 3), "Fu\xDF\r\nweg");
    EXPECT_TRUE(dst->IsModified());
}

// Record number n is written as n - 1 in three digits: 1 becomes 000, 12 becomes 011 and 600
// becomes 599.
TEST_F(Exd, MasterDataLinesCarryTheNumberMinusOne) {
    auto p = Project("Quelle", {});
    struct Case {
        int number;
        std::string value, line;
    } cases[] = {{1, kStrasse + " 1\n80331 M\xFCnchen",
                  "000=" + kStrasse +
                      " 1\x8A"
                      "80331 M\xFCnchen"},
                 {12, kMueller, "011=" + kMueller},
                 {600, "Ende", "599=Ende"}};
    for (const Case& c : cases)
        ASSERT_TRUE(p->SetStammValue(c.number, c.value));
    std::vector<std::string> l = Lines(BuildExd(*p, All(*p, true), ns, nullptr));
    // Eight lines: three header lines, the begin and end of the master-data block and three
    // records; the project has no other forms, so no form block follows.
    ASSERT_EQ(l.size(), 3u + 2u + 3u);
    EXPECT_EQ(l[3], "Stammdatenanfang");
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(l[4 + i], cases[i].line);
    EXPECT_EQ(l[7], "Stammdatenende");

    // Without the choice no block is written.
    EXPECT_FALSE(HasLine(BuildExd(*p, All(*p, false), ns, nullptr), "Stammdatenanfang"));
}

// Indices 1 and 2 are written as fields 002 and 003 holding 3 and 4; the formula at index 4 is
// field 005, and its value is 3 * 4 = 12.
TEST_F(Exd, FormulaModesForAFormulaField) {
    auto p = Project("Quelle", {{0, 5}});
    ASSERT_TRUE(p->SetFieldValue(1, 1, 1, "3"));
    ASSERT_TRUE(p->SetFieldValue(1, 1, 2, "4"));
    ASSERT_TRUE(p->SetFieldValue(1, 1, 4, ":=F1[2]*F1[3]"));
    const struct {
        FormelModus mode;
        std::string line;
    } cases[] = {{FormelModus::NichtExportiert, "01 005 "},
                 {FormelModus::Exportiert, "01 005 :=F1[2]*F1[3]"},
                 {FormelModus::DurchWerte, "01 005 12,00"}};
    for (const auto& c : cases) {
        std::string bytes = BuildExd(*p, All(*p, false, c.mode), ns, nullptr);
        EXPECT_TRUE(HasLine(bytes, c.line)) << static_cast<int>(c.mode) << "\n" << bytes;
        EXPECT_TRUE(HasLine(bytes, "01 002 3"));
    }
    // The field's own picture formats the result; the project keeps its formula.
    p->FindForm(1)->Page(1)->felder[4].formel = "zz9,9";
    EXPECT_TRUE(
        HasLine(BuildExd(*p, All(*p, false, FormelModus::DurchWerte), ns, nullptr), "01 005 12,0"));
    EXPECT_EQ(p->FieldValue(1, 1, 4), ":=F1[2]*F1[3]");

    // An imported formula is a formula again.
    auto dst = Project("Ziel", {});
    ImportAll(*dst, ReadExd(BuildExd(*p, All(*p, false, FormelModus::Exportiert), ns, nullptr)),
              false);
    EXPECT_EQ(dst->FieldValue(1, 1, 4), ":=F1[2]*F1[3]");
    // The imported formula field has keineUmrechnung set to 1, the plain field keeps 0.
    EXPECT_EQ(dst->FindForm(1)->Page(1)->felder[4].keineUmrechnung, 1);
    EXPECT_EQ(dst->FindForm(1)->Page(1)->felder[1].keineUmrechnung, 0);
}

TEST_F(Exd, ExportListAndWhatIsLeftOut) {
    // Position 5 holds a house-file form (set 8) and is missing from the list below; the two
    // copies of form 1 sit at positions 1 and 4.
    auto p = Project("Quelle", {{0, 1}, {1, 3}, {0, 12}, {0, 1}, {8, 1}, {0, 5}});
    p->FindForm(3)->bemerkung = kStrasse;
    std::vector<ExportChoice> c = ExportChoices(*p);
    std::vector<std::pair<int, std::string>> got;
    for (const ExportChoice& e : c)
        got.emplace_back(e.position, e.caption);
    // No master-data form (position 0), no house file; "*" marks a general set.
    EXPECT_EQ(got,
              (std::vector<std::pair<int, std::string>>{{1, " Bauantrag"},
                                                        {2, "*Wohnfl\xE4"
                                                            "che"},
                                                        {3, " Baubeschreibung  (" + kStrasse + ")"},
                                                        {4, " Bauantrag  (2)"},
                                                        {6, " Lageplan"}}));

    // Master-data fields travel in the master-data block; empty records,
    // extra fields and the master-data form are not written.
    ASSERT_TRUE(p->SetFieldValue(1, 1, 0, "Bauherr"));
    // Index 2 is the 'A' field of form 1, so its value goes to the master-data block instead of
    // the form block.
    ASSERT_TRUE(p->SetFieldValue(1, 1, 2, "im Stammsatz"));
    FeldArray extra;
    extra.SetWert("Zusatz");
    // The extra field holds a value but must not appear among the written lines.
    ASSERT_TRUE(p->FindForm(1)->Page(1)->AddExtraField(extra));
    ASSERT_TRUE(p->SetFieldValue(0, 1, 0, "Stammformular"));
    ExportRequest rq = All(*p);
    // Position 0 is added by hand to show the master-data form is still not written when asked
    // for.
    rq.positions.insert(rq.positions.begin(), 0);
    std::vector<std::string> l = Lines(BuildExd(*p, rq, ns, nullptr));
    // No master-data block is requested, so the first form block starts right after the three
    // header lines; the empty field at index 1 is not written either.
    std::vector<std::string> form1(l.begin() + 3, l.begin() + 6);
    EXPECT_EQ(form1, (std::vector<std::string>{"Formularanfang   0   1", "01 001 Bauherr",
                                               "Formularende"}));
    // A form with a remark carries it after the header's number columns.
    EXPECT_TRUE(HasLine(BuildExd(*p, rq, ns, nullptr), "Formularanfang   0  12 " + kStrasse));
    EXPECT_FALSE(HasLine(BuildExd(*p, rq, ns, nullptr), "Formularanfang   0  99"));

    // A user-defined form is named in a message and left out.
    auto user = std::make_unique<FormListe>();
    user->satz = kSetUser;
    user->nummer = 0;
    ASSERT_TRUE(p->AppendForm(std::move(user)));
    p->RebuildTable();
    FixedPrompter pr;
    // Position 7 is the user-defined form, asked for before the ordinary form at position 6.
    rq.positions = {7, 6};
    std::string bytes = BuildExd(*p, rq, ns, &pr);
    ASSERT_EQ(pr.asked.size(), 1u);
    EXPECT_EQ(pr.asked[0].caption, "A C H T U N G !");
    EXPECT_EQ(pr.asked[0].text, exdmsg::kUserForm);
    // The user-defined form is only reported once through the prompter; position 6 is still
    // written after it.
    EXPECT_FALSE(HasLine(bytes, "Formularanfang  99   0"));
    EXPECT_TRUE(HasLine(bytes, "Formularanfang   0   5"));
}

TEST_F(Exd, ExportReplacesTheFileOnlyWhenWritten) {
    auto p = Project("Quelle", {{0, 5}});
    std::string out = home.file("Ausgabe " + kMueller + ".EXD");
    ASSERT_TRUE(ExportData(*p, out, All(*p, true), ns, nullptr));
    // The written file holds exactly the bytes BuildExd produces for the same request.
    EXPECT_EQ(test::ReadAll(out), BuildExd(*p, All(*p, true), ns, nullptr));

    FixedPrompter pr;
    // A missing parent folder makes the write fail; the result is false and the prompter is told
    // once.
    EXPECT_FALSE(ExportData(*p, home.file("fehlt/x.EXD"), All(*p), ns, &pr));
    ASSERT_EQ(pr.asked.size(), 1u);
    EXPECT_EQ(pr.asked[0].caption, "F E H L E R !");
    EXPECT_EQ(pr.asked[0].text, "Export fehlgeschlagen");
}

// Each file's blocks are listed as (set, number, name), where the name is the text after the
// header's numbers; the CRLF file must give a name without a trailing carriage return.
TEST_F(Exd, ReaderFindsVersionBlocksAndNames) {
    struct Case {
        const char* file;
        std::string version;
        bool stamm;
        std::vector<std::tuple<int, int, std::string>> blocks;
    } cases[] = {
        {"current.EXD",
         "9.83",
         true,
         {{0, 5, ""},
          {1, 3,
           "Garage S\xFC"
           "d"},
          {8, 1, ""},
          {0, 1, ""}}},
        {"old502.EXD", "5.02", false, {{0, 5, "Altname"}, {0, 12, ""}}},
        {"v605.EXD", "6.05", true, {{0, 1, "Erstschrift"}}},
        {"crlf.EXD", "9.83", true, {{0, 5, kStrasse}}},
    };
    for (const Case& c : cases) {
        auto bytes = ReadFileBytes(test::TestDataDir() + "/exd/" + c.file);
        ASSERT_TRUE(bytes) << c.file;
        ExdFile f = ReadExd(*bytes);
        EXPECT_EQ(f.state, "BAY") << c.file;
        EXPECT_EQ(f.version, c.version) << c.file;
        EXPECT_EQ(f.hasStamm, c.stamm) << c.file;
        std::vector<std::tuple<int, int, std::string>> blocks;
        for (const ExdBlock& b : f.blocks)
            blocks.emplace_back(b.satz, b.nummer, b.name);
        EXPECT_EQ(blocks, c.blocks) << c.file;
    }
    // The house-file block is not offered.
    auto p = Project("Ziel", {});
    ExdFile f = ReadExd(*ReadFileBytes(test::TestDataDir() + "/exd/current.EXD"));
    std::vector<std::string> captions;
    for (const ImportChoice& c : ImportChoices(*p, f))
        captions.push_back(c.caption);
    // Three captions for four blocks: the house-file block (set 8) is dropped, and a block name
    // follows in parentheses.
    EXPECT_EQ(captions, (std::vector<std::string>{"Lageplan",
                                                  "Wohnfl\xE4"
                                                  "che (Garage S\xFC"
                                                  "d)",
                                                  "Bauantrag"}));
}

TEST_F(Exd, VersionNumbers) {
    // Major times 100 plus minor, with a single minor digit counting as tens: "6.1" gives 610,
    // "6.09" gives 609; an empty text or a non-digit major gives 0.
    const std::pair<const char*, int> cases[] = {{"6.10", 610}, {"6.1", 610},  {"6.09", 609},
                                                 {"5.02", 502}, {"9.83", 983}, {"10.05", 1005},
                                                 {"", 0},       {"x.10", 0}};
    for (const auto& [text, number] : cases)
        EXPECT_EQ(ExdVersionNumber(text), number) << text;
}

TEST_F(Exd, FileWithoutVersionBecomesFormsOfTheStateSet) {
    auto p = Project("Ziel", {{0, 5}});
    ExdFile f = ReadExd(*ReadFileBytes(test::TestDataDir() + "/exd/old502.EXD"));
    ImportResult r = ImportAll(*p, f, false);
    ASSERT_TRUE(r.complete);
    // The project already holds form 5 at position 1, so the file's two blocks land at positions 2
    // and 3.
    ASSERT_EQ(r.added, (std::vector<int>{2, 3}));
    const FormListe* lageplan = p->FindForm(2);
    EXPECT_EQ(lageplan->satz, 0);
    EXPECT_EQ(lageplan->nummer, 5);
    EXPECT_EQ(lageplan->kopie, 2); // the project had form 5 already
    // The block name from the header becomes the form's remark.
    EXPECT_EQ(lageplan->bemerkung, "Altname");
    EXPECT_EQ(p->FieldValue(2, 1, 0), kMueller);
    EXPECT_EQ(p->FieldValue(2, 1, 3), kStrasse);
    EXPECT_EQ(p->FindForm(3)->nummer, 12);
    EXPECT_EQ(p->FieldValue(3, 1, 0), "Baubeschreibung alt");
}

// Entries 2 and 500 are not in the file, so importing master data must empty them instead of
// keeping old values.
TEST_F(Exd, MasterDataImportClearsEveryEntry) {
    auto p = Project("Ziel", {});
    for (int n : {1, 2, 12, 500})
        ASSERT_TRUE(p->SetStammValue(n, "alt " + std::to_string(n)));
    ExdFile f = ReadExd(*ReadFileBytes(test::TestDataDir() + "/exd/current.EXD"));
    // An empty block list imports master data only.
    ImportResult r = ImportData(*p, f, true, {}, ScanSource(fs, "BAY", nullptr), nullptr);
    ASSERT_TRUE(r.complete);
    EXPECT_EQ(p->StammValue(1), kStrasse + " 1\n80331 M\xFCnchen");
    EXPECT_EQ(p->StammValue(12), kMueller);
    EXPECT_EQ(p->StammValue(600), "letzter Eintrag");
    EXPECT_EQ(p->StammValue(2), "");
    EXPECT_EQ(p->StammValue(500), "");
    // Only the master-data form is present, since no block was chosen.
    EXPECT_EQ(p->formCount(), 1); // no block was chosen

    // Without the choice the master data stay.
    ASSERT_TRUE(p->SetStammValue(2, "bleibt"));
    // With master data not chosen, block 0 is imported and the entries set before stay.
    ImportData(*p, f, false, {0}, ScanSource(fs, "BAY", nullptr), nullptr);
    EXPECT_EQ(p->StammValue(2), "bleibt");
}

TEST_F(Exd, OtherStateOrUnreadableFileIsRefusedBeforeReading) {
    // The first line names another state, so the file is refused as OtherState even though its
    // content is well formed.
    std::string other = home.write("hessen.EXD", "HES\nVERSION 9.83\nx\nStammdatenanfang\n"
                                                 "011=" +
                                                     kMueller + "\nStammdatenende\n");
    // The explicit length keeps the zero bytes, so "BAY" appears only after them and not as the
    // first line.
    std::string binary = home.write("bild.EXD", std::string("\x89PNG\r\n\x1A\n\0\0BAY", 13));
    std::string empty = home.write("leer.EXD", "");
    struct Case {
        std::string path;
        ExdOpen result;
        const char* text;
    } cases[] = {{other, ExdOpen::OtherState, exdmsg::kOtherState},
                 {binary, ExdOpen::OtherState, exdmsg::kOtherState},
                 {empty, ExdOpen::OtherState, exdmsg::kOtherState},
                 {home.file("fehlt.EXD"), ExdOpen::Unreadable, exdmsg::kUnreadable},
                 {home.path(), ExdOpen::Unreadable, exdmsg::kUnreadable}};
    for (const Case& c : cases) {
        FixedPrompter pr;
        ExdFile f;
        EXPECT_EQ(OpenExd(c.path, "BAY", f, &pr), c.result) << c.path;
        ASSERT_EQ(pr.asked.size(), 1u) << c.path;
        EXPECT_EQ(pr.asked[0].caption, "A C H T U N G !");
        EXPECT_EQ(pr.asked[0].text, c.text);
        // On refusal the ExdFile is left with no blocks, no master-data flag and no data.
        EXPECT_TRUE(f.blocks.empty());
        EXPECT_FALSE(f.hasStamm);
        EXPECT_TRUE(f.data.empty());
    }
    FixedPrompter pr;
    ExdFile f;
    // The same file opens without a message when the expected state matches its first line.
    EXPECT_EQ(OpenExd(other, "HES", f, &pr), ExdOpen::Ok);
    EXPECT_TRUE(f.hasStamm);
    EXPECT_TRUE(pr.asked.empty());
}

TEST_F(Exd, MalformedLineRefusesTheWholeFileBeforeAnythingChanges) {
    const std::string bad[] = {"1 005 x",
                               "01-005 x",
                               "01 05 x",
                               "",
                               "01 005",
                               "01 00a x",
                               std::string("01 005 a\0b", 10),
                               "01 005 " + std::string(70000, 'y')};
    for (const std::string& line : bad) {
        auto p = Project("Ziel", {});
        ASSERT_TRUE(p->SetStammValue(7, "alt"));
        p->ClearModified();
        std::string file = "BAY\nVERSION 9.83\nx\nStammdatenanfang\n011=" + kMueller +
                           "\nStammdatenende\nFormularanfang   0   5\n01 001 " + kStrasse + "\n" +
                           line +
                           "\n01 002 5\nFormularende\nFormularanfang   0  12\n"
                           "01 001 nie\nFormularende\n";
        FixedPrompter pr;
        ImportResult r = ImportAll(*p, ReadExd(file), true, &pr);
        EXPECT_FALSE(r.complete) << line.substr(0, 20);
        EXPECT_EQ(r.badLine, 9u);
        ASSERT_EQ(pr.asked.size(), 1u);
        EXPECT_EQ(pr.asked[0].caption, "F E H L E R - Import ");
        EXPECT_EQ(pr.asked[0].text, "\n\nUng\xFCltiges Format in Importdatei");
        // Nothing was read: the master data are as before, no form was added.
        EXPECT_EQ(p->StammValue(12), "");
        EXPECT_EQ(p->StammValue(7), "alt");
        EXPECT_TRUE(r.added.empty());
        EXPECT_EQ(p->formCount(), 1);
        // A refused import leaves the modified flag cleared.
        EXPECT_FALSE(p->IsModified());
    }
    // A malformed master-data line: the master data stay.
    auto p = Project("Ziel", {});
    ASSERT_TRUE(p->SetStammValue(3, "bleibt"));
    FixedPrompter pr;
    ImportResult r = ImportAll(
        *p,
        ReadExd("BAY\nVERSION 9.83\nx\nStammdatenanfang\n011=a\n11=b\n700=c\nStammdatenende\n"
                "Formularanfang   0   5\nFormularende\n"),
        true, &pr);
    EXPECT_FALSE(r.complete);
    EXPECT_EQ(r.badLine, 6u);
    EXPECT_EQ(p->StammValue(3), "bleibt");
    EXPECT_EQ(p->StammValue(12), "");
    EXPECT_EQ(p->formCount(), 1);
    // A bad line in a block that was not chosen does not stop the others.
    auto q = Project("Ziel", {});
    // The bad line sits in block 0, and only block 1 is chosen, so the import completes.
    const ExdFile two = ReadExd("BAY\nVERSION 9.83\nx\nFormularanfang   0   5\nkaputt\n"
                                "Formularende\nFormularanfang   0  12\n01 001 gut\nFormularende\n");
    r = ImportData(*q, two, false, {1}, ScanSource(fs, "BAY", nullptr), nullptr);
    EXPECT_TRUE(r.complete);
    ASSERT_EQ(r.added, std::vector<int>{1});
    EXPECT_EQ(q->FieldValue(1, 1, 0), "gut");
}

TEST_F(Exd, BlocksTheProjectCannotTakeArePassedOver) {
    auto p = Project("Ziel", {{0, 1}});
    // Block indices: 0 has an unknown number (77), 1 is a house file, 2 a user-defined form, 3 a
    // second copy of form 1 and 4 a set-1 form.
    std::string file = "BAY\nVERSION 9.83\nx\n"
                       "Formularanfang   0  77\n01 001 unbekannt\nFormularende\n"
                       "Formularanfang   8   1\n01 001 Hausakte\nFormularende\n"
                       "Formularanfang  99   0\n01 001 eigenes\nFormularende\n"
                       "Formularanfang   0   1 zweiter\n01 001 ja\n07 001 keine Seite 7\n"
                       "01 300 kein Feld 300\n00 001 keine Seite 0\nFormularende\n"
                       "Formularanfang   1   3\n01 002 3,5";
    FixedPrompter pr;
    ImportResult r = ImportAll(*p, ReadExd(file), false, &pr);
    EXPECT_TRUE(r.complete);
    EXPECT_TRUE(pr.asked.empty());
    // Blocks 0 and 2 are reported as skipped; the house-file block at index 1 is neither skipped
    // nor added, and no house file appears in the project.
    EXPECT_EQ(r.skipped, (std::vector<int>{0, 2}));
    ASSERT_EQ(r.added, (std::vector<int>{2, 3}));
    // The block for a form the project already has adds a new copy with the header name as its
    // remark.
    EXPECT_EQ(p->FindForm(2)->kopie, 2);
    EXPECT_EQ(p->FindForm(2)->bemerkung, "zweiter");
    // Lines for page 7, field 300 and page 0 are dropped without a prompt while the valid line of
    // the block is kept.
    EXPECT_EQ(p->FieldValue(2, 1, 0), "ja");
    // Position 1 holds the first copy of form 1, which the import leaves untouched.
    EXPECT_EQ(p->FieldValue(1, 1, 0), ""); // the first copy is untouched
    // A last block without "Formularende" and a last line without line end.
    EXPECT_EQ(p->FindForm(3)->satz, 1);
    EXPECT_EQ(p->FieldValue(3, 1, 1), "3,5");
    EXPECT_FALSE(p->HasHouseFile());
}

TEST_F(Exd, ExportImportRoundTripKeepsEveryValue) {
    auto src = Project("Quelle", {{0, 1}, {1, 3}, {0, 5}, {0, 1}});
    src->FindForm(4)->bemerkung = "Zweitschrift " + kMueller;
    ASSERT_TRUE(src->SetStammValue(12, kMueller));
    ASSERT_TRUE(src->SetStammValue(40, kStrasse + "\nzweite Zeile"));
    ASSERT_TRUE(src->SetFieldValue(1, 1, 0, "Bauherr " + kMueller));
    ASSERT_TRUE(src->SetFieldValue(1, 1, 1, "X"));
    ASSERT_TRUE(src->SetFieldValue(1, 2, 0, "Seite zwei\r\nmit Zeilen"));
    ASSERT_TRUE(src->SetFieldValue(2, 1, 1, "18,5"));
    ASSERT_TRUE(src->SetFieldValue(3, 1, 4, ":=F1[2]+1"));
    ASSERT_TRUE(src->SetFieldValue(3, 1, 3, "  Leerzeichen am Rand  "));
    ASSERT_TRUE(src->SetFieldValue(4, 1, 0, kStrasse));

    auto dst = Project("Ziel", {});
    ImportResult r = ImportAll(
        *dst, ReadExd(BuildExd(*src, All(*src, true, FormelModus::Exportiert), ns, nullptr)), true);
    ASSERT_TRUE(r.complete);
    ASSERT_EQ(dst->formCount(), src->formCount());
    // Compares every master-data record up to kMaxStamm, so entries that were never set must also
    // stay empty.
    for (int n = 1; n <= kMaxStamm; ++n)
        EXPECT_EQ(dst->StammValue(n), src->StammValue(n)) << n;
    // Position 0 is the master-data form, which is not exported, so the comparison starts at 1.
    for (int pos = 1; pos < src->formCount(); ++pos) {
        const FormListe& a = *src->FindForm(pos);
        const FormListe& b = *dst->FindForm(pos);
        EXPECT_EQ(std::tie(a.satz, a.nummer, a.kopie, a.bemerkung),
                  std::tie(b.satz, b.nummer, b.kopie, b.bemerkung));
        ASSERT_EQ(a.pageCount(), b.pageCount());
        for (int pg = 1; pg <= a.pageCount(); ++pg)
            for (int i = 0; i < a.Page(pg)->fieldCount(); ++i)
                EXPECT_EQ(a.Page(pg)->felder[i].wert, b.Page(pg)->felder[i].wert)
                    << pos << "/" << pg << "/" << i;
    }
}

} // namespace
