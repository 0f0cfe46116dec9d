#pragma once
// The formula evaluator. A formula is field text beginning with ":="; its
// result is computed afresh on every use by rewriting the text: references
// are replaced by their values in parentheses, then the innermost
// parenthesised sub-expressions are reduced one by one into the text of their
// results.
//
// Every call keeps its own state, so formulas may be evaluated on several
// threads at once as long as the context's lookups allow it.

#include <string>
#include <string_view>

namespace plavoro {

class FormulaContext;
struct NumberSettings;

// Longest working text of a formula after its references are expanded.
inline constexpr size_t kMaxFormulaText = 16383;
// Bound on the characters the expansion of one formula may insert and
// replace in total; far beyond any formula whose text stays within
// kMaxFormulaText, it stops expansions that empty references keep small.
inline constexpr size_t kMaxExpansionWork = 64 * 16384;

// The field whose formula is evaluated.
struct FormulaField {
    int stammNr = 0; // its master-data number, 0 when none
    int page = 0;
    int field = 0;
    int kind = 0;
    std::string picture; // its own number picture, may be empty
};

// Evaluates `formula` for `self` and writes the result, formatted by the
// field's kind, into `out`. Returns 1 when the final reduction succeeded,
// 0 when it failed; returns 0 without touching `out` when the formula is
// empty after ":=".
int EvaluateFieldFormula(std::string_view formula, const FormulaContext& ctx,
                         const FormulaField& self, const NumberSettings& s, std::string& out);

// The steps, exposed for tests and for callers that need only a part.

// Replaces every reference word in `text` by its value in parentheses.
// `ownName` ("S%i" or "F%i[%i]") turns into "#FEHLER 6". Returns false, with
// `text` set to "#Fehler 7", when the text would grow beyond kMaxFormulaText
// or the expansion passes kMaxExpansionWork.
bool ExpandReferences(std::string& text, std::string_view ownName, const FormulaContext& ctx);

// Reduces the parenthesised group that opens at `start` (and everything
// nested in it) into its result; the text after the group stays as it is.
// `depth` is the nesting depth before the call (0 for a top-level call); a
// failure leaves it raised by the levels that were still open. Returns false
// when a level failed; `text` then holds the partly reduced text.
bool ReduceParentheses(std::string& text, size_t start, int& depth, const FormulaContext& ctx,
                       const NumberSettings& s);

// Step 7: the result text shown in a field of `kind`.
std::string FormatFormulaResult(std::string text, int kind, std::string_view picture,
                                const FormulaContext& ctx, const NumberSettings& s);

} // namespace plavoro
