// Form descriptions: what the builder makes of them and what it refuses.
#include "catalogue/catalogue.h"
#include "catalogue/feldpos.h"
#include "catalogue/konvtab.h"
#include "common/fuzz.h"
#include "common/testutil.h"
#include "formset/formset.h"
#include "platform/fsutil.h"

#include <gtest/gtest.h>

using namespace plavoro;
using namespace plavoro::formset;

namespace {

// Expects exactly one form. It returns an empty FormDesc when none was parsed, so the caller's
// size assertions fail instead of indexing an empty vector.
FormDesc One(const std::string& text) {
    std::vector<FormDesc> forms = ParseForms(text, "t.form");
    EXPECT_EQ(forms.size(), 1u);
    return forms.empty() ? FormDesc{} : forms[0];
}

// Where a field of the written line prints, by the page renderer's rules,
// on a margin box of exactly one device pixel per layout unit.
struct Printed {
    double x, y, w, h;
};
// Repeats the renderer arithmetic on device pixels, then maps the rectangle through FrameFor into
// window units, so it can be compared with the box in the description.
Printed PrintedRect(const FeldDef& d, bool landscape) {
    const double W = landscape ? 3136 : 2224, H = landscape ? 2229 : 3343;
    bool number = d.art == 1 || d.art == 2 || d.art == 9 || d.art == 10;
    int x = d.x - (number ? 20 : d.art == 11 ? 11 : 0);
    double xp = (x - 134 + (landscape ? 110 : 0)) * W / 2224;
    double yp = (d.y - 58 + (landscape ? -113 : 4)) * H / 3343;
    double w = (d.breite * 3 + 3) * W / 2368;
    int h0 = d.art == 3 ? d.hoehe : static_cast<int>(d.hoehe * 1.24);
    double h = h0 * 3 * H / 3494;
    if (landscape) {
        xp = xp * 100 / 141;
        w = w * 100 / 141;
        yp *= 1.5;
        h *= 1.5;
    }
    const PageFrame fr = FrameFor(landscape);
    // Back into window units of the page image.
    return {fr.orgX + xp * fr.extX / W, fr.orgY + yp * fr.extY / H, w * fr.extX / W,
            h * fr.extY / H};
}

FeldDef ReadBack(const FormDesc& f, const FieldDesc& d) {
    std::string line = PosLine(f.number, 1, 1, d);
    FeldDef def;
    int form = 0;
    EXPECT_TRUE(ParseFeldDefLine(line, line.size(), {}, form, def));
    EXPECT_EQ(form, f.number);
    return def;
}

} // namespace

// Every kind of field, in a box drawn on the page, prints inside that box.
TEST(FormDescription, FieldsPrintInsideTheBoxDrawnForThem) {
    for (bool landscape : {false, true}) {
        for (char kind : std::string("aAbnNgGxXydDtTiIeEfFs")) {
            SCOPED_TRACE(std::string("kind ") + kind + (landscape ? " landscape" : " portrait"));
            std::string k(1, kind);
            std::string text =
                "form 3\n" + std::string(landscape ? "landscape\n" : "") + "page 1\n";
            // Checkbox kinds x, X and y are written with the check command; all other kinds become
            // a cell with a master-data number of 15.
            if (kind == 'x' || kind == 'X' || kind == 'y')
                text += "check 20 40 \"Label\" " + k + "\n";
            else
                text += "cell 20 40 50 8 \"Label\" " + k + " stamm=15\n";
            FormDesc f = One(text);
            ASSERT_EQ(f.pages.size(), 1u);
            ASSERT_EQ(f.pages[0].fields.size(), 1u);
            const FieldDesc& d = f.pages[0].fields[0];
            FeldDef def = ReadBack(f, d);
            Printed p = PrintedRect(def, landscape);
            const Box& box = d.area;
            // One unit of slack on each side absorbs the rounding of the scaled arithmetic.
            EXPECT_GE(p.x, box.x - 1);
            EXPECT_GE(p.y, box.y - 1);
            if (kind == 'x' || kind == 'X' || kind == 'y') {
                // The cross covers 0.6 of the width, a little inside the text rectangle.
                EXPECT_LE(p.x + 0.6 * p.w, box.right() + 1);
                EXPECT_LE(p.y + p.h, box.bottom() + 6);
            } else {
                EXPECT_LE(p.x + p.w, box.right() + 1);
                EXPECT_LE(p.y + p.h, box.bottom() + 1);
                // and uses most of it
                EXPECT_GT(p.w, box.w * 0.8);
            }
        }
    }
}

