#include "catalogue/gfx/pdfdocument.h"

#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"

#include <QPainter>
#include <poppler-form.h>
#include <poppler-link.h>
#include <poppler-qt6.h>

#include <algorithm>
#include <cmath>

namespace plavoro {

namespace {

// Pages wider or higher than this many points (5 m) are not forms.
constexpr double kMaxPagePoints = 14400;
// The largest picture of a page the renderer is asked for.
constexpr double kMaxRenderPixels = 40e6;

void Quiet(const QString&, const QVariant&) {}

std::unique_ptr<Poppler::Document> LoadDocument(const QByteArray& data, std::string& error) {
    // The renderer's complaints about damaged files reach the user as one
    // clear message instead.
    static const bool quiet = [] {
        Poppler::setDebugErrorFunction(Quiet, QVariant());
        return true;
    }();
    (void)quiet;
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::loadFromData(data);
    if (!doc) {
        error = kMsgPdfNoForm;
        return nullptr;
    }
    if (doc->isLocked()) {
        error = kMsgPdfEncrypted;
        return nullptr;
    }
    return doc;
}

std::string Utf8(const QString& s) {
    return s.toUtf8().toStdString();
}

std::string FormatScript(const Poppler::FormField& f) {
    std::unique_ptr<Poppler::Link> link = f.additionalAction(Poppler::FormField::FormatField);
    if (link && link->linkType() == Poppler::Link::JavaScript)
        return Utf8(static_cast<const Poppler::LinkJavaScript&>(*link).script());
    return std::string();
}

} // namespace

std::optional<PdfFormInfo> ReadPdfForm(const std::string& bytes, std::string& error) {
    if (bytes.size() > kPdfMaxFileSize) {
        error = kMsgPdfTooLarge;
        return std::nullopt;
    }
    if (bytes.size() < 8 || bytes.find("%PDF-") == std::string::npos) {
        error = kMsgPdfNoForm;
        return std::nullopt;
    }
    std::unique_ptr<Poppler::Document> doc =
        LoadDocument(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), error);
    if (!doc)
        return std::nullopt;
    const int n = doc->numPages();
    if (n <= 0) {
        error = kMsgPdfNoForm;
        return std::nullopt;
    }
    if (n > kPdfMaxPages) {
        error = kMsgPdfTooManyPages;
        return std::nullopt;
    }
    PdfFormInfo info;
    info.title = Utf8(doc->title());
    size_t widgets = 0;
    for (int i = 0; i < n; ++i) {
        std::unique_ptr<Poppler::Page> page = doc->page(i);
        if (!page) {
            error = kMsgPdfNoForm;
            return std::nullopt;
        }
        const QSizeF size = page->pageSizeF();
        if (!(size.width() > 0 && size.height() > 0) || size.width() > kMaxPagePoints ||
            size.height() > kMaxPagePoints) {
            error = kMsgPdfNoForm;
            return std::nullopt;
        }
        info.pages.push_back({size.width(), size.height()});
        for (const std::unique_ptr<Poppler::FormField>& f : page->formFields()) {
            if (!f || !f->isVisible())
                continue;
            // Counted before anything is kept, so a file with a flood of
            // widgets is refused early.
            if (++widgets > static_cast<size_t>(kPdfMaxWidgets)) {
                error = kMsgPdfTooManyFields;
                return std::nullopt;
            }
            PdfWidget w;
            w.name = Utf8(f->fullyQualifiedName());
            w.page = i + 1;
            const QRectF r = f->rect().normalized();
            w.x = std::clamp(r.x(), 0.0, 1.0);
            w.y = std::clamp(r.y(), 0.0, 1.0);
            w.w = std::clamp(r.width(), 0.0, 1.0 - w.x);
            w.h = std::clamp(r.height(), 0.0, 1.0 - w.y);
            switch (f->type()) {
            case Poppler::FormField::FormText: {
                const auto& t = static_cast<const Poppler::FormFieldText&>(*f);
                if (t.textType() == Poppler::FormFieldText::FileSelect)
                    continue;
                w.type = PdfWidget::Type::Text;
                w.multiline = t.textType() == Poppler::FormFieldText::Multiline;
                w.maxLength = std::max(0, t.maximumLength());
                w.formatScript = FormatScript(*f);
                break;
            }
            case Poppler::FormField::FormButton: {
                const auto& b = static_cast<const Poppler::FormFieldButton&>(*f);
                if (b.buttonType() == Poppler::FormFieldButton::Push)
                    continue;
                w.type = b.buttonType() == Poppler::FormFieldButton::Radio
                             ? PdfWidget::Type::Radio
                             : PdfWidget::Type::CheckBox;
                // For check boxes and radio options the caption is the name
                // of the widget's "on" state.
                w.onState = Utf8(b.caption());
                break;
            }
            case Poppler::FormField::FormChoice:
                w.type = PdfWidget::Type::Choice;
                break;
            default:
                continue;
            }
            info.widgets.push_back(std::move(w));
        }
    }
    return info;
}

