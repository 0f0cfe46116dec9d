/*
 * Keeps the form selection's working list apart from the project until Apply. Init copies the
 * project's shown forms into entries_ with their copy numbers. Add, AddUserForm and Remove then
 * edit only the list: removed project forms are recorded in removed_, and added entries get
 * positions after the existing forms. Apply marks the removals, queues the additions, lets
 * SyncForms build them through a wrapped spec source, and writes landscape flags and ident numbers
 * onto the accepted forms. The catalogue tree and search read the Katalog for the sets OfferedSets
 * enables.
 */
#include "project/formselection.h"

#include "appcore/settings.h"
#include "appcore/states.h"
#include "catalogue/catalogue.h"
#include "platform/cp1252.h"
#include "project/projekt.h"

#include <cstdio>
#include <cstring>
#include <map>

namespace plavoro {

namespace selmsg {
const char* const kNoSelection = "Kein Formular ausgew\xE4hlt";
const char* const kNoDeleteStamm = "Stammdaten-Formular kann nicht gel\xF6scht werden!";
const char* const kDeleteQuestion = "Soll Formular\n'%s'\ngel\xF6scht werden?";
const char* const kTooManyForms = "Das Projekt enth\xE4lt bereits 255 Formulare.\nEs k\xF6nnen "
                                  "keine weiteren Formulare hinzugef\xFCgt werden.";
} // namespace selmsg

namespace {

const char* const kSurveyBuild = "Erhebungsvordr. f\xFCr Baugenehmigung";
const char* const kSurveyDemolition = "Erhebungsvordr. f\xFCr Bauabgang";
// Only this many leading characters of a title are compared with the building survey title.
constexpr size_t kSurveyCompare = 31;

// The house set is never listed, and neither is form 1 of the user set.
bool Shown(int satz, int nummer) {
    return satz != kSetStammHouse && !(satz == kSetUser && nummer == 1);
}

} // namespace

FormSelectionHooks& SelectionHooks() {
    static FormSelectionHooks hooks;
    return hooks;
}

// Set 0 is always offered, and with no store nothing else is. Every other set except
// kSetStammHouse reads its LAENDER key under SetCode(s), defaulting to "false", and is offered
// when RuleT accepts the value.
std::array<bool, kSelectionSets> OfferedSets(const SettingsStore* store) {
    std::array<bool, kSelectionSets> offered{};
    offered[0] = true;
    if (!store)
        return offered;
    for (int s = 1; s < kSelectionSets; ++s) {
        if (s == kSetStammHouse)
            continue;
        offered[static_cast<size_t>(s)] =
            RuleT(store->ReadSetting("LAENDER", SetCode(s), "false", true));
    }
    return offered;
}

// Removes each "%s" and searches on from the removal point, so "A%sB%s" gives "AB".
std::string PlainTitle(const std::string& title) {
    std::string out = title;
    for (size_t at = out.find("%s"); at != std::string::npos; at = out.find("%s", at))
        out.erase(at, 2);
    return out;
}

// Node data encode a form as set*100+number, so set 2 form 5 gives 205, and a root as -1-set, so
// set 3 gives -4. order[i] pairs with entries[i], stopping at the shorter vector. Number 0, hidden
// entries and set 0's form 99 are skipped. Sets not offered or without a present catalogue get no
// root, and the user-form root always comes last.
std::vector<CatalogueNode> BuildCatalogueTree(const Katalog& k,
                                              const std::array<bool, kSelectionSets>& offered) {
    std::vector<CatalogueNode> roots;
    for (int s = 0; s < kSelectionSets; ++s) {
        if (!offered[static_cast<size_t>(s)] || s == kSetStammHouse)
            continue;
        const KatalogSet& set = k.set(s);
        if (!set.present)
            continue;
        CatalogueNode root{k.SetTitle(s), -1 - s, {}};
        for (size_t i = 0; i < set.order.size() && i < set.entries.size(); ++i) {
            int n = set.order[i];
            const TFormName& e = set.entries[i];
            if (n == 0 || e.hidden || (s == 0 && n == 99))
                continue;
            root.children.push_back({PlainTitle(e.title), s * 100 + n, {}});
        }
        roots.push_back(std::move(root));
    }
    roots.push_back({kTitleUserSet, kUserFormNode, {}});
    return roots;
}

std::vector<SearchHit> SearchForms(const Katalog& k,
                                   const std::array<bool, kSelectionSets>& offered,
                                   const std::string& word) {
    std::vector<SearchHit> hits;
    // The word and the texts are both upper-cased in CP1252, so matching ignores case; an empty
    // word matches every form.
    std::string up = Cp1252Upper(word);
    for (int s = 0; s < kSelectionSets; ++s) {
        if (s == kSetStammHouse || !offered[static_cast<size_t>(s)])
            continue;
        // Numbers 1 through kMaxFormNumber+1 are looked up one by one, skipping set 0's form 99. A
        // hit's index is the number minus one.
        for (int n = 1; n <= kMaxFormNumber + 1; ++n) {
            if (s == 0 && n == 99)
                continue;
            const TFormName* e = k.Find(s, n);
            if (!e)
                continue;
            if (Cp1252Upper(e->remark).find(up) == std::string::npos &&
                Cp1252Upper(e->title).find(up) == std::string::npos)
                continue;
            // Set 0 is labelled with the state's name from the catalogue's state code; other sets
            // use their code.
            std::string setText = s == 0 ? StateName(k.stateCode()) : SetCode(s);
            hits.push_back({PlainTitle(e->title), setText, s, n - 1});
        }
    }
    return hits;
}

// Building survey titles match on their first kSurveyCompare characters, so text after them is
// allowed; the demolition title must match exactly.
int SurveyKind(const std::string& title) {
    if (title.compare(0, kSurveyCompare, kSurveyBuild, kSurveyCompare) == 0 &&
        title.size() >= kSurveyCompare)
        return 1;
    if (title == kSurveyDemolition)
        return 2;
    return 0;
}

// existing_ takes p.formCount(), and hidden forms are counted but get no entry, so list indexes
// differ from table positions. A copy number is kept only when the same set and number occur more
// than once in the table.
void FormAuswahl::Init(const Projekt& p) {
    project_ = &p;
    entries_.clear();
    removed_.clear();
    copies_.clear();
    changed_ = false;
    hidden_ = 0;
    existing_ = p.formCount();
    std::map<std::pair<int, int>, int> occurs;
    for (const FormEintrag& e : p.formTabelle)
        ++occurs[{e.satz, e.nummer}];
    for (const FormEintrag& e : p.formTabelle) {
        if (!Shown(e.satz, e.nummer)) {
            ++hidden_;
            continue;
        }
        AuswahlEintrag a;
        a.position = e.position;
        a.satz = e.satz;
        a.nummer = e.nummer;
        const FormListe* f = p.FindForm(e.position);
        // A form without a value record gets ident -1.
        a.ident = f ? f->wert32 : -1;
        a.seiten = e.seiten;
        a.quer = e.flagQ != 0;
        entries_.push_back(a);
        copies_.push_back(occurs[{e.satz, e.nummer}] > 1 ? e.kopie : 0);
    }
}

std::string FormAuswahl::Title(int index) const {
    if (index < 0 || index >= static_cast<int>(entries_.size()) || !project_)
        return std::string();
    const AuswahlEintrag& e = entries_[static_cast<size_t>(index)];
    return PlainTitle(project_->katalog.FormTitle(e.satz, e.nummer));
}

std::string FormAuswahl::ListText(int index) const {
    if (index < 0 || index >= static_cast<int>(entries_.size()))
        return std::string();
    const AuswahlEintrag& e = entries_[static_cast<size_t>(index)];
    // Sets 1 to 97 are marked with "*"; set 0 and all others get a blank.
    std::string text = (e.satz >= 1 && e.satz <= 97 ? "*" : " ") + Title(index);
    // Copy number 2, for example, is appended as "  ( 2)".
    if (int c = copies_[static_cast<size_t>(index)]; c > 0) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "  (%2i)", c);
        text += buf;
    }
    return text;
}

