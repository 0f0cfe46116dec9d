/*
 * Draws the installation's start picture and the program icon with QPainter, so no picture file is
 * needed. LayOutStartPicture places the sheet as fractions of the picture size and puts the texts
 * to its left, shrinking the title and subtitle fonts until every line fits. DrawStartPicture
 * takes that layout and paints a blue gradient, a shadowed white sheet with ruled lines and a red
 * house, and then the three texts. DrawProgramIcon draws a smaller version of the same sheet and
 * house on a transparent rounded square.
 */
#include "shell/gfx/startpicture.h"

#include "appcore/settings.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace plavoro {

namespace {

// The largest size up to `points` at which every line of `text` fits `width`.
QFont FittingFont(QFont f, int points, const QString& text, qreal width) {
    // Steps down one point at a time and stops at 6, so a width too narrow even for 6 points still
    // returns the 6-point font. If `points` is below 6 the loop never runs and `f` keeps its size.
    // Each line split at '\n' is measured on its own.
    for (int pt = points; pt >= 6; --pt) {
        f.setPointSize(pt);
        QFontMetricsF fm(f);
        bool fits = true;
        for (const QString& line : text.split(QLatin1Char('\n')))
            fits = fits && fm.horizontalAdvance(line) <= width;
        if (fits)
            break;
    }
    return f;
}

} // namespace

StartPictureLayout LayOutStartPicture(int width, int height) {
    StartPictureLayout l;
    // At the default 541x401 the sheet is at (357.06, 56.14), 140.66 wide and 232.58 high.
    l.sheet = QRectF(width * 0.66, height * 0.14, width * 0.26, height * 0.58);
    const qreal left = 30;
    // The texts end well before the sheet and its shadow.
    const qreal textWidth = l.sheet.left() - 18 - left;
    const QString title = QStringLiteral("Orv-Plavoro");
    const QString subtitle = QString::fromUtf8(kStartPictureSubtitle);
    l.titleFont = FittingFont(QFont(QStringLiteral("Liberation Sans"), 40, QFont::Bold), 40, title,
                              textWidth);
    l.subtitleFont =
        FittingFont(QFont(QStringLiteral("Liberation Sans"), 14), 14, subtitle, textWidth);
    l.versionFont = QFont(QStringLiteral("Liberation Sans"), 10);
    // The title band is taken from the fitted font, so a shrunk title also gets a lower band.
    const qreal titleHeight = QFontMetricsF(l.titleFont).height() + 8;
    l.title = QRectF(left, height * 0.18, textWidth, titleHeight);
    // Two line spacings, because the subtitle has two lines.
    const qreal subHeight = QFontMetricsF(l.subtitleFont).lineSpacing() * 2 + 4;
    l.subtitle = QRectF(left + 2, l.title.bottom() + 6, textWidth, subHeight);
    // The version line is fixed 60 pixels above the bottom whatever the title does: y = 341 at the
    // default height.
    l.version = QRectF(left + 2, height - 60, textWidth, 20);
    return l;
}

QImage DrawStartPicture(int width, int height) {
    const StartPictureLayout l = LayOutStartPicture(width, height);
    // RGB32 has no alpha channel; the gradient fill below covers every pixel.
    QImage img(width, height, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 0, height);
    bg.setColorAt(0, QColor(22, 64, 112));
    bg.setColorAt(1, QColor(8, 28, 56));
    p.fillRect(img.rect(), bg);

    // A sheet of an application form with a house drawn on it.
    const QRectF sheet = l.sheet;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 80));
    // The shadow is drawn first and offset by (6, 6), so the sheet drawn next covers all of it
    // except the offset edges.
    p.drawRect(sheet.translated(6, 6));
    p.setBrush(Qt::white);
    p.drawRect(sheet);
    p.setPen(QPen(QColor(120, 130, 150), 1));
    // Nine rules 12 pixels apart, from 14 to 110 below the sheet's top edge.
    for (int i = 0; i < 9; ++i) {
        qreal y = sheet.top() + 14 + i * 12;
        p.drawLine(QPointF(sheet.left() + 10, y), QPointF(sheet.right() - 10, y));
    }
    QRectF house(sheet.left() + sheet.width() * 0.25, sheet.top() + sheet.height() * 0.58,
                 sheet.width() * 0.5, sheet.height() * 0.28);
    p.setPen(QPen(QColor(180, 40, 30), 3));
    p.setBrush(Qt::NoBrush);
    p.drawRect(house);
    QPainterPath roof;
    roof.moveTo(house.left() - 8, house.top());
    // The roof's peak rises 0.7 of the house's height above the walls, and its eaves stand 8
    // pixels out on each side.
    roof.lineTo(house.center().x(), house.top() - house.height() * 0.7);
    roof.lineTo(house.right() + 8, house.top());
    p.drawPath(roof);

    p.setPen(Qt::white);
    p.setFont(l.titleFont);
    // The same strings as in LayOutStartPicture, so the fonts fitted there match what is drawn.
    p.drawText(l.title, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Orv-Plavoro"));
    p.setFont(l.subtitleFont);
    p.drawText(l.subtitle, Qt::AlignLeft | Qt::AlignTop, QString::fromUtf8(kStartPictureSubtitle));
    p.setFont(l.versionFont);
    p.setPen(QColor(200, 210, 230));
    p.drawText(l.version, Qt::AlignLeft,
               QStringLiteral("Version %1").arg(QString::fromLatin1(kProgramVersion)));
    return img;
}

QImage DrawProgramIcon(int size) {
    QImage img(size, size, QImage::Format_ARGB32);
    // Filled transparent, so the corners outside the rounded rectangle stay clear.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(22, 64, 112));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.15, size * 0.15);
    p.setBrush(Qt::white);
    QRectF sheet(size * 0.22, size * 0.12, size * 0.56, size * 0.76);
    p.drawRect(sheet);
    // The pen grows with the size: 4 pixels for the default 64.
    p.setPen(QPen(QColor(180, 40, 30), size / 16.0));
    p.setBrush(Qt::NoBrush);
    QRectF house(size * 0.34, size * 0.52, size * 0.32, size * 0.24);
    p.drawRect(house);
    // The peak is at 0.34 of the size, 0.18 of the size above the walls: at 64, the walls start at
    // 33.28 and the peak is at 21.76.
    p.drawLine(QPointF(house.left() - 3, house.top()), QPointF(house.center().x(), size * 0.34));
    p.drawLine(QPointF(house.center().x(), size * 0.34), QPointF(house.right() + 3, house.top()));
    return img;
}

} // namespace plavoro
