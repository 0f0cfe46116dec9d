// house-file: the house file of a project as JSON; filing a form into a
// folder and adding pictures as the main window's house-file tree does.
#include "cli/cli.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "catalogue/feldpos.h"
#include "catalogue/gfx/pageimage.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "platform/sysinfo.h"
#include "project/housefile.h"
#include "project/projectfile.h"
#include "project/projectlock.h"
#include "project/projekt.h"

#include <sstream>

namespace plavoro::cli {
namespace {

// Shared by the usage error and the command registration, so both show the same syntax.
const char* const kUsage = "house-file FILE [--file-form POS --into CODE | --add-picture IMG "
                           "(--into CODE | --page-of POS)]";

std::string FirstMessage(const FixedPrompter& pr, const std::string& fallback) {
    // Returns the first non-empty message with line breaks turned into spaces and converted from
    // CP1252 to UTF-8. The fallback is returned unchanged when every message is empty or none was
    // asked.
    for (const Message& m : pr.asked)
        if (!m.text.empty()) {
            std::string t = m.text;
            for (char& c : t)
                if (c == '\n' || c == '\r')
                    c = ' ';
            return Utf8FromCp1252(t);
        }
    return fallback;
}

// "1.2.2.1": bytes 0 to 4 of a code, missing ones 0.
std::string CodeText(const HouseCode& c) {
    std::string s = std::to_string(c[0]);
    // The level decides how many parts follow the first one, so level 0 prints the first byte
    // alone.
    const int level = HouseCodeLevel(c);
    for (int i = 1; i <= level; ++i)
        s += "." + std::to_string(c[static_cast<size_t>(i)]);
    return s;
}

HouseCode ParseCode(const std::string& text) {
    HouseCode c{};
    std::stringstream ss(text);
    std::string part;
    size_t i = 0;
    // Splits on '.', and each part must be 0 to 255; parts not given stay 0, so "1.2" becomes
    // {1,2,0,...}. An empty text yields no part and is rejected below.
    while (std::getline(ss, part, '.')) {
        if (i >= c.size())
            throw CliError("a house-file code has at most five parts: " + text);
        const int v = ToInt(part, "house-file code part");
        if (v < 0 || v > 255)
            throw CliError("house-file code parts are 0 to 255: " + text);
        c[i++] = static_cast<uint8_t>(v);
    }
    if (i == 0)
        throw CliError("no house-file code given");
    return c;
}

// The outline folder whose code is `code`.
int FolderByCode(const Projekt& p, const std::string& code) {
    const HouseCode want = ParseCode(code);
    // Position 0 is skipped. The first house-set entry not marked hausakteAuswahl whose clamped
    // code matches decides the result: its position if it is a house folder, -2 if not. -1 means
    // no match.
    for (int pos = 1; pos < p.formCount(); ++pos) {
        const FormEintrag& e = p.formTabelle[static_cast<size_t>(pos)];
        if (e.satz == kSetStammHouse && !e.hausakteAuswahl &&
            ClampedHouseCode(e.hausakte, pos) == want)
            return IsHouseFolder(p, pos) ? pos : -2;
    }
    return -1;
}

QJsonObject NodeJson(const Projekt& p, const HouseNode& n) {
    // at() throws on a position outside the form table, where operator[] would not check.
    const FormEintrag& e = p.formTabelle.at(static_cast<size_t>(n.position));
    const FormListe* f = p.FindForm(n.position);
    QJsonObject o{
        {"position", n.position},
        {"set", e.satz},
        {"number", e.nummer},
        {"caption", Text(n.caption)},
        {"level", n.level},
        {"code", QString::fromStdString(CodeText(ClampedHouseCode(e.hausakte, n.position)))},
        {"image", n.image},
        {"folder", n.folder},
        {"filed", n.filed},
        {"picture", IsPictureDocument(p, n.position)},
        {"pages", f ? f->pageCount() : 0}};
    QJsonArray kids;
    // Children are converted recursively, so the JSON mirrors the whole subtree.
    for (const HouseNode& c : n.children)
        kids.append(NodeJson(p, c));
    o["children"] = kids;
    return o;
}

QJsonObject TreeJson(const Projekt& p) {
    QJsonArray nodes;
    std::vector<HouseNode> tree = BuildHouseTree(p);
    for (const HouseNode& n : tree)
        nodes.append(NodeJson(p, n));
    QJsonArray order;
    // The print order is taken only from the first root node, up to kMaxForms positions; an empty
    // tree gives an empty order.
    if (!tree.empty())
        for (int pos : BranchPositions(tree.front(), kMaxForms))
            order.append(pos);
    return QJsonObject{{"houseFile", p.HasHouseFile()}, {"nodes", nodes}, {"printOrder", order}};
}

const char* RefusalText(FileRefusal r) {
    switch (r) {
    case FileRefusal::NoHouseFile:
        return "the project has no house file";
    case FileRefusal::NotAFolder:
        return "the target is no house-file folder that takes forms";
    case FileRefusal::NoForm:
        return "no form at that position";
    case FileRefusal::MasterData:
        return "the master-data form cannot be filed";
    case FileRefusal::OutlineForm:
        return "the house file's own forms cannot be filed";
    case FileRefusal::AlreadyFiled:
        return "the form is already filed in the house file";
    case FileRefusal::None:
        break;
    }
    // Also reached for None, which happens when CheckFileForm allows the filing but FileForm
    // itself fails.
    return "refused";
}

int RunHouseFile(Context& ctx) {
    auto fileForm = ctx.args.option("--file-form");
    auto picture = ctx.args.option("--add-picture");
    auto into = ctx.args.option("--into");
    auto pageOf = ctx.args.option("--page-of");
    auto pos = ctx.args.positional();
    // Rejected cases: not exactly one file; --file-form together with --add-picture; --file-form
    // without --into; --add-picture with both or neither of --into and --page-of (!into ==
    // !pageOf); --into or --page-of without any action.
    if (pos.size() != 1 || (fileForm && picture) || (fileForm && !into) ||
        (picture && !into == !pageOf) || (!fileForm && !picture && (into || pageOf)))
        throw CliError(std::string("usage: ") + kUsage);

    SettingsStore store(ctx.home, ComputerName(), UserName());
    // The installation settings must be loaded before App() is read, because projectFolder and
    // formFolder below come from them.
    UseInstallation(ctx.home, store);
    AppState& app = App();
    // Filing and adding pictures write the project: hold its lock from reading to saving.
    std::unique_ptr<ProjectLock> lock =
        (fileForm || picture) ? HoldProjectLock(ctx, pos[0]) : nullptr;
    FixedPrompter pr(Answer::No);
    auto p = NewProjekt(app.projectFolder);
    p->prompter = &pr;
    LoadOptions o;
    o.formFolder = app.formFolder;
    // Archived projects are never opened by this command.
    o.openArchived = [](const std::string&) { return false; };
    if (!LoadProjekt(*p, pos[0], o))
        throw CliError("cannot read project " + pos[0] + ": " + FirstMessage(pr, "unreadable"));
    // Messages from loading are dropped so that later errors report only what filing, adding or
    // saving said.
    pr.asked.clear();

    if (fileForm || picture) {
        int target = -1;
        if (into) {
            target = FolderByCode(*p, *into);
            if (target == -1)
                throw CliError("the house file has no node with the code " + *into);
            if (target == -2)
                throw CliError("the node " + *into + " is no folder that takes forms");
        } else {
            target = ToInt(*pageOf, "position");
            if (!IsPictureDocument(*p, target))
                throw CliError("no picture document at position " + *pageOf);
        }
        if (fileForm) {
            const int form = ToInt(*fileForm, "form position");
            const FileRefusal r = CheckFileForm(*p, target, form);
            // If CheckFileForm allows the filing but FileForm fails, r is None and the error reads
            // "refused".
            if (r != FileRefusal::None || !FileForm(*p, target, form))
                throw CliError(RefusalText(r));
        } else {
            // The picture is read up to kMaxPictureFileSize and must load as a picture before it
            // is added to the project.
            std::optional<std::string> bytes = ReadFileBytes(*picture, kMaxPictureFileSize);
            if (!bytes || !LoadPictureBytes(*bytes))
                throw CliError("cannot read the picture " + *picture);
            // The project's own form-set folder takes precedence; the installation's folder is
            // used only when the project names none.
            const std::string folder =
                p->formSetFolder.empty() ? app.formSetFolder : p->formSetFolder;
            if (!AddPicture(*p, target, TextFromPath(*picture), std::move(*bytes),
                            ScanSource(folder, p->land, &pr)))
                throw CliError(FirstMessage(pr, "the picture cannot be added"));
        }
        // Only a changed project is saved. The printed tree comes from the in-memory project, so
        // it shows the new filing.
        if (!SaveProjekt(*p))
            throw CliError(FirstMessage(pr, "cannot write " + pos[0]));
    }
    PrintJson(TreeJson(*p));
    return 0;
}

} // namespace

PLAVORO_CLI_COMMAND("house-file", kUsage, RunHouseFile);

} // namespace plavoro::cli