// The total counts existing forms minus removed ones plus added ones, and at kMaxFileForms the add
// is refused. New positions follow on from existing_: with 10 existing forms and one already added
// at 10, the next gets 11.
bool FormAuswahl::Add(int satz, int nummer, int32_t ident) {
    int added = 0;
    for (const auto& e : entries_)
        added += e.added ? 1 : 0;
    int total = existing_ - static_cast<int>(removed_.size()) + added;
    if (total >= kMaxFileForms)
        return false;
    AuswahlEintrag a;
    a.position = existing_ + added;
    a.satz = satz;
    a.nummer = nummer;
    a.ident = ident;
    a.added = true;
    entries_.push_back(a);
    copies_.push_back(0);
    changed_ = true;
    return true;
}

// Pages must be 1..kMaxUserFormPages. A user form is set kSetUser, number 0, and its pages and
// landscape flag are set only after Add succeeded.
bool FormAuswahl::AddUserForm(int pages, bool quer) {
    if (pages < 1 || pages > kMaxUserFormPages)
        return false;
    if (!Add(kSetUser, 0))
        return false;
    entries_.back().seiten = pages;
    entries_.back().quer = quer;
    return true;
}

RemoveResult FormAuswahl::CheckRemove(int index) const {
    if (index < 0 || index >= static_cast<int>(entries_.size()))
        return RemoveResult::NoSelection;
    const AuswahlEintrag& e = entries_[static_cast<size_t>(index)];
    // Set 0 form 99 cannot be removed; any other valid index leads on to the question.
    if (e.satz == 0 && e.nummer == 99)
        return RemoveResult::MasterData;
    return RemoveResult::Ask;
}

