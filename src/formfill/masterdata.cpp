/*
 * Locates a form field's value and reads or writes it. ValueRecord turns a FieldBinding into the
 * page's value record; FieldText and StoreFieldText then choose the master datum, a referenced
 * field or the record itself, in that order. Committing and toggling mark the project modified,
 * while a plain store does not. Each master datum's usage table lists the forms and field sizes
 * that show it, which lets FormsNotFitting find the forms whose fields are too small.
 */
#include "formfill/masterdata.h"

#include "catalogue/feldpos.h"
#include "project/projekt.h"

namespace plavoro {

FieldBinding FieldBinding::ForDefinition(int form, int defIndex, const FeldDef& d) {
    FieldBinding b;
    b.form = form;
    b.page = d.seite;
    b.defIndex = defIndex;
    b.wertIndex = d.wertIndex;
    b.stammNr = d.stammNr;
    b.refSeite = d.refSeite;
    b.refFeld = d.refFeld;
    return b;
}

FieldBinding FieldBinding::ForUserField(int form, int page, int recordIndex) {
    FieldBinding b;
    b.form = form;
    b.page = page;
    // A defIndex of -1 makes isUser() true, and a stammNr of -1 keeps MasterLinked false because
    // it needs a number above 0.
    b.defIndex = -1;
    b.wertIndex = recordIndex;
    b.stammNr = -1;
    return b;
}

namespace {

FeldArray* RecordAt(SeiteArray* s, bool extra, int index0) {
    if (!s || index0 < 0)
        return nullptr;
    auto& v = extra ? s->extra : s->felder;
    return index0 < static_cast<int>(v.size()) ? &v[static_cast<size_t>(index0)] : nullptr;
}

} // namespace

FeldArray* ValueRecord(Projekt& p, const FieldBinding& b) {
    FormListe* f = p.FindForm(b.form);
    SeiteArray* s = f ? f->Page(b.page) : nullptr;
    // Added fields index `extra` 0-based; defined fields index `felder` 1-based, so wertIndex 3
    // reads `felder[2]`.
    return b.isUser() ? RecordAt(s, true, b.wertIndex) : RecordAt(s, false, b.wertIndex - 1);
}

const FeldArray* ValueRecord(const Projekt& p, const FieldBinding& b) {
    return ValueRecord(const_cast<Projekt&>(p), b);
}

bool MasterLinked(const Projekt& p, const FieldBinding& b) {
    if (b.stammNr <= 0 || b.stammNr > kMaxStamm)
        return false;
    const FeldArray* r = ValueRecord(p, b);
    // A field without a value record counts as linked; only a record with stammAus set turns the
    // link off.
    return !(r && r->stammAus);
}

std::string FieldText(const Projekt& p, const FieldBinding& b) {
    if (MasterLinked(p, b))
        return p.StammValue(b.stammNr);
    if (b.isReference()) {
        const FormListe* f = p.FindForm(b.form);
        const SeiteArray* s = f ? f->Page(b.refSeite) : nullptr;
        // isReference guarantees refFeld above 0, so refFeld - 1 is a valid index once it is
        // within fieldCount; past that the text is empty.
        if (s && b.refFeld <= s->fieldCount())
            return s->felder[static_cast<size_t>(b.refFeld - 1)].wert;
        return std::string();
    }
    const FeldArray* r = ValueRecord(p, b);
    return r ? r->wert : std::string();
}

namespace {

bool WriteStamm(Projekt& p, int n, std::string_view text) {
    TStamm* s = p.Stamm(n);
    if (!s || s->wert == text)
        return false;
    if (text.empty())
        std::string().swap(s->wert);
    else
        s->wert.assign(text);
    // The datum becomes a formula when the text starts with ":=", and its unset mark is cleared.
    s->istFormel = IsFormulaText(text) ? 1 : 0;
    s->ungesetzt = 0;
    return true;
}

} // namespace

bool StoreFieldText(Projekt& p, const FieldBinding& b, std::string_view text) {
    if (MasterLinked(p, b))
        return WriteStamm(p, b.stammNr, text);
    if (b.isReference())
        return false;
    FeldArray* r = ValueRecord(p, b);
    if (!r || r->wert == text)
        return false;
    r->SetWert(text);
    r->keineUmrechnung = IsFormulaText(text) ? 1 : 0;
    return true;
}

bool CommitMasterData(Projekt& p, const FieldBinding& b, const CommitInput& in,
                      UndoRecorder* undo) {
    // The edit is recorded only when the editor's text changed. A linked field's text is written
    // even when unchanged, and WriteStamm then skips it as equal.
    if (in.changed && undo)
        undo->RecordEdit(in.control, in.oldText, in.newText);
    bool linked = MasterLinked(p, b);
    if (linked)
        WriteStamm(p, b.stammNr, in.newText);
    if (in.changed || in.changedByCheckbox)
        p.MarkModified();
    return linked;
}

std::string ToggleStammLink(Projekt& p, const FieldBinding& b) {
    FeldArray* r = ValueRecord(p, b);
    // A field without a positive master number (an added field has -1), or one without a record,
    // returns its text unchanged.
    if (b.stammNr <= 0 || !r)
        return FieldText(p, b);
    r->stammAus = r->stammAus ? 0 : 1;
    p.MarkModified();
    return FieldText(p, b);
}

const char* const kStammNotFittingTitle = "Dieses Stammfeld passt nicht";

bool RecordStammUsage(Projekt& p, int stammNr, int satz, int nummer, int seite, int feld, int width,
                      int height) {
    TStamm* slot = p.Stamm(stammNr);
    if (!slot)
        return false;
    for (StammNutzung& u : slot->nutzung)
        if (u.satz == satz && u.nummer == nummer && u.seite == seite && u.feld == feld) {
            u.w1 = width;
            u.w2 = height;
            return true;
        }
    if (slot->nutzung.size() >= kMaxStammUsage)
        return false;
    StammNutzung u;
    u.satz = satz;
    u.nummer = nummer;
    u.seite = seite;
    u.feld = feld;
    u.w1 = width;
    u.w2 = height;
    // A new entry counts as fitting until FormsNotFitting re-evaluates it.
    u.flag = 1;
    slot->nutzung.push_back(u);
    return true;
}

std::vector<int> FormsNotFitting(Projekt& p, int stammNr,
                                 const std::function<bool(const StammNutzung&)>& fits) {
    std::vector<int> out;
    TStamm* slot = p.Stamm(stammNr);
    if (!slot || !fits)
        return out;
    // All flags are refreshed first; then each form is listed once if any entry of its set and
    // number does not fit.
    for (StammNutzung& u : slot->nutzung)
        u.flag = fits(u) ? 1 : 0;
    for (const auto& f : p.formen()) {
        for (const StammNutzung& u : slot->nutzung)
            if (u.satz == f->satz && u.nummer == f->nummer && !u.flag) {
                out.push_back(f->position);
                break;
            }
    }
    return out;
}

std::string StammNotFittingMessage(int stammNr, const std::vector<int>& positions) {
    std::string list;
    for (int pos : positions)
        list += std::to_string(pos) + " ";
    // Each position is followed by a space, so stammNr 4 with positions {2, 5} gives "Stammdatum:
    // 4 in folgende Formulare 2 5 ".
    return "Stammdatum: " + std::to_string(stammNr) + " in folgende Formulare " + list;
}

} // namespace plavoro
