// The address and text database on real SQLite files: tables and their
// upgrade, texts stored once, addresses with protection and categories, the
// side panel's list statements, the transfer rules, the ODBC registration and
// the reading of the take-over tools' output.
#include "addressdb/database.h"
#include "addressdb/mdbimport.h"
#include "addressdb/odbcini.h"
#include "addressdb/textkeys.h"
#include "addressdb/transfer.h"
#include "appcore/prompt.h"
#include "common/testutil.h"
#include "platform/fsutil.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <cstdlib>

#include <dlfcn.h>

using namespace plavoro;
using namespace plavoro::test;

namespace {

// Database folder and program folder are both the temp dir with a trailing slash, so tests can
// append file names directly.
DbLocation Here(const TempDir& d) {
    DbLocation l;
    l.folder = d.path() + "/";
    l.programFolder = d.path() + "/";
    return l;
}

// The FixedPrompter answers whatever Open asks; a failed open is recorded as a test failure and
// the null pointer is returned to the caller.
std::unique_ptr<AddressDb> OpenIn(const TempDir& d) {
    FixedPrompter pr;
    auto db = AddressDb::Open(Here(d), &pr);
    EXPECT_TRUE(db);
    return db;
}

// Counts the rows of a table; the name is concatenated into the statement and comes only from test
// constants.
int Rows(AddressDb& db, const QString& table) {
    QSqlQuery q(db.database());
    EXPECT_TRUE(q.exec("select count(*) from " + table));
    q.next();
    return q.value(0).toInt();
}

// Fills only name (feld 0), PLZ (feld 4) and place (feld 5); stamp 1 makes the address protected,
// as the tests below show, and `kat` goes into kat[2].
Address Make(const QString& name, const QString& plz, const QString& ort, int stamp = 0,
             int kat = 0) {
    Address a;
    a.feld[0] = name;
    a.feld[4] = plz;
    a.feld[5] = ort;
    a.stamp = stamp;
    a.kat[2] = kat;
    return a;
}

// The ODBC libraries stay mapped after they are unloaded, so the leak
// report names them (their own leaks are suppressed by name).
void KeepOdbcLoaded() {
    // RTLD_NODELETE keeps each library mapped even after it is unloaded; a library that cannot be
    // loaded is skipped silently.
    for (const char* lib :
         {"libodbc.so.2", "libodbcinst.so.2", "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so"})
        dlopen(lib, RTLD_NOW | RTLD_NODELETE);
}

} // namespace

TEST(TextKeys, FieldAndMasterKeys) {
    // The expected strings pin the key formats; KeyFieldNumber reads the field number back from
    // either kind of key and gives none for a one-character key.
    EXPECT_EQ(FeldTextKey("BAY", 0, 5, 2, 3), "BAY00050103");
    EXPECT_EQ(StammTextKey("BAY", 0, 25), "BAY00-1-1025");
    EXPECT_EQ(std::string(TextKeyFor("THU", 1, 12, 1, 7, 25).table), "TabelleStamm");
    EXPECT_EQ(KeyFieldNumber("BAY00050103", false), 3);
    EXPECT_EQ(KeyFieldNumber("BAY00-1-1025", true), 25);
    EXPECT_FALSE(KeyFieldNumber("B", true));
    // Hour padded with a blank, hundredths last.
    EXPECT_EQ(GroupStamp(QDateTime(QDate(2026, 3, 4), QTime(7, 5, 9, 870))), "20260304 7050987");
}

TEST(AddressDb, FreshFileGetsAllTablesAndNoDatabaseWithoutFolder) {
    TempDir d;
    auto db = OpenIn(d);
    for (const char* t : {"TabelleAllgemein", "TabelleFeld", "TabelleStamm", "TabelleAdressen",
                          "TabelleKategorien"})
        EXPECT_TRUE(db->HasTable(QString::fromLatin1(t))) << t;
    // A fresh folder gets a "plavoro.db" file holding all five tables.
    EXPECT_TRUE(FileExists(d.path() + "/plavoro.db"));
    EXPECT_TRUE(DatabaseExists(Here(d)));

    DbLocation missing = Here(d);
    missing.folder = d.path() + "/gibt-es-nicht/";
    FixedPrompter pr;
    // A folder that does not exist yields no database, and DatabaseExists agrees.
    EXPECT_FALSE(AddressDb::Open(missing, &pr));
    EXPECT_FALSE(DatabaseExists(missing));
    // A file that is no database opens nothing either.
    TempDir bad;
    // 4096 bytes of 'x' are not an SQLite file, so Open must fail on it.
    bad.write("plavoro.db", std::string(4096, 'x'));
    EXPECT_FALSE(AddressDb::Open(Here(bad), &pr));
}

