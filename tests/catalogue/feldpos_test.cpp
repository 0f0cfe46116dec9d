/*
 * Tests for the field-position files, which hold one fixed-column line per field. ParseFeldDefLine
 * reads a single line into a FeldDef. ParseLayout and ReadLayout fill a PositionFormular for one
 * form, honouring "#if" state sections and a limit of 2500 fields, and IndexScan sums up field
 * kinds per page. Authoring helpers renumber lines, insert new lines and find free value indexes,
 * and TFeldPosition edits records in place and writes them back when it goes out of scope. Export
 * turns a project's fields into a position file. Messages go to a FixedPrompter, which keeps each
 * text and caption so the tests can check them.
 */
#include "appcore/prompt.h"
#include "catalogue/feldpos.h"
#include "common/fuzz.h"
#include "common/testutil.h"
#include "platform/fsutil.h"
#include "project/posexport.h"
#include "project/projekt.h"

#include <gtest/gtest.h>

using namespace plavoro;
using plavoro::test::TempDir;

namespace {
// A line of the field-position file from its columns.
std::string Line(int form, int page, int nr, int x, int y, int h, char kind, int width, int stamm,
                 int index, const std::string& rest = "") {
    // The columns, in order: form 2, page 2, number 4, x 4, y 4, height 4, kind 1, width code 3,
    // stamm 3 and index 4, which makes 31 characters. The optional columns follow, then CRLF.
    char buf[128];
    std::snprintf(buf, sizeof buf, "%02i%02i%04i%04i%04i%04i%c%03i%03i%04i", form, page, nr, x, y,
                  h, kind, width, stamm, index);
    return std::string(buf) + rest + "\r\n";
}

FeldDef ParseOne(const std::string& line, bool neuFeld = false) {
    // The raw length is passed along with the text because it decides which optional columns are
    // read; form receives the form column.
    auto lines = PosLines(line, "BAY");
    EXPECT_EQ(lines.size(), 1u);
    int form = 0;
    FeldDef d;
    LayoutOptions opt;
    opt.neuFeld = neuFeld;
    EXPECT_TRUE(ParseFeldDefLine(lines.at(0).text, lines.at(0).rawLength, opt, form, d));
    return d;
}
} // namespace

TEST(FeldPos, ColumnsOfAFullLine) {
    // The optional part holds group 02, group position 03, reference page 02, reference field 0007
    // and an address column "04". That column is read as adressTeil 3. Width code 40 gives breite
    // 50, and the lower-case 'n' leaves pflicht at 0.
    FeldDef d = ParseOne(Line(1, 3, 17, 120, 2450, 14, 'n', 40, 12, 5,
                              "0203020007"
                              "04"));
    EXPECT_EQ(d.seite, 3);
    EXPECT_EQ(d.nummer, 17);
    EXPECT_EQ(d.nummerOrg, 17);
    EXPECT_EQ(d.x, 120);
    EXPECT_EQ(d.y, 2450);
    EXPECT_EQ(d.hoehe, 14);
    EXPECT_EQ(d.art, kArtNumber);
    EXPECT_EQ(d.pflicht, 0);
    EXPECT_EQ(d.breite, 50);
    EXPECT_EQ(d.stammNr, 12);
    EXPECT_EQ(d.wertIndex, 5);
    EXPECT_EQ(d.gruppe, 2);
    EXPECT_EQ(d.gruppenPos, 3);
    EXPECT_EQ(d.refSeite, 2);
    EXPECT_EQ(d.refFeld, 7);
    EXPECT_EQ(d.adressTeil, 3);
    EXPECT_EQ(d.spare, 0);
}

