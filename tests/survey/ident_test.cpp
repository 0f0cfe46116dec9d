/*
 * Tests the per-state identification register: a file stat<state>.ini of ten-digit numbers, each
 * line with a date, a time and a remark, ending in CR LF. IssueIdentNumber reads the register,
 * builds the next number and appends it. WriteStartValue seeds an empty register within a block.
 * IdentText, ReadIdentRemark and the label helpers render and parse the numbers. A missing
 * register triggers a callback, which may write a start value before issuing goes on. The last
 * tests drive the command-line tool, including two processes issuing from one register at once.
 */
#include "survey/ident.h"

#include "common/testutil.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <QJsonArray>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

using namespace plavoro;
using plavoro::test::TempDir;

namespace {

// Register folders are passed with a trailing slash.
std::string Folder(const TempDir& t) {
    return t.path() + "/";
}

// Splits on LF only, so lines of a CR LF register keep their trailing CR.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

// One register content, the kind to issue, and the number that must result.
struct IssueCase {
    const char* state;
    const char* reg; // register before issuing
    int kind;
    int32_t expect;
};

void PrintTo(const IssueCase& c, std::ostream* os) {
    *os << c.state << " kind " << c.kind << " -> " << c.expect;
}

class IssueTable : public ::testing::TestWithParam<IssueCase> {};

// An existing register never triggers the callback. The issued number is appended as the last
// line, and its first ten characters are the number zero-padded as by %010li.
TEST_P(IssueTable, NextNumberFollowsRegister) {
    const IssueCase& c = GetParam();
    TempDir t;
    t.write(std::string("stat") + c.state + ".ini", c.reg);
    bool asked = false;
    int32_t n = IssueIdentNumber(Folder(t), c.state, c.kind, "/p/Bau\xFC",
                                 [&](const std::string&) { asked = true; });
    EXPECT_FALSE(asked);
    EXPECT_EQ(n, c.expect);
    auto lines = Lines(plavoro::test::ReadAll(t.file(std::string("stat") + c.state + ".ini")));
    ASSERT_FALSE(lines.empty());
    char head[16];
    std::snprintf(head, sizeof head, "%010li", long(c.expect));
    EXPECT_EQ(lines.back().substr(0, 10), head);
}

// For SAC the number is ten times a serial. 0012345670 holds prefix 1 and serial 234567, so the
// next is serial 234568: 12345680, or 52345680 for kind 2. From 52345690, kind 1 gives 12345700.
INSTANTIATE_TEST_SUITE_P(
    Registers, IssueTable,
    ::testing::Values(
        // serial 999 goes on to 1000 with the prefix kept
        IssueCase{"RLP", "0001000999   01.01.2020   10:00   x\r\n", 1, 1001000},
        // the largest serial counts, the prefix is the one of the last line
        IssueCase{"RLP",
                  "0001000500   01.01.2020   10:00   a\r\n0002000100   01.01.2020   10:00   b\r\n",
                  2, 2000501},
        // "HES" is always prefix 8
        IssueCase{"HES", "0003000005   01.01.2020   10:00   x\r\n", 1, 8000006},
        IssueCase{"HES", "0008234567   01.01.2020   10:00   x\r\n", 2, 8234568},
        // "SAC": tenfold, prefix 1 for building permits, 5 for the other kind
        IssueCase{"SAC", "0012345670   01.01.2020   10:00   x\r\n", 1, 12345680},
        IssueCase{"SAC", "0012345670   01.01.2020   10:00   x\r\n", 2, 52345680},
        IssueCase{"SAC", "0052345690   01.01.2020   10:00   x\r\n", 1, 12345700},
        IssueCase{"NSA", "0305234567   01.01.2020   10:00   x\r\n", 1, 305234568},
        // a blank line or a last line without its end changes nothing
        IssueCase{"SWH", "0002000041   01.01.2020   10:00   x\r\n\r\n", 1, 2000042},
        IssueCase{"BAY", "0000234001   01.01.2020   10:00   x", 1, 234002}));

// Both kinds draw from one serial. After the start value 2345670, kind 1 gets serial 234568
// (12345680), then kind 2 gets 234569 with prefix 5 (52345690). That leaves three lines in the
// register.
TEST(IdentRegister, SacKindsShareOneSerialAndLinesAreWrittenInFormat) {
    TempDir t;
    ASSERT_EQ(WriteStartValue(Folder(t), "SAC", 234, 2345670), StartValue::Written);
    int32_t a = IssueIdentNumber(Folder(t), "SAC", 1,
                                 "/h\xF6he/Stra\xDF"
                                 "e",
                                 nullptr);
    int32_t b = IssueIdentNumber(Folder(t), "SAC", 2,
                                 "/h\xF6he/Stra\xDF"
                                 "e",
                                 nullptr);
    EXPECT_EQ(a, 12345680);
    EXPECT_EQ(b, 52345690);
    EXPECT_EQ(IdentText("SAC", a, false), "0012345680");
    std::string text = plavoro::test::ReadAll(t.file("statSAC.ini"));
    auto lines = Lines(text);
    ASSERT_EQ(lines.size(), 3u);
    // "%010li   %02i.%02i.%04i   %02i:%02i   %s" with CR LF line ends
    EXPECT_EQ(lines[0].substr(0, 13), "0012345670   ");
    // The start value's remark is fixed text from column 34 on. The CR stays because Lines splits
    // on LF.
    EXPECT_EQ(lines[0].substr(34), "Manuell gesetzter Anfangswert\r");
    EXPECT_EQ(lines[1].substr(0, 13), "0012345680   ");
    // Columns follow the format: date from 13 with dots at 15 and 18, three spaces at 23, time
    // from 26 with its colon at 28, and the path bytes from 34 as given.
    EXPECT_EQ(lines[1][15], '.');
    EXPECT_EQ(lines[1][18], '.');
    EXPECT_EQ(lines[1].substr(23, 3), "   ");
    EXPECT_EQ(lines[1][28], ':');
    EXPECT_EQ(lines[1].substr(34), "/h\xF6he/Stra\xDF"
                                   "e\r");
    EXPECT_EQ(lines[2].substr(0, 10), "0052345690");
}

// A start value for block 234, whether it is accepted, and the first ten characters it must
// produce in the register.
struct StartCase {
    const char* state;
    int64_t value;
    bool accepted;
    const char* stored;
};

void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.state << " " << c.value;
}

