// catalogue: the form sets of a state as the program reads them.
#include "cli/cli.h"

#include "appcore/states.h"
#include "catalogue/catalogue.h"
#include "platform/fsname.h"

namespace plavoro::cli {
namespace {

// A --forms value gets a trailing "/" unless it is empty or already ends in one, so "forms"
// becomes "forms/". Without --forms, the form-set folder of the program folder is used.
std::string FormsFolder(Context& ctx) {
    if (auto f = ctx.args.option("--forms"))
        return f->empty() || f->back() == '/' ? *f : *f + "/";
    return FormSetFolderOf(ctx.home);
}

int RunCatalogue(Context& ctx) {
    auto state = ctx.args.option("--state");
    // --forms is taken before positional() is checked, so it is never mistaken for a leftover
    // option.
    std::string folder = FormsFolder(ctx);
    if (!state)
        throw CliError("usage: catalogue --state CODE [--forms DIR]");
    if (!ctx.args.positional().empty())
        throw CliError("catalogue takes no further arguments");
    Katalog k;
    // The state code is converted to CP1252 bytes before the catalogue is loaded.
    k.Load(folder, Bytes(*state));
    // A set that is there but cannot be read must not look like an absent one.
    if (!k.unreadable().empty())
        throw CliError("cannot read catalogue file " + k.unreadable().front() +
                       " (too large or not a regular file)");
    QJsonArray sets;
    // Every set index up to kCatalogueSets is tried, and absent sets are left out of the output.
    for (int s = 0; s < kCatalogueSets; ++s) {
        const KatalogSet& ks = k.set(s);
        if (!ks.present)
            continue;
        QJsonArray forms;
        // The length of order decides how many forms are listed. Each form number comes from
        // order[i], and its entry comes from entries at the same index.
        for (size_t i = 0; i < ks.order.size(); ++i) {
            const TFormName& e = ks.entries[i];
            forms.append(QJsonObject{{"number", ks.order[i]},
                                     {"title", Text(e.title)},
                                     {"remark", Text(e.remark)},
                                     {"hidden", e.hidden != 0},
                                     {"checkboxStyle", e.checkboxStyle},
                                     {"landscape", e.landscape},
                                     {"numberAlign", e.numberAlign},
                                     {"B", e.flagB},
                                     {"C", e.byteC},
                                     {"D", e.byteD},
                                     {"E", e.byteE},
                                     {"F", e.byteF},
                                     {"G", e.flagG}});
        }
        // Set 0 is named by the state code and every other set by SetCode.
        sets.append(QJsonObject{{"set", s},
                                {"name", Text(s == 0 ? k.stateCode() : SetCode(s))},
                                {"title", Text(k.SetTitle(s))},
                                {"forms", forms}});
    }
    PrintJson(
        QJsonObject{{"state", Text(k.stateCode())}, {"folder", QtPath(folder)}, {"sets", sets}});
    return 0;
}

} // namespace

PLAVORO_CLI_COMMAND("catalogue", "catalogue --state CODE [--forms DIR]", RunCatalogue);

} // namespace plavoro::cli
