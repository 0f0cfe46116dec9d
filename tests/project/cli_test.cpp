/*
 * Runs plavoro-cli as a child process against the small form folder that FormFolder builds, and
 * checks its JSON output and its error text. The commands covered are creating projects and
 * templates, adding forms, setting fields, dumping, resaving, converting older versions, and
 * reading the catalogue and field definitions. One test also dumps what the library itself added
 * to a page. Each test builds its own Cli and TempDir, so no state carries from one test to the
 * next.
 */
#include "appcore/prompt.h"
#include "common/testutil.h"
#include "platform/fsutil.h"
#include "project/fixture.h"
#include "project/projectfile.h"
#include "project/projekt.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

using namespace plavoro;
using namespace plavoro::test;

namespace {
// Only set 9.80 is installed unless a test adds more folders. Runs get no environment list.
struct Cli {
    FormFolder home;
    Cli() { home.AddSet("9.80"); }
    int Run(std::vector<std::string> args, QJsonObject* json = nullptr,
            std::string* err = nullptr) {
        // Putting --home first makes each run read only this fixture's form folder. Stdout is
        // parsed as one JSON object; output that does not parse gives an empty object, whose
        // fields then read as 0 or "".
        args.insert(args.begin(), {"--home", home.dir.path()});
        std::string out, e;
        int rc = RunProgram(CliPath(), args, &out, &e);
        if (json)
            *json = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
        if (err)
            *err = e;
        return rc;
    }
};
} // namespace

TEST(ProjectCli, NewAddFormSetDumpResave) {
    Cli cli;
    TempDir d;
    QJsonObject o;
    std::string err;
    ASSERT_EQ(cli.Run({"new", "--state", "BAY", "--name", "Haus", "--dir", d.path()}, &o, &err), 0)
        << err;
    std::string file = d.path() + "/Haus.PRJ";
    // A new project starts with one form, the master-data form 99, which the dump below shows at
    // position 0 with two pages.
    EXPECT_EQ(o["forms"].toInt(), 1);
    ASSERT_TRUE(FileExists(file));

    ASSERT_EQ(cli.Run({"add-form", file, "--set", "1", "--number", "3"}, &o, &err), 0) << err;
    // Set 1, form 3 comes from FRAGEA01.pos, which has one page, and lands after the master data
    // at position 1.
    EXPECT_EQ(o["position"].toInt(), 1);
    EXPECT_EQ(o["pages"].toInt(), 1);
    ASSERT_EQ(cli.Run({"set", file, "--stamm", "5", "M\xC3\xBCller"}, &o, &err), 0) << err;
    ASSERT_EQ(cli.Run({"set", file, "--form", "1", "--page", "1", "--index", "3", "abc"}, &o, &err),
              0)
        << err;
    // Form 3, page 1 has value indexes 1 to 3 only, so index 4 is refused with "no field". Form 77
    // is not in set 1's catalogue, so it is refused too.
    EXPECT_NE(
        cli.Run({"set", file, "--form", "1", "--page", "1", "--index", "4", "x"}, nullptr, &err),
        0);
    EXPECT_NE(err.find("no field"), std::string::npos);
    EXPECT_NE(cli.Run({"add-form", file, "--set", "1", "--number", "77"}, nullptr, &err), 0);

    ASSERT_EQ(cli.Run({"dump", file}, &o, &err), 0) << err;
    EXPECT_EQ(o["name"].toString(), "Haus");
    EXPECT_EQ(o["state"].toString(), "BAY");
    // The dump reports 9.83, not the 9.80 of the set folder.
    EXPECT_EQ(o["version"].toString(), "9.83");
    EXPECT_EQ(o["stamm"].toObject()["5"].toString(), QString::fromUtf8("M\xC3\xBCller"));
    QJsonArray forms = o["forms"].toArray();
    ASSERT_EQ(forms.size(), 2);
    EXPECT_EQ(forms[0].toObject()["number"].toInt(), 99);
    EXPECT_EQ(forms[0].toObject()["pages"].toArray().size(), 2);
    QJsonObject f1 = forms[1].toObject();
    EXPECT_EQ(f1["set"].toInt(), 1);
    QJsonArray fields = f1["pages"].toArray()[0].toObject()["fields"].toArray();
    // Only fields that hold a value appear in the dump, so the single set index 3 gives one entry.
    ASSERT_EQ(fields.size(), 1);
    EXPECT_EQ(fields[0].toObject()["wertIndex"].toInt(), 3);
    EXPECT_EQ(fields[0].toObject()["wert"].toString(), "abc");

    ASSERT_EQ(cli.Run({"summary", file}, &o, &err), 0) << err;
    EXPECT_TRUE(o["isProject"].toBool());
    EXPECT_EQ(o["state"].toString(), "BAY");

    std::string copy = d.path() + "/Kopie.PRJ";
    ASSERT_EQ(cli.Run({"resave", file, "-o", copy}, &o, &err), 0) << err;
    std::string a = ReadAll(file), b = ReadAll(copy);
    // Requiring more than 100 bytes keeps the size comparison from passing on two empty files.
    ASSERT_GT(a.size(), 100u);
    // Same project apart from the name in the header and the change stamps.
    EXPECT_EQ(a.size(), b.size());
    // By this point a .BAK copy sits beside the source project.
    EXPECT_TRUE(FileExists(d.path() + "/Haus.BAK"));
}

