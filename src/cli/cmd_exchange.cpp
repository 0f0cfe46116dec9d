// export, import: the field data of a project to and from ".EXD" files, as
// the main window's export and import do.
#include "cli/cli.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "catalogue/feldpos.h"
#include "exchange/exd.h"
#include "formula/numbersettings.h"
#include "platform/cp1252.h"
#include "platform/fsutil.h"
#include "platform/sysinfo.h"
#include "project/projectfile.h"
#include "project/projectlock.h"
#include "project/projekt.h"

#include <algorithm>
#include <sstream>

namespace plavoro::cli {
namespace {

const char* const kExportUsage =
    "export FILE -o OUT.EXD [--stamm] [--formulas none|text|values] [--forms POS,...]";
const char* const kImportUsage = "import FILE IN.EXD [--stamm] [--blocks N,...]";

// The message as one line of the tool's error output.
std::string OneLine(const std::string& cp1252) {
    // Turns CR and LF into spaces and trims only leading spaces: "\n  Fehler" becomes "Fehler". A
    // message of spaces alone becomes empty.
    std::string t = cp1252;
    for (char& c : t)
        if (c == '\n' || c == '\r')
            c = ' ';
    size_t a = t.find_first_not_of(' ');
    t = a == std::string::npos ? std::string() : t.substr(a);
    return Utf8FromCp1252(t);
}

// Returns the first non-empty collected message as one line, or the fallback when there is none.
std::string FirstMessage(const FixedPrompter& pr, const std::string& fallback) {
    for (const Message& m : pr.asked)
        if (!m.text.empty())
            return OneLine(m.text);
    return fallback;
}

// Settings of the installation and the process-wide values new forms and
// formulas use, then the project file.
std::unique_ptr<Projekt> LoadProject(const std::string& home, const std::string& path,
                                     FixedPrompter& pr, SettingsStore& store) {
    // The installation is made process-wide first, so App() holds the project and form folders
    // read next.
    UseInstallation(home, store);
    AppState& app = App();
    auto p = NewProjekt(app.projectFolder);
    p->prompter = &pr;
    LoadOptions o;
    o.formFolder = app.formFolder;
    // The callback returns false for every archived project that loading asks about.
    o.openArchived = [](const std::string&) { return false; };
    if (!LoadProjekt(*p, path, o))
        throw CliError("cannot read project " + path + ": " + FirstMessage(pr, "unreadable"));
    // Loading messages are cleared, so later messages come only from the export or import itself.
    pr.asked.clear();
    return p;
}

// Splits the text on commas and skips empty items, so "1,,3" gives [1, 3]. A list with no numbers,
// such as ",", is refused.
std::vector<int> NumberList(const std::string& text, const char* what) {
    std::vector<int> out;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ','))
        if (!item.empty())
            out.push_back(ToInt(item, what));
    if (out.empty())
        throw CliError(std::string("no ") + what + " given");
    return out;
}

FormelModus FormulaMode(const std::optional<std::string>& v) {
    // An absent --formulas means the same as "none".
    if (!v || *v == "none")
        return FormelModus::NichtExportiert;
    if (*v == "text")
        return FormelModus::Exportiert;
    if (*v == "values")
        return FormelModus::DurchWerte;
    throw CliError("--formulas takes none, text or values");
}

