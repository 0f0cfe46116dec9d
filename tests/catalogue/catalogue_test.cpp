#include "catalogue/catalogue.h"
#include "catalogue/konvtab.h"
#include "catalogue/lawlinks.h"
#include "common/fuzz.h"
#include "common/testutil.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace plavoro;
using plavoro::test::ReadAll;
using plavoro::test::TempDir;

TEST(CatalogueLine, HiddenFormWithTitle) {
    int n = 0;
    TFormName e;
    ASSERT_TRUE(ParseCatalogueLine("12 1 0 0 0 0 0 0 0 0 0 |Baubeschreibung|", n, e));
    EXPECT_EQ(n, 12);
    EXPECT_EQ(e.hidden, 1);
    EXPECT_EQ(e.title, "Baubeschreibung");
    EXPECT_EQ(e.remark, "");
}

TEST(CatalogueLine, AllColumnsAndTexts) {
    int n = 0;
    TFormName e;
    ASSERT_TRUE(
        ParseCatalogueLine("7 0 3 1 1 5 300 2 3 4 9 |Antrag %s   |Bauantrag Wohnhaus", n, e));
    EXPECT_EQ(n, 7);
    EXPECT_EQ(e.hidden, 0);
    EXPECT_EQ(e.checkboxStyle, 3);
    EXPECT_EQ(e.landscape, 1);
    EXPECT_EQ(e.numberAlign, 1);
    EXPECT_EQ(e.flagB, 1);          // 5 stored as 1
    EXPECT_EQ(e.byteC, 300 & 0xFF); // truncated to 8 bits
    EXPECT_EQ(e.byteD, 2);
    EXPECT_EQ(e.byteE, 3);
    EXPECT_EQ(e.byteF, 4);
    EXPECT_EQ(e.flagG, 1);
    EXPECT_EQ(e.title, "Antrag %s"); // trailing blanks removed
    EXPECT_EQ(e.remark, "Bauantrag Wohnhaus");
}

TEST(CatalogueLine, NotFormLines) {
    int n = 0;
    TFormName e;
    for (const char* l : {"", "0 1 2 |x|", "Berechnungen", "  |Titel|"})
        EXPECT_FALSE(ParseCatalogueLine(l, n, e)) << l;
    ASSERT_TRUE(ParseCatalogueLine("5 0 0", n, e));
    EXPECT_EQ(e.title, ""); // no "|": empty title
}

TEST(Catalogue, LoadsStateAndGeneralSets) {
    TempDir d;
    d.write("fkorrbay.seq",
            "Landesformulare\r\n1 0 0 0 0 0 0 0 0 0 0 |Bauantrag|antrag\r\n"
            "12 1 0 0 0 0 0 0 0 0 0 |Baubeschreibung|\r\n99 1 0 0 0 0 0 0 0 0 0 |Stammdaten|\r\n");
    d.write("FKORRA01.SEQ", "Berechnungen\n3 0 0 0 0 0 0 0 0 0 0 |Wohnfl\xE4\x63he|\n2 0 0 0 0 0 0 "
                            "0 0 0 0 |Kubatur|\n");
    d.write("FKORRA02.SEQ", "4 0 0 0 0 0 0 0 0 0 0 |Vertrag|\n");
    d.write("FKORRA08.SEQ", "Hausakte\n1 0 0 0 0 1 2 0 0 0 1 |Ordner|\n");
    Katalog k;
    k.Load(d.path() + "/", "BAY");
    EXPECT_TRUE(k.set(0).present);
    EXPECT_EQ(k.set(0).order, (std::vector<int>{1, 12, 99}));
    EXPECT_EQ(k.FormTitle(0, 12), "Baubeschreibung");
    EXPECT_EQ(k.Find(0, 12)->hidden, 1);
    EXPECT_EQ(k.Find(0, 1)->remark, "antrag");
    EXPECT_EQ(k.Find(0, 1)->setName, "BAY");
    EXPECT_EQ(k.set(1).order, (std::vector<int>{3, 2})); // file order
    EXPECT_EQ(k.SetTitle(1), "Berechnungen");
    EXPECT_EQ(k.SetTitle(2), "Unbekannter Formularsatz");
    EXPECT_EQ(k.Find(8, 1)->byteC, 2);
    EXPECT_EQ(k.Find(8, 1)->flagG, 1);
    EXPECT_FALSE(k.set(3).present);
    EXPECT_EQ(k.SetTitle(0), "Landesspezifische Formulare");
}

