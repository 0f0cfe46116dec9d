/*
 * Holds the fixed table of federal states and general form sets and answers lookups on it. Codes
 * compare without regard to case as CP1252 text, the first 16 entries are the states with indices
 * 1 to 16, and set codes are built from numbers.
 */
#include "appcore/states.h"

#include "platform/cp1252.h"

#include <cstdio>

namespace plavoro {

namespace {
constexpr StateEntry kStates[] = {
    {"BAY", "Bayern"},
    {"BLN", "Berlin"},
    {"BRA", "Brandenburg"},
    {"BRE", "Bremen"},
    {"BWB", "Baden-W\xFCrttemberg"},
    {"HAM", "Hamburg"},
    {"HES", "Hessen"},
    {"MVP", "Mecklenburg-Vorpommern"},
    {"NRW", "Nordrhein-Westfalen"},
    {"NSA", "Niedersachsen"},
    {"RLP", "Rheinland-Pfalz"},
    {"SAC", "Sachsen"},
    {"SAN", "Sachsen-Anhalt"},
    {"SAR", "Saarland"},
    {"SWH", "Schleswig-Holstein"},
    {"THU", "Th\xFCringen"},
    {"A01", "Berechnungen"},
    {"A02", "Vertr\xE4ge"},
    {"A03", "Berechnung Fl\xE4\x63hen / baul. Nutzung"},
    {"A04", "Erg\xE4nzende Formulare"},
    {"A05", "Bundesimmisionsschutz / F\xF6rdermittel"},
    {"A06", "Wasserwirtschaft"},
    {"A07", "Sonderformulare"},
    {"A09", "Angebot / Preisvereinbarungen"},
    {"A10", "Baustelle"},
    {"A11", "Abnahme / M\xE4ngelr\xFC\x67\x65"},
};
// Fails the build if the table grows past its declared capacity.
static_assert(std::size(kStates) <= kStateTableCapacity);
} // namespace

std::span<const StateEntry> StateTable() {
    return kStates;
}

int StateIndex(std::string_view code) {
    // Only the first 16 entries are states, so a set code such as A01 gives 0, while a match at
    // position 0 (BAY) returns 1.
    for (int i = 0; i < 16; ++i)
        if (Cp1252EqualNoCase(kStates[i].code, code))
            return i + 1;
    return 0;
}

bool IsStateCode(std::string_view code) {
    return StateIndex(code) != 0;
}

// Unlike StateIndex this searches every entry, so set codes also get names.
std::string StateName(std::string_view code) {
    for (const auto& s : kStates)
        if (Cp1252EqualNoCase(s.code, code))
            return s.name;
    return std::string();
}

std::string SetCode(int set) {
    char buf[16];
    // Pads to two digits: set 7 gives "A07" and set 12 gives "A12".
    std::snprintf(buf, sizeof buf, "A%02i", set);
    return buf;
}

} // namespace plavoro
