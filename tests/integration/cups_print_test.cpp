// Printing on a real print server: a private cupsd on its own port and
// folders with a cups-pdf queue, driven through "plavoro-cli print". The
// produced PDFs are checked for page count and page order (page texts).
#include "common/manyforms.h"
#include "common/testutil.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// posix_spawn is handed environ so cupsd inherits the test's environment.
extern char** environ;

namespace plavoro::test {
namespace {

namespace fs = std::filesystem;

// Checks only that the path exists, not its permissions.
bool Exists(const std::string& p) {
    return ::access(p.c_str(), F_OK) == 0;
}

// Binding port 0 on loopback makes the kernel choose a free port, which getsockname reads back
// before the socket is closed; the result is 0 when bind or getsockname fails.
int FreePort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

// A successful loopback connect means cupsd is listening; Start and its wait loop poll this.
bool PortOpen(int port) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// Binary mode writes every "\n" unchanged into the configuration files.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The private print server; everything it starts or writes goes when it ends.
class PrintServer {
public:
    // The steps run in order: folders and permissions, port, configuration files, the cups-pdf
    // file, spawning cupsd, waiting for its port, then lpadmin. The first failing step sets why
    // and returns false; members are set as it goes, so the destructor removes whatever was
    // created.
    bool Start(std::string& why) {
        // The folder name includes the process id, and remove_all clears anything left under the
        // same name before it is rebuilt.
        root_ = fs::temp_directory_path() / ("plavoro-cups-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        for (const char* d :
             {"etc/ppd", "spool/tmp", "cache", "state/certs", "log", "out", "pdfspool", "run"})
            fs::create_directories(root_ / d);
        // Filters run as the print server's own user; they need to reach the spool.
        fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
        // These folders are written by filters and the backend running as another user, so they
        // get every permission.
        for (const char* d : {"spool", "spool/tmp", "out", "pdfspool"})
            fs::permissions(root_ / d, fs::perms::all);
        port_ = FreePort();
        queue_ = "plavoro_test_" + std::to_string(::getpid());
        const std::string r = root_.string();
        // The server listens only on the loopback port, with browsing and the web interface off
        // and every location open, so lpadmin and print jobs need no authentication.
        WriteText(r + "/etc/cupsd.conf", "Listen 127.0.0.1:" + std::to_string(port_) +
                                             "\n"
                                             "LogLevel debug\nWebInterface No\nBrowsing No\n"
                                             "DefaultAuthType None\n"
                                             "<Location />\n  Order allow,deny\n  Allow all\n"
                                             "</Location>\n"
                                             "<Location /admin>\n  Order allow,deny\n  Allow all\n"
                                             "</Location>\n"
                                             "<Policy default>\n  <Limit All>\n    Order "
                                             "deny,allow\n  </Limit>\n</Policy>\n");
        // Every writable path points under root_, while filters and data come from the system's
        // cups install.
        WriteText(r + "/etc/cups-files.conf",
                  "ServerRoot " + r + "/etc\nRequestRoot " + r + "/spool\nTempDir " + r +
                      "/spool/tmp\nCacheDir " + r + "/cache\nStateDir " + r + "/state\nAccessLog " +
                      r + "/log/access_log\nErrorLog " + r + "/log/error_log\nPageLog " + r +
                      "/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                      "FileDevice No\nSandboxing Relaxed\nSystemGroup root\n");
        // cups-pdf reads the configuration named after the queue from its fixed folder.
        pdfConf_ = "/etc/cups/cups-pdf-" + queue_ + ".conf";
        WriteText(pdfConf_, "Out " + r + "/out\nAnonDirName " + r + "/out\nSpool " + r +
                                "/pdfspool\nLog " + r +
                                "/log\nGrp root\nLabel 0\n"
                                "UserUMask 0000\n");
        // WriteText reports nothing, so only this existence check shows whether writing into the
        // system folder failed.
        if (!Exists(pdfConf_)) {
            why = "cannot write " + pdfConf_;
            return false;
        }
        // argv points into the strings in args, so args must stay alive until posix_spawn returns.
        // With -f cupsd stays in the foreground, so pid_ is the daemon the destructor signals and
        // reaps.
        std::vector<std::string> args = {
            "cupsd", "-f", "-c", r + "/etc/cupsd.conf", "-s", r + "/etc/cups-files.conf"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, "/usr/sbin/cupsd", nullptr, nullptr, argv.data(), environ) != 0) {
            pid_ = 0;
            why = "cupsd did not start";
            return false;
        }
        // Polls up to 100 times at 100 ms, about ten seconds.
        for (int i = 0; i < 100 && !PortOpen(port_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!PortOpen(port_)) {
            why = "cupsd does not answer on port " + std::to_string(port_);
            return false;
        }
        std::string err;
        // -E enables the new queue and Env passes CUPS_SERVER, so lpadmin talks to the private
        // server rather than the system one.
        if (RunProgram("/usr/sbin/lpadmin",
                       {"-p", queue_, "-E", "-v", "cups-pdf:/" + queue_, "-P",
                        "/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd"},
                       nullptr, &err, {Env()}) != 0) {
            why = "lpadmin: " + err;
            return false;
        }
        return true;
    }

    // Sends SIGTERM and tries to reap for up to 50 × 100 ms, then falls back to SIGKILL and a
    // blocking wait. After that it removes the cups-pdf file, the folder tree and the queue's log;
    // each step is guarded by emptiness, and the error_code overloads keep failures from throwing
    // out of the destructor.
    ~PrintServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            for (int i = 0; i < 50; ++i) {
                if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                    pid_ = 0;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (pid_ > 0) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
            }
        }
        if (!pdfConf_.empty())
            std::remove(pdfConf_.c_str());
        std::error_code ec;
        if (!root_.empty())
            fs::remove_all(root_, ec);
        if (!queue_.empty())
            fs::remove("/var/log/cups/cups-pdf-" + queue_ + "_log", ec);
    }

