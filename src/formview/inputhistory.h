#pragma once
// The input history of an open form: every committed change of a field's
// text, so the user can step back ("undo") and forward again ("reundo").
// The list starts with an anchor that stands for the state before any change
// and is never applied.
#include <list>
#include <optional>
#include <string>

namespace plavoro {

// One committed change.
struct TFRHistoryEntry {
    int page = -1;  // 1-based page of the form
    int field = -1; // 1-based position of the field's control on the page
    std::string oldText;
    std::string newText;
};

// What undo or redo asks the page to show.
struct HistoryApply {
    int page = 0;
    int field = 0;
    std::string text;
};

class TFRHistory {
public:
    TFRHistory();

    // A new change after an undo discards everything after the current entry.
    void RecordChange(int page, int field, std::string oldText, std::string newText);
    // The change to apply, or nothing when only the anchor is current.
    std::optional<HistoryApply> Undo();
    std::optional<HistoryApply> Redo();

    bool CanUndo() const { return current_ != entries_.begin(); }
    bool CanRedo() const { return std::next(current_) != entries_.end(); }

    // The anchor first, then the changes in order.
    const std::list<TFRHistoryEntry>& entries() const { return entries_; }
    const TFRHistoryEntry& first() const { return entries_.front(); }
    const TFRHistoryEntry& current() const { return *current_; }
    // 0 for the anchor.
    size_t currentIndex() const;

private:
    std::list<TFRHistoryEntry> entries_;
    std::list<TFRHistoryEntry>::iterator current_;
};

} // namespace plavoro
