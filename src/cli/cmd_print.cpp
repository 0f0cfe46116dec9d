// print: prints forms of a project file on a printer queue as "Projekt
// drucken" does, without dialogs. Margins outside the printable area are
// corrected for this run and reported on stderr.
#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "catalogue/catalogue.h"
#include "cli/cli.h"
#include "platform/cp1252.h"
#include "print/gfx/printrun.h"
#include "print/gfx/renderpage.h"
#include "print/margins.h"
#include "print/printjob.h"
#include "print/ui/printerdevice.h"
#include "project/projekt.h"

#include <QJsonArray>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace plavoro::cli {

// Forward declaration: loads the project for printing, and the given prompter answers the
// questions raised while loading.
std::unique_ptr<Projekt> LoadProjectForPrint(const std::string& home, const std::string& path,
                                             FixedPrompter& prompter);

namespace {

// Returns def when the option is absent, otherwise the parsed integer. No range is checked here;
// the callers check --copies and --from themselves.
int PositiveOption(Args& a, const char* name, int def) {
    auto v = a.option(name);
    if (!v)
        return def;
    return ToInt(*v, name);
}

// Prints like the interactive command, with all questions answered in advance. The steps are:
// validate the options, load the project, resolve the printer queue, choose the forms, set a page
// range for a single form, and write the selection into the project. It then loads the queue's
// settings, runs the job, and fails if the run raised a message that only offers Ok.
int RunPrint(Context& ctx) {
    auto printer = ctx.args.option("--printer");
    auto forms = ctx.args.option("--forms");
    const int from = PositiveOption(ctx.args, "--from", 1);
    // -1 means "up to the form's last page"; it is resolved further down once the form is known.
    const int to = PositiveOption(ctx.args, "--to", -1);
    const int copies = PositiveOption(ctx.args, "--copies", 1);
    const bool collate = ctx.args.flag("--collate");
    const bool house = ctx.args.flag("--house-file");
    auto pos = ctx.args.positional();
    if (pos.size() != 1)
        throw CliError(
            "usage: print FILE [--printer QUEUE] [--forms POS,POS,...] [--from P --to P] "
            "[--copies N] [--collate] [--house-file]");
    // 0 copies passes this check; only values outside 0 to 999 are refused.
    if (copies < 0 || copies > 999)
        throw CliError("--copies must lie between 0 and 999");
    if (from < 1)
        throw CliError("--from must be at least 1");

    FixedPrompter loadMessages(Answer::No);
    auto p = LoadProjectForPrint(ctx.home, pos[0], loadMessages);

    PrintRequest rq;
    // The name is held as the bytes SystemPrinterNames returns, which is why the error converts it
    // back with Utf8FromCp1252.
    rq.printerName = printer ? Bytes(*printer) : SystemDefaultPrinter();
    if (rq.printerName.empty())
        throw CliError("no printer queue named and no default queue");
    const std::vector<std::string> queues = SystemPrinterNames();
    // The queue must match an installed name exactly; std::find compares the strings byte for
    // byte.
    if (std::find(queues.begin(), queues.end(), rq.printerName) == queues.end())
        throw CliError("printer queue not found: " + Utf8FromCp1252(rq.printerName));

    // Positions are kept in the order given, repeats included, and each must exist in the project.
    // The count is capped at kMaxPrintForms before each push, so the list never exceeds that
    // limit.
    if (forms) {
        std::stringstream ss(*forms);
        std::string item;
        while (std::getline(ss, item, ',')) {
            int v = ToInt(item, "--forms");
            if (!p->FindForm(v))
                throw CliError("the project has no form at position " + std::to_string(v));
            if (static_cast<int>(rq.forms.size()) >= kMaxPrintForms)
                throw CliError("--forms names more forms than a project holds");
            rq.forms.push_back(v);
        }
        // With explicit forms, the house-file flag is passed on as a request field. Otherwise it
        // steers ProjectPrintSelection instead.
        rq.houseFile = house;
    } else {
        rq.forms = ProjectPrintSelection(*p, house);
    }
    if (rq.forms.empty())
        throw CliError("nothing to print");
    rq.copies = copies;
    rq.collated = collate;
    // A page range is set only for a single form. With several forms, fromPage and toPage keep the
    // PrintRequest defaults.
    if (rq.forms.size() == 1) {
        const FormListe* f = p->FindForm(rq.forms.front());
        // A form reporting 0 pages counts as 1. Example: a 3-page form with no --to gives toPage
        // 3.
        const int pages = std::max(1, f->pageCount());
        rq.fromPage = from;
        rq.toPage = to < 0 ? pages : to;
        const int total = TotalPageImagesOf(*p, rq.forms.front());
        // The upper bound is the larger of the form's page-image total and its page count.
        // CheckPageRange returns a CP1252 message on failure and null otherwise.
        if (const char* msg = CheckPageRange(rq.fromPage, std::max(total, pages), rq.toPage,
                                             std::max(total, pages)))
            throw CliError(Utf8FromCp1252(msg));
    }
    // Every slot of the project's print selection is reset to -1 first, so earlier entries cannot
    // remain. Then the first rq.forms.size() slots receive the chosen positions.
    p->druckAuswahl.fill(-1);
    for (size_t i = 0; i < rq.forms.size(); ++i)
        p->druckAuswahl[i] = rq.forms[i];

    PrinterSettings settings;
    settings.printerName = rq.printerName;
    LoadPrinterSettings(settings);

    // Questions during the run are answered Yes and recorded. Afterwards, the first recorded
    // message offering only Ok is turned into the command's error, together with its caption.
    FixedPrompter answers(Answer::Yes);
    PrintRunHooks hooks;
    hooks.prompter = &answers;
    // Written to stderr so that stdout carries only the JSON result.
    hooks.marginsCorrected = [](const Margins& m) {
        std::fprintf(stderr,
                     "margins outside the printable area, corrected to left %.2f right %.2f top "
                     "%.2f bottom %.2f cm\n",
                     m.left, m.right, m.top, m.bottom);
    };
    // Nothing in this command sets the abort state, so the job runs to completion.
    std::atomic<int> abortState{0};
    PrintRunResult r = RunPrintJob(rq, *p, settings.devMode, RenderOptions::FromApp(App()),
                                   &QtPrinterDevice::Open, hooks, abortState);
    for (const Message& m : answers.asked)
        if (m.buttons == Buttons::Ok)
            throw CliError(Utf8FromCp1252(m.text) + " (" + Utf8FromCp1252(m.caption) + ")");
    if (!r.started)
        throw CliError("the print job could not be started");

    QJsonArray chosen;
    for (int v : rq.forms)
        chosen.append(v);
    PrintJson(QJsonObject{{"printer", Text(rq.printerName)},
                          {"document", Text(PrintDocumentName(*p, rq))},
                          {"sheets", r.sheets},
                          {"forms", chosen}});
    return 0;
}

} // namespace

PLAVORO_CLI_COMMAND("print",
                    "print FILE [--printer QUEUE] [--forms POS,POS,...] [--from P --to P] "
                    "[--copies N] [--collate] [--house-file]",
                    RunPrint);

} // namespace plavoro::cli
