#pragma once
// The print job: what one print run prints (forms, page range, copies,
// collation) and the program-wide printer state it reads (current printer,
// its settings, the prepared selection). No paint device here; the run that
// draws the pages is print/gfx/printrun.h.
#include "formfill/renderrules.h"
#include "print/papersize.h"
#include "project/projekt.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plavoro {

class Projekt;

inline constexpr int kMaxPrintForms = kMaxPrintSelection;
inline constexpr int kAbortRequested = 2;

// What the printer reports about itself (the dialogs show these three).
struct PrinterInfo {
    std::string driver, location, comment;
};

// Program-wide printer state, living for the whole run of the program.
struct PrinterSettings {
    std::string printerName; // the current printer (CP1252 as shown)
    DeviceMode devMode;
    PrinterInfo info;
    bool loaded = false; // the printer could be opened
};
PrinterSettings& CurrentPrinter();

// The selection a caller prepares before PrintProject: form positions in
// print order and the one-shot house-file flag.
struct PreparedPrint {
    std::array<int32_t, kMaxPrintForms> selection{};
    int count = 0;
    bool houseFile = false;
};
PreparedPrint& PreparedSelection();

// One print run's parameters.
struct PrintRequest {
    std::string printerName;
    std::vector<int> forms; // positions in the project's form list, in print order
    int fromPage = 1, toPage = 1;
    int copies = 1;
    bool collated = false;
    bool houseFile = false;
};

// The running job (one at a time, program-wide).
struct PrintJobState {
    std::atomic<bool> busy{false};
    std::atomic<int> abortState{0}; // kAbortRequested after the abort button
};
PrintJobState& ThePrintJob();

// "Projekt drucken": every form that is not a house-file document in list
// order, then the house-file documents when asked for.
std::vector<int> ProjectPrintSelection(const Projekt& p, bool withHouseFile);

// Copies the prepared selection into the project's print selection (-1
// after the last) and returns its positions; clears the house-file flag
// into `houseFile`.
std::vector<int> TakePreparedSelection(Projekt& p, bool& houseFile);

// The document name of a run: "Hausakte zu <project>" for a house-file run,
// the first form's display name for one form, the project's name otherwise.
std::string PrintDocumentName(const Projekt& p, const PrintRequest& rq);

// The display name of a form as the catalogue gives it.
std::string FormDisplayName(const Projekt& p, int position);

// Page range of one form in a run: from/to for a single-form run, all pages
// otherwise (clamped to at least page 1).
struct PageRange {
    int first = 1, last = 1;
};
PageRange RunPageRange(const PrintRequest& rq, int formPageCount);

// The order in which a run prints: (selection index, page) per printed sheet.
// Collated runs repeat the whole selection once per copy; otherwise every
// page is repeated copies times. `pagesOf(i)` is the page count of form i.
struct PlannedSheet {
    int formIndex = 0;
    int page = 1;
    int pass = 0;
    bool operator==(const PlannedSheet&) const = default;
};
template <class PagesOf>
std::vector<PlannedSheet> PlanSheets(const PrintRequest& rq, PagesOf pagesOf) {
    std::vector<PlannedSheet> out;
    const int passes = rq.collated ? rq.copies : 1;
    const int repeat = rq.collated ? 1 : rq.copies;
    for (int pass = 0; pass < passes; ++pass)
        for (int j = 0; j < static_cast<int>(rq.forms.size()); ++j) {
            PageRange r = RunPageRange(rq, pagesOf(j));
            for (int page = r.first; page <= r.last; ++page)
                for (int c = 0; c < repeat; ++c)
                    out.push_back(PlannedSheet{j, page, pass});
        }
    return out;
}

// What the device reports, in device pixels (printable size, resolution,
// printable offset) and the physical page size it would report itself.
struct DeviceCaps {
    int printWidth = 0, printHeight = 0;
    int resX = 600, resY = 600;
    int offsetX = 0, offsetY = 0;
    int physWidth = 0, physHeight = 0;
};
// Fills a page from the device and the current paper (tenths of a
// millimetre); the paper is turned for landscape. A paper without a length
// or width takes the device's physical page size.
PrinterPage SetupPrinterPage(const DeviceCaps& caps, const PaperSize& paper, bool landscape);

// Printer names as the lists show them: cut at the first " an " (any case).
std::string PrinterDisplayName(std::string_view platformName);

// The page-print dialog's checks of from / to against their limits; the
// message of the first violated rule, or nullptr.
const char* CheckPageRange(int from, int fromLimit, int to, int toLimit);

// Total number of page images of a form (explanation pages included): the
// largest page number among the images beside its first page in the newest
// version folder that has it; at least 1. For set 99 the form's page count.
int TotalPageImages(std::string_view formFolder, std::string_view versionName, int set,
                    std::string_view setName, int form, int formPageCount);

// The same for the form at `position` of a project, from the project's
// versioned form folder.
int TotalPageImagesOf(const Projekt& p, int position);

// Texts (CP1252).
extern const char* const kMsgFromTooLarge;
extern const char* const kMsgToTooLarge;
extern const char* const kMsgFromAboveTo;
extern const char* const kCaptionRange;         // "ACHTUNG"
extern const char* const kMsgPrintError;        // "Fehler beim Drucken !"
extern const char* const kMsgPrintErrorNr;      // "Fehler - Nr:%i"
extern const char* const kHouseFileDocument;    // "Hausakte zu %s"
extern const char* const kCaptionPrintProgress; // "Drucken ..."
extern const char* const kCaptionPrinterSetup;  // "Druckerauswahl"
extern const char* const kCaptionPrintProject;  // "Projekt drucken ..."
extern const char* const kMsgNoPrinter;         // no printer queue at all

} // namespace plavoro
