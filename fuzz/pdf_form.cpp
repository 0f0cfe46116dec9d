// Official PDF forms: the widgets read for the import, the field-position
// lines planned from them, the first page drawn as a page image; and the
// form's links file and the installation's table of field names.
#include "fuzzutil.h"

#include "catalogue/gfx/pdfdocument.h"
#include "catalogue/pdfformset.h"

#include <QImage>
#include <QPainter>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace plavoro;
    fuzz::EnsureGuiApplication();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    (void)PdfFormLinks::Parse(bytes);
    StammNameTable names;
    names.Parse(bytes);
    (void)names.Match(bytes.substr(0, 200));

    std::string error;
    if (auto info = ReadPdfForm(bytes, error))
        (void)PlanPdfImport(*info, info->title, "/nonexistent/", StammNameTable::Default(), error);
    PdfPageSource src;
    if (src.OpenData(bytes) && src.pageCount() > 0) {
        static QImage canvas(48, 72, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        src.Draw(p, 1, QRectF(0, 0, 48, 72));
    }
    return 0;
}
