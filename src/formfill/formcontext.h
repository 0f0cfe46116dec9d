#pragma once
// The formula context of an open form: fields of the form's pages (a linked
// master-data field reads its master datum), the project's master data,
// project variables and environment constants.
#include "formula/formulacontext.h"

#include <memory>

namespace plavoro {

class Projekt;
class PositionFormular;
class TDDEList;

class ProjektFormulaContext : public FormulaContext {
public:
    // `defs` (may be null) tells which value records are linked to master data.
    ProjektFormulaContext(const Projekt& p, int formPosition, const PositionFormular* defs);
    ~ProjektFormulaContext() override;

    std::string StateCode() const override;
    int PageCount() const override;
    int FieldCount(int page) const override;
    FieldLookup Field(int page, int field) const override;
    int ExtraFieldCount(int page) const override;
    FieldLookup ExtraField(int page, int field) const override;
    FieldLookup Stamm(int n) const override;
    std::optional<std::string> Variable(int n) const override;
    std::optional<std::string> Constant(int n) const override;
    // Link descriptors are resolved through the form's link list, reading the
    // project's data files. Without one (printing, PDF, export) the context
    // keeps a silent list of its own, so paper shows what the screen shows.
    bool ResolveLink(std::string_view descriptor, std::string& value) const override;
    void SetLinks(TDDEList* links) { links_ = links; }

private:
    const Projekt& p_;
    int form_;
    const PositionFormular* defs_;
    TDDEList* links_ = nullptr;
    mutable std::unique_ptr<TDDEList> ownLinks_;
};

} // namespace plavoro
