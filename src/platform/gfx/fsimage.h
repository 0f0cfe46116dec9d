#pragma once
// Pictures read by their disk path (see platform/fsname.h): the bytes are read
// by the program, so a name Qt could not spell still loads.
#include <QImage>

#include <string_view>

namespace plavoro {

// The picture in the file, or a null image when it cannot be read or decoded.
QImage ReadImageFile(std::string_view path);

// Writes the picture in `format` ("PNG", ...) beside the target and renames it
// over; false when it cannot be encoded or written.
bool WriteImageFile(std::string_view path, const QImage& image, const char* format);

} // namespace plavoro
