// The update check against an update server on loopback (Python's
// http.server, started here), directly and through proxies.
#include "appcore/settings.h"
#include "common/testutil.h"
#include "integration/pyserver.h"
#include "net/updatecheck.h"
#include "platform/ini.h"
#include "plav_dat/plav_dat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace plavoro;

namespace {

// Builds one 25-byte list record: the name is cut or padded with spaces to 17 bytes, then an
// 8-digit field follows. "PlavUpd190101.exe" is exactly 17 bytes and needs no padding;
// "Virus190101.exe" gets two spaces.
std::string Rec(const std::string& name) {
    std::string n = name;
    n.resize(17, ' ');
    return n + "00123456";
}

// Runs the Python HTTP server with an answer file and a request log in its own temporary folder.
// The members are declared in the order they must be built: dir_ must exist before answerFile_ is
// written into it, and server_ needs both paths. Destruction runs in reverse, so the server
// process is stopped before dir_ is destroyed.
class UpdateServer {
public:
    explicit UpdateServer(const std::string& answer)
        : answerFile_(dir_.write("answer", answer)),
          server_("http_server.py", {"--log", QString::fromStdString(dir_.file("log")), "--answer",
                                     QString::fromStdString(answerFile_)}) {}
    int port() const { return server_.port(); }
    // The log file is read at each call, so it holds every request the server has seen up to that
    // point.
    std::string log() const { return test::ReadAll(dir_.file("log")); }

private:
    test::TempDir dir_;
    std::string answerFile_;
    test::PythonServer server_;
};

// A target with no proxy that goes straight to the loopback port; the 5000 ms timeout bounds each
// attempt when the server is dead or silent.
HttpTarget Direct(int port) {
    HttpTarget t;
    t.host = "127.0.0.1";
    t.port = std::to_string(port);
    t.timeoutMs = 5000;
    return t;
}

// The installed level that answers are compared with. The cases expect a record naming the same
// file in other letter case to count as no update.
const char* kLast = "PlavUpd181002.exe";

} // namespace

TEST(UpdateCheck, AnswersOfTheServer) {
    const struct {
        const char* what;
        std::string answer;
        bool updates;
        int count;
    } cases[] = {
        {"newer", "<<<<<\n" + Rec("PlavUpd190101.exe") + ">>>>>>", true, 1},
        {"equal but other case", "<<<<<\n" + Rec("PLAVUPD181002.exe") + ">>>>>>", false, 0},
        {"short", "<<<<<\n>>", false, 0},
        {"malformed", "Update-Server wird gewartet", false, 0},
        {"first not an update", "<<<<<\n" + Rec("Virus190101.exe") + ">>>>>>", false, 0},
        // More than the 255 bytes read: the records past them are not seen.
        {"longer than read",
         [] {
             // The header takes 6 bytes and the nine older records take 225 more. The newer record
             // therefore spans bytes 232 to 256, so its last byte lies past the 255 that are read.
             std::string a = "<<<<<\n";
             for (int i = 0; i < 9; ++i)
                 a += Rec("PlavUpd170101.exe");
             return a + Rec("PlavUpd190101.exe") + ">>>>>>";
         }(),
         false, 0},
        {"binary garbage", std::string("<<<<<\0\xFF\xFE", 8) + std::string(300, '\0'), false, 0},
    };
    // Each case gets a fresh server, so the log holds only that case's request. A port of 0 means
    // the server never printed its port line, and the assert stops before any connection is tried.
    // Every answer, even a malformed one, must still show the server reachable and the request
    // line logged, so the expected failures come from parsing and not from the network.
    for (const auto& c : cases) {
        UpdateServer s(c.answer);
        ASSERT_GT(s.port(), 0);
        const HttpTarget t = Direct(s.port());
        EXPECT_TRUE(ServerReachable(t, kUpdateProbeScript)) << c.what;
        // count starts at -1 so the check below proves FetchUpdateList sets it, even when it
        // returns false.
        int count = -1;
        EXPECT_EQ(FetchUpdateList(t, kLast, count), c.updates) << c.what;
        EXPECT_EQ(count, c.count) << c.what;
        EXPECT_NE(s.log().find("GET /cgi-bin/listupdate98.cgi HTTP/1.1"), std::string::npos)
            << s.log();
    }
}

