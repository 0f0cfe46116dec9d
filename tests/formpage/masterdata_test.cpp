/*
 * Checks how values flow between a project's forms through master data. A definition with a master
 * number reads and writes the project's shared value while linked. CommitMasterData stores typed
 * text there and, only when the text changed, marks the project modified and records one undo
 * entry. ToggleStammLink, StoreFieldText and FieldText switch between the shared value and a
 * field's own value; references read another field and refuse stores; user fields use the page's
 * extra records. The formula context and the usage table kept per master number are covered too.
 */
#include "catalogue/feldpos.h"
#include "formfill/formcontext.h"
#include "formfill/masterdata.h"
#include "formula/evaluator.h"
#include "formula/numbersettings.h"
#include "project/projekt.h"

#include <gtest/gtest.h>

using namespace plavoro;

namespace {

// A project with two forms; each has one page with three value records.
std::unique_ptr<Projekt> TwoForms() {
    // Both forms come from one two-page spec; BuildForm gets form numbers 1 and 2, and position
    // records their order as 0 and 1.
    auto p = std::make_unique<Projekt>();
    FormSpec formSpec;
    formSpec.pages.resize(2);
    formSpec.pages[0].kinds = {0, 1, 0};
    formSpec.pages[0].marks = {0, 0, 0};
    formSpec.pages[1].kinds = {0};
    formSpec.pages[1].marks = {0};
    for (int i = 0; i < 2; ++i) {
        auto f = Projekt::BuildForm(0, i + 1, formSpec, "BAY", -13);
        f->position = static_cast<int16_t>(i);
        p->AppendForm(std::move(f));
    }
    return p;
}

// refSeite and refFeld default to -1; only the reference test sets them.
FeldDef Def(int page, int index, int stamm, int refSeite = -1, int refFeld = -1) {
    FeldDef d;
    d.seite = static_cast<int16_t>(page);
    d.wertIndex = static_cast<int16_t>(index);
    d.stammNr = static_cast<int16_t>(stamm);
    d.refSeite = static_cast<int16_t>(refSeite);
    d.refFeld = static_cast<int16_t>(refFeld);
    return d;
}

// Keeps every undo call so tests can check that exactly one edit is logged, or none at all.
struct Recorder : UndoRecorder {
    struct Entry {
        int control;
        std::string oldText, newText;
    };
    std::vector<Entry> entries;
    void RecordEdit(int control, const std::string& o, const std::string& n) override {
        entries.push_back({control, o, n});
    }
};

// changed is derived from the texts, so passing the same text twice models a commit where nothing
// was edited. Control 4 is what the undo entry must carry.
CommitInput Typed(const std::string& oldText, const std::string& newText) {
    CommitInput in;
    in.control = 4;
    in.changed = oldText != newText;
    in.oldText = oldText;
    in.newText = newText;
    return in;
}

} // namespace

TEST(MasterData, ValueTypedOnOneFormShowsOnTheOther) {
    auto p = TwoForms();
    // Definitions on different forms and value indices share master number 12, so both are linked
    // through one shared value.
    FieldBinding a = FieldBinding::ForDefinition(0, 0, Def(1, 1, 12));
    FieldBinding b = FieldBinding::ForDefinition(1, 0, Def(1, 3, 12));
    Recorder undo;
    EXPECT_TRUE(CommitMasterData(*p, a, Typed("", "Mustermann"), &undo));
    EXPECT_EQ(FieldText(*p, b), "Mustermann");
    EXPECT_EQ(p->StammValue(12), "Mustermann");
    // Linked fields keep no value of their own.
    EXPECT_EQ(p->FieldValue(0, 1, 0), "");
    EXPECT_TRUE(p->IsModified());
    ASSERT_EQ(undo.entries.size(), 1u);
    EXPECT_EQ(undo.entries[0].control, 4);
    EXPECT_EQ(undo.entries[0].newText, "Mustermann");

    // Clearing a linked field empties the master datum for every form.
    CommitMasterData(*p, b, Typed("Mustermann", ""), &undo);
    EXPECT_EQ(FieldText(*p, a), "");
    // An emptied master datum has length zero instead of keeping the old text.
    EXPECT_FALSE(p->Stamm(12)->Length());
}

