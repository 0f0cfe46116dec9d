/*
 * Runs a private print server whose queue turns each job into a PDF. Start builds a folder tree
 * named after the process id, writes the server and cups-pdf configurations, spawns cupsd on a
 * free loopback port, waits for it and adds the queue with lpadmin. WaitForPdf then polls the
 * output folder for the job's text, ClearOutput empties it between jobs, and the destructor stops
 * the server and removes what Start wrote.
 */
#include "common/printserver.h"

#include "common/testutil.h"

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
#include <fstream>
#include <sstream>
#include <thread>

// posix_spawn passes this so cupsd inherits the test process's environment.
extern char** environ;

namespace plavoro::test {
namespace {

namespace fs = std::filesystem;

bool Exists(const std::string& p) {
    return ::access(p.c_str(), F_OK) == 0;
}

// Binding port 0 lets the system choose a free loopback port, which is read back and released for
// cupsd to take; 0 when bind or getsockname fails.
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

// True once something accepts a connection on the port; Start polls it for cupsd.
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

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace

bool PrintServer::Start(std::string& why) {
    root_ = fs::temp_directory_path() / ("plavoro-cups-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    for (const char* d :
         {"etc/ppd", "spool/tmp", "cache", "state/certs", "log", "out", "pdfspool", "run"})
        fs::create_directories(root_ / d);
    // Filters run as the print server's own user; they need to reach the spool.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    // These folders are writable by everyone, as filters and the backend run as another user.
    for (const char* d : {"spool", "spool/tmp", "out", "pdfspool"})
        fs::permissions(root_ / d, fs::perms::all);
    port_ = FreePort();
    queue_ = "plavoro_test_" + std::to_string(::getpid());
    const std::string r = root_.string();
    // The server listens only on the chosen loopback port and allows every request without
    // authentication, so lpadmin can add the queue.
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
    WriteText(r + "/etc/cups-files.conf",
              "ServerRoot " + r + "/etc\nRequestRoot " + r + "/spool\nTempDir " + r +
                  "/spool/tmp\nCacheDir " + r + "/cache\nStateDir " + r + "/state\nAccessLog " + r +
                  "/log/access_log\nErrorLog " + r + "/log/error_log\nPageLog " + r +
                  "/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                  "FileDevice No\nSandboxing Relaxed\nSystemGroup root\n");
    // cups-pdf reads the configuration named after the queue from its fixed folder.
    pdfConf_ = "/etc/cups/cups-pdf-" + queue_ + ".conf";
    WriteText(pdfConf_, "Out " + r + "/out\nAnonDirName " + r + "/out\nSpool " + r +
                            "/pdfspool\nLog " + r +
                            "/log\nGrp root\nLabel 0\n"
                            "UserUMask 0000\n");
    if (!Exists(pdfConf_)) {
        why = "cannot write " + pdfConf_;
        return false;
    }
    // -f keeps cupsd in the foreground, so pid_ is the server itself and the destructor can stop
    // and reap it.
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
    // Waits up to 100 × 100 ms, ten seconds, for the port.
    for (int i = 0; i < 100 && !PortOpen(port_); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!PortOpen(port_)) {
        why = "cupsd does not answer on port " + std::to_string(port_);
        return false;
    }
    std::string err;
    // -E enables the queue; its device is cups-pdf with the queue's name, matching pdfConf_.
    if (RunProgram("/usr/sbin/lpadmin",
                   {"-p", queue_, "-E", "-v", "cups-pdf:/" + queue_, "-P",
                    "/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd"},
                   nullptr, &err, {Env()}) != 0) {
        why = "lpadmin: " + err;
        return false;
    }
    return true;
}

// SIGTERM first with up to 50 × 100 ms to exit, then SIGKILL and a blocking wait, so no zombie
// remains.
PrintServer::~PrintServer() {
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
    // Also runs after a failed Start, removing whatever it got as far as writing.
    if (!pdfConf_.empty())
        std::remove(pdfConf_.c_str());
    std::error_code ec;
    if (!root_.empty())
        fs::remove_all(root_, ec);
    if (!queue_.empty())
        fs::remove("/var/log/cups/cups-pdf-" + queue_ + "_log", ec);
}

bool PrintServer::Available() {
    // Root is needed to write under /etc/cups; the checks cover cupsd, the cups-pdf backend and
    // pdftotext, not pdfinfo or lpadmin.
    return ::geteuid() == 0 && Exists("/usr/sbin/cupsd") &&
           Exists("/usr/lib/cups/backend/cups-pdf") && Exists("/usr/bin/pdftotext");
}

// Removes every entry of the output folder, so the next WaitForPdf sees only the next job's file.
void PrintServer::ClearOutput() const {
    for (const auto& e : fs::directory_iterator(outDir()))
        fs::remove(e.path());
}

// Waits up to 300 × 100 ms for a .pdf; with several, the last one the listing yields wins. No PDF
// gives no pages.
std::vector<std::string> PrintServer::WaitForPdf(bool layout) const {
    std::string pdf;
    for (int i = 0; i < 300 && pdf.empty(); ++i) {
        for (const auto& e : fs::directory_iterator(outDir()))
            if (e.path().extension() == ".pdf")
                pdf = e.path().string();
        if (pdf.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (pdf.empty())
        return {};
    // The backend writes the file before it finishes, and pdfinfo repairs a
    // truncated file: wait until it reads the file and its size stays put.
    int pages = -1;
    std::error_code ec;
    std::uintmax_t lastSize = std::uintmax_t(-1);
    for (int i = 0; i < 100; ++i) {
        std::uintmax_t size = fs::file_size(pdf, ec);
        int now = -1;
        std::string info;
        if (!ec && RunProgram("/usr/bin/pdfinfo", {pdf}, &info) == 0) {
            std::istringstream in(info);
            std::string line;
            while (std::getline(in, line))
                if (line.rfind("Pages:", 0) == 0)
                    now = std::stoi(line.substr(6));
        }
        // Stable means two polls in a row with equal size and page count; the first poll never
        // breaks, as lastSize starts at the maximum.
        if (now >= 0 && size == lastSize && now == pages)
            break;
        pages = now;
        // A failed size read stores the maximum so the next poll cannot match; after 100 unstable
        // polls pages keeps its last count, and -1 yields no pages.
        lastSize = ec ? std::uintmax_t(-1) : size;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    std::vector<std::string> texts;
    for (int p = 1; p <= pages; ++p) {
        std::string text;
        // One pdftotext run per page, writing to standard output; its exit code is not checked, so
        // a failed page gives whatever text came back.
        std::vector<std::string> args = {"-f", std::to_string(p), "-l", std::to_string(p), pdf,
                                         "-"};
        if (layout)
            args.insert(args.begin(), "-layout");
        RunProgram("/usr/bin/pdftotext", args, &text);
        texts.push_back(text);
    }
    return texts;
}

} // namespace plavoro::test
