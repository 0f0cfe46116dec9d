#include "project/identnumbers.h"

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

} // namespace

void ReissueIdentNumbers(Projekt& p, const std::vector<int>& positions) {
    for (int pos : positions) {
        FormListe* f = p.FindForm(pos);
        if (!f || f->wert32 <= 0)
            continue;
        const TFormName* e = p.katalog.Find(f->satz, f->nummer);
        int32_t n = IssueIdentNumber(p, IdentKind(e ? e->title : std::string()));
        f->wert32 = n;
        if (n == -1)
            DropIdent(*f);
        else
            WriteIdentRemark(p, pos);
        p.MarkModified();
    }
}

void AssignIdentNumbers(Projekt& p, const std::vector<int>& positions, bool fresh) {
    for (int pos : positions) {
        FormListe* f = p.FindForm(pos);
        if (!f)
            continue;
        if (!fresh) {
            f->wert32 = ReadIdentRemark(p.land, f->bemerkung);
            continue;
        }
        const TFormName* e = p.katalog.Find(f->satz, f->nummer);
        int32_t n = IssueIdentNumber(p, IdentKind(e ? e->title : std::string()));
        f->wert32 = n;
        if (n == -1)
            DropIdent(*f);
        else
            WriteIdentRemark(p, pos);
    }
}

} // namespace plavoro
