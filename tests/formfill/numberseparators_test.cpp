// Numbers keep their meaning: a group separator must stand before exactly
// three digits, and a changed pair of separators rewrites typed numbers.
#include "formfill/fieldkinds.h"
#include "formfill/validation.h"
#include "formula/numbersettings.h"

#include <gtest/gtest.h>

namespace plavoro {
namespace {

TEST(NumberGroups, SeparatorStandsBeforeThreeDigits) {
    struct {
        const char* text;
        char dez, tau;
        bool decimal, whole;
    } cases[] = {
        {"180,5", '.', ',', false, false}, // would read as 1805
        {"180.5", '.', ',', true, false},        {"1,805", '.', ',', true, true},
        {"1,805.5", '.', ',', true, false},      {"1,8050", '.', ',', false, false},
        {"1.234.567,89", ',', '.', true, false}, {"1.23", ',', '.', false, false},
        {"12.3456", ',', '.', false, false},     {"1.234 ", ',', '.', true, true},
        {"1.234", ',', '.', true, true},
    };
    const SimpleDate today{13, 12, 2026};
    for (const auto& c : cases) {
        NumberSettings s;
        s.dezimal = c.dez;
        s.tausend = c.tau;
        std::string t = c.text;
        EXPECT_EQ(CheckFieldFormat(t, feldart::Zahl, 20, s, today), c.decimal) << c.text;
        t = c.text;
        EXPECT_EQ(CheckFieldFormat(t, feldart::Ganzzahl, 20, s, today), c.whole) << c.text;
        // The message keeps the user in the field.
        std::string msg;
        t = c.text;
        EXPECT_EQ(CheckLeaveField(t, feldart::Zahl, 20, false, false, s, today, &msg), c.decimal);
        EXPECT_EQ(msg.empty(), c.decimal) << c.text;
    }
}

TEST(NumberGroups, ConvertsBetweenSeparatorPairs) {
    struct {
        const char* text;
        bool decimal;
        const char* out; // nullptr: left alone
    } cases[] = {
        {"612,5", true, "612.5"},
        {"1.234,50", true, "1,234.50"},
        {"1.234", false, "1,234"},
        {"17", true, nullptr},
        {"abc", true, nullptr},
        {"", true, nullptr},
        {"-1.000.000,01", true, "-1,000,000.01"},
    };
    for (const auto& c : cases) {
        auto r = ConvertNumberSeparators(c.text, c.decimal, ',', '.', '.', ',');
        if (c.out) {
            ASSERT_TRUE(r.has_value()) << c.text;
            EXPECT_EQ(*r, c.out) << c.text;
        } else {
            EXPECT_FALSE(r.has_value()) << c.text;
        }
    }
}

} // namespace
} // namespace plavoro