TEST(Catalogue, FormTitleRules) {
    TempDir d;
    d.write("FKORRA03.SEQ", "Fl\n99 0 0 0 0 0 0 0 0 0 0 |Neunundneunzig|\n");
    Katalog k;
    k.Load(d.path() + "/", "A03");
    struct Case {
        const char* state;
        int set, number;
        std::string title;
    } cases[] = {
        {"A03", 3, 99, "dieses Formular kann nicht bearbeitet werden"},
        {"a03", 0, 99, "dieses Formular kann nicht bearbeitet werden"},
        {"BAY", 3, 99, "Neunundneunzig"},
        {"BAY", 98, 1, ""},
        {"BAY", 99, 0, "Benutzerdefiniertes Formular"},
        {"BAY", 99, 3, "Grafik-/Bilddokument"},
        {"BAY", 3, 7, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormTitleFor(k, c.state, c.set, c.number), c.title)
            << c.state << " " << c.set << "/" << c.number;
}

TEST(Catalogue, LongLinesAreSplit) {
    auto lines = SplitLines(std::string(1200, 'x') + "\n5\n", 1000);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text.size(), 999u);
    EXPECT_EQ(lines[1].text.size(), 201u);
    EXPECT_EQ(lines[2].text, "5");
}

TEST(KonvTab, ChainMovesValue) {
    TKonvertTab t;
    t.Parse("BAY0012020007030001\r\n"
            "BAY0012030001030004\r\n");
    ASSERT_EQ(t.count(), 2u);
    int page = 1, index = 6; // page 2, index 7 (0-based)
    t.Convert("BAY", 12, page, index);
    EXPECT_EQ(page, 2);
    EXPECT_EQ(index, 3); // page 3, index 4
    page = 1, index = 6;
    t.Convert("NRW", 12, page, index); // other set: unchanged
    EXPECT_EQ(page, 1);
    EXPECT_EQ(index, 6);
}

TEST(KonvTab, LineEndsChangedToLfAloneReadTheSameRecords) {
    const std::string crlf =
        "BAY0012020007030001\r\nBAY0012030001030004\r\nA010003010002020002\r\n";
    std::string lf = crlf;
    for (size_t at; (at = lf.find('\r')) != std::string::npos;)
        lf.erase(at, 1);
    for (const std::string& bytes : {crlf, lf, lf.substr(0, lf.size() - 1)}) {
        SCOPED_TRACE(bytes.size());
        TKonvertTab t;
        t.Parse(bytes);
        ASSERT_EQ(t.count(), 3u);
        int page = 1, index = 6;
        t.Convert("BAY", 12, page, index);
        EXPECT_EQ(page, 2);
        EXPECT_EQ(index, 3);
        EXPECT_TRUE(t.HasPage("A01", 0));
    }
    // Through the file, as the reader of old projects loads it.
    TempDir d;
    d.write("konvtab.fld", lf);
    TKonvertTab t;
    ASSERT_TRUE(t.Load(d.path(), nullptr));
    int page = 1, index = 6;
    t.Convert("BAY", 12, page, index);
    EXPECT_EQ(page, 2);
    EXPECT_EQ(index, 3);
}

TEST(KonvTab, EmptyTableAndCycle) {
    TKonvertTab empty;
    int page = 4, index = 9;
    empty.Convert("BAY", 1, page, index);
    EXPECT_EQ(page, 4);
    EXPECT_EQ(index, 9);
    TKonvertTab cyc;
    cyc.Parse("BAY0001010001010002\r\nBAY0001010002010001\r\n");
    page = 0, index = 0;
    cyc.Convert("BAY", 1, page, index); // stops after two steps
    EXPECT_EQ(page, 0);
    EXPECT_EQ(index, 0);
}