TEST(FeldPos, OptionalColumnsByLineLength) {
    // Optional columns are read by the raw length of the line, line end included. At 33 no
    // optional columns exist, so the defaults 0, 0, -1, -1 and -2 apply. At 35 the group is read,
    // and at 41 the references too. A reference needs a page other than "00" and a field other
    // than 0. The address column gives its value less one, and -2 when it is absent.
    struct Case {
        std::string rest;
        int gruppe, gruppenPos, refSeite, refFeld, adressTeil;
    } cases[] = {
        {"", 0, 0, -1, -1, -2},           // 31 characters + line end
        {"0203", 2, 3, -1, -1, -2},       // 35 with its line end: group only
        {"0203020007", 2, 3, 2, 7, -2},   // 41: references
        {"0203000007", 2, 3, -1, -1, -2}, // "00" page with a field: no reference
        {"0203000007"
         "00",
         2, 3, -1, -1, -1}, // address column reads 0
        {"0203030000"
         "01",
         2, 3, -1, -1, 0}, // referenced field 0: no reference
    };
    for (const auto& c : cases) {
        FeldDef d = ParseOne(Line(1, 1, 1, 0, 0, 14, 'a', 10, 0, 1, c.rest));
        EXPECT_EQ(d.gruppe, c.gruppe) << c.rest;
        EXPECT_EQ(d.gruppenPos, c.gruppenPos) << c.rest;
        EXPECT_EQ(d.refSeite, c.refSeite) << c.rest;
        EXPECT_EQ(d.refFeld, c.refFeld) << c.rest;
        EXPECT_EQ(d.adressTeil, c.adressTeil) << c.rest;
    }
    // A 34-character line (line end included) keeps the defaults.
    FeldDef d = ParseOne(Line(1, 1, 1, 0, 0, 14, 'a', 10, 0, 1, "02"));
    EXPECT_EQ(d.gruppe, 0);
    EXPECT_EQ(d.gruppenPos, 0);
    EXPECT_EQ(d.refSeite, -1);
}

TEST(FeldPos, KindLetters) {
    // Lower-case letters are optional fields and upper-case ones are required. With neuFeld set,
    // 'A' and 'X' lose pflicht but 'N' keeps it. 'y' is a checkbox with a frame and 'b' is a free
    // field without a stamp. Any letter or digit not in the table gives art 6.
    struct Case {
        char letter;
        bool neuFeld;
        int art, pflicht, rahmen, ohneStempel;
    } cases[] = {
        {'a', false, 0, 0, 0, 0},  {'A', false, 0, 1, 0, 0},  {'A', true, 0, 0, 0, 0},
        {'b', false, 0, 0, 0, 1},  {'n', false, 1, 0, 0, 0},  {'N', false, 1, 1, 0, 0},
        {'N', true, 1, 1, 0, 0},   {'g', false, 2, 0, 0, 0},  {'G', false, 2, 1, 0, 0},
        {'x', false, 3, 0, 0, 0},  {'X', false, 3, 1, 0, 0},  {'X', true, 3, 0, 0, 0},
        {'y', false, 3, 0, 1, 0},  {'d', false, 4, 0, 0, 0},  {'D', false, 4, 1, 0, 0},
        {'t', false, 5, 0, 0, 0},  {'T', false, 5, 1, 0, 0},  {'i', false, 7, 0, 0, 0},
        {'I', false, 7, 1, 0, 0},  {'e', false, 9, 0, 0, 0},  {'E', false, 9, 1, 0, 0},
        {'f', false, 10, 0, 0, 0}, {'F', false, 10, 1, 0, 0}, {'s', false, 11, 0, 0, 0},
        {'B', false, 6, 0, 0, 0},  {'z', false, 6, 0, 0, 0},  {'5', false, 6, 0, 0, 0},
    };
    for (const auto& c : cases) {
        FeldDef d = ParseOne(Line(1, 1, 1, 0, 0, 14, c.letter, 10, 0, 1), c.neuFeld);
        EXPECT_EQ(d.art, c.art) << c.letter << c.neuFeld;
        EXPECT_EQ(d.pflicht, c.pflicht) << c.letter << c.neuFeld;
        EXPECT_EQ(d.ankreuzRahmen, c.rahmen) << c.letter;
        EXPECT_EQ(d.ohneStempel, c.ohneStempel) << c.letter;
    }
}

