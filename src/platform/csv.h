#pragma once
// Delimited text (CSV) as spreadsheets and mdb-export write it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plavoro {

// Splits `text` into rows of fields at `sep`: a field that opens with a
// double quote may hold the separator, line breaks and doubled quotes; "\r\n"
// ends a line as "\n" does. At most `maxRows` rows are read; fields past
// `maxFields` in a row are dropped.
std::vector<std::vector<std::string>> SplitDelimited(std::string_view text, char sep,
                                                     size_t maxRows = SIZE_MAX,
                                                     size_t maxFields = SIZE_MAX);

} // namespace plavoro