TEST(FormDescription, LinesCarryTheOptionalColumnsOnlyWhenNeeded) {
    FormDesc f = One("form 7\npage 1\n"
                     "cell 10 30 60 8 \"a\" a\n"
                     "cell 10 40 60 8 \"b\" a group=2.3\n"
                     "cell 10 50 60 8 \"c\" a ref=1.1\n"
                     "cell 10 60 60 8 \"d\" N stamm=24 group=2.4 comp=4 index=17\n");
    ASSERT_EQ(f.pages[0].fields.size(), 4u);
    std::vector<std::string> lines;
    int n = 0;
    for (const FieldDesc& d : f.pages[0].fields)
        lines.push_back(PosLine(7, 1, ++n, d));
    // A plain line is 31 characters plus CR LF. Group brings it to 35, ref to 41 and the fully
    // tagged fourth line to 43, so optional columns are written only as far as the last one in
    // use.
    EXPECT_EQ(lines[0].size(), 31u + 2);
    EXPECT_EQ(lines[1].size(), 35u + 2);
    EXPECT_EQ(lines[2].size(), 41u + 2);
    EXPECT_EQ(lines[3].size(), 43u + 2);
    EXPECT_EQ(lines[0].substr(31), "\r\n");

    PositionFormular pf;
    std::string file = lines[0] + lines[1] + lines[2] + lines[3];
    ASSERT_TRUE(ParseLayout(pf, file, "BAY", 7, {}, nullptr));
    ASSERT_EQ(pf.count(), 4);
    // Defaults for absent columns: group 0, reference page -1 and address part -2.
    EXPECT_EQ(pf[0].gruppe, 0);
    EXPECT_EQ(pf[0].refSeite, -1);
    EXPECT_EQ(pf[0].adressTeil, -2);
    EXPECT_EQ(pf[1].gruppe, 2);
    EXPECT_EQ(pf[1].gruppenPos, 3);
    EXPECT_EQ(pf[2].refSeite, 1);
    EXPECT_EQ(pf[2].refFeld, 1);
    // Kind N reads back as art 1 with pflicht set. comp=4 reads back as address part 3, and nummer
    // is the running number passed to PosLine.
    EXPECT_EQ(pf[3].art, 1);
    EXPECT_EQ(pf[3].pflicht, 1);
    EXPECT_EQ(pf[3].stammNr, 24);
    EXPECT_EQ(pf[3].wertIndex, 17);
    EXPECT_EQ(pf[3].adressTeil, 3);
    EXPECT_EQ(pf[3].nummer, 4);
    // Value indexes without an explicit one run 1, 2, 3 in file order.
    EXPECT_EQ(pf[0].wertIndex, 1);
    EXPECT_EQ(pf[2].wertIndex, 3);
}

TEST(FormDescription, CatalogueLineReadsBackWithItsSwitches) {
    FormDesc f = One("form 12\ntitle Baubeschreibung %s\nremark Konstruktion Ma\xC3\x9F"
                     "e\n"
                     "hidden\nnarrow\nlandscape\nnumalign\ncatalogue 1 2 3 4 5 1\npage 1\n");
    std::string line = CatalogueLine(f, f.title);
    int number = 0;
    TFormName e;
    // The trailing CR LF is cut off before parsing. The UTF-8 remark in the description must come
    // back as a single byte per character.
    ASSERT_TRUE(ParseCatalogueLine(line.substr(0, line.size() - 2), number, e));
    EXPECT_EQ(number, 12);
    EXPECT_EQ(e.title, "Baubeschreibung %s");
    EXPECT_EQ(e.remark, "Konstruktion Ma\xDF"
                        "e");
    EXPECT_EQ(e.hidden, 1);
    EXPECT_EQ(e.checkboxStyle, 1);
    EXPECT_EQ(e.landscape, 1);
    EXPECT_EQ(e.numberAlign, 1);
    // "catalogue 1 2 3 4 5 1" fills flagB, byteC to byteF and flagG in that order.
    EXPECT_EQ(e.flagB, 1);
    EXPECT_EQ(e.byteC, 2);
    EXPECT_EQ(e.byteF, 5);
    EXPECT_EQ(e.flagG, 1);
}

