/*
 * Takes an older database over into a new SQLite file. mdb-tables lists the old file's tables, and
 * mdb-export writes each known table as comma-separated text. ParseTableList and ParseExportCsv
 * turn that output into names and rows, which prepared inserts write into freshly created tables
 * of a temporary file beside the target. ImportMdb renames the temporary file onto the target only
 * after every table was written and committed.
 */
#include "addressdb/mdbimport.h"

#include "addressdb/database.h"
#include "platform/csv.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "platform/mdbtools.h"

#include <QAtomicInt>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <unistd.h>

namespace plavoro {

namespace {

// The field cap handed to SplitDelimited for each row.
constexpr size_t kMaxFields = 1000;

// One runner with a time limit for every mdbtools program.
std::optional<std::string> RunTool(const QString& program, const QStringList& args,
                                   std::string* error) {
    return RunMdbTool(program, args, error);
}

// The columns of one target table in the order they are written, plus the names to bind as
// integers; a column missing from the export's header is skipped rather than failing the table.
struct TableMap {
    const char* name;
    std::vector<const char*> columns;
    const char* intColumns; // names of integer columns, separated by '|'
};

// Compares without case, so "gruppe" in an export header still counts as the integer column
// "Gruppe".
bool IsIntColumn(const TableMap& t, const QString& c) {
    const QStringList ints = QString::fromLatin1(t.intColumns).split(QLatin1Char('|'));
    return ints.contains(c, Qt::CaseInsensitive);
}

} // namespace

std::vector<std::vector<std::string>> ParseExportCsv(std::string_view text, size_t maxRows) {
    return SplitDelimited(text, ',', maxRows, kMaxFields);
}

// Splits on '\n', drops trailing CRs and spaces, and skips empty lines, so "A \r\nB\n\n" gives
// {"A", "B"}; leading spaces stay part of a name.
std::vector<std::string> ParseTableList(std::string_view text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string line(
            text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (!line.empty())
            out.push_back(line);
    }
    return out;
}

bool ImportMdb(const std::string& mdbFile, const std::string& dbFile, std::string* error) {
    std::string why;
    // Every later failure writes *error, so a caller without an error string gets a local one to
    // write into.
    if (!error)
        error = &why;
    auto tables =
        RunTool(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), QtPath(mdbFile)}, error);
    if (!tables)
        return false;
    const std::vector<std::string> names = ParseTableList(*tables);

    // The process id keeps two programs apart and the counter two calls in one process, e.g.
    // "plavoro.db.import4711_0" and then "plavoro.db.import4711_1".
    static QAtomicInt counter;
    const std::string temp = dbFile + ".import" + std::to_string(::getpid()) + "_" +
                             std::to_string(counter.fetchAndAddRelaxed(1));
    QFile::remove(QtPath(temp));
    // The connection is named after the temporary path, so two imports never share one Qt
    // connection.
    const QString conn = QStringLiteral("plavoro-import-%1").arg(QtPath(temp));
    bool ok = true;
    {
        // db and every query live only in this block, so they are destroyed before removeDatabase
        // below, as Qt requires of a connection being removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
        db.setDatabaseName(QtPath(temp));
        if (!db.open()) {
            *error = db.lastError().text().toStdString();
            ok = false;
        }
        // The tables of a new database, then the rows of the old one.
        if (ok) {
            QSqlQuery q(db);
            const char* ddl[] = {
                "CREATE TABLE TabelleAllgemein (FeldText TEXT)",
                "CREATE TABLE TabelleFeld (FeldId TEXT, FeldText TEXT, Gruppe INTEGER, Sequenz "
                "INTEGER, Stamp TEXT)",
                "CREATE TABLE TabelleStamm (FeldId TEXT, FeldText TEXT, Gruppe INTEGER, Sequenz "
                "INTEGER, Stamp TEXT)",
                "CREATE TABLE TabelleAdressen (Stamp INTEGER, Feld0 TEXT, Feld1 TEXT, Feld2 TEXT, "
                "Feld3 TEXT, Feld4 TEXT, Feld5 TEXT, Feld6 TEXT, Feld7 TEXT, Feld8 TEXT, Feld9 "
                "TEXT, Gruppe INTEGER, Kat1 INTEGER, Kat2 INTEGER, Kat3 INTEGER, Kat4 INTEGER, "
                "Kat5 INTEGER, AdrNr INTEGER PRIMARY KEY AUTOINCREMENT)",
                "CREATE TABLE TabelleKategorien (id INTEGER PRIMARY KEY AUTOINCREMENT, Name "
                "varchar (50))"};
            // A failing statement does not stop the loop; error keeps the text of the last
            // failure, and no rows are copied.
            for (const char* s : ddl)
                if (!q.exec(QString::fromLatin1(s))) {
                    *error = q.lastError().text().toStdString();
                    ok = false;
                }
        }
        // AdrNr is not listed, so imported addresses get new keys from AUTOINCREMENT, while
        // categories keep their ids, which the Kat columns hold.
        const std::vector<TableMap> maps = {
            {"TabelleAllgemein", {"FeldText"}, ""},
            {"TabelleFeld", {"FeldId", "FeldText", "Gruppe", "Sequenz", "Stamp"}, "Gruppe|Sequenz"},
            {"TabelleStamm",
             {"FeldId", "FeldText", "Gruppe", "Sequenz", "Stamp"},
             "Gruppe|Sequenz"},
            {"TabelleAdressen",
             {"Stamp", "Feld0", "Feld1", "Feld2", "Feld3", "Feld4", "Feld5", "Feld6", "Feld7",
              "Feld8", "Feld9", "Gruppe", "Kat1", "Kat2", "Kat3", "Kat4", "Kat5"},
             "Stamp|Gruppe|Kat1|Kat2|Kat3|Kat4|Kat5"},
            {"TabelleKategorien", {"id", "Name"}, "id"},
        };
        // All inserts share one transaction, committed only when every table went in.
        if (ok)
            db.transaction();
        for (const TableMap& t : maps) {
            if (!ok)
                break;
            // A table absent from the old file is skipped and stays empty in the new one.
            auto found = std::find_if(names.begin(), names.end(), [&](const std::string& n) {
                return QString::fromStdString(n).compare(QLatin1String(t.name),
                                                         Qt::CaseInsensitive) == 0;
            });
            if (found == names.end())
                continue;
            auto csv = RunTool(QStringLiteral("mdb-export"),
                               {QStringLiteral("-b"), QStringLiteral("strip"), QtPath(mdbFile),
                                QString::fromStdString(*found)},
                               error);
            if (!csv) {
                ok = false;
                break;
            }
            const auto rows = ParseExportCsv(*csv);
            if (rows.empty())
                continue;
            // Columns by their names in the header; those we do not use are left out.
            std::vector<std::pair<QString, size_t>> used;
            // Each wanted column takes the first header field of that name in any case; used keeps
            // the order of t.columns, not of the export.
            for (const char* c : t.columns)
                for (size_t i = 0; i < rows[0].size(); ++i)
                    if (QString::fromStdString(rows[0][i])
                            .compare(QLatin1String(c), Qt::CaseInsensitive) == 0) {
                        used.emplace_back(QLatin1String(c), i);
                        break;
                    }
            if (used.empty())
                continue;
            // For used = {FeldId, FeldText} this builds "FeldId,FeldText" and "?,?".
            QString cols, marks;
            for (const auto& u : used) {
                cols += (cols.isEmpty() ? QString() : QStringLiteral(",")) + u.first;
                marks += marks.isEmpty() ? QStringLiteral("?") : QStringLiteral(",?");
            }
            QSqlQuery ins(db);
            ins.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(QLatin1String(t.name), cols, marks));
            for (size_t r = 1; r < rows.size(); ++r) {
                for (const auto& u : used) {
                    // A row shorter than the header binds "" for its missing fields.
                    const std::string v = u.second < rows[r].size() ? rows[r][u.second] : "";
                    if (IsIntColumn(t, u.first)) {
                        bool isInt = false;
                        // " 3 " binds 3, while "" or a non-number binds an integer NULL rather
                        // than 0.
                        const int n = QString::fromStdString(v).trimmed().toInt(&isInt);
                        ins.addBindValue(isInt ? QVariant(n) : QVariant(QMetaType(QMetaType::Int)));
                    } else {
                        ins.addBindValue(
                            QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size())));
                    }
                }
                // The first failed row ends this table, and ok = false ends the outer loop at its
                // next turn.
                if (!ins.exec()) {
                    *error = ins.lastError().text().toStdString();
                    ok = false;
                    break;
                }
            }
        }
        if (ok)
            ok = db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
    // Renamed only after the connection is removed; on POSIX, rename replaces an existing dbFile.
    if (ok && std::rename(temp.c_str(), dbFile.c_str()) != 0) {
        *error = "cannot rename " + temp;
        ok = false;
    }
    if (!ok)
        QFile::remove(QtPath(temp));
    return ok;
}

} // namespace plavoro