TEST(ProjectCli, SettingAMasterLinkedFieldStoresTheMasterDatum) {
    Cli cli;
    // Field 2 of form A01/3 shows master datum 7.
    std::string linked = PosLine(3, 1, 2, 'A', 2);
    // PosLine fills fixed columns. Offsets 24 to 26 hold the second %03i, which is 000 in every
    // fixture line. For PosLine(3, 1, 2, 'A', 2), the replace turns those columns into 007. Per
    // the comment above, that links field 2 to master datum 7. Setting the field must then show up
    // under stamm key "7", not on the form.
    linked.replace(24, 3, "007");
    cli.home.dir.write("FORMULAR/9.80/FRAGEA01.pos",
                       PosLine(3, 1, 1, 'a', 1) + linked + PosLine(3, 1, 3, 'a', 3));
    TempDir d;
    QJsonObject o;
    std::string err;
    ASSERT_EQ(cli.Run({"new", "--state", "BAY", "--name", "Haus", "--dir", d.path()}, &o, &err), 0)
        << err;
    std::string file = d.path() + "/Haus.PRJ";
    ASSERT_EQ(cli.Run({"add-form", file, "--set", "1", "--number", "3"}, &o, &err), 0) << err;
    ASSERT_EQ(cli.Run({"set", file, "--form", "1", "--page", "1", "--index", "2", "M\xC3\xBCller"},
                      &o, &err),
              0)
        << err;
    ASSERT_EQ(cli.Run({"dump", file}, &o, &err), 0) << err;
    EXPECT_EQ(o["stamm"].toObject()["7"].toString(), QString::fromUtf8("M\xC3\xBCller"));
}

TEST(ProjectCli, AHugeNameIsReportedAsTooLong) {
    Cli cli;
    TempDir d;
    std::string err;
    // The 100000-byte name must be refused with "zu lang". The message must not name a temp$$
    // file. Only the first 300 bytes are printed on failure, to keep the log short.
    EXPECT_NE(
        cli.Run({"new", "--state", "BAY", "--name", std::string(100000, 'n'), "--dir", d.path()},
                nullptr, &err),
        0);
    EXPECT_NE(err.find("zu lang"), std::string::npos) << err.substr(0, 300);
    EXPECT_EQ(err.find("temp$$"), std::string::npos) << err.substr(0, 300);
}

TEST(ProjectCli, ErrorsAreOneLine) {
    Cli cli;
    TempDir d;
    std::string err;
    // The section name HEADEX makes the header unreadable. The error must contain the header
    // message, and the line from "plavoro-cli:" on must end after one newline.
    d.write("kaputt.PRJ", "[VERSION]\n9.83\n[HEADEX]\n");
    EXPECT_NE(cli.Run({"dump", d.path() + "/kaputt.PRJ"}, nullptr, &err), 0);
    EXPECT_NE(err.find("HEADER : Projektdatei kann nicht gelesen werden"), std::string::npos)
        << err;
    std::string line = err.substr(err.find("plavoro-cli:"));
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    // A name with a colon is refused as well.
    EXPECT_NE(cli.Run({"new", "--state", "BAY", "--name", "a:b", "--dir", d.path()}, nullptr, &err),
              0);
    QJsonObject o;
    // summary does not fail on a broken file. It answers isProject false with a fixed remark.
    ASSERT_EQ(cli.Run({"summary", d.path() + "/kaputt.PRJ"}, &o, &err), 0);
    EXPECT_FALSE(o["isProject"].toBool());
    EXPECT_EQ(o["remark"].toString(), " --- Keine Orv-Projektdatei ---");
}