TEST(UpdateCheck, ServerNotThere) {
    // No PythonServer is built in this test, so the application object that sockets need has to be
    // made here.
    test::EnsureCoreApp();
    const HttpTarget t = Direct(test::ClosedPort());
    EXPECT_FALSE(ServerReachable(t, kUpdateProbeScript));
    int count = -1;
    EXPECT_FALSE(FetchUpdateList(t, kLast, count));
    // A failed fetch still resets the count to 0.
    EXPECT_EQ(count, 0);
    // A default target has no host and is reported unreachable without contacting any server.
    HttpTarget none;
    EXPECT_FALSE(ServerReachable(none, kUpdateProbeScript));
}

TEST(UpdateCheck, ProxiesFromTheSettings) {
    UpdateServer s("<<<<<\n" + Rec("PlavUpd190101.exe") + ">>>>>>");
    ASSERT_GT(s.port(), 0);
    test::TempDir home;
    SettingsStore st(home.path() + "/", "PC", "USER", "updates.plavoro.invalid");
    const std::string port = std::to_string(s.port());
    // A port nobody listens on. Cases place it where the fetch would fail if that setting were the
    // one used.
    const std::string dead = std::to_string(test::ClosedPort());
    const struct {
        const char* what;
        const char* useProxy;
        const char* useIe;
        std::string host, proxyPort, envProxy;
        bool found;
        const char* logged; // the request line the server saw
    } cases[] = {
        // The named proxy carries a request for a host only it can reach.
        {"named proxy", "TRUE", "FALSE", "updates.plavoro.invalid", port, "", true,
         "GET http://updates.plavoro.invalid:80/cgi-bin/listupdate98.cgi"},
        {"named proxy down", "TRUE", "FALSE", "127.0.0.1", dead, "", false, nullptr},
        // The desktop's configuration: the settings' proxy is not used.
        {"system settings, none configured", "TRUE", "TRUE", "127.0.0.1", dead, "", true,
         "GET /cgi-bin/listupdate98.cgi"},
        {"system settings with a proxy", "TRUE", "TRUE", "updates.plavoro.invalid", dead,
         "http://127.0.0.1:" + port, true,
         "GET http://updates.plavoro.invalid:80/cgi-bin/listupdate98.cgi"},
        {"direct", "FALSE", "FALSE", "127.0.0.1", port, "", true, "GET /cgi-bin/listupdate98.cgi"},
    };
    for (const auto& c : cases) {
        st.Set(Key::INTERNET_USEPROXY, c.useProxy);
        st.Set(Key::INTERNET_USE_IE, c.useIe);
        st.Set(Key::PLUPDATE_PROXY, "127.0.0.1");
        st.Set(Key::PLUPDATE_PROXYPORT, c.proxyPort);
        // The .invalid name never resolves and port 80 has no server here. With those settings,
        // only a proxy that reaches the loopback server can succeed; the loopback host gets the
        // real port for the direct cases.
        st.Set(Key::INTERNET_UPDATE, c.host);
        st.Set(Key::INTERNET_HTTPPORT, c.host == "127.0.0.1" ? port : "80");
        // The environment proxy is set or cleared on every pass, so no case inherits the previous
        // case's value.
        if (c.envProxy.empty())
            qunsetenv("http_proxy");
        else
            qputenv("http_proxy", c.envProxy.c_str());
        HttpTarget t = HttpTarget::FromSettings(st);
        t.timeoutMs = 5000;
        int count = 0;
        EXPECT_EQ(FetchUpdateList(t, kLast, count), c.found) << c.what;
        EXPECT_EQ(count, c.found ? 1 : 0) << c.what;
        // An absolute-form request line, with scheme and host, shows the request went through a
        // proxy; the plain path form shows a direct request. Cases with nullptr never reach the
        // server.
        if (c.logged) {
            EXPECT_NE(s.log().find(c.logged), std::string::npos) << c.what << "\n" << s.log();
        }
    }
    // Cleared after the loop so later tests in the process do not see the variable.
    qunsetenv("http_proxy");
}

