/*
 * Splits delimited text in one pass: quoted is true inside quotes, wasQuoted marks a field that
 * opened with a quote, and put() closes the current field.
 */
#include "platform/csv.h"

namespace plavoro {

std::vector<std::vector<std::string>> SplitDelimited(std::string_view text, char sep,
                                                     size_t maxRows, size_t maxFields) {
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false, wasQuoted = false;
    auto put = [&] {
        if (rows.back().size() < maxFields)
            rows.back().push_back(std::move(field));
        field.clear();
        wasQuoted = false;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field.push_back('"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field.push_back(c);
            }
            continue;
        }
        // A quote opens quoting only at the start of a field; a quote later in an unquoted field
        // is kept as text.
        if (c == '"' && field.empty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == sep) {
            put();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        } else if (c == '\n') {
            put();
            // With maxRows 2, the second line break returns after two rows, and the rest of the
            // text is never read.
            if (rows.size() >= maxRows)
                return rows;
            rows.emplace_back();
        } else {
            field.push_back(c);
        }
    }
    // A last line with no break is closed here. Text that ends in a break leaves an empty row,
    // which is popped, and empty text gives no rows.
    if (!field.empty() || wasQuoted || !rows.back().empty())
        put();
    if (rows.back().empty())
        rows.pop_back();
    return rows;
}

} // namespace plavoro
