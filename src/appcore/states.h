#pragma once
// The fixed table of federal states and general form sets, in the order the
// program offers them. Names are CP1252 bytes.
#include <span>
#include <string>
#include <string_view>

namespace plavoro {

struct StateEntry {
    const char* code; // at most 3 characters
    const char* name;
};

// The table in its fixed order; room for 30 entries, it ends at the first empty code.
inline constexpr size_t kStateTableCapacity = 30;
std::span<const StateEntry> StateTable();

// 1 for BAY up to 16 for THU; 0 when the code is no state.
int StateIndex(std::string_view code);
// The name of a code (state or set), or empty.
std::string StateName(std::string_view code);
bool IsStateCode(std::string_view code);
// "A%02i" for a general set number.
std::string SetCode(int set);

} // namespace plavoro
