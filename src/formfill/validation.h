#pragma once
// Checks of a field's text when the user leaves it, their messages, and the
// date rules (rewriting typed dates, today's date, automatic dates).

#include <optional>
#include <string>
#include <string_view>

namespace plavoro {

struct NumberSettings;

struct SimpleDate {
    int day = 1, month = 1, year = 2000;
};

SimpleDate TodayDate();

// Format check by kind. May rewrite `text` (dates, checkboxes). `limit` is
// the field's input limit; `today` gives the century for two-digit years.
bool CheckFieldFormat(std::string& text, int kind, int limit, const NumberSettings& s,
                      const SimpleDate& today);

// The single checks, for the setup dialog and tests.
bool IsValidDecimal(std::string_view text, char dezimal, char tausend);
bool IsValidWholeNumber(std::string_view text, char tausend);
// A number typed under the separators `from...`, written with the separators
// `to...`; nothing when the text is not a valid number under the old ones or
// does not change. `decimal` chooses the decimal or the whole-number rules.
std::optional<std::string> ConvertNumberSeparators(std::string_view text, bool decimal,
                                                   char fromDezimal, char fromTausend,
                                                   char toDezimal, char toTausend);
// Reads a date "d<sep>m<sep>y"; on success rewrites it in the field's form.
bool CheckDate(std::string& text, int limit, char sep, const SimpleDate& today);

// True when the field is not required or its text is not empty (date kinds:
// the text up to the input limit).
bool CheckRequired(std::string_view text, int kind, bool required, int limit);

// Message texts (CP1252) shown with the caption "F E H L E R !".
std::string FormatErrorMessage(int kind);
std::string RequiredMessage(int kind);

// Leaving a field: the format check (which a formula always passes), then the
// required check. On failure `message` receives the text to show.
bool CheckLeaveField(std::string& text, int kind, int limit, bool required, bool hasFormula,
                     const NumberSettings& s, const SimpleDate& today, std::string* message);

// Today's date for a field with input limit `limit`: two-digit year below 9
// characters. Empty while the automatic today's date is off.
std::string TodayText(int limit, char sep, bool tagesDatumOn, const SimpleDate& today);

// The text "Datum heute" inserts: "dd.mm.yyyy" for kind 4, "dd.mm.yy" for
// kind 5; empty for other kinds.
std::string DatumHeuteText(int kind, const SimpleDate& today);

// The value a field of kind 4 takes when shown or printed while one of the
// automatic date options is on; nothing when no option applies or the value
// would not change (a changed value marks the project modified).
std::optional<std::string> AutomaticDateValue(int kind, int limit, std::string_view current,
                                              bool tagesDatum, bool projektDatum,
                                              std::string_view projectDate, char sep,
                                              const SimpleDate& today);

// Kind-4 fields cannot be typed into while an automatic date option is on.
inline bool AutomaticDateReadOnly(int kind, bool tagesDatum, bool projektDatum) {
    return kind == 4 && (tagesDatum || projektDatum);
}

} // namespace plavoro
