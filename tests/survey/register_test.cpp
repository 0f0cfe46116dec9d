// The registers shared by the workstations of an installation: a register
// that cannot be used is an error and never replaced, registers are found in
// any case of their name, a start value never replaces a register that
// appeared meanwhile, origins are CP1252 text, and printed lines are wrapped.
#include "project/identnumbers.h"
#include "survey/ident.h"
#include "survey/identlist.h"

#include "common/testutil.h"
#include "platform/fsutil.h"
#include "project/projekt.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <thread>

using namespace plavoro;
using plavoro::test::CliPath;
using plavoro::test::ReadAll;
using plavoro::test::RunProgram;
using plavoro::test::TempDir;

namespace {

// Adds the trailing "/" that most of the register functions are given here.
std::string Folder(const TempDir& t) {
    return t.path() + "/";
}

// Splits on '\n' only, so CRLF lines keep their '\r'. Line counts are not affected.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

// Reads "number" from the tool's JSON output. QJsonValue::toInt gives 0 when the field is missing
// or the text is not JSON.
int Number(const std::string& json) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(json)).object()["number"].toInt();
}

// A start-value line and three issued numbers, so the next number issued from it is 1234571.
const char* const kFourLines = "0001234000   01.02.2026   08:00   Manuell gesetzter Anfangswert\r\n"
                               "0001234568   01.02.2026   09:00   /daten/A\r\n"
                               "0001234569   01.02.2026   09:10   /daten/B\r\n"
                               "0001234570   01.02.2026   09:20   /daten/C\r\n";

} // namespace

