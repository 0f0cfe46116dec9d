/*
 * Checks the text a user leaves in a field and builds the date texts fields show. CheckLeaveField
 * runs the format check by kind, which may rewrite dates and checkboxes in place, and then the
 * required check, and fills in a message on failure. ReadInt reads integers the way sscanf's "%d"
 * does, for CheckDate. ScanNumber is a one-pass character scanner used by the decimal and
 * whole-number checks and by ConvertNumberSeparators. The only outside state is today's date,
 * which TodayDate takes from QDate and callers pass in.
 */
#include "formfill/validation.h"

#include "formfill/fieldkinds.h"
#include "formula/numbersettings.h"

#include <QDate>

#include <cstdio>

namespace plavoro {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Two-digit forms print the year with %02i, so callers pass year % 100; the long form uses %04i.
// For example 3, 4, 2024 and '.' give "03.04.2024". The 64-byte buffer holds any three ints.
std::string DateText(int d, int m, int y, char sep, bool longYear) {
    char buf[64];
    if (longYear)
        std::snprintf(buf, sizeof buf, "%02i%c%02i%c%04i", d, sep, m, sep, y);
    else
        std::snprintf(buf, sizeof buf, "%02i%c%02i%c%02i", d, sep, m, sep, y);
    return buf;
}

// "%d" of sscanf: white space, an optional sign, at least one digit.
bool ReadInt(std::string_view s, size_t& i, int& out) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' ||
                            s[i] == '\v' || s[i] == '\f'))
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        neg = s[i++] == '-';
    if (i >= s.size() || !IsDigit(s[i]))
        return false;
    // The value is clamped to 1000000000 after each digit, so "99999999999" gives 1000000000
    // without overflow; the sign is applied afterwards.
    long long v = 0;
    while (i < s.size() && IsDigit(s[i]))
        v = std::min<long long>(v * 10 + (s[i++] - '0'), 1000000000LL);
    out = static_cast<int>(neg ? -v : v);
    return true;
}

} // namespace

SimpleDate TodayDate() {
    QDate d = QDate::currentDate();
    return SimpleDate{d.day(), d.month(), d.year()};
}

namespace {
// The character rules of number input: digits with an optional leading sign,
// thousands separators only after a digit and never doubled, no digit after a
// blank that followed digits; with `allowDecimal` one decimal separator after
// a digit, after which no thousands separator may come.
bool ThreeDigitsFollow(std::string_view text, size_t from) {
    // Counts the digits from `from` up to the first non-digit. After the '.' in "1.234,5" it
    // counts 3 and passes; in "1.2345" it counts 4 and fails.
    size_t n = 0;
    while (from + n < text.size() && IsDigit(text[from + n]))
        ++n;
    return n == 3;
}

bool ScanNumber(std::string_view text, bool allowDecimal, char dezimal, char tausend) {
    // `prev` holds the previous character, and `blankAfterDigit` stays set once a blank follows a
    // digit. The empty text passes, so an empty number field is left to the required check.
    bool digit = false, sign = false, dec = false, blankAfterDigit = false;
    char prev = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            if (blankAfterDigit)
                return false;
            digit = true;
        } else if (c == ' ') {
            if (digit)
                blankAfterDigit = true;
        } else if (c == '+' || c == '-') {
            // A sign is allowed once and only before the first digit: "-12" passes, while "1-2"
            // and "--1" fail.
            if (digit || sign)
                return false;
            sign = true;
        } else if (allowDecimal && c == dezimal) {
            // Traced for "1.234,5" with ',' as the decimal and '.' as the group separator: the '.'
            // follows '1' and has "234" after it, and the ',' follows '4' and is the first decimal
            // separator, so the text passes. ",5" fails because no digit comes before the ','.
            if (!digit || dec || prev == tausend)
                return false;
            dec = true;
        } else if (c == tausend) {
            if (!digit || prev == tausend || (allowDecimal && (dec || blankAfterDigit)))
                return false;
            // A group separator stands before exactly three digits; otherwise
            // "180,5" typed with "," as the group separator would read as 1805.
            if (!ThreeDigitsFollow(text, i + 1))
                return false;
        } else {
            return false;
        }
        prev = c;
    }
    return true;
}
} // namespace

