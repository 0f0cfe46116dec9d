// plavoro-cli: the project's data files and formulas with link descriptors.
#include "catalogue/feldpos.h"
#include "common/formset_fixture.h"
#include "common/linkfixtures.h"
#include "common/testutil.h"
#include "platform/fsname.h"
#include "project/projectfile.h"
#include "project/projekt.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdio>

namespace plavoro {
namespace {

// An installation with one form (one page, two fields) and a project using it.
struct CliProject {
    // A temporary home folder that holds the installation and the project's DATEN folder for the
    // whole test.
    test::TempDir home;
    std::string project;

    CliProject() {
        // Builds one fixed-width field line for form 1, page 1. Field 1 is kind 't' and field 2 is
        // kind 'n'. Only the number, its vertical position and the index (equal to nr) differ
        // between the two lines.
        auto line = [](int nr, char kind) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%02i%02i%04i%04i%04i%04i%c%03i%03i%04i\r\n", 1, 1, nr,
                          100, 100 + 20 * nr, 14, kind, 40, 0, nr);
            return std::string(buf);
        };
        const std::string forms = test::WriteSmallInstallation(home, line(1, 't') + line(2, 'n'));
        auto p = NewProjekt(home.path() + "/DATEN/");
        p->name = "Verkn\xFCpft";
        p->land = "BAY";
        p->formSetFolder = forms;
        p->katalog.Load(p->formSetFolder, "BAY");
        EXPECT_TRUE(p->AddPendingForm(0, 1));
        EXPECT_TRUE(p->SyncForms(ScanSource(p->formSetFolder, p->land, nullptr)));
        home.write("DATEN/.keep", "");
        EXPECT_TRUE(SaveProjekt(*p));
        project = p->FullPath();
    }

    // With rc given, the caller checks the exit code itself. Without it, a nonzero code fails the
    // test and shows stderr. stdout is returned parsed as JSON.
    QJsonObject Run(std::vector<std::string> args, int* rc = nullptr, std::string* err = nullptr) {
        args.insert(args.begin(), {"--home", home.path()});
        std::string out, e;
        int code = test::RunProgram(test::CliPath(), args, &out, &e);
        if (rc)
            *rc = code;
        else
            EXPECT_EQ(code, 0) << e;
        if (err)
            *err = e;
        return QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
    }

    // Evaluates the formula as if it stood in the given field of form 0, page 1. Field 1 is a text
    // field and field 2 a number field, which is why field 2 results carry two decimals.
    QJsonObject Eval(const std::string& formula, int field = 1, std::string* err = nullptr) {
        return Run({"eval", "--project", project, "--form", "0", "--page", "1", "--field",
                    std::to_string(field), formula},
                   nullptr, err);
    }
};

