#include "platform/gfx/fsimage.h"

#include "platform/fsutil.h"

#include <QBuffer>

namespace plavoro {

QImage ReadImageFile(std::string_view path) {
    // Start pictures and icons are small; the guard keeps a stray file out of memory.
    auto bytes = ReadFileBytes(path, size_t(64) << 20);
    if (!bytes)
        return QImage();
    return QImage::fromData(
               QByteArray::fromRawData(bytes->data(), static_cast<qsizetype>(bytes->size())))
        .copy();
}

bool WriteImageFile(std::string_view path, const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, format))
        return false;
    return WriteFileAtomic(path,
                           std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

} // namespace plavoro
