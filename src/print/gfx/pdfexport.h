#pragma once
// The PDF export: the chosen forms of a project, page for page as they would
// be printed, into one PDF with the bookmark tree project -> forms -> pages.
#include "print/gfx/renderpage.h"
#include "project/projekt.h"

#include <array>
#include <cstdint>
#include <string>

namespace plavoro {

class Projekt;
class Prompter;

enum class PdfMode { Mail = 1, Save = 2, Archive = 3 };

struct PdfExportRequest {
    PdfMode mode = PdfMode::Save;
    std::string programFolder;     // with trailing "/"
    std::string archiveFolder;     // with trailing "/"; mode 3
    bool archiveHouseFile = false; // the archive's "Hausakte mit archivieren"
    // Modes 1 and 2: the prepared selection of form positions, -1 = empty.
    std::array<int32_t, kMaxPrintSelection> selection{};
    RenderOptions render;
    Prompter* prompter = nullptr; // may be null
    // PDF/A-1b (2b where an official form needs transparency); off gives plain PDF.
    bool pdfA = true;
};

struct PdfExportResult {
    bool ok = false;
    std::string targetFile; // the PDF written (modes 1 and 2: in the work folder)
    int pages = 0;
    int pdfaPart = 0; // 1 or 2 when written as PDF/A, else 0
};

// Fills the selection with every form of the project in list order (the
// "whole project" selection of modes 1 and 2), -1 after the last.
std::array<int32_t, kMaxPrintSelection> WholeProjectSelection(const Projekt& p, bool withHouseFile);

// The title of a form as print runs and bookmarks show it.
std::string PrintTitle(const Projekt& p, int formPos);

// Writes the PDF. `p` is the project to export (a snapshot when the user may
// go on working); its print selection is overwritten. Messages go to the
// request's prompter. The mode-specific step afterwards (save dialog, mail)
// belongs to the caller.
PdfExportResult ExportPdf(const PdfExportRequest& rq, Projekt& p);

// Mode 2 after the save dialog: copies the PDF over the chosen file (an
// existing one is replaced), tells the user the outcome and deletes the PDF
// in the work folder. Returns whether the copy succeeded.
bool FinishPdfSave(const std::string& targetFile, const std::string& chosenFile,
                   Prompter* prompter);

// The texts of the export (CP1252).
extern const char* const kPdfPrinterName;  // "PDF Drucker für Plavoro"
extern const char* const kPdfDocumentName; // "Orv Plavoro PDF-Dokument"
extern const char* const kMsgPdfLibraryLoad;
extern const char* const kMsgPdfInit;
extern const char* const kMsgPdfCreateDc;
extern const char* const kMsgPdfTempFile;
extern const char* const kMsgPdfNotCreated;
extern const char* const kMsgPdfSaved;
extern const char* const kMsgPdfWriteFailed;
extern const char* const kCaptionHint;   // "Hinweis"
extern const char* const kCaptionFehler; // "Fehler"

} // namespace plavoro