    // Returned as a NAME=value entry for RunProgram's environment list, which the print and
    // lpadmin commands receive.
    std::string Env() const { return "CUPS_SERVER=localhost:" + std::to_string(port_); }
    const std::string& queue() const { return queue_; }
    std::string outDir() const { return (root_ / "out").string(); }

private:
    fs::path root_;
    std::string queue_, pdfConf_;
    int port_ = 0;
    pid_t pid_ = 0;
};

// One server and one demo project serve the whole suite. SetUpTestSuite records a missing
// prerequisite in skip_ and a failed step in setupError_ instead of failing, and SetUp turns these
// into a skip or a failure for every test.
class CupsPrint : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Root is needed because Start writes into /etc/cups and runs cupsd and lpadmin.
        if (::geteuid() != 0 || !Exists("/usr/sbin/cupsd") ||
            !Exists("/usr/lib/cups/backend/cups-pdf") || !Exists("/usr/bin/pdftotext")) {
            skip_ = "needs root, cupsd, the cups-pdf backend and pdftotext";
            return;
        }
        // server_ exists before Start, so TearDownTestSuite deletes it, and cleans up, even when
        // Start fails halfway.
        server_ = new PrintServer;
        std::string why;
        if (!server_->Start(why)) {
            setupError_ = why;
            return;
        }
        project_ = dir_->path() + "/Druck.PRJ";
        std::string out, err;
        if (RunProgram(CliPath(),
                       {"--home", DemoDir(), "new", "--state", "BAY", "--name", "Druck", "--dir",
                        dir_->path(), "--template", DemoDir() + "/VORLAGEN/Wohnhaus BAY.PJT"},
                       &out, &err) != 0)
            setupError_ = "cannot create the demo project: " + err;
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        // The skip comes first, so on a machine without the tools setupError_ is never consulted.
        if (!skip_.empty())
            GTEST_SKIP() << skip_;
        ASSERT_TRUE(setupError_.empty()) << setupError_;
    }

    // Prints and waits for the queue's PDF; returns the page texts.
    std::vector<std::string> Print(const std::vector<std::string>& extra) {
        return PrintFile(project_, extra);
    }
    // The output folder is emptied first, so the first PDF found belongs to this job. The PDF is
    // polled for up to 1800 × 100 ms, then pdfinfo is polled until it reports a page count, and
    // finally each page's text is extracted with pdftotext to standard output. With no PDF the
    // result is empty; if pdfinfo never answers, pages stays -1 and the loop returns no texts.
    std::vector<std::string> PrintFile(const std::string& project,
                                       const std::vector<std::string>& extra) {
        for (const auto& e : fs::directory_iterator(server_->outDir()))
            fs::remove(e.path());
        std::vector<std::string> args = {"--home", DemoDir(),   "print",
                                         project,  "--printer", server_->queue()};
        args.insert(args.end(), extra.begin(), extra.end());
        std::string out, err;
        EXPECT_EQ(RunProgram(CliPath(), args, &out, &err, {server_->Env()}), 0) << err;
        std::string pdf;
        // A long document takes the queue a while.
        for (int i = 0; i < 1800 && pdf.empty(); ++i) {
            for (const auto& e : fs::directory_iterator(server_->outDir()))
                if (e.path().extension() == ".pdf")
                    pdf = e.path().string();
            if (pdf.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (pdf.empty()) {
            ADD_FAILURE() << "no PDF from the queue";
            return {};
        }
        // The backend writes the file before it finishes; wait until pdfinfo reads it.
        int pages = -1;
        for (int i = 0; i < 100 && pages < 0; ++i) {
            std::string info;
            // The count comes from the "Pages:" line; stoi skips the spaces after the colon.
            if (RunProgram("/usr/bin/pdfinfo", {pdf}, &info) == 0) {
                std::istringstream in(info);
                std::string line;
                while (std::getline(in, line))
                    if (line.rfind("Pages:", 0) == 0)
                        pages = std::stoi(line.substr(6));
            }
            if (pages < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::vector<std::string> texts;
        for (int p = 1; p <= pages; ++p) {
            std::string text;
            RunProgram("/usr/bin/pdftotext",
                       {"-f", std::to_string(p), "-l", std::to_string(p), pdf, "-"}, &text);
            texts.push_back(text);
        }
        return texts;
    }

    // inline statics are shared by all tests; dir_ is created during static initialisation, so its
    // path exists by the time SetUpTestSuite builds the project.
    static inline std::string skip_, setupError_, project_;
    static inline PrintServer* server_ = nullptr;
    static inline TempDir* dir_ = new TempDir;
};

TEST_F(CupsPrint, ThreeFormProjectPrintsEveryPageOnce) {
    // The new project holds the master data (2 pages), Bauantrag (3) and
    // Baubeschreibung (2).
    std::vector<std::string> pages = Print({});
    // 2 + 3 + 2 = 7 pages; indexes 1/2 straddle master data and Bauantrag, and 4/5 straddle
    // Bauantrag and Baubeschreibung.
    ASSERT_EQ(pages.size(), 7u);
    for (const auto& t : pages)
        EXPECT_FALSE(t.empty());
    // Pages of different forms differ.
    EXPECT_NE(pages[1], pages[2]);
    EXPECT_NE(pages[4], pages[5]);
}

TEST_F(CupsPrint, SingleFormRangeCopiesCollatedAndUncollated) {
    // Reference: pages 2 and 3 of Bauantrag once each.
    std::vector<std::string> once = Print({"--forms", "1", "--from", "2", "--to", "3"});
    ASSERT_EQ(once.size(), 2u);
    ASSERT_NE(once[0], once[1]);
    const std::string& p2 = once[0];
    const std::string& p3 = once[1];
    // Uncollated copies repeat each page in place, while collated copies repeat the whole range;
    // both are compared with the single-copy texts of pages 2 and 3.
    std::vector<std::string> uncollated =
        Print({"--forms", "1", "--from", "2", "--to", "3", "--copies", "2"});
    EXPECT_EQ(uncollated, (std::vector<std::string>{p2, p2, p3, p3}));
    std::vector<std::string> collated =
        Print({"--forms", "1", "--from", "2", "--to", "3", "--copies", "2", "--collate"});
    EXPECT_EQ(collated, (std::vector<std::string>{p2, p3, p2, p3}));
}

// A project of 255 forms prints every page of every form, in order.
TEST_F(CupsPrint, TwoHundredFiftyFiveFormsPrintEveryPage) {
    // An empty string means the project was written.
    ASSERT_EQ(WriteManyFormProject(dir_->path(), "Gross"), "");
    std::vector<std::string> pages = PrintFile(dir_->path() + "/Gross.PRJ", {});
    // Position 0 fills pages 0 and 1 and every later position adds one page, so position pos sits
    // at index pos + 1; the message counts pages from one, hence pos + 2.
    ASSERT_EQ(pages.size(), static_cast<size_t>(2 + kManyForms - 1));
    for (int pos = 1; pos < kManyForms; ++pos)
        EXPECT_EQ(ManyFormPosition(pages[static_cast<size_t>(pos + 1)]), pos) << "page " << pos + 2;
}

// An unknown queue must make the tool exit non-zero with its message in standard error.
TEST_F(CupsPrint, UnknownQueueFailsWithOneLine) {
    std::string out, err;
    EXPECT_NE(RunProgram(CliPath(),
                         {"--home", DemoDir(), "print", project_, "--printer", "no_such_queue"},
                         &out, &err, {server_->Env()}),
              0);
    EXPECT_NE(err.find("printer queue not found: no_such_queue"), std::string::npos) << err;
}

} // namespace
} // namespace plavoro::test
