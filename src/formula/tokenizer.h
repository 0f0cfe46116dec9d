#pragma once
// Tokens and reduction of one parenthesis-free sub-expression of a formula.

#include <string>
#include <string_view>
#include <vector>

namespace plavoro {

struct NumberSettings;

struct FormulaToken {
    char kind = 0; // an operator character, 'w' for a value, 0 for an empty slot
    double value = 0;
    bool hasText = false; // a value with text is a text value (its number is 0)
    std::string text;
};

enum TokenizeError {
    kTokenOk = 0,
    kTokenMisplaced = 5, // an operator or word where it may not stand
    kTokenTwoValues = 6, // a value after a value, or too many tokens
};

// Splits `expr` into tokens. Returns kTokenOk or an error; `errorChar`
// receives the offending character for kTokenMisplaced.
int TokenizeFormula(std::string_view expr, const NumberSettings& s,
                    std::vector<FormulaToken>& tokens, char* errorChar = nullptr);

// Applies the operators in precedence order and returns the resulting value
// (the first remaining token; an empty slot when there is none).
FormulaToken ReduceTokens(std::vector<FormulaToken> tokens);

// The text a number result takes inside a formula: "%18.9f" with the decimal
// point replaced by the configured separator.
std::string FormulaNumberText(double value, char dezimal);

} // namespace plavoro
