#pragma once
// Read-only access to the database file a data link names: an SQLite file
// through Qt Sql, or an Access ".mdb"/".accdb" file through the mdbtools
// programs (run with argument lists). Names and values are UTF-8.
//
// Nothing here builds SQL from outside text: table and field names are looked
// up in the database's own lists before use and quoted as identifiers, and
// the compared value is bound as a parameter (SQLite) or compared in the
// program (Access files).
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plavoro {

// Type codes as the link dialogs know them: 8 date, 10 text and 12 memo are
// the text-like kinds whose values are written in double quotes.
enum LinkFieldType : int {
    kFieldBool = 1,
    kFieldByte = 2,
    kFieldInteger = 3,
    kFieldLong = 4,
    kFieldCurrency = 5,
    kFieldSingle = 6,
    kFieldDouble = 7,
    kFieldDate = 8,
    kFieldBinary = 9,
    kFieldText = 10,
    kFieldOle = 11,
    kFieldMemo = 12,
    kFieldGuid = 15,
    kFieldNumeric = 16,
};

bool IsTextLikeField(int type);

struct LinkDbField {
    std::string name;
    int type = kFieldText;
};

// The six comparison operators of a link condition.
enum class LinkOperator { Eq, Ne, Le, Ge, Lt, Gt };
// "=", "<>", "<=", ">=", "<", ">"; none for any other text.
std::optional<LinkOperator> ParseLinkOperator(std::string_view op);
const char* LinkOperatorText(LinkOperator op);

class LinkDatabase {
public:
    virtual ~LinkDatabase() = default;
    virtual std::vector<std::string> Tables() = 0;
    virtual std::vector<std::string> Queries() = 0;
    // Fields of a table (query = false) or query; none when there is no such.
    virtual std::optional<std::vector<LinkDbField>> Fields(bool query, const std::string& name) = 0;
    // The display field of the first row whose link field compares with
    // `value` as `op` says. None when the lookup failed; an empty text when no
    // row matches. `textValue` says the value came in double quotes.
    // Callers check the names against Tables/Queries/Fields first.
    virtual std::optional<std::string> Lookup(const std::string& table, const std::string& display,
                                              const std::string& link, LinkOperator op,
                                              const std::string& value, bool textValue) = 0;
};

// Opens the database at `diskPath`: SQLite by its header, Access files by
// their extension. None when the file is missing or of no known kind.
std::unique_ptr<LinkDatabase> OpenLinkDatabase(const std::string& diskPath);

// Compares two values as the Access lookup does: as numbers when both read as
// numbers (decimal point or comma), else as texts without regard to case.
bool LinkValueMatches(const std::string& fieldValue, LinkOperator op, const std::string& value,
                      bool textValue);

// The field list that "mdb-schema ... access" prints for one table.
std::vector<LinkDbField> ParseMdbSchema(const std::string& schemaText);

} // namespace plavoro
