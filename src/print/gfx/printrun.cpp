/*
 * Drives one print job from opening the device to ending the document. RunPrintJob opens a
 * PrintDevice through the factory, sets the first page's orientation, starts the document, then
 * walks passes, forms, pages and copies. It resets the orientation for each page and checks the
 * margins before each sheet. Progress, margin corrections and messages go out only through
 * PrintRunHooks, whose members may be left empty. The abort state is polled before each form, the
 * close hook runs on every return path, and EndDoc is called only when nothing aborted.
 */
#include "print/gfx/printrun.h"

#include "appcore/prompt.h"
#include "catalogue/catalogue.h"
#include "catalogue/feldpos.h"
#include "catalogue/gfx/pageimage.h"
#include "catalogue/pdfformset.h"
#include "formfill/gfx/pageorientation.h"
#include "formfill/renderrules.h"
#include "platform/fsname.h"
#include "print/gfx/renderpage.h"
#include "print/margins.h"
#include "print/papersize.h"
#include "project/projekt.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace plavoro {

namespace {

// Shows an error only when a prompter was supplied, so a null prompter silences every message of
// the run.
void Say(Prompter* pr, const std::string& caption, const std::string& text) {
    if (pr)
        pr->Tell(caption, text, Icon::Error);
}

} // namespace

PrintRunResult RunPrintJob(const PrintRequest& rq, Projekt& p, DeviceMode dm, RenderOptions o,
                           const PrintDeviceFactory& openDevice, const PrintRunHooks& hooks,
                           const std::atomic<int>& abortState) {
    PrintRunResult result;
    auto close = [&] {
        if (hooks.close)
            hooks.close();
    };
    // The paper size is taken once from dm and feeds SetupPrinterPage for every sheet.
    const PaperSize paper = ApplyPaperCode(dm);

    int err = 0;
    // A missing factory counts as a printer that cannot be opened; err stays 0 and the caption
    // reads Nr:0.
    std::unique_ptr<PrintDevice> dev = openDevice ? openDevice(rq.printerName, dm, err) : nullptr;
    if (!dev) {
        Say(hooks.prompter, "Nr:" + std::to_string(err), kMsgPrintError);
        close();
        return result;
    }

    const int n = static_cast<int>(rq.forms.size());
    const std::string docName = PrintDocumentName(p, rq);
    auto pagesOf = [&](int pos) {
        const FormListe* f = p.FindForm(pos);
        return f ? f->pageCount() : 0;
    };
    if (hooks.progress && n > 0)
        hooks.progress(1, pagesOf(rq.forms.front()), 1, n, docName);

    // The first sheet's orientation must be known before the document starts:
    // some printers open the first page with the document.
    if (n > 0) {
        const int first = rq.forms.front();
        SetPageOrientation(dm, PageLandscape(p, first, RunPageRange(rq, pagesOf(first)).first));
        dev->Reset(dm);
    }
    if (!dev->StartDoc(docName, err)) {
        // An error number of 1223 ends the run without a message; any other number is formatted
        // into kMsgPrintErrorNr.
        if (err != 1223) {
            char text[64];
            std::snprintf(text, sizeof text, kMsgPrintErrorNr, err);
            Say(hooks.prompter, kMsgPrintError, text);
        }
        close();
        return result;
    }
    // Set as soon as the document is open, even if it is aborted later or no sheet gets printed.
    result.started = true;

    const RenderResources res = RenderResources::ForProject(p);
    // Collated prints all forms `copies` times over; uncollated repeats each page instead. With
    // two copies of one-page forms A and B, collated gives A B A B and uncollated gives A A B B.
    const int passes = rq.collated ? rq.copies : 1;
    const int repeat = rq.collated ? 1 : rq.copies;
    for (int pass = 0; pass < passes && !result.aborted; ++pass) {
        for (int j = 0; j < n && !result.aborted; ++j) {
            // Checked only before each form, so the pages of a form already started are all
            // finished first; after AbortDoc the run waits abortPauseMs.
            if (abortState.load() == kAbortRequested) {
                dev->AbortDoc();
                result.aborted = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(hooks.abortPauseMs));
                break;
            }
            const int pos = rq.forms[static_cast<size_t>(j)];
            // Looked up once; every page and copy of the form draws from it.
            const ResolvedForm rf = ResolveForm(p, pos);
            // A form that no longer resolves is skipped without a message or a sheet.
            if (!rf.form)
                continue;
            p.aktuelleForm = pos;
            const PageRange range = RunPageRange(rq, pagesOf(pos));
            for (int page = range.first; page <= range.last && !result.aborted; ++page) {
                if (hooks.progress)
                    hooks.progress(page, range.last, j + 1, n, FormDisplayName(p, pos));
                // Pages of one form may differ in orientation, so the device is reset before each
                // page's StartPage, and o.landscape gives the renderer the same choice.
                const bool landscape = PageLandscape(rf, page);
                SetPageOrientation(dm, landscape);
                dev->Reset(dm);
                o.landscape = landscape;
                for (int c = 0; c < repeat && !result.aborted; ++c) {
                    // A page that fails to start is skipped and not counted in sheets.
                    if (!dev->StartPage())
                        continue;
                    PrinterPage pg = SetupPrinterPage(dev->Caps(), paper, landscape);
                    Margins m = o.margins;
                    // A corrected m is kept in o, so later sheets start from the corrected
                    // margins.
                    const int check = CheckMargins(pg, hooks.prompter, m);
                    if (check == kMarginsCancelled) {
                        // Cancel to the margin question ends the run like the abort button.
                        dev->AbortDoc();
                        result.aborted = true;
                        // Leaves the copy loop; the outer loops stop because aborted is set.
                        break;
                    }
                    if (check == kMarginsCorrected) {
                        o.margins = m;
                        if (hooks.marginsCorrected)
                            hooks.marginsCorrected(m);
                    }
                    RenderPage(dev->painter(), pg, p, rf, page, o, res);
                    dev->EndPage();
                    ++result.sheets;
                }
            }
        }
    }
    // An aborted document has already had AbortDoc, so EndDoc follows only a complete run.
    if (!result.aborted)
        dev->EndDoc();
    // The device is released before the close hook runs.
    dev.reset();
    close();
    return result;
}

} // namespace plavoro
