#pragma once
// Values of the fields of an open form page and the master data they share:
// which text a field shows, where a typed text is stored, the commit when the
// user leaves a field, and the master link switch of design mode.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plavoro {

class Projekt;
struct FeldArray;
struct FeldDef;
struct StammNutzung;

// Where one field of a page keeps its value.
struct FieldBinding {
    int form = 0;      // position of the form in the project
    int page = 1;      // 1-based
    int defIndex = -1; // index of the FeldDef; -1 for a field the user added
    int wertIndex = 0; // defined fields: 1-based value index; added fields: 0-based record index
    int stammNr = 0;   // master-data number; 0 none, -1 a field the user added
    int refSeite = -1; // a reference field mirrors value index refFeld of page refSeite
    int refFeld = -1;

    bool isUser() const { return defIndex < 0; }
    bool isReference() const { return refSeite > 0 && refFeld > 0; }

    static FieldBinding ForDefinition(int form, int defIndex, const FeldDef& d);
    static FieldBinding ForUserField(int form, int page, int recordIndex);
};

// The value record of the field, or nullptr when the project has none.
FeldArray* ValueRecord(Projekt& p, const FieldBinding& b);
const FeldArray* ValueRecord(const Projekt& p, const FieldBinding& b);

// True when the field shows its master datum (a number above 0 and the link on).
bool MasterLinked(const Projekt& p, const FieldBinding& b);

// The text a field shows: its master datum while linked, else the referenced
// field's value for a reference, else its own value.
std::string FieldText(const Projekt& p, const FieldBinding& b);

// A value beginning with ":=" is a formula.
inline bool IsFormulaText(std::string_view t) {
    return t.size() >= 2 && t[0] == ':' && t[1] == '=';
}

// Stores a text as the field's value: into the master datum while linked
// (only when it differs), else into the field's own record. A reference keeps
// the referenced value. Returns true when a stored text changed; does not
// mark the project modified.
bool StoreFieldText(Projekt& p, const FieldBinding& b, std::string_view text);

// Undo recording of committed edits; the input history fills it in.
class UndoRecorder {
public:
    virtual ~UndoRecorder() = default;
    virtual void RecordEdit(int control, const std::string& oldText,
                            const std::string& newText) = 0;
};

// What the editor reports when its field is committed.
struct CommitInput {
    int control = 0;
    bool changed = false; // the editor's text was edited
    bool changedByCheckbox = false;
    std::string oldText; // the display window's text
    std::string newText; // the editor's text
};

// Master-data commit of a field: records the edit, stores a linked field's
// text into its master datum, marks the project modified when anything was
// edited. Returns true for a linked field: every field of the same number
// then needs a repaint.
bool CommitMasterData(Projekt& p, const FieldBinding& b, const CommitInput& in, UndoRecorder* undo);

// Switches a field's master link off or on and marks the project modified.
// Returns the text the field shows afterwards. Fields without a master-data
// number are left alone.
std::string ToggleStammLink(Projekt& p, const FieldBinding& b);

// ---- where each master datum is used ----

inline constexpr size_t kMaxStammUsage = 500;

// Enters a field of a built page into its master datum's usage table: set,
// form, page, value index, width (layout units) and height (1/640 of W).
// A field already listed is not entered twice; false when the table is full
// or the number is out of range.
bool RecordStammUsage(Projekt& p, int stammNr, int satz, int nummer, int seite, int feld, int width,
                      int height);

// The positions of the project's forms that list a field of master datum
// `stammNr` which `fits` reports too small for the value. Sets each entry's
// fits flag.
std::vector<int> FormsNotFitting(Projekt& p, int stammNr,
                                 const std::function<bool(const StammNutzung&)>& fits);

// "Stammdatum: <n> in folgende Formulare <p1> <p2> ..." and its title.
std::string StammNotFittingMessage(int stammNr, const std::vector<int>& positions);
extern const char* const kStammNotFittingTitle; // "Dieses Stammfeld passt nicht"

} // namespace plavoro
