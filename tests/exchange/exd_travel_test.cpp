// What travels through an EXD file comes back as it was: long values, fields
// whose master-data link is switched off, and no survey ident numbers; what
// the format cannot carry is named before it changes.
#include "exchange/exd.h"
#include "exchange/exd_fixture.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "catalogue/feldpos.h"
#include "formula/numbersettings.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace plavoro;

namespace {

// A field-position line with a master-data number.
std::string StammLine(int form, int page, int index, char kind, int stamm) {
    // Builds one fixed-width position line from ten numbers and a kind letter; for example
    // StammLine(20, 1, 2, 'a', 6) gives "20010002010002000014a0400060002" plus CRLF, which is 33
    // bytes, well inside the 64-byte buffer. The master-data number sits in the three digits after
    // the 040.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02i%02i%04i%04i%04i%04i%c%03i%03i%04i\r\n", form, page, index,
                  100, 100 + 50 * index, 14, kind, 40, stamm, index);
    return buf;
}

class ExdTravel : public ::testing::Test {
protected:
    void SetUp() override {
        // The standard exchange form set is written first, and the two writes below replace its
        // form list and position file. Form 20 then has four fields on page 1, and field 3 carries
        // master number 0.
        fs = test::WriteExchangeFormSet(home);
        // Form 20: a kind "A" field of master datum 5, a plain field of master
        // datum 6, a free field and a field of master datum 7.
        home.write("FORMULAR/9.80/FKORRBAY.SEQ", "1 0 0 0 0 0 0 0 0 0 0 |Bauantrag|\r\n"
                                                 "5 0 0 0 0 0 0 0 0 0 0 |Lageplan|\r\n"
                                                 "20 0 0 0 0 0 0 0 0 0 0 |Stammtest|\r\n"
                                                 "99 1 0 0 0 0 0 0 0 0 0 |Stammdaten|\r\n");
        home.write("FORMULAR/9.80/FRAGEBAY.pos",
                   test::PosLine(99, 1, 1, 'a', 1) + test::PosLine(1, 1, 1, 'a', 1) +
                       test::PosLine(5, 1, 1, 'a', 1) + StammLine(20, 1, 1, 'A', 5) +
                       StammLine(20, 1, 2, 'a', 6) + StammLine(20, 1, 3, 'a', 0) +
                       StammLine(20, 1, 4, 'a', 7));
        // The form set is published through the shared application state, so the helpers below
        // find the same layouts.
        App().formSetFolder = fs;
    }
    std::unique_ptr<Projekt> Project(const std::string& name,
                                     const std::vector<std::pair<int, int>>& forms) {
        // Each project lives under the temporary home and uses this fixture's form set; every pair
        // names a form to create.
        return test::ExchangeProject(home.path() + "/", fs, name, forms);
    }
    // Asks for every form the export offers, together with the master data, so a test checks the
    // whole file.
    ExportRequest All(const Projekt& p) {
        ExportRequest rq;
        rq.stamm = true;
        for (const ExportChoice& c : ExportChoices(p))
            rq.positions.push_back(c.position);
        return rq;
    }
    // Imports every block of the file, in file order, with master data switched on. Each call
    // scans the layouts afresh.
    ImportResult ImportAll(Projekt& p, const ExdFile& f, Prompter* pr = nullptr) {
        std::vector<int> blocks;
        for (size_t i = 0; i < f.blocks.size(); ++i)
            blocks.push_back(static_cast<int>(i));
        return ImportData(p, f, true, blocks, ScanSource(fs, "BAY", nullptr), pr);
    }
    // The index is 1-based, so Rec(p, 1, 3) is the third field on page 1 of the form at position
    // 1.
    FeldArray& Rec(Projekt& p, int pos, int index) {
        return p.FindForm(pos)->Page(1)->felder[static_cast<size_t>(index - 1)];
    }
    test::TempDir home;
    std::string fs;
    // These are default number settings; BuildExd needs them to write values.
    NumberSettings ns;
};

} // namespace

