#pragma once
// What a formula can refer to: the fields of its own form, the project's
// master data, the project variables and environment constants, and linked
// outside data. The project model implements this for an open form; tests and
// the command-line tool use SimpleFormulaContext.
//
// All lookups are const and must not change shared state, so that formulas
// can be evaluated from the print and PDF threads while the user interface
// paints.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plavoro {

// One referenced value: its text (none when the field has no value) and the
// kind of the field.
struct FieldLookup {
    std::optional<std::string> text;
    int kind = 0;
};

class FormulaContext {
public:
    virtual ~FormulaContext() = default;

    // The three-letter code of the project's state ("SAR", ...).
    virtual std::string StateCode() const { return std::string(); }
    virtual int PageCount() const { return 0; }
    // Pages and fields count from 1. Fields are the page's value records in
    // order; extra fields are the ones added to the page in design mode.
    virtual int FieldCount(int /*page*/) const { return 0; }
    virtual FieldLookup Field(int /*page*/, int /*field*/) const { return {}; }
    virtual int ExtraFieldCount(int /*page*/) const { return 0; }
    virtual FieldLookup ExtraField(int /*page*/, int /*field*/) const { return {}; }
    // Master-data entry n (1..600): its text (none when empty) and kind.
    virtual FieldLookup Stamm(int /*n*/) const { return {}; }
    // Project variable / environment constant n (1..11).
    virtual std::optional<std::string> Variable(int /*n*/) const { return std::nullopt; }
    virtual std::optional<std::string> Constant(int /*n*/) const { return std::nullopt; }
    // Resolves a link descriptor (the text between "@(" and ")"): writes the
    // linked value and returns true, or returns false when the link yields
    // no value, which makes the formula fail.
    virtual bool ResolveLink(std::string_view /*descriptor*/, std::string& /*value*/) const {
        return false;
    }
};

// A context held in plain tables.
class SimpleFormulaContext : public FormulaContext {
public:
    struct Page {
        std::vector<FieldLookup> fields;
        std::vector<FieldLookup> extraFields;
    };

    std::string stateCode;
    std::vector<Page> pages;              // pages[0] is page 1
    std::map<int, FieldLookup> stamm;     // by master-data number
    std::map<int, std::string> variables; // %v1 .. %v11
    std::map<int, std::string> constants; // %u1 .. %u11
    std::map<std::string, std::string> links;

    // Sets field `field` of page `page` (both from 1), growing the tables.
    void SetField(int page, int field, std::optional<std::string> text, int kind = 0);
    void SetExtraField(int page, int field, std::optional<std::string> text, int kind = 0);

    std::string StateCode() const override { return stateCode; }
    int PageCount() const override { return static_cast<int>(pages.size()); }
    int FieldCount(int page) const override;
    FieldLookup Field(int page, int field) const override;
    int ExtraFieldCount(int page) const override;
    FieldLookup ExtraField(int page, int field) const override;
    FieldLookup Stamm(int n) const override;
    std::optional<std::string> Variable(int n) const override;
    std::optional<std::string> Constant(int n) const override;
    bool ResolveLink(std::string_view descriptor, std::string& value) const override;
};

} // namespace plavoro
