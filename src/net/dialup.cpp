/*
 * Drives dial-up connections through the nmcli command line. Parsers split its terse,
 * colon-separated output, NmcliService sends each query or action through an exchangeable Runner,
 * and DialUpConnection uses one service to dial and hang up a single entry. Names travel as UTF-8
 * to and from nmcli and as CP1252 everywhere else, converted at the service's edges.
 * SystemDialUpService probes the system once and keeps the result for the rest of the program's
 * run.
 */
#include "net/dialup.h"

#include "platform/cp1252.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace plavoro {

std::vector<std::string> SplitNmcliLine(std::string_view line) {
    // Starts with one empty field, so an empty line yields one empty field and front() is always
    // valid for callers.
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // A backslash takes the next byte literally, so 'My\:Net:gsm' splits into 'My:Net' and
        // 'gsm'. A lone backslash at the very end is kept as it is.
        if (c == '\\' && i + 1 < line.size()) {
            fields.back() += line[++i];
        } else if (c == ':') {
            fields.emplace_back();
        } else if (c != '\r') {
            fields.back() += c;
        }
    }
    return fields;
}

std::vector<NmConnection> ParseNmcliConnections(std::string_view output) {
    std::vector<NmConnection> out;
    size_t pos = 0;
    // At most 1000 connections are read.
    while (pos < output.size() && out.size() < 1000) {
        size_t nl = output.find('\n', pos);
        if (nl == std::string_view::npos)
            nl = output.size();
        const std::string_view line = output.substr(pos, nl - pos);
        pos = nl + 1;
        std::vector<std::string> f = SplitNmcliLine(line);
        // Blank lines and lines without a type are skipped, and fields past the second are
        // ignored.
        if (f.size() < 2 || f[0].empty())
            continue;
        out.push_back({f[0], f[1]});
    }
    return out;
}

bool IsDialUpType(std::string_view type) {
    return type == "gsm" || type == "cdma" || type == "pppoe";
}

NmcliService::NmcliService(Runner run) : run_(std::move(run)) {}

NmcliService::Runner NmcliService::ProgramRunner(const std::string& program) {
    // The program path is copied into the runner, so the runner stays usable after the caller's
    // string is gone.
    return [program](const std::vector<std::string>& args, std::string& out) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Untranslated output, whatever the desktop's language.
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        p.setProcessEnvironment(env);
        QStringList a;
        for (const std::string& s : args)
            a << QString::fromStdString(s);
        p.start(QString::fromStdString(program), a);
        // The process gets up to 10 s to start and 150 s to finish, longer than the 90 s that Up
        // asks nmcli to wait. A process that hangs is killed and reported as -1.
        if (!p.waitForStarted(10000))
            return -1;
        if (!p.waitForFinished(150000)) {
            p.kill();
            p.waitForFinished(1000);
            return -1;
        }
        // At most 1 MiB of output is kept, and a crash counts as -1 instead of its exit code.
        const QByteArray b = p.readAllStandardOutput().left(1 << 20);
        out.assign(b.constData(), static_cast<size_t>(b.size()));
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
}

bool NmcliService::Running() {
    std::string out;
    if (run_({"-t", "-f", "RUNNING", "general"}, out) != 0)
        return false;
    // Only the first field of the first line is compared, which relies on the untranslated output
    // the runner forces.
    return SplitNmcliLine(out.substr(0, out.find('\n'))).front() == "running";
}

std::vector<std::string> NmcliService::Names() {
    std::string out;
    std::vector<std::string> names;
    if (run_({"-t", "-f", "NAME,TYPE", "connection", "show"}, out) != 0)
        return names;
    // Connections of other kinds, such as Ethernet, are dropped here.
    for (const NmConnection& c : ParseNmcliConnections(out))
        if (IsDialUpType(c.type))
            names.push_back(Cp1252FromUtf8(c.name));
    return names;
}

