/*
 * Converts between doubles and text with "." as decimal point, whatever the process locale, by
 * means of std::to_chars and std::from_chars. FormatFixed builds printf-style fixed output;
 * ScanUnsignedNumber reads an unsigned decimal number and turns out-of-range results into infinity
 * or zero; ReadLeadingNumber adds white space, sign and "inf"/"nan" on top of it; LeadingInt reads
 * leading digits as a saturating integer.
 */
#include "formula/numbertext.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace plavoro {

std::string FormatFixed(double value, int width, int precision, bool plus, bool zeroPad) {
    std::string body;
    // signbit, not value < 0, so -0.0 gets a "-" as with printf.
    bool negative = std::signbit(value);
    if (std::isnan(value)) {
        body = "nan";
    } else if (std::isinf(value)) {
        body = "inf";
    } else {
        // Fixed notation of the largest double needs 309 digits plus the fraction.
        char buf[400];
        auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed,
                               precision);
        // When conversion fails the body stays empty.
        body.assign(buf, r.ec == std::errc() ? r.ptr : buf);
    }
    std::string sign = negative ? "-" : (plus ? "+" : "");
    // Only finite values are zero-padded; "inf" and "nan" get leading blanks. Example: (-1.5, 8,
    // 2, false, true) gives "-0001.50".
    bool pad0 = zeroPad && std::isfinite(value);
    size_t len = sign.size() + body.size();
    size_t w = width > 0 ? static_cast<size_t>(width) : 0;
    // A text at least `width` long is never cut.
    if (len >= w)
        return sign + body;
    if (pad0)
        return sign + std::string(w - len, '0') + body;
    return std::string(w - len, ' ') + sign + body;
}

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsNoCase(std::string_view s, std::string_view word) {
    if (s.size() < word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (Lower(s[i]) != word[i])
            return false;
    return true;
}

} // namespace

// An exponent is taken only when a digit follows the 'e' and its optional sign; otherwise the 'e'
// stays unread, so "12e+" uses 2 characters and "1.5e3x" uses 5 with value 1500.
size_t ScanUnsignedNumber(std::string_view s, double* value) {
    size_t i = 0;
    size_t intStart = 0;
    while (i < s.size() && IsDigit(s[i]))
        ++i;
    size_t intDigits = i - intStart;
    size_t fracDigits = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        size_t f = i;
        while (i < s.size() && IsDigit(s[i]))
            ++i;
        fracDigits = i - f;
    }
    if (intDigits + fracDigits == 0) {
        *value = 0;
        return (i > 0) ? i : 0; // a lone "." counts as a read 0
    }
    size_t mantEnd = i;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        if (j < s.size() && IsDigit(s[j])) {
            while (j < s.size() && IsDigit(s[j]))
                ++j;
            i = j;
        }
    }
    const char* first = s.data();
    const char* last = s.data() + i;
    double v = 0;
    // Parses exactly the scanned characters, which all fit the general grammar of from_chars.
    auto r = std::from_chars(first, last, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Decide between overflow and underflow from the decimal exponent of
        // the first significant digit.
        long long pos = -1;
        long long firstNonZero = 0;
        bool found = false;
        long long digitIndex = 0; // position relative to the decimal point
        // pos ends as the count of digits before '.', firstNonZero as the index of the first
        // nonzero digit; pos - firstNonZero + exp is positive for a too large value. Examples:
        // "12e400" gives 2-0+400, infinity; "0.00123e-400" gives 1-3-400, zero.
        for (size_t k = 0; k < mantEnd; ++k) {
            if (s[k] == '.') {
                pos = digitIndex;
                continue;
            }
            if (!found && s[k] != '0') {
                found = true;
                firstNonZero = digitIndex;
            }
            ++digitIndex;
        }
        if (pos < 0)
            pos = digitIndex;
        long long exp = 0;
        if (mantEnd < i) {
            size_t k = mantEnd + 1;
            bool neg = false;
            if (s[k] == '+' || s[k] == '-')
                neg = s[k++] == '-';
            for (; k < i; ++k)
                exp = std::min<long long>(exp * 10 + (s[k] - '0'), 1000000000LL);
            if (neg)
                exp = -exp;
        }
        long long magnitude = pos - firstNonZero + exp;
        v = (found && magnitude > 0) ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (r.ec != std::errc()) {
        v = 0;
    }
    *value = v;
    return i;
}

double ReadLeadingNumber(std::string_view s, size_t* used) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' ||
                            s[i] == '\v' || s[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    std::string_view rest = s.substr(i);
    double v = 0;
    size_t n = 0;
    // "infinity" is tried before "inf" so that the longer word is consumed.
    if (StartsNoCase(rest, "infinity")) {
        v = std::numeric_limits<double>::infinity();
        n = 8;
    } else if (StartsNoCase(rest, "inf")) {
        v = std::numeric_limits<double>::infinity();
        n = 3;
    } else if (StartsNoCase(rest, "nan")) {
        v = std::numeric_limits<double>::quiet_NaN();
        n = 3;
    } else {
        n = ScanUnsignedNumber(rest, &v);
        if (n == 1 && rest[0] == '.')
            n = 0; // strtod reads nothing from a lone "."
    }
    // With no number, `used` is 0 even when white space or a sign was skipped: "  -x" gives 0 and
    // used 0.
    if (n == 0) {
        if (used)
            *used = 0;
        return 0;
    }
    if (used)
        *used = i + n;
    return negative ? -v : v;
}

// Stops at the first non-digit and gives 0 for an empty text; the 1e9 cap keeps the cast within
// int, e.g. "12a" gives 12.
int LeadingInt(std::string_view s) {
    long long v = 0;
    for (char c : s) {
        if (!IsDigit(c))
            break;
        v = std::min<long long>(v * 10 + (c - '0'), 1000000000LL);
    }
    return static_cast<int>(v);
}

} // namespace plavoro
