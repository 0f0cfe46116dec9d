/*
 * Clears the other options of a PDF form's group once one option has been ticked. The field links
 * are loaded from the form-set folder, and the options are matched by field name and on-state.
 * Each cleared option is reported as its (page, value index) pair.
 */
#include "formfill/pdfgroups.h"

#include "catalogue/pdfformset.h"
#include "project/projekt.h"

namespace plavoro {

std::vector<std::pair<int, int>> ClearOtherPdfOptions(Projekt& p, int formPos, int page,
                                                      int wertIndex) {
    std::vector<std::pair<int, int>> cleared;
    const FormListe* f = p.FindForm(formPos);
    // Forms of any other set have no PDF links, so the result stays empty.
    if (!f || f->satz != kSetPdf)
        return cleared;
    std::optional<PdfFormLinks> links = LoadPdfLinks(p.formSetFolder, f->nummer);
    const PdfFieldLink* ticked = links ? links->Find(page, wertIndex) : nullptr;
    if (!ticked || ticked->kind != 'x')
        return cleared;
    for (const PdfFieldLink& l : links->fields) {
        // An option belongs to the group when it has the same name but a different on-state;
        // widgets that share the ticked on-state are left as they are.
        if (l.kind != 'x' || l.name != ticked->name || l.onState == ticked->onState)
            continue;
        const SeiteArray* s = f->Page(l.page);
        // wertIndex counts from 1 but felder from 0, so a link outside the page's fields is
        // skipped.
        if (!s || l.wertIndex < 1 || l.wertIndex > s->fieldCount())
            continue;
        if (s->felder[static_cast<size_t>(l.wertIndex - 1)].wert.empty())
            continue;
        // Options that were already empty, or whose store failed, are not reported.
        if (p.SetFieldValue(formPos, l.page, l.wertIndex - 1, ""))
            cleared.push_back({l.page, l.wertIndex});
    }
    return cleared;
}

} // namespace plavoro
