/*
 * Keeps a linear undo list in a std::list whose first entry is an anchor that is never applied.
 * current_ marks the last applied change: Undo returns its old text and steps left, Redo steps
 * right and returns the new text.
 */
#include "formview/inputhistory.h"

#include <iterator>

namespace plavoro {

TFRHistory::TFRHistory() {
    entries_.push_back(TFRHistoryEntry{-1, -1, "Anker", "Ende"});
    current_ = entries_.begin();
}

void TFRHistory::RecordChange(int page, int field, std::string oldText, std::string newText) {
    // Drops every undone change after current_, so redo can no longer reach them.
    entries_.erase(std::next(current_), entries_.end());
    entries_.push_back(TFRHistoryEntry{page, field, std::move(oldText), std::move(newText)});
    current_ = std::prev(entries_.end());
}

std::optional<HistoryApply> TFRHistory::Undo() {
    if (!CanUndo())
        return std::nullopt;
    HistoryApply a{current_->page, current_->field, current_->oldText};
    // Stops at the anchor at worst, because CanUndo refused when current_ was already there.
    --current_;
    return a;
}

std::optional<HistoryApply> TFRHistory::Redo() {
    if (!CanRedo())
        return std::nullopt;
    ++current_;
    return HistoryApply{current_->page, current_->field, current_->newText};
}

size_t TFRHistory::currentIndex() const {
    return static_cast<size_t>(
        std::distance(entries_.begin(), std::list<TFRHistoryEntry>::const_iterator(current_)));
}

} // namespace plavoro
