#include "catalogue/gfx/pdfdocument.h"

#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"

#include <QPainter>
#include <poppler-form.h>
// The C interface: its header builds with every compiler this program uses.
#include <poppler-link.h>
#include <poppler-qt6.h>
#include <qpdf/qpdf-c.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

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

// Bounds of a form's field tree. Real forms nest a few levels and hold some
// thousand fields; the renderer's form reading grows much faster than the
// tree, so a hostile file is refused before it gets there.
constexpr int kMaxFieldDepth = 32;
constexpr int kMaxFieldNodes = 50000;
constexpr int kMaxAnnotations = 100000;

// What the structure check found.
struct Structure {
    bool ok = true;
    bool xfa = false;
    bool values = false; // some field holds a value
    // A field or parent this library cannot read. The renderer may still
    // read it (its parser forgives other damage), and then it would walk a
    // tree nobody has bounded: such a file counts as unreadable.
    bool broken = false;
};

// Walks the field tree and the widgets' parent chains with the PDF
// library's C interface, whose objects are read only when asked for.
class StructureCheck {
public:
    explicit StructureCheck(const std::string& bytes) : q_(qpdf_init()) {
        qpdf_silence_errors(q_);
        qpdf_set_suppress_warnings(q_, QPDF_TRUE);
        read_ = !(qpdf_read_memory(q_, "form", bytes.data(), bytes.size(), nullptr) & QPDF_ERRORS);
        if (!read_)
            encrypted_ = qpdf_get_error_code(q_, qpdf_get_error(q_)) == qpdf_e_password;
    }
    bool encrypted() const { return encrypted_; }
    // True when the library had to repair the file as it read it. Run() first.
    bool repaired() { return qpdf_more_warnings(q_) == QPDF_TRUE; }
    // The file as this library read it, written afresh: a damaged file is
    // handed to the renderer only in this form, so the renderer, whose parser
    // repairs damage differently, sees the very tree that was bounded here.
    std::optional<std::string> Rewritten() {
        if ((qpdf_init_write_memory(q_) & QPDF_ERRORS) || (qpdf_write(q_) & QPDF_ERRORS))
            return std::nullopt;
        const unsigned char* out = qpdf_get_buffer(q_);
        if (!out)
            return std::nullopt;
        return std::string(reinterpret_cast<const char*>(out), qpdf_get_buffer_length(q_));
    }
    ~StructureCheck() { qpdf_cleanup(&q_); }
    StructureCheck(const StructureCheck&) = delete;
    StructureCheck& operator=(const StructureCheck&) = delete;

    // nullopt when the library cannot read the file at all.
    std::optional<Structure> Run() {
        if (!read_)
            return std::nullopt;
        Structure s;
        const qpdf_oh root = qpdf_get_root(q_);
        const qpdf_oh acro = qpdf_oh_get_key(q_, root, "/AcroForm");
        if (qpdf_oh_is_dictionary(q_, acro)) {
            const qpdf_oh xfa = qpdf_oh_get_key(q_, acro, "/XFA");
            s.xfa = qpdf_oh_is_stream(q_, xfa) || qpdf_oh_is_array(q_, xfa);
            s.ok = FieldTreeBounded(qpdf_oh_get_key(q_, acro, "/Fields"), s.values);
        }
        s.broken = broken_;
        // An object that cannot be read ends its branch here as it does
        // for the renderer.
        if (s.ok)
            s.ok = ParentChainsBounded();
        s.broken = s.broken || broken_;
        return s;
    }