TEST(FeldPos, WidthCodesAndBadColumns) {
    // Width code 0 gives breite 10 and a CharLimit of 1, and code 990 gives a CharLimit of 100;
    // both limits are one tenth of breite.
    FeldDef d = ParseOne(Line(1, 1, 1, 0, 0, 14, 'a', 0, 0, 1));
    EXPECT_EQ(d.breite, 10);
    EXPECT_EQ(d.CharLimit(), 1);
    d = ParseOne(Line(1, 1, 1, 0, 0, 14, 'a', 990, 0, 1));
    EXPECT_EQ(d.CharLimit(), 100);
    // Letters in numeric columns read as 0; a short line ends early.
    d = ParseOne("0101abcdXXXX0100001\n");
    EXPECT_EQ(d.nummer, 0);
    EXPECT_EQ(d.x, 0);
    EXPECT_EQ(d.y, 100);
    EXPECT_EQ(d.hoehe, 1);
    EXPECT_EQ(d.art, kArtFree); // no kind letter
    EXPECT_EQ(d.breite, 10);
    EXPECT_EQ(d.wertIndex, 0);
}

TEST(FeldPos, LayoutReadSelectsFormAndCountsPages) {
    // The comment line is skipped and the form 10 line belongs to another form. Form 1 keeps pages
    // 1, 3 and 2 in file order. The page 5 text at the end has no line end, so it is never read,
    // and seiten stays 3.
    std::string file = "# comment\r\n" + Line(1, 1, 1, 10, 10, 14, 'a', 40, 0, 1) +
                       Line(10, 1, 1, 0, 0, 14, 'a', 40, 0, 1) +
                       Line(1, 3, 1, 10, 10, 14, 'x', 40, 0, 2) +
                       Line(1, 2, 1, 10, 10, 14, 'g', 40, 0, 1) + "0105000100100010001" +
                       "4a040000" + "0001"; // no line end: not read
    PositionFormular pf;
    FixedPrompter pr;
    ASSERT_TRUE(ParseLayout(pf, file, "BAY", 1, {}, &pr));
    ASSERT_EQ(pf.count(), 3);
    EXPECT_EQ(pf[0].seite, 1);
    EXPECT_EQ(pf[1].seite, 3);
    EXPECT_EQ(pf[2].seite, 2);
    EXPECT_EQ(pf.seiten, 3);
    // Slots beyond count already hold defaults, and adressTeil is -1 here, not the -2 that a
    // parsed line without an address column gets.
    EXPECT_EQ(pf[5].art, kArtFree); // empty slots
    EXPECT_EQ(pf[5].refSeite, -1);
    EXPECT_EQ(pf[5].adressTeil, -1);
    EXPECT_TRUE(pr.asked.empty());
}

TEST(FeldPos, StateSections) {
    // For BAY the "#if BAY" branch gives field 2 kind 'n'; for NRW the "#else" branch gives 'x'.
    // The lines before and after the section are read for both states.
    std::string file = Line(1, 1, 1, 0, 0, 14, 'a', 40, 0, 1) + "#if BAY\r\n" +
                       Line(1, 1, 2, 0, 0, 14, 'n', 40, 0, 2) + "#else\r\n" +
                       Line(1, 1, 2, 0, 0, 14, 'x', 40, 0, 2) + "#endif\r\n" +
                       Line(1, 1, 3, 0, 0, 14, 'a', 40, 0, 3);
    for (const char* state : {"BAY", "NRW"}) {
        PositionFormular pf;
        ASSERT_TRUE(ParseLayout(pf, file, state, 1, {}, nullptr));
        ASSERT_EQ(pf.count(), 3) << state;
        int kind = std::string(state) == "BAY" ? kArtNumber : kArtCheckbox;
        EXPECT_EQ(pf[1].art, kind);
        FormSpec formSpec = IndexScanBytes(file, state, 1);
        ASSERT_EQ(formSpec.pages.size(), 1u);
        // kinds has one entry per value index from 1 up, so the field with index 2 sits at
        // position 1.
        EXPECT_EQ(formSpec.pages[0].kinds,
                  (std::vector<uint8_t>{0, static_cast<uint8_t>(kind), 0}));
    }
}