TEST(ProjectCli, OlderFileConversionAnswer) {
    Cli cli;
    cli.home.AddSet("8.00");
    cli.home.AddSet("9.50");
    TempDir d;
    auto p = NewProjekt(d.path());
    p->name = "Alt";
    p->land = "BAY";
    p->version = "9.55";
    std::string bytes;
    // The 9.55 project is written through the library, because the CLI only creates new files.
    ASSERT_TRUE(SerializeProjekt(*p, bytes));
    d.write("Alt.PRJ", bytes);
    QJsonObject o;
    std::string err;
    // With sets 8.00, 9.50 and 9.80 installed, the 9.55 file resaved without conversion reports
    // 9.50. It is then refused for add-form with the older-projects message. With --convert yes it
    // reports 9.83.
    ASSERT_EQ(cli.Run({"resave", d.path() + "/Alt.PRJ", "--convert", "no"}, &o, &err), 0) << err;
    EXPECT_EQ(o["version"].toString(), "9.50");
    EXPECT_NE(
        cli.Run({"add-form", d.path() + "/Alt.PRJ", "--set", "1", "--number", "3"}, nullptr, &err),
        0);
    EXPECT_NE(err.find("Zu \xC3\xA4lteren Projekten"), std::string::npos) << err;
    ASSERT_EQ(cli.Run({"resave", d.path() + "/Alt.PRJ", "--convert", "yes"}, &o, &err), 0) << err;
    EXPECT_EQ(o["version"].toString(), "9.83");
}

TEST(CatalogueCli, CatalogueAndFields) {
    Cli cli;
    QJsonObject o;
    std::string err;
    ASSERT_EQ(cli.Run({"catalogue", "--state", "BAY"}, &o, &err), 0) << err;
    QJsonArray sets = o["sets"].toArray();
    ASSERT_GE(sets.size(), 2);
    QJsonObject state = sets[0].toObject();
    // sets[0] is the state set from FKORRBAY.SEQ, with forms 1, 12 and 99 in file order. Form 99
    // is the only line whose second column is 1, and it is the third entry, the one expected to be
    // hidden.
    EXPECT_EQ(state["title"].toString(), "Landesspezifische Formulare");
    QJsonArray forms = state["forms"].toArray();
    ASSERT_EQ(forms.size(), 3);
    EXPECT_EQ(forms[1].toObject()["number"].toInt(), 12);
    EXPECT_EQ(forms[2].toObject()["hidden"].toBool(), true);
    EXPECT_EQ(sets[1].toObject()["forms"].toArray()[0].toObject()["title"].toString(),
              QString::fromUtf8("Wohnfl\xC3\xA4"
                                "che"));

    // The field definitions come from the three lines of form 3 in FRAGEA01.pos, in order. defs[1]
    // is the line with kind 'A'.
    ASSERT_EQ(cli.Run({"fields", "--state", "BAY", "--set", "1", "--form", "3"}, &o, &err), 0)
        << err;
    EXPECT_EQ(o["pages"].toInt(), 1);
    QJsonArray defs = o["fields"].toArray();
    ASSERT_EQ(defs.size(), 3);
    EXPECT_EQ(defs[1].toObject()["pflicht"].toInt(), 1);
    EXPECT_EQ(defs[1].toObject()["breite"].toInt(), 50);
    EXPECT_EQ(defs[2].toObject()["adressTeil"].toInt(), -2);
    // --index-scan turns "pages" from a count into an array with a record count per page. Page 2
    // of form 12 has the seven fixture fields.
    ASSERT_EQ(cli.Run({"fields", "--state", "BAY", "--set", "0", "--form", "12", "--index-scan"},
                      &o, &err),
              0);
    QJsonArray pages = o["pages"].toArray();
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(pages[1].toObject()["records"].toInt(), 7);
    // No FRAGEA02.pos exists in the fixture, so set 2 cannot be read.
    EXPECT_NE(cli.Run({"fields", "--state", "BAY", "--set", "2", "--form", "1"}, nullptr, &err), 0);
    EXPECT_NE(err.find("Fragendatei kann nicht"), std::string::npos);
}

