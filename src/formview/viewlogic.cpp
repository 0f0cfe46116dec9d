/*
 * Pure functions behind the form view: they turn field texts, bindings, page numbers and the
 * view's state into strings and button states, with no window and no I/O. The window code fills a
 * ViewStateInput, passes it to ComputeViewButtons and applies the result. Formula bar and field
 * text convert into each other through the ':=' prefix. Help topics map to paths that HelpPageUrl
 * then places on the configured host.
 */
#include "formview/viewlogic.h"

#include "appcore/states.h"
#include "formfill/masterdata.h"
#include "formula/reference.h"

#include <cstdio>

namespace plavoro {

std::string FormulaBarText(std::string_view fieldText) {
    // A formula field's text loses its first two characters, so ':=A+B' shows as 'A+B'. Because of
    // the length test, ':=' alone and any text that is not a formula both show an empty bar.
    if (fieldText.size() > 2 && IsFormulaText(fieldText))
        return std::string(fieldText.substr(2));
    return std::string();
}

std::string FieldTextFromBar(std::string_view barText) {
    if (barText.empty())
        return std::string();
    // Inverse of FormulaBarText: 'A+B' becomes ':=A+B' and reads back as 'A+B'.
    return ":=" + std::string(barText);
}

std::string ReferenceNameFor(const FieldBinding& b) {
    // User-added fields are checked first and counted from 1, while page fields pass wertIndex
    // unchanged. A field with stammNr above 0 is named by its master-data number rather than its
    // page position.
    if (b.isUser())
        return ExtraFieldReferenceName(b.page, b.wertIndex + 1);
    if (b.stammNr > 0)
        return StammReferenceName(b.stammNr);
    return FieldReferenceName(b.page, b.wertIndex);
}

std::string SecondNameFor(const FieldBinding& b) {
    if (b.isUser())
        return std::string();
    // Checked before stammNr, so a reference field is named by the field it shows even if it also
    // has a stammNr.
    if (b.isReference())
        return FieldReferenceName(b.refSeite, b.refFeld);
    if (b.stammNr > 0)
        return FieldReferenceName(b.page, b.wertIndex);
    return std::string();
}

std::string PageMenuCaption(int page) {
    char buf[32];
    // The letters end with "Z" (page 35); later pages go without accelerator.
    if (page > 35) {
        std::snprintf(buf, sizeof buf, "Seite %2i", page);
        return buf;
    }
    // Pages 1 to 9 take the digits, and pages 10 to 35 take 'A' to 'Z'. For example, page 12 gives
    // '&C Seite 12'.
    char key = page < 10 ? static_cast<char>('0' + page) : static_cast<char>('A' + page - 10);
    std::snprintf(buf, sizeof buf, "&%c Seite %2i", key, page);
    return buf;
}

std::string PageMenuName(int page) {
    char buf[16];
    // Zero-padded to two digits, so page 7 gives 'Seite07'. Three-digit pages still fit the
    // buffer.
    std::snprintf(buf, sizeof buf, "Seite%02i", page);
    return buf;
}

std::string PagePanelText(int page, int pageCount) {
    return "Seite " + std::to_string(page) + " von " + std::to_string(pageCount);
}

std::string TextPreview(std::string_view text) {
    // Counts bytes, so a 30-byte text shows its first 24 bytes followed by ' ...'.
    if (text.size() <= 24)
        return std::string(text);
    return std::string(text.substr(0, 24)) + " ...";
}

int ViewHelpContext(std::string_view stateCode, int formNumber) {
    // Form 12 with state index 3 gives 12 + 768 = 780. Results stay distinct only while form
    // numbers are below 256.
    return formNumber + 256 * StateIndex(stateCode);
}

std::string HelpPagePath(HelpPage page, std::string_view stateCode, int formNumber) {
    const std::string code(stateCode);
    switch (page) {
    case HelpPage::Contents:
        return "/hilfe/";
    case HelpPage::Manual:
        return "/hilfe/handbuch";
    case HelpPage::BauGB:
        return "/baugb";
    case HelpPage::BauNVO:
        return "/baunvo";
    case HelpPage::StateLaw:
        return "/lbo-" + code;
    case HelpPage::SetNotes:
        return "/hinweise-" + code;
    case HelpPage::FormNotes:
        // Form numbers below 10 get a leading zero, and the state code follows: form 7 gives 'F07'
        // then the code, form 12 gives 'F12' then the code.
        return "/hilfe/formular/F" + std::string(formNumber < 10 ? "0" : "") +
               std::to_string(formNumber) + code;
    }
    // Reached only for a value outside the enumerators.
    return std::string();
}

std::string HelpPageUrl(std::string_view host, std::string_view path) {
    std::string h(host);
    while (!h.empty() && h.back() == '/')
        h.pop_back();
    if (h.empty())
        return std::string();
    if (h.rfind("http://", 0) != 0 && h.rfind("https://", 0) != 0)
        h = "http://" + h;
    return h + std::string(path);
}

bool DesignModeOffered(int satz, int nummer) {
    return !(satz == 8 && (nummer == 1 || nummer == 2 || nummer == 28 || nummer == 39));
}

ViewButtons ComputeViewButtons(const ViewStateInput& in) {
    ViewButtons b;
    const bool design = in.designMode;
    const bool many = in.pageCount > 1;
    b.first.visible = in.pageCount > 2;
    b.last.visible = in.pageCount > 2;
    b.previous.visible = many;
    b.next.visible = many;
    // With three pages and page 1 shown, first and previous are disabled while next and last are
    // enabled. With a single page, next stays off because 1 < 1 fails.
    b.first.enabled = b.previous.enabled = in.page != 1 && many;
    b.last.enabled = b.next.enabled = in.page < in.pageCount;

    b.save.enabled = in.modified;

    b.insertField.enabled = design;
    b.insertGraphic.enabled = design;
    b.tabOrder.enabled = design;
    b.background.enabled = design && in.satz == 99;
    b.clearBackground.enabled = b.background.enabled && in.hasBackground;
    b.allOrgPositions.enabled = design && in.movedElements;

    // Drawing tools, ruler and the exit of design mode show only in design mode.
    for (ButtonState* s : {&b.drawing, &b.stamp, &b.ruler, &b.leaveDesign}) {
        s->visible = design;
        s->enabled = design;
    }
    // These three stay visible outside design mode too, but are disabled there.
    b.insertField.visible = b.tabOrder.visible = b.insertGraphic.visible = true;
    b.stamp.enabled = design && in.hasStamp;

    b.enterDesign.visible = !design && DesignModeOffered(in.satz, in.nummer);
    // Not tied to design mode; the button is hidden there, so this setting only matters while it
    // is shown.
    b.enterDesign.enabled = !in.formulaEditing;

    for (ButtonState* s : {&b.preview, &b.print, &b.formula, &b.undo, &b.redo})
        s->visible = !design;
    b.preview.enabled = b.print.enabled = !design;
    // Formulas are offered on plain fields (stammNr 0), on user-added ones (-1), and on every
    // field of the satz 0, nummer 99 form.
    const bool formulaField =
        in.focusedStammNr == 0 || in.focusedStammNr == -1 || (in.satz == 0 && in.nummer == 99);
    b.formula.enabled = !design && in.fieldFocused && formulaField;
    b.undo.enabled = !design && !in.formulaEditing && in.canUndo;
    b.redo.enabled = !design && !in.formulaEditing && in.canRedo;

    b.database.visible = in.databaseAvailable && !design;
    b.database.enabled = in.databaseAvailable && !in.formulaEditing;

    const int k = in.focusedKind;
    // Field formatting is offered only for field kinds 1, 2, 9 and 10.
    b.fieldFormat.enabled = !design && in.fieldFocused && (k == 1 || k == 2 || k == 9 || k == 10);
    b.editMenu = !design;
    return b;
}

} // namespace plavoro
