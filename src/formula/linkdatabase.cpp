/*
 * Opens a linked database file and answers lookups from it. OpenLinkDatabase reads the file's
 * first bytes to choose SQLite through Qt's SQL module, and otherwise goes by extension to Access
 * files read through the mdbtools programs. Both implementations list tables and queries, report
 * field names with type codes, and return the display value of the first row whose link column
 * satisfies an operator. Comparison is shared through LinkValueMatches: numeric when both sides
 * parse, else case-insensitive text. The SQLite path makes the same choice inside SQL, by binding
 * a number or adding COLLATE NOCASE.
 */
#include "formula/linkdatabase.h"

#include "formula/workbook.h"
#include "platform/cp1252.h"
#include "platform/csv.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "platform/mdbtools.h"

#include <QAtomicInteger>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

#include <cmath>

namespace plavoro {

// Date, text and memo fields count as text-like; every other type code does not.
bool IsTextLikeField(int type) {
    return type == kFieldDate || type == kFieldText || type == kFieldMemo;
}

// Only the six exact spellings are accepted; anything else, including the same operator with
// surrounding blanks, yields none.
std::optional<LinkOperator> ParseLinkOperator(std::string_view op) {
    if (op == "=")
        return LinkOperator::Eq;
    if (op == "<>")
        return LinkOperator::Ne;
    if (op == "<=")
        return LinkOperator::Le;
    if (op == ">=")
        return LinkOperator::Ge;
    if (op == "<")
        return LinkOperator::Lt;
    if (op == ">")
        return LinkOperator::Gt;
    return std::nullopt;
}

const char* LinkOperatorText(LinkOperator op) {
    switch (op) {
    case LinkOperator::Eq:
        return "=";
    case LinkOperator::Ne:
        return "<>";
    case LinkOperator::Le:
        return "<=";
    case LinkOperator::Ge:
        return ">=";
    case LinkOperator::Lt:
        return "<";
    case LinkOperator::Gt:
        return ">";
    }
    // Reached only for a value outside the enumerators, which then reads as equality.
    return "=";
}

namespace {

// Blank text is not a number. A comma is read as the decimal point only when the text has no dot,
// so "3,5" gives 3.5, while "1.234,5" keeps its comma and does not parse. NaN is rejected so that
// the three-way comparison stays ordered.
std::optional<double> AsNumber(const std::string& s) {
    QString t = QString::fromStdString(s).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    if (!t.contains(u'.'))
        t.replace(u',', u'.');
    bool ok = false;
    double d = t.toDouble(&ok);
    if (!ok || std::isnan(d))
        return std::nullopt;
    return d;
}

// `c` is a three-way result: negative, zero or positive.
bool Compare(int c, LinkOperator op) {
    switch (op) {
    case LinkOperator::Eq:
        return c == 0;
    case LinkOperator::Ne:
        return c != 0;
    case LinkOperator::Le:
        return c <= 0;
    case LinkOperator::Ge:
        return c >= 0;
    case LinkOperator::Lt:
        return c < 0;
    case LinkOperator::Gt:
        return c > 0;
    }
    return false;
}

} // namespace

bool LinkValueMatches(const std::string& fieldValue, LinkOperator op, const std::string& value,
                      bool textValue) {
    // Numeric comparison is tried only for non-text values, and only when both sides parse.
    // Example: "10" against "9" is greater as numbers but less as text.
    if (!textValue) {
        auto a = AsNumber(fieldValue), b = AsNumber(value);
        if (a && b)
            return Compare(*a < *b ? -1 : *a > *b ? 1 : 0, op);
    }
    // Otherwise the comparison is case-insensitive text, reduced to -1, 0 or 1 for Compare.
    int c = QString::compare(QString::fromStdString(fieldValue), QString::fromStdString(value),
                             Qt::CaseInsensitive);
    return Compare(c < 0 ? -1 : c > 0 ? 1 : 0, op);
}

namespace {

// ------------------------------------------------------------------ SQLite

int SqliteTypeCode(const QString& declared) {
    // Declared types are matched by substring in this order, and the first hit wins. "DATETIME"
    // becomes a date, "BOOLEAN" is caught before the "INT" test, and an empty declaration counts
    // as text. Anything unmatched, such as "DECIMAL", becomes numeric.
    const QString t = declared.toUpper();
    if (t.contains(u"MEMO"))
        return kFieldMemo;
    if (t.contains(u"DATE") || t.contains(u"TIME"))
        return kFieldDate;
    if (t.contains(u"CHAR") || t.contains(u"CLOB") || t.contains(u"TEXT") || t.isEmpty())
        return kFieldText;
    if (t.contains(u"BOOL"))
        return kFieldBool;
    if (t.contains(u"INT"))
        return kFieldLong;
    if (t.contains(u"MONEY") || t.contains(u"CURRENCY"))
        return kFieldCurrency;
    if (t.contains(u"REAL") || t.contains(u"FLOA") || t.contains(u"DOUB"))
        return kFieldDouble;
    if (t.contains(u"BLOB"))
        return kFieldOle;
    return kFieldNumeric;
}

// Doubles any embedded quotes and wraps the name in quotes, so the name stays one identifier
// inside the SQL text.
QString QuoteIdentifier(const std::string& name) {
    QString n = QString::fromStdString(name);
    n.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QStringLiteral("\"") + n + QStringLiteral("\"");
}

class SqliteDatabase : public LinkDatabase {
public:
    // Each instance registers its own named Qt connection from a process-wide counter, so several
    // databases can be open at once. The file is opened read-only and waits up to 2000 ms on a
    // lock.
    explicit SqliteDatabase(const std::string& diskPath) {
        static QAtomicInteger<int> counter;
        name_ = QStringLiteral("plavoro-link-%1").arg(counter.fetchAndAddRelaxed(1));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(QtPath(diskPath));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
        ok_ = db.open();
    }
    // The inner scope drops the local handle before removeDatabase, because Qt expects no handle
    // to the connection to remain when it is removed.
    ~SqliteDatabase() override {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    bool ok() const { return ok_; }

    // Views serve as the database's queries.
    std::vector<std::string> Tables() override { return List(QSql::Tables); }
    std::vector<std::string> Queries() override { return List(QSql::Views); }

    std::optional<std::vector<LinkDbField>> Fields(bool query, const std::string& name) override {
        if (!Contains(query ? Queries() : Tables(), name))
            return std::nullopt;
        QSqlQuery q(QSqlDatabase::database(name_, false));
        if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(QuoteIdentifier(name))))
            return std::nullopt;
        std::vector<LinkDbField> out;
        while (q.next())
            out.push_back(
                {q.value(1).toString().toStdString(), SqliteTypeCode(q.value(2).toString())});
        return out;
    }

