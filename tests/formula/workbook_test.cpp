// ".xls" files are read by a program of their own; its output crosses back
// into this process as text.
#include "common/linkfixtures.h"
#include "common/testutil.h"
#include "formula/workbook.h"
#include "platform/fsutil.h"

#include <gtest/gtest.h>

namespace plavoro {
namespace {

TEST(XlsCells, RoundTripKeepsEveryCharacter) {
    Worksheet ws;
    ws.Set(1, 1,
           "Stra\xDF"
           "e");
    ws.Set(2, 3, "a\tb\nc\\d\\t");
    ws.Set(1048576, 16384, "");
    ws.Set(7, 2, "12,5");
    std::optional<Worksheet> back = ParseXlsCells(FormatXlsCells(ws));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), ws.size());
    for (const auto& [rc, text] : ws.cells())
        EXPECT_EQ(back->Cell(rc.first, rc.second), text) << rc.first << "/" << rc.second;
}

TEST(XlsCells, MalformedOutputIsRefused) {
    const char* cases[] = {
        "1\t1\tx",           // cut off before the line end
        "1\t1\n",            // no text field
        "0\t1\tx\n",         // rows count from 1
        "1\t16385\tx\n",     // beyond the last column
        "1\t-1\tx\n",        // not a number
        "123456789\t1\tx\n", // too long a number
        "1\t1\tx\\\n",       // escape at the line end
        "1\t1\tx\\q\n",      // unknown escape
    };
    for (const char* c : cases)
        EXPECT_FALSE(ParseXlsCells(c)) << c;
    EXPECT_TRUE(ParseXlsCells(""));
}

TEST(XlsFile, ReadThroughTheReaderProgram) {
    test::TempDir dir;
    const std::string path = dir.write(
        "Gr\xC3\xBC"
        "n.xls",
        test::XlsBytes({{0, 0, u"Ma\u00DF", 0, true, false}, {2, 1, u"", 42, false, true}}));
    std::optional<Worksheet> ws = ReadWorkbookFile(path);
    ASSERT_TRUE(ws);
    EXPECT_EQ(ws->Cell(1, 1), "Ma\xC3\x9F"); // cells come as UTF-8
    EXPECT_EQ(ws->Cell(3, 2), "42");
}

// A file on which the spreadsheet library reads past its buffers: only the
// reader program suffers, this process gets "unreadable".
TEST(XlsFile, AFileThatBreaksTheLibraryIsUnreadable) {
    std::optional<std::string> input =
        ReadFileBytes(test::TestDataDir() + "/hostile/workbook/xls-library-overread", 1 << 20);
    ASSERT_TRUE(input);
    test::TempDir dir;
    const std::string path = dir.write("b\xC3\xB6se.xls", input->substr(1));
    std::optional<Worksheet> ws = ReadWorkbookFile(path);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer ends the reader at the bad read.
    EXPECT_FALSE(ws);
#endif
    if (ws) {
        EXPECT_LE(ws->size(), kMaxSheetCells);
    }
}

} // namespace
} // namespace plavoro