TEST(CatalogueCli, AnOversizedCatalogueIsAnErrorNotAMissingSet) {
    Cli cli;
    std::string big = cli.home.current() + "FKORRA05.SEQ";
    // 64 << 20 is 67108864 bytes. The file is sparse, so it costs no disk space. The catalogue
    // must fail on it, name the file, and give one line, rather than go on without set 5.
    ASSERT_EQ(::truncate(big.c_str(), off_t(64) << 20), 0); // sparse, over the size guard
    std::string err;
    EXPECT_NE(cli.Run({"catalogue", "--state", "BAY"}, nullptr, &err), 0);
    EXPECT_NE(err.find("FKORRA05.SEQ"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST(ProjectCli, NewWithHouseFileAndTemplate) {
    Cli cli;
    TempDir d;
    QJsonObject o;
    std::string err;
    ASSERT_EQ(cli.Run({"new", "--state", "BAY", "--name", "Mit", "--dir", d.path(), "--house-file",
                       "--as-template"},
                      &o, &err),
              0)
        << err;
    // --house-file adds the outline form of set 8 (FRAGEA08.pos), so there are two forms.
    // --as-template writes Mit.PJT instead of a .PRJ.
    EXPECT_EQ(o["forms"].toInt(), 2);
    ASSERT_EQ(cli.Run({"dump", d.path() + "/Mit.PJT"}, &o, &err), 0) << err;
    EXPECT_EQ(o["forms"].toArray()[1].toObject()["set"].toInt(), 8);
    EXPECT_TRUE(o["reserve"].toObject()["houseFile"].toBool());

    ASSERT_EQ(cli.Run({"set", d.path() + "/Mit.PJT", "--stamm", "2", "aus der Vorlage"}, &o, &err),
              0)
        << err;
    // A project made from the template takes its master data and forms, but keeps its own name and
    // directory.
    ASSERT_EQ(cli.Run({"new", "--state", "BAY", "--name", "Neu", "--dir", d.path() + "/neu",
                       "--template", d.path() + "/Mit.PJT"},
                      &o, &err),
              0)
        << err;
    ASSERT_EQ(cli.Run({"dump", d.path() + "/neu/Neu.PRJ"}, &o, &err), 0) << err;
    EXPECT_EQ(o["name"].toString(), "Neu");
    EXPECT_EQ(o["stamm"].toObject()["2"].toString(), "aus der Vorlage");
    EXPECT_EQ(o["forms"].toArray().size(), 2);
}

TEST(ProjectCli, DumpShowsAddedElementsAndOwnFonts) {
    Cli cli;
    TempDir d;
    QJsonObject o;
    std::string err;
    ASSERT_EQ(cli.Run({"new", "--state", "BAY", "--name", "Entwurf", "--dir", d.path()}, &o, &err),
              0)
        << err;
    std::string file = d.path() + "/Entwurf.PRJ";
    ASSERT_EQ(cli.Run({"add-form", file, "--set", "1", "--number", "3"}, &o, &err), 0) << err;
    {
        Projekt p;
        FixedPrompter pr;
        p.prompter = &pr;
        LoadOptions opt;
        opt.formFolder = cli.home.root();
        ASSERT_TRUE(LoadProjekt(p, file, opt));
        SeiteArray& s = p.FindForm(1)->seiten[0];
        FeldArray x;
        x.frei = 0;
        // The library holds text as single bytes. The dump must return the same text as UTF-8.
        x.SetWert("B\xFCro");
        x.standardSchrift = 0;
        x.aussehen.schrift.SetFaceName("Courier New");
        x.aussehen.schrift.lfHeight = -20;
        // lfWeight 700 must come out as bold, and lfItalic 1 as italic below.
        x.aussehen.schrift.lfWeight = 700;
        ASSERT_TRUE(s.AddExtraField(x));
        GrafikElement line;
        line.art = 1;
        line.links = 10, line.oben = 20, line.rechts = 300, line.unten = 20;
        ASSERT_TRUE(s.AddElement(line));
        GrafikElement text;
        text.art = 6;
        text.links = 40, text.oben = 50, text.rechts = 400, text.unten = 90;
        // The literal is split so the hex escape stops after \xDF. Otherwise the following e would
        // be read as part of the escape.
        text.text = "Stra\xDF"
                    "e";
        text.standardSchrift = 0;
        text.schrift.lfHeight = -16;
        text.schrift.lfItalic = 1;
        ASSERT_TRUE(s.AddElement(text));
        ASSERT_TRUE(SaveProjekt(p));
    }
    ASSERT_EQ(cli.Run({"dump", file}, &o, &err), 0) << err;
    // The added form is forms[1]. The extra field must be listed apart from the catalogue fields,
    // with its own font.
    QJsonObject page = o["forms"].toArray()[1].toObject()["pages"].toArray()[0].toObject();
    QJsonArray extra = page["extraFields"].toArray();
    ASSERT_EQ(extra.size(), 1);
    QJsonObject font = extra[0].toObject()["font"].toObject();
    EXPECT_EQ(font["face"].toString(), "Courier New");
    EXPECT_EQ(font["height"].toInt(), -20);
    EXPECT_TRUE(font["bold"].toBool());
    QJsonArray el = page["elements"].toArray();
    ASSERT_EQ(el.size(), 2);
    EXPECT_EQ(el[0].toObject()["kind"].toInt(), 1);
    EXPECT_EQ(el[0].toObject()["rect"].toArray(), (QJsonArray{10, 20, 300, 20}));
    EXPECT_EQ(el[1].toObject()["text"].toString(), QString::fromUtf8("Stra\xC3\x9F"
                                                                     "e"));
    EXPECT_EQ(el[1].toObject()["font"].toObject()["height"].toInt(), -16);
    EXPECT_TRUE(el[1].toObject()["font"].toObject()["italic"].toBool());
}
