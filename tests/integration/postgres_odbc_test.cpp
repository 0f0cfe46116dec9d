// The address and text database on a shared PostgreSQL server: a private
// server on its own socket folder, reached through the driver manager and the
// PostgreSQL ODBC driver under the data source "_DPLSQL", as an administrator
// sets it up for several workstations.
#include "addressdb/database.h"
#include "addressdb/textkeys.h"
#include "appcore/prompt.h"
#include "common/testutil.h"
#include "platform/fsutil.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

// posix_spawn is given the current environment so that children started by Spawn get this
// process's environment.
extern char** environ;

namespace plavoro::test {
namespace {

namespace fs = std::filesystem;

// Fixed install paths are used. SetUpTestSuite skips the whole suite when the server binary or the
// driver is missing.
const char* const kPgBin = "/usr/lib/postgresql/15/bin";
const char* const kPgDriver = "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so";

// Runs `argv` as the unprivileged user when we are root; returns the pid.
pid_t Spawn(std::vector<std::string> argv, const std::string& log) {
    // PostgreSQL's programs refuse to run as root. So under root each command is put behind
    // setpriv, which runs it as nobody/nogroup with no extra groups.
    if (geteuid() == 0)
        argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup",
                                   "--clear-groups", "--"});
    std::vector<char*> a;
    for (auto& s : argv)
        a.push_back(s.data());
    a.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Descriptor 1 is opened on the log in append mode, then copied to 2. Output and errors of
    // every spawned program (initdb, postgres, pg_isready) build up in one file.
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so argv[0] must be an absolute path. On failure pid 0 is
    // returned, and WaitExit turns that into -1.
    if (posix_spawn(&pid, a[0], &fa, nullptr, a.data(), environ) != 0)
        pid = 0;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

int WaitExit(pid_t pid) {
    int st = 0;
    if (pid <= 0 || waitpid(pid, &st, 0) != pid)
        return -1;
    // A child killed by a signal also counts as -1, so callers treat it like a failed start.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

class PostgresServer {
public:
    // Builds a private cluster under a new temporary folder. The steps are initdb with trust login
    // for one user, then starting postgres on a socket folder only, then waiting until it takes
    // connections. On failure why holds the reason and the log.
    bool Start(std::string& why) {
        char tmpl[] = "/tmp/plavoro-pg-XXXXXX";
        if (!mkdtemp(tmpl)) {
            why = "no temporary folder";
            return false;
        }
        root_ = tmpl;
        // mkdtemp creates the folder with mode 0700. It is opened to 0755 so the unprivileged
        // server user can reach data and sock below it.
        chmod(root_.c_str(), 0755);
        const fs::path data = root_ / "data", sock = root_ / "sock";
        fs::create_directories(sock);
        if (geteuid() == 0) {
            const passwd* pw = getpwnam("nobody");
            const group* gr = getgrnam("nogroup");
            if (!pw || !gr) {
                why = "no unprivileged user to run the server";
                return false;
            }
            // Under root, the root folder and the socket folder are handed to nobody. Otherwise
            // initdb could not create data and postgres could not create its socket.
            for (const fs::path& p : {root_, sock})
                if (chown(p.c_str(), pw->pw_uid, gr->gr_gid) != 0) {
                    why = "cannot hand the folders to the server's user";
                    return false;
                }
        }
        const std::string log = (root_ / "server.log").string();
        // The server is told the database user "plavoro", UTF8 encoding and the C locale. The test
        // data source below logs in as this user without a password.
        if (WaitExit(Spawn({std::string(kPgBin) + "/initdb", "-D", data.string(), "-A", "trust",
                            "-U", "plavoro", "-E", "UTF8", "--locale=C"},
                           log)) != 0) {
            why = "initdb failed: " + ReadFileBytes(log).value_or("");
            return false;
        }
        // The port is derived from the pid and falls between 20000 and 39999. It only names the
        // socket file, because an empty listen_addresses turns off TCP.
        port_ = 20000 + getpid() % 20000;
        pid_ = Spawn({std::string(kPgBin) + "/postgres", "-D", data.string(), "-p",
                      std::to_string(port_), "-k", sock.string(), "-c", "listen_addresses="},
                     log);
        // PostgreSQL names its socket ".s.PGSQL.<port>" inside the -k folder. This loop waits for
        // it for up to 200 × 50 ms, which is 10 seconds.
        const fs::path socket = sock / (".s.PGSQL." + std::to_string(port_));
        for (int i = 0; i < 200 && !fs::exists(socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The socket comes before the server takes connections.
        bool ready = false;
        // pg_isready is asked up to 100 times, with 100 ms pauses between tries. The loop gives up
        // early if the socket file disappears.
        for (int i = 0; i < 100 && !ready && fs::exists(socket); ++i) {
            ready = WaitExit(Spawn({std::string(kPgBin) + "/pg_isready", "-q", "-h", sock.string(),
                                    "-p", std::to_string(port_)},
                                   log)) == 0;
            if (!ready)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!ready) {
            why = "the server did not come up: " + ReadFileBytes(log).value_or("");
            return false;
        }
        socketDir_ = sock.string();
        return true;
    }
    // SIGINT asks the postmaster for a fast shutdown. Waiting for it ensures the server has
    // stopped before its folder is removed. remove_all gets an error_code, so a destructor never
    // throws.
    ~PostgresServer() {
        if (pid_ > 0) {
            kill(pid_, SIGINT);
            WaitExit(pid_);
        }
        std::error_code ec;
        if (!root_.empty())
            fs::remove_all(root_, ec);
    }
    int port() const { return port_; }
    const std::string& socketDir() const { return socketDir_; }

private:
    fs::path root_;
    std::string socketDir_;
    int port_ = 0;
    pid_t pid_ = 0;
};

// The suite shares one server and one ODBC configuration, made once in SetUpTestSuite. Each test
// opens its own AddressDb connection on top of them.
class PostgresOdbc : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!fs::exists(std::string(kPgBin) + "/postgres") || !fs::exists(kPgDriver)) {
            skip_ = "needs the PostgreSQL 15 server and its ODBC driver";
            return;
        }
        // The driver stays mapped, so leak reports can name its libraries.
        dlopen(kPgDriver, RTLD_NOW | RTLD_NODELETE);
        dlopen("libodbc.so.2", RTLD_NOW | RTLD_NODELETE);
        dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);
        // server_ is kept even if Start fails, so TearDownTestSuite still stops whatever was
        // started and removes the folder. setupError_ then makes every test fail rather than skip.
        server_ = new PostgresServer;
        std::string why;
        if (!server_->Start(why)) {
            setupError_ = why;
            return;
        }
        odbc_ = new TempDir;
        // The driver is registered as "PostgreSQL Unicode". DontDLClose=1 asks the driver manager
        // not to unload it between connections.
        odbc_->write("odbcinst.ini", std::string("[PostgreSQL Unicode]\nDriver=") + kPgDriver +
                                         "\nDontDLClose=1\n");
        // The data source "_DPLSQL" points at the socket folder as Servername, with the port and
        // database "postgres".
        odbc_->write("odbc.ini",
                     "[_DPLSQL]\nDriver=PostgreSQL Unicode\nServername=" + server_->socketDir() +
                         "\nPort=" + std::to_string(server_->port()) +
                         "\nDatabase=postgres\nUsername=plavoro\n");
        // ODBCSYSINI and ODBCINI direct unixODBC to the two files just written instead of the
        // system ones. TearDownTestSuite removes both variables again.
        setenv("ODBCSYSINI", odbc_->path().c_str(), 1);
        setenv("ODBCINI", (odbc_->path() + "/odbc.ini").c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
        delete odbc_;
        odbc_ = nullptr;
        unsetenv("ODBCSYSINI");
        unsetenv("ODBCINI");
    }
    // The checks run in order: a missing binary skips, a failed server start fails, and only then
    // is a connection opened.
    void SetUp() override {
        if (!skip_.empty())
            GTEST_SKIP() << skip_;
        ASSERT_TRUE(setupError_.empty()) << setupError_;
        db_ = Open();
        ASSERT_TRUE(db_);
        // Each test starts from an empty database.
        for (const char* t : {"TabelleAllgemein", "TabelleFeld", "TabelleStamm", "TabelleAdressen",
                              "TabelleKategorien"})
            db_->Exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(t)));
        // The connection that dropped the tables is closed again. Each test then calls Open, which
        // creates the tables anew in their current layout.
        db_.reset();
    }
    // folder and programFolder both point at the ODBC folder, so any file AddressDb looks for or
    // writes there lands in the test's own folder.
    std::unique_ptr<AddressDb> Open() {
        DbLocation l;
        l.odbc = true;
        l.folder = odbc_->path() + "/";
        l.programFolder = odbc_->path() + "/";
        FixedPrompter pr;
        QString why;
        auto db = AddressDb::Open(l, &pr, &why);
        EXPECT_TRUE(db) << why.toStdString();
        // Opening an existing data source must not ask the user anything.
        EXPECT_TRUE(pr.asked.empty());
        return db;
    }
    static inline std::string skip_, setupError_;
    static inline PostgresServer* server_ = nullptr;
    static inline TempDir* odbc_ = nullptr;
    std::unique_ptr<AddressDb> db_;
};

