// Reads the first worksheet of an ".xls" file and writes its cells to standard
// output. Runs apart from the program so that a hostile file can at worst end
// this process.
#include "formula/workbook.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: plavoro-xlsread FILE.xls\n", stderr);
        return 2;
    }
    std::optional<plavoro::Worksheet> ws = plavoro::ReadXlsFileInProcess(argv[1]);
    if (!ws)
        return 1;
    const std::string out = plavoro::FormatXlsCells(*ws);
    return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() && std::fflush(stdout) == 0
               ? 0
               : 1;
}
