/*
 * Exports a project's forms into one PDF through the PDF driver, in the driver's call order: init,
 * default folder and file-name options, creating the context, starting the document, then per form
 * and page an orientation reset when needed, bookmarks, page start, rendering, an optional
 * underlay of an official PDF, page end, and finally ending the document and the driver. Before
 * drawing, the project's print selection is rewritten: in archive mode from all forms, otherwise
 * from the request's selection with house-file forms moved behind the others. The bookmarks form a
 * tree of project, an optional house-file node, forms and pages. FinishPdfSave then copies the
 * work file to the user's choice.
 */
#include "print/gfx/pdfexport.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "catalogue/catalogue.h"
#include "catalogue/feldpos.h"
#include "catalogue/pdfformset.h"
#include "formfill/renderrules.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "print/gfx/pdfdriver.h"
#include "print/gfx/printrun.h"
#include "project/projekt.h"

#include <QPainter>

namespace plavoro {

const char* const kPdfPrinterName = "PDF Drucker f\xFCr Plavoro";
const char* const kPdfDocumentName = "Orv Plavoro PDF-Dokument";
const char* const kMsgPdfLibraryLoad = "Laden von CDINTF.DLL fehlgeschlagen!";
const char* const kMsgPdfInit = "PDF-Drucker konnte nicht initialisiert werden!";
const char* const kMsgPdfCreateDc = "CDICreateDC fehlgeschlagen";
const char* const kMsgPdfTempFile = "tempor\xE4rer PDF-Datei konnte nicht erstellt werden !";
const char* const kMsgPdfNotCreated = "PDF-Datei konnte nicht erstellt werden !";
const char* const kMsgPdfSaved = "PDF-Datei erfogreich erstellt";
const char* const kMsgPdfWriteFailed = "Fehler beim Schreiben der PDF-Datei";
const char* const kCaptionHint = "Hinweis";
const char* const kCaptionFehler = "Fehler";

namespace {

// A null prompter drops the message, so the export also runs without anyone to tell.
void Tell(Prompter* pr, const std::string& caption, const std::string& text, Icon icon) {
    if (pr)
        pr->Tell(caption, text, icon);
}

// Caption for a failed document start, e.g. error 5 gives "Nr:5".
std::string NrCaption(int err) {
    return "Nr:" + std::to_string(err);
}

bool IsHouseFile(const FormListe& f) {
    return f.satz == kSetStammHouse;
}
// Number 0 of the user set counts as neither a graphic document nor a house-file form.
bool IsGraphicDocument(const FormListe& f) {
    return f.satz == kSetUser && f.nummer >= 1;
}

} // namespace

// At most kMaxPrintSelection forms are taken and later ones are dropped; slots left at -1 mark the
// end for readers of the selection.
std::array<int32_t, kMaxPrintSelection> WholeProjectSelection(const Projekt& p,
                                                              bool withHouseFile) {
    std::array<int32_t, kMaxPrintSelection> sel;
    sel.fill(-1);
    size_t n = 0;
    for (const auto& f : p.formen()) {
        if (n >= sel.size())
            break;
        if (!withHouseFile && IsHouseFile(*f))
            continue;
        sel[n++] = f->position;
    }
    return sel;
}

// Unknown positions give an empty title. A copy number above 1 is appended in parentheses, e.g.
// kopie 3 gives "... (3)"; forms of the user set also get their remark after a space.
std::string PrintTitle(const Projekt& p, int formPos) {
    const FormListe* f = p.FindForm(formPos);
    if (!f)
        return std::string();
    std::string title =
        FillTitle(FormTitleFor(p.katalog, p.land, f->satz, f->nummer), f->bemerkung);
    if (f->kopie > 1)
        title += " (" + std::to_string(f->kopie) + ")";
    if (f->satz == kSetUser)
        title += " " + f->bemerkung;
    return title;
}

PdfExportResult ExportPdf(const PdfExportRequest& rq, Projekt& p) {
    // ok stays false until the very end, so every early return reports failure.
    PdfExportResult result;
    Prompter* pr = rq.prompter;

    // The driver is part of the program, so it always "loads"; its
    // initialisation can still fail.
    std::unique_ptr<PdfDriver> driver = PdfDriver::Init(kPdfPrinterName);
    if (!driver) {
        Tell(pr, kCaptionError, kMsgPdfInit, Icon::Error);
        return result;
    }

    const bool archive = rq.mode == PdfMode::Archive;
    std::string folder;
    if (archive) {
        folder = rq.archiveFolder;
    } else {
        // The work folder "PDF" of the program folder.
        std::string work = FindNoCase(rq.programFolder, "PDF");
        // When no folder named "PDF" exists in any letter case, one is created under the program
        // folder; the result of MakeDirs is not checked here.
        if (work.empty())
            work = rq.programFolder + "PDF";
        (void)MakeDirs(work);
        folder = work;
    }
    // The trailing slash lets DiskPathFor join folder and name; an empty folder stays empty.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    // The project name is model text; on disk the file is named in UTF-8.
    result.targetFile = DiskPathFor(folder, p.name + ".pdf");
    driver->SetDefaultDirectory(folder);
    driver->SetFileNameOptions(1);
    (void)RemoveFile(result.targetFile);

    // Selection into the project's print selection.
    bool selectionFlag = false;
    // All slots are reset to -1 so the drawing loop stops right after the last entry written
    // below.
    p.druckAuswahl.fill(-1);
    size_t n = 0;
    // Archive mode takes every form in list order except graphic documents, and house-file forms
    // only when the house file is archived too.
    if (archive) {
        for (const auto& f : p.formen()) {
            if (n >= p.druckAuswahl.size())
                break;
            if (IsGraphicDocument(*f) || (IsHouseFile(*f) && !rq.archiveHouseFile))
                continue;
            p.druckAuswahl[n++] = f->position;
        }
    } else {
        // Pass 0 takes the chosen forms that are not house-file forms, pass 1 the house-file ones,
        // so e.g. [H, A, B] becomes [A, B, H]. A negative position ends the request's selection in
        // each pass; positions without a form are skipped.
        for (int pass = 0; pass < 2; ++pass)
            for (int32_t pos : rq.selection) {
                if (pos < 0)
                    break;
                const FormListe* f = p.FindForm(pos);
                if (!f || IsHouseFile(*f) != (pass == 1) || n >= p.druckAuswahl.size())
                    continue;
                p.druckAuswahl[n++] = pos;
                // Choosing a house-file or graphic document enables the house-file bookmark node
                // below.
                if (IsHouseFile(*f) || IsGraphicDocument(*f))
                    selectionFlag = true;
            }
    }

    std::unique_ptr<PdfDeviceContext> dc = driver->CreateDC();
    if (!dc) {
        Tell(pr, kCaptionError, kMsgPdfCreateDc, Icon::Error);
        return result;
    }
    int err = 0;
    // PDF/A must be chosen before StartDoc, as the context requires.
    dc->SetPdfA(rq.pdfA);
    if (!dc->StartDoc(kPdfDocumentName, result.targetFile, err)) {
        Tell(pr, NrCaption(err), kMsgPdfTempFile, Icon::Error);
        return result;
    }

    // Set before any page, so this bookmark leads to the first page. houseMark stays 0 when there
    // is no house-file node; forms then hang under the project.
    const int projectMark = dc->SetBookmark(0, p.name);
    int houseMark = 0;
    if ((rq.archiveHouseFile || selectionFlag) && p.HasHouseFile())
        houseMark = dc->SetBookmark(0, "Hausakte");

    RenderResources res = RenderResources::ForProject(p);
    RenderOptions o = rq.render;
    // The first page triggers a Reset only when it is landscape.
    bool previousLandscape = false; // the first page compares with portrait
    for (int32_t pos : p.druckAuswahl) {
        if (pos < 0)
            break;
        // Looked up once; every page of the form draws from it.
        const ResolvedForm rf = ResolveForm(p, pos);
        const FormListe* f = rf.form;
        if (!f)
            continue;
        p.aktuelleForm = pos;
        const std::string title = PrintTitle(p, pos);
        const PositionFormular& pf = rf.pf;
        // An imported official form: its own PDF goes under the values.
        const std::string& officialPdf = rf.officialPdf;
        int formMark = 0;
        // Without readable field definitions the form still goes out with its
        // page images, as printing does.
        const int pages = pf.seiten > 0 ? pf.seiten : f->pageCount();
        for (int page = 1; page <= pages; ++page) {
            // The pages of an imported PDF form and of a picture document keep
            // their own orientation, as in print.
            const bool landscape = PageLandscape(rf, page);
            if (landscape != previousLandscape) {
                dc->Reset(landscape);
                previousLandscape = landscape;
            }
            // The form's bookmark is set before StartPage, between pages, so it leads to the
            // form's first page. House-like forms go under the house node when one exists and
            // archive or house-file export applies; house-file form 1 gets the fixed cover title.
            if (page == 1) {
                const bool houseLike = IsHouseFile(*f) || IsGraphicDocument(*f);
                if ((archive || selectionFlag || rq.archiveHouseFile) && houseLike && houseMark)
                    formMark = dc->SetBookmark(
                        houseMark,
                        f->satz == kSetStammHouse && f->nummer == 1 ? "Deckblatt" : title);
                else
                    formMark = dc->SetBookmark(projectMark, title);
            }
            // A page that cannot start ends only this form; the loop goes on with the next form.
            if (!dc->StartPage())
                break;
            // Set after StartPage, so the page bookmark leads to the current page.
            dc->SetBookmark(formMark, "Seite " + std::to_string(page));
            o.landscape = landscape;
            // skipPdfPage is on exactly when the official PDF is placed underneath as an underlay,
            // inside the margin box of the current orientation, page for page.
            o.skipPdfPage = !officialPdf.empty();
            RenderPage(dc->painter(), dc->Page(), p, rf, page, o, res);
            if (!officialPdf.empty()) {
                const MarginBox box =
                    ComputeMarginBox(dc->Page(), EffectiveMargins(o.margins, landscape));
                dc->AddUnderlay(officialPdf, page, box.x, box.y, box.W, box.H);
            }
            dc->EndPage();
            ++result.pages;
        }
    }

    const bool ended = dc->EndDoc();
    // The PDF/A part is only known after EndDoc.
    result.pdfaPart = dc->pdfaPart();
    dc.reset();
    // The finished file must be readable.
    bool opened = false;
    // Up to nine attempts to read one byte, only when EndDoc succeeded; the first success ends the
    // loop.
    for (int i = 0; i < 9 && ended && !opened; ++i)
        opened = ReadFileHead(result.targetFile, 1).has_value();
    // The driver is ended whether or not the file is readable.
    driver->End();
    if (!opened) {
        Tell(pr, kCaptionError, kMsgPdfNotCreated, Icon::Error);
        return result;
    }
    result.ok = true;
    return result;
}

// The work file is read whole, capped at 2^31 bytes (2 GiB); a larger or unreadable file counts as
// a failed copy. It is deleted in either case.
bool FinishPdfSave(const std::string& targetFile, const std::string& chosenFile,
                   Prompter* prompter) {
    bool ok = false;
    if (auto bytes = ReadFileBytes(targetFile, size_t(1) << 31))
        ok = WriteFileAtomic(chosenFile, *bytes);
    if (ok)
        Tell(prompter, kCaptionHint, kMsgPdfSaved, Icon::Information);
    else
        Tell(prompter, kCaptionFehler, kMsgPdfWriteFailed, Icon::Error);
    (void)RemoveFile(targetFile);
    return ok;
}

} // namespace plavoro
