// fields: the field definitions of one form, or its index scan.
#include "cli/cli.h"

#include "appcore/prompt.h"
#include "appcore/states.h"
#include "catalogue/catalogue.h"
#include "catalogue/feldpos.h"
#include "platform/cp1252.h"

#include <cstdio>

namespace plavoro::cli {
namespace {

// With --forms the given folder is used and gets a trailing '/' unless it is empty or already ends
// in one, so "forms" becomes "forms/" and "" stays "". Without it the folder is derived from the
// home folder.
std::string FormsFolder(Context& ctx) {
    if (auto f = ctx.args.option("--forms"))
        return f->empty() || f->back() == '/' ? *f : *f + "/";
    return FormSetFolderOf(ctx.home);
}

// Messages of the readers become the one error line.
class ErrorPrompter : public Prompter {
public:
    // Declines every question with No and keeps its text, so the first collected text can become
    // the command's error message.
    Answer Ask(const Message& m) override {
        messages.push_back(m.text);
        return Answer::No;
    }
    std::vector<std::string> messages;
};

// Only '\n' becomes a space, so a multi-line reader message fits on one error line; "a\nb" becomes
// "a b", and '\r' is left as it is.
std::string OneLine(std::string s) {
    for (char& c : s)
        if (c == '\n')
            c = ' ';
    return s;
}

int RunFields(Context& ctx) {
    auto state = ctx.args.option("--state");
    auto set = ctx.args.option("--set");
    auto form = ctx.args.option("--form");
    bool scan = ctx.args.flag("--index-scan");
    bool neuFeld = ctx.args.flag("--neufeld");
    std::string folder = FormsFolder(ctx);
    // The folder is worked out before this check, so a bad --forms value never causes the usage
    // error.
    if (!state || !set || !form)
        throw CliError("usage: fields --state CODE --set S --form N [--forms DIR] [--index-scan]");
    if (!ctx.args.positional().empty())
        throw CliError("fields takes no further arguments");
    int s = ToInt(*set, "set"), n = ToInt(*form, "form");
    std::string code = Bytes(*state);
    ErrorPrompter pr;
    // The index scan prints a per-page summary of record kinds and marks and returns; the layout
    // path below is used only without --index-scan.
    if (scan) {
        auto formSpec = IndexScan(folder, code, s, n, &pr);
        // A failed scan reports the first collected message, converted from CP1252 to UTF-8 on one
        // line, or a generic text if the reader said nothing.
        if (!formSpec)
            throw CliError(Utf8FromCp1252(
                OneLine(pr.messages.empty() ? "index scan failed" : pr.messages[0])));
        QJsonArray pages;
        for (size_t p = 0; p < formSpec->pages.size(); ++p) {
            QJsonArray kinds, marks;
            // marks is read with the same index as kinds, so each page's marks must hold at least
            // as many entries as its kinds.
            for (size_t i = 0; i < formSpec->pages[p].kinds.size(); ++i) {
                kinds.append(formSpec->pages[p].kinds[i]);
                marks.append(formSpec->pages[p].marks[i]);
            }
            // Pages are numbered from 1 in the output (p = 0 gives "page": 1), and "records" is
            // the number of kinds on that page.
            pages.append(QJsonObject{{"page", static_cast<int>(p + 1)},
                                     {"records", static_cast<int>(formSpec->pages[p].kinds.size())},
                                     {"kinds", kinds},
                                     {"marks", marks}});
        }
        PrintJson(QJsonObject{
            {"set", s}, {"form", n}, {"hasIdent", formSpec->hasIdent}, {"pages", pages}});
        return 0;
    }
    PositionFormular pf;
    LayoutOptions opt;
    opt.neuFeld = neuFeld;
    bool ok = ReadLayout(pf, folder, code, s, n, 0, opt, &pr);
    // Only a failed read that produced no fields at all is an error; a partial read still prints
    // the fields it got, with a "message" added below.
    if (!ok && pf.count() == 0)
        throw CliError(
            Utf8FromCp1252(OneLine(pr.messages.empty() ? "layout read failed" : pr.messages[0])));
    QJsonArray defs;
    for (const FeldDef& d : pf)
        defs.append(QJsonObject{{"nummer", d.nummer},
                                {"seite", d.seite},
                                {"breite", d.breite},
                                {"hoehe", d.hoehe},
                                {"x", d.x},
                                {"y", d.y},
                                {"art", d.art},
                                {"ankreuzRahmen", d.ankreuzRahmen},
                                {"pflicht", d.pflicht},
                                {"ohneStempel", d.ohneStempel},
                                {"stammNr", d.stammNr},
                                {"nummerOrg", d.nummerOrg},
                                {"wertIndex", d.wertIndex},
                                {"gruppe", d.gruppe},
                                {"gruppenPos", d.gruppenPos},
                                {"refSeite", d.refSeite},
                                {"refFeld", d.refFeld},
                                {"adressTeil", d.adressTeil}});
    // "pages" comes from the form's seiten value and "count" from the number of field definitions
    // read.
    QJsonObject o{
        {"set", s}, {"form", n}, {"pages", pf.seiten}, {"count", pf.count()}, {"fields", defs}};
    // The message is added only after a partial read; here newlines are kept, and the text is
    // empty when no reader spoke.
    if (!ok)
        o["message"] = FromCp1252(pr.messages.empty() ? std::string() : pr.messages[0]);
    PrintJson(o);
    return 0;
}

} // namespace

PLAVORO_CLI_COMMAND("fields",
                    "fields --state CODE --set S --form N [--forms DIR] [--index-scan] [--neufeld]",
                    RunFields);

} // namespace plavoro::cli