TEST(FeldPos, OverflowStopsWithMessage) {
    std::string file;
    // Value indexes run from 1 to 400 and pages from 1 to 7. ParseLayout stops at 2500 fields,
    // returns false and shows one message.
    for (int i = 1; i <= 2600; ++i)
        file += Line(1, 1 + i / 400, i % 10000, 0, 0, 14, 'a', 10, 0, 1 + i % 400);
    PositionFormular pf;
    FixedPrompter pr;
    EXPECT_FALSE(ParseLayout(pf, file, "BAY", 1, {}, &pr));
    EXPECT_EQ(pf.count(), 2500);
    ASSERT_EQ(pr.asked.size(), 1u);
    EXPECT_EQ(pr.asked[0].text, "Tabellen\xFC\x62\x65rlauf beim Lesen der Pos-Dateien");
    EXPECT_EQ(pr.asked[0].caption, "F E H L E R");
}

TEST(FeldPos, MissingFileMessages) {
    TempDir d;
    PositionFormular pf;
    FixedPrompter pr;
    // Without a position file ReadLayout fails with one message. IndexScan for set 2 names the
    // file "fragea02.pos" in its message under a separate caption.
    EXPECT_FALSE(ReadLayout(pf, d.path(), "BAY", 0, 1, 0, {}, &pr));
    ASSERT_EQ(pr.asked.size(), 1u);
    EXPECT_EQ(pr.asked[0].text, "Fragendatei kann nicht\ngelesen werden");
    EXPECT_FALSE(IndexScan(d.path(), "BAY", 2, 1, &pr).has_value());
    ASSERT_EQ(pr.asked.size(), 2u);
    EXPECT_EQ(pr.asked[1].caption, "F E H L E R !");
    EXPECT_NE(pr.asked[1].text.find("fragea02.pos konnte nicht ge\xF6\x66\x66net werden!"),
              std::string::npos);
    // Set 99 takes its pages from the form table and needs no file.
    EXPECT_TRUE(ReadLayout(pf, d.path(), "BAY", 99, 0, 4, {}, &pr));
    EXPECT_EQ(pf.seiten, 4);
}

TEST(FeldPos, ReadsFileWithoutRegardToCase) {
    TempDir d;
    // The file name has mixed case, yet ReadLayout and IndexScan still find it for set 1.
    d.write("FrageA01.POS", Line(2, 1, 1, 0, 0, 14, 'a', 40, 0, 1));
    PositionFormular pf;
    ASSERT_TRUE(ReadLayout(pf, d.path(), "BAY", 1, 2, 0, {}, nullptr));
    EXPECT_EQ(pf.count(), 1);
    auto formSpec = IndexScan(d.path(), "BAY", 1, 2, nullptr);
    ASSERT_TRUE(formSpec);
    EXPECT_EQ(formSpec->pages.size(), 1u);
}

TEST(IndexScan, GapsKindsAndMarks) {
    // Page 1 has indexes 1, 2 and 5, so positions 3 and 4 hold 0 for the gap. On page 2, 'A' at
    // index 1 sets a mark, and the form 2 line is ignored.
    std::string file =
        Line(1, 1, 1, 0, 0, 14, 'a', 40, 0, 1) + Line(1, 1, 2, 0, 0, 14, 'n', 40, 0, 2) +
        Line(1, 1, 3, 0, 0, 14, 'e', 40, 0, 5) + Line(1, 2, 1, 0, 0, 14, 'A', 40, 0, 1) +
        Line(1, 2, 2, 0, 0, 14, 'i', 40, 0, 2) + Line(1, 2, 3, 0, 0, 14, 'N', 40, 0, 3) +
        Line(2, 5, 1, 0, 0, 14, 'a', 40, 0, 9);
    FormSpec s = IndexScanBytes(file, "BAY", 1);
    ASSERT_EQ(s.pages.size(), 2u);
    EXPECT_EQ(s.pages[0].kinds, (std::vector<uint8_t>{0, 1, 0, 0, 9}));
    EXPECT_EQ(s.pages[1].kinds, (std::vector<uint8_t>{0, 7, 0}));
    EXPECT_EQ(s.pages[1].marks, (std::vector<uint8_t>{1, 0, 0}));
    EXPECT_TRUE(s.hasIdent);
    bool mark = false, ident = false;
    // IndexScanKind maps lower-case letters as the table shows. Upper-case 'X', 'I' and the
    // unknown 'q' all give kind 0.
    for (auto [c, k] : std::vector<std::pair<char, int>>{{'a', 0},
                                                         {'b', 0},
                                                         {'n', 1},
                                                         {'g', 2},
                                                         {'x', 3},
                                                         {'y', 3},
                                                         {'d', 4},
                                                         {'t', 5},
                                                         {'e', 9},
                                                         {'f', 10},
                                                         {'s', 11},
                                                         {'X', 0},
                                                         {'I', 0},
                                                         {'q', 0}})
        EXPECT_EQ(IndexScanKind(c, mark, ident), k) << c;
}