TEST(UpdateCheck, HostReachableWithAndWithoutProxy) {
    UpdateServer s("x");
    ASSERT_GT(s.port(), 0);
    test::TempDir home;
    SettingsStore st(home.path() + "/", "PC", "USER");
    const std::string port = std::to_string(s.port());
    const std::string dead = std::to_string(test::ClosedPort());
    const struct {
        const char* what;
        bool useProxy;
        std::string host, port;
        bool ok;
        const char* error;
    } cases[] = {
        {"listening", false, "127.0.0.1", port, true, ""},
        {"nobody listens", false, "127.0.0.1", dead, false, kMsgHostRefused},
        {"unknown name", false, "mail.plavoro.invalid", "25", false, kMsgHostUnknown},
        {"no host", false, "", "25", false, kMsgHostNoServer},
        // With a proxy the proxy is tried in place of the host.
        {"proxy listening", true, "mail.plavoro.invalid", "25", true, ""},
    };
    // The proxy points at the live server and only the flag changes per case. That is why the
    // proxy case succeeds even though its host name never resolves.
    st.Set(Key::INTERNET_PROXY, "127.0.0.1");
    st.Set(Key::INTERNET_PORT, port);
    for (const auto& c : cases) {
        st.SetFlag(Key::INTERNET_USEPROXY, c.useProxy);
        // error starts non-empty so the successful cases prove HostReachable clears it to "".
        std::string error = "unchanged";
        EXPECT_EQ(HostReachable(error, c.host, c.port, st, 5000), c.ok) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST(UpdateCheck, CommandLineVerdict) {
    UpdateServer s("<<<<<\n" + Rec("PlavUpd190101.exe") + Rec("PlavUpd170101.exe") + ">>>>>>");
    ASSERT_GT(s.port(), 0);
    test::TempDir home;
    {
        // The store uses the same computer and user names the tool receives through COMPUTERNAME
        // and USERNAME. It goes out of scope before the tool runs on the same home.
        SettingsStore st(home.path() + "/", "CLIPC", "cliuser");
        st.Set(Key::INTERNET_UPDATE, "127.0.0.1");
        st.Set(Key::INTERNET_HTTPPORT, std::to_string(s.port()));
        st.Set(Key::PLUPDATE_LASTUPDATE, "PlavUpd181002.exe");
    }
    std::string out, err;
    ASSERT_EQ(test::RunProgram(test::CliPath(), {"--home", home.path(), "update-check"}, &out, &err,
                               {"COMPUTERNAME=CLIPC", "USERNAME=cliuser"}),
              0)
        << err;
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
    EXPECT_TRUE(o["reachable"].toBool());
    EXPECT_TRUE(o["valid"].toBool());
    // Of the two records, only 190101 is newer than the recorded 181002. entries keeps both, in
    // the server's order.
    EXPECT_EQ(o["newer"].toInt(), 1);
    EXPECT_TRUE(o["updatesAvailable"].toBool());
    EXPECT_EQ(o["entries"].toArray().size(), 2);
    EXPECT_EQ(o["entries"].toArray()[0].toObject()["name"].toString(), "PlavUpd190101.exe");
}

// The tool reads the installed level as the program does at start, so the
// level that is installed is no update of itself, even before the program
// first ran in this folder.
TEST(UpdateCheck, CommandLineKnowsTheInstalledLevel) {
    // The server offers only the installed level, and no last update is stored beforehand; the
    // tool must find it on its own.
    UpdateServer s("<<<<<\n" + Rec("PlavUpd181002.exe") + ">>>>>>");
    ASSERT_GT(s.port(), 0);
    test::TempDir home;
    {
        SettingsStore st(home.path() + "/", "CLIPC", "cliuser");
        st.Set(Key::INTERNET_UPDATE, "127.0.0.1");
        st.Set(Key::INTERNET_HTTPPORT, std::to_string(s.port()));
    }
    std::string out, err;
    ASSERT_EQ(test::RunProgram(test::CliPath(), {"--home", home.path(), "update-check"}, &out, &err,
                               {"COMPUTERNAME=CLIPC", "USERNAME=cliuser"}),
              0)
        << err;
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
    EXPECT_TRUE(o["reachable"].toBool());
    EXPECT_TRUE(o["valid"].toBool());
    EXPECT_EQ(o["lastUpdate"].toString(), "PlavUpd181002.exe");
    EXPECT_EQ(o["newer"].toInt(), 0);
    EXPECT_FALSE(o["updatesAvailable"].toBool());
    // Recorded for the update program as the program records it.
    EXPECT_EQ(IniRead(home.file("Plavoro.ini"), "Plavoroupdate", "LastUpdate"), "PlavUpd181002");
    // A new store reads what the tool wrote, with ".exe" kept, while the ini entry above holds the
    // name without it.
    SettingsStore st(home.path() + "/", "CLIPC", "cliuser");
    EXPECT_EQ(st.Get(Key::PLUPDATE_LASTUPDATE), "PlavUpd181002.exe");
}

// The program imports the level library's two functions by name.
TEST(UpdateLevelLibrary, ExportsByNameAndKeepsTheLevelFile) {
    // RTLD_NOW resolves every symbol at load, so a library with an unresolved reference fails here
    // rather than at its first call.
    void* lib = dlopen((test::DemoDir() + "/libPlav_dat.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto kurz = reinterpret_cast<const char* (*)()>(dlsym(lib, "GetLinkDatumKurz"));
    // The casts must match the signatures the program uses for these functions, since dlsym cannot
    // check them.
    auto datum = reinterpret_cast<char* (*)(char*, const char*)>(dlsym(lib, "GetLinkDatum"));
    ASSERT_NE(kurz, nullptr);
    ASSERT_NE(datum, nullptr);
    EXPECT_STREQ(kurz(), "181002");
    // An older or missing level in Plavoro.ini is raised to the library's level and a newer one is
    // kept. Section and key match in any letter case. A file without the section gains it.
    const struct {
        const char* file; // nullptr: none
        const char* after;
    } cases[] = {
        {nullptr, "PlavUpd181002"},
        {"[Plavoroupdate]\r\nLastUpdate=PlavUpd170101\r\n", "PlavUpd181002"},
        {"[Plavoroupdate]\r\nLastUpdate=PLAVUPD190505\r\n", "PLAVUPD190505"},
        {"[Andere]\r\nx=1\r\n", "PlavUpd181002"},
        {"[plavoroUPDATE]\r\nlastupdate=PlavUpd181002\r\nAnderes=ja\r\n", "PlavUpd181002"},
    };
    for (const auto& c : cases) {
        test::TempDir d;
        if (c.file)
            d.write("Plavoro.ini", c.file);
        // dest is 16 zeroed bytes, room for the six digits and the terminator; the call must
        // return that same pointer.
        char dest[16] = {};
        EXPECT_EQ(datum(dest, d.path().c_str()), dest);
        EXPECT_STREQ(dest, "181002");
        EXPECT_EQ(IniRead(d.file("Plavoro.ini"), "Plavoroupdate", "LastUpdate"), c.after)
            << (c.file ? c.file : "(none)");
        // For the file with another section, its first 8 bytes "[Andere]" must still be present,
        // so adding the update section kept the old content.
        if (c.file && std::string(c.file).find("Andere") != std::string::npos) {
            EXPECT_NE(test::ReadAll(d.file("Plavoro.ini")).find(std::string(c.file).substr(0, 8)),
                      std::string::npos);
        }
    }
    dlclose(lib);
}