class StartTable : public ::testing::TestWithParam<StartCase> {};

// A refused value must not create the register file at all.
TEST_P(StartTable, StartValueMustLieInTheBlock) {
    const StartCase& c = GetParam();
    TempDir t;
    EXPECT_EQ(WriteStartValue(Folder(t), c.state, 234, c.value) == StartValue::Written, c.accepted);
    std::string path = t.file(std::string("stat") + c.state + ".ini");
    if (!c.accepted) {
        EXPECT_FALSE(std::ifstream(path).good());
        return;
    }
    EXPECT_EQ(plavoro::test::ReadAll(path).substr(0, 10), c.stored);
}

// SAC takes seven digits from 2340000, so 234567 and 2350000 are refused. The other states take
// six digits from 234000 to 234999 and prepend their own prefix, for example 1501 for SAN and 0305
// for NSA. RLP refuses 235000 and the seven-digit 2345670.
INSTANTIATE_TEST_SUITE_P(Blocks, StartTable,
                         ::testing::Values(StartCase{"SAC", 2345670, true, "0012345670"},
                                           StartCase{"SAC", 2340000, true, "0012340000"},
                                           // six digits are a block of 23 for "SAC"
                                           StartCase{"SAC", 234567, false, ""},
                                           StartCase{"SAC", 2350000, false, ""},
                                           StartCase{"RLP", 234567, true, "0001234567"},
                                           StartCase{"HES", 234567, true, "0008234567"},
                                           StartCase{"SWH", 234999, true, "0002234999"},
                                           StartCase{"SAN", 234000, true, "1501234000"},
                                           StartCase{"NSA", 234001, true, "0305234001"},
                                           StartCase{"BAY", 234001, true, "0000234001"},
                                           StartCase{"RLP", 235000, false, ""},
                                           StartCase{"RLP", 2345670, false, ""}));

