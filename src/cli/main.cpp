/*
 * Entry point of plavoro-cli: it starts an offscreen Qt application, takes the global options
 * --home and --ignore-lock, and hands the first remaining word to the command registered under
 * that name. Register appends to a function-local registry that Commands and Usage read. Args is a
 * consuming parser: option and flag remove what they match, so positional must come after them, or
 * an unread "--option" is refused as unknown. A CliError ends the run with exit code 2 and any
 * other exception with 1. The JSON printing, CP1252 conversion and number parsing here are shared
 * helpers for the commands.
 */
#include "cli/cli.h"

#include "survey/ident.h"

#include "appcore/appstate.h"
#include "appcore/settings.h"
#include "platform/cp1252.h"
#include "platform/fsutil.h"
#include "platform/sanitizer_defaults.h"
#include "platform/sysinfo.h"

#include <QGuiApplication>
#include <QJsonDocument>

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace plavoro::cli {

// Everything after the first lone "--" becomes an operand, out of reach of option, flag and the
// unknown-option check; ["-o","x","--","--w"] gives args_ ["-o","x"] and operands ["--w"], and the
// "--" itself is dropped.
Args::Args(std::vector<std::string> a) {
    auto end = std::find(a.begin(), a.end(), std::string("--"));
    args_.assign(a.begin(), end);
    if (end != a.end())
        operands_.assign(end + 1, a.end());
}

// Only the first occurrence, as "NAME VALUE" or "NAME=VALUE", is taken and removed; in "-o a -o b"
// the second "-o b" stays and later reads as two positionals.
std::optional<std::string> Args::option(const std::string& name) {
    for (size_t i = 0; i < args_.size(); ++i) {
        if (args_[i] == name) {
            if (i + 1 >= args_.size())
                throw CliError("option " + name + " needs a value");
            std::string v = args_[i + 1];
            args_.erase(args_.begin() + static_cast<long>(i),
                        args_.begin() + static_cast<long>(i) + 2);
            return v;
        }
        if (args_[i].rfind(name + "=", 0) == 0) {
            std::string v = args_[i].substr(name.size() + 1);
            args_.erase(args_.begin() + static_cast<long>(i));
            return v;
        }
    }
    return std::nullopt;
}

bool Args::flag(const std::string& name) {
    for (size_t i = 0; i < args_.size(); ++i)
        if (args_[i] == name) {
            args_.erase(args_.begin() + static_cast<long>(i));
            return true;
        }
    return false;
}

// Call this after every option and flag has been taken: any remaining word of the form "--x" is
// refused, while operands and single-dash words pass through as positionals.
std::vector<std::string> Args::positional() const {
    for (const auto& a : args_)
        if (a.size() > 2 && a.rfind("--", 0) == 0)
            throw CliError("unknown option " + a);
    std::vector<std::string> out = args_;
    out.insert(out.end(), operands_.begin(), operands_.end());
    return out;
}

// A function-local static is built on first use, so Register finds it ready even when called
// during another file's static initialisation.
static std::vector<Command>& Registry() {
    static std::vector<Command> r;
    return r;
}

bool Register(const Command& c) {
    Registry().push_back(c);
    return true;
}

const std::vector<Command>& Commands() {
    return Registry();
}

void UseInstallation(const std::string& home, SettingsStore& store) {
    AppState& app = App();
    app.programFolder = home;
    ComputeFolders(app);
    LoadGlobalSettings(app, store);
    // The form folder is looked up without regard to case, and the form-set folder only inside it;
    // either stays unchanged when not found.
    std::string ff = FindNoCase(home, "FORMULAR");
    if (!ff.empty()) {
        app.formFolder = ff + "/";
        std::string fs = FindNoCase(app.formFolder, kFormSetVersion);
        if (!fs.empty())
            app.formSetFolder = fs + "/";
    }
    app.user = Cp1252Upper(UserName());
    app.computer = Cp1252Upper(ComputerName());
}

void PrintJson(const QJsonObject& o) {
    PrintJson(QJsonValue(o));
}

void PrintJson(const QJsonValue& v) {
    // A value that is neither array nor object prints as an empty object, since toObject yields
    // one.
    QJsonDocument d = v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(v.toObject());
    QByteArray b = d.toJson(QJsonDocument::Indented);
    std::fwrite(b.constData(), 1, static_cast<size_t>(b.size()), stdout);
}

QString Text(const std::string& cp1252) {
    return FromCp1252(cp1252);
}

std::string Bytes(const std::string& utf8) {
    return Cp1252FromUtf8(utf8);
}

// The whole string must be used: "12x" fails, while stoi still accepts leading blanks and a sign,
// so " -3" gives -3. Out-of-range and non-numeric input, and the empty CliError thrown inside, all
// end in the one message naming the option.
int ToInt(const std::string& s, const char* what) {
    try {
        size_t used = 0;
        int v = std::stoi(s, &used);
        if (used != s.size())
            throw CliError("");
        return v;
    } catch (...) {
        throw CliError(std::string(what) + " is not a whole number: " + s);
    }
}

// The tool's stderr carries one error line; Qt's own chatter (missing runtime
// folder, font warnings) is shown only when PLAVORO_DEBUG is set.
static void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type == QtFatalMsg || !qEnvironmentVariableIsEmpty("PLAVORO_DEBUG"))
        std::fprintf(stderr, "%s\n", msg.toLocal8Bit().constData());
}

