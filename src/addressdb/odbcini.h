#pragma once
// The data sources of ODBC on this system, looked up and registered through
// the driver manager's installer library, so the program sees what every
// other ODBC client sees: the user's odbc.ini first, then the system's.
// Registering the program's data source never covers an entry of the system.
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

// The user's data-source file: ODBCINI when set, else ".odbc.ini" in the
// home folder of the password database (as the driver manager finds it).
std::string UserOdbcIniPath();

// Where a data source is defined.
enum class DsnScope { None, User, System };
DsnScope FindDataSource(const std::string& name);
// A value of a data source as the driver manager reads it (user, then system).
std::optional<std::string> DataSourceValue(const std::string& name, const std::string& key);
// The installed drivers (the installer's driver list).
std::vector<std::string> InstalledOdbcDrivers();

// The installed driver for the program's database file: the first driver
// whose name begins with "SQLite3"; nullopt when there is none.
std::optional<std::string> FindSqliteDriver(const std::vector<std::string>& drivers);

enum class OdbcRegistration { Present, Registered, NoDriver, Failed };

// Registers "_DPLSQL" (the database file `dbPath`) and "_DPLSQL1" (the search
// database in the program folder) in the user's odbc.ini when no "_DPLSQL" is
// defined, neither for the user nor system-wide. A user file that is there but
// is no regular file (a dangling link, a device) is not written: Failed.
OdbcRegistration RegisterOdbcSources(const std::string& dbPath, const std::string& programFolder);

} // namespace plavoro
