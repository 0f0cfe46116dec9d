#pragma once
// Reference words in formulas: "S%i" (master data), "F%i[%i]" (a field of a
// page of the same form), "X%i[%i]" (a field added to a page), "%v%i" (project
// variable), "%u%i" (environment constant).

#include <optional>
#include <string>
#include <string_view>

namespace plavoro {

class FormulaContext;

enum ReferenceStatus {
    kRefFound = 0,
    kRefStammOutOfRange = 1, // master-data number not in 1..600
    kRefPageOutOfRange = 2,
    kRefFieldOutOfRange = 3,
    kRefNoBracket = 4, // a page reference without "["
    kRefNoReference = 5,
};

inline constexpr int kStammCount = 600;
// Kind reported for a word that is no reference.
inline constexpr int kKindNoReference = 6;

struct ReferenceResult {
    int status = kRefNoReference;
    std::optional<std::string> value;
    int kind = kKindNoReference;
};

// Resolves a reference word (any case) against the form of `ctx`.
ReferenceResult ResolveReference(const FormulaContext& ctx, std::string_view word);

// Names under which a field is shown to the user for use in formulas, each
// with a trailing blank.
std::string FieldReferenceName(int page, int field);
std::string StammReferenceName(int stammNr);
std::string ExtraFieldReferenceName(int page, int position);

} // namespace plavoro
