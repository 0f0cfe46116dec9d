#pragma once
// Locale-independent number texts. The process locale follows the user's
// environment (Qt sets it at start), so printf and strtod could write or read
// "," instead of "."; formulas and number pictures need the C forms.
#include <cstddef>
#include <string>
#include <string_view>

namespace plavoro {

// printf "%<width>.<precision>f" with "." as decimal point; `plus` adds "+"
// to non-negative values, `zeroPad` pads with zeros after the sign instead of
// leading blanks.
std::string FormatFixed(double value, int width, int precision, bool plus = false,
                        bool zeroPad = false);

// strtod on the leading number of a text, with "." as decimal point: leading
// white space, an optional sign, digits with an optional fraction and
// exponent, or "inf"/"infinity"/"nan". `used` receives the number of
// characters read (0 when there is no number; the result is then 0).
double ReadLeadingNumber(std::string_view text, size_t* used = nullptr);

// The unsigned decimal number at the start of `text` (digits, an optional
// fraction and an exponent; no sign, no white space). Returns the characters
// used; a lone "." reads as 0 and uses one character.
size_t ScanUnsignedNumber(std::string_view text, double* value);

// atoi on the leading digits (no sign, no white space); saturates at a value
// far above every table size instead of overflowing.
int LeadingInt(std::string_view text);

} // namespace plavoro
