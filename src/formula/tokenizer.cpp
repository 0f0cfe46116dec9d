/*
 * Evaluates formulas in two steps. TokenizeFormula normalizes the separators and splits the
 * expression into value tokens (kind 'w', a number or a text) and one-character operator tokens,
 * folding leading signs into numbers and checking that values and operators alternate.
 * ReduceTokens then evaluates the list in precedence passes and returns the single resulting
 * token. FormulaNumberText writes a number back with the configured decimal character.
 */
#include "formula/tokenizer.h"

#include "formula/numbersettings.h"
#include "formula/numbertext.h"

#include <algorithm>
#include <cmath>

namespace plavoro {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

FormulaToken Value(double v) {
    FormulaToken t;
    t.kind = 'w';
    t.value = v;
    return t;
}

FormulaToken Text(std::string text) {
    FormulaToken t;
    t.kind = 'w';
    t.hasText = true;
    t.text = std::move(text);
    return t;
}

FormulaToken Op(char c) {
    FormulaToken t;
    t.kind = c;
    return t;
}

} // namespace

// Returns kTokenOk or an error code; `errorChar` receives the character at which tokenizing
// stopped.
int TokenizeFormula(std::string_view expr, const NumberSettings& s,
                    std::vector<FormulaToken>& tokens, char* errorChar) {
    tokens.clear();
    const size_t n = expr.size();
    // Thousands separators go (except inside quotes), the decimal separator
    // becomes "."; the text keeps its length.
    bool needsNormalising = false;
    // A first scan lets a formula without quotes or separators skip the copy.
    for (char c : expr)
        if (c == '"' || c == s.tausend || c == s.dezimal) {
            needsNormalising = true;
            break;
        }
    std::string normalized;
    if (needsNormalising) {
        normalized.assign(expr);
        bool quoted = false;
        size_t w = 0;
        // w trails r: thousands separators outside quotes are dropped and the tail is filled with
        // blanks, so "1.234,5+2" becomes "1234.5+2 " and `n` stays a valid bound.
        for (size_t r = 0; r < n; ++r) {
            char c = normalized[r];
            if (c == '"')
                quoted = !quoted;
            if (!quoted && c == s.tausend && c != '"')
                continue;
            normalized[w++] = c == s.dezimal ? '.' : c;
        }
        std::fill(normalized.begin() + static_cast<long>(w), normalized.end(), ' ');
    }
    const std::string_view t = needsNormalising ? std::string_view(normalized) : expr;

    // More tokens than n + 95 is reported as kTokenTwoValues.
    const size_t limit = n + 95;
    auto prevKind = [&]() -> char { return tokens.empty() ? 0 : tokens.back().kind; };
    auto prevIsValue = [&] { return prevKind() == 'w'; };
    auto fail = [&](int code, char c) {
        if (errorChar)
            *errorChar = c;
        return code;
    };
    // A pending unary sign; '+' and '-' count as operators only after a value, so "3--2" reads as
    // 3 minus -2.
    double sign = 1;
    size_t i = 0;
    while (i < n) {
        char c = t[i];
        if (tokens.size() > limit)
            return fail(kTokenTwoValues, c);
        if (c == ' ' || c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        // '!' becomes a value 0 followed by a binary '!' whose left side Apply ignores.
        if (c == '!') {
            if (prevIsValue())
                return fail(kTokenTwoValues, c);
            tokens.push_back(Value(0));
            tokens.push_back(Op('!'));
            ++i;
            continue;
        }
        if ((c == '-' || c == '+') && !prevIsValue()) {
            sign = c == '-' ? -1 : 1;
            ++i;
            continue;
        }
        // A number may start with '.', e.g. ".5".
        if (IsDigit(c) || c == '.') {
            if (prevIsValue())
                return fail(kTokenTwoValues, c);
            double v = 0;
            size_t used = ScanUnsignedNumber(t.substr(i), &v);
            tokens.push_back(Value(v * sign));
            sign = 1;
            // Always advances at least one character so the loop ends.
            i += used > 0 ? used : 1;
            continue;
        }
        // "x?:5" gets an empty text as its then-branch so the ':' has a value on its left.
        if (c == ':' && prevKind() == '?')
            tokens.push_back(Text(std::string())); // an empty then-branch
        switch (c) {
        case '&':
        case '*':
        case '/':
        case '<':
        case '=':
        case '>':
        case '?':
        case '^':
        case '|':
        case ':':
        case '+':
        case '-':
            // A binary operator needs a value on its left: "*3" fails with errorChar '*'.
            if (!prevIsValue())
                return fail(kTokenMisplaced, c);
            tokens.push_back(Op(c));
            ++i;
            continue;
        default:
            break;
        }
        // 'g' and 'k' are the max and min operators only after a value; elsewhere they begin a
        // text.
        if ((c == 'g' || c == 'k') && prevIsValue()) {
            tokens.push_back(Op(c));
            ++i;
            continue;
        }
        // Anything else begins a text, allowed only as a branch of "?" / ":".
        char p = prevKind();
        if (p != '?' && p != ':')
            return fail(kTokenMisplaced, c);
        // Text after '?' runs to the next ':', text after ':' to the end, blanks included:
        // "1>0?yes:no" gives the texts "yes" and "no".
        size_t end = n;
        if (p == '?') {
            end = t.find(':', i);
            if (end == std::string::npos)
                return fail(kTokenMisplaced, c);
        }
        tokens.push_back(Text(std::string(t.substr(i, end - i))));
        i = end;
    }
    if (tokens.size() > limit)
        return fail(kTokenTwoValues, 0);
    return kTokenOk;
}

namespace {

bool In(char c, const char* ops) {
    for (; *ops; ++ops)
        if (c == *ops)
            return true;
    return false;
}

// Comparisons and logic give 1 or 0 and treat values above 0 as true; division by zero divides by
// 0.000001, so 5/0 gives 5000000.
double Apply(char op, double l, double r) {
    switch (op) {
    case '!':
        return r > 0 ? 0 : 1;
    case 'k':
        return l < r ? l : r;
    case 'g':
        return l > r ? l : r;
    case '^':
        return std::pow(l, r);
    case '*':
        return l * r;
    case '/':
        return l / (r == 0 ? 0.000001 : r);
    case '+':
        return l + r;
    case '-':
        return l - r;
    case '<':
        return l < r ? 1 : 0;
    case '>':
        return l > r ? 1 : 0;
    case '=':
        return l == r ? 1 : 0;
    case '&':
        return (l > 0 && r > 0) ? 1 : 0;
    case '|':
        return (l > 0 || r > 0) ? 1 : 0;
    }
    return 0;
}

} // namespace

// Passes run in the order listed, left to right within a pass, so "2^3^2" is 64 and "2+3*4"
// becomes 2+12 then 14. The loop stops once one token is left.
FormulaToken ReduceTokens(std::vector<FormulaToken> tk) {
    static const char* const kPasses[] = {"!", "kg", "^", "*/", "+-", "<>=", "&", "|", "?"};
    // Each pass streams the tokens into `out`: an operator of the pass
    // combines the last token of `out` (its left operand, possibly the result
    // of the previous operator) with the token after it. An operand beyond the
    // end reads as an empty slot (number 0).
    std::vector<FormulaToken> out;
    for (const char* ops : kPasses) {
        if (tk.size() <= 1)
            break;
        out.clear();
        out.reserve(tk.size());
        auto take = [&](size_t j) { return j < tk.size() ? std::move(tk[j]) : FormulaToken{}; };
        size_t i = 0;
        while (i < tk.size()) {
            char k = tk[i].kind;
            if (k == 'w' || k == 0 || !In(k, ops)) {
                out.push_back(std::move(tk[i]));
                ++i;
                continue;
            }
            if (out.empty()) {
                // No left operand: a leading sign applies to the following value.
                FormulaToken r = take(i + 1);
                if (k == '-')
                    r.value = -r.value;
                else if (k != '+')
                    r = Value(Apply(k, 0, r.value));
                out.push_back(std::move(r));
                i += 2;
                continue;
            }
            FormulaToken& left = out.back();
            // A nonzero condition takes the then-branch and leaves ":else" in the stream after it,
            // which no later pass combines, so the then-value stays first; "0?1:2" takes 2 and
            // skips four tokens; a zero condition without ':' gives 0.
            if (k == '?') {
                if (left.value != 0) {
                    left = take(i + 1);
                    i += 2;
                } else if (i + 2 < tk.size() && tk[i + 2].kind == ':') {
                    left = take(i + 3);
                    i += 4;
                } else {
                    left = Value(0);
                    i += 2;
                }
            } else {
                // A text operand contributes its numeric value field.
                double right = i + 1 < tk.size() ? tk[i + 1].value : 0;
                left = Value(Apply(k, left.value, right));
                i += 2;
            }
        }
        tk.swap(out);
    }
    // The result is the first token left; an empty list gives a default token.
    return tk.empty() ? FormulaToken{} : std::move(tk[0]);
}

std::string FormulaNumberText(double value, char dezimal) {
    // Width 18 with 9 decimals, e.g. 2.5 with ',' gives "       2,500000000".
    std::string s = FormatFixed(value, 18, 9);
    size_t dot = s.find('.');
    if (dot != std::string::npos)
        s[dot] = dezimal;
    return s;
}

} // namespace plavoro
