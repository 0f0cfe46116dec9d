/*
 * Implements the table-backed formula context. Page fields and extra fields live in per-page
 * vectors reached through a pointer to member, so one set of helpers serves both lists. Master
 * data, variables, constants and links are map lookups. Writes grow the tables on demand, and
 * reads outside the tables return an empty lookup instead of failing.
 */
#include "formula/formulacontext.h"

namespace plavoro {

namespace {

// Positions count from 1 and map to index position minus 1. A page or field below 1 is ignored. A
// position past the end grows the vector, and the gap fills with default lookups (no text, kind
// 0). Example: SetField(3, 5, ...) on an empty context makes 3 pages and 5 fields on page 3, and
// writes index 4.
void Put(std::vector<SimpleFormulaContext::Page>& pages, int page, int field,
         std::vector<FieldLookup> SimpleFormulaContext::Page::*list,
         std::optional<std::string> text, int kind) {
    if (page < 1 || field < 1)
        return;
    if (pages.size() < static_cast<size_t>(page))
        pages.resize(static_cast<size_t>(page));
    auto& v = pages[static_cast<size_t>(page - 1)].*list;
    if (v.size() < static_cast<size_t>(field))
        v.resize(static_cast<size_t>(field));
    v[static_cast<size_t>(field - 1)] = FieldLookup{std::move(text), kind};
}

// Null for a page outside 1..size, which FieldCount and ExtraFieldCount turn into 0.
const std::vector<FieldLookup>* List(const std::vector<SimpleFormulaContext::Page>& pages, int page,
                                     std::vector<FieldLookup> SimpleFormulaContext::Page::*list) {
    if (page < 1 || static_cast<size_t>(page) > pages.size())
        return nullptr;
    return &(pages[static_cast<size_t>(page - 1)].*list);
}

// A null list or a field outside 1..size yields the default lookup, so a missing field reads the
// same as a field with no value.
FieldLookup At(const std::vector<FieldLookup>* v, int field) {
    if (!v || field < 1 || static_cast<size_t>(field) > v->size())
        return {};
    return (*v)[static_cast<size_t>(field - 1)];
}

} // namespace

void SimpleFormulaContext::SetField(int page, int field, std::optional<std::string> text,
                                    int kind) {
    Put(pages, page, field, &Page::fields, std::move(text), kind);
}

void SimpleFormulaContext::SetExtraField(int page, int field, std::optional<std::string> text,
                                         int kind) {
    Put(pages, page, field, &Page::extraFields, std::move(text), kind);
}

int SimpleFormulaContext::FieldCount(int page) const {
    auto* v = List(pages, page, &Page::fields);
    return v ? static_cast<int>(v->size()) : 0;
}

FieldLookup SimpleFormulaContext::Field(int page, int field) const {
    return At(List(pages, page, &Page::fields), field);
}

int SimpleFormulaContext::ExtraFieldCount(int page) const {
    auto* v = List(pages, page, &Page::extraFields);
    return v ? static_cast<int>(v->size()) : 0;
}

FieldLookup SimpleFormulaContext::ExtraField(int page, int field) const {
    return At(List(pages, page, &Page::extraFields), field);
}

FieldLookup SimpleFormulaContext::Stamm(int n) const {
    auto it = stamm.find(n);
    return it == stamm.end() ? FieldLookup{} : it->second;
}

std::optional<std::string> SimpleFormulaContext::Variable(int n) const {
    auto it = variables.find(n);
    if (it == variables.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::string> SimpleFormulaContext::Constant(int n) const {
    auto it = constants.find(n);
    if (it == constants.end())
        return std::nullopt;
    return it->second;
}

// The descriptor must match a key exactly, case included. On a miss `value` is left untouched.
bool SimpleFormulaContext::ResolveLink(std::string_view descriptor, std::string& value) const {
    auto it = links.find(std::string(descriptor));
    if (it == links.end())
        return false;
    value = it->second;
    return true;
}

} // namespace plavoro
