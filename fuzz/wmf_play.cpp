// The metafile player drawing a page image onto a small picture: stored
// forms as the page window and the print draw them, other bytes played as a
// standard metafile.
#include "fuzzutil.h"

#include "catalogue/gfx/pageimage.h"
#include "catalogue/gfx/wmffile.h"
#include "catalogue/gfx/wmfplayer.h"

#include <QImage>
#include <QPainter>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace plavoro;
    fuzz::EnsureGuiApplication();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    static QImage canvas(48, 64, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    if (auto mf = DecodeStoredMetafile(bytes, GreyAdjust{true, 230})) {
        DrawPageMetafile(p, *mf, QRectF(0, 0, 48, 64), size % 2 == 0);
        DrawMetafileInBox(p, *mf, QRectF(4, 4, 20, 30));
    } else {
        PlayMetafile(p, bytes, MetafileView{});
    }
    return 0;
}
