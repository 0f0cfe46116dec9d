// check: the format check of a field kind on a typed text.
#include "cli/cli.h"

#include "formfill/validation.h"
#include "formula/numbersettings.h"

namespace plavoro::cli {

char SeparatorOption(Args& args, const char* name, char fallback);

namespace {

int RunCheck(Context& ctx) {
    NumberSettings s;
    s.dezimal = SeparatorOption(ctx.args, "--dezimal", s.dezimal);
    s.tausend = SeparatorOption(ctx.args, "--tausend", s.tausend);
    s.datum = SeparatorOption(ctx.args, "--datum", s.datum);
    auto limitText = ctx.args.option("--limit");
    int limit = limitText ? ToInt(*limitText, "--limit") : 255;
    auto pos = ctx.args.positional();
    if (pos.size() != 2)
        throw CliError(
            "usage: check KIND TEXT [--limit N] [--dezimal C] [--tausend C] [--datum C]");
    int kind = ToInt(pos[0], "KIND");
    if (kind < 0 || kind > 11)
        throw CliError("KIND must lie between 0 and 11");
    std::string text = Bytes(pos[1]);
    // The rule of leaving a field: a formula (":=...") passes the format check.
    std::string message;
    bool ok = CheckLeaveField(text, kind, limit, false, false, s, TodayDate(), &message);
    PrintJson(
        QJsonObject{{"ok", ok}, {"text", Text(text)}, {"message", ok ? QString() : Text(message)}});
    return 0;
}

} // namespace

PLAVORO_CLI_COMMAND("check", "check KIND TEXT [--limit N] [--dezimal C] [--tausend C] [--datum C]",
                    RunCheck);

} // namespace plavoro::cli
