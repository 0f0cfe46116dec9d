// eval: evaluates a formula as a field of the given kind would show it.
#include "cli/cli.h"

#include "formula/evaluator.h"
#include "platform/sysinfo.h"
#include "shell/settings.h"

namespace plavoro::cli {

char SeparatorOption(Args& args, const char* name, char fallback);

namespace {

int RunEval(Context& ctx) {
    // The number settings of the installation, then the options.
    SettingsStore store(ctx.home, ComputerName(), UserName());
    NumberSettings s = NumberSettings::FromStore(store);
    s.dezimal = SeparatorOption(ctx.args, "--dezimal", s.dezimal);
    s.tausend = SeparatorOption(ctx.args, "--tausend", s.tausend);
    if (ctx.args.flag("--nullen"))
        s.nullen = true;
    auto kindText = ctx.args.option("--kind");
    auto picture = ctx.args.option("--picture");
    auto project = ctx.args.option("--project");
    auto form = ctx.args.option("--form");
    auto page = ctx.args.option("--page");
    auto field = ctx.args.option("--field");
    auto pos = ctx.args.positional();
    if (pos.size() != 1)
        throw CliError("usage: eval FORMULA [--kind K] [--picture P] [--dezimal C] [--tausend C] "
                       "[--nullen] [--project FILE --form POS --page P --field F]");
    FormulaField self;
    self.kind = kindText ? ToInt(*kindText, "--kind") : 0;
    if (self.kind < 0 || self.kind > 11)
        throw CliError("--kind must lie between 0 and 11");
    if (picture)
        self.picture = Bytes(*picture);
    if (project || form || page || field)
        throw CliError("--project: this build cannot read project files yet");
    SimpleFormulaContext context;
    std::string out;
    int ok = EvaluateFieldFormula(Bytes(pos[0]), context, self, s, out);
    PrintJson(QJsonObject{{"text", Text(out)}, {"ok", ok == 1}});
    return 0;
}

} // namespace

PLAVORO_CLI_COMMAND("eval",
                    "eval FORMULA [--kind K] [--picture P] [--dezimal C] [--tausend C] [--nullen] "
                    "[--project FILE --form POS --page P --field F]",
                    RunEval);

} // namespace plavoro::cli
