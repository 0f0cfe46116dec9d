// Rules of the form view that need no window.
#include "formfill/masterdata.h"
#include "formview/viewlogic.h"

#include <gtest/gtest.h>

using namespace plavoro;

// Only text that starts with ":=" counts as a formula, and the bar shows what follows the marker;
// ":=" alone gives an empty bar, and "a:=b" gives nothing because its marker is not at the start.
TEST(FormulaBar, BarTextFromFieldText) {
    struct Case {
        const char* field;
        const char* bar;
    } cases[] = {
        {":=F1[2]*2", "F1[2]*2"}, {":=", ""}, {":", ""}, {"", ""}, {"12,5", ""}, {"a:=b", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormulaBarText(c.field), c.bar) << c.field;
}

// FieldTextFromBar puts ":=" back in front of non-empty text, while an empty bar yields an empty
// field rather than a bare marker; the last check shows the round trip keeps inner spaces.
TEST(FormulaBar, EmptyBarEmptiesTheField) {
    EXPECT_EQ(FieldTextFromBar(""), "");
    EXPECT_EQ(FieldTextFromBar("F1[2]*2"), ":=F1[2]*2");
    EXPECT_EQ(FieldTextFromBar(FormulaBarText(":=S3 +1")), ":=S3 +1");
}

// Every name ends with a space; a master number takes precedence over page and value index, so the
// same binding reads "S12 " instead of "F1[2] ".
TEST(FormulaBar, ReferenceNamesOfFieldKinds) {
    FieldBinding defined;
    defined.page = 1;
    defined.wertIndex = 2;
    defined.defIndex = 4;
    EXPECT_EQ(ReferenceNameFor(defined), "F1[2] ");
    FieldBinding master = defined;
    master.stammNr = 12;
    EXPECT_EQ(ReferenceNameFor(master), "S12 ");
    FieldBinding added = FieldBinding::ForUserField(0, 3, 0);
    EXPECT_EQ(ReferenceNameFor(added), "X3[1] ");
}

// A second name appears only when a field has two: a master field shows its page and value index,
// a reference field shows its target from refSeite and refFeld, and plain or user fields give "".
TEST(StatusBar, SecondNameOfMasterAndReferenceFields) {
    FieldBinding plain;
    plain.defIndex = 0;
    plain.page = 2;
    plain.wertIndex = 5;
    EXPECT_EQ(SecondNameFor(plain), "");
    FieldBinding master = plain;
    master.stammNr = 12;
    EXPECT_EQ(SecondNameFor(master), "F2[5] ");
    FieldBinding reference = plain;
    reference.refSeite = 1;
    reference.refFeld = 3;
    EXPECT_EQ(SecondNameFor(reference), "F1[3] ");
    EXPECT_EQ(SecondNameFor(FieldBinding::ForUserField(0, 3, 0)), "");
}

// Pages 1 to 9 get digit accelerators and 10 to 35 get letters A to Z (10 → A, 20 → K, 35 → Z);
// from 36 on there is none. The caption pads the number to two characters, and the name pads it to
// two digits.
TEST(PageMenu, CaptionsAndNames) {
    struct Case {
        int page;
        const char* caption;
        const char* name;
    } cases[] = {
        {1, "&1 Seite  1", "Seite01"},  {9, "&9 Seite  9", "Seite09"},
        {10, "&A Seite 10", "Seite10"}, {11, "&B Seite 11", "Seite11"},
        {12, "&C Seite 12", "Seite12"}, {20, "&K Seite 20", "Seite20"},
        {25, "&P Seite 25", "Seite25"}, {35, "&Z Seite 35", "Seite35"},
        {36, "Seite 36", "Seite36"},    {99, "Seite 99", "Seite99"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PageMenuCaption(c.page), c.caption);
        EXPECT_EQ(PageMenuName(c.page), c.name);
    }
    EXPECT_EQ(PagePanelText(2, 12), "Seite 2 von 12");
}

// Up to 24 characters pass unchanged; at 25 the text is cut to 24 and " ..." is appended.
TEST(StatusBar, TextPreviewCutsAfter24Characters) {
    EXPECT_EQ(TextPreview(""), "");
    EXPECT_EQ(TextPreview(std::string(24, 'x')), std::string(24, 'x'));
    EXPECT_EQ(TextPreview(std::string(25, 'x')), std::string(24, 'x') + " ...");
}

TEST(Help, ContextAndPaths) {
    EXPECT_EQ(ViewHelpContext("BLN", 5), 517);
    EXPECT_EQ(ViewHelpContext("BAY", 1), 257);
    EXPECT_EQ(ViewHelpContext("THU", 0), 16 * 256);
    EXPECT_EQ(ViewHelpContext("A01", 7), 7);
    EXPECT_EQ(HelpPagePath(HelpPage::FormNotes, "BAY", 5), "/hilfe/formular/F05BAY");
    EXPECT_EQ(HelpPagePath(HelpPage::FormNotes, "BAY", 12), "/hilfe/formular/F12BAY");
    EXPECT_EQ(HelpPagePath(HelpPage::StateLaw, "NRW", 1), "/lbo-NRW");
    EXPECT_EQ(HelpPagePath(HelpPage::SetNotes, "NRW", 1), "/hinweise-NRW");
    EXPECT_EQ(HelpPagePath(HelpPage::Contents, "NRW", 1), "/hilfe/");
    EXPECT_EQ(HelpPageUrl("", "/hilfe/"), "");
    EXPECT_EQ(HelpPageUrl("www.example.org/", "/baugb"), "http://www.example.org/baugb");
    EXPECT_EQ(HelpPageUrl("https://h.example", "/baunvo"), "https://h.example/baunvo");
}

// One page hides all four buttons; two pages show only previous and next; three or more also show
// first and last. First and previous are enabled after page 1, and next and last before the final
// page.
TEST(ViewButtons, PageButtonsByPageCount) {
    struct Case {
        int page, count;
        bool firstVis, prevVis, prevOn, nextOn;
    } cases[] = {
        {1, 1, false, false, false, false}, {1, 2, false, true, false, true},
        {2, 2, false, true, true, false},   {1, 3, true, true, false, true},
        {2, 3, true, true, true, true},     {12, 12, true, true, true, false},
    };
    for (const Case& c : cases) {
        ViewStateInput in;
        in.page = c.page;
        in.pageCount = c.count;
        ViewButtons b = ComputeViewButtons(in);
        EXPECT_EQ(b.first.visible, c.firstVis) << c.page << "/" << c.count;
        EXPECT_EQ(b.last.visible, c.firstVis);
        EXPECT_EQ(b.previous.visible, c.prevVis);
        EXPECT_EQ(b.next.visible, c.prevVis);
        EXPECT_EQ(b.previous.enabled, c.prevOn);
        EXPECT_EQ(b.first.enabled, c.prevOn);
        EXPECT_EQ(b.next.enabled, c.nextOn);
        EXPECT_EQ(b.last.enabled, c.nextOn);
    }
}

// Design mode swaps the editing tools (undo, redo, preview, print, formula, database,
// enter-design) for the design tools; stamp and all-original-positions also need hasStamp and
// movedElements, and the edit menu exists only outside design mode.
TEST(ViewButtons, DesignModeSwapsTheToolSets) {
    ViewStateInput in;
    in.canUndo = in.canRedo = true;
    in.fieldFocused = true;
    in.databaseAvailable = true;
    ViewButtons normal = ComputeViewButtons(in);
    EXPECT_TRUE(normal.undo.enabled && normal.redo.enabled && normal.formula.enabled);
    EXPECT_TRUE(normal.database.visible);
    EXPECT_FALSE(normal.drawing.visible || normal.leaveDesign.visible || normal.ruler.visible);
    EXPECT_FALSE(normal.insertField.enabled);
    EXPECT_TRUE(normal.editMenu);

    in.designMode = true;
    ViewButtons design = ComputeViewButtons(in);
    EXPECT_FALSE(design.undo.visible || design.undo.enabled);
    EXPECT_FALSE(design.redo.visible || design.redo.enabled);
    EXPECT_FALSE(design.preview.visible || design.print.visible || design.formula.visible);
    EXPECT_FALSE(design.database.visible);
    EXPECT_FALSE(design.enterDesign.visible);
    EXPECT_TRUE(design.drawing.visible && design.leaveDesign.visible && design.ruler.visible);
    EXPECT_TRUE(design.insertField.enabled && design.tabOrder.enabled);
    EXPECT_FALSE(design.stamp.enabled); // no stamp picture
    EXPECT_FALSE(design.allOrgPositions.enabled);
    EXPECT_FALSE(design.editMenu);
    in.hasStamp = in.movedElements = true;
    design = ComputeViewButtons(in);
    EXPECT_TRUE(design.stamp.enabled && design.allOrgPositions.enabled);
}

// The formula button needs a focused field; a master number blocks it, except on satz 0 number 99,
// and -1 means no master number. While a formula is being edited, enter-design is disabled; in
// satz 8, numbers 1, 2, 28 and 39 hide it, while number 3 there and form 1 of satz 0 show it.
TEST(ViewButtons, FormulaAndDesignRules) {
    ViewStateInput in;
    in.fieldFocused = true;
    in.focusedStammNr = 12;
    EXPECT_FALSE(ComputeViewButtons(in).formula.enabled);
    in.satz = 0;
    in.nummer = 99; // the master-data form takes formulas in its master fields
    EXPECT_TRUE(ComputeViewButtons(in).formula.enabled);
    in.nummer = 1;
    in.focusedStammNr = -1;
    EXPECT_TRUE(ComputeViewButtons(in).formula.enabled);
    in.fieldFocused = false;
    EXPECT_FALSE(ComputeViewButtons(in).formula.enabled);

    in.formulaEditing = true;
    EXPECT_FALSE(ComputeViewButtons(in).enterDesign.enabled);

    for (int nr : {1, 2, 28, 39}) {
        in.satz = 8;
        // The loop variable is int, while nummer is narrowed to int16_t.
        in.nummer = static_cast<int16_t>(nr);
        EXPECT_FALSE(ComputeViewButtons(in).enterDesign.visible) << nr;
    }
    in.nummer = 3;
    EXPECT_TRUE(ComputeViewButtons(in).enterDesign.visible);
    in.satz = 0;
    in.nummer = 1;
    EXPECT_TRUE(ComputeViewButtons(in).enterDesign.visible);
}

// Of kinds 0 to 11, only 1, 2, 9 and 10 enable the field format button, and only with a field
// focused.
TEST(ViewButtons, FieldFormatOnlyForNumberKinds) {
    ViewStateInput in;
    in.fieldFocused = true;
    for (int k = 0; k <= 11; ++k) {
        in.focusedKind = k;
        bool number = k == 1 || k == 2 || k == 9 || k == 10;
        EXPECT_EQ(ComputeViewButtons(in).fieldFormat.enabled, number) << k;
    }
}

// With all other inputs at their defaults, save is enabled exactly when modified is set.
TEST(ViewButtons, SaveFollowsTheModifiedFlag) {
    ViewStateInput in;
    EXPECT_FALSE(ComputeViewButtons(in).save.enabled);
    in.modified = true;
    EXPECT_TRUE(ComputeViewButtons(in).save.enabled);
}
