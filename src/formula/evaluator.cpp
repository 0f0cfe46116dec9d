#include "formula/evaluator.h"

#include "formula/formulacontext.h"
#include "formula/numberpicture.h"
#include "formula/numbersettings.h"
#include "formula/numbertext.h"
#include "formula/reference.h"
#include "formula/tokenizer.h"

#include <cstring>
#include <vector>

namespace plavoro {

namespace {

constexpr const char* kSeparators = "+*-/^()<>=?|&!:gk ;@~";

bool IsSeparator(char c) {
    return c != 0 && std::strchr(kSeparators, c) != nullptr;
}

} // namespace

bool ExpandReferences(std::string& text, std::string_view ownName, const FormulaContext& ctx) {
    // `out` holds the scanned part; `rest` the part still to scan, reversed,
    // so that a value inserted at the scan position costs only its own length.
    std::string out;
    std::string rest(text.rbegin(), text.rend());
    size_t inserted = 0;
    auto fail = [&] {
        text = "#Fehler 7";
        return false;
    };
    while (!rest.empty()) {
        size_t n = rest.size();
        if (n >= 2 && rest[n - 1] == ':' && rest[n - 2] == '=') {
            rest.resize(n - 2);
            continue;
        }
        if (IsSeparator(rest.back())) {
            out.push_back(rest.back());
            rest.pop_back();
            continue;
        }
        size_t k = n;
        while (k > 0 && !IsSeparator(rest[k - 1]))
            --k;
        std::string word(rest.rbegin(), rest.rbegin() + static_cast<long>(n - k));
        rest.resize(k);
        ReferenceResult r;
        if (word == ownName) {
            r.status = kRefFound;
            r.value = "#FEHLER 6";
            r.kind = 0;
        } else {
            r = ResolveReference(ctx, word);
        }
        if (r.status != kRefFound) {
            out += word;
            continue;
        }
        std::string value;
        if (r.kind == 3) {
            bool set =
                r.value && !r.value->empty() && ((*r.value)[0] == 'x' || (*r.value)[0] == 'X');
            value = set ? "(1)" : "(0)";
        } else if (!r.value) {
            if (r.kind != 0 && r.kind != 6)
                value = "(0)";
        } else {
            std::string v = *r.value;
            // Text from "{" on is not part of the value.
            size_t brace = v.find('{');
            if (brace != std::string::npos)
                v.resize(brace);
            if (v.compare(0, 2, ":=") == 0)
                v.erase(0, 2);
            value = "(" + v + ")";
        }
        if (out.size() + rest.size() + value.size() > kMaxFormulaText)
            return fail();
        // References whose values are mostly empty can make the text shrink
        // while the work grows without end (each of many fields referring to
        // many others); such an expansion counts as too large as well.
        inserted += value.size() + word.size();
        if (inserted > kMaxExpansionWork)
            return fail();
        // Scanning goes on inside the inserted value, so inlined formulas are
        // expanded too.
        rest.append(value.rbegin(), value.rend());
    }
    text = std::move(out);
    return true;
}

namespace {

// A linked value is data, not formula text: its parentheses stand in the text
// as these two bytes until the result is formatted, so no later pass reads
// them as groups.
constexpr char kDataOpen = '\x01';
constexpr char kDataClose = '\x02';

std::string AsData(std::string value) {
    for (char& c : value)
        if (c == '(')
            c = kDataOpen;
        else if (c == ')')
            c = kDataClose;
    return value;
}

void RestoreData(std::string& text) {
    for (char& c : text)
        if (c == kDataOpen)
            c = '(';
        else if (c == kDataClose)
            c = ')';
}

} // namespace

bool ReduceParentheses(std::string& text, size_t start, int& depth, const FormulaContext& ctx,
                       const NumberSettings& s) {
    if (start >= text.size())
        return false;
    // The text is rebuilt left to right: `out` holds what has been scanned,
    // with every finished group already replaced by its result, so each
    // reduction only touches the end of `out`.
    struct Level {
        size_t start;
        bool link;
    };
    std::string out = text.substr(0, start + 1);
    std::vector<Level> levels{{start, false}};
    ++depth;
    size_t i = start + 1;
    std::vector<FormulaToken> tokens;
    // Inside a descriptor a value in double quotes is taken as it stands,
    // parentheses included.
    bool quoted = false;
    while (true) {
        if (i >= text.size()) {
            text = std::move(out);
            return false;
        }
        char c = text[i];
        if (levels.back().link && (c == '"' || quoted)) {
            if (c == '"')
                quoted = !quoted;
            out.push_back(c);
            ++i;
            continue;
        }
        if (c == '(') {
            if (out.size() > levels.back().start + 1 && out.back() == '@') {
                // A link descriptor "@(...)": the "@" marks the level.
                levels.push_back({out.size() - 1, true});
                out.push_back(' ');
            } else {
                levels.push_back({out.size(), false});
                out.push_back('(');
            }
            ++depth;
            ++i;
            continue;
        }
        if (c != ')') {
            out.push_back(c);
            ++i;
            continue;
        }
        Level lv = levels.back();
        if (lv.link) {
            out[lv.start] = '(';
            std::string value;
            if (!ctx.ResolveLink(std::string_view(out).substr(lv.start + 2), value)) {
                text = out + text.substr(i);
                return false;
            }
            out.resize(lv.start + 1);
            out += AsData(std::move(value));
        }
        std::string_view content(out.data() + lv.start + 1, out.size() - lv.start - 1);
        if (TokenizeFormula(content, s, tokens) != kTokenOk) {
            out.erase(lv.start, 1);
            text = out + text.substr(i + 1);
            return false;
        }
        out.resize(lv.start);
        FormulaToken r = ReduceTokens(std::move(tokens));
        tokens.clear();
        if (r.hasText)
            out += r.text;
        else if (!(depth == 1 && r.value == 0 && !s.nullen))
            out += FormulaNumberText(r.value, s.dezimal);
        --depth;
        levels.pop_back();
        ++i;
        if (levels.empty()) {
            text = out + text.substr(i);
            return true;
        }
    }
}

namespace {

bool IsBlankOrBreak(char c) {
    return c == ' ' || c == '\r' || c == '\n';
}

} // namespace

std::string FormatFormulaResult(std::string text, int kind, std::string_view picture,
                                const FormulaContext& ctx, const NumberSettings& s) {
    if (kind == 1 || kind == 2 || kind == 9 || kind == 10) {
        for (char& c : text)
            if (c == ',')
                c = '.';
        double v = ReadLeadingNumber(text);
        std::string out;
        FormatNumberPicture(v, DisplayPicture(kind, picture, s), out, s);
        return out;
    }
    if (kind == 3) {
        for (char& c : text)
            if (c == s.dezimal)
                c = '.';
        size_t used = 0;
        double v = ReadLeadingNumber(text, &used);
        bool set = v != 0;
        for (size_t k = used; k < text.size() && !set; ++k)
            if (!IsBlankOrBreak(text[k]) && text[k] != '\t')
                set = true;
        return set ? "X" : "";
    }
    int depth = 0;
    if (!text.empty())
        ReduceParentheses(text, 0, depth, ctx, s);
    if (text.find(s.dezimal) != std::string::npos) {
        while (!text.empty() && (IsBlankOrBreak(text.back()) || text.back() == '0'))
            text.pop_back();
        if (!text.empty() && text.back() == s.dezimal)
            text.pop_back();
    }
    size_t lead = 0;
    while (lead < text.size() && IsBlankOrBreak(text[lead]))
        ++lead;
    text.erase(0, lead);
    RestoreData(text);
    return text;
}

int EvaluateFieldFormula(std::string_view formula, const FormulaContext& ctx,
                         const FormulaField& self, const NumberSettings& s, std::string& out) {
    std::string f(formula);
    if (f.compare(0, 2, ":=") == 0)
        f.erase(0, 2);
    if (f.empty())
        return 0;
    std::string text = "(" + f + ")";
    std::string own = self.stammNr != 0 ? "S" + std::to_string(self.stammNr)
                                        : "F" + std::to_string(self.page) + "[" +
                                              std::to_string(self.field) + "]";
    ExpandReferences(text, own, ctx);
    int depth = 0;
    ReduceParentheses(text, 0, depth, ctx, s);
    // A result that still holds parentheses is reduced once more; the depth
    // carries over from the first pass.
    text = "(" + text + ")";
    bool ok = ReduceParentheses(text, 0, depth, ctx, s);
    // A failed formula counts as 0 in a numeric field, even when the partly
    // reduced text happens to begin with digits.
    if (!ok && (self.kind == 1 || self.kind == 2 || self.kind == 9 || self.kind == 10))
        text.clear();
    out = FormatFormulaResult(std::move(text), self.kind, self.picture, ctx, s);
    return ok ? 1 : 0;
}

} // namespace plavoro
