#pragma once
// The working list of the form selection: the project's forms as the user
// changes them (added, removed), the catalogue offered for adding, the search
// over titles and remarks, and the application of the changes to the project.
// No widgets here; the dialog in catalogue/ui drives it.
#include "catalogue/formpages.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plavoro {

class Katalog;
class Projekt;

class Prompter;
class SettingsStore;

// Sets the selection works with: the state set 0 and general sets 1..13.
inline constexpr int kSelectionSets = 14;
// Data of the tree root for user-defined forms.
inline constexpr int kUserFormNode = -11;
inline constexpr int kMaxUserFormPages = 20;

// One entry of the working list (one per form shown on the right side).
struct AuswahlEintrag {
    int position = -1; // in the project's form table (new forms: after the existing ones)
    int satz = 0;
    int nummer = 0;
    int32_t ident = -1; // survey ident number, -1 = none
    bool added = false; // added in this dialog
    bool remove = false;
    int seiten = 0; // user-defined forms
    bool quer = false;
};

struct CatalogueNode {
    std::string text;
    int data = 0; // set * 100 + number; roots: -1 - set, user forms kUserFormNode
    std::vector<CatalogueNode> children;
};

struct SearchHit {
    std::string title;
    std::string setText; // "A%02i", or the state's name for set 0
    int satz = 0;
    int index = 0; // form number - 1
};

// Which sets are offered: set 0 always, general sets 1..13 (not 8) when their
// LAENDER key reads "true". Without a store only set 0 is offered.
std::array<bool, kSelectionSets> OfferedSets(const SettingsStore* store);

// The catalogue tree: one root per offered set with a catalogue file, its
// visible forms in catalogue order, then the root for user-defined forms.
std::vector<CatalogueNode> BuildCatalogueTree(const Katalog& k,
                                              const std::array<bool, kSelectionSets>& offered);

// A title with "%s" filled by nothing.
std::string PlainTitle(const std::string& title);

// Finds `word` (any case) in the title or remark of every catalogue form of the
// offered sets, hidden forms included.
std::vector<SearchHit> SearchForms(const Katalog& k,
                                   const std::array<bool, kSelectionSets>& offered,
                                   const std::string& word);

// 1 for the building survey form, 2 for the demolition survey form, 0 otherwise.
int SurveyKind(const std::string& title);

enum class RemoveResult { NoSelection, MasterData, Ask };

class FormAuswahl {
public:
    // Builds the working list from the project's forms (not the house file,
    // not picture documents).
    void Init(const Projekt& p);

    const std::vector<AuswahlEintrag>& entries() const { return entries_; }
    bool changed() const { return changed_; }
    // Text of an entry in the list: "*" or a blank, the title, "  (%2i)" with
    // the copy number when the form occurs more than once.
    std::string ListText(int index) const;
    std::string Title(int index) const;

    // Appends a form; false when the project would hold too many forms.
    bool Add(int satz, int nummer, int32_t ident = -1);
    bool AddUserForm(int pages, bool quer);

    RemoveResult CheckRemove(int index) const;
    // Takes the entry out: added entries leave the list (later ones move up),
    // existing forms are marked. Returns the removed entry's title.
    std::string Remove(int index);
    // Entries marked for removal (forms of the project).
    std::vector<AuswahlEintrag> removed() const { return removed_; }

    // Removes the marked forms, adds the new ones with their pages and value
    // records, sets the landscape flag of user-defined forms and the ident
    // numbers. `identAssigned` is called for every form that got a number.
    // Returns false when some form could not be added.
    bool Apply(Projekt& p, const FormSpecSource& source,
               const std::function<void(Projekt&, int position, int32_t ident)>& identAssigned =
                   nullptr) const;

private:
    const Projekt* project_ = nullptr;
    std::vector<AuswahlEintrag> entries_;
    std::vector<AuswahlEintrag> removed_;
    std::vector<int> copies_; // copy number per entry, 0 when the form occurs once
    int existing_ = 0;        // forms in the project's table
    int hidden_ = 0;          // project forms not shown (house file, pictures)
    bool changed_ = false;
};

// Hooks that other parts of the program fill.
struct FormSelectionHooks {
    // Reserves a survey ident number of kind 1 or 2; -1 when the user cancels.
    // Unset: survey forms are added without a number.
    std::function<int32_t(const Projekt&, int kind)> reserveIdent;
    // Called after a form got its ident number in the project.
    std::function<void(Projekt&, int position, int32_t ident)> identAssigned;
};
FormSelectionHooks& SelectionHooks();

namespace selmsg {
extern const char* const kNoSelection;    // "Kein Formular ausgewählt"
extern const char* const kNoDeleteStamm;  // "Stammdaten-Formular kann nicht gelöscht werden!"
extern const char* const kDeleteQuestion; // "Soll Formular\n'%s'\ngelöscht werden?"
extern const char* const kTooManyForms;
} // namespace selmsg

} // namespace plavoro
