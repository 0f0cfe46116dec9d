/*
 * Names the field kinds for the field properties and turns a typed number into the text its
 * numeric field shows.
 */
#include "formfill/fieldkinds.h"

#include "formula/numberpicture.h"
#include "formula/numbersettings.h"
#include "formula/numbertext.h"

namespace plavoro {

std::string KindName(int kind) {
    switch (kind) {
    case feldart::Text:
        return "Text";
    case feldart::Zahl:
        return "Zahl";
    case feldart::Ganzzahl:
        return "Ganzzahl";
    case feldart::Schalter:
        return "Schalter";
    case feldart::Tagesdatum:
        return "Tagesdatum";
    case feldart::Datum:
        return "Datum";
    case feldart::Waehrung:
    // Both currency codes share one name; TextOhnePruefung, Ident and P fall to the empty default.
    case feldart::WaehrungGanz:
        return "W\xE4hrung";
    case feldart::Stempel:
        return "Stempel";
    default:
        return std::string();
    }
}

std::string NumberDisplayText(std::string_view typed, int kind, std::string_view fieldPicture,
                              const NumberSettings& s, int* code) {
    std::string t;
    t.reserve(typed.size());
    // With tausend '.' and dezimal ',', "1.234,5" becomes "1234.5" before ReadLeadingNumber reads
    // it.
    for (char c : typed) {
        if (c == s.tausend)
            continue;
        t.push_back(c == s.dezimal ? '.' : c);
    }
    double v = ReadLeadingNumber(t);
    // The normalised text is handed in as t, and t is what comes back; the picture code reaches
    // `code` only when a pointer is given.
    int rc = FormatNumberPicture(v, DisplayPicture(kind, fieldPicture, s), t, s);
    if (code)
        *code = rc;
    return t;
}

} // namespace plavoro
