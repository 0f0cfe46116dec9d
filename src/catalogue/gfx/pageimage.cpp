/*
 * Loads pictures and metafiles from bytes or files, with their size in 0.01 mm, and draws them
 * into rectangles of a page. PageImage::Load finds the image of one page and drops whatever the
 * previous page showed. It then loads a picture or a metafile, depending on the file name, or else
 * the PDF of an imported form, and warns the user when nothing loaded. Draw plays whichever of the
 * three is held.
 */
#include "catalogue/gfx/pageimage.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "catalogue/gfx/pdfdocument.h"
#include "catalogue/gfx/wmfplayer.h"
#include "catalogue/pageimage_path.h"
#include "catalogue/pdfformset.h"
#include "platform/fsutil.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <cstdio>

namespace plavoro {

// Load replaces the single "%s" with the path that was looked for.
const char* const kMsgInvalidPageImage =
    "Ung\xFCltige Hintergrundgrafik\n%s\noder Datei konnte nicht gefunden werden!";

GreyAdjust ConfiguredGreyAdjust() {
    return GreyAdjust{App().grauAnpassung, App().grauStufe};
}

// Returns nullopt for any format or size it refuses; LoadPictureBytes wraps it so that exceptions
// become nullopt too.
static std::optional<Picture> LoadPictureUnguarded(const std::string& bytes, double dpi) {
    Picture pic;
    if (DetectMetafileForm(bytes) == MetafileForm::Placeable) {
        auto mf = DecodeStoredMetafile(bytes);
        // The units per inch divide the box below, so zero or a negative value is refused.
        if (!mf || !mf->placement || mf->placement->inch <= 0)
            return std::nullopt;
        const MetafilePlacement& pl = *mf->placement;
        // 2540 hundredths of a millimetre make an inch: a box 2880 units wide at 1440 units per
        // inch gives 5080, that is 50.8 mm.
        double w = std::abs(pl.right - pl.left), h = std::abs(pl.bottom - pl.top);
        if (w == 0 || h == 0)
            return std::nullopt;
        pic.himetric = QSizeF(w * 2540 / pl.inch, h * 2540 / pl.inch);
        pic.metafile = std::move(mf);
        return pic;
    }
    QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    QBuffer buf(&data);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    QByteArray format = reader.format();
    // The format comes from the header before anything is decoded; only these four bitmap kinds
    // are accepted.
    if (format != "bmp" && format != "jpeg" && format != "png" && format != "gif")
        return std::nullopt;
    // A few header bytes can claim millions of rows; a picture on a form page
    // is a scan or a photo, never wider or higher than this.
    constexpr int kMaxPictureSide = 30000;
    QSize claimed = reader.size();
    // The size claimed in the header is checked before read() allocates the image.
    if (claimed.width() > kMaxPictureSide || claimed.height() > kMaxPictureSide)
        return std::nullopt;
    if (!reader.read(&pic.image) || pic.image.isNull())
        return std::nullopt;
    // Checked again on the decoded image, whose size need not match the header's claim.
    if (pic.image.width() > kMaxPictureSide || pic.image.height() > kMaxPictureSide)
        return std::nullopt;
    // A 960-pixel-wide bitmap at 96 dpi gives 960 * 2540 / 96 = 25400, that is 254 mm.
    pic.himetric = QSizeF(pic.image.width() * 2540.0 / dpi, pic.image.height() * 2540.0 / dpi);
    return pic;
}

std::optional<Picture> LoadPictureBytes(const std::string& bytes, double dpi) {
    // A damaged picture is no picture, never an exception.
    try {
        return LoadPictureUnguarded(bytes, dpi);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<Picture> LoadPictureFile(const std::string& path, double dpi) {
    auto bytes = ReadFileBytes(path, kMaxPictureFileSize);
    if (!bytes)
        return std::nullopt;
    return LoadPictureBytes(*bytes, dpi);
}

bool PictureHolder::LoadFile(const std::string& path) {
    // Cleared first, so a file that cannot be read leaves the holder empty.
    Clear();
    auto data = ReadFileBytes(path, kMaxPictureFileSize);
    if (!data)
        return false;
    return LoadBytes(std::move(*data), path);
}

bool PictureHolder::LoadBytes(std::string data, const std::string& name) {
    Clear();
    // Decoded at kPictureDpi; the name and bytes are stored only once decoding has succeeded.
    auto pic = LoadPictureBytes(data);
    if (!pic)
        return false;
    fileName = name;
    bytes = std::move(data);
    picture = std::move(pic);
    return true;
}

QRectF PageRect(int w, QPointF origin, bool landscape) {
    // For w = 600 this gives 588 by 894 upright, or 894 by 588 in landscape.
    double a = 0.98 * w, b = 1.49 * w;
    return landscape ? QRectF(origin, QSizeF(b, a)) : QRectF(origin, QSizeF(a, b));
}

bool DrawPageMetafile(QPainter& p, const Metafile& mf, const QRectF& pageRect, bool anisotropic) {
    MetafileView view;
    view.mapMode = anisotropic ? kMapAnisotropic : kMapIsotropic;
    // Equal window and viewport extents add no scaling of their own; the metafile's window records
    // do the scaling.
    view.windowExt = view.viewportExt = pageRect.size();
    view.viewportOrg = pageRect.topLeft();
    return PlayMetafile(p, mf.bytes, view).complete;
}

bool DrawMetafileInBox(QPainter& p, const Metafile& mf, const QRectF& box) {
    MetafileView view;
    view.mapMode = kMapAnisotropic;
    view.windowOrg = view.viewportOrg = box.topLeft();
    view.windowExt = view.viewportExt = box.size();
    return PlayMetafile(p, mf.bytes, view).complete;
}

void DrawPictureStretched(QPainter& p, const Picture& pic, const QRectF& target) {
    // A metafile picture made by LoadPictureBytes always has a placement, because one without a
    // placement is refused there.
    if (pic.isMetafile()) {
        // The placement box becomes the window, the target the viewport.
        const MetafilePlacement& pl = *pic.metafile->placement;
        MetafileView view;
        view.mapMode = kMapAnisotropic;
        view.windowOrg = QPointF(pl.left, pl.top);
        view.windowExt = QSizeF(pl.right - pl.left, pl.bottom - pl.top);
        view.viewportOrg = target.topLeft();
        view.viewportExt = target.size();
        PlayMetafile(p, pic.metafile->bytes, view);
        return;
    }
    // save/restore keeps the smoothing hint from reaching later drawing.
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(target, pic.image);
    p.restore();
}

QRectF PlacePagePicture(QSizeF himetric, double dpi, const QRectF& page) {
    // For 25400 by 12700 at 96 dpi this gives 960 by 480. On a page 480 wide it shrinks to 480 by
    // 240, and on a page 700 high it is centred 230 below the top.
    double w = himetric.width() * dpi / 2540, h = himetric.height() * dpi / 2540;
    if (w <= 0 || h <= 0)
        return {};
    if (w > page.width()) {
        h = h * page.width() / w;
        w = page.width();
    }
    if (h > page.height()) {
        w = w * page.height() / h;
        h = page.height();
    }
    return QRectF(page.left() + (page.width() - w) / 2, page.top() + (page.height() - h) / 2, w, h);
}

void PageImage::Clear() {
    metafile_.reset();
    picture_.reset();
    pdf_.reset();
    pdfPage_ = 0;
}

bool PageImage::Load(const PageImageRequest& rq, Prompter* prompter) {
    // fileName_ keeps this path even when nothing loads; Clear does not reset it.
    PageImageLocation loc = LocatePageImage(rq.formFolder, rq.versionName, rq.set, rq.setName,
                                            rq.form, rq.page, rq.ownFile);
    fileName_ = loc.path;
    versionFolder_ = loc.versionFolder;
    // A page shows one image: whatever the previous page had goes.
    Clear();
    if (IsPictureName(loc.path)) {
        if (loc.exists)
            picture_ = LoadPictureFile(loc.path);
    } else {
        // No metafile is loaded for pages of set 99.
        if (rq.set != 99 && loc.exists)
            metafile_ = LoadMetafileFile(loc.path, rq.grey);
    }
    // An imported official form has no drawn page images: its PDF beside the
    // other files of the set is the image of every page.
    if (!loaded() && rq.ownFile.empty() && rq.set == kSetPdf) {
        std::string folder = FindNoCase(rq.formFolder, rq.versionName);
        if (folder.empty())
            folder = JoinPath(rq.formFolder, rq.versionName);
        std::string pdf = FindPdfFormFile(folder, rq.set, rq.form);
        auto src = std::make_shared<PdfPageSource>();
        // If the page lies outside 1..pageCount, or the PDF will not open, the source is dropped
        // and pdf_ stays empty.
        if (!pdf.empty() && src->Open(pdf) && rq.page >= 1 && rq.page <= src->pageCount()) {
            pdf_ = std::move(src);
            pdfPage_ = rq.page;
            fileName_ = pdf;
        }
    }
    bool any = loaded();
    if (!any && !rq.hasOwnPicture && !rq.suppressMessage && prompter) {
        std::string text(kMsgInvalidPageImage);
        size_t at = text.find("%s");
        text.replace(at, 2, loc.path);
        prompter->Tell(kCaptionAttention, text, Icon::Warning);
    }
    return any;
}

void PageImage::Draw(QPainter& p, const QRectF& pageRect, bool anisotropic) const {
    // Load leaves at most one of the three set, so the order matters only for a PageImage filled
    // some other way.
    if (pdf_)
        pdf_->Draw(p, pdfPage_, pageRect);
    else if (metafile_)
        DrawPageMetafile(p, *metafile_, pageRect, anisotropic);
    else if (picture_)
        DrawPictureStretched(p, *picture_, pageRect);
}

} // namespace plavoro