TEST(SharedRegister, ARegisterThisUserCannotWriteIsAnErrorAndStays) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a register another user cannot write";
    TempDir t;
    t.write("plavoro.conf", "IDENTBLOCK=234\n");
    const std::string reg = t.write("statRLP.ini", kFourLines);
    // The folder is open to all, the register belongs to root alone.
    ASSERT_EQ(::chmod(t.path().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(reg.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(t.file("plavoro.conf").c_str(), 0644), 0);

    {
        test::AsUnprivileged nobody;
        ASSERT_NE(::geteuid(), 0u);
        int asked = 0;
        std::string error;
        // The register exists, so no start value is asked for. The call returns -1 with an error
        // that names the register's path.
        EXPECT_EQ(IssueIdentNumber(
                      Folder(t), "RLP", 1, "o", [&](const std::string&) { ++asked; }, &error),
                  -1);
        EXPECT_EQ(asked, 0);
        EXPECT_NE(error.find(reg), std::string::npos) << error;
        // An unusable register still counts as present, so a start value never replaces it.
        EXPECT_EQ(WriteStartValue(Folder(t), "RLP", 234, 234100), StartValue::Present);
    }
    // The tool run as another user, with a start value at hand.
    std::string out, err;
    // setpriv runs the tool as uid and gid 65534 with no groups. Even with --start the tool must
    // fail, name the register and leave its content and root ownership unchanged.
    EXPECT_NE(RunProgram("/usr/bin/setpriv",
                         {"--reuid=65534", "--regid=65534", "--clear-groups", CliPath(), "--home",
                          t.path(), "ident", "next", "--state", "RLP", "--start", "234100"},
                         &out, &err),
              0);
    EXPECT_NE(err.find(reg), std::string::npos) << err;
    EXPECT_EQ(ReadAll(reg), kFourLines);
    struct stat st {};
    ASSERT_EQ(::stat(reg.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    // Something that is no file at the register's name is no register either.
    TempDir d;
    // A directory under the register's name also makes issuing fail with -1 and a non-empty error.
    ASSERT_TRUE(MakeDirs(d.file("statHES.ini")));
    std::string error;
    EXPECT_EQ(IssueIdentNumber(
                  Folder(d), "HES", 1, "o", [](const std::string&) {}, &error),
              -1);
    EXPECT_FALSE(error.empty());
}

TEST(SharedRegister, ARegisterCopiedFromWindowsIsFoundInAnyCase) {
    TempDir t;
    t.write("plavoro.conf", "IDENTBLOCK=234\n");
    const std::string upper = t.write("STATRLP.INI", kFourLines);
    // The upper-case name is returned whether or not the folder ends in "/".
    EXPECT_EQ(IdentRegisterPath(Folder(t), "RLP"), upper);
    // Without a trailing "/" too.
    EXPECT_EQ(IdentRegisterPath(t.path(), "RLP"), upper);
    // The next number after 1234570 in the upper-case register is 1234571.
    EXPECT_EQ(IssueIdentNumber(Folder(t), "RLP", 1, "o", nullptr), 1234571);
    // The tool issues from it, with or without a start value, and lists it.
    std::string out, err;
    ASSERT_EQ(
        RunProgram(CliPath(),
                   {"--home", t.path(), "ident", "next", "--state", "RLP", "--start", "234100"},
                   &out, &err),
        0)
        << err;
    // --start is ignored because a register exists, and numbering goes on at 1234572.
    EXPECT_EQ(Number(out), 1234572);
    ASSERT_EQ(
        RunProgram(CliPath(), {"--home", t.path(), "ident", "list", "--state", "RLP"}, &out, &err),
        0)
        << err;
    EXPECT_NE(out.find("0001234572"), std::string::npos);
    // Issuing writes into STATRLP.INI and never creates a lower-case statRLP.ini beside it.
    EXPECT_FALSE(FileExists(t.file("statRLP.ini")));
    // There are six lines: the original four plus the two numbers just issued.
    EXPECT_EQ(Lines(ReadAll(upper)).size(), 6u);
    // The upper-case file name is listed as the state code "RLP".
    EXPECT_EQ(IdentRegisterStates(Folder(t)), std::vector<std::string>{"RLP"});
}

TEST(SharedRegister, AStartValueNeverReplacesARegisterThatAppearedMeanwhile) {
    TempDir t;
    t.write("plavoro.conf", "IDENTBLOCK=234\n");
    // While this workstation's start-value dialog is open, another one starts
    // the register and issues a number.
    auto dialog = [&](const std::string& state) {
        std::string out, err;
        ASSERT_EQ(
            RunProgram(CliPath(),
                       {"--home", t.path(), "ident", "next", "--state", state, "--start", "234500"},
                       &out, &err),
            0)
            << err;
        EXPECT_EQ(Number(out), 1234501);
        EXPECT_EQ(WriteStartValue(Folder(t), state, 234, 234100), StartValue::Present);
    };
    // After the dialog, issuing goes on from the register that appeared, which gives 1234502, not
    // a number from 234100.
    EXPECT_EQ(IssueIdentNumber(Folder(t), "RLP", 1, "hier", dialog), 1234502);
    auto lines = Lines(ReadAll(t.file("statRLP.ini")));
    // There are three lines: the other process's start line, 1234501 and 1234502.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 10), "0001234500");

    // Two workstations answering the question at the same time: one register.
    for (int round = 0; round < 8; ++round) {
        TempDir r;
        r.write("plavoro.conf", "IDENTBLOCK=234\n");
        std::string outA, outB;
        int rcA = -1, rcB = -1;
        std::thread a([&] {
            rcA = RunProgram(
                CliPath(),
                {"--home", r.path(), "ident", "next", "--state", "RLP", "--start", "234100"},
                &outA);
        });
        std::thread b([&] {
            rcB = RunProgram(
                CliPath(),
                {"--home", r.path(), "ident", "next", "--state", "RLP", "--start", "234700"},
                &outB);
        });
        a.join();
        b.join();
        ASSERT_EQ(rcA, 0);
        ASSERT_EQ(rcB, 0);
        auto reg = Lines(ReadAll(r.file("statRLP.ini")));
        // Only one start value may be written: three lines and one "Manuell" start line, with the
        // other process's number issued after it.
        ASSERT_EQ(reg.size(), 3u) << ReadAll(r.file("statRLP.ini"));
        EXPECT_NE(reg[0].find("Manuell gesetzter Anfangswert"), std::string::npos);
        EXPECT_EQ(reg[1].find("Manuell"), std::string::npos);
        // The two processes never get the same number.
        EXPECT_NE(Number(outA), Number(outB));
    }
}

TEST(SharedRegister, OriginIsCp1252TextAndAHomeWithoutSlashFindsTheRegister) {
    Projekt p;
    p.ordner = "/daten/B\xC3\xBCro Gro\xC3\x9F/";
    p.name = "J\xE4ger";
    // The folder is UTF-8 and becomes CP1252 in the origin. The name is already CP1252 and is kept
    // byte for byte.
    EXPECT_EQ(IdentOrigin(p), "/daten/B\xFCro Gro\xDF/J\xE4ger");

    TempDir t;
    t.write("plavoro.conf", "IDENTBLOCK=234\n");
    std::string out, err;
    ASSERT_EQ(
        RunProgram(CliPath(),
                   {"--home", t.path(), "ident", "next", "--state", "RLP", "--start", "234100"},
                   &out, &err),
        0)
        << err;
    EXPECT_TRUE(FileExists(t.file("statRLP.ini")));
    // A home given without "/" gets the register inside the folder, not beside it under a joined
    // name.
    EXPECT_FALSE(FileExists(t.path() + "statRLP.ini"));
}

TEST(SharedRegister, PrintedLinesWiderThanThePageAreWrapped) {
    IdentListDevice d;
    d.dpiX = d.dpiY = 100;
    d.pageHeight = 1169;
    d.pageWidth = 827;
    d.marginLeft = 1.6;
    d.marginRight = 0.7;
    // Every character 10 pixels wide: 827 - 63 - 27 leaves room for 73.
    d.textWidth = [](const std::string& s) { return static_cast<int>(s.size()) * 10; };
    const std::string origin = "/daten/B\xFCro Gro\xDF/Projekte 2026/Wohnhaus mit Garage/"
                               "Erweiterung Nord/J\xE4ger";
    const std::string line = "0001234568   01.02.2026   09:00   " + origin;
    // The line must be wider than the page, or nothing would be wrapped.
    ASSERT_GT(line.size(), 73u);
    auto pages = LayoutIdentList("0001234000   01.02.2026   08:00   kurz\r\n" + line + "\r\n",
                                 "/p/statRLP.ini", "01.02.2026 10:00", d);
    ASSERT_EQ(pages.size(), 1u);
    std::vector<std::string> body;
    for (const IdentListText& t : pages[0].texts)
        if (t.y > pages[0].texts[4].y)
            body.push_back(t.text);
    ASSERT_GE(body.size(), 3u);
    EXPECT_EQ(body[0], "0001234000   01.02.2026   08:00   kurz");
    std::string joined;
    for (size_t i = 1; i < body.size(); ++i) {
        EXPECT_LE(body[i].size(), 73u) << body[i];
        // The first piece is kept whole and later pieces lose their indent. Joined, they must
        // rebuild the line exactly, so a break drops or adds nothing.
        joined += i == 1 ? body[i] : body[i].substr(body[i].find_first_not_of(' '));
    }
    // Nothing is lost, and the continuation stands in the origin column.
    EXPECT_EQ(joined, line);
    // Number, date and time with their blanks take 10+3+10+3+5+3 = 34 characters, so continuations
    // start at column 34.
    EXPECT_EQ(body[2].find_first_not_of(' '), 34u);
}
