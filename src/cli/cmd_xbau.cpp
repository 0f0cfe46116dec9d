// xbau, xbau-import: a project as an XBau 2.6 building application, and a
// received application into a project's master data.
#include "cli/cli.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "exchange/gfx/xbauexport.h"
#include "exchange/xbau.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "project/projectfile.h"
#include "project/projectlock.h"
#include "project/projekt.h"

#include <QJsonArray>

#include <sstream>

namespace plavoro::cli {

// Both commands load their project through this, passing a prompter that answers No to any
// question the load asks.
std::unique_ptr<Projekt> LoadProjectForPrint(const std::string& home, const std::string& path,
                                             FixedPrompter& prompter);

namespace {

// Each usage text serves both the usage error and the registration at the end, so help and error
// show the same line.
const char* const kXbauUsage = "xbau FILE -o ANTRAG.xml [--forms POS,POS,...] [--no-pdfa]";
const char* const kImportUsage = "xbau-import FILE ANTRAG.xml";

int RunXbau(Context& ctx) {
    auto out = ctx.args.option("-o");
    auto forms = ctx.args.option("--forms");
    const bool noPdfA = ctx.args.flag("--no-pdfa");
    auto pos = ctx.args.positional();
    if (pos.size() != 1 || !out)
        throw CliError(std::string("usage: ") + kXbauUsage);
    FixedPrompter prompter(Answer::No);
    auto p = LoadProjectForPrint(ctx.home, pos[0], prompter);

    XbauExportRequest rq;
    rq.programFolder = ctx.home;
    rq.render = RenderOptions::FromApp(App());
    // PDF/A follows the program setting; --no-pdfa can only turn it off, never on.
    rq.pdfA = App().pdfA && !noPdfA;
    rq.behoerdeKennung = App().xbauBehoerde;
    rq.behoerdeName = Utf8FromCp1252(App().xbauBehoerdenName);
    // --forms is split at commas, and each item must name an existing form position: "3,5" adds 3
    // then 5 in that order, "3,3" adds 3 twice, and an empty item as in "3,,5" fails ToInt.
    // Without --forms the list stays empty.
    if (forms) {
        std::stringstream ss(*forms);
        std::string item;
        while (std::getline(ss, item, ',')) {
            int v = ToInt(item, "--forms");
            if (!p->FindForm(v))
                throw CliError("the project has no form at position " + std::to_string(v));
            rq.forms.push_back(v);
        }
    }
    XbauExportResult r = ExportXbau(rq, *p, *out);
    if (!r.ok) {
        // The error text is r.error followed, one per line, by every finding after the first.
        std::string all = r.error;
        for (size_t i = 1; i < r.findings.size(); ++i)
            all += "\n" + r.findings[i];
        throw CliError(all);
    }
    PrintJson(QJsonObject{{"out", QtPath(*out)},
                          {"attachments", r.attachments},
                          {"bytes", static_cast<qint64>(r.bytes)}});
    return 0;
}

int RunXbauImport(Context& ctx) {
    auto pos = ctx.args.positional();
    if (pos.size() != 2)
        throw CliError(std::string("usage: ") + kImportUsage);
    // The lock is taken before anything is read and held until the function returns or throws; it
    // is null when the project has no lock or --ignore-lock is given.
    auto lock = HoldProjectLock(ctx, pos[0]);
    // The message is checked completely before the project is touched.
    ReadFailure why = ReadFailure::None;
    auto bytes = ReadFileBytes(pos[1], kMaxXbauMessage, &why);
    if (!bytes)
        throw CliError(why == ReadFailure::TooLarge ? "Die XBau-Nachricht ist zu gro\xC3\x9F."
                                                    : "cannot read " + pos[1]);
    XbauAntrag a;
    std::string error;
    if (!ReadXbauMessage(*bytes, a, error))
        throw CliError(error);
    FixedPrompter prompter(Answer::No);
    auto p = LoadProjectForPrint(ctx.home, pos[0], prompter);
    const XbauMapping m = XbauMapping::Load(XbauMappingFile(ctx.home));
    std::vector<int> changed = ApplyXbauToProject(a, m, *p);
    // The project is saved only when the import left it modified, so a message that changes
    // nothing leaves the file untouched.
    if (p->IsModified() && !SaveProjekt(*p))
        throw CliError("cannot write " + Utf8FromCp1252(p->FullPath()));
    QJsonArray numbers;
    for (int n : changed)
        numbers.append(n);
    PrintJson(QJsonObject{{"file", Text(p->FullPath())}, {"stamm", numbers}});
    return 0;
}

} // namespace

PLAVORO_CLI_COMMAND("xbau", kXbauUsage, RunXbau);
PLAVORO_CLI_COMMAND("xbau-import", kImportUsage, RunXbauImport);

} // namespace plavoro::cli
