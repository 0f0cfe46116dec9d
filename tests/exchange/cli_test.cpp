// plavoro-cli export and import: a round trip between two project files
// compared through "dump", and the refusals that leave a project untouched.
#include "common/testutil.h"
#include "exchange/exd_fixture.h"
#include "platform/fsutil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace plavoro;
using namespace plavoro::test;

namespace {

const char* const kMueller = "M\xC3\xBCller"; // UTF-8, as on a command line
const char* const kStrasse = "Stra\xC3\x9F"
                             "e";

// Each test gets a fresh home holding the form set and a fresh work folder for projects; every CLI
// call goes through Run, which points the tool at that home.
class ExchangeCli : public ::testing::Test {
protected:
    // Without the form set in home the CLI would find no BAY forms to create or add.
    void SetUp() override { WriteExchangeFormSet(home); }
    int Run(std::vector<std::string> args, QJsonObject* json = nullptr,
            std::string* err = nullptr) {
        // The option goes before the command, so {"dump", f} runs as {"--home", home, "dump", f}.
        args.insert(args.begin(), {"--home", home.path()});
        std::string out, e;
        int rc = RunProgram(CliPath(), args, &out, &e);
        // Output that is not a JSON object leaves an empty object, so checks on its keys fail
        // rather than crash.
        if (json)
            *json = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
        if (err)
            *err = e;
        return rc;
    }
    // A new project in the work folder; returns its file.
    std::string New(const std::string& name) {
        std::string err;
        EXPECT_EQ(
            Run({"new", "--state", "BAY", "--name", name, "--dir", work.path()}, nullptr, &err), 0)
            << err;
        // The test relies on the tool naming the file after the project, e.g. "Quelle" becomes
        // <work>/Quelle.PRJ.
        return work.path() + "/" + name + ".PRJ";
    }
    void Set(const std::string& file, std::vector<std::string> args) {
        args.insert(args.begin(), {"set", file});
        std::string err;
        // ASSERT_EQ in this void helper ends only the helper on failure; the calling test carries
        // on.
        ASSERT_EQ(Run(args, nullptr, &err), 0) << err;
    }
    QJsonObject Dump(const std::string& file) {
        QJsonObject o;
        std::string err;
        EXPECT_EQ(Run({"dump", file}, &o, &err), 0) << err;
        return o;
    }
    // The source project: four forms, master data and values with umlauts,
    // line breaks and a formula.
    std::string Source() {
        std::string src = New("Quelle");
        // The fourth pair repeats set 0 number 1, so the project holds a second copy of that form;
        // the forms land at positions 1 to 4 after the master-data form.
        for (auto [set, nr] : {std::pair{"0", "1"}, {"1", "3"}, {"0", "5"}, {"0", "1"}}) {
            std::string err;
            EXPECT_EQ(Run({"add-form", src, "--set", set, "--number", nr}, nullptr, &err), 0)
                << err;
        }
        Set(src, {"--stamm", "12", kMueller});
        Set(src, {"--stamm", "40", std::string(kStrasse) + " 1\nzweite Zeile"});
        Set(src,
            {"--form", "1", "--page", "1", "--index", "1", std::string("Bauherr ") + kMueller});
        Set(src, {"--form", "1", "--page", "2", "--index", "1", "Seite zwei\r\nmit Zeilen"});
        // The CLI's --index is the three-digit field number of the exchange file, so this value
        // appears as "01 002 18,5".
        Set(src, {"--form", "2", "--page", "1", "--index", "2", "18,5"});
        Set(src, {"--form", "3", "--page", "1", "--index", "2", "3"});
        // With field 2 of this form set to 3 just above, the formula evaluates to 3 * 4 = 12.
        Set(src, {"--form", "3", "--page", "1", "--index", "5", ":=F1[2]*4"});
        Set(src, {"--form", "4", "--page", "1", "--index", "1", kStrasse});
        return src;
    }
    TempDir home, work;
};

TEST_F(ExchangeCli, RoundTripReproducesEveryExportedValue) {
    std::string src = Source();
    std::string exd = work.path() + "/Daten " + kMueller + ".EXD";
    QJsonObject o;
    std::string err;
    // The JSON reply lists the exported form positions; the master-data form at position 0 is not
    // among them.
    ASSERT_EQ(Run({"export", src, "-o", exd, "--stamm", "--formulas", "text"}, &o, &err), 0) << err;
    EXPECT_EQ(o["forms"].toArray(), (QJsonArray{1, 2, 3, 4}));
    ASSERT_TRUE(FileExists(exd));

    std::string dst = New("Ziel");
    ASSERT_EQ(Run({"import", dst, exd, "--stamm"}, &o, &err), 0) << err;
    EXPECT_EQ(o["forms"].toArray(), (QJsonArray{1, 2, 3, 4}));
    // An empty skippedBlocks means every block found a matching form in the target's form set.
    EXPECT_TRUE(o["skippedBlocks"].toArray().isEmpty());

    QJsonObject a = Dump(src), b = Dump(dst);
    EXPECT_EQ(a["stamm"], b["stamm"]);
    EXPECT_EQ(b["stamm"].toObject()["12"].toString(), QString::fromUtf8(kMueller));
    QJsonArray fa = a["forms"].toArray(), fb = b["forms"].toArray();
    // Five entries: the master-data form at index 0 and the four added forms, which is why the
    // loop starts at 1.
    ASSERT_EQ(fa.size(), 5);
    ASSERT_EQ(fb.size(), fa.size());
    int values = 0;
    for (int i = 1; i < fa.size(); ++i) {
        QJsonObject x = fa[i].toObject(), y = fb[i].toObject();
        for (const char* key : {"set", "number", "copy", "title", "remark"})
            EXPECT_EQ(x[key], y[key]) << i << " " << key;
        QJsonArray px = x["pages"].toArray(), py = y["pages"].toArray();
        ASSERT_EQ(px.size(), py.size());
        for (int pg = 0; pg < px.size(); ++pg) {
            EXPECT_EQ(px[pg].toObject()["fields"], py[pg].toObject()["fields"])
                << "form " << i << " page " << pg + 1;
            values += static_cast<int>(px[pg].toObject()["fields"].toArray().size());
        }
    }
    // Six values travel: one per page of form 1 (two), one in form 2, two in form 3 and one in
    // form 4; the --stamm entries sit outside the forms.
    EXPECT_EQ(values, 6);

    // Only the second block, without master data.
    std::string part = New("Teil");
    // CLI block numbers count from 1, so "2" picks the block of the set-1 form, which becomes the
    // first form of the new project.
    ASSERT_EQ(Run({"import", part, exd, "--blocks", "2"}, &o, &err), 0) << err;
    EXPECT_EQ(o["forms"].toArray(), (QJsonArray{1}));
    QJsonObject t = Dump(part);
    EXPECT_TRUE(t["stamm"].toObject().isEmpty());
    EXPECT_EQ(t["forms"].toArray()[1].toObject()["set"].toInt(), 1);
}

// Field 5 of form 3 holds ":=F1[2]*4" with field 2 at 3: "none" writes an empty value, "text" the
// formula, "values" the result 12 formatted as 12,00.
TEST_F(ExchangeCli, FormulaModesAndFormChoice) {
    std::string src = Source();
    const std::pair<const char*, const char*> cases[] = {
        {"none", "01 005 \n"}, {"text", "01 005 :=F1[2]*4\n"}, {"values", "01 005 12,00\n"}};
    for (const auto& [mode, line] : cases) {
        std::string exd = work.path() + "/" + mode + ".EXD";
        std::string err;
        ASSERT_EQ(
            Run({"export", src, "-o", exd, "--formulas", mode, "--forms", "3"}, nullptr, &err), 0)
            << err;
        std::string bytes = ReadAll(exd);
        // The block header right-aligns set and number in four columns each; field 2 precedes
        // field 5 inside the block.
        EXPECT_NE(bytes.find("\nFormularanfang   0   5\n01 002 3\n" + std::string(line) +
                             "Formularende\n"),
                  std::string::npos)
            << mode << "\n"
            << bytes;
        // Choosing only form 3 and no --stamm leaves out both the master-data block and the form 1
        // blocks.
        EXPECT_EQ(bytes.find("Stammdatenanfang"), std::string::npos);
        EXPECT_EQ(bytes.find("Formularanfang   0   1"), std::string::npos);
    }
}

TEST_F(ExchangeCli, RefusalsLeaveTheProjectAsItWas) {
    std::string src = Source();
    std::string good = work.path() + "/gut.EXD";
    // Exported without --stamm, this file has no master-data block, which the fourth case relies
    // on.
    ASSERT_EQ(Run({"export", src, "-o", good}), 0);
    std::string other = work.write("hessen.EXD", "HES\nVERSION 9.83\nx\nStammdatenanfang\n"
                                                 "011=x\nStammdatenende\n");
    // The explicit length keeps the bytes after the embedded zero bytes, which a plain C string
    // would cut off.
    std::string binary = work.write("bild.EXD", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16));
    std::string dst = New("Ziel");
    Set(dst, {"--stamm", "3", kStrasse});
    // A byte copy of the target taken before the failing commands; it must be unchanged after all
    // of them.
    const std::string before = ReadAll(dst);
    struct Case {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"import", dst, other}, "ung\xC3\xBCltiges Bundesland"},
        {{"import", dst, binary}, "ung\xC3\xBCltiges Bundesland"},
        {{"import", dst, work.path() + "/fehlt.EXD"},
         "Importdatei besch\xC3\xA4"
         "digt"},
        {{"import", dst, good, "--stamm"}, "holds no master data"},
        {{"import", dst, good, "--blocks", "1,9"}, "has no block 9"},
        {{"export", src, "-o", work.path() + "/fehlt/x.EXD"}, "Export fehlgeschlagen"},
        {{"export", src, "-o", work.path() + "/y.EXD", "--forms", "0"}, "no form at position 0"},
        {{"export", src, "-o", work.path() + "/y.EXD", "--formulas", "alle"}, "--formulas"},
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_NE(Run(c.args, nullptr, &err), 0) << c.args[0];
        EXPECT_NE(err.find(c.error), std::string::npos) << err;
    }
    EXPECT_EQ(ReadAll(dst), before);
    // The two export refusals over bad options must not leave a partial output file behind.
    EXPECT_FALSE(FileExists(work.path() + "/y.EXD"));
}

