/*
 * Brings imported PDF forms of a project up to the current definitions in the project's form-set
 * folder. For each form of kSetPdf that has both a link table and a layout, it first grows the
 * pages and appends value records for new fields. It then moves values that sit at an unlinked
 * place to the place the conversion table gives, and finally copies the page count into the form
 * table.
 */
#include "project/pdfformsync.h"

#include "appcore/appstate.h"
#include "catalogue/feldpos.h"
#include "catalogue/formpages.h"
#include "catalogue/konvtab.h"
#include "catalogue/pdfformset.h"
#include "project/logfont.h"
#include "project/projekt.h"

#include <algorithm>

namespace plavoro {

bool AdaptImportedPdfForms(Projekt& p) {
    // Without a form-set folder nothing is read and nothing changes.
    if (p.formSetFolder.empty())
        return false;
    bool changed = false;
    TKonvertTab konv;
    bool konvLoaded = false;
    // Positions are collected first, and each form is looked up again by position.
    std::vector<int> positions;
    for (const auto& f : p.formen())
        if (f->satz == kSetPdf)
            positions.push_back(f->position);
    for (int pos : positions) {
        FormListe* f = p.FindForm(pos);
        std::optional<PdfFormLinks> links = LoadPdfLinks(p.formSetFolder, f->nummer);
        // A layout is scanned only when links were found, so `links` is set wherever `layout` is.
        std::optional<FormSpec> layout =
            links ? IndexScan(p.formSetFolder, p.land, kSetPdf, f->nummer, nullptr) : std::nullopt;
        if (!layout)
            continue;
        // New pages and new fields of the newer version get their records.
        FeldArray proto;
        proto.aussehen.schrift = DefaultFieldFont(App().fontHeight);
        // Pages only grow, never shrink.
        if (f->seiten.size() < layout->pages.size()) {
            f->seiten.resize(layout->pages.size());
            changed = true;
        }
        f->definedPages = static_cast<int16_t>(
            std::max<size_t>(static_cast<size_t>(f->definedPages), layout->pages.size()));
        for (size_t pg = 0; pg < layout->pages.size(); ++pg) {
            SeiteArray& s = f->seiten[pg];
            const PageSpec& ps = layout->pages[pg];
            // A page's field records plus its extra records stay within kMaxFieldsPerPage, so new
            // fields stop where that room ends.
            const size_t room = static_cast<size_t>(
                std::max(0, kMaxFieldsPerPage - static_cast<int>(s.extra.size())));
            const size_t want = std::min(ps.kinds.size(), room);
            while (s.felder.size() < want) {
                FeldArray r = proto;
                r.art = ps.kinds[s.felder.size()];
                s.felder.push_back(r);
                changed = true;
            }
            // The page's stored count follows the field records, including any records that were
            // already there.
            s.seitenWert = static_cast<uint16_t>(s.felder.size());
        }
        // A value left at a place that is no field any more follows the
        // conversion table to its field's new place, when that is empty.
        for (size_t pg = 0; pg < f->seiten.size(); ++pg) {
            auto& felder = f->seiten[pg].felder;
            for (size_t i = 0; i < felder.size(); ++i) {
                // Empty fields, and fields still named in the link table, stay put. The table is
                // addressed with 1-based page and field numbers.
                if (!felder[i].HasValue() ||
                    links->Find(static_cast<int>(pg) + 1, static_cast<int>(i) + 1))
                    continue;
                // The conversion table is loaded at most once per call, and only when some value
                // needs it.
                if (!konvLoaded) {
                    konvLoaded = true;
                    konv.Load(p.formSetFolder, nullptr);
                }
                int page = static_cast<int>(pg), index = static_cast<int>(i);
                // Convert rewrites the 0-based page and index in place.
                konv.Convert(kSetPdfCode, f->nummer, page, index);
                // A target outside the form, or the unchanged place, is skipped.
                if (page < 0 || static_cast<size_t>(page) >= f->seiten.size() || index < 0 ||
                    (page == static_cast<int>(pg) && index == static_cast<int>(i)))
                    continue;
                auto& target = f->seiten[static_cast<size_t>(page)].felder;
                // The value moves only into an existing field that is still empty. Value, formula
                // and the conversion flag all move together, and the source is cleared.
                if (static_cast<size_t>(index) >= target.size() ||
                    target[static_cast<size_t>(index)].HasValue())
                    continue;
                FeldArray& to = target[static_cast<size_t>(index)];
                FeldArray& from = felder[i];
                to.SetWert(from.wert);
                to.formel = from.formel;
                to.keineUmrechnung = from.keineUmrechnung;
                from.SetWert("");
                from.formel.clear();
                from.keineUmrechnung = 0;
                changed = true;
            }
        }
        // Every table entry with this position gets the new page count.
        for (FormEintrag& e : p.formTabelle)
            if (e.position == pos)
                e.seiten = static_cast<int16_t>(f->pageCount());
    }
    if (changed)
        p.MarkModified();
    return changed;
}

} // namespace plavoro