static void Usage(FILE* to) {
    std::fprintf(to, "usage: plavoro-cli [--home DIR] [--ignore-lock] COMMAND [ARGS]\n"
                     "       plavoro-cli --version\n\ncommands:\n");
    for (const auto& c : Commands())
        std::fprintf(to, "  %s\n", c.usage);
    std::fprintf(to, "\nA lone \"--\" ends the options: what follows is taken as it stands.\n");
    std::fprintf(to, "Commands that write a project refuse one that somebody else has open;\n"
                     "--ignore-lock writes it anyway.\n");
}

} // namespace plavoro::cli

int main(int argc, char** argv) {
    using namespace plavoro;
    using namespace plavoro::cli;
    // Pictures and page images are drawn with fonts, which need the GUI
    // application; the tool never shows a window, so it runs offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The handler is installed before QGuiApplication so that messages from its start-up are
    // filtered too.
    qInstallMessageHandler(QuietMessages);
    QGuiApplication qapp(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        Usage(stderr);
        return 2;
    }
    // --version and --help count only as the first argument, before any global option.
    if (args[0] == "--version") {
        std::printf("plavoro-cli %s\n", kProgramVersion);
        return 0;
    }
    if (args[0] == "--help" || args[0] == "-h") {
        Usage(stdout);
        return 0;
    }
    try {
        Context ctx{Args(args), std::string()};
        auto home = ctx.args.option("--home");
        ctx.home = home ? *home : ProgramFolder();
        ctx.ignoreLock = ctx.args.flag("--ignore-lock");
        // The trailing "/" is ensured here; an empty folder becomes "/".
        if (ctx.home.empty() || ctx.home.back() != '/')
            ctx.home.push_back('/');
        // Survey forms of projects made here draw from this folder's registers.
        IdentEnv().programFolder = ctx.home;
        // Global options were taken from anywhere before "--", even after the command name; the
        // first word left is the command, and the rest stay for its own parsing.
        auto& raw = ctx.args.raw();
        if (raw.empty())
            throw CliError("no command given");
        std::string name = raw.front();
        raw.erase(raw.begin());
        for (const auto& c : Commands())
            if (name == c.name)
                return c.run(ctx);
        throw CliError("unknown command: " + name);
    } catch (const CliError& e) {
        std::fprintf(stderr, "plavoro-cli: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "plavoro-cli: %s\n", e.what());
        return 1;
    }
}