TEST(IndexScan, PageCountIsPageOfLastLine) {
    std::string file =
        Line(1, 3, 1, 0, 0, 14, 'a', 40, 0, 2) + Line(1, 1, 1, 0, 0, 14, 'a', 40, 0, 1);
    FormSpec s = IndexScanBytes(file, "BAY", 1);
    ASSERT_EQ(s.pages.size(), 1u);
    EXPECT_EQ(s.pages[0].kinds.size(), 1u);
}

TEST(Authoring, RenumberAndLetters) {
    // Renumber restarts numbering at 1 on each page, in file order, so the page 1 line that
    // follows the page 2 line gets number 3. It also turns the inserted 'B' into 'a' and 'C' into
    // 'x', and leaves every other column alone.
    std::string file = "# head\r\n" + Line(1, 1, 7, 0, 0, 14, 'a', 40, 0, 1) +
                       Line(1, 1, 3, 5, 5, 14, 'B', 100, 0, 4) +
                       Line(1, 2, 9, 0, 0, 14, 'C', 10, 0, 1) +
                       Line(1, 1, 1, 0, 0, 14, 'x', 40, 0, 2);
    std::string out = Renumber(file);
    std::string expect = "# head\r\n" + Line(1, 1, 1, 0, 0, 14, 'a', 40, 0, 1) +
                         Line(1, 1, 2, 5, 5, 14, 'a', 100, 0, 4) +
                         Line(1, 2, 1, 0, 0, 14, 'x', 10, 0, 1) +
                         Line(1, 1, 3, 0, 0, 14, 'x', 40, 0, 2);
    EXPECT_EQ(out, expect);
    PositionFormular pf;
    ASSERT_TRUE(ParseLayout(pf, out, "BAY", 1, {}, nullptr));
    EXPECT_EQ(pf[1].art, kArtText);
    EXPECT_EQ(pf[1].nummer, 2);
}

