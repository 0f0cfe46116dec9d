// import-pdf: takes an authority's fillable PDF form into the installation.
#include "cli/cli.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "catalogue/catalogue.h"
#include "catalogue/gfx/pdfdocument.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/sysinfo.h"
#include "print/gfx/pdffill.h"
#include "project/projekt.h"

namespace plavoro::cli {

// Forward declaration used by fill-pdf below: it loads a project file for printing, and the given
// prompter answers the questions raised while loading.
std::unique_ptr<Projekt> LoadProjectForPrint(const std::string& home, const std::string& path,
                                             FixedPrompter& prompter);

namespace {

// Thrown as the error text whenever anything other than exactly one positional argument (the PDF
// file) is given.
constexpr const char* kImportUsage =
    "usage: import-pdf FORM.pdf [--title T] [--forms DIR] [--replace FORM]";

// Imports one PDF form into a form folder. That folder is --forms, or the installation's form-set
// folder when --forms is absent. Without --replace, a predecessor lookup runs first and can stop
// the import. With --replace, the lookup is skipped and the form number is passed to
// ImportPdfForm.
int RunImportPdf(Context& ctx) {
    auto title = ctx.args.option("--title");
    auto forms = ctx.args.option("--forms");
    auto replace = ctx.args.option("--replace");
    std::vector<std::string> pos = ctx.args.positional();
    if (pos.size() != 1)
        throw CliError(kImportUsage);
    std::string folder = forms ? *forms : FormSetFolderOf(ctx.home);
    // Adds a trailing slash so that file names can be appended to the folder directly. An empty
    // folder is left empty.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    std::string error;
    // A form is replaced only when asked to; a newer version found otherwise
    // is named in the answer.
    std::optional<int> older;
    // The lookup returns an empty optional on failure, with the reason in error as CP1252 bytes.
    // That reason becomes the command's error. Its value is reported as newerVersionOf.
    if (!replace) {
        older = FindPdfFormPredecessor(folder, pos[0], title ? *title : std::string(), error);
        if (!older)
            throw CliError(Utf8FromCp1252(error));
    }
    // Without --replace, 0 is passed as the form to replace. The error text is CP1252, so it is
    // converted before it is thrown.
    auto r = ImportPdfForm(folder, pos[0], title ? *title : std::string(), error,
                           replace ? ToInt(*replace, "--replace") : 0);
    if (!r)
        throw CliError(Utf8FromCp1252(error));
    // The setting flag is written only when importing into the installation's own folder. An
    // import into a folder named with --forms leaves the settings untouched.
    if (!forms) {
        // The installation offers its set of imported forms from now on.
        SettingsStore store(ctx.home, ComputerName(), UserName());
        store.WriteSettingFlag("LAENDER", kSetPdfCode, true, true);
    }
    // newerVersionOf is 0 whenever --replace was given, because the predecessor lookup did not
    // run.
    PrintJson(QJsonObject{{"set", Text(kSetPdfCode)},
                          {"setNumber", r->set},
                          {"form", r->form},
                          {"title", Text(r->title)},
                          {"pages", r->pages},
                          {"fields", r->fields},
                          {"masterData", r->withMasterData},
                          {"replaced", r->replaced},
                          {"newerVersionOf", older ? *older : 0}});
    return 0;
}

// Fills the official PDF of one form. This needs exactly one project file, a --form position and
// -o. The position is checked against the project first, so a bad position is reported by number
// rather than as a fill failure.
int RunFillPdf(Context& ctx) {
    auto out = ctx.args.option("-o");
    auto form = ctx.args.option("--form");
    std::vector<std::string> pos = ctx.args.positional();
    if (pos.size() != 1 || !out || !form)
        throw CliError("usage: fill-pdf FILE --form POS -o OUT.pdf");
    const int formPos = ToInt(*form, "--form");
    // Every question raised while the project loads is answered No.
    FixedPrompter prompter(Answer::No);
    auto p = LoadProjectForPrint(ctx.home, pos[0], prompter);
    if (!p->FindForm(formPos))
        throw CliError("the project has no form at position " + std::to_string(formPos));
    std::string error, notice;
    // FillOfficialPdf may also return a notice. It is added to the JSON only when non-empty,
    // converted from CP1252 by Text.
    if (!FillOfficialPdf(*p, formPos, RenderOptions::FromApp(App()), *out, error, &notice))
        throw CliError(Utf8FromCp1252(error));
    QJsonObject o{{"out", QtPath(*out)}, {"form", formPos}};
    if (!notice.empty())
        o["notice"] = Text(notice);
    PrintJson(o);
    return 0;
}

} // namespace

PLAVORO_CLI_COMMAND("fill-pdf", "fill-pdf FILE --form POS -o OUT.pdf", RunFillPdf);
PLAVORO_CLI_COMMAND("import-pdf", "import-pdf FORM.pdf [--title T] [--forms DIR] [--replace FORM]",
                    RunImportPdf);

} // namespace plavoro::cli
