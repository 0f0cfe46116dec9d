/*
 * Tests for the readers of the form catalogue, the conversion table that moves field places
 * between pages and value indexes, and the law-link table. ParseCatalogueLine splits one catalogue
 * line into a form number and a TFormName, and Katalog::Load reads a state set file and numbered
 * general set files from a folder; FormTitleFor then picks titles by state, set and form.
 * TKonvertTab is checked on fixed records, then against a plain walk over its entries, then in a
 * timed run on about sixty thousand records. A fuzz run passes arbitrary bytes through every
 * reader.
 */
#include "catalogue/catalogue.h"
#include "catalogue/konvtab.h"
#include "catalogue/lawlinks.h"
#include "common/fuzz.h"
#include "common/testutil.h"
#include "platform/cp1252.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>

using namespace plavoro;
using plavoro::test::TempDir;

TEST(CatalogueLine, HiddenFormWithTitle) {
    int n = 0;
    TFormName e;
    // The first column becomes the form number and the second the hidden flag; the remaining
    // numeric columns are all zero here, and nothing follows the closing "|", so the remark stays
    // empty.
    ASSERT_TRUE(ParseCatalogueLine("12 1 0 0 0 0 0 0 0 0 0 |Baubeschreibung|", n, e));
    EXPECT_EQ(n, 12);
    EXPECT_EQ(e.hidden, 1);
    EXPECT_EQ(e.title, "Baubeschreibung");
    EXPECT_EQ(e.remark, "");
}

TEST(CatalogueLine, AllColumnsAndTexts) {
    int n = 0;
    TFormName e;
    // The ten columns after the form number fill hidden, checkboxStyle, landscape, numberAlign,
    // flagB, byteC, byteD, byteE, byteF and flagG in that order; the title runs between the two
    // "|" and the remark is everything after the second one.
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
    // Refused in turn: an empty line, a line whose first number is 0, plain text and blanks before
    // "|". "5 0 0" below is accepted, so a short column list alone is not a reason to refuse a
    // line.
    for (const char* l : {"", "0 1 2 |x|", "Berechnungen", "  |Titel|"})
        EXPECT_FALSE(ParseCatalogueLine(l, n, e)) << l;
    ASSERT_TRUE(ParseCatalogueLine("5 0 0", n, e));
    EXPECT_EQ(e.title, ""); // no "|": empty title
}

TEST(Catalogue, LoadsStateAndGeneralSets) {
    TempDir d;
    // The state set file is given a lower-case name and CRLF endings, while the general set files
    // have upper-case names and LF endings. Load reads both for state "BAY", and the state file
    // becomes set 0.
    d.write("fkorrbay.seq",
            "Landesformulare\r\n1 0 0 0 0 0 0 0 0 0 0 |Bauantrag|antrag\r\n"
            "12 1 0 0 0 0 0 0 0 0 0 |Baubeschreibung|\r\n99 1 0 0 0 0 0 0 0 0 0 |Stammdaten|\r\n");
    d.write("FKORRA01.SEQ", "Berechnungen\n3 0 0 0 0 0 0 0 0 0 0 |Wohnfl\xE4\x63he|\n2 0 0 0 0 0 0 "
                            "0 0 0 0 |Kubatur|\n");
    // FKORRA02 has no title line, so SetTitle(2) falls back to the fixed text checked below.
    d.write("FKORRA02.SEQ", "4 0 0 0 0 0 0 0 0 0 0 |Vertrag|\n");
    d.write("FKORRA08.SEQ", "Hausakte\n1 0 0 0 0 1 2 0 0 0 1 |Ordner|\n");
    Katalog k;
    k.Load(d.path() + "/", "BAY");
    EXPECT_TRUE(k.set(0).present);
    // Set 0 keeps the file order of its forms, and so does set 1 below, where 3 stays ahead of 2.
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
    // Set 0 is given a fixed title, not the first line "Landesformulare" of its file.
    EXPECT_EQ(k.SetTitle(0), "Landesspezifische Formulare");
}

TEST(Catalogue, FormTitleRules) {
    TempDir d;
    d.write("FKORRA03.SEQ", "Fl\n99 0 0 0 0 0 0 0 0 0 0 |Neunundneunzig|\n");
    Katalog k;
    k.Load(d.path() + "/", "A03");
    // Form 99 under state A03, whatever its case, gives the refusal text both in set 3 and in set
    // 0. Under BAY the same form takes its title from the set 3 file. Set 98 gives an empty title.
    // Set 99 has fixed titles for forms 0 and 3, and a form that is missing from a loaded set
    // gives an empty title.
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
    // With a limit of 1000 the 1200 x's are split into 999 characters (the limit less one) and the
    // remaining 201, and then "5" forms its own line.
    auto lines = SplitLines(std::string(1200, 'x') + "\n5\n", 1000);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text.size(), 999u);
    EXPECT_EQ(lines[1].text.size(), 201u);
    EXPECT_EQ(lines[2].text, "5");
}