bool IsValidDecimal(std::string_view text, char dezimal, char tausend) {
    return ScanNumber(text, true, dezimal, tausend);
}

bool IsValidWholeNumber(std::string_view text, char tausend) {
    return ScanNumber(text, false, 0, tausend);
}

std::optional<std::string> ConvertNumberSeparators(std::string_view text, bool decimal,
                                                   char fromDezimal, char fromTausend,
                                                   char toDezimal, char toTausend) {
    // The empty text has nothing to convert and gives no value.
    if (text.empty() || !ScanNumber(text, decimal, fromDezimal, fromTausend))
        return std::nullopt;
    std::string out(text);
    // Both separators at once, so swapping "," and "." works.
    for (char& c : out) {
        // For example "1.234,5" under ',' and '.' becomes "1,234.5" under '.' and ','.
        if (decimal && c == fromDezimal)
            c = toDezimal;
        else if (c == fromTausend)
            c = toTausend;
    }
    // A number without separators, such as "12", comes out unchanged and gives no value, so the
    // caller has nothing to write back.
    if (out == text)
        return std::nullopt;
    return out;
}

bool CheckDate(std::string& text, int limit, char sep, const SimpleDate& today) {
    if (text.empty())
        return true;
    // ReadInt skips leading white space and accepts a sign, and each separator must follow its
    // number directly. Nothing after the year's digits is read, and the rewrite drops it.
    size_t i = 0;
    int d = 0, m = 0, y = 0;
    if (!ReadInt(text, i, d) || i >= text.size() || text[i++] != sep)
        return false;
    if (!ReadInt(text, i, m) || i >= text.size() || text[i++] != sep)
        return false;
    if (!ReadInt(text, i, y))
        return false;
    // A negative year would turn into a date of the last century; refuse it.
    if (y < 0 || (y >= 101 && y <= 1799) || y >= 2101)
        return false;
    if (m < 1 || m > 12 || d < 1 || d > 31)
        return false;
    if ((m == 4 || m == 6 || m == 9 || m == 11) && d > 30)
        return false;
    // February allows 29 days whenever y % 4 == 0, tested on the year as typed before any century
    // is added, so "29.2.24" passes.
    if (m == 2 && d > (y % 4 == 0 ? 29 : 28))
        return false;
    // With today in 2025 and '.': "3.4.24" becomes "03.04.2024" when the limit is 8 or more. With
    // a smaller limit, "3.4.2024" becomes "03.04.24" through y % 100.
    if (limit >= 8) {
        if (y < 100)
            y += today.year / 100 * 100;
        text = DateText(d, m, y, sep, true);
    } else {
        text = DateText(d, m, y % 100, sep, false);
    }
    return true;
}

bool CheckFieldFormat(std::string& text, int kind, int limit, const NumberSettings& s,
                      const SimpleDate& today) {
    switch (kind) {
    case feldart::Text:
        // Only control characters below 32 fail, apart from newline, carriage return and tab;
        // bytes above 127 pass.
        for (char c : text) {
            unsigned char u = static_cast<unsigned char>(c);
            if (u < 32 && c != '\n' && c != '\r' && c != '\t')
                return false;
        }
        return true;
    case feldart::Zahl:
    case feldart::Waehrung:
        return IsValidDecimal(text, s.dezimal, s.tausend);
    case feldart::Ganzzahl:
    case feldart::WaehrungGanz:
        return IsValidWholeNumber(text, s.tausend);
    case feldart::Schalter:
        // Any first character above a blank ticks the box and becomes "X". An empty or blank-led
        // text stays as it is and still passes.
        if (!text.empty() && static_cast<unsigned char>(text[0]) > ' ')
            text = "X";
        return true;
    case feldart::Tagesdatum:
    case feldart::Datum:
        // Dates use the date separator from the number settings, and a valid date is rewritten in
        // place.
        return CheckDate(text, limit, s.datum, today);
    default:
        return true;
    }
}