    // The file with every ticked check box and radio option turned off, or
    // nullopt when none is ticked. (Turned off here, because the renderer
    // turns off only one widget of a box shown twice.) Run() first.
    std::optional<std::string> WithButtonsOff() {
        bool changed = false;
        const int pages = qpdf_get_num_pages(q_);
        for (int p = 0; p < pages && p <= kPdfMaxPages; ++p) {
            const qpdf_oh list =
                qpdf_oh_get_key(q_, qpdf_get_page_n(q_, static_cast<size_t>(p)), "/Annots");
            const int n = qpdf_oh_is_array(q_, list) ? qpdf_oh_get_array_n_items(q_, list) : 0;
            for (int i = 0; i < n && i < kMaxAnnotations; ++i) {
                const qpdf_oh w = qpdf_oh_get_array_item(q_, list, i);
                const qpdf_oh as = qpdf_oh_get_key(q_, w, "/AS");
                if (!qpdf_oh_is_name(q_, as) || qpdf_oh_is_name_and_equals(q_, as, "/Off") ||
                    !qpdf_oh_is_dictionary(
                        q_, qpdf_oh_get_key(q_, qpdf_oh_get_key(q_, w, "/AP"), "/N")))
                    continue;
                // The field's type and value sit on the widget or a parent.
                qpdf_oh field = w;
                for (int depth = 0; depth <= kMaxFieldDepth && qpdf_oh_is_dictionary(q_, field) &&
                                    !qpdf_oh_has_key(q_, field, "/FT");
                     ++depth)
                    field = qpdf_oh_get_key(q_, field, "/Parent");
                if (!qpdf_oh_is_name_and_equals(q_, qpdf_oh_get_key(q_, field, "/FT"), "/Btn"))
                    continue;
                qpdf_oh_replace_key(q_, w, "/AS", qpdf_oh_new_name(q_, "/Off"));
                qpdf_oh_replace_key(q_, field, "/V", qpdf_oh_new_name(q_, "/Off"));
                changed = true;
            }
            qpdf_oh_release_all(q_);
        }
        if (!changed || (qpdf_init_write_memory(q_) & QPDF_ERRORS) ||
            (qpdf_write(q_) & QPDF_ERRORS))
            return std::nullopt;
        const unsigned char* out = qpdf_get_buffer(q_);
        if (!out)
            return std::nullopt;
        return std::string(reinterpret_cast<const char*>(out), qpdf_get_buffer_length(q_));
    }

private:
    bool FieldTreeBounded(qpdf_oh fields, bool& values) {
        std::vector<std::pair<qpdf_oh, int>> todo;
        std::set<int> seen;
        PushItems(fields, 1, todo);
        int nodes = 0;
        while (!todo.empty()) {
            auto [oh, depth] = todo.back();
            todo.pop_back();
            if (++nodes > kMaxFieldNodes || depth > kMaxFieldDepth)
                return false;
            const int id = qpdf_oh_get_object_id(q_, oh);
            if (id != 0 && !seen.insert(id).second)
                continue;
            if (!qpdf_oh_is_dictionary(q_, oh)) {
                broken_ = broken_ || qpdf_oh_is_null(q_, oh);
                continue;
            }
            const qpdf_oh v = qpdf_oh_get_key(q_, oh, "/V");
            size_t length = 0;
            if (qpdf_oh_is_string(q_, v))
                (void)qpdf_oh_get_binary_string_value(q_, v, &length);
            if ((qpdf_oh_is_name(q_, v) && !qpdf_oh_is_name_and_equals(q_, v, "/Off")) ||
                length > 0 || qpdf_oh_is_array(q_, v))
                values = true;
            PushItems(qpdf_oh_get_key(q_, oh, "/Kids"), depth + 1, todo);
            if (todo.size() > static_cast<size_t>(kMaxFieldNodes))
                return false;
        }
        return true;
    }

    void PushItems(qpdf_oh arr, int depth, std::vector<std::pair<qpdf_oh, int>>& todo) {
        if (!qpdf_oh_is_array(q_, arr))
            return;
        const int n = std::min(qpdf_oh_get_array_n_items(q_, arr), kMaxFieldNodes + 1);
        for (int i = 0; i < n; ++i)
            todo.push_back({qpdf_oh_get_array_item(q_, arr, i), depth});
    }

    // A widget that is no field of the tree still names its parents.
    bool ParentChainsBounded() {
        const int pages = qpdf_get_num_pages(q_);
        if (pages < 0)
            return true; // the renderer judges a broken page tree
        int annots = 0;
        for (int p = 0; p < pages && p <= kPdfMaxPages; ++p) {
            const qpdf_oh list =
                qpdf_oh_get_key(q_, qpdf_get_page_n(q_, static_cast<size_t>(p)), "/Annots");
            if (!qpdf_oh_is_array(q_, list))
                continue;
            const int n = qpdf_oh_get_array_n_items(q_, list);
            if ((annots += n) > kMaxAnnotations)
                return false;
            for (int i = 0; i < n; ++i) {
                qpdf_oh at = qpdf_oh_get_array_item(q_, list, i);
                for (int depth = 0; qpdf_oh_is_dictionary(q_, at); ++depth) {
                    if (depth > kMaxFieldDepth)
                        return false;
                    const bool named = qpdf_oh_has_key(q_, at, "/Parent");
                    at = qpdf_oh_get_key(q_, at, "/Parent");
                    if (named && qpdf_oh_is_null(q_, at))
                        broken_ = true;
                }
            }
            // Handles of one page are not needed for the next.
            qpdf_oh_release_all(q_);
        }
        return true;
    }