TEST(KonvTab, MissingFileIsEmptyAndFileIsFound) {
    TempDir d;
    TKonvertTab t;
    EXPECT_TRUE(t.Load(d.path(), nullptr));
    EXPECT_TRUE(t.empty());
    d.write("KONVTAB.FLD", "A010003010002020002\r\nshort");
    EXPECT_TRUE(t.Load(d.path(), nullptr));
    ASSERT_EQ(t.count(), 1u); // size / 21
    EXPECT_TRUE(t.HasPage("A01", 0));
    EXPECT_FALSE(t.HasPage("A01", 1));
}

TEST(LawLinks, HelpDocumentAndTableFromTheDatabaseFolderInAnyCase) {
    TempDir d;
    const std::string db = d.path() + "/Datenbank/";
    char line[128];
    std::snprintf(line, sizeof line, "L%04d   %-19s         %-10d%-4d%-3d%-5d%-5d%d\r\n", 1,
                  "Art. 1", 1234, 12, 2, 300, 400, 600);
    d.write("Datenbank/Hilfe/bay.lid", line);
    d.write("Datenbank/Hilfe/Bay.HTML", "<h2 id=\"ctx1234\">Art. 1</h2>");
    LawLinkTable t;
    t.LoadForState(db, "BAY");
    ASSERT_EQ(t.links().size(), 1u);
    const std::string doc = HelpDocumentFor(LawHelpFile(db, "BAY"));
    EXPECT_EQ(doc, d.path() + "/Datenbank/Hilfe/Bay.HTML");
    EXPECT_NE(ReadAll(doc).find("id=\"" + HelpAnchor(t.links()[0].context) + "\""),
              std::string::npos);
    // Without a document the help file's expected name is kept for the message.
    EXPECT_EQ(HelpDocumentFor(LawHelpFile(db, "NRW")), "");
    EXPECT_EQ(LawHelpFile(db, "NRW"), d.path() + "/Datenbank/Hilfe/NRW.HLP");
}

TEST(LawLinks, PointInsideActiveArea) {
    std::string l(70, ' ');
    auto put = [&](size_t col, const std::string& v) { l.replace(col, v.size(), v); };
    put(8, "Art. 64 BayBO");
    put(36, "1234");
    put(46, "12");
    put(50, "2");
    put(53, "300");
    put(58, "400");
    put(63, "600");
    l += "\n";
    LawLinkTable t;
    t.Parse(l);
    ASSERT_EQ(t.links().size(), 1u);
    EXPECT_EQ(t.links()[0].context, 1234);
    // Point (300, 400) at reference width 600 on a window 1200 wide: (600, 800).
    EXPECT_EQ(t.LinkAt(12, 2, 600, 800, 1200), 1234);
    EXPECT_EQ(t.LinkAt(12, 2, 590, 794, 1200), 1234);         // left/top edge inside
    EXPECT_EQ(t.LinkAt(12, 2, 610, 800, 1200), std::nullopt); // right edge outside
    EXPECT_EQ(t.LinkAt(12, 2, 600, 806, 1200), std::nullopt); // bottom edge outside
    EXPECT_EQ(t.LinkAt(12, 3, 600, 800, 1200), std::nullopt);
}

TEST(CatalogueFuzz, ReaderNeverCrashes) {
    std::vector<std::string> corpus = {"Berechnungen\r\n12 1 0 0 0 0 0 0 0 0 0 "
                                       "|Baubeschreibung|x\r\n3 0 1 1 1 1 2 3 4 5 1 |A|b\r\n",
                                       "1 0\n|||\n499 1 2 3 4 5 6 7 8 9 10 |t|r"};
    test::RunFuzz(corpus, 2000, [](const std::string& data) {
        for (const TextLine& l : SplitLines(data, 1000)) {
            int n = 0;
            TFormName e;
            ParseCatalogueLine(l.text, n, e);
        }
        TKonvertTab t;
        t.Parse(data);
        int p = 0, i = 0;
        t.Convert("BAY", 1, p, i);
        LawLinkTable ll;
        ll.Parse(data);
        (void)ll.LinkAt(1, 1, 0, 0, 100);
    });
}