TEST(Authoring, InsertLinePlaces) {
    std::string a1 = Line(1, 1, 1, 0, 0, 14, 'a', 40, 0, 1);
    std::string b1 = Line(1, 1, 2, 0, 0, 14, 'B', 100, 0, 3); // an earlier inserted line
    std::string a2 = Line(1, 1, 3, 0, 0, 14, 'a', 40, 0, 2);
    std::string p2 = Line(1, 2, 1, 0, 0, 14, 'a', 40, 0, 1);
    // The arguments are form 1, page 1, number 0, x 100, y 200 and index 4. The line gets height
    // 14, kind 'C', width code 010, stamm 000 and a bare LF at the end.
    std::string nl = NewCheckboxLine(1, 1, 0, 100, 200, 4);
    EXPECT_EQ(nl, "0101000001000200"
                  "0014C010000"
                  "0004\n");
    // InsertLine places the new line after the line with the given index and after any upper-case
    // line that follows it. If no line has that index, the new line goes at the end of the page's
    // group.
    std::string file = a1 + b1 + a2 + p2;
    // After the line of index 1 and the upper-case line that follows it.
    EXPECT_EQ(InsertLine(file, 1, 1, 1, nl), a1 + b1 + nl + a2 + p2);
    // After the last field of the page, before the next page.
    EXPECT_EQ(InsertLine(file, 1, 1, 2, nl), a1 + b1 + a2 + nl + p2);
    // No matching index: end of the page group.
    EXPECT_EQ(InsertLine(file, 1, 1, 77, nl), a1 + b1 + a2 + nl + p2);
    // The next free index is one above the highest index on the page, so page 1 (highest 3) gives
    // 4, page 2 gives 2, and form 3, which has no lines, gives 1.
    EXPECT_EQ(NextFreeValueIndex(file, 1, 1), 4);
    EXPECT_EQ(NextFreeValueIndex(file, 1, 2), 2);
    EXPECT_EQ(NextFreeValueIndex(file, 3, 1), 1);
    // Arguments 2 to 7 become form, page, number, x, y and index in that order. Kind 'B' comes
    // with width code 100.
    EXPECT_EQ(NewTextLine(2, 3, 4, 5, 6, 7), "0203000400050006"
                                             "0014B100000"
                                             "0007\n");
}

TEST(Authoring, PositionEditorRewritesRecords) {
    TempDir d;
    // Records are counted from the first line of the file, so the comment line is record 0 and the
    // first field is record 1.
    std::string path = d.write(
        "FRAGEBAY.pos", "# keep me\r\n" + Line(1, 1, 1, 10, 20, 14, 'a', 40, 0, 1) +
                            Line(1, 1, 2, 30, 40, 14, 'n', 40, 0, 2, "0102020003010000 Rest"));
    {
        TFeldPosition fp;
        ASSERT_TRUE(fp.Open(path, nullptr));
        int r = fp.Find(1, 1, 1);
        ASSERT_EQ(r, 1);
        EXPECT_EQ(fp.X(r), 10);
        EXPECT_EQ(fp.Y(r), 20);
        fp.SetX(r, 125);
        fp.SetY(r, 3000);
        fp.SetHeight(r, 28);
        fp.SetWidthCode(r, 90);
        EXPECT_EQ(fp.Find(1, 1, 2), 2);
        // -1 means no line has that form, page and number.
        EXPECT_EQ(fp.Find(1, 1, 3), -1);
    }
    // The editor writes the file when it leaves the scope above. The short line is padded with 12
    // blanks to 43 columns, and no ".pon" file is left behind.
    std::string out = test::ReadAll(path);
    EXPECT_EQ(out, "# keep me\r\n"
                   "01010001"
                   "0125"
                   "3000"
                   "0028"
                   "a"
                   "090"
                   "000"
                   "0001"
                   "            \r\n" +
                       // A longer line keeps what stands after column 43.
                       Line(1, 1, 2, 30, 40, 14, 'n', 40, 0, 2, "0102020003010000 Rest"));
    EXPECT_FALSE(FileExists(d.file("FRAGEBAY.pon")));
}

