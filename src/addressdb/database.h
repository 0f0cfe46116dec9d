#pragma once
// The database of texts and addresses: where it is, how a connection is
// opened (the embedded file, or an ODBC data source), the tables the program
// relies on and their one upgrade, and the statements of the text and address
// tables. Every value goes into a statement as a bound parameter.
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plavoro {

class Prompter;
class SettingsStore;

inline constexpr const char* kTextTableGeneral = "TabelleAllgemein";
inline constexpr const char* kTextTableField = "TabelleFeld";
inline constexpr const char* kTextTableStamm = "TabelleStamm";
// The marker text of the general texts that is never listed.
inline constexpr const char* kGeneralMarker = "DEFAULT.SHO \xFC"
                                              "bernommen";

// Where the database is and how it is reached.
struct DbLocation {
    bool odbc = false;         // OPTION "DBCONNECT" other than "OLEDB"
    std::string folder;        // PFAD "DATENBANK", with trailing "/"
    std::string programFolder; // for the search database's data source
    std::string file() const;  // folder + "plavoro.db"
};
DbLocation DbLocationFrom(const SettingsStore& store);

// True when the folder holds a database the program can open: "plavoro.db",
// or a "plavoro.mdb" waiting to be taken over (any case of the names).
bool DatabaseExists(const DbLocation& where);

enum class Dialect { SQLite, PostgreSQL, Other };

// Whether opening may create the embedded database file when the folder has
// none: a share that is not mounted must not collect addresses locally.
enum class DbCreate {
    Never,  // reading: fail with a message
    Ask,    // ask the user (once per folder and process)
    Always, // the user asked for it (or a new installation)
};

struct TextRow {
    QString feldId;
    QString text;
    int gruppe = 0;
    int sequenz = 0;
    QString stamp; // empty for a single text
    QString table; // the table the row lives in
    bool inGroup() const { return !stamp.isEmpty(); }
};

// One row to store of a group of fields.
struct GroupText {
    QString table; // TabelleFeld or TabelleStamm
    QString key;
    QString text;
};

struct Address {
    qint64 id = -1; // the row's key; -1 where the table has none
    int stamp = 0;  // 1: protected
    std::array<QString, 10> feld;
    int gruppe = 0;
    std::array<int, 5> kat{}; // category ids, 0 none
    bool isProtected() const { return stamp == 1; }
};

struct Category {
    int id = 0;
    QString name;
};

enum class DeleteResult { Deleted, Protected, Missing, Failed };
enum class UpdateResult { Updated, Unchanged, Protected, Changed, Failed };

class AddressDb {
public:
    // Opens the database of `where`: the embedded file (created with its
    // tables when missing and `create` allows it; a "plavoro.mdb" beside it is
    // taken over once), or in ODBC mode the data source "_DPLSQL" as the
    // driver manager finds it, registered for the user when missing.
    // Messages go to `prompter` (may be null). nullptr when nothing opened;
    // `error` then holds the reason in German.
    static std::unique_ptr<AddressDb> Open(const DbLocation& where, Prompter* prompter,
                                           QString* error = nullptr,
                                           DbCreate create = DbCreate::Always);
    // A connection to an ODBC data source name or connection string.
    static std::unique_ptr<AddressDb> OpenOdbc(const QString& connect, QString* error = nullptr);
    ~AddressDb();
    AddressDb(const AddressDb&) = delete;
    AddressDb& operator=(const AddressDb&) = delete;

    QSqlDatabase database() const;
    QString connectionName() const { return name_; }
    Dialect dialect() const { return dialect_; }
    QString lastError() const { return error_; }
    void ClearError() { error_.clear(); }

    // Creates the tables that are missing; true when all exist afterwards.
    bool EnsureTables();
    // Adds TabelleKategorien and Kat1 to Kat5 to an address table that has no
    // "KAT1"; returns true when it changed the schema. Errors are not reported.
    bool UpgradeSchema();
    bool HasTable(const QString& name) const;
    QStringList Columns(const QString& table) const;

    // ---- texts ----
    QStringList GeneralTexts();
    int CountTexts(const QString& table, const QString& key);
    std::vector<TextRow> FieldTexts(const QString& table, const QString& key);
    // The rows of a group in "Sequenz" order, from both field tables.
    std::optional<std::vector<TextRow>> GroupTexts(const QString& stamp);
    bool TextExists(const QString& table, const QString& key, const QString& text);
    // Each adds nothing (and returns false) when the same text is stored.
    bool AddGeneralText(const QString& text);
    bool AddFieldText(const QString& table, const QString& key, const QString& text);
    // Stores the rows with one stamp and running numbers; false when every
    // text of the group is stored already or writing failed.
    bool AddGroup(const std::vector<GroupText>& rows, int gruppe, const QString& stamp);
    bool DeleteGeneralText(const QString& text);
    bool DeleteFieldText(const QString& table, const QString& key, const QString& text);
    bool DeleteGroup(const QString& stamp);

    // ---- addresses ----
    std::vector<Address> Addresses(const QString& sql, const QVariantList& binds);
    std::vector<Address> Addresses(int categoryId = 0);
    std::optional<qint64> AddAddress(const Address& a);
    DeleteResult DeleteAddress(qint64 id);
    // Writes the columns in which `changed` differs from `read` (the row as
    // it was read), and only when the row still holds what was read: another
    // workstation's change is never overwritten (Changed). A protected
    // address is refused.
    UpdateResult UpdateAddress(const Address& read, const Address& changed);
    bool RenameCategory(int id, const QString& name);
    bool DeleteCategory(int id);
    std::vector<Category> Categories();
    std::optional<int> AddCategory(const QString& name);

    // Runs a statement with bound values; false (and lastError) on failure.
    bool Exec(const QString& sql, const QVariantList& binds = {});

private:
    AddressDb(QString name, Dialect d);
    static Dialect DialectOf(const QSqlDatabase& db);
    static Address AddressFrom(const class QSqlRecord& r);
    void setError(const class QSqlError& e);
    QString name_;
    Dialect dialect_;
    QString error_;
};

// The text of a database error as the user reads it: a lock held by another
// program is named as such.
QString DbErrorText(const QSqlError& e);

// Shows a failed database operation: `what` (CP1252) and the database's
// error below it, caption "F E H L E R !".
void TellDbError(Prompter& prompter, const char* what, const QString& error);

// The statements of the address lists. Category filters bind the id five
// times; the texts otherwise stand as the program has always used them.
// Dialog filter: "Alle" (id 0) in table order, a category ordered by Feld0.
QString DialogAddressSql(int categoryId);

// The address grid of the form view's side panel: category filter and the
// column sort that alternates between ascending and descending.
class PanelAddressQuery {
public:
    static constexpr int kColumns = 4; // Feld0, Feld4, Feld5, Feld3
    static int Component(int column);  // 0, 4, 5, 3
    void SetCategory(int id);          // 0: all
    void ClickColumn(int column);
    int category() const { return category_; }
    int sortColumn() const { return column_; }
    bool descending() const { return desc_; }
    QString Sql() const;
    QVariantList Binds() const;
    QStringList Titles() const;

private:
    int category_ = 0;
    int column_ = 0;
    bool desc_ = false;
    bool clicked_ = false;
};

} // namespace plavoro
