// ident next|list: the survey ident registers of the program folder.
#include "cli/cli.h"

#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "project/identnumbers.h"
#include "survey/ident.h"

#include <unistd.h>

#include <climits>

namespace plavoro::cli {
namespace {

int RunIdent(Context& ctx) {
    auto state = ctx.args.option("--state");
    auto kindText = ctx.args.option("--kind");
    auto start = ctx.args.option("--start");
    auto pos = ctx.args.positional();
    if (!state || pos.size() != 1)
        throw CliError("usage: ident next --state CODE [--kind bau|abgang] [--start N] | ident "
                       "list --state CODE");
    std::string code = Bytes(*state);
    // "next" issues a number from the register; "list" prints the register's lines; any other
    // action is rejected at the end.
    if (pos[0] == "next") {
        // Kind 1 is used for "bau" or a missing --kind, 2 for "abgang"; any other value is an
        // error.
        int kind = 1;
        if (kindText && *kindText == "abgang")
            kind = 2;
        else if (kindText && *kindText != "bau")
            throw CliError("--kind is bau or abgang: " + *kindText);
        int block = IdentBlockSetting(ctx.home);
        std::string refused, error;
        // Handed to IssueIdentNumber. Without --start it does nothing. With it the start value is
        // written, and an out-of-block value leaves its refusal text in refused. A bad --start
        // number throws from inside the issuing call.
        auto ask = [&](const std::string& s) {
            if (!start)
                return;
            int v = ToInt(*start, "--start");
            StartValue w = WriteStartValue(ctx.home, s, block, v, &error);
            if (w == StartValue::OutOfBlock)
                refused = StartValueError(s, block);
        };
        char cwd[PATH_MAX];
        // The register is read on every workstation as CP1252 text.
        std::string origin =
            ::getcwd(cwd, sizeof cwd) ? TextFromPath(std::string(cwd) + "/") : std::string();
        int32_t n = IssueIdentNumber(ctx.home, code, kind, origin, ask, &error);
        // On -1, error texts are chosen in order: a start-value refusal (its first character
        // dropped), then a register error, then a missing register or failed write depending on
        // --start.
        if (n == -1) {
            if (!refused.empty())
                throw CliError(Text(refused.substr(1)).toStdString());
            if (!error.empty())
                throw CliError("cannot use the register " + error);
            throw CliError(start ? "cannot write " + IdentRegisterPath(ctx.home, code)
                                 : "no register " + IdentRegisterPath(ctx.home, code) +
                                       " (give --start N)");
        }
        // For "SAC" the number is divided by 10 before the last six digits are kept: 1234567890
        // gives 456789 there and 567890 for other codes.
        PrintJson(QJsonObject{{"number", n},
                              {"serial", (code == "SAC" ? n / 10 : n) % 1000000},
                              {"text", Text(IdentText(code, n, false))},
                              {"remark", Text(IdentText(code, n, true))}});
        return 0;
    }
    if (pos[0] == "list") {
        if (kindText || start)
            throw CliError("ident list takes only --state");
        std::string path = IdentRegisterPath(ctx.home, code);
        auto bytes = ReadFileBytes(path);
        if (!bytes)
            throw CliError("no register " + path);
        QJsonArray lines;
        size_t at = 0;
        // Lines are split on '\n' with a trailing '\r' removed, and empty lines are skipped; the
        // last line needs no newline.
        while (at < bytes->size()) {
            size_t end = bytes->find('\n', at);
            std::string line =
                bytes->substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? bytes->size() : end + 1;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.empty())
                continue;
            QJsonObject o{{"line", Text(line)}};
            // A number is added only when the first ten characters are all digits
            // (find_first_not_of returns npos or 10 or more). "0000001234 x" gives 1234.
            if (line.size() >= 10 && line.find_first_not_of("0123456789") >= 10) {
                long long v = std::stoll(line.substr(0, 10));
                o["number"] = v;
            }
            lines.append(o);
        }
        PrintJson(QJsonObject{{"state", Text(code)}, {"path", Text(path)}, {"lines", lines}});
        return 0;
    }
    throw CliError("ident: unknown action " + pos[0]);
}

} // namespace

PLAVORO_CLI_COMMAND("ident",
                    "ident next --state CODE [--kind bau|abgang] [--start N] | ident list --state "
                    "CODE",
                    RunIdent);

} // namespace plavoro::cli
