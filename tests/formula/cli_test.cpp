/*
 * Runs the command-line tool's eval, format and check subcommands as a separate process and reads
 * the JSON object it prints on stdout. Cli gives every call its own temporary home folder, so no
 * run sees files left by another. The tests cover decimal pictures, the decimal and thousands
 * separators, CP1252 text inside versus UTF-8 outside, "--" as the end of options, and the
 * one-line message for a bad option.
 */
#include "common/testutil.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace plavoro {
namespace {

// rc is the exit code and err is stderr. json is stdout parsed as a JSON object; output that is
// not valid JSON gives an empty object.
struct CliRun {
    int rc;
    QJsonObject json;
    std::string err;
};

CliRun Cli(std::vector<std::string> args) {
    // The folder lives only for this call, so the home folder is deleted again once the run has
    // returned.
    test::TempDir home;
    args.insert(args.begin(), {"--home", home.path()});
    std::string out, err;
    int rc = test::RunProgram(test::CliPath(), args, &out, &err);
    return {rc, QJsonDocument::fromJson(QByteArray::fromStdString(out)).object(), err};
}

TEST(FormulaCli, Eval) {
    CliRun r = Cli({"eval", ":=2+3*4"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.json["text"].toString(), "14");
    EXPECT_TRUE(r.json["ok"].toBool());

    r = Cli({"eval", ":=5/0", "--kind", "1", "--picture", "-zz.zzz.zz9,99"});
    EXPECT_EQ(r.json["text"].toString(), "5.000.000,00");

    // With "." as the decimal sign and "," as the thousands separator, "1,5" is read as 15, so the
    // result is 15*2 = 30.
    r = Cli({"eval", ":=1,5*2", "--dezimal", ".", "--tausend", ","});
    EXPECT_EQ(r.json["text"].toString(), "30");

    r = Cli({"eval", ":=0", "--kind", "1", "--nullen"});
    EXPECT_EQ(r.json["text"].toString(), "0,00");

    // A formula holding "<=" is not evaluated: the text comes back unchanged and ok is false.
    r = Cli({"eval", ":=1<=2"});
    EXPECT_EQ(r.json["text"].toString(), "1<=2");
    EXPECT_FALSE(r.json["ok"].toBool());

    // Texts are CP1252 inside and UTF-8 outside.
    r = Cli({"eval", ":=1?Gr\xC3\xBC\x6E:x"});
    EXPECT_EQ(r.json["text"].toString(), QString::fromUtf8("Gr\xC3\xBC\x6E"));
}

TEST(FormulaCli, Format) {
    CliRun r = Cli({"format", "1234.5", "-zz.zzz.zz9,99"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.json["text"].toString(), "1.234,50");
    EXPECT_EQ(r.json["code"].toInt(), 0);
    // 1e11 needs more digits than the picture has, so the overflow text comes back with code 7.
    r = Cli({"format", "1e11", "-zz.zzz.zz9,99"});
    EXPECT_EQ(r.json["text"].toString(), QString::fromUtf8("#\xC3\x9C"
                                                           "berlauf"));
    EXPECT_EQ(r.json["code"].toInt(), 7);
    r = Cli({"format", "0", "-zz9,99", "--text", "0"});
    EXPECT_EQ(r.json["text"].toString(), "0,00");
    EXPECT_NE(Cli({"format", "zwei", "99"}).rc, 0);
}

TEST(FormulaCli, Check) {
    // 2001 is not a leap year, so 29.02.2001 fails the date check with the German message.
    CliRun r = Cli({"check", "5", "29.02.2001"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_FALSE(r.json["ok"].toBool());
    EXPECT_EQ(
        r.json["message"].toString(),
        QString::fromUtf8(
            "\n   Achtung !\n\n   falsches Datenformat\n\n   G\xC3\xBCltiges Datum erwartet"));
    r = Cli({"check", "5", "1/2/2003", "--datum", "/", "--limit", "8"});
    EXPECT_TRUE(r.json["ok"].toBool());
    EXPECT_EQ(r.json["text"].toString(), "01/02/2003");
    r = Cli({"check", "1", "1,234.5", "--dezimal", ".", "--tausend", ","});
    EXPECT_TRUE(r.json["ok"].toBool());
    EXPECT_NE(Cli({"check", "12", "x"}).rc, 0);
}

// A value that starts exactly with ":=" passes the check whatever the field kind. "=1" and " :=1",
// with a leading space, are checked as plain values and fail.
TEST(FormulaCli, CheckLetsAFormulaPassAsLeavingAFieldDoes) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
    };
    const Case cases[] = {
        {{"check", "1", ":=F1[2]*2"}, true},
        {{"check", "5", ":=heute"}, true},
        {{"check", "2", "=1"}, false},
        {{"check", "1", " :=1"}, false},
    };
    for (const Case& c : cases) {
        CliRun r = Cli(c.args);
        ASSERT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(r.json["ok"].toBool(), c.ok) << c.args[2];
    }
}

TEST(FormulaCli, DoubleDashEndsTheOptions) {
    // A picture and a value beginning with "-", and an operand that looks like an option.
    CliRun r = Cli({"format", "--dezimal", ",", "--", "-5", "-zz9,99"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.json["text"].toString(), "-5,00");
    // After "--", "--limit" is the value itself and is echoed back as the text.
    r = Cli({"check", "0", "--limit", "20", "--", "--limit"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.json["text"].toString(), "--limit");
    r = Cli({"eval", "--", "--1"});
    EXPECT_EQ(r.rc, 0) << r.err;
    // "--bogus" comes before "--", so it is still parsed as an option and rejected.
    EXPECT_NE(Cli({"check", "0", "--bogus", "--", "x"}).rc, 0) << "options before -- are checked";
}

TEST(FormulaCli, BadOptionsFailWithOneLine) {
    CliRun r = Cli({"eval", ":=1", "--dezimal", ",,"});
    EXPECT_NE(r.rc, 0);
    EXPECT_NE(r.err.find("plavoro-cli: --dezimal takes one character\n"), std::string::npos)
        << r.err;
    EXPECT_NE(Cli({"eval"}).rc, 0);
}

} // namespace
} // namespace plavoro