int RunExport(Context& ctx) {
    auto out = ctx.args.option("-o");
    auto formulas = ctx.args.option("--formulas");
    auto forms = ctx.args.option("--forms");
    bool stamm = ctx.args.flag("--stamm");
    auto pos = ctx.args.positional();
    if (pos.size() != 1 || !out)
        throw CliError(std::string("usage: ") + kExportUsage);
    ExportRequest rq;
    rq.stamm = stamm;
    rq.formeln = FormulaMode(formulas);

    SettingsStore store(ctx.home, ComputerName(), UserName());
    FixedPrompter pr(Answer::No);
    auto p = LoadProject(ctx.home, pos[0], pr, store);
    // Requested positions must be among those the project offers for export. Without --forms,
    // every offered position is exported.
    std::vector<ExportChoice> offered = ExportChoices(*p);
    if (forms) {
        for (int n : NumberList(*forms, "form positions")) {
            bool listed = std::any_of(offered.begin(), offered.end(),
                                      [n](const ExportChoice& c) { return c.position == n; });
            if (!listed)
                throw CliError("the project offers no form at position " + std::to_string(n) +
                               " for export");
            rq.positions.push_back(n);
        }
    } else {
        for (const ExportChoice& c : offered)
            rq.positions.push_back(c.position);
    }
    // Nothing to export at all, with no forms and no master data, is refused with the program's
    // own message.
    if (rq.positions.empty() && !rq.stamm)
        throw CliError(OneLine(exdmsg::kNothingChosen));

    // The number settings are read from App() here, after LoadProject has set up the installation.
    if (!ExportData(*p, *out, rq, NumberSettings::FromApp(App()), &pr))
        throw CliError(OneLine(exdmsg::kExportFailed) + ": " + *out);
    QJsonArray written;
    // The reported forms are filtered by set and form number, so "forms" can hold fewer positions
    // than were requested.
    for (int n : rq.positions) {
        const FormListe* f = p->FindForm(n);
        if (f && f->satz < kSetWithdrawn && f->nummer < 99)
            written.append(n);
    }
    QJsonArray messages;
    // Messages from a successful export are listed in the output as notes and do not make the
    // command fail.
    for (const Message& m : pr.asked)
        messages.append(QString::fromStdString(OneLine(m.text)));
    PrintJson(QJsonObject{{"file", QString::fromStdString(*out)},
                          {"stamm", stamm},
                          {"forms", written},
                          {"messages", messages}});
    return 0;
}

int RunImport(Context& ctx) {
    auto blocks = ctx.args.option("--blocks");
    bool stamm = ctx.args.flag("--stamm");
    auto pos = ctx.args.positional();
    if (pos.size() != 2)
        throw CliError(std::string("usage: ") + kImportUsage);
    // The lock is taken before the project is read, so its content cannot change before the import
    // is saved.
    auto lock = HoldProjectLock(ctx, pos[0]);
    SettingsStore store(ctx.home, ComputerName(), UserName());
    FixedPrompter pr(Answer::No);
    auto p = LoadProject(ctx.home, pos[0], pr, store);

    // The file is checked before the project is touched.
    ExdFile f;
    // The import file is opened for the project's state and checked before any change is made.
    if (OpenExd(pos[1], p->land, f, &pr) != ExdOpen::Ok)
        throw CliError(FirstMessage(pr, "invalid import file") + ": " + pos[1]);
    if (stamm && !f.hasStamm)
        throw CliError("the import file holds no master data: " + pos[1]);
    std::vector<int> chosen;
    if (blocks) {
        for (int n : NumberList(*blocks, "block numbers")) {
            // Block numbers count from 1 and are stored from 0. In a file with 3 blocks, "--blocks
            // 2" chooses block index 1, and 4 is refused.
            if (n < 1 || static_cast<size_t>(n) > f.blocks.size())
                throw CliError("the import file has no block " + std::to_string(n) + " (it has " +
                               std::to_string(f.blocks.size()) + ")");
            chosen.push_back(n - 1);
        }
    } else {
        // Without --blocks, every block that ImportChoices offers for the project is imported.
        for (const ImportChoice& c : ImportChoices(*p, f))
            chosen.push_back(c.block);
    }

    ImportResult r =
        ImportData(*p, f, stamm, chosen, ScanSource(p->formSetFolder, p->land, &pr), &pr);
    // A refused file changed nothing, and the project file is not written.
    if (!r.complete)
        throw CliError(OneLine(exdmsg::kBadFormat) + " (line " + std::to_string(r.badLine) + ")");
    // The project file is written only when the import changed it.
    if (p->IsModified() && !SaveProjekt(*p))
        throw CliError("cannot write " + Utf8FromCp1252(p->FullPath()));
    QJsonArray added, skipped;
    for (int n : r.added)
        added.append(n);
    // Skipped block indices are turned back into 1-based numbers for the output.
    for (int b : r.skipped)
        skipped.append(b + 1);
    PrintJson(QJsonObject{{"file", Text(p->FullPath())},
                          {"stamm", stamm},
                          {"forms", added},
                          {"skippedBlocks", skipped}});
    return 0;
}

} // namespace

// Both commands share the usage texts that their own usage errors print.
PLAVORO_CLI_COMMAND("export", kExportUsage, RunExport);
PLAVORO_CLI_COMMAND("import", kImportUsage, RunImport);

} // namespace plavoro::cli