TEST(KonvTab, ChainMovesValue) {
    TKonvertTab t;
    // Each record is 19 characters plus CRLF: the set, "00", the form, the old page, the old
    // index, the new page and the new index, with 1-based numbers. Convert takes and returns
    // 0-based values, so 1/6 (file 2/7) moves to file 3/1 and then on to 3/4, which comes back as
    // 2/3.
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

TEST(KonvTab, EmptyTableAndCycle) {
    TKonvertTab empty;
    int page = 4, index = 9;
    empty.Convert("BAY", 1, page, index);
    EXPECT_EQ(page, 4);
    EXPECT_EQ(index, 9);
    TKonvertTab cyc;
    // The two records swap indexes 1 and 2 on page 1 of form 1. The walk takes no more steps than
    // there are entries, so it ends back at 0/0.
    cyc.Parse("BAY0001010001010002\r\nBAY0001010002010001\r\n");
    page = 0, index = 0;
    cyc.Convert("BAY", 1, page, index); // stops after two steps
    EXPECT_EQ(page, 0);
    EXPECT_EQ(index, 0);
}

TEST(KonvTab, MissingFileIsEmptyAndFileIsFound) {
    TempDir d;
    TKonvertTab t;
    // A folder without KONVTAB.FLD still loads, and the table is left empty.
    EXPECT_TRUE(t.Load(d.path(), nullptr));
    EXPECT_TRUE(t.empty());
    // The entry count is the file size divided by 21, so 21 + 5 bytes give one entry and the short
    // tail is dropped. HasPage takes the 0-based page, so old page 01 answers for page 0 only.
    d.write("KONVTAB.FLD", "A010003010002020002\r\nshort");
    EXPECT_TRUE(t.Load(d.path(), nullptr));
    ASSERT_EQ(t.count(), 1u); // size / 21
    EXPECT_TRUE(t.HasPage("A01", 0));
    EXPECT_FALSE(t.HasPage("A01", 1));
}

namespace {

// Builds one 21-byte record. "%.3s" cuts the set name to three characters, and each % keeps a
// number inside its own columns.
std::string KonvRecord(const char* set, int form, int oldPage, int oldIndex, int newPage,
                       int newIndex) {
    char r[32];
    std::snprintf(r, sizeof r, "%.3s00%02i%02i%04i%02i%04i\r\n", set, form % 100, oldPage % 100,
                  oldIndex % 10000, newPage % 100, newIndex % 10000);
    return r;
}

} // namespace

TEST(KonvTab, IndexedLookupFollowsTheTableEntryByEntry) {
    // Random small tables with duplicates, chains and cycles: the indexed
    // table moves every place exactly as a walk over the entries does.
    std::mt19937 rng(17);
    // The fixed seed makes any failure repeatable. Set names are mixed between "BAY" and "bay",
    // and lookups use "Bay", so the table must compare set names without regard to case.
    for (int round = 0; round < 200; ++round) {
        std::string bytes;
        int n = 1 + static_cast<int>(rng() % 12);
        for (int i = 0; i < n; ++i)
            bytes += KonvRecord(rng() % 4 ? "BAY" : "bay", 1 + rng() % 2, 1 + rng() % 3,
                                1 + rng() % 3, 1 + rng() % 3, 1 + rng() % 3);
        TKonvertTab t;
        t.Parse(bytes);
        for (int form = 1; form <= 2; ++form) {
            for (int page0 = 0; page0 < 3; ++page0) {
                for (int index0 = 0; index0 < 3; ++index0) {
                    int page = page0, index = index0;
                    // Reference walk: each step takes the first entry in file order that matches
                    // the form, page and index, and it takes no more steps than there are entries.
                    // This bound also ends cycles. entries() hold the same 0-based values that
                    // Convert uses.
                    for (size_t step = 0; step < t.entries().size(); ++step) {
                        const KonvEntry* hit = nullptr;
                        for (const KonvEntry& e : t.entries())
                            if (!hit && e.formular == form && e.alteSeite == page &&
                                e.alterIndex == index && Cp1252EqualNoCase(e.satzName, "Bay"))
                                hit = &e;
                        if (!hit)
                            break;
                        page = hit->neueSeite;
                        index = hit->neuerIndex;
                    }
                    int p = page0, i = index0;
                    t.Convert("Bay", form, p, i);
                    ASSERT_EQ(std::make_pair(p, i), std::make_pair(page, index))
                        << bytes << form << "/" << page0 << "/" << index0;
                }
                // HasPage must be true exactly when some entry with that old page belongs to the
                // set, whatever its form.
                bool any = false;
                for (const KonvEntry& e : t.entries())
                    any = any || (e.alteSeite == page0 && Cp1252EqualNoCase(e.satzName, "BAY"));
                EXPECT_EQ(t.HasPage("BAY", page0), any);
            }
        }
    }
}

TEST(KonvTab, SixtyThousandEntriesConvertQuickly) {
    // 1.3 MB of entries (one long chain on page 1, every index of pages 2
    // to 7 moved once), and a place looked up for each.
    std::string bytes;
    // Chain records move page 1 index i to i + 1 for i from 1 to 9998, so 0-based 0/0 walks 9998
    // steps to 0/9998. Pages 2 to 7 add 6 × 8334 = 50004 records, giving 60002 in all, or
    // 1,260,042 bytes.
    for (int i = 1; i < 9999; ++i)
        bytes += KonvRecord("BAY", 1, 1, i, 1, i + 1);
    for (int page = 2; page <= 7; ++page)
        for (int i = 1; i <= 8334; ++i)
            bytes += KonvRecord("BAY", 1, page, i, page + 20, i);
    // Only the reading and the look-ups are timed: a walk over the whole
    // table per look-up takes minutes here, the index a second or two.
    TKonvertTab t;
    std::vector<std::pair<int, int>> moved;
    // Reserved before the clock starts, so that growing the vector stays out of the measured time.
    moved.reserve(6 * 8334);
    auto start = std::chrono::steady_clock::now();
    t.Parse(bytes);
    int page = 0, index = 0;
    t.Convert("BAY", 1, page, index); // walks the whole chain
    // 0-based page p0 is file page p0 + 1. It is moved to file page p0 + 21 and comes back as p0 +
    // 20 with the same index.
    for (int p0 = 1; p0 < 7; ++p0) {
        for (int i0 = 0; i0 < 8334; ++i0) {
            int p = p0, i = i0;
            t.Convert("BAY", 1, p, i);
            moved.emplace_back(p, i);
        }
    }
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, std::chrono::seconds(20));
    ASSERT_GT(t.count(), 59000u);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(index, 9998);
    size_t k = 0;
    for (int p0 = 1; p0 < 7; ++p0) {
        EXPECT_TRUE(t.HasPage("BAY", p0));
        for (int i0 = 0; i0 < 8334; ++i0, ++k)
            ASSERT_EQ(moved[k], std::make_pair(p0 + 20, i0));
    }
}

