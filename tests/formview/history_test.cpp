// The input history: recording, undo and redo, and the cut of the redo branch.
#include "formview/inputhistory.h"

#include <gtest/gtest.h>

#include <vector>

using namespace plavoro;

namespace {

// Collects each entry's newText in order, anchor first, so a test can compare the whole list at
// once.
std::vector<std::string> NewTexts(const TFRHistory& h) {
    std::vector<std::string> out;
    for (const auto& e : h.entries())
        out.push_back(e.newText);
    return out;
}

// Three edits of the same field: "" -> "a" -> "ab" -> "abc".
TFRHistory ThreeEdits() {
    TFRHistory h;
    h.RecordChange(1, 3, "", "a");
    h.RecordChange(1, 3, "a", "ab");
    // The third edit is on another page and field, so undo and redo must report each step's own
    // page and field.
    h.RecordChange(2, 1, "x", "y");
    return h;
}

} // namespace

// A new history already holds the anchor at index 0, and neither undo nor redo can step onto it.
TEST(InputHistory, FreshHistoryHoldsOnlyTheAnchorAndOffersNothing) {
    TFRHistory h;
    ASSERT_EQ(h.entries().size(), 1u);
    EXPECT_EQ(h.first().oldText, "Anker");
    EXPECT_EQ(h.first().newText, "Ende");
    EXPECT_EQ(h.first().page, -1);
    EXPECT_EQ(h.first().field, -1);
    EXPECT_FALSE(h.CanUndo());
    EXPECT_FALSE(h.CanRedo());
    // The anchor is never applied.
    EXPECT_FALSE(h.Undo().has_value());
    EXPECT_FALSE(h.Redo().has_value());
    EXPECT_EQ(h.currentIndex(), 0u);
}

TEST(InputHistory, ThreeUndosGiveTheOldTextsThenRedosTheNewOnes) {
    TFRHistory h = ThreeEdits();
    EXPECT_TRUE(h.CanUndo());
    EXPECT_FALSE(h.CanRedo());

    struct Step {
        int page, field;
        const char* text;
    };
    // Undo walks from the newest entry back and returns each entry's oldText with its page and
    // field.
    const Step undo[] = {{2, 1, "x"}, {1, 3, "a"}, {1, 3, ""}};
    for (const Step& s : undo) {
        auto a = h.Undo();
        ASSERT_TRUE(a.has_value());
        EXPECT_EQ(a->page, s.page);
        EXPECT_EQ(a->field, s.field);
        EXPECT_EQ(a->text, s.text);
        EXPECT_TRUE(h.CanRedo());
    }
    EXPECT_FALSE(h.CanUndo());
    EXPECT_FALSE(h.Undo().has_value());

    // Redo walks forward again and returns newText.
    const Step redo[] = {{1, 3, "a"}, {1, 3, "ab"}, {2, 1, "y"}};
    for (const Step& s : redo) {
        auto a = h.Redo();
        ASSERT_TRUE(a.has_value());
        EXPECT_EQ(a->page, s.page);
        EXPECT_EQ(a->field, s.field);
        EXPECT_EQ(a->text, s.text);
        EXPECT_TRUE(h.CanUndo());
    }
    EXPECT_FALSE(h.CanRedo());
    EXPECT_FALSE(h.Redo().has_value());
    // The index counts the anchor, so three redone edits leave it at 3.
    EXPECT_EQ(h.currentIndex(), 3u);
}

TEST(InputHistory, NewEditAfterUndoDiscardsTheRedoBranch) {
    TFRHistory h = ThreeEdits();
    // After one undo the "y" edit is the only redo step, and the new record drops it.
    ASSERT_TRUE(h.Undo().has_value());
    h.RecordChange(1, 5, "old", "E4");
    EXPECT_FALSE(h.CanRedo());
    EXPECT_EQ(NewTexts(h), (std::vector<std::string>{"Ende", "a", "ab", "E4"}));
    EXPECT_EQ(h.current().newText, "E4");
    // Undo now walks back over E4 to E2, never to the discarded E3.
    EXPECT_EQ(h.Undo()->text, "old");
    EXPECT_EQ(h.Undo()->text, "a");
}

TEST(InputHistory, EditAfterUndoingEverythingRestartsAtTheAnchor) {
    TFRHistory h = ThreeEdits();
    // Undo until nothing is returned, which leaves the history at the anchor.
    while (h.Undo()) {
    }
    h.RecordChange(3, 1, "p", "q");
    // Every earlier edit lies beyond the current index and is dropped, leaving the anchor and the
    // new edit.
    EXPECT_EQ(NewTexts(h), (std::vector<std::string>{"Ende", "q"}));
    EXPECT_TRUE(h.CanUndo());
    EXPECT_FALSE(h.CanRedo());
}
