// eval: evaluates a formula as a field of the given kind would show it.
#include "cli/cli.h"

#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "catalogue/feldpos.h"
#include "formfill/formcontext.h"
#include "formula/datalinks.h"
#include "formula/evaluator.h"
#include "formula/numbersettings.h"
#include "platform/cp1252.h"
#include "platform/sysinfo.h"
#include "project/projectfile.h"
#include "project/projectops.h"

namespace plavoro::cli {

char SeparatorOption(Args& args, const char* name, char fallback);

namespace {

// Evaluates the formula as field `field` (value index) of page `page` of the
// form at position `formPos` of a project file.
int EvalInProject(Context& ctx, const std::string& path, int formPos, int page, int field,
                  const std::string& formula, FormulaField self, bool kindGiven, bool pictureGiven,
                  const NumberSettings& s, std::string& out) {
    FixedPrompter prompter(Answer::No);
    std::string folder, name, ext;
    // The path is split so the project can be created in its own folder with its name and
    // extension.
    SplitProjectPath(path, folder, name, ext);
    auto p = NewProjekt(folder);
    p->name = name;
    p->endung = ext;
    p->prompter = &prompter;
    LoadOptions opt;
    // The form folder is appended directly to home, which relies on home ending in "/".
    opt.formFolder = ctx.home + "FORMULAR/";
    // When loading fails, the last non-empty message is used (not the first), with its line breaks
    // replaced by spaces.
    if (!LoadProjekt(*p, path, opt)) {
        std::string why;
        for (const auto& m : prompter.asked)
            if (!m.text.empty())
                why = m.text;
        for (char& c : why)
            if (c == '\n' || c == '\r')
                c = ' ';
        throw CliError("cannot read project " + path +
                       (why.empty() ? "" : ": " + Utf8FromCp1252(why)));
    }
    // Form, page and field are checked in that order. Fields count from 1 up to fieldCount().
    const FormListe* f = p->FindForm(formPos);
    if (!f)
        throw CliError("the project has no form at position " + std::to_string(formPos));
    const SeiteArray* sp = f->Page(page);
    if (!sp)
        throw CliError("the form has no page " + std::to_string(page));
    if (field < 1 || field > sp->fieldCount())
        throw CliError("page " + std::to_string(page) + " has no field " + std::to_string(field));
    // The field definitions tell which fields show master data.
    PositionFormular defs;
    // When the layout cannot be read, evaluation still goes on, without definitions and without
    // master-data numbers.
    bool haveDefs = ReadLayout(defs, p->formSetFolder, p->land, f->satz, f->nummer, f->pageCount(),
                               LayoutOptions(), nullptr);
    // Field numbers are 1-based, so field 3 is felder[2].
    const FeldArray& rec = sp->felder[static_cast<size_t>(field - 1)];
    const FeldDef* d = haveDefs ? defs.Find(page, field) : nullptr;
    // The definition's master-data number is used only when it is positive; otherwise self keeps
    // its own value.
    if (d && d->stammNr > 0)
        self.stammNr = d->stammNr;
    self.page = page;
    self.field = field;
    // A kind set on the value record overrides the definition's.
    if (!kindGiven)
        self.kind = (d && !rec.artGesetzt) ? d->art : rec.art;
    // An explicit --picture wins over the record's formula text.
    if (!pictureGiven)
        self.picture = rec.formel;
    ProjektFormulaContext context(*p, formPos, haveDefs ? &defs : nullptr);
    // A fresh link list: every link is read from the project's data files.
    FixedPrompter linkMessages(Answer::Ok);
    TDDEList links;
    links.SetPrompter(&linkMessages);
    context.SetLinks(&links);
    // The evaluator's result is returned unchanged, and RunEval counts only 1 as success.
    int r = EvaluateFieldFormula(formula, context, self, s, out);
    for (const auto& m : linkMessages.asked)
        std::fprintf(stderr, "%s: %s\n", Utf8FromCp1252(m.caption).c_str(),
                     Utf8FromCp1252(m.text).c_str());
    return r;
}

int RunEval(Context& ctx) {
    // The number settings of the installation, then the options.
    SettingsStore store(ctx.home, ComputerName(), UserName());
    // The installation's number settings are read first, so the separator options and --nullen
    // override them.
    NumberSettings s = NumberSettings::FromStore(store);
    s.dezimal = SeparatorOption(ctx.args, "--dezimal", s.dezimal);
    s.tausend = SeparatorOption(ctx.args, "--tausend", s.tausend);
    // --nullen can only switch this setting on, never off.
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
    // Without --kind the kind is 0, and only kinds 0 to 11 are accepted.
    self.kind = kindText ? ToInt(*kindText, "--kind") : 0;
    if (self.kind < 0 || self.kind > 11)
        throw CliError("--kind must lie between 0 and 11");
    if (picture)
        self.picture = Bytes(*picture);
    std::string out;
    int ok = 0;
    // Any one of the four project options selects project mode, and then all four are required.
    if (project || form || page || field) {
        if (!project || !form || !page || !field)
            throw CliError("--project needs --form, --page and --field");
        ok = EvalInProject(ctx, *project, ToInt(*form, "--form"), ToInt(*page, "--page"),
                           ToInt(*field, "--field"), Bytes(pos[0]), self, kindText.has_value(),
                           picture.has_value(), s, out);
    } else {
        // Without a project, the formula is evaluated in a simple context.
        SimpleFormulaContext context;
        ok = EvaluateFieldFormula(Bytes(pos[0]), context, self, s, out);
    }
    // The exit code is 0 even when evaluation fails, and the outcome is reported only in "ok".
    PrintJson(QJsonObject{{"text", Text(out)}, {"ok", ok == 1}});
    return 0;
}

} // namespace

PLAVORO_CLI_COMMAND("eval",
                    "eval FORMULA [--kind K] [--picture P] [--dezimal C] [--tausend C] [--nullen] "
                    "[--project FILE --form POS --page P --field F]",
                    RunEval);

} // namespace plavoro::cli
