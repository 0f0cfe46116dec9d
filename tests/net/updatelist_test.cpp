/*
 * Checks ParseUpdateList, which reads an update server's answer (an opening marker, a line end,
 * then fixed records of 25 characters) and compares each record's name with the last installed
 * update. The result carries whether the answer was valid, how many entries are newer, and each
 * entry's name, size and newer flag. The tests also build the list script's name and its URL.
 */
#include "net/updatecheck.h"

#include <gtest/gtest.h>

using namespace plavoro;

namespace {
// One record: a name of 17 characters and a size of 8 digits.
std::string Rec(const std::string& name, const char* size = "00123456") {
    std::string n = name;
    n.resize(17, ' ');
    return n + size;
}
// The installed level that each record name is compared with.
const char* kLast = "PlavUpd181002.exe";
} // namespace

// Validity needs at least 11 characters: "<<<<<\n>>>>" has 10. It also needs a leading "<<<<<" and
// a first name that looks like an update, so "Setup..." fails. A bare "\r" is accepted as the line
// end. Names compare without regard to case, so "PLAVUPD181002.EXE" counts as equal and
// "plavupd181003.exe" as newer. A trailing piece shorter than a record is skipped.
TEST(UpdateList, VerdictsOfAnswers) {
    struct Case {
        const char* what;
        std::string answer;
        bool valid;
        int newer;
    } cases[] = {
        {"one newer", "<<<<<\n" + Rec("PlavUpd190101.exe") + ">>>>>>", true, 1},
        {"equal but other case", "<<<<<\n" + Rec("PLAVUPD181002.EXE") + ">>>>>>", true, 0},
        {"older", "<<<<<\n" + Rec("PlavUpd170101.exe") + ">>>>>>", true, 0},
        {"two of three newer",
         "<<<<<\r" + Rec("plavupd181003.exe") + Rec("PlavUpd100101.exe") +
             Rec("PlavUpd200101.exe") + ">>>>>>",
         true, 2},
        {"shorter than 11", "<<<<<\n>>>>", false, 0},
        {"no opening", ">>>>>\n" + Rec("PlavUpd190101.exe") + ">>>>>>", false, 0},
        {"first name not an update", "<<<<<\n" + Rec("Setup190101.exe") + ">>>>>>", false, 0},
        {"empty list", "<<<<<\n>>>>>>", true, 0},
        {"cut record ignored", "<<<<<\n" + Rec("PlavUpd190101.exe") + "PlavUpd2001", true, 1},
        {"html page", "<html><body>404</body></html>", false, 0},
    };
    for (const auto& c : cases) {
        UpdateList l = ParseUpdateList(c.answer, kLast);
        EXPECT_EQ(l.valid, c.valid) << c.what;
        EXPECT_EQ(l.newer, c.newer) << c.what;
    }
}

// Names lose their padding. The size field may carry leading spaces: "  987654" gives 987654.
TEST(UpdateList, EntriesKeepNameAndSize) {
    UpdateList l = ParseUpdateList("<<<<<\n" + Rec("PlavUpd190101.exe", "00001234") +
                                       Rec("PlavUpd170101.exe", "  987654") + ">>>>>>",
                                   kLast);
    ASSERT_EQ(l.entries.size(), 2u);
    EXPECT_EQ(l.entries[0].name, "PlavUpd190101.exe");
    EXPECT_EQ(l.entries[0].size, 1234);
    EXPECT_TRUE(l.entries[0].newer);
    EXPECT_EQ(l.entries[1].size, 987654);
    EXPECT_FALSE(l.entries[1].newer);
}

// Of 600 records only kMaxUpdateEntries (500) are kept, and newer counts only the kept ones.
TEST(UpdateList, AtMostFiveHundredEntriesAreHeld) {
    std::string a = "<<<<<\n";
    for (int i = 0; i < 600; ++i)
        a += Rec("PlavUpd190101.exe");
    UpdateList l = ParseUpdateList(a + ">>>>>>", kLast);
    EXPECT_EQ(l.entries.size(), kMaxUpdateEntries);
    EXPECT_EQ(l.newer, 500);
}

// "9.83" gives 98 and "7" gives 70: the first two digits of the version, with a missing second
// digit read as 0.
TEST(UpdateList, ScriptAndAddress) {
    EXPECT_EQ(UpdateListScript("9.83"), "listupdate98.cgi");
    EXPECT_EQ(UpdateListScript("7"), "listupdate70.cgi");
    HttpTarget t;
    t.host = "updates.example.de";
    t.port = "8080";
    EXPECT_EQ(UpdateUrl(t, "listupdate98.cgi"),
              "http://updates.example.de:8080/cgi-bin/listupdate98.cgi");
}
