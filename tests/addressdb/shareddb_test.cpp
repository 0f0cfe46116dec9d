// The address book shared by several workstations: the data source an
// administrator defines for everyone, two writers on one address, a folder
// without a database, a file held by another program.
#include "addressdb/database.h"
#include "addressdb/odbcini.h"
#include "appcore/prompt.h"
#include "common/testutil.h"
#include "platform/fsutil.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

using namespace plavoro;
using namespace plavoro::test;

namespace {

namespace fs = std::filesystem;

// Both folder and programFolder point at the given folder with a trailing slash, so each test's
// database file is expected at folder + "/plavoro.db".
DbLocation In(const std::string& folder) {
    DbLocation l;
    l.folder = folder + "/";
    l.programFolder = folder + "/";
    return l;
}

// The names of the addresses in a database file, read without the program.
QStringList NamesIn(const std::string& file) {
    QStringList out;
    {
        // A separate connection named "probe" keeps this check apart from the program's own
        // connection; it is removed at the end by that name.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "probe");
        db.setDatabaseName(QString::fromStdString(file));
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        // If the table is missing or the query fails, the list stays empty, which the caller's
        // comparison then reports; ordering by AdrNr keeps the comparison deterministic.
        if (q.exec("select Feld0 from TabelleAdressen order by AdrNr"))
            while (q.next())
                out << q.value(0).toString();
    }
    // Runs after the inner block so db and q are already destroyed; Qt warns when a connection is
    // removed while objects still use it.
    QSqlDatabase::removeDatabase("probe");
    return out;
}

// Holds the ODBC set-up for one test: the driver libraries are loaded on construction and the two
// ODBC path variables are cleared on destruction, so later tests read the default ini locations.
class OdbcEnv {
public:
    OdbcEnv() {
        // The handles are not kept and a failed dlopen is ignored; RTLD_NODELETE leaves a loaded
        // library mapped for the rest of the process even if it is closed later.
        for (const char* lib : {"libodbc.so.2", "libodbcinst.so.2",
                                "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so"})
            dlopen(lib, RTLD_NOW | RTLD_NODELETE);
    }
    // Both variables are cleared whatever they held before the test, not restored to earlier
    // values.
    ~OdbcEnv() {
        unsetenv("ODBCINI");
        unsetenv("ODBCSYSINI");
    }
};

TEST(SharedAddressBook, SystemDataSourceIsUsedAndNotCoveredByAUserEntry) {
    OdbcEnv env;
    TempDir d;
    // A shared folder with a non-ASCII name, so the path passes through the ini file and the
    // driver unchanged.
    const std::string shared = d.path() + "/server/Geb\xC3\xA4ude";
    fs::create_directories(shared);
    fs::create_directories(d.path() + "/lokal");
    d.write("sys/odbcinst.ini", "[SQLite3]\nDriver=libsqlite3odbc.so\nDontDLClose=1\n");
    // The system file defines _DPLSQL, which points at the shared database through the driver
    // registered on the line above.
    d.write("sys/odbc.ini", "[_DPLSQL]\nDriver=SQLite3\nDatabase=" + shared + "/plavoro.db\n");
    // The user file defines only another source, so looking up _DPLSQL must fall through to the
    // system scope.
    const std::string user = d.write("user.ini", "[Andere]\nDriver=SQLite3\n");
    // unixODBC takes ODBCSYSINI as the folder of the system ini files and ODBCINI as the path of
    // the user file.
    setenv("ODBCSYSINI", (d.path() + "/sys").c_str(), 1);
    setenv("ODBCINI", user.c_str(), 1);

    EXPECT_EQ(FindDataSource("_DPLSQL"), DsnScope::System);
    EXPECT_EQ(DataSourceValue("_DPLSQL", "Database"), shared + "/plavoro.db");
    // The location names a local folder, but with odbc set the database must come from the data
    // source instead.
    DbLocation l = In(d.path() + "/lokal");
    l.odbc = true;
    FixedPrompter pr;
    QString why;
    {
        auto db = AddressDb::Open(l, &pr, &why);
        ASSERT_TRUE(db) << why.toStdString();
        Address a;
        a.feld[0] = QStringLiteral("Wei\u00DF");
        ASSERT_TRUE(db->AddAddress(a));
    }
    // FixedPrompter records every question in asked, so an empty list shows the open needed no
    // answer from the user.
    EXPECT_TRUE(pr.asked.empty());
    // The address is in the shared file; nothing was registered for the user.
    EXPECT_EQ(NamesIn(shared + "/plavoro.db"), QStringList{QStringLiteral("Wei\u00DF")});
    EXPECT_FALSE(FileExists(d.path() + "/lokal/plavoro.db"));
    EXPECT_EQ(ReadFileBytes(user)->find("_DPLSQL"), std::string::npos);
    EXPECT_EQ(FindDataSource("_DPLSQL"), DsnScope::System);
}

TEST(SharedAddressBook, UserFileThatIsNoRegularFileIsNotReplaced) {
    OdbcEnv env;
    TempDir d;
    d.write("sys/odbcinst.ini", "[SQLite3]\nDriver=libsqlite3odbc.so\n");
    setenv("ODBCSYSINI", (d.path() + "/sys").c_str(), 1);
    const std::string link = d.path() + "/odbc.ini";
    // The link points into a folder that does not exist, so following it to write would have to
    // create that folder.
    fs::create_symlink(d.path() + "/fehlt/odbc.ini", link);
    setenv("ODBCINI", link.c_str(), 1);
    EXPECT_EQ(RegisterOdbcSources(d.path() + "/plavoro.db", d.path()), OdbcRegistration::Failed);
    EXPECT_TRUE(fs::is_symlink(link));
    // The missing folder must still be missing: registration neither follows the link nor creates
    // its target.
    EXPECT_FALSE(fs::exists(d.path() + "/fehlt"));

    // A folder named as the file is left as it is.
    const std::string dir = d.path() + "/ordner.ini";
    fs::create_directories(dir);
    setenv("ODBCINI", dir.c_str(), 1);
    EXPECT_EQ(RegisterOdbcSources(d.path() + "/plavoro.db", d.path()), OdbcRegistration::Failed);
    EXPECT_TRUE(fs::is_directory(dir));

    // Without ODBCINI the home folder is the password database's, not HOME.
    unsetenv("ODBCINI");
    // The value is copied at once because the pointer from getenv may no longer be valid after
    // setenv.
    const char* oldHome = std::getenv("HOME");
    const std::string keepHome = oldHome ? oldHome : "";
    setenv("HOME", d.path().c_str(), 1);
    const passwd* pw = getpwuid(getuid());
    ASSERT_TRUE(pw);
    // HOME points at the temp folder, so a match with pw_dir shows the path comes from getpwuid
    // and not from the environment.
    EXPECT_EQ(UserOdbcIniPath(), JoinPath(pw->pw_dir, ".odbc.ini"));
    // HOME is restored only if it was set before; otherwise it stays at the temp folder.
    if (oldHome)
        setenv("HOME", keepHome.c_str(), 1);
}

TEST(SharedAddressBook, TwoWorkstationsNeverOverwriteEachOther) {
    TempDir d;
    FixedPrompter pr;
    // Two handles on one folder stand for two workstations; with the default creation mode,
    // opening the empty temp folder makes the file.
    auto first = AddressDb::Open(In(d.path()), &pr);
    auto second = AddressDb::Open(In(d.path()), &pr);
    ASSERT_TRUE(first && second);
    Address a;
    a.feld[0] = QStringLiteral("M\u00FCller");
    auto id = first->AddAddress(a);
    ASSERT_TRUE(id);
    const Address readByFirst = first->Addresses(0).at(0);
    // Both hold a snapshot of the same row taken before any change.
    const Address readBySecond = second->Addresses(0).at(0);

    Address phone = readByFirst;
    phone.feld[6] = QStringLiteral("089 123");
    // UpdateAddress compares the old snapshot with the stored row; the first's snapshot still
    // matches, so the new telephone number is written.
    EXPECT_EQ(first->UpdateAddress(readByFirst, phone), UpdateResult::Updated);
    // The second still holds the row as it was: its change is refused, not
    // written over the telephone number.
    Address fax = readBySecond;
    fax.feld[7] = QStringLiteral("089 124");
    // The second's snapshot no longer matches the stored row, so nothing is written, Changed is
    // returned and lastError explains why.
    EXPECT_EQ(second->UpdateAddress(readBySecond, fax), UpdateResult::Changed);
    EXPECT_FALSE(second->lastError().isEmpty());
    Address now = second->Addresses(0).at(0);
    EXPECT_EQ(now.feld[6], QStringLiteral("089 123"));
    EXPECT_EQ(now.feld[7], QString());
    // Read again, the change goes in beside the other one.
    Address again = now;
    again.feld[7] = QStringLiteral("089 124");
    EXPECT_EQ(second->UpdateAddress(now, again), UpdateResult::Updated);
    now = first->Addresses(0).at(0);
    EXPECT_EQ(now.feld[6], QStringLiteral("089 123"));
    EXPECT_EQ(now.feld[7], QStringLiteral("089 124"));
    // Old and new are equal, so nothing needs writing and Unchanged is returned.
    EXPECT_EQ(first->UpdateAddress(now, now), UpdateResult::Unchanged);
    // A deleted row is refused as well.
    EXPECT_EQ(first->DeleteAddress(*id), DeleteResult::Deleted);
    Address job = now;
    job.feld[8] = QStringLiteral("Architekt");
    // After the delete the snapshot matches no stored row, so the update is refused with Changed,
    // the same result as a stale row.
    EXPECT_EQ(second->UpdateAddress(now, job), UpdateResult::Changed);
}

TEST(SharedAddressBook, AFolderWithoutDatabaseGetsOneOnlyWhenTheUserSaysSo) {
    TempDir d;
    // The literal is split so the hex escape ends before the following letter; otherwise that
    // letter would be read as another hex digit.
    const std::string folder = d.path() + "/Stra\xC3\x9F"
                                          "e";
    fs::create_directories(folder);
    const DbLocation l = In(folder);
    QString why;
    // Reading never creates.
    FixedPrompter silent;
    // Never fails on a folder without a database, asks nothing, and gives a reason mentioning
    // "keine Datenbank".
    EXPECT_FALSE(AddressDb::Open(l, &silent, &why, DbCreate::Never));
    EXPECT_TRUE(why.contains(QStringLiteral("keine Datenbank"))) << why.toStdString();
    EXPECT_TRUE(silent.asked.empty());
    EXPECT_FALSE(FileExists(folder + "/plavoro.db"));
    // Asked, and answered No: nothing, and no second question in this run.
    FixedPrompter no(Answer::No);
    EXPECT_FALSE(AddressDb::Open(l, &no, &why, DbCreate::Ask));
    // The second open in the same process gets no second question: the No answer is remembered, as
    // asked.size() == 1 shows.
    EXPECT_FALSE(AddressDb::Open(l, &no, &why, DbCreate::Ask));
    ASSERT_EQ(no.asked.size(), 1u);
    EXPECT_NE(no.asked[0].text.find("Soll dort eine neue, leere Datenbank angelegt werden?"),
              std::string::npos);
    EXPECT_FALSE(FileExists(folder + "/plavoro.db"));
    // The user's own command creates it.
    EXPECT_TRUE(AddressDb::Open(l, &silent, &why, DbCreate::Always)) << why.toStdString();
    EXPECT_TRUE(FileExists(folder + "/plavoro.db"));
}

TEST(SharedAddressBook, ADanglingLinkIsNeverFollowedToCreateAFile) {
    TempDir d;
    fs::create_directories(d.path() + "/daten");
    const std::string target = d.path() + "/share/plavoro.db";
    // The share folder exists, so creating through the link would succeed; only the open's refusal
    // keeps the target absent.
    fs::create_directories(d.path() + "/share");
    fs::create_symlink(target, d.path() + "/daten/plavoro.db");
    FixedPrompter yes(Answer::Yes);
    QString why;
    // In every mode, even Always with a Yes prompter, the open fails with "nicht vorhanden" and
    // asks nothing.
    for (DbCreate c : {DbCreate::Never, DbCreate::Ask, DbCreate::Always}) {
        EXPECT_FALSE(AddressDb::Open(In(d.path() + "/daten"), &yes, &why, c));
        EXPECT_TRUE(why.contains(QStringLiteral("nicht vorhanden"))) << why.toStdString();
    }
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(yes.asked.empty());
}

TEST(SharedAddressBook, AFileHeldByAnotherProgramGivesOneWaitAndOneMessage) {
    TempDir d;
    FixedPrompter pr;
    // This first open creates the database and its tables, so the later opens find an existing
    // file.
    ASSERT_TRUE(AddressDb::Open(In(d.path()), &pr));
    {
        // Another program holds the file exclusively.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "holder");
        other.setDatabaseName(QString::fromStdString(d.path() + "/plavoro.db"));
        ASSERT_TRUE(other.open());
        QSqlQuery q(other);
        // With exclusive locking mode the lock taken by the write is kept until the transaction
        // ends, so other connections cannot read the file.
        ASSERT_TRUE(q.exec("PRAGMA locking_mode=EXCLUSIVE"));
        ASSERT_TRUE(q.exec("BEGIN EXCLUSIVE"));
        ASSERT_TRUE(q.exec("INSERT INTO TabelleAllgemein (FeldText) VALUES ('x')"));
        QElapsedTimer t;
        t.start();
        QString why;
        EXPECT_FALSE(AddressDb::Open(In(d.path()), &pr, &why, DbCreate::Never));
        // One busy time-out of 5 s, not one per table.
        EXPECT_LT(t.elapsed(), 9000);
        EXPECT_TRUE(why.startsWith(QStringLiteral("Die Datenbank ist von einem anderen Programm "
                                                  "gesperrt")))
            << why.toStdString();
        // The lock message must not be mixed with the table-creation error that appears when the
        // tables cannot be read.
        EXPECT_FALSE(why.contains(QStringLiteral("already exists")));
        q.exec("ROLLBACK");
    }
    // Called after the block so the "holder" connection and its query are already destroyed.
    QSqlDatabase::removeDatabase("holder");
    // Free again, the database opens with its tables as they were.
    auto db = AddressDb::Open(In(d.path()), &pr, nullptr, DbCreate::Never);
    ASSERT_TRUE(db);
    EXPECT_TRUE(db->GeneralTexts().isEmpty());
}

} // namespace

