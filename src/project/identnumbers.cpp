#include "project/identnumbers.h"

#include "catalogue/catalogue.h"
#include "platform/fsname.h"
#include "project/projekt.h"
#include "survey/ident.h"

namespace plavoro {

std::string IdentOrigin(const Projekt& p) {
    return TextFromPath(p.ordner) + p.name;
}

int32_t IssueIdentNumber(Projekt& p, int kind) {
    // Without a program folder there is no register to share.
    if (IdentEnv().programFolder.empty())
        return -1;
    std::string error;
    int32_t n = IssueIdentNumber(IdentEnv().programFolder, p.land, kind, IdentOrigin(p),
                                 IdentEnv().askStartValue, &error);
    if (n != -1)
        p.MarkModified();
    else if (!error.empty() && IdentEnv().reportError)
        IdentEnv().reportError(
            RegisterErrorText(IdentRegisterPath(IdentEnv().programFolder, p.land)));
    return n;
}

void WriteIdentRemark(Projekt& p, int position) {
    FormListe* f = p.FindForm(position);
    if (!f || f->wert32 <= 0)
        return;
    std::string t = IdentText(p.land, f->wert32, true);
    if (t.size() > 43)
        t.resize(43);
    f->bemerkung = t;
}

namespace {

// A form that got no number of its own carries none: neither the original's
// number nor its remark, which the next reading would take as the number.
void DropIdent(FormListe& f) {
    f.wert32 = -1;
    if (IsIdentRemark(f.bemerkung))
        f.bemerkung.clear();
}

// Issues a new number for the form at `pos` and writes its remark, or
// drops the number the form had when none can be issued.
void IssueAnew(Projekt& p, FormListe& f, int pos) {
    const TFormName* e = p.katalog.Find(f.satz, f.nummer);
    f.wert32 = IssueIdentNumber(p, IdentKind(e ? e->title : std::string()));
    if (f.wert32 == -1)
        DropIdent(f);
    else
        WriteIdentRemark(p, pos);
}

} // namespace

void ReissueIdentNumbers(Projekt& p, const std::vector<int>& positions) {
    for (int pos : positions) {
        FormListe* f = p.FindForm(pos);
        if (!f || f->wert32 <= 0)
            continue;
        IssueAnew(p, *f, pos);
        p.MarkModified();
    }
}

void AssignIdentNumbers(Projekt& p, const std::vector<int>& positions, bool fresh) {
    for (int pos : positions) {
        FormListe* f = p.FindForm(pos);
        if (!f)
            continue;
        if (fresh)
            IssueAnew(p, *f, pos);
        else
            f->wert32 = ReadIdentRemark(p.land, f->bemerkung);
    }
}

} // namespace plavoro
