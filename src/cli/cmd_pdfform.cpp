// import-pdf: takes an authority's fillable PDF form into the installation.
#include "cli/cli.h"

#include "catalogue/catalogue.h"
#include "catalogue/gfx/pdfdocument.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"

namespace plavoro::cli {
namespace {

int RunImportPdf(Context& ctx) {
    auto title = ctx.args.option("--title");
    auto forms = ctx.args.option("--forms");
    std::vector<std::string> pos = ctx.args.positional();
    if (pos.size() != 1)
        throw CliError("usage: import-pdf FORM.pdf [--title T] [--forms DIR]");
    std::string folder = forms ? *forms : FormSetFolderOf(ctx.home);
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    std::string error;
    auto r = ImportPdfForm(folder, pos[0], title ? *title : std::string(), error);
    if (!r)
        throw CliError(Utf8FromCp1252(error));
    PrintJson(QJsonObject{{"set", Text(kSetPdfCode)},
                          {"setNumber", r->set},
                          {"form", r->form},
                          {"title", Text(r->title)},
                          {"pages", r->pages},
                          {"fields", r->fields},
                          {"masterData", r->withMasterData},
                          {"replaced", r->replaced}});
    return 0;
}

} // namespace

PLAVORO_CLI_COMMAND("import-pdf", "import-pdf FORM.pdf [--title T] [--forms DIR]", RunImportPdf);

} // namespace plavoro::cli