    // Returns none when the statement cannot be prepared or run. It returns an empty string when
    // no row matches or the value is NULL. Only the first matching row is read, and a double is
    // formatted through SheetNumberText.
    std::optional<std::string> Lookup(const std::string& table, const std::string& display,
                                      const std::string& link, LinkOperator op,
                                      const std::string& value, bool textValue) override {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        const QString t = QuoteIdentifier(table);
        QString sql = QStringLiteral("SELECT %1.%2 FROM %1 WHERE %1.%3 %4 ?")
                          .arg(t, QuoteIdentifier(display), QuoteIdentifier(link),
                               QString::fromLatin1(LinkOperatorText(op)));
        QVariant bound = QString::fromStdString(value);
        // A text comparison gets COLLATE NOCASE. Otherwise the value is bound as a number when it
        // parses, so SQLite compares numerically, and as text when it does not.
        if (textValue) {
            sql += QStringLiteral(" COLLATE NOCASE");
        } else if (auto n = AsNumber(value)) {
            bound = *n;
        }
        sql += QStringLiteral(" LIMIT 1");
        if (!q.prepare(sql))
            return std::nullopt;
        q.addBindValue(bound);
        if (!q.exec())
            return std::nullopt;
        if (!q.next())
            return std::string();
        QVariant v = q.value(0);
        if (v.isNull())
            return std::string();
        if (v.typeId() == QMetaType::Double)
            return SheetNumberText(v.toDouble());
        return v.toString().toStdString();
    }

private:
    static bool Contains(const std::vector<std::string>& v, const std::string& s) {
        for (const auto& e : v)
            if (e == s)
                return true;
        return false;
    }
    // Internal tables, whose names start with "sqlite_" in any case, are left out.
    std::vector<std::string> List(QSql::TableType type) {
        std::vector<std::string> out;
        for (const QString& t : QSqlDatabase::database(name_, false).tables(type))
            if (!t.startsWith(u"sqlite_", Qt::CaseInsensitive))
                out.push_back(t.toStdString());
        return out;
    }