TEST(DataLinksCli, DataFilesAreSetAndLinksResolveAgainstThem) {
    CliProject fx;
    test::TempDir data;
    // The file name on disk is UTF-8, so the tool must map a non-ASCII path to and from its
    // project model.
    std::string db = data.path() + "/Gr\xC3\xBC"
                                   "n.db"; // "Grün.db"
    ASSERT_TRUE(test::MakeSqlite(db, {"CREATE TABLE Preise (Art TEXT, Betrag REAL)",
                                      "INSERT INTO Preise VALUES ('Maß', 12.5)",
                                      "INSERT INTO Preise VALUES ('Bau', 100)"}));
    std::string xlsx = data.path() + "/Mappe.xlsx";
    ASSERT_TRUE(test::WriteXlsx(xlsx, {{"B3", "Stra\xC3\x9F"
                                              "e"},
                                       {"A1", "7", true}}));
    std::string asc = data.write("werte.asc", "eins;zwei\n3;4;5\nohne\n");

    // Each data file kind is stored in the project, and the tool echoes the path in Qt's form.
    for (auto [kind, path] : {std::pair{"mdb", db}, {"xls", xlsx}, {"asc", asc}}) {
        QJsonObject r = fx.Run({"set", fx.project, "--data-file", kind, path});
        EXPECT_EQ(r["value"].toString(), QtPath(path)) << kind;
    }
    // The data files are part of the project file.
    QJsonObject dump = fx.Run({"dump", fx.project});
    // The "mdb" data file appears under the key "access" in the dumped project.
    EXPECT_EQ(dump["dataSources"].toObject()["access"].toString(), QtPath(db));

    struct Case {
        const char* formula;
        int field;
        QString want;
    } cases[] = {
        {":=@(MDB;Preise;Betrag;Art;=\"Ma\xC3\x9F\")", 1, QStringLiteral("12,5")},
        {":=@(MDB;Preise;Betrag;Art;=\"Ma\xC3\x9F\")*2", 2, QStringLiteral("25,00")},
        {":=@(MDB;Preise;Art;Betrag;>50)", 1, QStringLiteral("Bau")},
        {":=@(MDB;Preise;Art;Betrag;>500)", 1, QStringLiteral("#Bezug")},
        {":=@(MDB;Preise;Art;Preis;=1)", 1, QStringLiteral("#Request")},
        {":=@(XLS;2;3)", 1, QStringLiteral("Stra\u00DFe")},
        {":=@(XLS;1;1)+@(XLS;1;1)", 2, QStringLiteral("14,00")},
        {":=@(ASC;2;1)", 1, QStringLiteral("zwei")},
        {":=@(ASC;4;2)", 1, QStringLiteral("#Fehler: Spalte nicht vorhanden ")},
        {":=@(ASC;1;3)", 1, QStringLiteral("ohne")},
    };
    for (const auto& c : cases) {
        QJsonObject r = fx.Eval(c.formula, c.field);
        EXPECT_EQ(r["text"].toString(), c.want) << c.formula;
    }

    // A database that went away: the message on stderr, "#Database" in the field.
    ASSERT_EQ(std::remove(db.c_str()), 0);
    std::string err;
    QJsonObject r = fx.Eval(":=@(MDB;Preise;Betrag;Art;=\"x\")", 1, &err);
    EXPECT_EQ(r["text"].toString(), QStringLiteral("#Database"));
    EXPECT_NE(err.find("Access-Datei nicht vorhanden!"), std::string::npos) << err;

    int rc = 0;
    // "doc" is not a data file kind, so the set command fails.
    fx.Run({"set", fx.project, "--data-file", "doc", asc}, &rc, &err);
    EXPECT_NE(rc, 0);
}

// The PDF export evaluates the same formulas without a form window: the link
// values must reach the paper too.
TEST(DataLinksCli, ExportedPdfShowsLinkedValues) {
    CliProject fx;
    test::TempDir data;
    std::string xlsx = data.path() + "/Mappe.xlsx";
    ASSERT_TRUE(test::WriteXlsx(xlsx, {{"B3", "Gr\xC3\xBCnstra\xC3\x9F"
                                              "e"}}));
    std::string asc = data.write("werte.asc", "eins;42\n");
    fx.Run({"set", fx.project, "--data-file", "xls", xlsx});
    fx.Run({"set", fx.project, "--data-file", "asc", asc});
    // Index 1 is the text field and index 2 the number field. @(ASC;2;1) reads 42 from "eins;42",
    // and adding 1 gives the 43 that is searched for in the PDF.
    fx.Run({"set", fx.project, "--form", "0", "--page", "1", "--index", "1", ":=@(XLS;2;3)"});
    fx.Run({"set", fx.project, "--form", "0", "--page", "1", "--index", "2", ":=@(ASC;2;1)+1"});

    const std::string pdf = data.path() + "/export.pdf";
    std::string out, err;
    // The offscreen platform lets Qt render the PDF without a display.
    ASSERT_EQ(test::RunProgram(test::CliPath(),
                               {"--home", fx.home.path(), "pdf", fx.project, "-o", pdf}, &out, &err,
                               {"QT_QPA_PLATFORM=offscreen"}),
              0)
        << err;
    std::string text;
    // The output file "-" makes pdftotext write the text to stdout.
    ASSERT_EQ(test::RunProgram("/usr/bin/pdftotext", {pdf, "-"}, &text), 0);
    EXPECT_NE(text.find("Gr\xC3\xBCnstra\xC3\x9F"
                        "e"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("43"), std::string::npos) << text;
}

} // namespace
} // namespace plavoro

