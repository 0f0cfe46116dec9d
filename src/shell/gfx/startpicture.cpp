#include "shell/gfx/startpicture.h"

#include "shell/settings.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace plavoro {

QImage DrawStartPicture(int width, int height) {
    QImage img(width, height, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 0, height);
    bg.setColorAt(0, QColor(22, 64, 112));
    bg.setColorAt(1, QColor(8, 28, 56));
    p.fillRect(img.rect(), bg);

    // A sheet of an application form with a house drawn on it.
    QRectF sheet(width * 0.62, height * 0.14, width * 0.28, height * 0.58);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 80));
    p.drawRect(sheet.translated(6, 6));
    p.setBrush(Qt::white);
    p.drawRect(sheet);
    p.setPen(QPen(QColor(120, 130, 150), 1));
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
    roof.lineTo(house.center().x(), house.top() - house.height() * 0.7);
    roof.lineTo(house.right() + 8, house.top());
    p.drawPath(roof);

    p.setPen(Qt::white);
    QFont title(QStringLiteral("Liberation Sans"), 40, QFont::Bold);
    p.setFont(title);
    p.drawText(QRectF(30, height * 0.18, width * 0.6, 60), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Orv-Plavoro"));
    QFont sub(QStringLiteral("Liberation Sans"), 14);
    p.setFont(sub);
    p.drawText(
        QRectF(32, height * 0.18 + 64, width * 0.6, 60), Qt::AlignLeft | Qt::TextWordWrap,
        QString::fromUtf8("Formulare für den Bauantrag\nausfüllen, drucken, als PDF speichern"));
    QFont small(QStringLiteral("Liberation Sans"), 10);
    p.setFont(small);
    p.setPen(QColor(200, 210, 230));
    p.drawText(QRectF(32, height - 60, width * 0.6, 20), Qt::AlignLeft,
               QStringLiteral("Version %1").arg(QString::fromLatin1(kProgramVersion)));
    return img;
}

QImage DrawProgramIcon(int size) {
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(22, 64, 112));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.15, size * 0.15);
    p.setBrush(Qt::white);
    QRectF sheet(size * 0.22, size * 0.12, size * 0.56, size * 0.76);
    p.drawRect(sheet);
    p.setPen(QPen(QColor(180, 40, 30), size / 16.0));
    p.setBrush(Qt::NoBrush);
    QRectF house(size * 0.34, size * 0.52, size * 0.32, size * 0.24);
    p.drawRect(house);
    p.drawLine(QPointF(house.left() - 3, house.top()), QPointF(house.center().x(), size * 0.34));
    p.drawLine(QPointF(house.center().x(), size * 0.34), QPointF(house.right() + 3, house.top()));
    return img;
}

} // namespace plavoro