TEST(MasterData, UnchangedCommitLeavesProjectUnmodified) {
    auto p = TwoForms();
    FieldBinding a = FieldBinding::ForDefinition(0, 0, Def(1, 1, 12));
    p->SetStammValue(12, "X");
    p->ClearModified();
    Recorder undo;
    // Old and new text are equal, so changed is false and neither the modified flag nor the undo
    // list moves.
    CommitMasterData(*p, a, Typed("X", "X"), &undo);
    EXPECT_FALSE(p->IsModified());
    EXPECT_TRUE(undo.entries.empty());
}

TEST(MasterData, FormulaFlagFollowsText) {
    auto p = TwoForms();
    FieldBinding a = FieldBinding::ForDefinition(0, 0, Def(1, 1, 5));
    // Text starting with := sets istFormel, and plain text clears it on the next commit. Passing
    // no undo recorder is accepted.
    CommitMasterData(*p, a, Typed("", ":=2*3"), nullptr);
    EXPECT_EQ(p->Stamm(5)->istFormel, 1);
    CommitMasterData(*p, a, Typed(":=2*3", "6"), nullptr);
    EXPECT_EQ(p->Stamm(5)->istFormel, 0);
}

TEST(MasterData, UnlinkedFieldKeepsItsOwnValue) {
    auto p = TwoForms();
    FieldBinding a = FieldBinding::ForDefinition(0, 0, Def(1, 1, 12));
    FieldBinding b = FieldBinding::ForDefinition(1, 0, Def(1, 1, 12));
    p->SetStammValue(12, "Master");
    // Unlinking returns the text the field now shows: its own value, empty because none was ever
    // stored.
    EXPECT_EQ(ToggleStammLink(*p, b), ""); // now its own (empty) value
    EXPECT_FALSE(MasterLinked(*p, b));
    EXPECT_TRUE(StoreFieldText(*p, b, "Eigen"));
    // The commit goes through a, which is still linked, so it changes master 12 but not b's own
    // value.
    CommitMasterData(*p, a, Typed("Master", "Neu"), nullptr);
    EXPECT_EQ(FieldText(*p, b), "Eigen");
    EXPECT_EQ(p->StammValue(12), "Neu");
    // Switching the link on shows the master datum again; nothing was copied.
    EXPECT_EQ(ToggleStammLink(*p, b), "Neu");
    // The own value stays stored while linked, ready for the next unlink.
    EXPECT_EQ(p->FieldValue(1, 1, 0), "Eigen");
}

TEST(MasterData, ReferenceShowsOtherFieldAndIgnoresStores) {
    auto p = TwoForms();
    p->SetFieldValue(0, 2, 0, "Seite zwei");
    // refSeite 2 and refFeld 1 turn the definition into a reference. It shows that field's text,
    // refuses a store, and leaves both that field and its own value slot untouched.
    FieldBinding ref = FieldBinding::ForDefinition(0, 0, Def(1, 3, 0, 2, 1));
    EXPECT_TRUE(ref.isReference());
    EXPECT_EQ(FieldText(*p, ref), "Seite zwei");
    EXPECT_FALSE(StoreFieldText(*p, ref, "anders"));
    EXPECT_EQ(p->FieldValue(0, 2, 0), "Seite zwei");
    EXPECT_EQ(p->FieldValue(0, 1, 2), "");
}

TEST(MasterData, UserFieldsUseTheExtraRecords) {
    auto p = TwoForms();
    FeldArray x;
    // AddExtraField appends to the page's extra list, and user-field index 0 then addresses that
    // record.
    x.feldMarke = -1;
    x.frei = 0;
    ASSERT_TRUE(p->FindForm(0)->Page(1)->AddExtraField(x));
    FieldBinding u = FieldBinding::ForUserField(0, 1, 0);
    EXPECT_TRUE(StoreFieldText(*p, u, "frei"));
    EXPECT_EQ(p->FindForm(0)->Page(1)->extra[0].wert, "frei");
    EXPECT_FALSE(MasterLinked(*p, u));
    // A record that does not exist is no crash.
    FieldBinding missing = FieldBinding::ForUserField(0, 1, 7);
    EXPECT_FALSE(StoreFieldText(*p, missing, "x"));
    EXPECT_EQ(FieldText(*p, missing), "");
}