// An existing register is left byte for byte unchanged and Present is returned. Issuing then goes
// on from its 1234999 to 1235000.
TEST(IdentRegister, StartValueNeverReplacesARegister) {
    TempDir t;
    const std::string reg = "0001234999   01.01.2020   10:00   x\r\n";
    t.write("statRLP.ini", reg);
    EXPECT_EQ(WriteStartValue(Folder(t), "RLP", 234, 234100), StartValue::Present);
    EXPECT_EQ(plavoro::test::ReadAll(t.file("statRLP.ini")), reg);
    EXPECT_EQ(IssueIdentNumber(Folder(t), "RLP", 1, "o", nullptr), 1235000);
}

// With no register, the callback runs once; if it writes nothing, -1 comes back and no file is
// created. When the callback writes 234567 for the state it is handed, the same call issues
// 1234568 from it.
TEST(IdentRegister, MissingRegisterAsksOnceAndCancelGivesNoNumber) {
    TempDir t;
    int asked = 0;
    EXPECT_EQ(IssueIdentNumber(Folder(t), "RLP", 1, "o", [&](const std::string&) { ++asked; }), -1);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(std::ifstream(t.file("statRLP.ini")).good());
    // The dialog answered: the number follows the start value at once.
    EXPECT_EQ(
        IssueIdentNumber(Folder(t), "RLP", 1, "o",
                         [&](const std::string& s) { WriteStartValue(Folder(t), s, 234, 234567); }),
        1234568);
}