namespace plavoro {
namespace {

// A linked value is data: its parentheses stay where they are, a condition
// value may hold them, and names match as the database spells them or not.
TEST(DataLinksCli, LinkedValuesStandAsTheyAre) {
    CliProject fx;
    test::TempDir data;
    std::string db = data.path() + "/Kunden.db";
    ASSERT_TRUE(test::MakeSqlite(db, {"CREATE TABLE Kunden (Nr INTEGER, Name TEXT, Ort TEXT)",
                                      "INSERT INTO Kunden VALUES (1, 'M\xC3\xBCller', "
                                      "'K\xC3\xB6ln (S\xC3\xBC"
                                      "d)')",
                                      "INSERT INTO Kunden VALUES (2, 'Wei\xC3\x9F', 'Bonn')"}));
    std::string xlsx = data.path() + "/Orte.xlsx";
    ASSERT_TRUE(test::WriteXlsx(xlsx, {{"A1", "K\xC3\xB6ln (S\xC3\xBC"
                                              "d)"}}));
    // The text file is written in CP1252 bytes. Its second column "(1)" looks like a bracketed
    // expression but must come back as text.
    std::string asc = data.write("orte.asc", "K\xF6ln (S\xFC"
                                             "d);(1)\n");
    for (auto [kind, path] : {std::pair{"mdb", db}, {"xls", xlsx}, {"asc", asc}})
        fx.Run({"set", fx.project, "--data-file", kind, path});
    // The parentheses inside the values are kept as data and are never read as formula grouping.
    // Table and column names match without regard to case. Weiß has Nr 2, so Nr*10 gives 20,00 in
    // the number field. An unknown column, Plz, gives #Request.
    struct Case {
        const char* formula;
        int field;
        QString want;
    } cases[] = {
        {":=@(XLS;1;1)", 1, QStringLiteral("K\u00F6ln (S\u00FCd)")},
        {":=@(ASC;1;1)", 1, QStringLiteral("K\u00F6ln (S\u00FCd)")},
        {":=@(ASC;2;1)", 1, QStringLiteral("(1)")},
        {":=@(MDB;Kunden;Ort;Nr;=1)", 1, QStringLiteral("K\u00F6ln (S\u00FCd)")},
        {":=@(MDB;Kunden;Nr;Ort;=\"K\xC3\xB6ln (S\xC3\xBC"
         "d)\")",
         1, QStringLiteral("1")},
        {":=@(MDB;Kunden;Nr;Ort;=\"K\xC3\xB6ln (S\xC3\xBC"
         "d)\")*10",
         2, QStringLiteral("10,00")},
        // Access compares names without regard to case.
        {":=@(MDB;kunden;nr;name;=\"Wei\xC3\x9F\")*10", 2, QStringLiteral("20,00")},
        {":=@(MDB;KUNDEN;NR;NAME;=\"Wei\xC3\x9F\")", 1, QStringLiteral("2")},
        {":=@(MDB;Kunden;Plz;Name;=\"Wei\xC3\x9F\")", 1, QStringLiteral("#Request")},
    };
    for (const auto& c : cases) {
        QJsonObject r = fx.Eval(c.formula, c.field);
        EXPECT_EQ(r["text"].toString(), c.want) << c.formula;
    }
}

} // namespace
} // namespace plavoro
