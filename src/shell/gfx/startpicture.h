#pragma once
// The start picture "orv1.bmp" of the installation, drawn by the program's own
// hand so no picture file needs to be kept in the sources.
#include <QImage>

namespace plavoro {

QImage DrawStartPicture(int width = 541, int height = 401);
QImage DrawProgramIcon(int size = 64);

} // namespace plavoro