TEST(FormDescription, RepeatAndIncludeExpand) {
    test::TempDir t;
    t.write("part.inc", "cell 2 30 60 8 \"Teil\" a\n");
    std::string path =
        t.write("f.form", "form 1\npage 1\nrepeat 3 0 10\ntext 2 {i}0 8 \"Zeile {i}\"\n"
                          "field n 100 20 30 8\nend\ninclude \"part.inc\"\n");
    std::vector<FormDesc> forms = ParseForms(test::ReadAll(path), path);
    ASSERT_EQ(forms.size(), 1u);
    const PageDesc& p = forms[0].pages[0];
    // Three fields come from the repeat and the fourth comes from the included file, which is why
    // fields[3] has kind 'a'.
    ASSERT_EQ(p.fields.size(), 4u);
    EXPECT_EQ(p.fields[1].y - p.fields[0].y, 118); // 10 mm
    EXPECT_EQ(p.fields[3].kind, 'a');
    int texts = 0;
    for (const DrawOp& op : p.ops)
        if (op.kind == DrawOp::Text && op.text.rfind("Zeile ", 0) == 0)
            ++texts;
    EXPECT_EQ(texts, 3);
}

// Refused descriptions name the file and the line.
TEST(FormDescription, RefusesFaultsWithFileAndLine) {
    // Each case gives a faulty text, the line the error must name and a fragment of its message.
    struct Case {
        const char* text;
        int line;
        const char* message;
    } cases[] = {
        {"form 1\npage 1\ncell 10 10 40 8 \"x\" q\n", 3, "unknown kind letter"},
        {"form 1\npage 1\ncell 10 10 40 8 \"x\" a\ncell 180 10 40 8 \"x\" a\n", 4,
         "outside the page"},
        {"form 1\npage 1\nfield a 10 290 40 8\n", 3, "outside the page"},
        {"form 1\nlandscape\npage 1\nfield a 250 10 40 8\n", 4, "outside the page"},
        {"form 1\npage 1\ncell 10 10 40 8 \"x\" a\n\ncell 10 20 40 8 \"y\" a index=1\n", 5,
         "duplicate value index"},
        {"form 1\npage 1\ncell 10 10 40 3 \"x\" n\n", 3, "does not fit"},
        {"form 1\npage 1\nrepeat 2 0 5\ntext 1 1 8 \"a\"\n", 3, "without \"end\""},
        {"form 1\npage 1\nframe 1 2 3 4\n", 3, "unknown command"},
        {"form 1\npage 2\n", 2, "numbered 1, 2, 3"},
        {"form 1\npage 1\ncell 10 10 40 8 \"x\" a ref=1.nobody\n", 3, "no field with id"},
        {"form 1\npage 1\ncell 10 10 40 8 \"x\" a ref=1.7\n", 3, "no field uses"},
        {"form 100\n", 1, "between 1 and 99"},
        {"page 1\n", 1, "\"form\" expected first"},
        {"form 1\npage 1\ncell 10 10 40 8 \"x\" a stamm=601\n", 3, "master-data number"},
        {"form 1\npage 1\ntext 10 abc 8 \"x\"\n", 3, "number expected"},
        {"form 1\n\n", 1, "has no page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ParseForms(c.text, "set/f.form");
            ADD_FAILURE() << "accepted";
        } catch (const DescError& e) {
            EXPECT_EQ(e.file, "set/f.form");
            EXPECT_EQ(e.line, c.line);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            // The message must start with "file:line: ".
            EXPECT_EQ(std::string(e.what()).rfind("set/f.form:" + std::to_string(c.line) + ": ", 0),
                      0u);
        }
    }
}