std::optional<PdfImportResult> ImportPdfForm(const std::string& formSetFolder,
                                             const std::string& pdfPath, const std::string& title,
                                             std::string& error) {
    auto bytes = ReadFileBytes(pdfPath, kPdfMaxFileSize + 1);
    if (!bytes) {
        error = FileExists(pdfPath) ? kMsgPdfTooLarge : kMsgPdfNoForm;
        return std::nullopt;
    }
    std::optional<PdfFormInfo> info = ReadPdfForm(*bytes, error);
    if (!info)
        return std::nullopt;
    std::string t = title;
    // Writers that were given no title often put a placeholder there.
    if (t.empty() && QString::fromStdString(info->title)
                             .trimmed()
                             .compare(QLatin1String("untitled"), Qt::CaseInsensitive) != 0)
        t = info->title;
    if (t.find_first_not_of(" \t") == std::string::npos) {
        t = Utf8FromCp1252(ModelName(BaseName(pdfPath)));
        size_t dot = t.rfind('.');
        if (dot != std::string::npos && dot > 0)
            t.resize(dot);
    }
    const StammNameTable names = LoadStammNameTable(formSetFolder);
    std::optional<PdfImportPlan> plan = PlanPdfImport(*info, t, formSetFolder, names, error);
    if (!plan)
        return std::nullopt;
    if (!WritePdfImport(*plan, *bytes, formSetFolder, error))
        return std::nullopt;
    PdfImportResult r;
    r.form = plan->form;
    r.pages = plan->pages;
    r.fields = plan->fields;
    r.withMasterData = plan->withMasterData;
    r.replaced = plan->replaces;
    r.title = plan->title;
    return r;
}

PdfPageSource::PdfPageSource() = default;
PdfPageSource::~PdfPageSource() = default;

bool PdfPageSource::Open(const std::string& path) {
    auto bytes = ReadFileBytes(path, kPdfMaxFileSize);
    return bytes && OpenData(*bytes);
}

bool PdfPageSource::OpenData(const std::string& bytes) {
    doc_.reset();
    cache_ = QImage();
    cachedPage_ = 0;
    if (bytes.size() > kPdfMaxFileSize)
        return false;
    std::string error;
    doc_ = LoadDocument(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), error);
    if (!doc_)
        return false;
    doc_->setRenderHint(Poppler::Document::Antialiasing);
    doc_->setRenderHint(Poppler::Document::TextAntialiasing);
    return true;
}

int PdfPageSource::pageCount() const {
    return doc_ ? doc_->numPages() : 0;
}

QSizeF PdfPageSource::PageSize(int page) const {
    if (!doc_ || page < 1 || page > doc_->numPages())
        return QSizeF();
    std::unique_ptr<Poppler::Page> pg = doc_->page(page - 1);
    return pg ? pg->pageSizeF() : QSizeF();
}

QImage PdfPageSource::Render(int page, QSize size) const {
    if (!doc_ || page < 1 || page > doc_->numPages() || size.isEmpty())
        return QImage();
    if (page == cachedPage_ && cache_.size() == size)
        return cache_;
    std::unique_ptr<Poppler::Page> pg = doc_->page(page - 1);
    if (!pg)
        return QImage();
    const QSizeF pts = pg->pageSizeF();
    if (!(pts.width() > 0 && pts.height() > 0) || pts.width() > kMaxPagePoints ||
        pts.height() > kMaxPagePoints)
        return QImage();
    const double xres = size.width() * 72.0 / pts.width();
    const double yres = size.height() * 72.0 / pts.height();
    QImage img = pg->renderToImage(xres, yres, 0, 0, size.width(), size.height());
    if (img.isNull())
        return img;
    cachedPage_ = page;
    cache_ = img;
    return img;
}

bool PdfPageSource::Draw(QPainter& p, int page, const QRectF& target, double maxDpi) const {
    const QSizeF pts = PageSize(page);
    if (pts.isEmpty() || target.isEmpty())
        return false;
    // As many pixels as the device shows, but no more than `maxDpi` on paper.
    const QRectF dev = p.worldTransform().mapRect(target);
    double w = std::min(std::abs(dev.width()), pts.width() / 72.0 * maxDpi);
    double h = std::min(std::abs(dev.height()), pts.height() / 72.0 * maxDpi);
    if (w * h > kMaxRenderPixels) {
        const double f = std::sqrt(kMaxRenderPixels / (w * h));
        w *= f;
        h *= f;
    }
    const QSize size(std::max(1, static_cast<int>(std::lround(w))),
                     std::max(1, static_cast<int>(std::lround(h))));
    QImage img = Render(page, size);
    if (img.isNull())
        return false;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(target, img);
    p.restore();
    return true;
}

} // namespace plavoro
