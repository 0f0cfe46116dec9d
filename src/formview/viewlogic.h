#pragma once
// The rules of the form view that need no window: formula-bar texts, page
// menu captions, help pages and help context, the text preview of the status
// bar, and the enabled and visible states of its buttons.
#include <string>
#include <string_view>

namespace plavoro {

struct FieldBinding;

// The bar's text for a field text: what follows ":=" of a formula, else empty.
std::string FormulaBarText(std::string_view fieldText);
// The field text for the bar's text: ":=" and the text; an empty bar empties the field.
std::string FieldTextFromBar(std::string_view barText);

// The name under which a field is offered for formulas ("F1[2] ", "S12 ", "X1[3] ").
std::string ReferenceNameFor(const FieldBinding& b);

// The field's second name for the status bar: a master-data field's own place
// on its page, the field a reference field shows; empty for other fields.
std::string SecondNameFor(const FieldBinding& b);

// Item n (1-based) of the page menu: "&%c Seite %2i", the accelerator "1".."9"
// then "A", "B", ... from page 10 on; its object name "Seite%02i".
std::string PageMenuCaption(int page);
std::string PageMenuName(int page);

// "Seite xx von yy".
std::string PagePanelText(int page, int pageCount);

// The first 24 characters of a field's text, " ..." when it is longer.
std::string TextPreview(std::string_view text);

// Help topic of the view: form number + 256 x state index; the general sets
// (no state index) use the form number alone.
int ViewHelpContext(std::string_view stateCode, int formNumber);

enum class HelpPage { Contents, Manual, BauGB, BauNVO, StateLaw, SetNotes, FormNotes };
// The path on the vendor's web site.
std::string HelpPagePath(HelpPage page, std::string_view stateCode, int formNumber);
// The address of a path on the configured host; a host without a scheme is
// reached over http, as the main window does. Empty when no host is set.
std::string HelpPageUrl(std::string_view host, std::string_view path);

// House-file forms (set 8) 1, 2, 28 and 39 offer no design mode.
bool DesignModeOffered(int satz, int nummer);

struct ViewStateInput {
    bool hasBackground = false; // the page shows a background picture of its own
    int page = 1;
    int pageCount = 1;
    bool designMode = false;
    bool formulaEditing = false;
    bool databaseAvailable = false;
    bool canUndo = false;
    bool canRedo = false;
    bool modified = false;
    bool hasStamp = false;
    bool movedElements = false;
    int satz = 0;
    int nummer = 0;
    bool fieldFocused = false;
    int focusedStammNr = 0; // -1 for a field the user added
    int focusedKind = 0;
};

struct ButtonState {
    bool visible = true;
    bool enabled = true;
};

struct ViewButtons {
    ButtonState first, previous, next, last;
    ButtonState save;
    ButtonState insertField, insertGraphic, background, clearBackground, tabOrder, allOrgPositions;
    ButtonState drawing; // text, rectangle, lines
    ButtonState stamp, ruler, leaveDesign, enterDesign;
    ButtonState preview, print, formula, undo, redo, database;
    ButtonState fieldFormat;
    bool editMenu = true;
};

ViewButtons ComputeViewButtons(const ViewStateInput& in);

} // namespace plavoro
