#pragma once
// The options of an imported PDF form's radio group (and the widgets of a
// box with several on-states) are one field in the authority's PDF: only
// one of them can be on.
#include <utility>
#include <vector>

namespace plavoro {

class Projekt;

// After the option at (`page`, `wertIndex`) of the form at `formPos` was
// ticked: clears the other options of its group. Returns the (page, value
// index) of every option cleared; empty for fields of other forms.
std::vector<std::pair<int, int>> ClearOtherPdfOptions(Projekt& p, int formPos, int page,
                                                      int wertIndex);

} // namespace plavoro