TEST_F(PostgresOdbc, TablesAreCreatedInTheServersDialect) {
    auto db = Open();
    ASSERT_TRUE(db);
    EXPECT_EQ(db->dialect(), Dialect::PostgreSQL);
    for (const char* t : {"TabelleAllgemein", "TabelleFeld", "TabelleStamm", "TabelleAdressen",
                          "TabelleKategorien"})
        EXPECT_TRUE(db->HasTable(QString::fromLatin1(t))) << t;
    // The counter of the categories is the server's own.
    auto a = db->AddCategory(QStringLiteral("Bauherr"));
    // AddCategory gives back an optional id. Two different names must get two different ids from
    // the server's counter.
    auto b = db->AddCategory(QStringLiteral("Pr\u00FC"
                                            "fer"));
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    // Freshly created tables are already at the latest layout, so UpgradeSchema has nothing to do
    // and returns false.
    EXPECT_FALSE(db->UpgradeSchema());
    // A data source that exists is left as the administrator wrote it.
    EXPECT_EQ(ReadFileBytes(odbc_->path() + "/odbc.ini")->find("_DPLSQL1"), std::string::npos);
}

TEST_F(PostgresOdbc, OlderAddressTableIsUpgradedOnce) {
    {
        auto db = Open();
        // Both tables are dropped and the address table is rebuilt without category columns, as an
        // older layout. The next Open finds the address table and has to deal with it.
        ASSERT_TRUE(db->Exec("DROP TABLE TabelleAdressen"));
        ASSERT_TRUE(db->Exec("DROP TABLE TabelleKategorien"));
        ASSERT_TRUE(
            db->Exec("CREATE TABLE TabelleAdressen (Stamp INTEGER, Feld0 TEXT, Feld1 TEXT, "
                     "Feld2 TEXT, Feld3 TEXT, Feld4 TEXT, Feld5 TEXT, Feld6 TEXT, Feld7 TEXT, "
                     "Feld8 TEXT, Feld9 TEXT, Gruppe INTEGER, AdrNr SERIAL PRIMARY KEY)"));
        // Values are passed as binds, so the "ß" reaches the server as a parameter rather than
        // inside the SQL text.
        ASSERT_TRUE(db->Exec("INSERT INTO TabelleAdressen (Stamp, Feld0) VALUES (?, ?)",
                             {1, QStringLiteral("Gro\u00DF")}));
    }
    // Opening creates the missing category table, the upgrade adds the columns.
    auto db = Open();
    EXPECT_TRUE(db->UpgradeSchema());
    // The check ignores case because PostgreSQL folds unquoted column names to lowercase.
    EXPECT_TRUE(db->Columns("TabelleAdressen").contains("kat5", Qt::CaseInsensitive));
    // A second upgrade finds the columns present and reports no change.
    EXPECT_FALSE(db->UpgradeSchema());
    auto kat = db->AddCategory(QStringLiteral("Nachbar"));
    ASSERT_TRUE(kat);
    auto rows = db->Addresses(0);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].feld[0], QStringLiteral("Gro\u00DF"));
    // The row was stored with Stamp 1. AddressListsFilterAndSort likewise reports a Stamp 1 row as
    // Protected while a Stamp 0 row is deleted.
    EXPECT_EQ(db->DeleteAddress(rows[0].id), DeleteResult::Protected);
}