TEST(FormulaContext, FieldsReadMasterDataWhileLinked) {
    auto p = TwoForms();
    PositionFormular pf;
    // Definition (1, 1) is linked to master 12 and (1, 2) has none, so the context reads 7 from
    // the master and 5 from the field's own value. Their product, 35, must appear in the output. A
    // field with no definition, such as (1, 9), yields no text at all.
    pf.Add(Def(1, 1, 12));
    pf.Add(Def(1, 2, 0));
    p->SetStammValue(12, "7");
    p->SetFieldValue(0, 1, 1, "5");
    p->SetFieldValue(0, 1, 2, ":=F1[1]*F1[2]");
    ProjektFormulaContext ctx(*p, 0, &pf);
    EXPECT_EQ(ctx.Field(1, 1).text.value_or("none"), "7");
    EXPECT_EQ(ctx.Field(1, 2).text.value_or("none"), "5");
    EXPECT_FALSE(ctx.Field(1, 9).text.has_value());
    EXPECT_EQ(ctx.Stamm(12).text.value_or("none"), "7");
    FormulaField self;
    self.page = 1;
    self.field = 3;
    std::string out;
    NumberSettings s;
    EXPECT_EQ(EvaluateFieldFormula(":=F1[1]*F1[2]", ctx, self, s, out), 1);
    EXPECT_NE(out.find("35"), std::string::npos) << out;
}

TEST(StammUsage, ListsTheFormsWhoseFieldsAreTooSmall) {
    auto p = TwoForms();
    // A third form that is a second copy of form 1.
    FormSpec one;
    one.pages.resize(1);
    one.pages[0].kinds = {0};
    one.pages[0].marks = {0};
    // The copy has form number 1 again, but position 2.
    auto copy = Projekt::BuildForm(0, 1, one, "BAY", -13);
    copy->position = 2;
    p->AppendForm(std::move(copy));

    // The arguments after the master number include the form number, page, field, width and
    // height. Form 1's field is 300 wide; form 2's field is first 100 and then 120 wide.
    ASSERT_TRUE(RecordStammUsage(*p, 12, 0, 1, 1, 1, 300, 14));
    ASSERT_TRUE(RecordStammUsage(*p, 12, 0, 2, 1, 3, 100, 14));
    // The same field again only updates its entry.
    ASSERT_TRUE(RecordStammUsage(*p, 12, 0, 2, 1, 3, 120, 14));
    EXPECT_EQ(p->Stamm(12)->nutzung.size(), 2u);
    // Master numbers 0 and 601 are refused.
    EXPECT_FALSE(RecordStammUsage(*p, 0, 0, 1, 1, 1, 300, 14));
    EXPECT_FALSE(RecordStammUsage(*p, 601, 0, 1, 1, 1, 300, 14));

    // Narrow fields are too small: form 2 (position 1) alone.
    auto narrow = [](const StammNutzung& u) { return u.w1 >= 200; };
    // Only the form-2 entry, at width 120, fails w1 >= 200, so only its position, 1, is listed.
    // Entries are kept per form number, so both copies of form 1 share the fitting entry.
    EXPECT_EQ(FormsNotFitting(*p, 12, narrow), (std::vector<int>{1}));
    EXPECT_EQ(p->Stamm(12)->nutzung[1].flag, 0);
    // Nothing fits: both copies of form 1 are named with form 2.
    auto none = [](const StammNutzung&) { return false; };
    // When every entry fails, each position whose form number has an entry is listed, in position
    // order.
    EXPECT_EQ(FormsNotFitting(*p, 12, none), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(StammNotFittingMessage(12, {0, 1, 2}), "Stammdatum: 12 in folgende Formulare 0 1 2 ");
    // A number no page has shown lists nothing.
    EXPECT_TRUE(FormsNotFitting(*p, 13, none).empty());
}

TEST(StammUsage, TableHoldsFiveHundredFields) {
    auto p = TwoForms();
    for (int i = 0; i < 500; ++i)
        ASSERT_TRUE(RecordStammUsage(*p, 7, 0, 1, 1 + i / 100, i % 100 + 1, 100, 14));
    // 500 fields over pages 1 to 5 fill the table. A new field on form 2 is then refused, while an
    // update to an existing entry still succeeds. The size check holds only if kMaxStammUsage is
    // 500.
    EXPECT_FALSE(RecordStammUsage(*p, 7, 0, 2, 1, 1, 100, 14));
    EXPECT_TRUE(RecordStammUsage(*p, 7, 0, 1, 1, 1, 90, 14));
    EXPECT_EQ(p->Stamm(7)->nutzung.size(), kMaxStammUsage);
}
