#pragma once
// The start picture "orv1.bmp" of the installation, drawn by the program's own
// hand so no picture file needs to be kept in the sources.
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>

namespace plavoro {

inline const char* const kStartPictureSubtitle =
    "Formulare f\u00FCr den Bauantrag\nausf\u00FCllen, drucken, als PDF speichern";

// Where the start picture puts its parts; the texts stay left of the sheet.
struct StartPictureLayout {
    QRectF sheet;
    QRectF title, subtitle, version; // the space each text takes
    QFont titleFont, subtitleFont, versionFont;
};
StartPictureLayout LayOutStartPicture(int width = 541, int height = 401);

QImage DrawStartPicture(int width = 541, int height = 401);
QImage DrawProgramIcon(int size = 64);

} // namespace plavoro