bool CheckRequired(std::string_view text, int kind, bool required, int limit) {
    if (!required)
        return true;
    if (IsDateKind(kind) && limit > 0 && text.size() > static_cast<size_t>(limit))
        text = text.substr(0, static_cast<size_t>(limit));
    // Only emptiness counts here, so a single blank already fills a required field.
    return !text.empty();
}

std::string FormatErrorMessage(int kind) {
    std::string m = "\n   Achtung !\n\n   falsches Datenformat\n\n";
    // Text and checkbox kinds get only the general heading, with no line about the expected value.
    if (IsDecimalKind(kind))
        m += "   numerischer Wert erwartet";
    else if (IsWholeKind(kind))
        m += "   ganzzahliger Wert erwartet";
    else if (IsDateKind(kind))
        m += "   G\xFCltiges Datum erwartet";
    return m;
}

std::string RequiredMessage(int kind) {
    std::string m = "\n   Achtung !\n\n   Datenfeld darf nicht leer sein";
    if (kind == feldart::Text)
        m += "     Feld muss Text beeinhalten";
    else if (IsDecimalKind(kind))
        m += "     numerischer Wert erwartet";
    else if (IsWholeKind(kind))
        m += "     ganzzahliger Wert erwartet";
    else if (kind == feldart::Schalter)
        m += "     Feld muss angekreuzt werden";
    else if (IsDateKind(kind))
        m += "     G\xFCltiges Datum erwartet";
    return m;
}

bool CheckLeaveField(std::string& text, int kind, int limit, bool required, bool hasFormula,
                     const NumberSettings& s, const SimpleDate& today, std::string* message) {
    // A text starting with ":=" counts as a formula even when the field has none; on a shorter
    // text, compare simply finds no match.
    bool formula = hasFormula || text.compare(0, 2, ":=") == 0;
    // The format check runs first because it may rewrite the text, for example a date, and the
    // required check then sees the rewritten text.
    if (!formula && !CheckFieldFormat(text, kind, limit, s, today)) {
        if (message)
            *message = FormatErrorMessage(kind);
        return false;
    }
    if (!CheckRequired(text, kind, required, limit)) {
        if (message)
            *message = RequiredMessage(kind);
        return false;
    }
    return true;
}

std::string TodayText(int limit, char sep, bool tagesDatumOn, const SimpleDate& today) {
    if (!tagesDatumOn)
        return std::string();
    // A limit below 9 gives the eight-character form, for example "03.04.25"; a limit of 9 or more
    // gives "03.04.2025".
    if (limit < 9)
        return DateText(today.day, today.month, today.year % 100, sep, false);
    return DateText(today.day, today.month, today.year, sep, true);
}

std::string DatumHeuteText(int kind, const SimpleDate& today) {
    // The separator here is always '.', whatever the number settings say.
    if (kind == feldart::Tagesdatum)
        return DateText(today.day, today.month, today.year, '.', true);
    if (kind == feldart::Datum)
        return DateText(today.day, today.month, today.year % 100, '.', false);
    return std::string();
}

std::optional<std::string> AutomaticDateValue(int kind, int limit, std::string_view current,
                                              bool tagesDatum, bool projektDatum,
                                              std::string_view projectDate, char sep,
                                              const SimpleDate& today) {
    if (kind != feldart::Tagesdatum)
        return std::nullopt;
    std::string value;
    // The project date wins when both options are on, and it is taken as given without a date
    // check.
    if (projektDatum)
        value = std::string(projectDate);
    else if (tagesDatum)
        value = TodayText(limit, sep, true, today);
    else
        return std::nullopt;
    // Returning nothing when the value equals the current text lets callers act only on a real
    // change.
    if (value == current)
        return std::nullopt;
    return value;
}

} // namespace plavoro