TEST_F(ExdTravel, WhatIsExportedIsImported) {
    auto src = Project("Quelle", {{0, 1}, {0, 5}});
    // As long as a project can keep a value; and one above that.
    const std::string longest(kMaxExdValue, '\xE4');
    ASSERT_TRUE(src->SetFieldValue(1, 1, 0, longest));
    ASSERT_TRUE(src->SetStammValue(9, longest));
    // 70000 bytes is above kMaxExdValue, so this value cannot travel whole; the import later finds
    // only its first kMaxExdValue bytes.
    ASSERT_TRUE(src->SetFieldValue(2, 1, 0, std::string(70000, 'x')));
    FixedPrompter pr;
    const std::string bytes = BuildExd(*src, All(*src), ns, &pr);
    // Exactly one question comes up, and it names the over-long field. The value at the limit
    // raises none, and neither does the master datum.
    ASSERT_EQ(pr.asked.size(), 1u);
    EXPECT_NE(pr.asked[0].text.find("Formular 2 (Lageplan), Seite 1, Feld 1"), std::string::npos)
        << pr.asked[0].text;

    auto dst = Project("Ziel", {});
    FixedPrompter quiet;
    ImportResult r = ImportAll(*dst, ReadExd(bytes), &quiet);
    ASSERT_TRUE(r.complete) << r.badLine;
    EXPECT_TRUE(quiet.asked.empty());
    // Both forms are added to the empty project, at positions 1 and 2.
    ASSERT_EQ(r.added, (std::vector<int>{1, 2}));
    EXPECT_EQ(dst->FieldValue(1, 1, 0), longest);
    EXPECT_EQ(dst->StammValue(9), longest);
    EXPECT_EQ(dst->FieldValue(2, 1, 0), std::string(kMaxExdValue, 'x'));
}