TEST_F(PostgresOdbc, TextsAreStoredOnceWhateverTheyHold) {
    auto db = Open();
    const QString key = QString::fromStdString(FeldTextKey("BAY", 0, 5, 2, 3));
    const QString stammKey = QString::fromStdString(StammTextKey("BAY", 0, 25));
    // The texts hold quotes, a comment marker, backslashes and dollar quoting. Each must be stored
    // as written and found again as a duplicate.
    const QStringList texts = {QStringLiteral("'); DROP TABLE TabelleFeld; --"),
                               QStringLiteral("a\\b;c\"d''$$x$$"), QStringLiteral("Stra\u00DFe")};
    for (const QString& t : texts) {
        // For each text, the first add returns true and an identical second add returns false. The
        // same text under the Stamm table counts separately.
        EXPECT_TRUE(db->AddFieldText("TabelleFeld", key, t));
        EXPECT_FALSE(db->AddFieldText("TabelleFeld", key, t));
        EXPECT_TRUE(db->AddFieldText("TabelleStamm", stammKey, t));
        EXPECT_TRUE(db->AddGeneralText(t));
        EXPECT_FALSE(db->AddGeneralText(t));
    }
    EXPECT_EQ(db->CountTexts("TabelleFeld", key), 3);
    EXPECT_EQ(db->CountTexts("TabelleStamm", stammKey), 3);
    QStringList got;
    for (const TextRow& r : db->FieldTexts("TabelleFeld", key))
        got << r.text;
    // FieldTexts does not fix an order, so both lists are sorted before comparing.
    QStringList want = texts;
    want.sort();
    got.sort();
    EXPECT_EQ(got, want);
    EXPECT_EQ(db->GeneralTexts().size(), 3);

    // A group goes in once and out together.
    std::vector<GroupText> rows = {
        {"TabelleFeld", "BAY00010001", QStringLiteral("M\u00FCller")},
        {"TabelleStamm", "BAY00-1-1025", QStringLiteral("M\u00FCnchen")}};
    // The last argument is the group id. A second AddGroup with the same rows is refused even
    // under a new id.
    EXPECT_TRUE(db->AddGroup(rows, 1, "20261213 9050987"));
    EXPECT_FALSE(db->AddGroup(rows, 1, "20261213 9050988"));
    auto g = db->GroupTexts("20261213 9050987");
    ASSERT_TRUE(g);
    ASSERT_EQ(g->size(), 2u);
    // GroupTexts gives the rows in the order they were added, so index 1 is the Stamm row.
    EXPECT_EQ((*g)[1].text, QStringLiteral("M\u00FCnchen"));
    // After DeleteGroup, reading the group gives an empty list.
    EXPECT_TRUE(db->DeleteGroup("20261213 9050987"));
    EXPECT_TRUE(db->GroupTexts("20261213 9050987")->empty());
}

