/*
 * Checks the run log: FormatLine builds one CRLF-ended line of day/month/two-digit-year date,
 * time, the source's base name padded in brackets with a zero-padded line number, and the message
 * cut to 995 characters. A TLogging object opens NAME.log in the log subfolder of its folder,
 * creating the folder, writes the name and kStartLine at each run, flushes each Write, and writes
 * "Ende" when it closes; an unwritable folder leaves it closed.
 */
#include "appcore/logging.h"

#include "common/testutil.h"
#include "platform/fsutil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace plavoro;
using plavoro::test::TempDir;

namespace {
std::tm At(int y, int mo, int d, int h, int mi, int s) {
    // Year counts from 1900 and month from zero as std::tm requires; the other fields stay zero.
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return t;
}
} // namespace

TEST(Log, LineLayout) {
    std::tm t = At(2026, 3, 7, 9, 5, 1);
    // Only the name after the last slash or backslash is kept, padded to 24 characters plus a
    // space; a longer name is kept whole with one space, and the line number has at least four
    // digits.
    struct Case {
        const char* source;
        int line;
        const char* want;
    } cases[] = {
        {"C:\\src\\print\\Druck.cpp", 42,
         "07/03/26 09:05:01 [Druck.cpp                0042] msg\r\n"},
        {"/src/a/b.cpp", 12345, "07/03/26 09:05:01 [b.cpp                    12345] msg\r\n"},
        {"abcdefghijklmnopqrstuvwxyz1234", 7,
         "07/03/26 09:05:01 [abcdefghijklmnopqrstuvwxyz1234 0007] msg\r\n"},
        {"x", 0, "07/03/26 09:05:01 [x                        0000] msg\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TLogging::FormatLine(t, c.source, c.line, "msg"), c.want);
}

TEST(Log, LongMessagesAreCutAt995) {
    std::string l =
        TLogging::FormatLine(At(2026, 1, 1, 0, 0, 0), "a.cpp", 1, std::string(2000, 'm'));
    const size_t head = std::string("01/01/26 00:00:00 [a.cpp                    0001] ").size();
    // The 2000-character message keeps 995 characters, followed only by CRLF.
    EXPECT_EQ(l.size(), head + 995 + 2);
    EXPECT_EQ(l.substr(l.size() - 2), "\r\n");
}

TEST(Log, FolderCreatedAndRunsAppended) {
    TempDir d;
    {
        TLogging log(d.path() + "/", "DruckeAusFct");
        ASSERT_TRUE(log.IsOpen());
        log.Write("/x/y/print.cpp", 17, "Seite 1");
        // Flushed at once: visible before the log closes.
        EXPECT_NE(test::ReadAll(d.file("log/DruckeAusFct.log")).find("Seite 1\r\n"),
                  std::string::npos);
    }
    { TLogging log(d.path() + "/", "DruckeAusFct"); }
    std::string text = test::ReadAll(d.file("log/DruckeAusFct.log"));
    const std::string run = std::string("DruckeAusFct\r\n") + TLogging::kStartLine + "\r\n";
    ASSERT_EQ(text.find(run), 0u);
    EXPECT_NE(text.find("] Seite 1\r\nEnde\r\n" + run + "Ende\r\n"), std::string::npos) << text;
    // The run marker text begins at character 24 of kStartLine.
    EXPECT_EQ(std::string(TLogging::kStartLine).find("Start - neuer Durchlauf"), 24u);
}

TEST(Log, UnwritableFolderMeansNoLog) {
    // The log folder cannot be created under /proc, so the log stays closed and Write on it does
    // nothing.
    TLogging log("/proc/", "DruckeAusFct");
    EXPECT_FALSE(log.IsOpen());
    log.Write("a.cpp", 1, "nothing happens");
}
