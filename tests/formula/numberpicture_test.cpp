/*
 * Checks the number-picture formatter, the picture checker, the default pictures, the fixed-width
 * writer and the leading-number reader against fixed expectations. Each table row passes a value,
 * a picture and the field's current text to FormatNumberPicture with fresh NumberSettings, then
 * compares the text left in the field and the returned code. One test puts the process in a locale
 * with a decimal comma and confirms that the formats still write their own separators. That test
 * restores the previous locale before it ends.
 */
#include "formula/numberpicture.h"
#include "formula/numbertext.h"

#include "common/testutil.h"
#include "formula/numbersettings.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace plavoro {
namespace {

// One row: the value, the picture, the text in the field before the call, the nullen setting, the
// text expected afterwards and the expected return code.
struct PictureCase {
    double value;
    const char* picture;
    const char* fieldText;
    bool nullen;
    const char* expect;
    int code;
};

TEST(NumberPicture, Table) {
    // In these rows code 0 means the text was written and 6 keeps the picture's layout with each
    // digit as "#". Code 7 writes a fixed text instead, and codes 1 to 5 write "#Format" with the
    // code. For example, "-zz.zzz.zz9,99" holds eight integer digits, so 123456789 gives code 6.
    const PictureCase cases[] = {
        {1234.5, "-zz.zzz.zz9,99", "", false, "1.234,50", 0},
        {-0.5, "-zz.zzz.zz9,99", "", false, "-0,50", 0},
        {0, "-zz.zzz.zz9,99", "", false, "", 0},
        {0, "-zz.zzz.zz9,99", "", true, "0,00", 0},
        // A zero that stands in the field is shown when the picture ends in "9".
        {0, "-zz.zzz.zz9,99", "0", false, "0,00", 0},
        {0, "-zz.zzz.zz9,99R", "0", false, "0,00", 0},
        {0, "-zzz", "0", false, "", 0},
        {5000000, "-zz.zzz.zz9,99", "", false, "5.000.000,00", 0},
        {1234567.891, "-z.zzz.zzz.zz9,99", "", false, "1.234.567,89", 0},
        {-1234567.891, "-z.zzz.zzz.zz9,99", "", false, "-1.234.567,89", 0},
        {0.5, "zz.zz9,99", "", false, "0,50", 0},
        {1050, "z.zz9", "", false, "1.050", 0},
        {7, "999", "", false, "007", 0},
        {1.5, "+9,99", "", false, "+1,50", 0},
        {-1.5, "+9,99", "", false, "-1,50", 0},
        {-1.5, "9,99-", "", false, "1,50-", 0},
        {1.5, "9,99-", "", false, "1,50", 0},
        // Without "r" the digits beyond the picture are cut off, with it rounded.
        {1.999, "9,99", "", false, "1,99", 0},
        {1.999, "9,99r", "", false, "2,00", 0},
        {-1.999, "9,99R-", "", false, "2,00-", 0},
        {2.5, "9", "", false, "2", 0},
        {2.5, "9R", "", false, "3", 0},
        {12.3, "{9}9,9 ", "", false, "12,3", 0},
        // Too large for the picture: the picture with its digits as "#".
        {123456789, "-zz.zzz.zz9,99", "", false, "-##.###.###,##", 6},
        {10000000000.0, "-z.zzz.zzz.zz9,99", "", false, "-#.###.###.###,##", 6},
        {100000000000.0, "-zz.zzz.zz9,99", "", false,
         "#\xDC"
         "berlauf",
         7},
        {10000000001.0, "-z.zzz.zzz.zz9", "", false,
         "#\xDC"
         "berlauf",
         7},
        {-20000000000.0, "-z.zzz.zzz.zz9,99", "", false, "-#.###.###.###,##", 6},
        {-1e300, "-z.zzz.zzz.zz9,99", "", false, "-#.###.###.###,##", 6},
        {1, "zz.zzz.zzz.zz9", "", false, "#Format 4", 4},
        {1, "9,999999999", "", false, "#Format 5", 5},
        {1, "9,z9", "", false, "#Format 2", 2},
        {1, "9,9,9", "", false, "#Format 1", 1},
        {1, "9.,9", "", false, "#Format 1", 1},
        {1, "99x", "", false, "#Format 1", 1},
        {1, "9,9.9", "", false, "#Format 3", 3},
        {1, "9..999", "", false, "#Format 3", 3},
        // Errors of the picture come before the zero rule, its size after it.
        {0, "9..9", "", false, "#Format 3", 3},
        {0, "zz.zzz.zzz.zz9", "", false, "", 0},
    };
    // Every row starts from default settings with only nullen changed, so no row's settings carry
    // into the next.
    for (const auto& c : cases) {
        NumberSettings s;
        s.nullen = c.nullen;
        std::string text = c.fieldText;
        int code = FormatNumberPicture(c.value, c.picture, text, s);
        EXPECT_EQ(text, c.expect) << c.value << " " << c.picture;
        EXPECT_EQ(code, c.code) << c.value << " " << c.picture;
    }
}

// The picture always uses "." and ","; the output takes the characters from the settings, so
// 1234567.5 becomes 1'234'567.50.
TEST(NumberPicture, SeparatorsComeFromSettings) {
    NumberSettings s;
    s.dezimal = '.';
    s.tausend = '\'';
    std::string text;
    EXPECT_EQ(FormatNumberPicture(1234567.5, "-z.zzz.zz9,99", text, s), 0);
    EXPECT_EQ(text, "1'234'567.50");
}

// Here "9,z" gives 2, the same code as "9,z9" in the table. With runden set, 1 and 9 give the
// default picture with R, 2 and 10 give it without decimals, a given picture stays as it is, and 0
// gives empty text.
TEST(NumberPicture, CheckPictureAndDisplayPicture) {
    EXPECT_EQ(CheckPicture("-z.zzz.zzz.zz9,99"), 0);
    EXPECT_EQ(CheckPicture("9,z"), 2);
    EXPECT_EQ(CheckPicture("zzzzzzzzzz9"), 4);
    NumberSettings s;
    s.runden = true;
    EXPECT_EQ(DisplayPicture(1, "", s), "-z.zzz.zzz.zz9,99R");
    EXPECT_EQ(DisplayPicture(9, "", s), "-z.zzz.zzz.zz9,99R");
    EXPECT_EQ(DisplayPicture(2, "", s), "-z.zzz.zzz.zz9");
    EXPECT_EQ(DisplayPicture(10, "", s), "-z.zzz.zzz.zz9");
    EXPECT_EQ(DisplayPicture(1, "99", s), "99");
    EXPECT_EQ(DisplayPicture(0, "", s), "");
}

// Switches LC_NUMERIC to a German locale (decimal comma), compiling one into
// a temporary folder when the system has none; false when that is impossible.
bool UseGermanNumbers(const test::TempDir& dir) {
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        return true;
    // localedef builds the locale in the temporary folder; a non-zero exit makes the caller skip
    // the test.
    int rc = test::RunProgram("/usr/bin/localedef",
                              {"-i", "de_DE", "-f", "UTF-8", dir.file("de_DE.UTF-8")});
    if (rc != 0)
        return false;
    // LOCPATH points setlocale at the temporary folder only for this call; the loaded locale stays
    // in force after it is unset.
    setenv("LOCPATH", dir.path().c_str(), 1);
    bool ok = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    unsetenv("LOCPATH");
    return ok;
}

TEST(NumberText, FixedFormatsIgnoreTheProcessLocale) {
    // The name is copied at once, because the next setlocale call may overwrite the text the
    // returned pointer refers to.
    std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    test::TempDir dir;
    if (!UseGermanNumbers(dir))
        GTEST_SKIP() << "no German locale available";
    char probe[32];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5"); // the locale is really in force
    // These expectations hold only if the output does not follow the process locale's decimal
    // comma.
    EXPECT_EQ(FormatFixed(1234.5, 18, 9), "    1234.500000000");
    EXPECT_EQ(FormatFixed(-0.25, 20, 8, true, true), "-0000000000.25000000");
    EXPECT_DOUBLE_EQ(ReadLeadingNumber("  12.5abc"), 12.5);
    std::string text;
    NumberSettings s;
    FormatNumberPicture(1234.5, "-zz.zzz.zz9,99", text, s);
    EXPECT_EQ(text, "1.234,50");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(NumberText, FixedFormats) {
    // The width is a minimum: "1234.500000000" has 14 characters and is padded with four spaces to
    // 18.
    EXPECT_EQ(FormatFixed(1234.5, 18, 9), "    1234.500000000");
    EXPECT_EQ(FormatFixed(-0.25, 20, 8, true, true), "-0000000000.25000000");
    EXPECT_EQ(FormatFixed(3, 20, 8, true, true), "+0000000003.00000000");
    EXPECT_EQ(FormatFixed(-0.0, 18, 9), "      -0.000000000");
    // 1e20 gives 31 characters, more than the width of 18, and nothing is cut.
    EXPECT_EQ(FormatFixed(1e20, 18, 9), "100000000000000000000.000000000");
}

TEST(NumberText, ReadLeadingNumberLikeStrtod) {
    struct {
        const char* text;
        double value;
        size_t used;
    } cases[] = {
        {"12", 12, 2},    {" -3.5x", -3.5, 5},    {"+.5", 0.5, 3},
        {"1e3", 1000, 3}, {"1e", 1, 1},           {"1.5E-1z", 0.15, 6},
        {".", 0, 0},      {"abc", 0, 0},          {"", 0, 0},
        {"-", 0, 0},      {"1e400", INFINITY, 5}, {"1e-400", 0, 6},
    };
    for (const auto& c : cases) {
        // used starts at 99 so that every row, including those that read nothing, proves the count
        // is written. A bare "1e" reads as 1 with one character used, and both "1e400" and
        // "1e-400" consume all their characters.
        size_t used = 99;
        double v = ReadLeadingNumber(c.text, &used);
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
    }
}

} // namespace
} // namespace plavoro