    QString name_;
    bool ok_ = false;
};

// ------------------------------------------------------------------ Access via mdbtools

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        size_t e = text.find('\n', i);
        std::string l = text.substr(i, e == std::string::npos ? std::string::npos : e - i);
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        if (!l.empty())
            out.push_back(l);
        if (e == std::string::npos)
            break;
        i = e + 1;
    }
    return out;
}

// A type such as "Text (50)," loses everything from " (" on, then any trailing commas or blanks,
// before the case-insensitive table lookup. Unknown names count as text.
int MdbTypeCode(std::string type) {
    size_t paren = type.find(" (");
    if (paren != std::string::npos)
        type.resize(paren);
    while (!type.empty() && (type.back() == ',' || type.back() == ' '))
        type.pop_back();
    static const std::pair<const char*, int> kTypes[] = {
        {"Boolean", kFieldBool},
        {"Byte", kFieldByte},
        {"Integer", kFieldInteger},
        {"Long Integer", kFieldLong},
        {"Currency", kFieldCurrency},
        {"Single", kFieldSingle},
        {"Double", kFieldDouble},
        {"DateTime", kFieldDate},
        {"Binary", kFieldBinary},
        {"Text", kFieldText},
        {"OLE", kFieldOle},
        {"Memo/Hyperlink", kFieldMemo},
        {"Replication ID", kFieldGuid},
        {"Numeric", kFieldNumeric},
    };
    for (const auto& [n, c] : kTypes)
        if (Cp1252EqualNoCase(type, n))
            return c;
    return kFieldText;
}

class MdbDatabase : public LinkDatabase {
public:
    explicit MdbDatabase(std::string diskPath) : path_(QtPath(diskPath)) {}

    // The file counts as readable when mdb-ver succeeds on it.
    bool ok() {
        auto t = RunMdbTool(QStringLiteral("mdb-ver"), {path_});
        return t.has_value();
    }