TEST_F(PostgresOdbc, AddressListsFilterAndSort) {
    auto db = Open();
    auto bau = db->AddCategory(QStringLiteral("Bauherr"));
    ASSERT_TRUE(bau);
    // Each address gets its name in feld[0], its postcode in feld[4], a stamp, and a category in
    // kat[4].
    auto add = [&](const char* name, const char* plz, int stamp, int kat) {
        Address a;
        a.feld[0] = QString::fromUtf8(name);
        a.feld[4] = QString::fromLatin1(plz);
        a.stamp = stamp;
        a.kat[4] = kat;
        return db->AddAddress(a);
    };
    auto z = add("Zeller", "80331", 1, *bau);
    auto w = add("Wei\xC3\x9f", "01067", 0, *bau);
    auto m = add("M\xC3\xBCller", "90402", 0, 0);
    ASSERT_TRUE(z && w && m);
    EXPECT_NE(*z, *w);

    // Only the two addresses with the category come back. Weiß, added after Zeller, comes first,
    // so the list is not in insertion order.
    auto bauherren = db->Addresses(*bau);
    ASSERT_EQ(bauherren.size(), 2u);
    EXPECT_EQ(bauherren[0].feld[0], QStringLiteral("Wei\u00DF"));

    PanelAddressQuery q;
    // Two clicks on column 1 sort the rows by postcode from highest to lowest, 90402 first and
    // 01067 last.
    q.ClickColumn(1);
    q.ClickColumn(1);
    auto sorted = db->Addresses(q.Sql(), q.Binds());
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0].feld[4], QStringLiteral("90402"));
    EXPECT_EQ(sorted[2].feld[4], QStringLiteral("01067"));
    // SetCategory narrows the same sorted query to the two addresses with the category.
    q.SetCategory(*bau);
    EXPECT_EQ(db->Addresses(q.Sql(), q.Binds()).size(), 2u);

    EXPECT_EQ(db->DeleteAddress(*z), DeleteResult::Protected);
    Address changed = bauherren[1];
    changed.feld[0] = QStringLiteral("anders");
    // The Zeller row (Stamp 1) can neither be deleted nor changed. The stored name stays as it
    // was, which the next line checks.
    EXPECT_EQ(db->UpdateAddress(bauherren[1], changed), UpdateResult::Protected);
    EXPECT_EQ(db->Addresses(*bau)[1].feld[0], QStringLiteral("Zeller"));
    // Weiß has Stamp 0 and is deleted, leaving two rows in the full list (category 0).
    EXPECT_EQ(db->DeleteAddress(*w), DeleteResult::Deleted);
    EXPECT_EQ(db->Addresses(0).size(), 2u);
}

