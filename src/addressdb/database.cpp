/*
 * Opens and keeps up the address and text database, either as an SQLite file in the database
 * folder or as an ODBC data source, creating any missing tables. Open and OpenOdbc register a
 * named Qt SQL connection. An AddressDb keeps only that name, its methods look the connection up
 * through database(), and the destructor closes and removes it. A failing step stores a message
 * through setError, which lastError gives back. PanelAddressQuery holds the filter and sort state
 * of an address list and turns it into SQL text plus bind values.
 */
#include "addressdb/database.h"

#include "addressdb/mdbimport.h"
#include "addressdb/odbcini.h"
#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"

#include <QAtomicInt>
#include <QFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cstdio>
#include <set>

#include <sys/stat.h>

namespace plavoro {

namespace {

// These messages are single-byte text handed straight to Tell, the same form TellDbError produces
// with ToCp1252.
const char* const kMsgNoDriver = "Ihr System bietet nicht die M\xF6glichkeit,\n der "
                                 "Datenbankanbindung(ODBC) f\xFCr Access";
const char* const kMsgOdbcFailed =
    "ODBC-System konnte nicht korrekt initialisiert werden.\n\nDie Datenbankfunktion steht "
    "nicht zur Verf\xFCgung.\n\nPr\xFC"
    "fen Sie bitte Ihre Windows-Installation !!!";
// This is a printf format with one %s. Open fills it with the folder converted by ToCp1252.
const char* const kMsgCreate =
    "Im Datenbankordner\n%s\nist keine Adress- und Textdatenbank vorhanden.\n\nSoll dort "
    "eine neue, leere Datenbank angelegt werden?";
const char* const kMsgImported = "Die Datenbank \"plavoro.mdb\" wurde in die Datenbank "
                                 "\"plavoro.db\" \xFC"
                                 "bernommen.";

// Qt keys connections by name, and adding a name that is in use replaces that connection. Every
// call therefore returns a new name. The atomic counter starts at 0, so the first name ends in 1,
// and it stays unique across threads.
QString NextConnectionName() {
    static QAtomicInt counter;
    return QStringLiteral("plavoro-adressen-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

// The text methods splice the table name into their SQL. Only these three names pass, and any
// other name makes those methods return 0, false or an empty result.
bool IsTextTable(const QString& t) {
    return t == QLatin1String(kTextTableField) || t == QLatin1String(kTextTableStamm) ||
           t == QLatin1String(kTextTableGeneral);
}

// A category of 0 means none and is stored as a typed NULL. UpdateAddress compares through
// coalesce(Kat,0), so NULL and 0 read alike.
QVariant IntOrNull(int v) {
    return v == 0 ? QVariant(QMetaType(QMetaType::Int)) : QVariant(v);
}

// The caller supplies the opening "where (" and this supplies the closing parenthesis. The five
// placeholders, one per category column, are filled by FiveTimes.
QString CategoryCondition() {
    return QStringLiteral(" TabelleAdressen.kat1=? or  TabelleAdressen.kat2=? or "
                          " TabelleAdressen.kat3=? or  TabelleAdressen.kat4=? or "
                          " TabelleAdressen.kat5=? ) ");
}

// Five copies in the order of the five placeholders in CategoryCondition.
QVariantList FiveTimes(int id) {
    return QVariantList{id, id, id, id, id};
}

bool IsLockError(const QSqlError& e) {
    // SQLite's "busy" and "locked", and what other engines say for a lock.
    const QString code = e.nativeErrorCode();
    const QString text = e.text();
    // The text test ignores case, so any driver message containing "lock" counts as a lock.
    return code == QLatin1String("5") || code == QLatin1String("6") ||
           text.contains(QLatin1String("database is locked"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("lock"), Qt::CaseInsensitive);
}

QString FromUtf8(const std::string& s) {
    // The explicit length keeps embedded NUL bytes instead of stopping at the first one.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Folders whose question the user answered with No in this process.
std::set<std::string>& DeclinedFolders() {
    // Built on first use and kept for the life of the process. It is keyed by the folder string
    // exactly as given, so a differently spelled path to the same folder is asked about again.
    static std::set<std::string> s;
    return s;
}

} // namespace

// A lock error gets the driver text wrapped in a fixed sentence. Other errors give the trimmed
// driver text, or a fixed sentence when that text is empty.
QString DbErrorText(const QSqlError& e) {
    const QString text = e.text().trimmed();
    if (IsLockError(e))
        return QStringLiteral("Die Datenbank ist von einem anderen Programm gesperrt (%1).")
            .arg(text);
    return text.isEmpty() ? QStringLiteral("Unbekannter Datenbankfehler.") : text;
}

// The error is converted to single-byte text and set after a blank line. An empty error leaves
// only what.
void TellDbError(Prompter& prompter, const char* what, const QString& error) {
    std::string text = what;
    if (!error.isEmpty())
        text += "\n\n" + ToCp1252(error);
    prompter.Tell(kCaptionError, text, Icon::Error);
}

void AddressDb::setError(const QSqlError& e) {
    error_ = DbErrorText(e);
}

// This is the expected file name in lower case. Open prefers an existing file found in any letter
// case.
std::string DbLocation::file() const {
    return JoinPath(folder, "plavoro.db");
}

// Every mode except "OLEDB", in any case, selects ODBC, and that includes an empty setting. For
// example, "oledb" gives odbc false and "" gives odbc true.
DbLocation DbLocationFrom(const SettingsStore& store) {
    DbLocation l;
    const std::string mode = store.Get(Key::OPTION_DBCONNECT);
    l.odbc =
        QString::fromLatin1(mode.c_str()).compare(QLatin1String("OLEDB"), Qt::CaseInsensitive) != 0;
    l.folder = DatabaseFolder(store);
    l.programFolder = store.programFolder();
    return l;
}

// Either file counts, because Open imports the older file into a new .db when only that one is
// present.
bool DatabaseExists(const DbLocation& where) {
    return !FindNoCase(where.folder, "plavoro.db").empty() ||
           !FindNoCase(where.folder, "plavoro.mdb").empty();
}

AddressDb::AddressDb(QString name, Dialect d) : name_(std::move(name)), dialect_(d) {}

// The inner scope drops the QSqlDatabase handle before removeDatabase, because Qt warns when it
// removes a connection that is still in use.
AddressDb::~AddressDb() {
    {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(name_);
}

QSqlDatabase AddressDb::database() const {
    // Passing false looks the connection up without opening it again.
    return QSqlDatabase::database(name_, false);
}

Dialect AddressDb::DialectOf(const QSqlDatabase& db) {
    switch (db.driver()->dbmsType()) {
    case QSqlDriver::SQLite:
        return Dialect::SQLite;
    case QSqlDriver::PostgreSQL:
        return Dialect::PostgreSQL;
    default:
        break;
    }
    // Drivers that do not say which engine answers: ask it.
    QSqlQuery q(db);
    // Only SQLite answers sqlite_version(). Any other engine fails this query and falls back to
    // Other, with its own column types in EnsureTables.
    if (q.exec(QStringLiteral("select sqlite_version()")))
        return Dialect::SQLite;
    return Dialect::Other;
}

std::unique_ptr<AddressDb> AddressDb::OpenOdbc(const QString& connect, QString* error) {
    // One connection that is never opened keeps the ODBC driver and its
    // libraries loaded for the life of the process instead of reloading them.
    static const bool anchored = [] {
        // A static initialiser runs once per process, and C++ makes it thread-safe.
        QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("plavoro-odbc-anker"));
        return true;
    }();
    (void)anchored;
    const QString name = NextConnectionName();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
        db.setDatabaseName(connect);
        if (!db.open()) {
            if (error)
                *error = DbErrorText(db.lastError());
            // The handle is cleared first so that no copy is left in use when the connection is
            // removed.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            return nullptr;
        }
    }
    // The probed dialect decides the column types that EnsureTables uses.
    std::unique_ptr<AddressDb> a(new AddressDb(name, DialectOf(QSqlDatabase::database(name))));
    if (!a->EnsureTables()) {
        if (error)
            *error = a->lastError();
        // Returning destroys a, and its destructor closes and removes the connection.
        return nullptr;
    }
    return a;
}

// Steps in order: look for the file, take the ODBC path, check the folder, reject a dangling link,
// import or ask before creating, open SQLite, ensure the tables, and report an import.
// DbCreate::Never fails when there is no database, Ask asks the prompter, and any other value
// creates the file silently.
std::unique_ptr<AddressDb> AddressDb::Open(const DbLocation& where, Prompter* prompter,
                                           QString* error, DbCreate create) {
    auto fail = [error](const QString& why) -> std::unique_ptr<AddressDb> {
        if (error)
            *error = why;
        return nullptr;
    };
    // An existing file of any letter case is used, otherwise the lower-case name is created.
    std::string file = FindNoCase(where.folder, "plavoro.db");
    if (file.empty())
        file = where.file();
    if (where.odbc) {
        // Any other registration result falls through to the ODBC open below.
        switch (RegisterOdbcSources(file, where.programFolder)) {
        case OdbcRegistration::NoDriver:
            if (prompter)
                prompter->Tell(kCaptionError, kMsgNoDriver, Icon::Error);
            return fail(QStringLiteral("Kein ODBC-Treiber f\u00FCr die Datenbank installiert."));
        case OdbcRegistration::Failed:
            if (prompter)
                prompter->Tell(kCaptionError, kMsgOdbcFailed, Icon::Error);
            return fail(QStringLiteral("Die ODBC-Datenquelle \"_DPLSQL\" konnte nicht "
                                       "eingetragen werden (%1).")
                            .arg(FromUtf8(UserOdbcIniPath())));
        default:
            break;
        }
        // The name alone: the driver manager looks the data source up itself.
        return OpenOdbc(QStringLiteral("_DPLSQL"), error);
    }
    // SQLite creates the file but not its folder, so a missing folder is reported here with a
    // clear message.
    if (!DirExists(where.folder))
        return fail(QStringLiteral("Der Datenbankordner \"%1\" ist nicht vorhanden.")
                        .arg(FromUtf8(where.folder)));
    struct stat st {};
    // stat follows links, so a link to an existing file counts as present.
    const bool present = stat(file.c_str(), &st) == 0;
    // A link whose target is gone: creating would write wherever it points.
    if (!present && lstat(file.c_str(), &st) == 0)
        return fail(QStringLiteral("\"%1\" verweist auf eine Datei, die nicht vorhanden ist.")
                        .arg(FromUtf8(file)));
    bool imported = false;
    if (!present) {
        const std::string mdb = FindNoCase(where.folder, "plavoro.mdb");
        if (!mdb.empty()) {
            std::string why;
            // The import writes the new file, which the SQLite open below then uses.
            if (!ImportMdb(mdb, file, &why))
                return fail(QString::fromStdString(why));
            imported = true;
        } else {
            const QString none = QStringLiteral("Im Datenbankordner \"%1\" ist keine Datenbank "
                                                "vorhanden.")
                                     .arg(FromUtf8(where.folder));
            if (create == DbCreate::Never)
                return fail(none);
            if (create == DbCreate::Ask) {
                // Without a prompter nobody can answer. A No given earlier in this process is
                // remembered, so each window does not ask again.
                if (!prompter || DeclinedFolders().count(where.folder))
                    return fail(none);
                // snprintf cuts a very long folder name to fit the 1400 bytes instead of
                // overflowing.
                char text[1400];
                std::snprintf(text, sizeof text, kMsgCreate,
                              ToCp1252(FromUtf8(where.folder)).c_str());
                if (!prompter->YesNo(kCaptionAttention, text)) {
                    DeclinedFolders().insert(where.folder);
                    return fail(none);
                }
            }
        }
    }
    const QString name = NextConnectionName();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QtPath(file));
        // Several windows keep connections to the file at once.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        // Opening is the step that creates the file when it is absent. Cleanup on failure mirrors
        // OpenOdbc.
        if (!db.open()) {
            QString why = DbErrorText(db.lastError());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            return fail(why);
        }
    }
    std::unique_ptr<AddressDb> a(new AddressDb(name, Dialect::SQLite));
    if (!a->EnsureTables())
        return fail(a->lastError());
    // The import is reported only after the tables exist, so no success is shown for a database
    // that then failed.
    if (imported && prompter)
        prompter->Tell(kCaptionAttention, kMsgImported, Icon::Information);
    return a;
}

// Binds are positional and must match the placeholders in number and order. A failed prepare or
// exec stores the error and returns false.
bool AddressDb::Exec(const QString& sql, const QVariantList& binds) {
    QSqlQuery q(database());
    if (!q.prepare(sql)) {
        setError(q.lastError());
        return false;
    }
    for (const QVariant& v : binds)
        q.addBindValue(v);
    if (!q.exec()) {
        setError(q.lastError());
        return false;
    }
    return true;
}

namespace {

// The tables of the database, or nullopt when the engine could not be asked
// (a lock, a damaged file): that is no answer of "no such table".
std::optional<QStringList> ListTables(const QSqlDatabase& db, Dialect d, QSqlError* err) {
    // The driver's tables() cannot report a failure. SQLite is asked directly, so a lock shows as
    // an error instead of as an empty list.
    if (d != Dialect::SQLite)
        return db.tables();
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select name from sqlite_master where type='table'"))) {
        *err = q.lastError();
        return std::nullopt;
    }
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

} // namespace

bool AddressDb::HasTable(const QString& name) const {
    const QStringList tables = database().tables();
    // The comparison ignores case because engines differ in the case of the names they return.
    return std::any_of(tables.begin(), tables.end(),
                       [&](const QString& t) { return t.compare(name, Qt::CaseInsensitive) == 0; });
}

QStringList AddressDb::Columns(const QString& table) const {
    QSqlQuery q(database());
    QStringList out;
    // "where 1=0" returns no rows, but the record still carries the column names. A failed query,
    // such as on a missing table, gives an empty list.
    if (!q.exec(QStringLiteral("select * from %1 where 1=0").arg(table)))
        return out;
    const QSqlRecord r = q.record();
    for (int i = 0; i < r.count(); ++i)
        out << r.fieldName(i);
    return out;
}

// Only missing tables are created; existing ones are left as they are. For SQLite, TabelleAdressen
// becomes "(Stamp INTEGER, Feld0 TEXT, … Feld9 TEXT, Gruppe INTEGER, Kat1 INTEGER … Kat5 INTEGER,
// AdrNr INTEGER PRIMARY KEY AUTOINCREMENT)".
bool AddressDb::EnsureTables() {
    QString text, integer, key;
    switch (dialect_) {
    case Dialect::SQLite:
        text = QStringLiteral("TEXT");
        integer = QStringLiteral("INTEGER");
        key = QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
        break;
    case Dialect::PostgreSQL:
        text = QStringLiteral("TEXT");
        integer = QStringLiteral("INTEGER");
        key = QStringLiteral("SERIAL PRIMARY KEY");
        break;
    case Dialect::Other:
        text = QStringLiteral("varchar (255)");
        integer = QStringLiteral("int");
        key = QStringLiteral("counter");
        break;
    }
    const QString textTable =
        QStringLiteral("(FeldId %1, FeldText %1, Gruppe %2, Sequenz %2, Stamp %1)")
            .arg(text, integer);
    QString feld;
    // Each piece ends in ", " (i=0 gives "Feld0 TEXT, "), so it sits in %2 directly before
    // "Gruppe" with no separator of its own.
    for (int i = 0; i < 10; ++i)
        feld += QStringLiteral("Feld%1 %2, ").arg(i).arg(text);
    const struct {
        const char* name;
        QString columns;
    } tables[] = {
        {kTextTableGeneral, QStringLiteral("(FeldText %1)").arg(text)},
        {kTextTableField, textTable},
        {kTextTableStamm, textTable},
        {"TabelleAdressen", QStringLiteral("(Stamp %1, %2Gruppe %1, Kat1 %1, Kat2 %1, Kat3 %1, "
                                           "Kat4 %1, Kat5 %1, AdrNr %3)")
                                .arg(integer, feld, key)},
        {"TabelleKategorien", QStringLiteral("(id %1, Name varchar (50))").arg(key)},
    };
    QSqlError err;
    const auto existing = ListTables(database(), dialect_, &err);
    // nullopt means the engine gave no answer, so it is not read as "no tables" and nothing is
    // created.
    if (!existing) {
        setError(err);
        return false;
    }
    // Another program may create them at the same moment.
    const QString create = dialect_ == Dialect::Other ? QStringLiteral("CREATE TABLE %1 %2")
                                                      : QStringLiteral("CREATE TABLE IF NOT "
                                                                       "EXISTS %1 %2");
    for (const auto& t : tables) {
        const QString name = QString::fromLatin1(t.name);
        // This match ignores case too, so a name the engine returns in other letters still counts
        // as present.
        if (existing->contains(name, Qt::CaseInsensitive))
            continue;
        if (!Exec(create.arg(name, t.columns)))
            return false;
    }
    return true;
}

// Returns false when TabelleAdressen has no readable columns or already has Kat1. Returns true
// once the statements are sent, whether or not each one succeeded. The five new columns are int on
// every dialect.
bool AddressDb::UpgradeSchema() {
    const QStringList cols = Columns(QStringLiteral("TabelleAdressen"));
    if (cols.isEmpty() || cols.contains(QStringLiteral("KAT1"), Qt::CaseInsensitive))
        return false;
    // The engine's own auto-increment key stands for the counter type.
    const QString key = dialect_ == Dialect::SQLite
                            ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                        : dialect_ == Dialect::PostgreSQL ? QStringLiteral("SERIAL PRIMARY KEY")
                                                          : QStringLiteral("counter");
    if (!HasTable(QStringLiteral("TabelleKategorien")))
        Exec(QStringLiteral("CREATE TABLE TabelleKategorien ( id %1, Name varchar (50) ) ")
                 .arg(key));
    // One column at a time: not every engine adds several in one statement.
    for (int i = 1; i <= 5; ++i)
        Exec(QStringLiteral("ALTER TABLE TabelleAdressen ADD Kat%1 int").arg(i));
    return true;
}

// ---------------------------------------------------------------- texts

QStringList AddressDb::GeneralTexts() {
    QSqlQuery q(database());
    QStringList out;
    // Rows equal to kGeneralMarker are left out and the rest are sorted by text. On failure the
    // error is set and the list is empty, the same as for a table with no rows.
    q.prepare(QStringLiteral("SELECT FeldText FROM TabelleAllgemein where (FeldText <> ?) ORDER BY "
                             "TabelleAllgemein.FeldText;"));
    q.addBindValue(QString::fromLatin1(kGeneralMarker));
    if (!q.exec()) {
        setError(q.lastError());
        return out;
    }
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// Returns 0 for a table outside the three, for a failed query and for no rows alike. FieldTexts
// uses it to skip the select.
int AddressDb::CountTexts(const QString& table, const QString& key) {
    if (!IsTextTable(table))
        return 0;
    QSqlQuery q(database());
    q.prepare(QStringLiteral("SELECT Count(*) AS RCount FROM %1 where FeldId=?;").arg(table));
    q.addBindValue(key);
    if (!q.exec() || !q.next()) {
        setError(q.lastError());
        return 0;
    }
    return q.value(0).toInt();
}

std::vector<TextRow> AddressDb::FieldTexts(const QString& table, const QString& key) {
    std::vector<TextRow> out;
    // The general table has no FeldId column, so it is refused here.
    if (table == QLatin1String(kTextTableGeneral) || !IsTextTable(table) ||
        CountTexts(table, key) == 0)
        return out;
    QSqlQuery q(database());
    q.prepare(QStringLiteral("SELECT FeldText,Gruppe,Stamp,Sequenz FROM %1 WHERE FeldId=? ORDER BY "
                             "%1.FeldText;")
                  .arg(table));
    q.addBindValue(key);
    if (!q.exec()) {
        setError(q.lastError());
        return out;
    }
    while (q.next()) {
        TextRow r;
        r.feldId = key;
        r.text = q.value(0).toString();
        r.gruppe = q.value(1).toInt();
        // A stamp of only blanks becomes a null QString, so the row reads as belonging to no
        // group.
        r.stamp = q.value(2).toString().trimmed().isEmpty() ? QString() : q.value(2).toString();
        r.sequenz = q.value(3).toInt();
        r.table = table;
        out.push_back(r);
    }
    return out;
}

// Each table is read in Sequenz order, and the stable sort then merges the two. On equal Sequenz,
// rows from TabelleFeld stay ahead. For example, Feld rows with Sequenz 0 and 2 and a Stamm row
// with 1 give 0, 1, 2. nullopt on any failed query tells an error apart from an empty group.
std::optional<std::vector<TextRow>> AddressDb::GroupTexts(const QString& stamp) {
    std::vector<TextRow> out;
    for (const char* t : {kTextTableField, kTextTableStamm}) {
        QSqlQuery q(database());
        q.prepare(QStringLiteral("SELECT FeldId,FeldText,Gruppe,Sequenz FROM %1 WHERE Stamp=? "
                                 "ORDER BY Sequenz")
                      .arg(QLatin1String(t)));
        q.addBindValue(stamp);
        if (!q.exec()) {
            setError(q.lastError());
            return std::nullopt;
        }
        while (q.next()) {
            TextRow r;
            r.feldId = q.value(0).toString();
            r.text = q.value(1).toString();
            r.gruppe = q.value(2).toInt();
            r.sequenz = q.value(3).toInt();
            r.stamp = stamp;
            r.table = QLatin1String(t);
            out.push_back(r);
        }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const TextRow& a, const TextRow& b) { return a.sequenz < b.sequenz; });
    return out;
}

bool AddressDb::TextExists(const QString& table, const QString& key, const QString& text) {
    if (!IsTextTable(table))
        return false;
    QSqlQuery q(database());
    // The general table has no FeldId, so only the text is bound, keeping the binds in the order
    // of the placeholders.
    if (table == QLatin1String(kTextTableGeneral)) {
        q.prepare(
            QStringLiteral("SELECT Count(*) AS RCount FROM TabelleAllgemein where FeldText=?;"));
    } else {
        q.prepare(QStringLiteral("SELECT Count(*) AS RCount FROM %1 where FeldId=? and FeldText=?;")
                      .arg(table));
        q.addBindValue(key);
    }
    q.addBindValue(text);
    if (!q.exec() || !q.next()) {
        setError(q.lastError());
        return false;
    }
    return q.value(0).toInt() > 0;
}

bool AddressDb::AddGeneralText(const QString& text) {
    // An empty text, or one already stored, is not inserted and gives false.
    if (text.isEmpty() || TextExists(QString::fromLatin1(kTextTableGeneral), QString(), text))
        return false;
    return Exec(QStringLiteral("INSERT INTO TabelleAllgemein (FeldText)VALUES (?);"), {text});
}

bool AddressDb::AddFieldText(const QString& table, const QString& key, const QString& text) {
    if (table == QLatin1String(kTextTableGeneral) || !IsTextTable(table) || text.isEmpty() ||
        TextExists(table, key, text))
        return false;
    return Exec(QStringLiteral("INSERT INTO %1 (Feldid,FeldText)VALUES (?,?);").arg(table),
                {key, text});
}

// Every row is checked before anything is written. Any row outside the field and stamm tables
// refuses the whole group. An empty group, or one whose texts are all already stored, adds
// nothing. Otherwise every row is inserted, including ones already known, with Sequenz 0, 1, 2, …
// in the given order.
bool AddressDb::AddGroup(const std::vector<GroupText>& rows, int gruppe, const QString& stamp) {
    bool allStored = true;
    for (const GroupText& r : rows) {
        if (!IsTextTable(r.table) || r.table == QLatin1String(kTextTableGeneral))
            return false;
        if (!TextExists(r.table, r.key, r.text))
            allStored = false;
    }
    if (rows.empty() || allStored)
        return false;
    QSqlDatabase db = database();
    db.transaction();
    int seq = 0;
    for (const GroupText& r : rows)
        if (!Exec(QStringLiteral("INSERT INTO %1 (Feldid,FeldText,Gruppe,Sequenz,Stamp)VALUES "
                                 "(?,?,?,?,?);")
                      .arg(r.table),
                  {r.key, r.text, gruppe, seq++, stamp})) {
            // Rolling back keeps a group from being stored only in part.
            db.rollback();
            return false;
        }
    // The group counts as stored only if the commit succeeds.
    return db.commit();
}

bool AddressDb::DeleteGeneralText(const QString& text) {
    // Removes every row with this text.
    return Exec(QStringLiteral("DELETE FROM TabelleAllgemein where FeldText=?"), {text});
}

bool AddressDb::DeleteFieldText(const QString& table, const QString& key, const QString& text) {
    if (!IsTextTable(table) || table == QLatin1String(kTextTableGeneral))
        return false;
    // Rows of a group go only with their group.
    return Exec(QStringLiteral("DELETE FROM %1 where FeldId=? and FeldText=? and (Stamp is null or "
                               "Stamp='')")
                    .arg(table),
                {key, text});
}

bool AddressDb::DeleteGroup(const QString& stamp) {
    // An empty stamp would match the ungrouped rows stored with '', so it is refused. The second
    // delete runs only if the first succeeded, and the two run without a transaction.
    if (stamp.isEmpty())
        return false;
    return Exec(QStringLiteral("DELETE FROM TabelleFeld where Stamp=?"), {stamp}) &&
           Exec(QStringLiteral("DELETE FROM TabelleStamm where Stamp=?"), {stamp});
}

// ---------------------------------------------------------------- addresses

Address AddressDb::AddressFrom(const QSqlRecord& r) {
    Address a;
    // A missing column gives an invalid QVariant, which reads as 0 or empty. A table without Kat
    // columns therefore reads its categories as 0.
    auto value = [&r](const QString& name) {
        const int i = r.indexOf(name);
        return i < 0 ? QVariant() : r.value(i);
    };
    // A NULL AdrNr becomes -1, which UpdateAddress refuses.
    a.id =
        value(QStringLiteral("AdrNr")).isNull() ? -1 : value(QStringLiteral("AdrNr")).toLongLong();
    a.stamp = value(QStringLiteral("Stamp")).toInt();
    for (int i = 0; i < 10; ++i)
        a.feld[static_cast<size_t>(i)] = value(QStringLiteral("Feld%1").arg(i)).toString();
    a.gruppe = value(QStringLiteral("Gruppe")).toInt();
    for (int i = 0; i < 5; ++i)
        a.kat[static_cast<size_t>(i)] = value(QStringLiteral("Kat%1").arg(i + 1)).toInt();
    return a;
}

std::vector<Address> AddressDb::Addresses(const QString& sql, const QVariantList& binds) {
    std::vector<Address> out;
    QSqlQuery q(database());
    // A forward-only query does not keep rows for scrolling back, which is all this single pass
    // needs.
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        setError(q.lastError());
        return out;
    }
    for (const QVariant& v : binds)
        q.addBindValue(v);
    if (!q.exec()) {
        setError(q.lastError());
        return out;
    }
    while (q.next())
        out.push_back(AddressFrom(q.record()));
    return out;
}

std::vector<Address> AddressDb::Addresses(int categoryId) {
    // A category of 0 or less lists every address with no binds.
    return Addresses(DialogAddressSql(categoryId),
                     categoryId > 0 ? FiveTimes(categoryId) : QVariantList{});
}

std::optional<qint64> AddressDb::AddAddress(const Address& a) {
    // The values follow the column order: Stamp, Feld0 to Feld9, Gruppe, Kat1 to Kat5. That makes
    // 17 values, and marks repeats "?" to the same count.
    QVariantList v{a.stamp};
    QString cols = QStringLiteral("Stamp");
    for (int i = 0; i < 10; ++i) {
        cols += QStringLiteral(",Feld%1").arg(i);
        v << a.feld[static_cast<size_t>(i)];
    }
    cols += QStringLiteral(",Gruppe");
    v << a.gruppe;
    for (int i = 0; i < 5; ++i) {
        cols += QStringLiteral(",Kat%1").arg(i + 1);
        v << IntOrNull(a.kat[static_cast<size_t>(i)]);
    }
    QString marks = QStringLiteral("?");
    for (int i = 1; i < v.size(); ++i)
        marks += QStringLiteral(",?");
    QSqlQuery q(database());
    q.prepare(QStringLiteral("INSERT INTO TabelleAdressen (%1)VALUES (%2);").arg(cols, marks));
    for (const QVariant& x : v)
        q.addBindValue(x);
    if (!q.exec()) {
        setError(q.lastError());
        return std::nullopt;
    }
    QVariant id = q.lastInsertId();
    // Some drivers report no last insert id. The fallback takes the highest AdrNr.
    if (!id.isValid()) {
        QSqlQuery m(database());
        if (m.exec(QStringLiteral("select max(AdrNr) from TabelleAdressen")) && m.next())
            id = m.value(0);
    }
    // nullopt only when the insert failed. A stored row whose id could not be found gives -1.
    return id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::optional<qint64>(-1);
}

// Stamp 1 marks a protected address. The select gives the distinct Missing and Protected results,
// and the delete repeats the stamp condition so the row is not removed if it became protected
// between the two statements.
DeleteResult AddressDb::DeleteAddress(qint64 id) {
    QSqlQuery q(database());
    q.prepare(QStringLiteral("select Stamp from TabelleAdressen where AdrNr=?"));
    q.addBindValue(id);
    if (!q.exec()) {
        setError(q.lastError());
        return DeleteResult::Failed;
    }
    if (!q.next())
        return DeleteResult::Missing;
    if (q.value(0).toInt() == 1)
        return DeleteResult::Protected;
    // Releases the select's pending result before the delete runs on the same connection.
    q.finish();
    if (!Exec(QStringLiteral("DELETE FROM TabelleAdressen where AdrNr=? and (Stamp is null or "
                             "Stamp<>1)"),
              {id}))
        return DeleteResult::Failed;
    return DeleteResult::Deleted;
}

// The update succeeds only if the row still matches what was read. SET holds just the changed Feld
// and Kat values, and WHERE repeats every value read. If another workstation changed or deleted
// the row, no row matches and Changed is returned. Changing only Feld3 gives one SET value plus 17
// WHERE values: the id, the stamp, 10 texts and 5 categories.
UpdateResult AddressDb::UpdateAddress(const Address& read, const Address& changed) {
    if (read.id < 0 || read.id != changed.id)
        return UpdateResult::Failed;
    if (read.isProtected())
        return UpdateResult::Protected;
    QStringList sets;
    QVariantList v;
    for (int i = 0; i < 10; ++i)
        if (read.feld[static_cast<size_t>(i)] != changed.feld[static_cast<size_t>(i)]) {
            sets << QStringLiteral("Feld%1=?").arg(i);
            v << changed.feld[static_cast<size_t>(i)];
        }
    for (int i = 0; i < 5; ++i)
        if (read.kat[static_cast<size_t>(i)] != changed.kat[static_cast<size_t>(i)]) {
            sets << QStringLiteral("Kat%1=?").arg(i + 1);
            v << IntOrNull(changed.kat[static_cast<size_t>(i)]);
        }
    if (sets.isEmpty())
        return UpdateResult::Unchanged;
    // The row must still be what was read; empty and missing texts count as
    // the same, as they are shown the same.
    QString where = QStringLiteral("AdrNr=? and coalesce(Stamp,0)=?");
    // SET values are bound first and WHERE values after them, in the order of the placeholders in
    // the statement.
    v << read.id << read.stamp;
    for (int i = 0; i < 10; ++i) {
        where += QStringLiteral(" and coalesce(Feld%1,'')=?").arg(i);
        // A null text would be bound as NULL, which equals nothing.
        const QString& f = read.feld[static_cast<size_t>(i)];
        v << (f.isNull() ? QStringLiteral("") : f);
    }
    for (int i = 0; i < 5; ++i) {
        where += QStringLiteral(" and coalesce(Kat%1,0)=?").arg(i + 1);
        // This matches the coalesce(Kat,0) above and the NULL that IntOrNull stores for 0.
        v << read.kat[static_cast<size_t>(i)];
    }
    QSqlQuery q(database());
    if (!q.prepare(QStringLiteral("UPDATE TabelleAdressen SET %1 where %2")
                       .arg(sets.join(QLatin1Char(',')), where))) {
        setError(q.lastError());
        return UpdateResult::Failed;
    }
    for (const QVariant& x : v)
        q.addBindValue(x);
    if (!q.exec()) {
        setError(q.lastError());
        return UpdateResult::Failed;
    }
    // Exactly one row means the update applied. Zero means the row was changed or deleted since it
    // was read.
    if (q.numRowsAffected() == 1)
        return UpdateResult::Updated;
    error_ = QStringLiteral("Die Adresse wurde inzwischen an einem anderen Arbeitsplatz "
                            "ge\u00E4ndert oder gel\u00F6scht. Sie wird neu eingelesen; bitte "
                            "tragen Sie Ihre \u00C4nderung erneut ein.");
    return UpdateResult::Changed;
}

bool AddressDb::RenameCategory(int id, const QString& name) {
    // left(50) matches the varchar (50) Name column.
    return Exec(QStringLiteral("UPDATE TabelleKategorien SET Name=? where id=?"),
                {name.left(50), id});
}

bool AddressDb::DeleteCategory(int id) {
    return Exec(QStringLiteral("DELETE FROM TabelleKategorien where id=?"), {id});
}

std::vector<Category> AddressDb::Categories() {
    std::vector<Category> out;
    QSqlQuery q(database());
    if (!q.exec(QStringLiteral("select * from TabelleKategorien order by Name"))) {
        setError(q.lastError());
        return out;
    }
    // Columns are found by name because "select *" fixes no column order.
    const int id = q.record().indexOf(QStringLiteral("id"));
    const int name = q.record().indexOf(QStringLiteral("Name"));
    while (q.next())
        out.push_back(Category{q.value(id).toInt(), q.value(name).toString()});
    return out;
}

// A name of only blanks is refused, but the name is stored untrimmed. Names need not be unique, so
// the highest id with this name is taken as the new row's id.
std::optional<int> AddressDb::AddCategory(const QString& name) {
    if (name.trimmed().isEmpty())
        return std::nullopt;
    if (!Exec(QStringLiteral("INSERT INTO TabelleKategorien (Name)VALUES (?);"), {name.left(50)}))
        return std::nullopt;
    QSqlQuery q(database());
    q.prepare(QStringLiteral("select max(id) from TabelleKategorien where Name=?"));
    q.addBindValue(name.left(50));
    if (q.exec() && q.next())
        return q.value(0).toInt();
    return std::nullopt;
}

// ---------------------------------------------------------------- address lists

QString DialogAddressSql(int categoryId) {
    // A category of 0 or less returns every address without an order. With a category the query
    // reads "select * from TabelleAdressen where ( … kat5=? ) order by Feld0".
    if (categoryId <= 0)
        return QStringLiteral("select * from TabelleAdressen");
    return QStringLiteral("select * from TabelleAdressen where (") + CategoryCondition() +
           QStringLiteral("order by Feld0");
}

int PanelAddressQuery::Component(int column) {
    // Maps a list column to its Feld index: Name to 0, PLZ to 4, Ort to 5, Strasse to 3. A column
    // out of range gives 0.
    static const int comps[kColumns] = {0, 4, 5, 3};
    return column >= 0 && column < kColumns ? comps[column] : 0;
}

void PanelAddressQuery::SetCategory(int id) {
    // An id of 0 or less clears the filter.
    category_ = id > 0 ? id : 0;
    // A new filter starts again in name order.
    column_ = 0;
    desc_ = false;
    clicked_ = false;
}

void PanelAddressQuery::ClickColumn(int column) {
    if (column < 0 || column >= kColumns)
        return;
    // A second click on the same column toggles the direction, while a first click or a click on
    // another column sorts ascending. For example, clicking 1 gives ascending, clicking 1 again
    // gives descending, clicking 1 once more gives ascending, and clicking 2 gives ascending.
    desc_ = clicked_ && column == column_ && !desc_;
    column_ = column;
    clicked_ = true;
}

QString PanelAddressQuery::Sql() const {
    QString sql = category_ > 0 ? QStringLiteral("select * from TabelleAdressen where (") +
                                      CategoryCondition() + QStringLiteral("order by  feld0")
                                : QStringLiteral("select * from TabelleAdressen order by  feld0");
    // Before any click, the default order by feld0 stands.
    if (!clicked_)
        return sql;
    // Cuts the default order clause at the space before "order". For example, category 7 with
    // column 1 descending ends in "kat5=? ) order by feld4 DESC".
    sql.truncate(sql.indexOf(QLatin1String(" order")));
    return sql + QStringLiteral(" order by feld%1 %2")
                     .arg(Component(column_))
                     .arg(desc_ ? QStringLiteral("DESC") : QString());
}

QVariantList PanelAddressQuery::Binds() const {
    // The binds depend only on the filter, not on the sort order.
    return category_ > 0 ? FiveTimes(category_) : QVariantList{};
}

QStringList PanelAddressQuery::Titles() const {
    QStringList t{QStringLiteral("Name"), QStringLiteral("PLZ"), QStringLiteral("Ort"),
                  QStringLiteral("Strasse")};
    // The arrow marks the sort column. Before any click column_ is 0, so Name shows ascending,
    // matching the default feld0 order.
    t[column_] += desc_ ? QStringLiteral(" /\\") : QStringLiteral(" \\/");
    return t;
}

} // namespace plavoro