    std::vector<std::string> Tables() override {
        auto t = RunMdbTool(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), path_});
        return t ? Lines(*t) : std::vector<std::string>();
    }

    std::vector<std::string> Queries() override {
        auto t = RunMdbTool(QStringLiteral("mdb-queries"),
                            {QStringLiteral("-L"), QStringLiteral("-1"), path_});
        return t ? Lines(*t) : std::vector<std::string>();
    }

    std::optional<std::vector<LinkDbField>> Fields(bool query, const std::string& name) override {
        // The tools list the columns of tables only; a query's fields stay unknown.
        if (query)
            return std::nullopt;
        // The name must be a listed table before it is passed to mdb-schema.
        bool known = false;
        for (const auto& t : Tables())
            known = known || t == name;
        if (!known)
            return std::nullopt;
        auto s = RunMdbTool(QStringLiteral("mdb-schema"),
                            {QStringLiteral("--no-relations"), QStringLiteral("--no-indexes"),
                             QStringLiteral("-T"), QString::fromStdString(name), path_,
                             QStringLiteral("access")});
        if (!s)
            return std::nullopt;
        return ParseMdbSchema(*s);
    }

    std::optional<std::string> Lookup(const std::string& table, const std::string& display,
                                      const std::string& link, LinkOperator op,
                                      const std::string& value, bool textValue) override {
        // The whole table is exported as CSV, with dates as day.month.year and binary columns
        // stripped. The rows are then scanned in order, and the first row is the header.
        auto csv =
            RunMdbTool(QStringLiteral("mdb-export"),
                       {QStringLiteral("-D"), QStringLiteral("%d.%m.%Y"), QStringLiteral("-T"),
                        QStringLiteral("%d.%m.%Y %H:%M:%S"), QStringLiteral("-b"),
                        QStringLiteral("strip"), path_, QString::fromStdString(table)});
        if (!csv)
            return std::nullopt;
        auto rows = SplitDelimited(*csv, ',');
        if (rows.empty())
            return std::nullopt;
        // Column names match without regard to case, and the first matching column is taken for
        // each.
        int di = -1, li = -1;
        for (size_t i = 0; i < rows[0].size(); ++i) {
            if (Cp1252EqualNoCase(rows[0][i], display) && di < 0)
                di = static_cast<int>(i);
            if (Cp1252EqualNoCase(rows[0][i], link) && li < 0)
                li = static_cast<int>(i);
        }
        if (di < 0 || li < 0)
            return std::nullopt;
        // Rows too short to hold both columns are skipped. The first matching row's display value
        // is returned, or an empty string when no row matches.
        for (size_t r = 1; r < rows.size(); ++r) {
            const auto& row = rows[r];
            if (static_cast<size_t>(std::max(di, li)) >= row.size())
                continue;
            if (LinkValueMatches(row[static_cast<size_t>(li)], op, value, textValue))
                return row[static_cast<size_t>(di)];
        }
        return std::string();
    }

private:
    QString path_;
};

} // namespace

// Only indented lines whose first non-blank character is a bracket or quote are read as columns.
// The name ends at the closing bracket or the same quote, and the text after the following blanks
// is the type. Example: a tab, "[Name]", tabs and "Text (50)," give the field Name with the text
// type code.
std::vector<LinkDbField> ParseMdbSchema(const std::string& schemaText) {
    std::vector<LinkDbField> out;
    for (const std::string& l : Lines(schemaText)) {
        // Column lines: a tab, the quoted name ([name], "name" or `name`),
        // tabs, the type.
        size_t b = l.find_first_not_of(" \t");
        if (b == std::string::npos || b == 0 || (l[b] != '[' && l[b] != '"' && l[b] != '`'))
            continue;
        size_t e = l.find(l[b] == '[' ? ']' : l[b], b + 1);
        if (e == std::string::npos)
            continue;
        size_t t = l.find_first_not_of(" \t", e + 1);
        if (t == std::string::npos)
            continue;
        out.push_back({l.substr(b + 1, e - b - 1), MdbTypeCode(l.substr(t))});
    }
    return out;
}

std::unique_ptr<LinkDatabase> OpenLinkDatabase(const std::string& diskPath) {
    // A file that cannot be read yields null. A file shorter than 16 bytes cannot match the SQLite
    // header but still goes to the extension check.
    auto head = ReadFileHead(diskPath, 16);
    if (!head)
        return nullptr;
    // The comparison covers 16 bytes, including the header's terminating zero byte. A file that
    // matches but fails to open yields null without trying mdbtools.
    if (head->size() == 16 && head->compare(0, 16, std::string("SQLite format 3\0", 16)) == 0) {
        auto db = std::make_unique<SqliteDatabase>(diskPath);
        if (!db->ok())
            return nullptr;
        return db;
    }
    const std::string e = LowerExtension(diskPath);
    // Access files are recognised by extension only, and are accepted only when mdb-ver succeeds.
    if (e == ".mdb" || e == ".accdb") {
        auto db = std::make_unique<MdbDatabase>(diskPath);
        if (!db->ok())
            return nullptr;
        return db;
    }
    // Any other file yields null.
    return nullptr;
}

} // namespace plavoro
