#pragma once
// One-time take-over of an older "plavoro.mdb" into the embedded database:
// the tables are read with the mdbtools programs (argument lists, no shell)
// and their rows written into a new database file.
#include <string>
#include <string_view>
#include <vector>

namespace plavoro {

// The comma-separated text mdb-export writes: fields in double quotes may
// hold commas, line breaks and doubled quotes. At most `maxRows` rows are
// read; a row longer than 1000 fields is cut.
std::vector<std::vector<std::string>> ParseExportCsv(std::string_view text,
                                                     size_t maxRows = 1000000);

// The table names of mdb-tables -1, one per line.
std::vector<std::string> ParseTableList(std::string_view text);

// Builds `dbFile` from the tables of `mdbFile` (written beside and renamed
// into place, so a failed take-over leaves nothing behind).
bool ImportMdb(const std::string& mdbFile, const std::string& dbFile, std::string* error);

} // namespace plavoro
