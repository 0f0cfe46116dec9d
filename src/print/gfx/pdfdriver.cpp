#include "print/gfx/pdfdriver.h"

#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "print/gfx/pdfa_qpdf.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

// Only the smart pointers of the standard library are used with qpdf.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFMatrix.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <QFile>

#include <cerrno>
#include <map>

namespace plavoro {

std::unique_ptr<PdfDriver> PdfDriver::Init(const std::string& printerName) {
    if (printerName.empty())
        return nullptr;
    std::unique_ptr<PdfDriver> d(new PdfDriver);
    d->printer_ = printerName;
    return d;
}

PdfDriver::~PdfDriver() = default;

std::unique_ptr<PdfDeviceContext> PdfDriver::CreateDC() {
    if (ended_)
        return nullptr;
    // The pages are collected in the default folder before the outline is
    // added; a folder that takes no files cannot serve as the printer.
    if (!directory_.empty() && !UserMayWrite(directory_))
        return nullptr;
    return std::make_unique<PdfDeviceContext>(directory_);
}

PdfDeviceContext::PdfDeviceContext(std::string directory) : directory_(std::move(directory)) {}

PdfDeviceContext::~PdfDeviceContext() {
    if (painter_ && painter_->isActive())
        painter_->end();
    painter_.reset();
    writer_.reset();
    pagesDevice_.reset();
    if (!pagesFile_.empty())
        (void)RemoveFile(pagesFile_);
}

bool PdfDeviceContext::StartDoc(const std::string& docName, const std::string& outputFile,
                                int& sysError) {
    sysError = 0;
    // The output must be writable before any page is drawn.
    if (!OpenFile(outputFile, true)) {
        sysError = errno;
        return false;
    }
    // Until the document is finished there is no file: a failed run must not
    // leave an empty one that looks like a result.
    (void)RemoveFile(outputFile);
    output_ = outputFile;
    pagesFile_ = outputFile + ".pages";
    // Opened by its disk bytes, so any file name the boundary built works.
    pagesDevice_ = OpenFile(pagesFile_, true);
    if (!pagesDevice_) {
        sysError = errno;
        pagesFile_.clear();
        return false;
    }
    writer_ = std::make_unique<QPdfWriter>(pagesDevice_.get());
    writer_->setResolution(kPdfDpi);
    writer_->setCreator(QStringLiteral("Plavoro"));
    // Qt's own PDF/A-1b mode: XMP identification, sRGB output intent,
    // embedded fonts, no transparency.
    pdfa_.part = 0;
    if (pdfa_.wanted)
        writer_->setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
    writer_->setTitle(FromCp1252(docName));
    writer_->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    painter_ = std::make_unique<QPainter>();
    return true;
}

void PdfDeviceContext::Reset(bool landscape) {
    landscape_ = landscape;
    if (writer_)
        writer_->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

bool PdfDeviceContext::StartPage() {
    if (!writer_ || inPage_)
        return false;
    if (pages_ == 0) {
        if (!painter_->begin(writer_.get()))
            return false;
    } else if (!writer_->newPage()) {
        return false;
    }
    inPage_ = true;
    ++pages_;
    painter_->resetTransform();
    return true;
}

void PdfDeviceContext::EndPage() {
    inPage_ = false;
}

QPainter& PdfDeviceContext::painter() {
    return *painter_;
}

PrinterPage PdfDeviceContext::Page() const {
    return A4Page(kPdfDpi, landscape_);
}

void PdfDeviceContext::AddUnderlay(const std::string& file, int sourcePage, double x, double y,
                                   double w, double h) {
    if (!inPage_ || file.empty())
        return;
    underlays_.push_back({file, sourcePage, pages_ - 1, x, y, w, h});
}

int PdfDeviceContext::SetBookmark(int parent, const std::string& title) {
    Bookmark b;
    b.parent = parent >= 0 && parent <= static_cast<int>(marks_.size()) ? parent : 0;
    b.title = title;
    b.page = inPage_ ? pages_ - 1 : pages_;
    marks_.push_back(std::move(b));
    return static_cast<int>(marks_.size());
}

bool PdfDeviceContext::EndDoc() {
    if (!writer_)
        return false;
    inPage_ = false;
    if (pages_ == 0) {
        // A document needs a page; an empty selection still gives a file.
        if (!painter_->begin(writer_.get()))
            return false;
        ++pages_;
    }
    bool ended = painter_->end();
    painter_.reset();
    writer_.reset();
    ended = pagesDevice_->flush() && ended;
    pagesDevice_.reset();
    if (!ended)
        return false;
    int part = 0;
    bool ok =
        WritePdfOutline(pagesFile_, output_, marks_, underlays_, pdfa_.wanted ? &part : nullptr);
    pdfa_.part = ok ? part : 0;
    (void)RemoveFile(pagesFile_);
    pagesFile_.clear();
    return ok;
}

namespace {

// Puts page `u.sourcePage` of `src` under page `dest` of `pdf` as a form
// XObject stretched over the underlay's box, so the original stays vector
// content (sharp and searchable).
void PlaceUnderlay(QPDF& pdf, QPDFPageObjectHelper& dest, QPDF& src,
                   const PdfDeviceContext::Underlay& u, int serial) {
    std::vector<QPDFPageObjectHelper> srcPages = QPDFPageDocumentHelper(src).getAllPages();
    if (u.sourcePage < 1 || u.sourcePage > static_cast<int>(srcPages.size()))
        return;
    QPDFObjectHandle fx = srcPages[static_cast<size_t>(u.sourcePage - 1)].getFormXObjectForPage();
    // The box the form shows, after its own matrix (the page's rotation).
    QPDFObjectHandle bboxObj = fx.getDict().getKey("/BBox");
    if (!bboxObj.isRectangle())
        return;
    QPDFObjectHandle::Rectangle bbox = bboxObj.getArrayAsRectangle();
    QPDFObjectHandle matObj = fx.getDict().getKey("/Matrix");
    QPDFMatrix m;
    if (matObj.isMatrix())
        m = QPDFMatrix(matObj.getArrayAsMatrix());
    bbox = m.transformRectangle(bbox);
    const double bw = bbox.urx - bbox.llx, bh = bbox.ury - bbox.lly;
    if (!(bw > 0 && bh > 0))
        return;
    QPDFObjectHandle local = pdf.copyForeignObject(fx);
    const QPDFObjectHandle::Rectangle media = dest.getMediaBox().getArrayAsRectangle();
    const double k = 72.0 / kPdfDpi;
    const double x = media.llx + u.x * k, w = u.w * k, h = u.h * k;
    const double y = media.ury - (u.y + u.h) * k;
    const double sx = w / bw, sy = h / bh;
    const std::string name = "/PlavoroForm" + std::to_string(serial);
    QPDFObjectHandle res = dest.getObjectHandle().getKey("/Resources");
    if (!res.isDictionary()) {
        res = QPDFObjectHandle::newDictionary();
        dest.getObjectHandle().replaceKey("/Resources", res);
    }
    QPDFObjectHandle xo = res.getKey("/XObject");
    if (!xo.isDictionary()) {
        xo = QPDFObjectHandle::newDictionary();
        res.replaceKey("/XObject", xo);
    }
    xo.replaceKey(name, local);
    const std::string content =
        "q " + QUtil::double_to_string(sx, 6) + " 0 0 " + QUtil::double_to_string(sy, 6) + " " +
        QUtil::double_to_string(x - bbox.llx * sx, 4) + " " +
        QUtil::double_to_string(y - bbox.lly * sy, 4) + " cm " + name + " Do Q\n";
    dest.addPageContents(QPDFObjectHandle::newStream(&pdf, content), true);
}

} // namespace

bool WritePdfOutline(const std::string& in, const std::string& out,
                     const std::vector<PdfDeviceContext::Bookmark>& marks,
                     const std::vector<PdfDeviceContext::Underlay>& underlays, int* pdfaPart) {
    try {
        QPDF pdf;
        pdf.processFile(in.c_str());
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
        // Each source opened once for all its pages; they must live until
        // the document is written.
        std::map<std::string, std::unique_ptr<QPDF>> sources;
        int serial = 0;
        for (const auto& u : underlays) {
            if (u.targetPage < 0 || u.targetPage >= static_cast<int>(pages.size()))
                continue;
            auto& src = sources[u.file];
            if (!src) {
                src = std::make_unique<QPDF>();
                src->setSuppressWarnings(true);
                src->processFile(u.file.c_str());
                // The form's own boxes and marks are widgets; printed with
                // the page they stay visible under the values.
                QPDFPageDocumentHelper(*src).flattenAnnotations(an_print);
            }
            PlaceUnderlay(pdf, pages[static_cast<size_t>(u.targetPage)], *src, u, ++serial);
        }
        const int n = static_cast<int>(marks.size());
        if (n > 0 && !pages.empty()) {
            // Children of every bookmark (index 0 = the outline root).
            std::vector<std::vector<int>> kids(static_cast<size_t>(n) + 1);
            for (int i = 0; i < n; ++i)
                kids[static_cast<size_t>(marks[static_cast<size_t>(i)].parent)].push_back(i + 1);
            std::vector<QPDFObjectHandle> items(static_cast<size_t>(n) + 1);
            items[0] = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            items[0].replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
            for (int i = 1; i <= n; ++i)
                items[static_cast<size_t>(i)] =
                    pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            // A bookmark over others leads to the page of its first child
            // (the house-file bookmark is set before any of its pages).
            std::vector<int> page(static_cast<size_t>(n) + 1, 0);
            for (int i = n; i >= 1; --i) {
                const auto& ks = kids[static_cast<size_t>(i)];
                page[static_cast<size_t>(i)] = ks.empty() ? marks[static_cast<size_t>(i - 1)].page
                                                          : page[static_cast<size_t>(ks.front())];
            }
            for (int i = 1; i <= n; ++i) {
                const auto& m = marks[static_cast<size_t>(i - 1)];
                QPDFObjectHandle& it = items[static_cast<size_t>(i)];
                it.replaceKey("/Title",
                              QPDFObjectHandle::newUnicodeString(Utf8FromCp1252(m.title)));
                it.replaceKey("/Parent", items[static_cast<size_t>(m.parent)]);
                size_t pageIndex =
                    std::min<size_t>(static_cast<size_t>(std::max(page[static_cast<size_t>(i)], 0)),
                                     pages.size() - 1);
                QPDFObjectHandle dest = QPDFObjectHandle::newArray();
                dest.appendItem(pages[pageIndex].getObjectHandle());
                dest.appendItem(QPDFObjectHandle::newName("/Fit"));
                it.replaceKey("/Dest", dest);
            }
            // Every entry open: the count is the number of all descendants.
            std::vector<int> count(static_cast<size_t>(n) + 1, 0);
            for (int i = n; i >= 0; --i)
                for (int k : kids[static_cast<size_t>(i)])
                    count[static_cast<size_t>(i)] += 1 + count[static_cast<size_t>(k)];
            for (int i = 0; i <= n; ++i) {
                const auto& ks = kids[static_cast<size_t>(i)];
                if (ks.empty())
                    continue;
                QPDFObjectHandle& it = items[static_cast<size_t>(i)];
                it.replaceKey("/First", items[static_cast<size_t>(ks.front())]);
                it.replaceKey("/Last", items[static_cast<size_t>(ks.back())]);
                it.replaceKey("/Count",
                              QPDFObjectHandle::newInteger(count[static_cast<size_t>(i)]));
                for (size_t j = 0; j < ks.size(); ++j) {
                    QPDFObjectHandle& k = items[static_cast<size_t>(ks[j])];
                    if (j > 0)
                        k.replaceKey("/Prev", items[static_cast<size_t>(ks[j - 1])]);
                    if (j + 1 < ks.size())
                        k.replaceKey("/Next", items[static_cast<size_t>(ks[j + 1])]);
                }
            }
            QPDFObjectHandle root = pdf.getRoot();
            root.replaceKey("/Outlines", items[0]);
            root.replaceKey("/PageMode", QPDFObjectHandle::newName("/UseOutlines"));
        }
        int part = 0;
        if (pdfaPart) {
            // Qt writes no transparency of its own; an official form placed
            // underneath may need it, and only part 2 allows it.
            part = 1;
            // Official forms often use the standard fonts without embedding them.
            if (!underlays.empty())
                EmbedStandardFonts(pdf);
            for (auto& pg : pages)
                if (NeedsTransparency(pg.getObjectHandle().getKey("/Resources")) ||
                    NeedsTransparency(pg.getObjectHandle().getKey("/Group")))
                    part = 2;
            if (part == 2)
                SetPdfAPart(pdf, 2);
            *pdfaPart = part;
        }
        // Written beside the target and renamed, so a reader never sees half a file.
        const std::string tmp = out + ".part";
        {
            QPDFWriter w(pdf, tmp.c_str());
            if (part == 1) {
                // PDF/A-1 is PDF 1.4: no object or cross-reference streams.
                w.setObjectStreamMode(qpdf_o_disable);
                w.forcePDFVersion("1.4");
            } else if (part == 2) {
                w.setObjectStreamMode(qpdf_o_disable);
                w.forcePDFVersion("1.7");
            } else {
                w.setObjectStreamMode(qpdf_o_generate);
            }
            w.write();
        }
        if (!RenameFile(tmp, out, false)) {
            (void)RemoveFile(tmp);
            return false;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace plavoro
