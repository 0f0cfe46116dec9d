#pragma once
// Official PDF forms read and drawn with the PDF renderer: the widgets and
// pages of a fillable PDF for the import, and a form's PDF page as the page
// image on screen, in the preview and in print. No script of a PDF is run.
#include "catalogue/pdfformset.h"

#include <QImage>
#include <QRectF>

#include <memory>
#include <optional>
#include <string>

class QPainter;

namespace Poppler {
class Document;
}

namespace plavoro {

// Reads pages and widgets of a PDF held in memory. On failure returns
// nullopt with a German message in `error`.
std::optional<PdfFormInfo> ReadPdfForm(const std::string& bytes, std::string& error);

struct PdfImportResult {
    int set = kSetPdf;
    int form = 0;
    int pages = 0;
    int fields = 0;
    int withMasterData = 0;
    bool replaced = false;
    std::string title; // CP1252
};

// Takes the PDF file `pdfPath` into the set of imported forms of the
// versioned form folder `formSetFolder`. The title is `title` (UTF-8) when
// given, else the document's title, else the file name without extension.
// It becomes a new form, or replaces form `replaceForm` (the user's choice)
// keeping the value places of the fields that remain.
std::optional<PdfImportResult> ImportPdfForm(const std::string& formSetFolder,
                                             const std::string& pdfPath, const std::string& title,
                                             std::string& error, int replaceForm = 0);

// The imported form the PDF is a newer version of (0: none), for asking
// the user before replacing it; nullopt with `error` when it is unreadable.
std::optional<int> FindPdfFormPredecessor(const std::string& formSetFolder,
                                          const std::string& pdfPath, const std::string& title,
                                          std::string& error);

// One PDF whose pages serve as page images.
class PdfPageSource {
public:
    PdfPageSource();
    ~PdfPageSource();
    PdfPageSource(const PdfPageSource&) = delete;
    PdfPageSource& operator=(const PdfPageSource&) = delete;

    // Opens the file; false when it is no readable, unprotected PDF.
    bool Open(const std::string& path);
    bool OpenData(const std::string& bytes);
    int pageCount() const;
    // Size of a page (1-based) in points, rotation applied; empty when none.
    QSizeF PageSize(int page) const;
    // Draws page `page` stretched over `target` (painter coordinates) at the
    // painter's device resolution, at most `maxDpi`. Returns false when the
    // page cannot be drawn.
    bool Draw(QPainter& p, int page, const QRectF& target, double maxDpi = 300) const;
    // The page as a picture of `size` pixels.
    QImage Render(int page, QSize size) const;

private:
    std::unique_ptr<Poppler::Document> doc_;
    // The last picture drawn: repainting the same page at the same size
    // (every paint of the page window) needs no new rendering.
    mutable int cachedPage_ = 0;
    mutable QImage cache_;
};

} // namespace plavoro