TEST_F(ExdTravel, AFieldWithItsLinkSwitchedOffKeepsItsOwnValue) {
    auto src = Project("Quelle", {{0, 20}});
    ASSERT_TRUE(src->SetStammValue(5, "Stamm f\xFCnf"));
    ASSERT_TRUE(src->SetStammValue(6, "Stamm sechs"));
    ASSERT_TRUE(src->SetStammValue(7, "Stamm sieben"));
    // Field 1 is the kind "A" field from SetUp. It has feldMarke 1, unlike the plain linked field
    // 2.
    ASSERT_EQ(Rec(*src, 1, 1).feldMarke, 1);
    for (int i : {1, 2}) {
        // stammAus set to 1 switches off the master-data link, so the field's own value is what
        // gets exported.
        Rec(*src, 1, i).stammAus = 1;
        ASSERT_TRUE(src->SetFieldValue(1, 1, i - 1, "eigen " + std::to_string(i) + " \xDF"));
    }
    ASSERT_TRUE(src->SetFieldValue(1, 1, 2, "frei"));
    // A linked field shows its master datum; a value hidden behind it stays home.
    ASSERT_TRUE(src->SetFieldValue(1, 1, 3, "versteckt"));

    const std::string bytes = BuildExd(*src, All(*src), ns, nullptr);
    // The own value of a field whose link is off is written as page 01, field 001, followed by the
    // value.
    EXPECT_NE(bytes.find("\n01 001 eigen 1 \xDF\n"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("\n01 002 eigen 2 \xDF\n"), std::string::npos);
    EXPECT_EQ(bytes.find("versteckt"), std::string::npos);

    auto dst = Project("Ziel", {});
    ASSERT_TRUE(ImportAll(*dst, ReadExd(bytes)).complete);
    // The project reports two forms after importing the single form 20.
    ASSERT_EQ(dst->formCount(), 2);
    for (int i : {1, 2}) {
        EXPECT_EQ(Rec(*dst, 1, i).wert, "eigen " + std::to_string(i) + " \xDF");
        EXPECT_EQ(Rec(*dst, 1, i).stammAus, 1);
    }
    EXPECT_EQ(Rec(*dst, 1, 3).wert, "frei");
    EXPECT_EQ(Rec(*dst, 1, 3).stammAus, 0);
    // Field 4 arrives empty and still linked: its hidden value was never in the file.
    EXPECT_EQ(Rec(*dst, 1, 4).wert, "");
    EXPECT_EQ(Rec(*dst, 1, 4).stammAus, 0);
    EXPECT_EQ(dst->StammValue(5), "Stamm f\xFCnf");
}

TEST_F(ExdTravel, TheExportNamesValuesWhoseCharactersChange) {
    auto src = Project("Quelle", {{0, 1}});
    // This byte is the one the dialog test's export writes for a line break inside a value, so a
    // value that already holds it cannot come back unchanged.
    ASSERT_TRUE(src->SetFieldValue(1, 1, 0, "\x8Akoda"));
    ASSERT_TRUE(src->SetStammValue(4, "Ka\x8A"));
    FixedPrompter pr;
    BuildExd(*src, All(*src), ns, &pr);
    // Both the field value and master datum 4 are named in one question.
    ASSERT_EQ(pr.asked.size(), 1u);
    EXPECT_EQ(pr.asked[0].caption, "A C H T U N G !");
    const std::string& t = pr.asked[0].text;
    EXPECT_NE(t.find("\"\x8A\""), std::string::npos) << t;
    EXPECT_NE(t.find("Stammdaten Nr. 4"), std::string::npos) << t;
    EXPECT_NE(t.find("Formular 1 (Bauantrag), Seite 1, Feld 1"), std::string::npos) << t;
    // Values without such characters go without a word.
    FixedPrompter none;
    ASSERT_TRUE(src->SetFieldValue(1, 1, 0,
                                   "Stra\xDF"
                                   "e"));
    ASSERT_TRUE(src->SetStammValue(4, "M\xFCller"));
    BuildExd(*src, All(*src), ns, &none);
    EXPECT_TRUE(none.asked.empty());
}

TEST_F(ExdTravel, AnImportedFormGetsNoIdentNumberFromTheFile) {
    auto dst = Project("Ziel", {});
    // The first block's header carries a survey ident text after its form number; the second
    // carries an ordinary remark.
    const ExdFile f = ReadExd("BAY\nVERSION 9.83\nx\n"
                              "Formularanfang   0   5 Identifikations-Nr. 0001-234568\n"
                              "01 001 a\nFormularende\n"
                              "Formularanfang   0   5 Garage\nFormularende\n");
    ImportResult r = ImportAll(*dst, f);
    ASSERT_EQ(r.added, (std::vector<int>{1, 2}));
    EXPECT_EQ(dst->FindForm(1)->bemerkung, "");
    // The imported form has no remark, and wert32 stays at -1.
    EXPECT_EQ(dst->FindForm(1)->wert32, -1);
    EXPECT_EQ(dst->FindForm(2)->bemerkung, "Garage");
}

TEST_F(ExdTravel, AnExportedSurveyFormCarriesNoIdentText) {
    auto src = Project("Quelle", {{0, 5}, {0, 1}});
    src->FindForm(1)->bemerkung = "Identifikations-Nr. 0001-234568";
    // wert32 holds the ident number as a plain number.
    src->FindForm(1)->wert32 = 1234568;
    src->FindForm(2)->bemerkung = "Garage";
    const std::string bytes = BuildExd(*src, All(*src), ns, nullptr);
    EXPECT_EQ(bytes.find("Identifikations-Nr."), std::string::npos) << bytes;
    // The ident form's header ends right after its form number, while an ordinary remark still
    // follows the number.
    EXPECT_NE(bytes.find("\nFormularanfang   0   5\n"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("\nFormularanfang   0   1 Garage\n"), std::string::npos) << bytes;
}
