#pragma once
// Field kinds (`FeldArt`): what may be typed into a field, how it is checked
// and how it is shown.

#include <string>
#include <string_view>

namespace plavoro {

struct NumberSettings;

// Kind codes (the project model's value records carry them as one byte).
namespace feldart {
inline constexpr int Text = 0;
inline constexpr int Zahl = 1;
inline constexpr int Ganzzahl = 2;
inline constexpr int Schalter = 3;
inline constexpr int Tagesdatum = 4;
inline constexpr int Datum = 5;
inline constexpr int TextOhnePruefung = 6;
inline constexpr int Ident = 7;
inline constexpr int P = 8;
inline constexpr int Waehrung = 9;
inline constexpr int WaehrungGanz = 10;
inline constexpr int Stempel = 11;
} // namespace feldart

inline bool IsDecimalKind(int kind) {
    return kind == feldart::Zahl || kind == feldart::Waehrung;
}
inline bool IsWholeKind(int kind) {
    return kind == feldart::Ganzzahl || kind == feldart::WaehrungGanz;
}
inline bool IsNumericKind(int kind) {
    return IsDecimalKind(kind) || IsWholeKind(kind);
}
inline bool IsDateKind(int kind) {
    return kind == feldart::Tagesdatum || kind == feldart::Datum;
}

// The context-help topic of a field (F1): 8000 + kind, 8010 + kind when the
// field holds a formula. The handbook's anchor is HelpAnchor(topic).
inline constexpr int kLastFieldKind = feldart::Stempel;
inline int FieldHelpTopic(int kind, bool formula) {
    return (formula ? 8010 : 8000) + kind;
}

// The name of a kind as the field properties show it ("Text", "Zahl", ...);
// empty for kinds without a name. CP1252.
std::string KindName(int kind);

// The text a numeric field shows for its typed value: thousands separators
// removed, the decimal separator read as the decimal point, formatted by the
// field's picture or the configured one. `code` receives the picture code.
std::string NumberDisplayText(std::string_view typed, int kind, std::string_view fieldPicture,
                              const NumberSettings& s, int* code = nullptr);

} // namespace plavoro
