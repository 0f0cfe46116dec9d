/*
 * Resolves formula reference words against a FormulaContext. ResolveReference upper-cases the word
 * and picks master data, page fields, added fields, variables or constants by its first
 * characters, returning a status, a value and a field kind; any other word keeps the default
 * kRefNoReference status. The *ReferenceName helpers build words in the form ResolveReference
 * reads.
 */
#include "formula/reference.h"

#include "formula/formulacontext.h"
#include "formula/numbertext.h"
#include "platform/cp1252.h"

namespace plavoro {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// "F%i[%i]" and "X%i[%i]": page digits after the letter, field digits after "[".
ReferenceResult PageField(const FormulaContext& ctx, const std::string& w, bool extra) {
    ReferenceResult r;
    size_t bracket = w.find('[');
    if (bracket == std::string::npos) {
        r.status = kRefNoBracket;
        return r;
    }
    int page = LeadingInt(std::string_view(w).substr(1));
    int field = LeadingInt(std::string_view(w).substr(bracket + 1));
    // Page and field 0 do not exist either; they count as out of range.
    if (page < 1 || page > ctx.PageCount()) {
        r.status = kRefPageOutOfRange;
        return r;
    }
    int count = extra ? ctx.ExtraFieldCount(page) : ctx.FieldCount(page);
    if (field < 1 || field > count) {
        r.status = kRefFieldOutOfRange;
        return r;
    }
    FieldLookup f = extra ? ctx.ExtraField(page, field) : ctx.Field(page, field);
    r.status = kRefFound;
    r.value = std::move(f.text);
    r.kind = f.kind;
    return r;
}

} // namespace

ReferenceResult ResolveReference(const FormulaContext& ctx, std::string_view word) {
    std::string w = Cp1252Upper(word);
    ReferenceResult r;
    if (w.size() >= 2 && w[0] == 'S' && IsDigit(w[1])) {
        int n = LeadingInt(std::string_view(w).substr(1));
        if (n < 1 || n > kStammCount) {
            r.status = kRefStammOutOfRange;
            return r;
        }
        FieldLookup e = ctx.Stamm(n);
        r.status = kRefFound;
        // A found master-data reference always carries a value; missing text becomes an empty one.
        r.value = e.text.value_or(std::string());
        r.kind = e.kind;
        // Master-data number 138 is reported as kind 3 when the context's state code is "SAR".
        if (n == 138 && ctx.StateCode() == "SAR")
            r.kind = 3;
        return r;
    }
    if (w.size() >= 2 && (w[0] == 'F' || w[0] == 'X') && IsDigit(w[1]))
        return PageField(ctx, w, w[0] == 'X');
    // "%V"/"%U" words are always reported found with kind 0; numbers outside 1..11 leave the value
    // empty, e.g. "%V12".
    if (w.size() >= 2 && w[0] == '%' && (w[1] == 'V' || w[1] == 'U')) {
        int n = LeadingInt(std::string_view(w).substr(2));
        r.status = kRefFound;
        r.kind = 0;
        if (n >= 1 && n <= 11)
            r.value = w[1] == 'V' ? ctx.Variable(n) : ctx.Constant(n);
        return r;
    }
    return r;
}

std::string FieldReferenceName(int page, int field) {
    return "F" + std::to_string(page) + "[" + std::to_string(field) + "] ";
}

std::string StammReferenceName(int stammNr) {
    return "S" + std::to_string(stammNr) + " ";
}

std::string ExtraFieldReferenceName(int page, int position) {
    return "X" + std::to_string(page) + "[" + std::to_string(position) + "] ";
}

} // namespace plavoro