std::string FormAuswahl::Remove(int index) {
    if (CheckRemove(index) != RemoveResult::Ask)
        return std::string();
    std::string title = Title(index);
    size_t i = static_cast<size_t>(index);
    // Copied by value before erasing, because a reference into entries_ would be invalidated.
    AuswahlEintrag e = entries_[i];
    entries_.erase(entries_.begin() + index);
    copies_.erase(copies_.begin() + index);
    // Decrementing keeps added positions consecutive after existing_, so removing the added form
    // at 10 moves the one at 11 to 10.
    if (e.added) {
        // Later added entries take the freed places.
        for (size_t j = i; j < entries_.size(); ++j)
            if (entries_[j].added)
                --entries_[j].position;
    } else {
        // A project form keeps its position and is only recorded for Apply.
        e.remove = true;
        removed_.push_back(e);
    }
    changed_ = true;
    return title;
}

// With no changes, the project is left untouched and true is returned. Removals are marked first,
// then each added entry is queued. The first refused queue stops queuing and makes the result
// false, but forms already queued still go through SyncForms.
bool FormAuswahl::Apply(
    Projekt& p, const FormSpecSource& source,
    const std::function<void(Projekt&, int position, int32_t ident)>& identAssigned) const {
    if (!changed_)
        return true;
    for (const AuswahlEintrag& r : removed_)
        p.MarkForRemoval(r.position);
    std::vector<const AuswahlEintrag*> adds;
    bool ok = true;
    for (const AuswahlEintrag& e : entries_) {
        if (!e.added)
            continue;
        if (!p.AddPendingForm(e.satz, e.nummer, e.seiten)) {
            ok = false;
            break;
        }
        adds.push_back(&e);
    }
    // SyncForms asks for the new forms in the order they were appended; note
    // which of them it accepted so their positions are known afterwards.
    size_t calls = 0;
    std::vector<const AuswahlEintrag*> accepted;
    // Pairs each SyncForms request with the next queued entry by call count. User forms get an
    // empty spec sized to the entry's pages, at least one; others come from `source`, and with no
    // source they get no spec. Only entries that received a spec count as accepted.
    FormSpecSource wrapped = [&](int satz, int nummer) -> std::optional<FormSpec> {
        const AuswahlEintrag* e = calls < adds.size() ? adds[calls] : nullptr;
        ++calls;
        std::optional<FormSpec> formSpec;
        if (satz == kSetUser && nummer == 0) {
            formSpec = FormSpec{};
            formSpec->pages.resize(static_cast<size_t>(e && e->seiten > 0 ? e->seiten : 1));
        } else if (source) {
            formSpec = source(satz, nummer);
        }
        if (formSpec && e)
            accepted.push_back(e);
        return formSpec;
    };
    if (!p.SyncForms(wrapped))
        ok = false;
    // Accepted forms are counted back from the end of the table: with 12 forms and 2 accepted,
    // they sit at 10 and 11.
    int first = p.formCount() - static_cast<int>(accepted.size());
    for (size_t j = 0; j < accepted.size(); ++j) {
        int pos = first + static_cast<int>(j);
        const AuswahlEintrag& e = *accepted[j];
        if (e.quer)
            p.formTabelle[static_cast<size_t>(pos)].flagQ = 1;
        // The ident goes into the form's value record when one exists; the callback runs either
        // way.
        if (e.ident != -1) {
            if (FormListe* f = p.FindForm(pos))
                f->wert32 = e.ident;
            if (identAssigned)
                identAssigned(p, pos, e.ident);
        }
    }
    // The project is marked modified even when an add failed.
    p.MarkModified();
    return ok;
}

} // namespace plavoro