std::vector<std::string> NmcliService::ActiveNames() {
    std::string out;
    std::vector<std::string> names;
    if (run_({"-t", "-f", "NAME,TYPE", "connection", "show", "--active"}, out) != 0)
        return names;
    for (const NmConnection& c : ParseNmcliConnections(out))
        if (IsDialUpType(c.type))
            names.push_back(Cp1252FromUtf8(c.name));
    return names;
}

bool NmcliService::Up(const std::string& name) {
    std::string out;
    // The name goes back to UTF-8 for nmcli, and '--wait 90' bounds how long nmcli waits for the
    // connection to come up.
    return run_({"--wait", "90", "connection", "up", "id", Utf8FromCp1252(name)}, out) == 0;
}

bool NmcliService::Down(const std::string& name) {
    std::string out;
    return run_({"connection", "down", "id", Utf8FromCp1252(name)}, out) == 0;
}

bool NmcliService::CreateEntry() {
    if (editorProgram.empty())
        return false;
    // The system's editor for a new mobile-broadband entry; it returns when
    // the user closes it.
    return QProcess::execute(QString::fromStdString(editorProgram),
                             {QStringLiteral("--create"), QStringLiteral("--type=gsm")}) == 0;
}

NmcliService* SystemDialUpService() {
    static std::once_flag once;
    static std::unique_ptr<NmcliService> service;
    // call_once runs the probe a single time even when threads race. If nmcli is missing or not
    // running, service stays null and every later call returns nullptr without probing again.
    std::call_once(once, [] {
        const QString nmcli = QStandardPaths::findExecutable(QStringLiteral("nmcli"));
        if (nmcli.isEmpty())
            return;
        auto s = std::make_unique<NmcliService>(NmcliService::ProgramRunner(nmcli.toStdString()));
        if (!s->Running())
            return;
        // When no editor is found the path stays empty, and CreateEntry then returns false.
        s->editorProgram =
            QStandardPaths::findExecutable(QStringLiteral("nm-connection-editor")).toStdString();
        service = std::move(s);
    });
    return service.get();
}

DialUpEntries* SystemDialUp() {
    // Returns the same object as SystemDialUpService, seen through its DialUpEntries base.
    return SystemDialUpService();
}

DialUpConnection::DialUpConnection(NmcliService& service, std::string entry,
                                   std::function<void(int)> wait)
    : service_(service), wait_(std::move(wait)), entry_(std::move(entry)) {
    // Without a given wait function the connection really sleeps the requested milliseconds.
    if (!wait_)
        wait_ = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    // With no entry given, the first dial-up entry nmcli lists is used; if there is none, the
    // entry stays empty.
    if (entry_.empty()) {
        const std::vector<std::string> names = service_.Names();
        if (!names.empty())
            entry_ = names.front();
    }
    // An entry that is already up is marked reused. Dial then only reports it as connected, and
    // HangUp leaves it up.
    for (const std::string& n : service_.ActiveNames())
        if (n == entry_) {
            reused_ = true;
            handle_ = true;
            break;
        }
}

DialUpConnection::~DialUpConnection() {
    HangUp();
}

void DialUpConnection::Dial() {
    if (reused_) {
        connected_ = true;
        return;
    }
    // Success sets handle_, which HangUp and the destructor need before they take the connection
    // down.
    if (service_.Up(entry_)) {
        handle_ = true;
        connected_ = true;
        return;
    }
    // A half-made connection is taken down before the caller hears of it.
    service_.Down(entry_);
    wait_(3000);
    handle_ = false;
    connected_ = false;
}

void DialUpConnection::HangUp() {
    // Returns early when there is nothing to hang up, or when the connection was reused and must
    // stay up.
    if (!handle_ || reused_)
        return;
    service_.Down(entry_);
    wait_(3000);
    // Cleared so that a second HangUp, such as the destructor's, does nothing.
    handle_ = false;
}

} // namespace plavoro
