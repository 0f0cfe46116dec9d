/*
 * Tests the input checks of form fields. CheckFieldFormat accepts or refuses a typed text by field
 * kind and may rewrite the text in place. CheckLeaveField adds the required-field check and fills
 * a message. The remaining helpers produce today's date, the automatic date values and the display
 * text of numbers. kToday fixes the reference date so that no result follows the clock.
 */
#include "formfill/fieldkinds.h"
#include "formfill/validation.h"
#include "formula/numbersettings.h"

#include <gtest/gtest.h>

namespace plavoro {
namespace {

const SimpleDate kToday{13, 12, 2026};

// Each text runs through both decimal kinds (Zahl, Waehrung) and both whole kinds (Ganzzahl,
// WaehrungGanz). Blanks around a number pass (" 12 "), but blanks inside it do not ("1 2"). A sign
// may only lead. A decimal part needs a digit before it (",5" and ".5" are refused). Empty text
// passes every kind.
TEST(FormatCheck, Numbers) {
    NumberSettings s; // "," decimal, "." thousands
    struct {
        const char* text;
        bool decimal;
        bool whole;
    } cases[] = {
        {"1.234,50", true, false}, {"1..234", false, false}, {"12,3,4", false, false},
        {"5-", false, false},      {"1 2", false, false},    {"-5", true, true},
        {"+5", true, true},        {"+-5", false, false},    {"1.234", true, true},
        {"1,5", true, false},      {",5", false, false},     {"1.,5", false, false},
        {"1,5.0", false, false},   {".5", false, false},     {" 12 ", true, true},
        {"1 .234", false, false},  {"12a", false, false},    {"", true, true},
    };
    for (const auto& c : cases) {
        // t is reset before each call because the check takes the text by reference and may
        // rewrite it.
        std::string t = c.text;
        EXPECT_EQ(CheckFieldFormat(t, feldart::Zahl, 20, s, kToday), c.decimal) << c.text;
        t = c.text;
        EXPECT_EQ(CheckFieldFormat(t, feldart::Waehrung, 20, s, kToday), c.decimal) << c.text;
        t = c.text;
        EXPECT_EQ(CheckFieldFormat(t, feldart::Ganzzahl, 20, s, kToday), c.whole) << c.text;
        t = c.text;
        EXPECT_EQ(CheckFieldFormat(t, feldart::WaehrungGanz, 20, s, kToday), c.whole) << c.text;
    }
    // Swapped separators.
    EXPECT_TRUE(IsValidDecimal("1,234.50", '.', ','));
    EXPECT_FALSE(IsValidDecimal("1.234,50", '.', ','));
}

// Day and month are padded to two digits. A two-digit year "05" becomes 2005. Years 1750 and 2101
// are refused, while 1800 and 2100 pass. A limit of 8 or more keeps four year digits, and 7 writes
// two ("01.01.05"). Impossible days such as 29.02.2001 or 31.04.2005 are refused.
TEST(FormatCheck, Dates) {
    NumberSettings s;
    struct {
        const char* text;
        int limit;
        bool ok;
        const char* rewritten;
    } cases[] = {
        {"29.02.2000", 10, true, "29.02.2000"},
        {"29.02.2004", 10, true, "29.02.2004"},
        {"29.02.2001", 10, false, ""},
        {"31.04.2005", 10, false, ""},
        {"30.04.2005", 10, true, "30.04.2005"},
        {"1.1.1750", 10, false, ""},
        {"1.1.1800", 10, true, "01.01.1800"},
        {"1.1.2100", 10, true, "01.01.2100"},
        {"1.1.2101", 10, false, ""},
        {"1.1.100", 10, true, "01.01.0100"},
        {"1.1.101", 10, false, ""},
        {"1.1.05", 10, true, "01.01.2005"},
        {"1.1.2005", 8, true, "01.01.2005"},
        {"1.1.2005", 7, true, "01.01.05"},
        {"32.1.2005", 10, false, ""},
        {"0.1.2005", 10, false, ""},
        {"1.13.2005", 10, false, ""},
        {"1.0.2005", 10, false, ""},
        {"1.1", 10, false, ""},
        {"1/1/2005", 10, false, ""},
        {"1.1.", 10, false, ""},
        {"1.1.-5", 10, false, ""},
        {"heute", 10, false, ""},
        {"", 10, true, ""},
    };
    for (const auto& c : cases) {
        for (int kind : {feldart::Tagesdatum, feldart::Datum}) {
            std::string t = c.text;
            // A refused date stays as typed; an accepted one must equal the rewritten form.
            bool ok = CheckFieldFormat(t, kind, c.limit, s, kToday);
            EXPECT_EQ(ok, c.ok) << c.text;
            if (ok)
                EXPECT_EQ(t, c.rewritten) << c.text;
            else
                EXPECT_EQ(t, c.text) << c.text;
        }
    }
    // The date separator comes from NumberSettings::datum, so "1/2/03", refused above with '.', is
    // accepted here and widened to "01/02/2003".
    s.datum = '/';
    std::string t = "1/2/03";
    EXPECT_TRUE(CheckFieldFormat(t, feldart::Datum, 10, s, kToday));
    EXPECT_EQ(t, "01/02/2003");
}

// Text accepts CR, LF and tab but refuses the control character 0x01. Schalter turns a "j" or a
// CP1252 character above the blank into "X" and keeps a blank unchanged.
TEST(FormatCheck, TextCheckboxAndUncheckedKinds) {
    NumberSettings s;
    std::string t = "Zeile 1\r\nZeile\t2";
    EXPECT_TRUE(CheckFieldFormat(t, feldart::Text, 100, s, kToday));
    t = std::string("a\x01", 2);
    EXPECT_FALSE(CheckFieldFormat(t, feldart::Text, 100, s, kToday));
    t = "j";
    EXPECT_TRUE(CheckFieldFormat(t, feldart::Schalter, 1, s, kToday));
    EXPECT_EQ(t, "X");
    t = "\xFC"; // a character above the blank in CP1252
    EXPECT_TRUE(CheckFieldFormat(t, feldart::Schalter, 1, s, kToday));
    EXPECT_EQ(t, "X");
    t = " ";
    EXPECT_TRUE(CheckFieldFormat(t, feldart::Schalter, 1, s, kToday));
    EXPECT_EQ(t, " ");
    // Kind codes 6, 7, 8 and 11 accept the same control character that Text refuses.
    for (int kind : {6, 7, 8, 11}) {
        t = std::string("\x01"
                        "abc",
                        4);
        EXPECT_TRUE(CheckFieldFormat(t, kind, 10, s, kToday)) << kind;
    }
}

TEST(LeaveField, MessagesAndOrder) {
    NumberSettings s;
    std::string msg;
    // Every format message starts "\n   Achtung !\n\n   falsches Datenformat\n\n   " and ends with
    // a line chosen by kind: numeric, whole-number or valid date.
    std::string t = "abc";
    EXPECT_FALSE(CheckLeaveField(t, feldart::Zahl, 20, false, false, s, kToday, &msg));
    EXPECT_EQ(msg, "\n   Achtung !\n\n   falsches Datenformat\n\n   numerischer Wert erwartet");
    t = "1,5";
    EXPECT_FALSE(CheckLeaveField(t, feldart::WaehrungGanz, 20, false, false, s, kToday, &msg));
    EXPECT_EQ(msg, "\n   Achtung !\n\n   falsches Datenformat\n\n   ganzzahliger Wert erwartet");
    t = "31.02.2000";
    EXPECT_FALSE(CheckLeaveField(t, feldart::Datum, 10, false, false, s, kToday, &msg));
    EXPECT_EQ(msg, "\n   Achtung !\n\n   falsches Datenformat\n\n   G\xFCltiges Datum erwartet");
    // A formula passes the format check.
    t = ":=F1[2]*2";
    // A text starting ":=" passes the Zahl check as a formula; with the fifth argument true, even
    // plain words pass.
    EXPECT_TRUE(CheckLeaveField(t, feldart::Zahl, 20, true, false, s, kToday, &msg));
    t = "irgendwas";
    EXPECT_TRUE(CheckLeaveField(t, feldart::Zahl, 20, true, true, s, kToday, &msg));

    // The fourth argument marks the field as required. Left empty, each kind appends its own tail
    // after "Datenfeld darf nicht leer sein", and TextOhnePruefung appends nothing. The same empty
    // text passes when the field is not required.
    struct {
        int kind;
        const char* tail;
    } required[] = {
        {feldart::Text, "     Feld muss Text beeinhalten"},
        {feldart::Zahl, "     numerischer Wert erwartet"},
        {feldart::Waehrung, "     numerischer Wert erwartet"},
        {feldart::Ganzzahl, "     ganzzahliger Wert erwartet"},
        {feldart::WaehrungGanz, "     ganzzahliger Wert erwartet"},
        {feldart::Schalter, "     Feld muss angekreuzt werden"},
        {feldart::Tagesdatum, "     G\xFCltiges Datum erwartet"},
        {feldart::Datum, "     G\xFCltiges Datum erwartet"},
        {feldart::TextOhnePruefung, ""},
    };
    for (const auto& r : required) {
        t.clear();
        msg.clear();
        EXPECT_FALSE(CheckLeaveField(t, r.kind, 10, true, false, s, kToday, &msg)) << r.kind;
        EXPECT_EQ(msg, std::string("\n   Achtung !\n\n   Datenfeld darf nicht leer sein") + r.tail)
            << r.kind;
        EXPECT_TRUE(CheckLeaveField(t, r.kind, 10, false, false, s, kToday, &msg)) << r.kind;
    }
    // The format check comes first: a bad number in a required field.
    t = "x";
    // "x" in a required Zahl field gets the format message rather than the empty-field message.
    EXPECT_FALSE(CheckLeaveField(t, feldart::Zahl, 10, true, false, s, kToday, &msg));
    EXPECT_NE(msg.find("falsches Datenformat"), std::string::npos);
}

TEST(RequiredCheck, DateReadUpToTheInputLimit) {
    // An empty date fails only when the field is required, and a Schalter holding "X" counts as
    // filled.
    EXPECT_TRUE(CheckRequired("01.01.2005", feldart::Datum, true, 10));
    EXPECT_FALSE(CheckRequired("", feldart::Datum, true, 10));
    EXPECT_TRUE(CheckRequired("", feldart::Datum, false, 10));
    EXPECT_TRUE(CheckRequired("X", feldart::Schalter, true, 1));
}

TEST(Dates, TodayDatumHeuteAndAutomaticDates) {
    SimpleDate d{5, 3, 2026};
    // A limit of 8 gives a two-digit year and 9 or 10 a four-digit one. The given separator is
    // used, and false as the third argument yields empty text.
    EXPECT_EQ(TodayText(8, '.', true, d), "05.03.26");
    EXPECT_EQ(TodayText(9, '.', true, d), "05.03.2026");
    EXPECT_EQ(TodayText(10, '-', true, d), "05-03-2026");
    EXPECT_EQ(TodayText(10, '.', false, d), "");
    // Tagesdatum gets a four-digit year, Datum a two-digit one, and any other kind an empty
    // string.
    EXPECT_EQ(DatumHeuteText(feldart::Tagesdatum, d), "05.03.2026");
    EXPECT_EQ(DatumHeuteText(feldart::Datum, d), "05.03.26");
    EXPECT_EQ(DatumHeuteText(feldart::Text, d), "");

    // Only Tagesdatum with empty text gets a value. The first flag yields today, with a two-digit
    // year under limit 8. The second flag yields the stored "01.02.2026". Typed text, Datum, or
    // both flags false yield nothing.
    EXPECT_EQ(AutomaticDateValue(feldart::Tagesdatum, 10, "", true, false, "", '.', d),
              "05.03.2026");
    EXPECT_EQ(AutomaticDateValue(feldart::Tagesdatum, 8, "", true, false, "", '.', d), "05.03.26");
    EXPECT_FALSE(
        AutomaticDateValue(feldart::Tagesdatum, 10, "05.03.2026", true, false, "", '.', d));
    EXPECT_EQ(AutomaticDateValue(feldart::Tagesdatum, 10, "", false, true, "01.02.2026", '.', d),
              "01.02.2026");
    EXPECT_FALSE(AutomaticDateValue(feldart::Datum, 10, "", true, false, "", '.', d));
    EXPECT_FALSE(AutomaticDateValue(feldart::Tagesdatum, 10, "x", false, false, "", '.', d));
    // Only Tagesdatum becomes read-only, when either flag is set; Datum stays writable even with
    // both.
    EXPECT_TRUE(AutomaticDateReadOnly(feldart::Tagesdatum, true, false));
    EXPECT_TRUE(AutomaticDateReadOnly(feldart::Tagesdatum, false, true));
    EXPECT_FALSE(AutomaticDateReadOnly(feldart::Tagesdatum, false, false));
    EXPECT_FALSE(AutomaticDateReadOnly(feldart::Datum, true, true));
}

TEST(NumberDisplay, TypedValuesByPicture) {
    NumberSettings s;
    int code = -1;
    // The picture groups "1234,5" into "1.234,50" and reports code 0. With an empty picture, Zahl
    // shows two decimals, Ganzzahl none, and empty text stays empty.
    EXPECT_EQ(NumberDisplayText("1234,5", feldart::Zahl, "-zz.zzz.zz9,99", s, &code), "1.234,50");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(NumberDisplayText("1.234,5", feldart::Zahl, "", s), "1.234,50");
    EXPECT_EQ(NumberDisplayText("1.234", feldart::Ganzzahl, "", s), "1.234");
    EXPECT_EQ(NumberDisplayText("0", feldart::Zahl, "", s), "0,00");
    EXPECT_EQ(NumberDisplayText("", feldart::Zahl, "", s), "");
    // With runden set, "2,345" rounds to "2,35" in Zahl and Waehrung, and "2,5" shows as "2" in
    // Ganzzahl.
    s.runden = true;
    EXPECT_EQ(NumberDisplayText("2,345", feldart::Zahl, "", s), "2,35");
    EXPECT_EQ(NumberDisplayText("2,345", feldart::Waehrung, "", s), "2,35");
    EXPECT_EQ(NumberDisplayText("2,5", feldart::Ganzzahl, "", s), "2");
    // The picture "9.x" is refused: the text becomes "#Format 1" and the code is 1.
    EXPECT_EQ(NumberDisplayText("5", feldart::Zahl, "9.x", s, &code), "#Format 1");
    EXPECT_EQ(code, 1);
    // Kind names are CP1252 byte strings, so "\xE4" stands for the umlaut.
    EXPECT_EQ(KindName(feldart::Waehrung), "W\xE4hrung");
    EXPECT_EQ(KindName(feldart::Schalter), "Schalter");
}

} // namespace
} // namespace plavoro
