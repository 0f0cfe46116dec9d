/*
 * Checks the CP1252 conversions: all 256 byte values survive a round trip through Unicode and
 * through UTF-8, a table of bytes maps to fixed code points in both directions, and case folding
 * and case-free comparison work on bytes above 127.
 */
#include "platform/cp1252.h"

#include <gtest/gtest.h>

using namespace plavoro;

TEST(Cp1252, EveryByteSurvivesARoundTripThroughUnicode) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    EXPECT_EQ(ToCp1252(FromCp1252(all)), all);
    EXPECT_EQ(Cp1252FromUtf8(Utf8FromCp1252(all)), all);
}

TEST(Cp1252, MapsTheWindowsCharacters) {
    struct Case {
        unsigned char byte;
        char32_t cp;
    } cases[] = {{0x80, 0x20AC}, {0x84, 0x201E}, {0x93, 0x201C}, {0x96, 0x2013},
                 {0xE4, 0x00E4}, {0xDF, 0x00DF}, {0x41, 0x0041}, {0x8D, 0x008D}};
    for (const auto& c : cases) {
        EXPECT_EQ(Cp1252ToUnicode(c.byte), c.cp) << int(c.byte);
        EXPECT_EQ(static_cast<unsigned char>(UnicodeToCp1252(c.cp)), c.byte) << int(c.byte);
    }
    // A code point outside the code page becomes '?'.
    EXPECT_EQ(UnicodeToCp1252(0x4E2D), '?'); // no such character in the code page
}

TEST(Cp1252, CaseFoldingCoversUmlauts) {
    EXPECT_EQ(Cp1252Upper("m\xFCller stra\xDF\x65"), "M\xDCLLER STRA\xDF\x45");
    EXPECT_EQ(Cp1252Lower("\xC4\xD6\xDC"), "\xE4\xF6\xFC");
    EXPECT_TRUE(Cp1252EqualNoCase("Th\xFCringen", "TH\xDCRINGEN"));
    EXPECT_LT(Cp1252CompareNoCase("abc", "ABD"), 0);
    // With an equal prefix, the longer string compares greater.
    EXPECT_GT(Cp1252CompareNoCase("abcd", "ABC"), 0);
}
