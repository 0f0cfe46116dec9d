// Values that data links hand out: workbook cells as their format shows them,
// one parsed copy of a workbook for every link on it.
#include "appcore/prompt.h"
#include "common/linkfixtures.h"
#include "common/testutil.h"
#include "formula/datalinks.h"
#include "formula/workbook.h"
#include "platform/fsname.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace plavoro {
namespace {

const char* const kNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// An ".xlsx" whose cells carry styles, as a spreadsheet program writes them:
// built-in and own number formats in styles.xml.
bool WriteStyledXlsx(const std::string& path, const std::string& rows, bool date1904 = false) {
    const std::string ns = kNs;
    const std::string styles =
        "<?xml version=\"1.0\"?><styleSheet xmlns=\"" + ns +
        "\"><numFmts count=\"3\"><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy;@\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"[$-407]dd/mm/yyyy\\ hh:mm\"/>"
        "<numFmt numFmtId=\"166\" formatCode=\"#,##0.00\\ &quot;\xE2\x82\xAC&quot;\"/>"
        "</numFmts><cellXfs count=\"9\">"
        "<xf numFmtId=\"0\"/><xf numFmtId=\"14\" applyNumberFormat=\"1\"/>"
        "<xf numFmtId=\"164\"/><xf numFmtId=\"165\"/><xf numFmtId=\"4\"/>"
        "<xf numFmtId=\"10\"/><xf numFmtId=\"20\"/><xf numFmtId=\"166\"/><xf numFmtId=\"49\"/>"
        "</cellXfs></styleSheet>";
    return test::WriteZip(
        path,
        {{"[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>"},
         {"xl/workbook.xml", "<?xml version=\"1.0\"?><workbook xmlns=\"" + ns + "\">" +
                                 (date1904 ? "<workbookPr date1904=\"1\"/>" : "") +
                                 "<sheets><sheet name=\"T\" sheetId=\"1\"/></sheets></workbook>"},
         {"xl/styles.xml", styles},
         {"xl/worksheets/sheet1.xml", "<?xml version=\"1.0\"?><worksheet xmlns=\"" + ns +
                                          "\"><sheetData>" + rows + "</sheetData></worksheet>"}});
}

TEST(WorkbookValues, NumbersShowAsTheirFormatSays) {
    test::TempDir dir;
    const std::string path = dir.file("Fristen \xC3\xBC"
                                      "bersicht.xlsx");
    struct Case {
        int style;
        const char* value;
        std::string want;
    } cases[] = {
        {1, "45292", "01.01.2024"},          // built-in date
        {2, "45351", "29.02.2024"},          // own date format
        {3, "45292.75", "01.01.2024 18:00"}, // date and time
        {4, "1234.5", "1.234,50"},           // thousands, two decimals
        {5, "0.125", "12,50 %"},             // percent
        {6, "0.5", "12:00"},                 // time
        {7, "-1234.5", "-1.234,50"},         // currency-like own format
        {8, "4711", "4711"},                 // text format: as stored
        {0, "12.5", "12,5"},                 // general
        {1, "59", "28.02.1900"},
        {1, "61", "01.03.1900"},
    };
    std::string rows;
    int r = 0;
    for (const Case& c : cases) {
        const std::string n = std::to_string(++r);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" s=\"" + std::to_string(c.style) +
                "\"><v>" + c.value + "</v></c></row>";
    }
    ASSERT_TRUE(WriteStyledXlsx(path, rows));
    auto ws = ReadWorkbookFile(path);
    ASSERT_TRUE(ws);
    r = 1;
    for (const Case& c : cases)
        EXPECT_EQ(ws->Cell(r++, 1), c.want) << c.value;

    // The 1904 date system counts from 1 January 1904.
    ASSERT_TRUE(WriteStyledXlsx(path, "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>0</v></c></row>", true));
    ws = ReadWorkbookFile(path);
    ASSERT_TRUE(ws);
    EXPECT_EQ(ws->Cell(1, 1), "01.01.1904");
}

TEST(WorkbookValues, ADateCellReachesTheField) {
    test::TempDir dir;
    const std::string path = dir.file("Termine.xlsx");
    ASSERT_TRUE(WriteStyledXlsx(path, "<row r=\"2\"><c r=\"C2\" s=\"1\"><v>45292</v></c></row>"));
    FixedPrompter pr;
    TDDEList links;
    links.SetPrompter(&pr);
    std::string v;
    ASSERT_TRUE(links.ResolveLink("XLS;3;2", LinkFiles{"", TextFromPath(path), ""}, v));
    EXPECT_EQ(v, "01.01.2024");
}

TEST(WorkbookValues, EveryLinkOnAFileSharesOneReadOfIt) {
    test::TempDir dir;
    const std::string path = dir.write("Gro\xC3\x9F.csv", "alt;1\nzwei;2\n");
    const auto stamp = std::filesystem::last_write_time(path);
    const LinkFiles files{"", TextFromPath(path), ""};
    FixedPrompter pr;
    std::string v;
    {
        TDDEList first;
        first.SetPrompter(&pr);
        ASSERT_TRUE(first.ResolveLink("XLS;1;1", files, v));
        EXPECT_EQ(v, "alt");
    }
    // Same size and time on disk: every further link (another form, another
    // page of a print run) takes the copy already read.
    dir.write("Gro\xC3\x9F.csv", "neu;1\nzwei;2\n");
    std::filesystem::last_write_time(path, stamp);
    TDDEList second;
    second.SetPrompter(&pr);
    ASSERT_TRUE(second.ResolveLink("XLS;1;2", files, v));
    EXPECT_EQ(v, "zwei");
    ASSERT_TRUE(second.ResolveLink("XLS;1;1", files, v));
    EXPECT_EQ(v, "alt");
    // A file saved again is read again, on refresh and by new links.
    std::filesystem::last_write_time(path, stamp + std::chrono::seconds(2));
    second.RefreshLinks();
    ASSERT_TRUE(second.ResolveLink("XLS;1;1", files, v));
    EXPECT_EQ(v, "neu");
    TDDEList third;
    third.SetPrompter(&pr);
    ASSERT_TRUE(third.ResolveLink("XLS;1;1", files, v));
    EXPECT_EQ(v, "neu");
}

} // namespace
} // namespace plavoro