TEST(AddressDb, UpgradeAddsCategoriesOnceAndKeepsRows) {
    // The old table is created through a second named connection that is closed and removed before
    // the database is opened the normal way.
    TempDir d;
    {
        // An address table of an older database: no category columns.
        QSqlDatabase old = QSqlDatabase::addDatabase("QSQLITE", "old");
        old.setDatabaseName(QString::fromStdString(d.path() + "/plavoro.db"));
        ASSERT_TRUE(old.open());
        QSqlQuery q(old);
        ASSERT_TRUE(q.exec("CREATE TABLE TabelleAdressen (Stamp INTEGER, Feld0 TEXT, Feld1 TEXT, "
                           "Feld2 TEXT, Feld3 TEXT, Feld4 TEXT, Feld5 TEXT, Feld6 TEXT, Feld7 "
                           "TEXT, Feld8 TEXT, Feld9 TEXT, Gruppe INTEGER)"));
        ASSERT_TRUE(q.exec("INSERT INTO TabelleAdressen (Stamp, Feld0) VALUES (1, 'Gro\xC3\x9f')"));
        old.close();
    }
    // The block above must have ended first: QSqlDatabase::removeDatabase expects no QSqlDatabase
    // or QSqlQuery of that connection to remain alive.
    QSqlDatabase::removeDatabase("old");
    auto db = OpenIn(d);
    EXPECT_FALSE(db->Columns("TabelleAdressen").contains("Kat1", Qt::CaseInsensitive));
    // The first upgrade adds the category columns and returns true; a second finds nothing to do
    // and returns false.
    EXPECT_TRUE(db->UpgradeSchema());
    EXPECT_TRUE(db->Columns("TabelleAdressen").contains("Kat5", Qt::CaseInsensitive));
    EXPECT_FALSE(db->UpgradeSchema());
    auto all = db->Addresses();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].feld[0], QString::fromUtf8("Gro\xC3\x9f"));
    // The old row has Stamp 1, which makes it protected after the upgrade.
    EXPECT_TRUE(all[0].isProtected());
    auto kat = db->AddCategory(QString::fromUtf8("Bauherren M\xC3\xBCnchen"));
    ASSERT_TRUE(kat);
    EXPECT_GT(*kat, 0);
}

TEST(AddressDb, TextsAreStoredOnceAndFoundAsTyped) {
    TempDir d;
    auto db = OpenIn(d);
    const QString key = QString::fromStdString(FeldTextKey("BAY", 0, 5, 2, 3));
    // The texts hold quotes, semicolons and backslashes, so they must go through bound values to
    // be stored and found as typed.
    const QStringList texts = {QStringLiteral("'); DROP TABLE TabelleFeld; --"),
                               QStringLiteral("a\\b;c\"d''"),
                               QString::fromUtf8("Stra\xC3\x9f"
                                                 "e")};
    for (const QString& t : texts) {
        EXPECT_TRUE(db->AddFieldText("TabelleFeld", key, t)) << t.toStdString();
        // A second add of the same text under the same key is refused, so each text is stored
        // once; the same holds for the general texts.
        EXPECT_FALSE(db->AddFieldText("TabelleFeld", key, t)) << t.toStdString();
        EXPECT_TRUE(db->AddGeneralText(t));
        EXPECT_FALSE(db->AddGeneralText(t));
    }
    EXPECT_TRUE(db->HasTable("TabelleFeld"));
    EXPECT_EQ(db->CountTexts("TabelleFeld", key), 3);
    QStringList got;
    for (const TextRow& r : db->FieldTexts("TabelleFeld", key))
        got << r.text;
    // Both lists are sorted first, so the comparison does not depend on the order FieldTexts
    // returns.
    QStringList sorted = texts;
    sorted.sort();
    got.sort();
    EXPECT_EQ(got, sorted);
    // The marker is never listed.
    ASSERT_TRUE(db->Exec("INSERT INTO TabelleAllgemein (FeldText) VALUES (?)",
                         {QString::fromLatin1(kGeneralMarker)}));
    // The marker row was inserted directly, yet only the three real texts are listed.
    EXPECT_EQ(db->GeneralTexts().size(), 3);
    EXPECT_FALSE(db->GeneralTexts().contains(QString::fromLatin1(kGeneralMarker)));
    // Another key lists nothing; deleting removes one text.
    EXPECT_TRUE(db->FieldTexts("TabelleFeld", "BAY00050104").empty());
    // Deleting removes exactly the named text under its key, leaving two.
    EXPECT_TRUE(db->DeleteFieldText("TabelleFeld", key, texts[0]));
    EXPECT_EQ(db->CountTexts("TabelleFeld", key), 2);
}