// Two workstations on the server: each writes only what it changed, and a
// change made from an outdated copy is refused instead of written over.
TEST_F(PostgresOdbc, TwoWorkstationsNeverOverwriteEachOther) {
    // Two connections on the same server stand in for two workstations.
    auto first = Open();
    auto second = Open();
    ASSERT_TRUE(first && second);
    Address a;
    a.feld[0] = QStringLiteral("M\u00FCller");
    ASSERT_TRUE(first->AddAddress(a));
    // Both copies are read before either change, so the second copy becomes outdated once the
    // first update is written.
    const Address readByFirst = first->Addresses(0).at(0);
    const Address readBySecond = second->Addresses(0).at(0);
    Address phone = readByFirst;
    phone.feld[6] = QStringLiteral("089 123");
    EXPECT_EQ(first->UpdateAddress(readByFirst, phone), UpdateResult::Updated)
        << first->lastError().toStdString();
    Address fax = readBySecond;
    fax.feld[7] = QStringLiteral("089 124");
    // UpdateAddress compares the copy it gets with the stored row. Because the phone number
    // changed meanwhile, the second write is refused as Changed.
    EXPECT_EQ(second->UpdateAddress(readBySecond, fax), UpdateResult::Changed);
    // After reading again, the second workstation changes only fax and category. The phone number
    // written by the first workstation stays.
    Address now = second->Addresses(0).at(0);
    EXPECT_EQ(now.feld[6], QStringLiteral("089 123"));
    Address again = now;
    again.feld[7] = QStringLiteral("089 124");
    again.kat[0] = 3;
    EXPECT_EQ(second->UpdateAddress(now, again), UpdateResult::Updated)
        << second->lastError().toStdString();
    // The first connection reads all three changes, made from both workstations, in the one row.
    now = first->Addresses(0).at(0);
    EXPECT_EQ(now.feld[6], QStringLiteral("089 123"));
    EXPECT_EQ(now.feld[7], QStringLiteral("089 124"));
    EXPECT_EQ(now.kat[0], 3);
}

} // namespace
} // namespace plavoro::test
