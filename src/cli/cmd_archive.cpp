// archive: archives a project file as "Projekt archivieren" does (archive
// PDF, archived mark, file moved into the archive folder).
// print-list: prints the project list of a folder on a printer queue.
#include "cli/cli.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "exchange/gfx/archive.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "platform/sysinfo.h"
#include "print/gfx/projectlist.h"
#include "print/margins.h"
#include "print/ui/printerdevice.h"
#include "project/projectfile.h"
#include "project/projectlock.h"
#include "project/projekt.h"

#include <algorithm>

namespace plavoro::cli {

std::unique_ptr<Projekt> LoadProjectForPrint(const std::string& home, const std::string& path,
                                             FixedPrompter& prompter);

namespace {

// Returns the first non-empty collected message, converted from CP1252 to UTF-8 with its newlines
// replaced by spaces, so it fits the one error line; returns the fallback when every message is
// empty.
std::string FirstText(const FixedPrompter& p, const std::string& fallback) {
    for (const Message& m : p.asked)
        if (!m.text.empty()) {
            std::string t = Utf8FromCp1252(m.text);
            std::replace(t.begin(), t.end(), '\n', ' ');
            return t;
        }
    return fallback;
}

// The file is checked cheaply before the lock is taken: it must exist, be a project, and not have
// an archived mark of 1. Only then is it locked and fully loaded.
int RunArchive(Context& ctx) {
    const bool house = ctx.args.flag("--with-house-file");
    const bool replace = ctx.args.flag("--replace");
    const bool noPdfA = ctx.args.flag("--no-pdfa");
    auto pos = ctx.args.positional();
    if (pos.size() != 1)
        throw CliError("usage: archive FILE [--with-house-file] [--replace] [--no-pdfa]");
    const std::string path = pos[0];
    if (!FileExists(path))
        throw CliError("no such file: " + path);
    const ProjectSummary s = ReadProjectSummary(path);
    if (!s.isProject)
        throw CliError("not a project file: " + path);
    if (s.archiviert == 1)
        throw CliError("the project is already archived: " + path);
    // The lock is held until the function returns, which covers loading, archiving and moving the
    // file.
    auto lock = HoldProjectLock(ctx, path);

    // Any question asked while loading is answered No.
    FixedPrompter loadMessages(Answer::No);
    auto p = LoadProjectForPrint(ctx.home, path, loadMessages);
    // Leftovers in the project's folder and in the archive folder are swept before the checks and
    // before writing.
    SweepArchiveLeftovers({p->ordner, App().archiveFolder});
    // A project whose version needs conversion is refused with the program's own message.
    if (NeedsConversionBeforeArchive(p->version))
        throw CliError(Utf8FromCp1252(archivemsg::kConvertFirst));

    // A project of the same name in the archive is replaced only when asked for.
    FixedPrompter checks(replace ? Answer::Yes : Answer::No);
    const std::string archive = App().archiveFolder;
    // When preparation fails, the last collected message is compared with kNameClash, so a name
    // clash gets a hint about --replace. Any other failure reports its first message.
    if (!PrepareArchive(*p, archive, checks)) {
        if (!checks.asked.empty() && checks.asked.back().text == archivemsg::kNameClash)
            throw CliError("a project of the same name is in the archive (--replace replaces it)");
        throw CliError(FirstText(checks, "the project could not be archived"));
    }
    ArchiveJob job;
    job.archiveFolder = archive;
    job.programFolder = ctx.home;
    // A house file is added only when it is asked for and the project has one, and the JSON
    // reports this effective value.
    job.withHouseFile = house && p->HasHouseFile();
    job.render = RenderOptions::FromApp(App());
    // An archive PDF is made as PDF/A only when the installation enables it and --no-pdfa is not
    // given.
    job.pdfA = App().pdfA && !noPdfA;
    // The project's own margins are set after FromApp, so they replace the installation's margins
    // for rendering.
    job.render.margins = Margins{p->randLinks, p->randRechts, p->randOben, p->randUnten};
    FixedPrompter messages(Answer::No);
    const ArchiveResult r = WriteArchive(*p, job, messages);
    // A failed write is reported through its first message, and the command then returns no
    // result.
    if (!r.ok)
        throw CliError(FirstText(messages, "the project could not be archived"));
    PrintJson(QJsonObject{{"pdf", QtPath(r.pdf)},
                          {"project", QtPath(r.projectFile)},
                          {"houseFile", job.withHouseFile}});
    return 0;
}

int RunPrintList(Context& ctx) {
    auto printer = ctx.args.option("--printer");
    auto filter = ctx.args.option("--filter");
    auto pos = ctx.args.positional();
    if (pos.size() != 1 || !printer)
        throw CliError("usage: print-list FOLDER --printer QUEUE [--filter .EXT]");
    const std::string folder = pos[0];
    if (!DirExists(folder))
        throw CliError("no such folder: " + folder);
    // The queue name is converted to CP1252 and must match one of the system's printer names
    // exactly.
    const std::string queue = Bytes(*printer);
    const std::vector<std::string> queues = SystemPrinterNames();
    if (std::find(queues.begin(), queues.end(), queue) == queues.end())
        throw CliError("printer queue not found: " + *printer);

    SettingsStore store(ctx.home, ComputerName(), UserName());
    // The installation is made process-wide before the printer settings and CurrentMargins(App())
    // are read, since both depend on it.
    UseInstallation(ctx.home, store);
    PrinterSettings settings;
    settings.printerName = queue;
    // The stored settings for the named printer are loaded, including the devMode handed to the
    // device below.
    LoadPrinterSettings(settings);
    int err = 0;
    // When opening fails, err receives the number that is shown as "Nr:".
    std::unique_ptr<PrintDevice> dev = QtPrinterDevice::Open(queue, settings.devMode, err);
    if (!dev)
        throw CliError("the printer could not be opened (Nr:" + std::to_string(err) + ")");
    FixedPrompter messages(Answer::No);
    // Without --filter, the filter "#PV" is used.
    const int pages = PrintProjectList(*dev, folder, filter ? Bytes(*filter) : std::string("#PV"),
                                       CurrentMargins(App()), messages);
    // Any collected message counts as failure, even when pages were printed. The first message's
    // caption is added in parentheses.
    if (!messages.asked.empty())
        throw CliError(FirstText(messages, "the list could not be printed") + " (" +
                       Utf8FromCp1252(messages.asked.front().caption) + ")");
    PrintJson(QJsonObject{{"printer", Text(queue)},
                          {"document", Text(ProjectListDocName(folder))},
                          {"pages", pages}});
    return 0;
}

} // namespace

PLAVORO_CLI_COMMAND("archive", "archive FILE [--with-house-file] [--replace] [--no-pdfa]",
                    RunArchive);
PLAVORO_CLI_COMMAND("print-list", "print-list FOLDER --printer QUEUE [--filter .EXT]",
                    RunPrintList);

} // namespace plavoro::cli
