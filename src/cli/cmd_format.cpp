// format: a number shown by a number picture.
#include "cli/cli.h"

#include "formula/numberpicture.h"
#include "formula/numbersettings.h"
#include "formula/numbertext.h"

namespace plavoro::cli {

// Separator options shared by eval, format and check: one character each.
char SeparatorOption(Args& args, const char* name, char fallback) {
    // An absent option yields the fallback. A present one must be exactly one byte after Bytes
    // conversion, so "," is accepted and ",," or an empty value is rejected.
    auto v = args.option(name);
    if (!v)
        return fallback;
    std::string b = Bytes(*v);
    if (b.size() != 1)
        throw CliError(std::string(name) + " takes one character");
    return b[0];
}

namespace {

int RunFormat(Context& ctx) {
    NumberSettings s;
    // The defaults passed as fallbacks are NumberSettings' own initial separators, so each option
    // overrides only its own separator.
    s.dezimal = SeparatorOption(ctx.args, "--dezimal", s.dezimal);
    s.tausend = SeparatorOption(ctx.args, "--tausend", s.tausend);
    s.nullen = ctx.args.flag("--nullen");
    auto fieldText = ctx.args.option("--text");
    auto pos = ctx.args.positional();
    if (pos.size() != 2)
        throw CliError(
            "usage: format VALUE PICTURE [--dezimal C] [--tausend C] [--nullen] [--text T]");
    size_t used = 0;
    // The whole first argument must be a number: "12.5" passes, "12.5x" fails because used stops
    // before 'x', and "x" or "" fail because used is 0.
    double value = ReadLeadingNumber(pos[0], &used);
    if (used == 0 || used != pos[0].size())
        throw CliError("not a number: " + pos[0]);
    std::string text = fieldText ? Bytes(*fieldText) : std::string();
    int code = FormatNumberPicture(value, Bytes(pos[1]), text, s);
    // The printed text is the variable after formatting; it starts as --text or empty. The integer
    // returned by the formatter is passed on as "code".
    PrintJson(QJsonObject{{"text", Text(text)}, {"code", code}});
    return 0;
}

} // namespace

PLAVORO_CLI_COMMAND("format",
                    "format VALUE PICTURE [--dezimal C] [--tausend C] [--nullen] [--text T]",
                    RunFormat);

} // namespace plavoro::cli
