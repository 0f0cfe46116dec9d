#pragma once
// The background image of a form page: a metafile page image, a picture page
// image (".GPG") or a picture the page carries itself; where it is drawn on
// the page and how.
#include "catalogue/gfx/wmffile.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <memory>
#include <optional>
#include <string>

class QPainter;

namespace plavoro {

class Prompter;
class PdfPageSource;

// A loaded picture (BMP, JPEG, PNG, GIF or a placeable metafile) with its
// size in 0.01 mm.
struct Picture {
    QImage image;                     // bitmaps
    std::optional<Metafile> metafile; // metafiles
    QSizeF himetric;
    bool isMetafile() const { return metafile.has_value(); }
    // Wider than high.
    bool wide() const { return himetric.width() > himetric.height(); }
};

// Resolution at which bitmap sizes turn into 0.01 mm (and back, when a
// picture is placed on the page).
inline constexpr double kPictureDpi = 96;

// Pictures larger than this are not loaded.
inline constexpr size_t kMaxPictureFileSize = size_t(256) << 20;

std::optional<Picture> LoadPictureBytes(const std::string& bytes, double dpi = kPictureDpi);
std::optional<Picture> LoadPictureFile(const std::string& path, double dpi = kPictureDpi);

// One holder of a picture (the page's own background, a graphic-document
// page): the file's name and bytes, and the picture decoded from them.
struct PictureHolder {
    std::string fileName;
    std::string bytes;
    std::optional<Picture> picture;

    // Reads the file and decodes it, replacing what was held; on failure the
    // holder is left empty.
    bool LoadFile(const std::string& path);
    // Decodes bytes kept elsewhere (a picture embedded in the project).
    bool LoadBytes(std::string data, const std::string& name);
    void Clear() { *this = PictureHolder{}; }
};

// A graphic-document page turns landscape when its auto orientation is on
// and the picture is wider than high.
inline bool TurnsLandscape(const Picture& pic, bool autoOrientation) {
    return autoOrientation && pic.wide();
}

// The page rectangle of a page window `w` pixels wide with the page origin at
// `origin`: 0.98 w by 1.49 w upright, the two swapped in landscape.
QRectF PageRect(int w, QPointF origin, bool landscape);

// Plays a page-image metafile into the page rectangle: the isotropic mapping
// (anisotropic for pages of set 99) with window and viewport extents set to
// the rectangle's size and the viewport origin at its top-left corner; the
// metafile's own window records scale it from there. Returns whether the
// metafile played to its end.
bool DrawPageMetafile(QPainter& p, const Metafile& mf, const QRectF& pageRect, bool anisotropic);

// Plays a metafile into a box of the printed page: the anisotropic mapping
// with window and viewport both at the box (origin and extent), so the
// metafile's own window records stretch it over the box.
bool DrawMetafileInBox(QPainter& p, const Metafile& mf, const QRectF& box);

// Draws a picture stretched over `target`.
void DrawPictureStretched(QPainter& p, const Picture& pic, const QRectF& target);

// Where a graphic-document picture or a page's own background picture goes:
// its size converted to pixels at `dpi`, shrunk to the page width keeping the
// proportions, then to the page height, and centred in the page.
QRectF PlacePagePicture(QSizeF himetric, double dpi, const QRectF& pageRect);

// The grey-level adjustment as configured (OPTION / GRAUANPASSUNG, GRAUSTUFE).
GreyAdjust ConfiguredGreyAdjust();

// Everything needed to find the image of one page.
struct PageImageRequest {
    std::string formFolder;  // form folder without the version part
    std::string versionName; // form-set version in use ("9.80")
    int set = 0;
    std::string setName; // "BAY", "A01"
    int form = 0;
    int page = 1;
    std::string ownFile;          // the page record's own background file name
    bool hasOwnPicture = false;   // the page shows a picture of its own instead
    bool suppressMessage = false; // background messages switched off
    GreyAdjust grey;
};

extern const char* const kMsgInvalidPageImage; // "Ungültige Hintergrundgrafik…"

// The image of the page shown: one metafile or one picture page image,
// replaced on every load.
class PageImage {
public:
    // Loads the image of a page. When nothing could be loaded and the page has
    // no picture of its own, tells the user through `prompter` (when given).
    // Returns whether an image was loaded.
    bool Load(const PageImageRequest& rq, Prompter* prompter);
    void Clear();

    bool loaded() const { return metafile_.has_value() || picture_.has_value() || pdf_; }
    // The page is a page of the form's own PDF (an imported official form).
    bool isPdf() const { return pdf_ != nullptr; }
    const PdfPageSource* pdf() const { return pdf_.get(); }
    int pdfPage() const { return pdfPage_; }
    const std::optional<Metafile>& metafile() const { return metafile_; }
    const std::optional<Picture>& picture() const { return picture_; }
    // The file looked for last and the version folder it was found in.
    const std::string& fileName() const { return fileName_; }
    const std::string& versionFolder() const { return versionFolder_; }

    // Draws the metafile or the picture page image into the page rectangle.
    // A PDF page is stretched over the rectangle; callers pass the layout
    // frame of the page for it (PdfFrameRect).
    void Draw(QPainter& p, const QRectF& pageRect, bool anisotropic) const;

private:
    std::shared_ptr<PdfPageSource> pdf_;
    int pdfPage_ = 0;
    std::optional<Metafile> metafile_;
    std::optional<Picture> picture_;
    std::string fileName_;
    std::string versionFolder_;
};

} // namespace plavoro