TEST(Authoring, PositionEditorEditsTheLineOfTheProjectsState) {
    const std::string nrw = Line(1, 1, 1, 10, 20, 14, 'a', 40, 0, 1);
    const std::string other = Line(1, 1, 1, 50, 60, 14, 'a', 40, 0, 1);
    const std::string file = "#if NRW\r\n" + nrw + "#else\r\n" + other + "#endif\r\n";
    struct Case {
        const char* state;
        int record;
        const char* edited; // "nrw" or "other"
    };
    // Records also count the directive lines. For "NRW" or "nrw" the editable line is record 1,
    // inside "#if NRW". For "BAY" or an empty state it is record 3, in the "#else" branch.
    for (const Case& c : {Case{"NRW", 1, "nrw"}, Case{"nrw", 1, "nrw"}, Case{"BAY", 3, "other"},
                          Case{"", 3, "other"}}) {
        SCOPED_TRACE(c.state);
        TempDir d;
        const std::string path = d.write("FRAGEA01.pos", file);
        {
            TFeldPosition fp;
            ASSERT_TRUE(fp.Open(path, nullptr, c.state));
            const int r = fp.Find(1, 1, 1);
            ASSERT_EQ(r, c.record);
            fp.SetX(r, 999);
        }
        // The readers see the moved field for the same state.
        PositionFormular pf;
        ASSERT_TRUE(ParseLayout(pf, test::ReadAll(path), c.state, 1, {}, nullptr));
        ASSERT_EQ(pf.count(), 1);
        const std::string out = test::ReadAll(path);
        // Form, page, number, x and y of each line: only the edited one moved.
        const bool nrwEdited = std::string(c.edited) == "nrw";
        // The first 16 columns cover form, page, number, x and y, so only the line that was edited
        // may lose its old text.
        EXPECT_EQ(out.find(nrw.substr(0, 16)) == std::string::npos, nrwEdited);
        EXPECT_EQ(out.find(other.substr(0, 16)) == std::string::npos, !nrwEdited);
        EXPECT_EQ(out.find("#if NRW\r\n"), 0u);
    }
}

TEST(Authoring, PositionEditorRefusesBadFiles) {
    TempDir d;
    FixedPrompter pr;
    TFeldPosition fp;
    // A missing file gives the first message.
    EXPECT_FALSE(fp.Open(d.file("missing.pos"), &pr));
    // A line of 16 columns is too short for a record, which gives the second message.
    std::string path = d.write("FRAGEBAY.pos", "0101000100100020\r\n");
    EXPECT_FALSE(fp.Open(path, &pr));
    ASSERT_EQ(pr.asked.size(), 2u);
    EXPECT_EQ(pr.asked[0].text, "Fehler beim \xD6\x66\x66nen der Fragedatei");
    EXPECT_EQ(pr.asked[1].text, "Fehler in der Fragedatei");
    EXPECT_EQ(pr.asked[1].caption, "ACHTUNG");
}

TEST(FeldPosFuzz, ReadersNeverCrash) {
    std::vector<std::string> corpus = {Line(1, 1, 1, 10, 10, 14, 'a', 40, 0, 1,
                                            "0203020007"
                                            "04") +
                                           Line(1, 2, 1, 0, 0, 14, 'A', 40, 0, 3) + "#if BAY\r\n" +
                                           Line(1, 2, 2, 0, 0, 14, 'i', 40, 0, 995) + "#endif\r\n",
                                       "# x\n0101\n" + std::string(250, '1') + "\n"};
    // Each input goes through layout parsing, the index scan, renumbering, one insertion and one
    // free-index search. Apart from the page bound below, only crashes are checked.
    test::RunFuzz(corpus, 2000, [](const std::string& data) {
        PositionFormular pf;
        ParseLayout(pf, data, "BAY", 1, {}, nullptr);
        FormSpec s = IndexScanBytes(data, "BAY", 1);
        EXPECT_LE(s.pages.size(), 100u);
        (void)Renumber(data);
        (void)InsertLine(data, 1, 1, 1, "0101\n");
        (void)NextFreeValueIndex(data, 1, 1);
    });
}

