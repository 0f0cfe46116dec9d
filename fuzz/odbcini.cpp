// The ODBC data-source files and the take-over tools' output: the ini text is
// read, a section added and read back with every earlier section intact; the
// same bytes are read as mdb-export and mdb-tables output.
#include "fuzzutil.h"

#include "addressdb/mdbimport.h"
#include "addressdb/odbcini.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace plavoro;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    OdbcIni ini = OdbcIni::Parse(text);
    const auto before = ini.Sections();
    const bool had = ini.HasSection("_DPLSQL");
    ini.AddSection("_DPLSQL", {{"Driver", "SQLite3"}, {"Database", "/x/pl\xC3\xA4ne\n.db"}});
    OdbcIni back = OdbcIni::Parse(ini.Text());
    if (!back.HasSection("_DPLSQL"))
        std::abort();
    if (!had && back.Value("_DPLSQL", "Database") != std::string("/x/pl\xC3\xA4ne .db"))
        std::abort();
    for (const std::string& s : before)
        if (!back.HasSection(s))
            std::abort();
    const auto rows = ParseExportCsv(text, 10000);
    for (const auto& r : rows)
        if (r.size() > 1000)
            std::abort();
    ParseTableList(text);
    return 0;
}