TEST(AddressDb, GroupsAreStoredOnceAndDeletedTogether) {
    TempDir d;
    auto db = OpenIn(d);
    const QString stamp = "20260304 7050987";
    std::vector<GroupText> rows = {
        {"TabelleFeld", "BAY00010001", QString::fromUtf8("M\xC3\xBCller")},
        {"TabelleStamm", "BAY00-1-1025", QString::fromUtf8("M\xC3\xBCnchen")},
        {"TabelleFeld", "BAY00010004", "Hauptstr. 1"}};
    EXPECT_TRUE(db->AddGroup(rows, 1, stamp));
    // The same three texts under another stamp are refused, so a group's texts are stored once.
    EXPECT_FALSE(db->AddGroup(rows, 1, "20260304 7050988"));
    auto g = db->GroupTexts(stamp);
    ASSERT_TRUE(g);
    ASSERT_EQ(g->size(), 3u);
    EXPECT_EQ((*g)[1].text, QString::fromUtf8("M\xC3\xBCnchen"));
    EXPECT_EQ((*g)[1].table, "TabelleStamm");
    // Sequenz counts from 0 in the order the rows were given, so the third row has 2.
    EXPECT_EQ((*g)[2].sequenz, 2);
    // A member of a group is not deleted as a single text.
    EXPECT_TRUE(db->DeleteFieldText("TabelleFeld", "BAY00010004", "Hauptstr. 1"));
    EXPECT_EQ(Rows(*db, "TabelleFeld"), 2);
    EXPECT_TRUE(db->DeleteGroup(stamp));
    // Deleting the group removes its rows from both tables.
    EXPECT_EQ(Rows(*db, "TabelleFeld") + Rows(*db, "TabelleStamm"), 0);
}

TEST(AddressDb, ProtectedAddressesStayAndCategoriesFilter) {
    TempDir d;
    auto db = OpenIn(d);
    auto bau = db->AddCategory("Bauherr");
    auto arch = db->AddCategory("Architekt");
    ASSERT_TRUE(bau && arch);
    auto p = db->AddAddress(Make("Zeller", "80331", QString::fromUtf8("M\xC3\xBCnchen"), 1, *bau));
    auto a = db->AddAddress(Make("Ahrens", "10115", "Berlin", 0, *arch));
    auto b = db->AddAddress(Make(QString::fromUtf8("Wei\xC3\x9f"), "01067", "Dresden", 0, *bau));
    ASSERT_TRUE(p && a && b);

    // "Alle" in table order, a category ordered by Feld0.
    auto all = db->Addresses(0);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].feld[0], "Zeller");
    auto bauherren = db->Addresses(*bau);
    ASSERT_EQ(bauherren.size(), 2u);
    EXPECT_EQ(bauherren[0].feld[0], QString::fromUtf8("Wei\xC3\x9f"));
    EXPECT_EQ(bauherren[1].feld[0], "Zeller");

    // The protected address can be neither deleted nor updated, and its stored name stays
    // unchanged.
    EXPECT_EQ(db->DeleteAddress(*p), DeleteResult::Protected);
    Address changed = all[0];
    changed.feld[0] = "anders";
    EXPECT_EQ(db->UpdateAddress(all[0], changed), UpdateResult::Protected);
    EXPECT_EQ(db->Addresses(0)[0].feld[0], "Zeller");
    EXPECT_EQ(db->DeleteAddress(*a), DeleteResult::Deleted);
    // A second delete of the same address finds nothing and reports Missing.
    EXPECT_EQ(db->DeleteAddress(*a), DeleteResult::Missing);
    EXPECT_EQ(db->Addresses(0).size(), 2u);
}

