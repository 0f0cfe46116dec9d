/*
 * Answers a formula evaluator's questions about one form of a project: page and field counts,
 * field values with their kinds, master data, project variables, environment constants and link
 * descriptors. Each lookup finds the form again by its position, so the context reads the
 * project's current pages, and a missing form or page gives zero counts and empty lookups. Links
 * go through the list set by SetLinks, or else through a list the context creates on first use and
 * then keeps.
 */
#include "formfill/formcontext.h"

#include "appcore/appstate.h"
#include "catalogue/feldpos.h"
#include "formula/datalinks.h"
#include "project/projekt.h"

namespace plavoro {

namespace {
FieldLookup Lookup(const std::string& text, int kind) {
    FieldLookup l;
    // An empty text leaves `l.text` as default-constructed; the kind is set either way.
    if (!text.empty())
        l.text = text;
    l.kind = kind;
    return l;
}
} // namespace

std::string ProjektFormulaContext::StateCode() const {
    // A `land` shorter than three characters is returned whole; "Bayern" gives "Bay".
    return p_.land.size() >= 3 ? p_.land.substr(0, 3) : p_.land;
}

int ProjektFormulaContext::PageCount() const {
    const FormListe* f = p_.FindForm(form_);
    return f ? f->pageCount() : 0;
}

int ProjektFormulaContext::FieldCount(int page) const {
    const FormListe* f = p_.FindForm(form_);
    const SeiteArray* s = f ? f->Page(page) : nullptr;
    return s ? s->fieldCount() : 0;
}

FieldLookup ProjektFormulaContext::Field(int page, int field) const {
    const FormListe* f = p_.FindForm(form_);
    const SeiteArray* s = f ? f->Page(page) : nullptr;
    // Field numbers are 1-based, so field 1 reads `felder[0]`; 0 or anything past fieldCount gives
    // an empty lookup.
    if (!s || field < 1 || field > s->fieldCount())
        return {};
    const FeldArray& r = s->felder[static_cast<size_t>(field - 1)];
    // The master datum is read only when definitions are present, the record's link is on and its
    // definition has a number above 0; the kind still comes from the record.
    if (defs_ && !r.stammAus) {
        if (const FeldDef* d = defs_->Find(page, field); d && d->stammNr > 0)
            return Lookup(p_.StammValue(d->stammNr), r.art);
    }
    return Lookup(r.wert, r.art);
}

int ProjektFormulaContext::ExtraFieldCount(int page) const {
    const FormListe* f = p_.FindForm(form_);
    const SeiteArray* s = f ? f->Page(page) : nullptr;
    return s ? static_cast<int>(s->extra.size()) : 0;
}

FieldLookup ProjektFormulaContext::ExtraField(int page, int field) const {
    const FormListe* f = p_.FindForm(form_);
    const SeiteArray* s = f ? f->Page(page) : nullptr;
    // Extra fields use the same 1-based numbering but never read master data.
    if (!s || field < 1 || field > static_cast<int>(s->extra.size()))
        return {};
    const FeldArray& r = s->extra[static_cast<size_t>(field - 1)];
    return Lookup(r.wert, r.art);
}

FieldLookup ProjektFormulaContext::Stamm(int n) const {
    return Lookup(p_.StammValue(n), 0);
}

std::optional<std::string> ProjektFormulaContext::Variable(int n) const {
    // Numbers outside 1 to 11 give no value.
    if (n < 1 || n > 11)
        return std::nullopt;
    return ProjectVariables()[static_cast<size_t>(n - 1)];
}

std::optional<std::string> ProjektFormulaContext::Constant(int n) const {
    if (n < 1 || n > 11)
        return std::nullopt;
    return App().envConstants[static_cast<size_t>(n)];
}

ProjektFormulaContext::ProjektFormulaContext(const Projekt& p, int formPosition,
                                             const PositionFormular* defs)
    : p_(p), form_(formPosition), defs_(defs) {}

ProjektFormulaContext::~ProjektFormulaContext() = default;

bool ProjektFormulaContext::ResolveLink(std::string_view descriptor, std::string& value) const {
    TDDEList* links = links_;
    // `ownLinks_` is mutable so this const method can create it; later calls without SetLinks
    // reuse the same list.
    if (!links) {
        if (!ownLinks_)
            ownLinks_ = std::make_unique<TDDEList>();
        links = ownLinks_.get();
    }
    LinkFiles files{p_.accessDatei, p_.excelDatei, p_.asciiDatei};
    return links->ResolveLink(descriptor, files, value);
}

} // namespace plavoro
