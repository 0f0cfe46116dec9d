// Workbooks of data links: the first byte picks the reader (".xlsx" or ".ods"
// archive, their unpacked sheet XML, ".csv" text, or the cell lines of the
// ".xls" reader program); the rest is the input.
#include "fuzzutil.h"

#include "formula/workbook.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace plavoro;
    if (size == 0)
        return 0;
    const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::optional<Worksheet> ws;
    switch (data[0] % 6) {
    case 0:
        ws = ReadXlsx(file);
        break;
    case 1:
        ws = ReadOds(file);
        break;
    case 2: {
        // The sheet, then after a NUL byte the shared strings, after another
        // the styles.
        size_t nul = file.find('\0');
        std::string_view rest =
            nul == std::string_view::npos ? std::string_view() : file.substr(nul + 1);
        size_t nul2 = rest.find('\0');
        ws = ReadXlsxSheetXml(file.substr(0, nul), rest.substr(0, nul2),
                              nul2 == std::string_view::npos ? std::string_view()
                                                             : rest.substr(nul2 + 1),
                              size % 2 == 0);
        break;
    }
    case 3:
        ws = ReadOdsContentXml(file);
        break;
    case 4:
        ws = ReadCsv(file);
        break;
    default:
        // ".xls" files are read by a program of their own; this side reads
        // what that program writes.
        ws = ParseXlsCells(file);
        if (ws) {
            std::optional<Worksheet> again = ParseXlsCells(FormatXlsCells(*ws));
            fuzz::Check(again && again->cells() == ws->cells(), "cell lines read back the same");
        }
        break;
    }
    if (ws) {
        fuzz::Check(ws->size() <= kMaxSheetCells, "a sheet keeps within its cell limit");
        (void)ws->Cell(1, 1);
    }
    return 0;
}
