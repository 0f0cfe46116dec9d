// pdf: writes forms of a project file into one PDF as the export of the main
// window does.
#include "cli/cli.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "catalogue/catalogue.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "platform/sysinfo.h"
#include "print/gfx/pdfexport.h"
#include "project/projectfile.h"
#include "project/projectops.h"
#include "project/projekt.h"

#include <QJsonArray>

#include <cstdio>
#include <sstream>

namespace plavoro::cli {

// Loads the installation's settings into the process-wide state and reads a
// project file; shared by the print commands.
std::unique_ptr<Projekt> LoadProjectForPrint(const std::string& home, const std::string& path,
                                             FixedPrompter& prompter) {
    // The program folder is set, folders computed and global settings loaded in that order, before
    // anything reads App().
    SettingsStore store(home, ComputerName(), UserName());
    AppState& app = App();
    app.programFolder = home;
    ComputeFolders(app);
    LoadGlobalSettings(app, store);
    std::string folder, name, ext;
    // The project is created in the folder of its path and given the file's name and extension
    // before loading.
    SplitProjectPath(path, folder, name, ext);
    auto p = NewProjekt(folder);
    p->name = name;
    p->endung = ext;
    p->prompter = &prompter;
    LoadOptions opt;
    // When the settings give no form folder, FORMULAR/ under the home folder is used.
    opt.formFolder = app.formFolder.empty() ? home + "FORMULAR/" : app.formFolder;
    opt.openArchived = [](const std::string&) { return false; };
    if (!LoadProjekt(*p, path, opt)) {
        // The error names the first non-empty message with line breaks as spaces; the ": why" part
        // is omitted when there is none.
        std::string why;
        for (const auto& m : prompter.asked)
            if (!m.text.empty() && why.empty())
                why = m.text;
        for (char& c : why)
            if (c == '\n' || c == '\r')
                c = ' ';
        throw CliError("cannot read project " + path +
                       (why.empty() ? "" : ": " + Utf8FromCp1252(why)));
    }
    // The returned project no longer points at the caller's prompter.
    p->prompter = nullptr;
    return p;
}

namespace {

int RunPdf(Context& ctx) {
    auto out = ctx.args.option("-o");
    auto forms = ctx.args.option("--forms");
    bool house = ctx.args.flag("--house-file");
    const bool noPdfA = ctx.args.flag("--no-pdfa");
    auto pos = ctx.args.positional();
    if (pos.size() != 1)
        throw CliError(
            "usage: pdf FILE [-o OUT.pdf] [--forms POS,POS,...] [--house-file] [--no-pdfa]");
    FixedPrompter prompter(Answer::No);
    auto p = LoadProjectForPrint(ctx.home, pos[0], prompter);

    PdfExportRequest rq;
    rq.mode = PdfMode::Save;
    rq.programFolder = ctx.home;
    rq.render = RenderOptions::FromApp(App());
    // PDF/A is written only when the installation enables it and --no-pdfa is absent.
    rq.pdfA = App().pdfA && !noPdfA;
    if (forms) {
        // Unused slots hold -1. Positions go in the given order, each must exist in the project,
        // and more positions than slots is an error.
        rq.selection.fill(-1);
        std::stringstream ss(*forms);
        std::string item;
        size_t n = 0;
        while (std::getline(ss, item, ',')) {
            int v = ToInt(item, "--forms");
            if (!p->FindForm(v))
                throw CliError("the project has no form at position " + std::to_string(v));
            if (n >= rq.selection.size())
                throw CliError("--forms names more forms than a project holds");
            rq.selection[n++] = v;
        }
        // With --house-file, every house-set form is appended after the listed ones while slots
        // remain; forms beyond the capacity are dropped without an error.
        if (house)
            for (const auto& f : p->formen())
                if (f->satz == kSetStammHouse && n < rq.selection.size())
                    rq.selection[n++] = f->position;
    } else {
        rq.selection = WholeProjectSelection(*p, house);
    }
    FixedPrompter messages(Answer::No);
    rq.prompter = &messages;
    PdfExportResult r = ExportPdf(rq, *p);
    // A failed export reports the first message in UTF-8, or a generic text if none was given.
    if (!r.ok) {
        std::string why = messages.asked.empty() ? "the PDF could not be written"
                                                 : Utf8FromCp1252(messages.asked.front().text);
        throw CliError(why);
    }
    // Without -o the PDF is named after the project and lies beside its file.
    const std::string target = out ? *out : DiskPathFor(p->ordner, p->name + ".pdf");
    FixedPrompter saveMessages(Answer::No);
    // The exported file r.targetFile is finished into the target path; its own messages are
    // collected apart from the export's.
    if (!FinishPdfSave(r.targetFile, target, &saveMessages))
        throw CliError("cannot write " + target);
    QJsonArray chosen;
    // The reported forms come from the project's druckAuswahl and stop at the first negative
    // entry.
    for (int32_t v : p->druckAuswahl) {
        if (v < 0)
            break;
        chosen.append(v);
    }
    QJsonObject result{{"out", QtPath(target)}, {"pages", r.pages}, {"forms", chosen}};
    // A positive PDF/A part prints as, for example, "3b" for part 3; otherwise "pdfa" is false.
    result["pdfa"] =
        r.pdfaPart > 0 ? QJsonValue(QString::number(r.pdfaPart) + "b") : QJsonValue(false);
    PrintJson(result);
    return 0;
}

} // namespace

PLAVORO_CLI_COMMAND("pdf", "pdf FILE [-o OUT.pdf] [--forms POS,POS,...] [--house-file] [--no-pdfa]",
                    RunPdf);

} // namespace plavoro::cli