TEST(Authoring, ExportOfProjectFields) {
    // A name is a form number only when it is 'F' or 'f' followed by five digits. "F1234" has four
    // digits and "X00012" has the wrong letter.
    EXPECT_EQ(AuthoringFormNumber("F00012"), 12);
    EXPECT_EQ(AuthoringFormNumber("f12345"), 12345);
    EXPECT_EQ(AuthoringFormNumber("F1234"), std::nullopt);
    EXPECT_EQ(AuthoringFormNumber("X00012"), std::nullopt);
    // Art values map to kind letters as follows: 1 to 'n', 3 to 'x', 11 to '0', 8 to 'p' and 0 to
    // 'a'. The width code is the width less 10 (100 to 090, 200 to 190). Text "17" fills the three
    // stamm columns, but "12345" and the 5000 nines are too long, so those give 000. Values out of
    // range are clamped: x 40000 and height 123456 give 9999, y -7 gives 0000 and width 50000
    // gives code 990.
    struct Case {
        ExportGeometry g;
        uint8_t art;
        std::string text, line;
    } cases[] = {
        {{100, 202, 30, 400},
         1,
         "",
         "0102000300990201"
         "0030n390000"
         "0003\r\n"},
        {{5, 5, 27, 19},
         3,
         "17",
         "0102000300030003"
         "0014x010017"
         "0003\r\n"},
        {{0, 0, 40, 100},
         11,
         "x",
         "0102000300000000"
         "00400090000"
         "0003\r\n"},
        {{0, 0, 40, 100},
         8,
         "",
         "0102000300000000"
         "0040p090000"
         "0003\r\n"},
        // A long number as text, a field far off the page, a huge box: every
        // value keeps to its columns.
        {{40000, -7, 123456, 50000},
         0,
         std::string(5000, '9'),
         "0102000399990000"
         "9999a990000"
         "0003\r\n"},
        {{0, 0, 40, 100},
         0,
         "12345",
         "0102000300000000"
         "0040a090000"
         "0003\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AuthoringExportLine(1, 2, 3, c.g, c.art, c.text, 3), c.line) << c.line;
    // The lines read back as the field definitions they describe.
    FeldDef d = ParseOne(AuthoringExportLine(1, 2, 3, {100, 202, 30, 400}, 9, "12", 3));
    EXPECT_EQ(d.art, kArtCurrency);
    EXPECT_EQ(d.breite, 400); // width code "390" in columns 21-23
    EXPECT_EQ(d.stammNr, 12);
    EXPECT_EQ(d.wertIndex, 3);

    TempDir dir;
    Projekt p;
    p.name = "Haus";
    FixedPrompter pr;
    // The project name "Haus" is not a form name, so nothing is written and one message is shown.
    EXPECT_FALSE(ExportPositionFile(p, dir.path(), nullptr, &pr));
    ASSERT_EQ(pr.asked.size(), 1u);
    EXPECT_EQ(pr.asked[0].text, "Ung\xFCltiger Projektname");
    p.name = "F00007";
    FormSpec formSpec;
    formSpec.pages.resize(1);
    formSpec.pages[0].kinds = {0, 3};
    // Kinds {0, 3} make two fields, written below as 'a' and 'x'.
    p.AppendForm(Projekt::BuildForm(0, 7, formSpec, "BAY", -13));
    p.RebuildTable();
    // The callback is given the field's 0-based position i, so x is 30 × i. The file is named
    // after the project and holds form 07 with numbers and indexes 1 and 2.
    ASSERT_TRUE(ExportPositionFile(
        p, dir.path(),
        [](int, int, int i) {
            return ExportGeometry{30 * i, 60, 30, 200};
        },
        &pr));
    EXPECT_EQ(test::ReadAll(dir.file("F00007.pos")), "0701000100000060"
                                                     "0030a190000"
                                                     "0001\r\n"
                                                     "0701000200300060"
                                                     "0030x190000"
                                                     "0002\r\n");
}

TEST(FeldPos, LongLineIsReadAsTwoLines) {
    std::string first = Line(1, 1, 1, 0, 0, 14, 'a', 40, 0, 1);
    first.resize(first.size() - 2); // without its line end
    // Blanks pad the first line to 199 characters, and the next line follows with no line end in
    // between. The reader breaks at its 200-character buffer, so both fields are read.
    first.resize(199, ' ');         // fills the 200-character buffer
    std::string rest = Line(1, 2, 1, 0, 0, 14, 'n', 40, 0, 2);
    PositionFormular pf;
    ASSERT_TRUE(ParseLayout(pf, first + rest, "BAY", 1, {}, nullptr));
    ASSERT_EQ(pf.count(), 2);
    // The blanks that follow the first field's columns are read as 0.
    EXPECT_EQ(pf[0].gruppe, 0); // the blanks of the long line
    EXPECT_EQ(pf[1].seite, 2);
    EXPECT_EQ(pf[1].art, kArtNumber);
}
