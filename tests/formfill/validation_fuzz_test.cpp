/*
 * Feeds texts mutated from a small corpus to CheckFieldFormat under twelve kind codes and input
 * limits from 6 to 11. It asserts that a refused text is left exactly as typed, and that an
 * accepted, possibly rewritten text passes again without further change. For numeric kinds the
 * accepted text must also format through NumberDisplayText with code 0, 6 or 7.
 */
#include "common/fuzz.h"
#include "formfill/fieldkinds.h"
#include "formfill/validation.h"
#include "formula/numbersettings.h"

#include <gtest/gtest.h>

namespace plavoro {
namespace {

// Typed texts of every kind: the checks never crash, and what they accept
// and rewrite is accepted again unchanged.
TEST(ValidationFuzz, ChecksAreStableOnTheirOwnOutput) {
    const std::vector<std::string> corpus = {"1.234,50",          "-5", "29.02.2004",    "1.1.05",
                                             "31.12.99999999999", "X",  "Text\r\nZeile", "12 34"};
    const NumberSettings s;
    const SimpleDate today{13, 12, 2026};
    int n = 0;
    test::RunFuzz(corpus, 2000, [&](const std::string& typed) {
        // n steps kind through 0 to 11 and limit through 6 to 11 together; for example n = 7 gives
        // kind 7 and limit 7, and n = 13 gives kind 1 and limit 7.
        int kind = n % 12;
        int limit = 6 + n % 6;
        ++n;
        std::string text = typed;
        bool ok = CheckFieldFormat(text, kind, limit, s, today);
        if (!ok) {
            // A refused text must come back as typed, so callers can keep showing what the user
            // entered.
            ASSERT_EQ(text, typed);
            return;
        }
        std::string again = text;
        ASSERT_TRUE(CheckFieldFormat(again, kind, limit, s, today)) << typed << " -> " << text;
        ASSERT_EQ(again, text) << typed;
        if (IsNumericKind(kind)) {
            int code = -1;
            NumberDisplayText(text, kind, "", s, &code);
            ASSERT_TRUE(code == 0 || code == 6 || code == 7) << typed;
        }
    });
}

} // namespace
} // namespace plavoro
