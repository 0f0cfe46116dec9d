#pragma once
// The data sources of ODBC on this system: the driver list of odbcinst.ini and
// the user's odbc.ini, read and extended the way the ODBC installer does it.
// Registering the program's data source adds a section and never rewrites
// what the user or an administrator put there.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plavoro {

// One ini file of ODBC: sections of "key = value" lines. Comments and
// unknown lines are kept as they stand when the file is written back.
class OdbcIni {
public:
    static OdbcIni Parse(std::string_view text);
    std::string Text() const;

    std::vector<std::string> Sections() const;
    bool HasSection(std::string_view name) const; // case-insensitive
    // The value of `key` in `section`, case-insensitive names.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    // Appends a section with its entries (an existing one of the name is left alone).
    void AddSection(const std::string& name,
                    const std::vector<std::pair<std::string, std::string>>& entries);

private:
    struct Line {
        std::string raw;
        std::string section; // the section the line belongs to ("" before the first)
        std::string key, value;
        bool header = false, entry = false;
    };
    std::vector<Line> lines_;
};

// The user's data-source file: ODBCINI when set, else ".odbc.ini" in HOME.
std::string UserOdbcIniPath();
// The driver list: ODBCINSTINI (a file name) in ODBCSYSINI (a folder), by
// default /etc/odbcinst.ini.
std::string OdbcDriverIniPath();

// The installed driver for the program's database file: the first driver
// whose name begins with "SQLite3"; nullopt when there is none.
std::optional<std::string> FindSqliteDriver(const std::vector<std::string>& drivers);

enum class OdbcRegistration { Present, Registered, NoDriver, Failed };

// Registers "_DPLSQL" (the database file `dbPath`) and "_DPLSQL1" (the search
// database in the program folder) in the user's odbc.ini when "_DPLSQL" is not
// there yet. The file is written beside the old one and renamed over it.
OdbcRegistration RegisterOdbcSources(const std::string& dbPath, const std::string& programFolder);

} // namespace plavoro