TEST(PanelAddressQuery, SortAlternatesAndKeepsTheFilter) {
    PanelAddressQuery q;
    // The default sorts by name ascending, marked "\/" in its title.
    EXPECT_EQ(q.Sql(), "select * from TabelleAdressen order by  feld0");
    EXPECT_EQ(q.Titles(), QStringList({"Name \\/", "PLZ", "Ort", "Strasse"}));
    q.ClickColumn(1);
    EXPECT_EQ(q.Sql(), "select * from TabelleAdressen order by feld4 ");
    EXPECT_EQ(q.Titles()[1], "PLZ \\/");
    // Clicking the same column again flips to descending, and its title then shows "/\".
    q.ClickColumn(1);
    EXPECT_EQ(q.Sql(), "select * from TabelleAdressen order by feld4 DESC");
    EXPECT_EQ(q.Titles(), QStringList({"Name", "PLZ /\\", "Ort", "Strasse"}));
    q.ClickColumn(3);
    EXPECT_EQ(q.Sql(), "select * from TabelleAdressen order by feld3 ");
    // Choosing a category resets the order to the name column and adds five bound values to the
    // statement.
    q.SetCategory(7);
    EXPECT_TRUE(q.Sql().endsWith(" ) order by  feld0"));
    EXPECT_EQ(q.Binds().size(), 5);
    q.ClickColumn(2);
    q.ClickColumn(2);
    EXPECT_TRUE(q.Sql().contains("TabelleAdressen.kat5=?"));
    EXPECT_TRUE(q.Sql().endsWith(" ) order by feld5 DESC"));

    // The statements run against a real table, descending by PLZ.
    TempDir d;
    auto db = OpenIn(d);
    auto k = db->AddCategory("Nachbar");
    // Only A and B carry the category; C, with category 0, must not appear.
    db->AddAddress(Make("A", "20000", "X", 0, *k));
    db->AddAddress(Make("B", "90000", "Y", 0, *k));
    db->AddAddress(Make("C", "50000", "Z", 0, 0));
    PanelAddressQuery s;
    s.SetCategory(*k);
    s.ClickColumn(1);
    s.ClickColumn(1);
    // Clicking PLZ twice sorts descending, so 90000 comes before 20000.
    auto rows = db->Addresses(s.Sql(), s.Binds());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].feld[4], "90000");
    EXPECT_EQ(rows[1].feld[4], "20000");
}