    qpdf_data q_;
    bool broken_ = false;
    bool read_ = false;
    bool encrypted_ = false;
};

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
    Structure structure;
    std::optional<std::string> repaired;
    {
        StructureCheck check(bytes);
        std::optional<Structure> s = check.Run();
        // A file the check cannot read is not handed to the renderer either.
        if (!s) {
            error = check.encrypted() ? kMsgPdfEncrypted : kMsgPdfNoForm;
            return std::nullopt;
        }
        if (!s->ok) {
            error = kMsgPdfTooDeep;
            return std::nullopt;
        }
        if (s->broken) {
            error = kMsgPdfNoForm;
            return std::nullopt;
        }
        structure = *s;
        if (check.repaired()) {
            repaired = check.Rewritten();
            if (!repaired) {
                error = kMsgPdfNoForm;
                return std::nullopt;
            }
        }
    }
    const std::string& read = repaired ? *repaired : bytes;
    std::unique_ptr<Poppler::Document> doc =
        LoadDocument(QByteArray(read.data(), static_cast<qsizetype>(read.size())), error);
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
            case Poppler::FormField::FormChoice: {
                const auto& c = static_cast<const Poppler::FormFieldChoice&>(*f);
                w.type = PdfWidget::Type::Choice;
                for (const auto& o : c.choicesWithExportValues())
                    if (w.options.size() < 1000)
                        w.options.push_back(Utf8(o.first));
                w.editable = c.isEditable();
                break;
            }
            default:
                continue;
            }
            info.widgets.push_back(std::move(w));
        }
    }
    // A form drawn only by XFA has no fields this program can fill.
    if (structure.xfa && info.widgets.empty()) {
        error = kMsgPdfXfaOnly;
        return std::nullopt;
    }
    return info;
}

namespace {

// The PDF read for an import, with the title it is taken under.
std::optional<PdfFormInfo> ReadImport(const std::string& pdfPath, const std::string& title,
                                      std::string& bytesOut, std::string& titleOut,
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
    bytesOut = std::move(*bytes);
    titleOut = t;
    return info;
}

} // namespace

std::optional<int> FindPdfFormPredecessor(const std::string& formSetFolder,
                                          const std::string& pdfPath, const std::string& title,
                                          std::string& error) {
    std::string bytes, t;
    std::optional<PdfFormInfo> info = ReadImport(pdfPath, title, bytes, t, error);
    if (!info)
        return std::nullopt;
    return PdfFormPredecessor(*info, t, formSetFolder);
}

std::optional<PdfImportResult> ImportPdfForm(const std::string& formSetFolder,
                                             const std::string& pdfPath, const std::string& title,
                                             std::string& error, int replaceForm) {
    std::string bytes, t;
    std::optional<PdfFormInfo> info = ReadImport(pdfPath, title, bytes, t, error);
    if (!info)
        return std::nullopt;
    // The name table is written into the installation only with a form.
    const StammNameTable names = LoadStammNameTable(formSetFolder, false);
    std::optional<PdfImportPlan> plan =
        PlanPdfImport(*info, t, formSetFolder, names, error, replaceForm);
    if (!plan)
        return std::nullopt;
    if (!WritePdfImport(*plan, bytes, formSetFolder, error))
        return std::nullopt;
    (void)LoadStammNameTable(formSetFolder, true);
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
    std::optional<std::string> off;
    bool values = false;
    {
        // The form is read below: a tree the import would refuse is not drawn.
        StructureCheck check(bytes);
        std::optional<Structure> s = check.Run();
        if (!s || !s->ok || s->broken)
            return false;
        off = check.WithButtonsOff();
        if (!off && check.repaired()) {
            off = check.Rewritten();
            if (!off)
                return false;
        }
        values = s->values;
    }
    const std::string& shown = off ? *off : bytes;
    std::string error;
    doc_ = LoadDocument(QByteArray(shown.data(), static_cast<qsizetype>(shown.size())), error);
    if (!doc_)
        return false;
    doc_->setRenderHint(Poppler::Document::Antialiasing);
    doc_->setRenderHint(Poppler::Document::TextAntialiasing);
    // The page lies under the program's values: values the file came with
    // would show beneath them. The fields keep their boxes and frames.
    for (int i = 0; values && i < doc_->numPages(); ++i) {
        std::unique_ptr<Poppler::Page> page = doc_->page(i);
        if (!page)
            continue;
        for (const std::unique_ptr<Poppler::FormField>& f : page->formFields()) {
            if (!f)
                continue;
            switch (f->type()) {
            case Poppler::FormField::FormText: {
                auto& t = static_cast<Poppler::FormFieldText&>(*f);
                if (!t.text().isEmpty())
                    t.setText(QString());
                break;
            }
            case Poppler::FormField::FormButton: {
                auto& b = static_cast<Poppler::FormFieldButton&>(*f);
                if (b.buttonType() != Poppler::FormFieldButton::Push && b.state())
                    b.setState(false);
                break;
            }
            case Poppler::FormField::FormChoice: {
                auto& c = static_cast<Poppler::FormFieldChoice&>(*f);
                if (!c.currentChoices().isEmpty())
                    c.setCurrentChoices({});
                if (c.isEditable() && !c.editChoice().isEmpty())
                    c.setEditChoice(QString());
                break;
            }
            default:
                break;
            }
        }
    }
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
