// Pictures of projects and page backgrounds (BMP, JPEG, PNG, GIF and
// placeable metafiles): loaded, placed on a page and drawn onto a small picture.
#include "fuzzutil.h"

#include "catalogue/gfx/pageimage.h"

#include <QImage>
#include <QPainter>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace plavoro;
    fuzz::EnsureGuiApplication();
    PictureHolder holder;
    if (!holder.LoadBytes(std::string(reinterpret_cast<const char*>(data), size), "BILD.BMP"))
        return 0;
    const Picture& pic = *holder.picture;
    const QRectF page = PageRect(48, QPointF(0, 0), TurnsLandscape(pic, true));
    const QRectF target = PlacePagePicture(pic.himetric, kPictureDpi, page);
    static QImage canvas(48, 72, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    DrawPictureStretched(p, pic, target);
    return 0;
}