TEST(Transfer, AddressComponentsOntoThePage) {
    std::array<QString, 10> adr;
    for (int i = 0; i < 10; ++i)
        adr[static_cast<size_t>(i)] = QStringLiteral("c%1").arg(i);
    // Page: group 1 = name, master 25, component 10, street, a locked PLZ, e-mail;
    // then a plain field, a master field 33 twice.
    std::vector<PageField> page = {
        {1, 0, 0, 1, false},  {2, 25, -1, 1, false}, {3, 0, 10, 1, false},
        {4, 0, 3, 1, false},  {5, 0, 4, 1, true},    {6, 0, 9, 1, false},
        {7, 0, -1, 0, false}, {8, 33, -1, 0, false}, {9, 33, -1, 0, false}};
    struct Case {
        int focused;
        bool group;
        std::vector<std::pair<int, QString>> want;
        bool nothing = false;
    };
    // Each case names the focused field, whether group mode is on, and the expected field/text
    // writes, or `nothing` when no plan is expected at all.
    const Case cases[] = {
        // Master-data number 25 receives "Ort" outside group mode.
        {1, false, {{1, "c5"}}},
        // Group mode: component 10 is skipped, the locked field stops the run.
        {0, true, {{0, "c0"}, {1, "c5"}, {3, "c3"}}},
        // A field without master number and group gets component 0.
        {6, true, {{6, "c0"}}},
        // A master field fills every field of its number.
        {7, false, {{7, "c3"}, {8, "c3"}}},
        // A locked field takes nothing.
        {4, true, {}, true},
    };
    // In group mode from field 0, name gets c0 and field 1 gets c5 through its master number,
    // field 2 (component 10) is skipped, field 3 gets c3, and the locked field 4 ends the run.
    for (const Case& c : cases) {
        auto got = PlanAddressTransfer(page, c.focused, c.group, adr);
        // A locked focused field gives no plan at all, not an empty one.
        ASSERT_EQ(got.has_value(), !c.nothing) << c.focused;
        if (c.nothing)
            continue;
        std::vector<std::pair<int, QString>> pairs;
        for (const FieldWrite& w : *got)
            pairs.emplace_back(w.field, w.text);
        EXPECT_EQ(pairs, c.want) << c.focused;
    }
    // Component 2 is never transferred.
    EXPECT_EQ((*PlanAddressTransfer({{1, 12, -1, 0, false}}, 0, false, adr))[0].text, QString());
    EXPECT_EQ(AddressMemo(adr, false, 5), "c5");
    // The memo is component 5 alone, or in group mode every component but c2, joined by newlines.
    EXPECT_EQ(AddressMemo(adr, true, 5), "c0\nc1\nc3\nc4\nc5\nc6\nc7\nc8\nc9");
    // Master number 33 selects both fields that carry it.
    EXPECT_EQ(FieldsForGroupRow(page, {true, 33}), (std::vector<int>{7, 8}));
    EXPECT_EQ(FieldsForGroupRow(page, {false, 4}), (std::vector<int>{3}));
}

TEST(OdbcIni, RegistersOnceBesideWhatIsThere) {
    TempDir d;
    // The user file starts with a comment and a foreign section that must survive registration.
    const std::string user = d.write("odbc.ini", "; mine\n[Andere]\nDriver=PostgreSQL Unicode\n");
    d.write("sys/odbcinst.ini",
            "[PostgreSQL Unicode]\nDriver=psqlodbcw.so\n[SQLite]\nDriver=x\n[SQLite3]\nDriver=y\n");
    setenv("ODBCINI", user.c_str(), 1);
    // ODBCINI and ODBCSYSINI point the ODBC library at the temp files instead of the system's own.
    setenv("ODBCSYSINI", (d.path() + "/sys").c_str(), 1);
    EXPECT_EQ(RegisterOdbcSources("/daten/pl\xC3\xA4ne/plavoro.db", "/prog/"),
              OdbcRegistration::Registered);
    auto text = ReadFileBytes(user);
    ASSERT_TRUE(text);
    OdbcIni ini = OdbcIni::Parse(*text);
    // Section and key lookups ignore case: "_dplsql" and "_DPLSQL" name the same section.
    EXPECT_EQ(ini.Value("_dplsql", "driver"), "SQLite3");
    EXPECT_EQ(ini.Value("_DPLSQL", "Database"), "/daten/pl\xC3\xA4ne/plavoro.db");
    EXPECT_EQ(ini.Value("_DPLSQL1", "Description"), "Orv Plavoro SuchDB");
    // The installer library writes the file: other entries stay.
    EXPECT_EQ(ini.Value("Andere", "Driver"), "PostgreSQL Unicode");
    // A second registration with another path reports Present and leaves the file byte for byte as
    // it was.
    EXPECT_EQ(RegisterOdbcSources("/anders/plavoro.db", "/prog/"), OdbcRegistration::Present);
    EXPECT_EQ(ReadFileBytes(user), text);

    // Without a driver for the file nothing is written.
    d.write("sys/odbcinst.ini", "[PostgreSQL Unicode]\nDriver=psqlodbcw.so\n[SQLite]\nDriver=x\n");
    const std::string other = d.write("other.ini", "");
    setenv("ODBCINI", other.c_str(), 1);
    // Without an "SQLite3" driver nothing is registered and the new user file stays empty.
    EXPECT_EQ(RegisterOdbcSources("/x/plavoro.db", "/prog/"), OdbcRegistration::NoDriver);
    EXPECT_EQ(ReadFileBytes(other), std::string());
    // The variables are removed so later tests see the system's ODBC setup again.
    unsetenv("ODBCINI");
    unsetenv("ODBCSYSINI");
}

