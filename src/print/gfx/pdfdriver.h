#pragma once
// The PDF printer: a driver handle and a device context used in the order of
// the printer-driver interface (init, default folder, file-name options,
// create context, start document, per page reset/start/draw/end, bookmarks,
// end document, driver end), so every caller of the export drives it the
// same way. Pages are drawn with QPdfWriter at 600 dpi; the bookmark outline
// is added to the finished file with libqpdf.
#include "formfill/renderrules.h"

#include <memory>
#include <string>
#include <vector>

class QPainter;
class QFile;
class QPdfWriter;

namespace plavoro {

inline constexpr int kPdfDpi = 600;

class PdfDeviceContext;

class PdfDriver {
public:
    // "PDFDriverInit": nullptr when the printer cannot be set up.
    static std::unique_ptr<PdfDriver> Init(const std::string& printerName);
    ~PdfDriver();

    void SetDefaultDirectory(const std::string& folder) { directory_ = folder; }
    void SetFileNameOptions(int options) { options_ = options; }
    const std::string& defaultDirectory() const { return directory_; }

    // "CDICreateDC": nullptr when the default folder cannot take files.
    std::unique_ptr<PdfDeviceContext> CreateDC();
    // "DriverEnd".
    void End() { ended_ = true; }

    const std::string& printerName() const { return printer_; }

private:
    PdfDriver() = default;
    std::string printer_;
    std::string directory_;
    int options_ = 0;
    bool ended_ = false;
};

class PdfDeviceContext {
public:
    explicit PdfDeviceContext(std::string directory);
    ~PdfDeviceContext();
    PdfDeviceContext(const PdfDeviceContext&) = delete;
    PdfDeviceContext& operator=(const PdfDeviceContext&) = delete;

    // Starts the document written to `outputFile`. On failure returns false
    // with the system error number in `sysError`.
    bool StartDoc(const std::string& docName, const std::string& outputFile, int& sysError);
    // PDF/A for the next document (before StartDoc): part 1b, or 2b when a
    // placed page needs transparency. pdfaPart() tells which after EndDoc.
    void SetPdfA(bool on) { pdfa_.wanted = on; }
    int pdfaPart() const { return pdfa_.part; }
    // Reset with a device mode: the orientation of the following pages.
    void Reset(bool landscape);
    bool StartPage();
    void EndPage();
    // The painter of the current page; paints in device pixels.
    QPainter& painter();
    // The page as the device reports it ("SetupPrinterPage"): A4 at 600 dpi
    // in the current orientation, the whole sheet printable.
    PrinterPage Page() const;
    bool landscape() const { return landscape_; }

    // "SetBookmark": `parent` 0 for the top level; `title` in CP1252. The
    // bookmark leads to the current page, or to the next one when set
    // between pages. Returns the bookmark's number (from 1).
    int SetBookmark(int parent, const std::string& title);

    // Ends the document and writes the file with its outline. False when the
    // file could not be finished.
    bool EndDoc();
    int pageCount() const { return pages_; }

    struct Bookmark {
        int parent = 0;
        std::string title; // CP1252
        int page = 0;      // 0-based
    };
    const std::vector<Bookmark>& bookmarks() const { return marks_; }

    // A page of another PDF placed under the drawing of a page, as vector
    // content, stretched over a box given in device pixels.
    struct Underlay {
        std::string file;   // the PDF on disk
        int sourcePage = 1; // 1-based
        int targetPage = 0; // 0-based page of this document
        double x = 0, y = 0, w = 0, h = 0;
    };
    // Places page `sourcePage` of `file` under the current page.
    void AddUnderlay(const std::string& file, int sourcePage, double x, double y, double w,
                     double h);

private:
    std::string directory_;
    std::string output_;
    std::string pagesFile_;              // pages without outline, turned into output_ by EndDoc
    std::unique_ptr<QFile> pagesDevice_; // declared before the writer that draws into it
    std::unique_ptr<QPdfWriter> writer_;
    std::unique_ptr<QPainter> painter_;
    bool landscape_ = false;
    bool inPage_ = false;
    int pages_ = 0;
    std::vector<Bookmark> marks_;
    std::vector<Underlay> underlays_;
    struct PdfAState {
        bool wanted = false;
        int part = 0;
    } pdfa_;
};

// Writes `in` again as `out` with the bookmark tree added. Throws nothing;
// returns false on any failure. With `pdfaPart` the input is a PDF/A-1b
// document and stays one: written without PDF 1.5 structures, or marked
// part 2 when a placed page needs transparency; *pdfaPart tells which.
bool WritePdfOutline(const std::string& in, const std::string& out,
                     const std::vector<PdfDeviceContext::Bookmark>& marks,
                     const std::vector<PdfDeviceContext::Underlay>& underlays = {},
                     int* pdfaPart = nullptr);

} // namespace plavoro
