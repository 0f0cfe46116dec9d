#pragma once
// Our own player of standard Windows metafiles onto a QPainter. It keeps the
// drawing state the way a Windows device context does (mapping, pens,
// brushes, fonts, text settings, object table, saved states, clipping) and
// draws every shape in the painter's coordinates at play start. Records it
// does not know are skipped; damaged input ends the play.
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <string>
#include <string_view>

class QPainter;

namespace plavoro {

// Mapping modes of the device context.
enum MetaMapMode {
    kMapText = 1,
    kMapLoMetric = 2,
    kMapHiMetric = 3,
    kMapLoEnglish = 4,
    kMapHiEnglish = 5,
    kMapTwips = 6,
    kMapIsotropic = 7,
    kMapAnisotropic = 8,
};

// The mapping in force when the play begins (the metafile's own window and
// viewport records change it from there). The viewport is in the painter's
// coordinates.
struct MetafileView {
    int mapMode = kMapAnisotropic;
    QPointF windowOrg{0, 0};
    QSizeF windowExt{1, 1};
    QPointF viewportOrg{0, 0};
    QSizeF viewportExt{1, 1};
};

struct PlayResult {
    bool complete = false; // reached the end record without damage
    int records = 0;       // records played
};

// The text of a text record in the code page of the font's character set;
// symbol fonts ("Symbol", "Wingdings") map to the Unicode signs they show.
QString MetafileText(std::string_view bytes, int charset, const std::string& face);

// Plays `wmf` (a standard metafile: header and records) onto `painter`. The
// painter's state is restored afterwards.
PlayResult PlayMetafile(QPainter& painter, std::string_view wmf, const MetafileView& view);

} // namespace plavoro