TEST_F(ExchangeCli, MalformedLineLeavesTheProjectByteIdentical) {
    std::string dst = New("Ziel");
    // Entries spread from the first to number 600, so a refused import that touched master data
    // would show in the file bytes.
    for (int n : {1, 12, 300, 600})
        Set(dst, {"--stamm", std::to_string(n), "Wert " + std::to_string(n) + " " + kStrasse});
    const std::string before = ReadAll(dst);
    struct Case {
        const char* file;
        const char* text;
        int line;
    } cases[] = {
        // A bad master-data line after good ones.
        {"stamm.EXD",
         "BAY\nVERSION 9.83\nx\nStammdatenanfang\n000=neu\n11=kaputt\nStammdatenende\n", 6},
        // A bad value line in the second block, after a good one.
        {"block.EXD",
         "BAY\nVERSION 9.83\nx\nFormularanfang   0  12\n01 001 gut\nFormularende\n"
         "Formularanfang   0   5 Stra\xDF"
         "e\n01 001 Wei\xDF\n1 002 kaputt\nFormularende\n",
         9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string exd = work.write(c.file, c.text);
        std::string err;
        std::vector<std::string> args = {"import", dst, exd};
        // Only the master-data case passes --stamm, because the master-data block is read only
        // when it is chosen.
        if (c.line == 6)
            args.push_back("--stamm");
        EXPECT_NE(Run(args, nullptr, &err), 0);
        // The error names the bad line, counted from 1 at the state line.
        EXPECT_NE(err.find("Ung\xC3\xBCltiges Format in Importdatei (line " +
                           std::to_string(c.line) + ")"),
                  std::string::npos)
            << err;
        // Even the good lines before the bad one must not reach the project.
        EXPECT_EQ(ReadAll(dst), before);
    }
}

} // namespace