namespace {

// The command-line tool as scripts use it: reading never creates a database.
TEST(SharedAddressBook, ReadingCommandsNeverCreateADatabase) {
    TempDir home;
    std::string out, err;
    // Listing on a home folder without a database fails and names the reason on stderr.
    EXPECT_NE(RunProgram(CliPath(), {"--home", home.path(), "addresses", "list"}, &out, &err), 0);
    EXPECT_NE(err.find("keine Datenbank"), std::string::npos) << err;
    EXPECT_NE(RunProgram(CliPath(), {"--home", home.path(), "texts", "list"}, &out, &err), 0);
    // Adding without --create fails as well, so no command creates the file unasked.
    EXPECT_NE(RunProgram(CliPath(), {"--home", home.path(), "addresses", "add", "M\xC3\xBCller"},
                         &out, &err),
              0);
    EXPECT_FALSE(FileExists(home.path() + "/plavoro.db"));

    // A link to a share that is not there: not followed, whatever the command.
    const std::string target = home.path() + "/netz/plavoro.db";
    // A dangling link where the database is expected: the target's folder does not exist.
    fs::create_symlink(target, home.path() + "/plavoro.db");
    EXPECT_NE(RunProgram(CliPath(), {"--home", home.path(), "addresses", "list"}, &out, &err), 0);
    // Even with --create the link is not followed, and the target stays absent.
    EXPECT_NE(RunProgram(CliPath(),
                         {"--home", home.path(), "addresses", "add", "--create", "M\xC3\xBCller"},
                         &out, &err),
              0);
    EXPECT_NE(err.find("nicht vorhanden"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(target));

    // Asked for, the database is made.
    fs::remove(home.path() + "/plavoro.db");
    ASSERT_EQ(RunProgram(CliPath(),
                         {"--home", home.path(), "addresses", "add", "--create", "M\xC3\xBCller"},
                         &out, &err),
              0)
        << err;
    // The list shows the address just added, so the created file was used by a later run.
    ASSERT_EQ(RunProgram(CliPath(), {"--home", home.path(), "addresses", "list"}, &out, &err), 0)
        << err;
    EXPECT_NE(out.find("M\xC3\xBCller"), std::string::npos) << out;
}

} // namespace