TEST(OdbcIni, OpensTheFileThroughTheRegisteredDataSource) {
    KeepOdbcLoaded();
    TempDir d;
    // The system's driver, kept loaded so leak reports can name it.
    d.write("sys/odbcinst.ini", "[SQLite3]\nDriver=libsqlite3odbc.so\nDontDLClose=1\n");
    setenv("ODBCSYSINI", (d.path() + "/sys").c_str(), 1);
    setenv("ODBCINI", (d.path() + "/odbc.ini").c_str(), 1);
    // HOME also points into the temp dir, so no user-level ODBC file outside it is read.
    setenv("HOME", d.path().c_str(), 1);
    DbLocation l = Here(d);
    l.odbc = true;
    FixedPrompter pr;
    QString why;
    auto db = AddressDb::Open(l, &pr, &why);
    ASSERT_TRUE(db) << why.toStdString();
    EXPECT_EQ(db->dialect(), Dialect::SQLite);
    EXPECT_TRUE(db->AddFieldText("TabelleFeld", "BAY00050103", "'); DROP TABLE TabelleFeld; --"));
    // Through ODBC too, the text is bound as typed and a duplicate is refused.
    EXPECT_FALSE(db->AddFieldText("TabelleFeld", "BAY00050103", "'); DROP TABLE TabelleFeld; --"));
    // The ODBC connection is closed before the same file is opened directly.
    db.reset();
    // The same file seen without ODBC.
    auto direct = OpenIn(d);
    // The direct connection sees the one text written through ODBC, so both reach the same file.
    EXPECT_EQ(direct->CountTexts("TabelleFeld", "BAY00050103"), 1);
    unsetenv("ODBCINI");
    unsetenv("ODBCSYSINI");
}

TEST(MdbImport, ExportTextIsReadAsTheToolWritesIt) {
    struct Case {
        const char* in;
        std::vector<std::vector<std::string>> want;
    };
    // The cases cover a quoted comma, doubled quotes with CR-LF and a trailing empty field, a
    // newline inside quotes, an unclosed quote, empty input with no rows, and blank lines each
    // read as one empty field.
    const Case cases[] = {
        {"FeldText\n\"a,b\"\n", {{"FeldText"}, {"a,b"}}},
        {"A,B\r\n\"x \"\"y\"\"\",\n", {{"A", "B"}, {"x \"y\"", ""}}},
        {"A,B\n\"zwei\nZeilen\",3", {{"A", "B"}, {"zwei\nZeilen", "3"}}},
        {"\"offen", {{"offen"}}},
        {"", {}},
        {"\n\n", {{""}, {""}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseExportCsv(c.in), c.want) << c.in;
    // The second argument caps the number of rows read: two of three.
    EXPECT_EQ(ParseExportCsv("a\nb\nc\n", 2).size(), 2u);
    // 5000 commas would make 5001 fields; the first row is capped at 1000.
    EXPECT_EQ(ParseExportCsv(std::string(5000, ','))[0].size(), 1000u);
    // Carriage returns and empty lines are dropped; blanks inside a table name stay.
    EXPECT_EQ(ParseTableList("TabelleAdressen\r\nTabelle Feld\n\n"),
              (std::vector<std::string>{"TabelleAdressen", "Tabelle Feld"}));
}

TEST(MdbImport, ABrokenMdbLeavesNoDatabaseBehind) {
    TempDir d;
    d.write("PLAVORO.MDB", "keine Datenbank");
    FixedPrompter pr;
    // The MDB file alone makes DatabaseExists true.
    EXPECT_TRUE(DatabaseExists(Here(d)));
    EXPECT_FALSE(AddressDb::Open(Here(d), &pr));
    EXPECT_FALSE(FileExists(d.path() + "/plavoro.db"));
    // The broken file is rejected without asking the user anything and leaves no "plavoro.db"
    // behind.
    EXPECT_TRUE(pr.asked.empty());
}
