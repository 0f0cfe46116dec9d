/*
 * Turns an open Projekt into what the main window shows: form captions, a tree that puts the first
 * form under the state's master data and sorts the rest into three groups, and one list row per
 * form. It also updates the recent-files list and checks a new form remark. Tree and list items
 * carry position * 100 + page as data, so a form item and its first page item share one value.
 */
#include "project/projectview.h"

#include "appcore/states.h"
#include "catalogue/catalogue.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "project/projekt.h"

namespace plavoro {

const char* const kMsgRemarkIdent =
    "Das Wort Identifikation \ndarf nicht am Anfang\neiner Bemerkung stehen";
const char* const kMsgSaveChanged = "Projekt wurde ge\xE4ndert.\nSpeichern ?";
const char* const kMsgReadOnlyArchive = "Das Projekt ist schreibgesch\xFCtzt ge\xF6"
                                        "ffnet und kann nicht archiviert werden.";
const char* const kMsgSaveFailed = "Projekt konnte nicht gespeichert werden!";

std::string FormatTitle(std::string_view title, std::string_view argument) {
    return FillTitle(title, argument);
}

// Empty when no form has this position. The catalogue title is filled with the remark, a second or
// later copy adds its count (kopie 3 gives " (3)"), and a user-set form also gets the remark
// appended after a space.
std::string FormCaption(const Projekt& p, int position) {
    const FormListe* f = p.FindForm(position);
    if (!f)
        return std::string();
    std::string c = FormatTitle(p.FormName(f->satz, f->nummer), f->bemerkung);
    if (f->kopie > 1)
        c += " (" + std::to_string(f->kopie) + ")";
    if (f->satz == kSetUser)
        c += " " + f->bemerkung;
    return c;
}

namespace {

enum class Group { None, State, General, User };

// Set 0 is state-specific. Sets 1 to 12 are general, except the house-file set and numbers 2 and 6
// of set 7. User-set forms other than number 1 are user-defined. Any other form gets None and
// appears in no group node.
Group GroupOf(const FormListe& f) {
    if (f.satz == 0)
        return Group::State;
    if (f.satz >= 1 && f.satz <= 12 && f.satz != kSetStammHouse &&
        !(f.satz == 7 && (f.nummer == 2 || f.nummer == 6)))
        return Group::General;
    if (f.satz == kSetUser && f.nummer != 1)
        return Group::User;
    return Group::None;
}

// Position 4 gives data 401 for the form and 401, 402 … for its page children, which are captioned
// "1.Seite", "2.Seite" and use image 2.
TreeNode FormNode(const Projekt& p, const FormListe& f) {
    TreeNode n;
    n.caption = FormCaption(p, f.position);
    n.image = f.flags[0] == 0 ? 0 : 1;
    n.data = f.position * 100 + 1;
    for (int page = 1; page <= f.pageCount(); ++page)
        n.children.push_back({std::to_string(page) + ".Seite", 2, f.position * 100 + page, {}});
    return n;
}

} // namespace

// The first form becomes the master-data node whatever its set. The others, from index 1 in list
// order, go into their group, and a group left empty is dropped.
TreeNode BuildProjectTree(const Projekt& p) {
    TreeNode root{TextFromPath(p.FullPath()), 3, kNodeRoot, {}}; // captions are model text
    const auto& forms = p.formen();
    if (!forms.empty()) {
        TreeNode stamm = FormNode(p, *forms[0]);
        stamm.caption = "Stammdaten f\xFCr " + StateName(p.land);
        root.children.push_back(std::move(stamm));
    }
    const std::pair<Group, const char*> groups[] = {{Group::State, "landesspezifische Formulare"},
                                                    {Group::General, "allgemeine Formulare"},
                                                    {Group::User, "benutzerdefinierte Formulare"}};
    for (const auto& [g, caption] : groups) {
        TreeNode node{caption, 4, kNodeGroup, {}};
        for (size_t i = 1; i < forms.size(); ++i)
            if (GroupOf(*forms[i]) == g)
                node.children.push_back(FormNode(p, *forms[i]));
        if (!node.children.empty())
            root.children.push_back(std::move(node));
    }
    return root;
}

std::vector<ListRow> BuildProjectList(const Projekt& p) {
    std::vector<ListRow> rows;
    for (const auto& f : p.formen()) {
        ListRow r;
        r.columns[0] = f->position == 0 ? "Stammdaten f\xFCr " + StateName(p.land)
                                        : FormCaption(p, f->position);
        r.columns[1] = "*";
        r.columns[2] = f->bemerkung;
        r.columns[3] = f->daten.erstellt;
        r.columns[4] = f->daten.ersteller;
        r.columns[5] = f->daten.geaendert;
        r.columns[6] = f->daten.bearbeiter;
        r.image = f->flags[0] == 0 ? 0 : 1;
        r.data = f->position * 100 + 1;
        rows.push_back(std::move(r));
    }
    return rows;
}

// Defaults to the last slot, so a new path shifts all entries down and the fifth is overwritten.
// If the path is found at index 2, only entries 0 and 1 move, the old copy is overwritten, and no
// duplicate remains.
void PushRecentFile(std::array<std::string, 5>& recent, const std::string& path) {
    size_t at = recent.size() - 1; // not found: everything moves down, the fifth drops
    for (size_t i = 0; i < recent.size(); ++i)
        if (Cp1252EqualNoCase(recent[i], path)) {
            at = i;
            break;
        }
    for (size_t i = at; i > 0; --i)
        recent[i] = recent[i - 1];
    recent[0] = path;
}

// Case-sensitive, and only the very start counts: rfind from 0 matches at 0 or nowhere.
std::string CheckFormRemark(std::string_view text) {
    if (text.rfind("Identifikation", 0) == 0)
        return kMsgRemarkIdent;
    return std::string();
}

} // namespace plavoro