TEST(LawLinks, PointInsideActiveArea) {
    // The columns of a link line are: text at 8, context at 36, the two values that LinkAt matches
    // at 46 and 50, then x at 53, y at 58 and the reference width at 63.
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
    // The test pins the edges of the area: points 10 to the left and 6 above still hit, while 10
    // to the right or 6 below miss.
    EXPECT_EQ(t.LinkAt(12, 2, 590, 794, 1200), 1234);         // left/top edge inside
    EXPECT_EQ(t.LinkAt(12, 2, 610, 800, 1200), std::nullopt); // right edge outside
    EXPECT_EQ(t.LinkAt(12, 2, 600, 806, 1200), std::nullopt); // bottom edge outside
    EXPECT_EQ(t.LinkAt(12, 3, 600, 800, 1200), std::nullopt);
}

TEST(CatalogueFuzz, ReaderNeverCrashes) {
    std::vector<std::string> corpus = {"Berechnungen\r\n12 1 0 0 0 0 0 0 0 0 0 "
                                       "|Baubeschreibung|x\r\n3 0 1 1 1 1 2 3 4 5 1 |A|b\r\n",
                                       "1 0\n|||\n499 1 2 3 4 5 6 7 8 9 10 |t|r"};
    // RunFuzz gets the corpus and a count of 2000. Each input goes through line splitting at the
    // 1000 limit, catalogue line parsing, one table parse with a single conversion, and a law-link
    // parse with a single lookup. All results are discarded, so only a crash fails the test.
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
