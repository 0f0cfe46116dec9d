#pragma once
// Readers of the first worksheet of a workbook: ".xls" (BIFF, through freexl),
// ".xlsx" and ".ods" (zip archives of XML, through libzip and
// QXmlStreamReader) and ".csv" text. They answer a cell's displayed value the
// way the spreadsheet showed it, so a data link can ask for "row 3, column 2".
//
// Every reader takes outside input: a damaged file gives no sheet, never a
// crash, and the amount read is bounded.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plavoro {

// The cells of one worksheet, rows and columns from 1. Values are UTF-8.
class Worksheet {
public:
    void Set(int row, int col, std::string value);
    // The displayed text of a cell; empty for a cell without a value.
    std::string Cell(int row, int col) const;
    bool Has(int row, int col) const;
    size_t size() const { return cells_.size(); }
    const std::map<std::pair<int, int>, std::string>& cells() const { return cells_; }

private:
    std::map<std::pair<int, int>, std::string> cells_;
};

// Limits that keep a hostile file from taking the machine: cells beyond them
// are ignored.
inline constexpr int kMaxSheetRows = 1048576;
inline constexpr int kMaxSheetCols = 16384;
inline constexpr size_t kMaxSheetCells = 2000000;
inline constexpr size_t kMaxWorkbookPart = size_t(256) << 20; // one unpacked zip member

// A number as a German spreadsheet shows it in a "Standard" cell: up to 15
// significant digits, a decimal comma, no thousands separators.
std::string SheetNumberText(double v);

// The first worksheet of an ".xlsx" archive given as bytes.
std::optional<Worksheet> ReadXlsx(std::string_view bytes);
// The first table of an ".ods" archive given as bytes.
std::optional<Worksheet> ReadOds(std::string_view bytes);
// The inner readers of the two formats, on the unpacked XML parts; exposed so
// their parsers can be fuzzed without a zip around them.
// Numbers are shown as the cell's style formats them (dates, times, fixed
// decimals, thousands, percent) from `stylesXml`; `date1904` is the
// workbook's date system.
std::optional<Worksheet> ReadXlsxSheetXml(std::string_view sheetXml,
                                          std::string_view sharedStringsXml,
                                          std::string_view stylesXml = {}, bool date1904 = false);
std::optional<Worksheet> ReadOdsContentXml(std::string_view contentXml);
// Text with one row per line; fields separated by ";" (or by "," when the
// first line has no ";"), a field in double quotes may hold separators, line
// breaks and doubled quotes. Bytes that are not UTF-8 are read as CP1252.
std::optional<Worksheet> ReadCsv(std::string_view bytes);
// The first worksheet of a BIFF ".xls" file on disk. The BIFF library is not
// safe on hostile files, so it runs in the separate reader program
// "plavoro-xlsread" (beside this program); a crash or hang there only makes
// the file unreadable.
std::optional<Worksheet> ReadXlsFile(const std::string& diskPath);
// The same read in this process; only the reader program calls it.
std::optional<Worksheet> ReadXlsFileInProcess(const std::string& diskPath);
// The reader program's output: one "row<TAB>column<TAB>text" line per cell,
// with a backslash, tab and line feed of the text written as two characters
// ("\\", "\t", "\n"). None when malformed.
std::string FormatXlsCells(const Worksheet& ws);
std::optional<Worksheet> ParseXlsCells(std::string_view text);

// Opens a workbook by its extension (".xls", ".xlsx", ".ods", ".csv", compared
// without regard to case). None for a file that cannot be read or has no sheet.
std::optional<Worksheet> ReadWorkbookFile(const std::string& diskPath);
// True when a workbook of this name's extension can be read at all.
bool IsWorkbookName(std::string_view name);

} // namespace plavoro
