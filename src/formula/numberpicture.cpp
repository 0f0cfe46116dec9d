/*
 * Formats a double by a number picture such as "-zz.zzz.zz9,99". ReadPicture scans the picture
 * once to count integer and decimal digit positions, note the rounding flag and catch bad
 * pictures; CheckPicture and FormatNumberPicture both use it, so their error codes agree.
 * FormatNumberPicture renders the value with FormatFixed into a fixed string of digits, then walks
 * the picture again, handing out one digit per '9', 'z' or 'Z' and writing the separators from
 * NumberSettings. DisplayPicture chooses the picture a field kind is shown with.
 */
#include "formula/numberpicture.h"

#include "formula/numbersettings.h"
#include "formula/numbertext.h"

#include <cmath>

namespace plavoro {

namespace {

// error is 0 or a code 1..3; intDigits counts '9', 'z' and 'Z' before the ',' of the picture,
// decDigits the '9's after it.
struct PictureInfo {
    int error = 0;
    bool round = false;
    int intDigits = 0;
    int decDigits = 0;
};

// In a picture ',' always marks the decimal position and '.' a thousands position, whatever
// separators are configured. Codes: 1 for a second ',', a ',' right after '.', or an unknown
// character; 2 for 'z' after ','; 3 for '.' after ',' or two '.' in a row. The scan stops at the
// first error.
PictureInfo ReadPicture(std::string_view pic) {
    PictureInfo p;
    bool comma = false;
    // prev holds the last accepted character so that ".," and ".." are caught, e.g. "9.,99" gives
    // code 1.
    char prev = 0;
    for (char c : pic) {
        switch (c) {
        case '9':
            if (comma)
                ++p.decDigits;
            else
                ++p.intDigits;
            break;
        case 'z':
        case 'Z':
            if (comma) {
                p.error = 2;
                return p;
            }
            ++p.intDigits;
            break;
        case ',':
            if (comma || prev == '.') {
                p.error = 1;
                return p;
            }
            comma = true;
            break;
        case '.':
            if (comma || prev == '.') {
                p.error = 3;
                return p;
            }
            break;
        case 'r':
        case 'R':
            p.round = true;
            break;
        case '+':
        case '-':
        case ' ':
        case '\r':
        case '\n':
        case '{':
        case '}':
            break;
        // Letters and digits other than those above, "9" excepted, also make the picture bad with
        // code 1.
        default:
            p.error = 1;
            return p;
        }
        prev = c;
    }
    return p;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

// Adds the size limits to ReadPicture's checks: more than 10 integer positions gives 4, more than
// 8 decimals gives 5, the same codes FormatNumberPicture reports.
int CheckPicture(std::string_view picture) {
    PictureInfo p = ReadPicture(picture);
    if (p.error)
        return p.error;
    if (p.intDigits > 10)
        return 4;
    if (p.decDigits > 8)
        return 5;
    return 0;
}

int FormatNumberPicture(double value, std::string_view pic, std::string& text,
                        const NumberSettings& s) {
    PictureInfo p = ReadPicture(pic);
    if (p.error) {
        text = "#Format " + std::to_string(p.error);
        return p.error;
    }
    // A zero is blanked unless the field already holds text and the picture ends in '9' (or "9R");
    // e.g. "-zz9" over text "5" renders 0 as "0".
    if (value == 0 && !s.nullen) {
        bool endsWith9 = false;
        size_t n = pic.size();
        if (n >= 1 && pic[n - 1] == '9')
            endsWith9 = true;
        else if (n >= 2 && pic[n - 2] == '9' && (pic[n - 1] == 'r' || pic[n - 1] == 'R'))
            endsWith9 = true;
        if (!(!text.empty() && endsWith9)) {
            text.clear();
            return kPictureOk;
        }
    }
    if (p.round) {
        // Adds half a unit of the last shown decimal, because the picture later drops the extra
        // decimals rather than rounding them: with two decimals 1.235 becomes 1.240 and shows
        // "1,24", where without R 1.239 shows "1,23".
        double half = 5.0 * std::pow(10.0, -(p.decDigits + 1));
        value += value >= 0 ? half : -half;
    }
    // NaN has no digits to show; it is reported like a value out of range.
    if (value > 10000000000.0 || std::isnan(value)) {
        text = "#\xDC"
               "berlauf";
        return kPictureOverflow;
    }
    if (p.intDigits > 10) {
        text = "#Format 4";
        return 4;
    }
    if (p.decDigits > 8) {
        text = "#Format 5";
        return 5;
    }
    // The picture's digit positions become '#' and every other character stays as written, so
    // "-zz9,99" shows as "-###,##".
    auto tooLarge = [&] {
        std::string out(pic);
        for (char& c : out)
            if (c == 'z' || c == 'Z' || c == '9')
                c = '#';
        text = out;
        return kPictureTooLarge;
    };
    // Large negative values (and -inf) are not caught above; they end here
    // with more integer digits than any picture holds.
    if (std::isinf(value))
        return tooLarge();
    // Sign, zero-padded integer part and 8 decimals in 20 characters, e.g. 1234.5 gives
    // "+0000001234.50000000"; larger integer parts make the text longer.
    std::string w = FormatFixed(value, 20, 8, true, true);
    size_t dot = w.find('.');
    if (dot == std::string::npos || dot < 1)
        return tooLarge();
    // Skips the sign at index 0.
    std::string intPart = w.substr(1, dot - 1);
    std::string decPart = w.substr(dot + 1);
    // The integer part is padded to the picture's width; any nonzero digit left of the last `keep`
    // digits means the value does not fit, e.g. 1234 with "zz9".
    size_t keep = static_cast<size_t>(p.intDigits);
    if (intPart.size() < keep)
        intPart.insert(0, keep - intPart.size(), '0');
    for (size_t i = 0; i + keep < intPart.size(); ++i)
        if (intPart[i] != '0')
            return tooLarge();
    // The kept integer digits followed by all 8 decimals; next() hands them out left to right and
    // returns '0' once they run out.
    std::string digits = intPart.substr(intPart.size() - keep) + decPart;
    bool negative = value < 0;
    char sign = negative ? '-' : '+';
    std::string out;
    size_t d = 0;
    auto next = [&]() -> char { return d < digits.size() ? digits[d++] : '0'; };
    auto lastIsDigit = [&] { return !out.empty() && IsDigit(out.back()); };
    for (char c : pic) {
        switch (c) {
        case '9':
            out.push_back(next());
            break;
        case 'z':
        case 'Z': {
            // A leading zero is left out, not replaced by a blank, until a digit or a thousands
            // separator precedes it: 42 with "zz9" gives "42".
            char digit = next();
            if (digit != '0' || lastIsDigit() || (!out.empty() && out.back() == s.tausend))
                out.push_back(digit);
            break;
        }
        case ',':
            out.push_back(s.dezimal);
            break;
        case '.':
            // A group separator is written only after a digit, so suppressed leading groups leave
            // none: 42 with "z.zz9" gives "42".
            if (lastIsDigit())
                out.push_back(s.tausend);
            break;
        case '+':
            // '+' always shows a sign; '-' below shows one only for negative values.
            out.push_back(sign);
            break;
        case '-':
            if (negative)
                out.push_back('-');
            break;
        default:
            break;
        }
    }
    text = out;
    return kPictureOk;
}

std::string DisplayPicture(int kind, std::string_view fieldPicture, const NumberSettings& s) {
    if (!fieldPicture.empty())
        return std::string(fieldPicture);
    // The "R" appended while rounding is on is what makes ReadPicture set the rounding flag.
    if (kind == 1 || kind == 9)
        return s.runden ? s.numerisch + "R" : s.numerisch;
    if (kind == 2 || kind == 10)
        return s.ganzzahl;
    return std::string();
}

} // namespace plavoro