// The program itself refuses a faulty description: one error line naming
// the file and line, a non-zero exit, no form set left behind.
TEST(FormsetProgram, RefusesAFaultyDescription) {
    test::TempDir t;
    t.write("src/A01/set.txt", "title Berechnungen\n");
    t.write("src/A01/01-x.form",
            "form 1\ntitle X\npage 1\ncell 10 10 40 8 \"a\" a\ncell 10 20 40 8 \"b\" a index=1\n");
    std::string out, err;
    int rc = test::RunProgram(PLAVORO_FORMSET_EXE, {"build", t.file("src"), t.file("out/FORMULAR")},
                              &out, &err);
    // A duplicate value index must stop the build with exactly one line on stderr and a non-zero
    // exit.
    EXPECT_NE(rc, 0);
    EXPECT_NE(err.find("01-x.form:5: duplicate value index 1"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);

    // After the fault is corrected, the same command must succeed and write the position and
    // catalogue files.
    t.write("src/A01/01-x.form", "form 1\ntitle X\npage 1\ncell 10 10 40 8 \"a\" a\n");
    rc = test::RunProgram(PLAVORO_FORMSET_EXE, {"build", t.file("src"), t.file("out/FORMULAR")},
                          &out, &err);
    EXPECT_EQ(rc, 0) << err;
    EXPECT_NE(test::ReadAll(t.file("out/FORMULAR/9.80/FRAGEA01.pos")).find("\n01010001"),
              std::string::npos);
    EXPECT_NE(test::ReadAll(t.file("out/FORMULAR/9.80/FKORRA01.SEQ")).find("|X|"),
              std::string::npos);
}

TEST(FormsetBuild, ConversionTableMovesOnlyTaggedFieldsAndRefusesCollisions) {
    test::TempDir t;
    t.write("src/LAND/set.txt", "title Landesspezifische Formulare\n");
    t.write("src/LAND/01.form",
            "form 1\ntitle B\npage 1\ncell 10 10 40 8 \"a\" a\n"
            "cell 10 20 40 8 \"k\" f id=k index=30\npage 2\ncell 10 10 40 8 \"b\" a\n");
    t.write("src/9.70/LAND/01.form",
            "form 1\ntitle B\npage 1\ncell 10 10 40 8 \"a\" a\n"
            "page 2\ncell 10 10 40 8 \"b\" a\ncell 10 20 40 8 \"k\" f id=k index=20\n");
    Build(t.file("src"), t.file("out"), t.file("help"));
    TKonvertTab tab;
    ASSERT_TRUE(tab.Load(t.file("out/9.80"), nullptr));
    // Field k moves from page 2, index 20 to page 1, index 30. That single move is written once
    // per state, which gives 16 entries.
    ASSERT_EQ(tab.count(), 16u); // one move, every state
    int page = 1, index = 19;    // 0-based: page 2, index 20
    tab.Convert("HES", 1, page, index);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(index, 29);
    // A place the table does not list passes through Convert unchanged.
    page = 0, index = 0;
    tab.Convert("HES", 1, page, index);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(FileExists(t.file("out/9.70/F0102BAY.ORV")));

    // Moving onto a place the older form still uses is refused.
    t.write("src/9.70/LAND/01.form",
            "form 1\ntitle B\npage 1\ncell 10 10 40 8 \"a\" a\n"
            "cell 10 20 40 8 \"x\" a index=30\n"
            "page 2\ncell 10 10 40 8 \"b\" a\ncell 10 20 40 8 \"k\" f id=k index=20\n");
    EXPECT_THROW(Build(t.file("src"), t.file("out"), t.file("help")), DescError);
}

TEST(FormsetBuild, HouseFileOutlineMustBeReadableByTheHouseFile) {
    test::TempDir t;
    t.write("src/A08/set.txt", "title Hausakte\n");
    // Form 3 after form 1 leaves a gap in the outline, and the second text uses an outline digit
    // of 12. Both are refused.
    t.write("src/A08/o.form", "form 1\ncatalogue 0 1 0 0 0 0\npage 1\ncell 10 10 40 8 \"a\" a\n"
                              "form 3\ncatalogue 0 1 1 0 0 0\npage 1\ncell 10 10 40 8 \"a\" a\n");
    EXPECT_THROW(Build(t.file("src"), t.file("out"), t.file("help")), DescError);
    t.write("src/A08/o.form", "form 1\ncatalogue 0 1 0 0 0 0\npage 1\ncell 10 10 40 8 \"a\" a\n"
                              "form 2\ncatalogue 0 1 12 0 0 0\npage 1\ncell 10 10 40 8 \"a\" a\n");
    EXPECT_THROW(Build(t.file("src"), t.file("out"), t.file("help")), DescError);
}

// Descriptions are outside input of the builder: damaged ones are refused
// with a description error, never with a crash.
TEST(FormDescription, DamagedDescriptionsAreRefusedCleanly) {
    std::vector<std::string> corpus = {
        "form 1\ntitle T\nnarrow\npage 1\nheader \"T\" \"S\"\nsection 30 \"1.\"\n"
        "cell 2 40 60 8 \"a\" A stamm=10 group=1.1 id=n\ncheck 4 50 \"c\" y\n"
        "repeat 3 0 8\nfield n 100 60 40 8\nend\npage 2\ncell 2 40 60 8 \"r\" a ref=1.n\n"
        "law 10 10 \"Gesetz\" 100\npara 2 200 100 8 \"lang und breit\"\npoly 1 1 5 5 9 1\n"
        "rect 2 2 10 10 pen=3 fill=200\nline 1 1 20 20 4\n",
    };
    int refused = 0;
    // Three thousand variants of the seed are parsed and rendered. Only DescError is caught, so
    // any other exception escapes and fails the test.
    test::RunFuzz(corpus, 3000, [&](const std::string& text) {
        try {
            for (const FormDesc& f : ParseForms(text, "f.form"))
                for (const PageDesc& p : f.pages)
                    PageMetafile(f, p, "Bayern", "BAY");
        } catch (const DescError&) {
            ++refused;
        }
    });
    EXPECT_GT(refused, 0);
}

// A rebuild takes away the files of forms that are no longer described and
// leaves everything else in the folder alone.
TEST(FormsetBuild, RebuildRemovesFilesOfFormsNoLongerDescribed) {
    test::TempDir t;
    t.write("src/A02/set.txt", "title Vertr\xC3\xA4ge\n");
    t.write("src/A02/01.form", "form 1\ntitle V\npage 1\ncell 10 10 40 8 \"a\" a\n");
    t.write("src/A02/02.form", "form 2\ntitle W\npage 1\ncell 10 10 40 8 \"a\" a\npage 2\n"
                               "cell 10 10 40 8 \"b\" a\n");
    // The first build writes a file for page 2 of form 2.
    Build(t.file("src"), t.file("out"), t.file("help"));
    EXPECT_TRUE(FileExists(t.file("out/9.80/F0202A02.ORV")));
    t.write("out/9.80/notes.txt", "mine");
    t.write("src/A02/02.form", "form 2\ntitle W\npage 1\ncell 10 10 40 8 \"a\" a\n");
    // After form 2 shrinks to one page, the rebuild removes its page-2 file but leaves the
    // unrelated notes.txt alone.
    Build(t.file("src"), t.file("out"), t.file("help"));
    EXPECT_TRUE(FileExists(t.file("out/9.80/F0201A02.ORV")));
    EXPECT_FALSE(FileExists(t.file("out/9.80/F0202A02.ORV")));
    EXPECT_TRUE(FileExists(t.file("out/9.80/notes.txt")));
    // The UTF-8 set title must be written at the head of the catalogue file in single-byte form,
    // followed by CR LF.
    EXPECT_EQ(test::ReadAll(t.file("out/9.80/FKORRA02.SEQ")).substr(0, 10), "Vertr\xE4ge\r\n");
}
