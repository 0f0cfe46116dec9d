/*
 * Decides whether a form page stands landscape. PageLandscape tries three sources in turn: the
 * page's own picture for a picture document, then the matching PDF page when that gives an answer,
 * and last the form-wide flag from FormLandscape.
 */
#include "formfill/gfx/pageorientation.h"

#include "catalogue/catalogue.h"
#include "catalogue/gfx/pageimage.h"
#include "catalogue/pdfformset.h"
#include "platform/fsname.h"
#include "project/projekt.h"

#include <optional>

namespace plavoro {

bool FormLandscape(const Projekt& p, int formPos) {
    const FormListe* f = p.FindForm(formPos);
    if (!f)
        return false;
    // User-set forms have no catalogue entry, so the flag comes from the first form-table entry at
    // the same position; finding none means portrait.
    if (f->satz == kSetUser) {
        for (const FormEintrag& e : p.formTabelle)
            if (e.position == formPos)
                return e.flagQ != 0;
        return false;
    }
    const TFormName* cat = p.katalog.Find(f->satz, f->nummer);
    return cat && cat->landscape != 0;
}

bool PictureDocumentPageLandscape(const FormListe& f, int page) {
    const SeiteArray* s = f.Page(page);
    if (!s)
        return false;
    std::optional<Picture> pic;
    // Picture bytes stored in the page take precedence over its picture path; no picture, or one
    // that fails to load, reads as portrait.
    if (!s->hintergrundBytes.empty())
        pic = LoadPictureBytes(s->hintergrundBytes);
    else if (!s->hintergrund.empty())
        pic = LoadPictureFile(PathFromText(s->hintergrund));
    return pic && TurnsLandscape(*pic, true);
}

bool PageLandscape(const Projekt& p, int formPos, int page) {
    const FormListe* f = p.FindForm(formPos);
    if (!f)
        return false;
    if (f->satz == kSetUser && f->nummer >= 1)
        return PictureDocumentPageLandscape(*f, page);
    if (auto pdf = PdfPageLandscape(p.formSetFolder, f->satz, f->nummer, page))
        return *pdf;
    return FormLandscape(p, formPos);
}

} // namespace plavoro