// RLP and SAN split the ten digits 4-6 with a dash, NSA with a space, and the others print them
// unbroken. Leading zeros are kept, so 1234568 becomes 0001-234568, and -1 renders empty.
TEST(IdentText, FourFormats) {
    struct {
        const char* state;
        int32_t n;
        const char* field;
    } cases[] = {{"RLP", 1234000567, "1234-000567"},
                 {"SAN", 1234000567, "1234-000567"},
                 {"NSA", 1234000567, "1234 000567"},
                 {"SAC", 1234000567, "1234000567"},
                 {"HES", 1234000567, "1234000567"},
                 {"SWH", 1234000567, "1234000567"},
                 {"BAY", 1234000567, "1234000567"},
                 {"RLP", 1234568, "0001-234568"},
                 {"HES", -1, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        EXPECT_EQ(IdentText(c.state, c.n, false), c.field);
        std::string remark = IdentText(c.state, c.n, true);
        if (c.n == -1) {
            EXPECT_EQ(remark, "");
            continue;
        }
        EXPECT_EQ(remark, std::string("Identifikations-Nr. ") + c.field);
        // the project reader gets the number back from the remark
        EXPECT_EQ(ReadIdentRemark(c.state, remark), c.n);
    }
    // A remark without digits, or any other text, reads back as -1.
    EXPECT_EQ(ReadIdentRemark("RLP", "Identifikations-Nr."), -1);
    EXPECT_EQ(ReadIdentRemark("RLP", "Bemerkung"), -1);
}

// For block 7, SAC shows seven-digit bounds ending in 0, 0070000 - 0079990, while the six-digit
// states show 007000 - 007999. The RLP label pads its range with spaces.
TEST(IdentText, StartValueTexts) {
    EXPECT_NE(StartValueLabel("SAC", 7).find("007000"
                                             "0 - 007999"
                                             "0"),
              std::string::npos);
    EXPECT_NE(StartValueLabel("RLP", 7).find("007000  - 007999 "), std::string::npos);
    EXPECT_NE(StartValueError("SAC", 7).find("0070000 - 0079990"), std::string::npos);
    EXPECT_NE(StartValueError("HES", 7).find("007000 - 007999"), std::string::npos);
}

// States come from the files named stat<code>.ini, and other .ini files are skipped. The order is
// not fixed, hence the sort.
TEST(IdentRegister, ListsRegistersOfTheFolder) {
    TempDir t;
    t.write("statRLP.ini", "x");
    t.write("statHES.ini", "x");
    t.write("other.ini", "x");
    auto s = IdentRegisterStates(Folder(t));
    std::sort(s.begin(), s.end());
    EXPECT_EQ(s, (std::vector<std::string>{"HES", "RLP"}));
}

// Two processes issue numbers at the same time through the command-line tool:
// every number is handed out once.
TEST(IdentRegister, ConcurrentProcessesNeverShareANumber) {
    TempDir t;
    t.write("plavoro.conf", "IDENTBLOCK=234\n");
    ASSERT_EQ(WriteStartValue(Folder(t), "RLP", 234, 234000), StartValue::Written);
    std::vector<std::string> got[2];
    // Each thread runs the tool 100 times in sequence and keeps only outputs with exit code zero.
    // So the size checks below also catch failed runs.
    auto run = [&](int w) {
        for (int i = 0; i < 100; ++i) {
            std::string out;
            if (plavoro::test::RunProgram(plavoro::test::CliPath(),
                                          {"ident", "next", "--home", Folder(t), "--state", "RLP"},
                                          &out) == 0)
                got[w].push_back(out);
        }
    };
    std::thread a(run, 0), b(run, 1);
    a.join();
    b.join();
    ASSERT_EQ(got[0].size(), 100u);
    ASSERT_EQ(got[1].size(), 100u);
    // The issued numbers and the register lines must each be 200 distinct values. Starting from
    // 234000, they span exactly 1234001 to 1234200.
    std::set<int> numbers;
    for (auto& g : got)
        for (auto& o : g)
            numbers.insert(
                QJsonDocument::fromJson(QByteArray::fromStdString(o)).object()["number"].toInt());
    EXPECT_EQ(numbers.size(), 200u);
    auto lines = Lines(plavoro::test::ReadAll(t.file("statRLP.ini")));
    // One start value line plus one line per issued number.
    ASSERT_EQ(lines.size(), 201u);
    std::set<std::string> inRegister;
    for (size_t i = 1; i < lines.size(); ++i)
        inRegister.insert(lines[i].substr(0, 10));
    EXPECT_EQ(inRegister.size(), 200u);
    EXPECT_EQ(*numbers.begin(), 1234001);
    EXPECT_EQ(*numbers.rbegin(), 1234200);
}

// The tool's --start answers the missing-register question. A six-digit SAC value is refused with
// the block's range in the error. A seven-digit value is written and the next number issued at
// once; kind abgang gives prefix 5 and serial 234568.
TEST(IdentCli, StartValueAnswersTheQuestionOfANewRegister) {
    TempDir t;
    t.write("plavoro.conf", "IDENTBLOCK=234\n");
    std::string out, err;
    EXPECT_NE(plavoro::test::RunProgram(
                  plavoro::test::CliPath(),
                  {"ident", "next", "--home", Folder(t), "--state", "SAC", "--start", "234567"},
                  &out, &err),
              0);
    EXPECT_NE(err.find("0000 - 2349990"), std::string::npos) << err;
    ASSERT_EQ(plavoro::test::RunProgram(plavoro::test::CliPath(),
                                        {"ident", "next", "--home", Folder(t), "--state", "SAC",
                                         "--kind", "abgang", "--start", "2345670"},
                                        &out, &err),
              0)
        << err;
    // The tool prints JSON carrying the number, its serial and its ten-digit text.
    QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
    EXPECT_EQ(o["number"].toInt(), 52345680);
    EXPECT_EQ(o["serial"].toInt(), 234568);
    EXPECT_EQ(o["text"].toString(), "0052345680");
    ASSERT_EQ(plavoro::test::RunProgram(plavoro::test::CliPath(),
                                        {"ident", "list", "--home", Folder(t), "--state", "SAC"},
                                        &out, &err),
              0);
    o = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
    // The listing holds the start value line and then the issued line.
    ASSERT_EQ(o["lines"].toArray().size(), 2);
    EXPECT_EQ(o["lines"].toArray()[0].toObject()["number"].toInt(), 12345670);
}

} // namespace
