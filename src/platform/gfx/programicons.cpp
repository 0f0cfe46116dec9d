/*
 * Draws the program's tool-bar and tree icons with QPainter in a 20 x 20 design grid, instead of
 * loading picture files. Draw picks one picture per ProgramIcon and builds it from shared shape
 * helpers such as sheets, folders, text lines, crosses and triangles, all in one palette. Build
 * renders that picture at two sizes into one QIcon, and GetProgramIcon builds each icon on its
 * first request and keeps it for the whole run. ProgramIconFor maps a fixed table of names to
 * icons, and TreeImageIcon maps tree image indexes 0 to 4. Both return one shared empty icon for
 * anything they do not know.
 */
#include "platform/gfx/programicons.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace plavoro {

namespace {

// One palette for the whole set, so the buttons read as one family.
const QColor kInk(52, 58, 70);
const QColor kPaper(255, 255, 255);
const QColor kBlue(38, 110, 190);
const QColor kLightBlue(150, 190, 235);
const QColor kYellow(240, 196, 70);
const QColor kGreen(40, 150, 70);
const QColor kRed(205, 40, 40);
const QColor kBrown(170, 120, 70);
const QColor kGrey(150, 155, 165);

// A sheet with a folded corner in the 20 x 20 design grid.
void Sheet(QPainter& p, const QRectF& r, const QColor& fill = kPaper) {
    // The fold is 30% of the shorter side. For Sheet(3, 1.5, 12, 16) it is 3.6, so the top edge
    // stops at x = 11.4 and a diagonal runs down to (15, 5.1).
    const qreal fold = std::min(r.width(), r.height()) * 0.3;
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(QPen(kInk, 1.1));
    p.setBrush(fill);
    p.drawPath(path);
    // The corner is an open path of two lines drawn with no brush, so only the crease shows. The
    // diagonal it meets is already part of the outline above.
    QPainterPath corner;
    corner.moveTo(r.right() - fold, r.top());
    corner.lineTo(r.right() - fold, r.top() + fold);
    corner.lineTo(r.right(), r.top() + fold);
    p.setBrush(Qt::NoBrush);
    p.drawPath(corner);
}

// Draws n horizontal lines from x0 to x1, starting at y0 and spaced `step` apart. For example,
// TextLines(p, 5, 12, 6, 3) draws lines at y 6, 8.5 and 11.
void TextLines(QPainter& p, qreal x0, qreal x1, qreal y0, int n, qreal step = 2.5) {
    p.setPen(QPen(kLightBlue.darker(130), 1));
    for (int i = 0; i < n; ++i)
        p.drawLine(QPointF(x0, y0 + i * step), QPointF(x1, y0 + i * step));
}

// Draws two diagonals through c, each reaching r out along both axes. With c = (14, 14) and r =
// 3.2 the cross spans 10.8 to 17.2, and the round caps add half the 2.2 pen width at each end.
void Cross(QPainter& p, const QPointF& c, qreal r, const QColor& colour) {
    p.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
    p.drawLine(c + QPointF(r, -r), c + QPointF(-r, r));
}

void Plus(QPainter& p, const QPointF& c, qreal r, const QColor& colour) {
    p.setPen(QPen(colour, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(-r, 0), c + QPointF(r, 0));
    p.drawLine(c + QPointF(0, -r), c + QPointF(0, r));
}

// x is the triangle's left edge, the triangle is 1.2 h wide and 2 h high, and it is centred on cy.
// With right = true, x = 6.5 and h = 6, the points are (6.5, 4), (13.7, 10) and (6.5, 16). A
// left-pointing triangle has its tip at x and its base at x + 1.2 h.
void Triangle(QPainter& p, bool right, qreal x, qreal cy, qreal h) {
    QPolygonF t;
    if (right)
        t << QPointF(x, cy - h) << QPointF(x + h * 1.2, cy) << QPointF(x, cy + h);
    else
        t << QPointF(x + h * 1.2, cy - h) << QPointF(x, cy) << QPointF(x + h * 1.2, cy + h);
    p.setPen(QPen(kBlue.darker(130), 1));
    p.setBrush(kBlue);
    p.drawPolygon(t);
}

// The darker back part carries a tab that rises to the top between 38% and 48% of the width. The
// back's body starts at 18% of the height. The front is drawn after the back so it hides the
// back's lower part.
void Folder(QPainter& p, const QRectF& r, bool open) {
    p.setPen(QPen(kInk, 1.1));
    p.setBrush(kYellow.darker(110));
    QPainterPath back;
    back.moveTo(r.left(), r.bottom());
    back.lineTo(r.left(), r.top());
    back.lineTo(r.left() + r.width() * 0.38, r.top());
    back.lineTo(r.left() + r.width() * 0.48, r.top() + r.height() * 0.18);
    back.lineTo(r.right(), r.top() + r.height() * 0.18);
    back.lineTo(r.right(), r.bottom());
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(kYellow);
    QPolygonF front;
    // When the folder is open, the front leans right from 20% of the width, starts at 42% of the
    // height and reaches 1.5 units past the right edge. When it is closed, the front is a plain
    // rectangle from 32% of the height down.
    if (open)
        front << QPointF(r.left(), r.bottom())
              << QPointF(r.left() + r.width() * 0.2, r.top() + r.height() * 0.42)
              << QPointF(r.right() + 1.5, r.top() + r.height() * 0.42)
              << QPointF(r.right(), r.bottom());
    else
        front << QPointF(r.left(), r.bottom()) << QPointF(r.left(), r.top() + r.height() * 0.32)
              << QPointF(r.right(), r.top() + r.height() * 0.32) << QPointF(r.right(), r.bottom());
    p.drawPolygon(front);
}

// The drawing order makes the overlaps: the paper going in comes first so the grey body covers its
// lower end, and the printed sheet comes after the body so it lies on top.
void Printer(QPainter& p) {
    p.setPen(QPen(kInk, 1.1));
    p.setBrush(kPaper);
    p.drawRect(QRectF(5.5, 2, 9, 6)); // paper going in
    p.setBrush(kGrey);
    p.drawRoundedRect(QRectF(2, 7.5, 16, 7.5), 1.5, 1.5);
    p.setBrush(kPaper);
    p.drawRect(QRectF(5.5, 12, 9, 6)); // printed sheet
    TextLines(p, 7, 13, 14, 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawEllipse(QPointF(15.5, 9.8), 0.9, 0.9);
}

// The handle is drawn first and runs from 0.7 r to 1.7 r along the diagonal, which starts at about
// the rim (0.7 × √2 ≈ 0.99 r). The translucent lens is drawn over the handle's inner end.
void Magnifier(QPainter& p, const QPointF& c, qreal r) {
    p.setPen(QPen(kInk, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(r * 0.7, r * 0.7), c + QPointF(r * 1.7, r * 1.7));
    p.setPen(QPen(kInk, 1.3));
    p.setBrush(QColor(210, 230, 250, 220));
    p.drawEllipse(c, r, r);
}

// Only the back arrow's shape is coded. The forward arrow is its mirror image: translate(20, 0)
// followed by scale(-1, 1) maps x to 20 − x across the grid. save and restore keep this flip from
// reaching the caller's transform, which holds Build's scale.
void CurvedArrow(QPainter& p, bool back) {
    p.save();
    if (!back) {
        p.translate(20, 0);
        p.scale(-1, 1);
    }
    p.setPen(QPen(kBlue, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath arc;
    arc.moveTo(5, 8);
    arc.cubicTo(9, 3, 17, 4, 16, 11);
    arc.cubicTo(15.5, 14, 13, 16, 9, 16);
    p.drawPath(arc);
    QPolygonF head;
    head << QPointF(2, 8.5) << QPointF(7.5, 4.5) << QPointF(8, 11);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawPolygon(head);
    p.restore();
}

// Every case works in grid units and relies on the painter's scale to reach pixels. Each case sets
// the pen and brush it needs, because the helpers leave their own pen and brush set on the
// painter.
void Draw(QPainter& p, ProgramIcon which) {
    switch (which) {
    case ProgramIcon::NewProject: {
        Sheet(p, QRectF(3, 1.5, 12, 16));
        // A bright star: something new, clearly enabled.
        QPolygonF star;
        // The star has ten points 36° apart, alternating between radius 5 and radius 2.2. It
        // starts at −90°, so the first point sits straight above the centre at (14.5, 9).
        for (int i = 0; i < 10; ++i) {
            const qreal a = std::numbers::pi / 5 * i - std::numbers::pi / 2;
            const qreal r = i % 2 ? 2.2 : 5.0;
            star << QPointF(14.5 + r * std::cos(a), 14 + r * std::sin(a));
        }
        p.setPen(QPen(QColor(180, 120, 0), 0.9));
        p.setBrush(QColor(255, 205, 30));
        p.drawPolygon(star);
        break;
    }
    case ProgramIcon::OpenProject:
        Folder(p, QRectF(1.5, 4, 16, 12.5), true);
        break;
    case ProgramIcon::SaveProject:
        p.setPen(QPen(kInk, 1.1));
        p.setBrush(kBlue);
        p.drawRoundedRect(QRectF(2.5, 2.5, 15, 15), 1.5, 1.5);
        p.setBrush(kPaper);
        p.drawRect(QRectF(5.5, 2.5, 9, 6));
        p.setBrush(kLightBlue);
        p.drawRect(QRectF(5, 11.5, 10, 6));
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        p.drawRect(QRectF(11, 3.5, 2, 4));
        break;
    case ProgramIcon::CloseProject:
        Sheet(p, QRectF(3, 1.5, 12, 16));
        TextLines(p, 5, 12, 6, 3);
        Cross(p, QPointF(14, 14), 3.2, kRed);
        break;
    case ProgramIcon::ChooseForms:
        Sheet(p, QRectF(6, 1.5, 11, 14), QColor(235, 240, 248));
        Sheet(p, QRectF(2.5, 4, 11, 14));
        TextLines(p, 4.5, 11, 8, 3);
        Plus(p, QPointF(15, 15), 3.2, kGreen);
        break;
    case ProgramIcon::Print:
        Printer(p);
        break;
    case ProgramIcon::ExportPdf: {
        Sheet(p, QRectF(3.5, 1.5, 13, 17));
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        p.drawRect(QRectF(1.5, 10, 15, 6.5));
        // The pixel size is given in grid units, so at scale 2 the text renders at 12 pixels.
        QFont f(QStringLiteral("Sans"));
        f.setPixelSize(6);
        f.setBold(true);
        p.setFont(f);
        p.setPen(kPaper);
        p.drawText(QRectF(1.5, 10, 15, 6.5), Qt::AlignCenter, QStringLiteral("PDF"));
        break;
    }
    case ProgramIcon::Archive:
        p.setPen(QPen(kInk, 1.1));
        p.setBrush(kBrown);
        p.drawRect(QRectF(3, 7, 14, 10.5));
        p.setBrush(kBrown.lighter(125));
        p.drawRect(QRectF(2, 3.5, 16, 4));
        p.setBrush(kPaper);
        p.drawRoundedRect(QRectF(7.5, 9.5, 5, 2.5), 1, 1);
        break;
    case ProgramIcon::Settings:
        // This draws three slider rails at y 4.5, 10 and 15.5, with knobs centred at x 7, 13 and
        // 10.
        for (int i = 0; i < 3; ++i) {
            const qreal y = 4.5 + i * 5.5;
            const qreal knob = i == 1 ? 13 : (i == 0 ? 7 : 10);
            p.setPen(QPen(kInk, 1.6, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(2.5, y), QPointF(17.5, y));
            p.setPen(QPen(kInk, 1));
            p.setBrush(kBlue);
            p.drawRoundedRect(QRectF(knob - 2, y - 2.5, 4, 5), 1, 1);
        }
        break;
    case ProgramIcon::HouseFile: {
        QPolygonF roof;
        roof << QPointF(1.5, 10) << QPointF(10, 2) << QPointF(18.5, 10);
        p.setPen(QPen(kInk, 1.1));
        p.setBrush(kRed);
        p.drawPolygon(roof);
        p.setBrush(QColor(245, 235, 210));
        p.drawRect(QRectF(4, 9.5, 12, 8.5));
        p.setBrush(kBrown);
        p.drawRect(QRectF(8.5, 12.5, 3.5, 5.5));
        break;
    }
    case ProgramIcon::TreeView:
        p.setPen(QPen(kInk, 1.1));
        p.drawLine(QPointF(5, 6), QPointF(5, 15));
        p.drawLine(QPointF(5, 10), QPointF(9, 10));
        p.drawLine(QPointF(5, 15), QPointF(9, 15));
        p.setBrush(kYellow);
        p.drawRect(QRectF(2, 2, 7, 5));
        p.setBrush(kPaper);
        p.drawRect(QRectF(9, 8, 8, 4));
        p.drawRect(QRectF(9, 13, 8, 4));
        break;
    case ProgramIcon::ListView:
        for (int i = 0; i < 4; ++i) {
            const qreal y = 4 + i * 4;
            p.setPen(Qt::NoPen);
            p.setBrush(kBlue);
            p.drawRect(QRectF(2.5, y - 1.2, 2.5, 2.5));
            p.setPen(QPen(kInk, 1.4));
            p.drawLine(QPointF(7, y), QPointF(17.5, y));
        }
        break;
    case ProgramIcon::Quit: {
        p.setPen(QPen(kInk, 1.1));
        p.setBrush(kBrown.lighter(120));
        p.drawRect(QRectF(3, 2, 9, 16));
        p.setBrush(kInk);
        p.drawEllipse(QPointF(10, 10.5), 0.8, 0.8);
        p.setPen(QPen(kGreen, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10.5, 10), QPointF(18, 10));
        QPolygonF head;
        head << QPointF(19, 10) << QPointF(15, 6.5) << QPointF(15, 13.5);
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        p.drawPolygon(head);
        break;
    }
    case ProgramIcon::Fonts: {
        QFont f(QStringLiteral("Serif"));
        f.setPixelSize(15);
        f.setBold(true);
        p.setFont(f);
        p.setPen(kInk);
        p.drawText(QRectF(0, 0, 13, 19), Qt::AlignCenter, QStringLiteral("A"));
        f.setPixelSize(10);
        f.setItalic(true);
        p.setFont(f);
        p.setPen(kBlue);
        p.drawText(QRectF(10, 6, 10, 13), Qt::AlignCenter, QStringLiteral("a"));
        break;
    }
    case ProgramIcon::About: {
        p.setPen(QPen(kBlue.darker(130), 1));
        p.setBrush(kBlue);
        p.drawEllipse(QPointF(10, 10), 8, 8);
        p.setPen(Qt::NoPen);
        p.setBrush(kPaper);
        p.drawEllipse(QPointF(10, 5.8), 1.3, 1.3);
        p.drawRoundedRect(QRectF(8.8, 8.3, 2.4, 7.5), 0.8, 0.8);
        break;
    }
    case ProgramIcon::AddressDb:
        p.setPen(QPen(kInk, 1.1));
        p.setBrush(QColor(250, 245, 225));
        p.drawRoundedRect(QRectF(1.5, 4, 17, 12), 1.5, 1.5);
        p.setBrush(kLightBlue);
        p.drawEllipse(QPointF(6, 9), 2, 2);
        p.drawChord(QRectF(3, 11, 6, 5), 0, 180 * 16);
        TextLines(p, 10.5, 16, 8, 3, 2.5);
        break;
    case ProgramIcon::Preview:
        Sheet(p, QRectF(2.5, 1.5, 12, 16));
        TextLines(p, 4.5, 11, 6, 3);
        Magnifier(p, QPointF(11.5, 11.5), 3.6);
        break;
    case ProgramIcon::CloseWindow:
        p.setPen(QPen(kInk, 1.1));
        p.setBrush(kPaper);
        p.drawRect(QRectF(2, 3, 16, 14));
        p.setBrush(kBlue);
        p.drawRect(QRectF(2, 3, 16, 3.5));
        Cross(p, QPointF(10, 12), 2.8, kRed);
        break;
    case ProgramIcon::FirstPage:
        p.setPen(QPen(kBlue.darker(130), 1));
        p.setBrush(kBlue);
        p.drawRect(QRectF(3.5, 4, 2.2, 12));
        Triangle(p, false, 7, 10, 6);
        break;
    case ProgramIcon::PreviousPage:
        Triangle(p, false, 6, 10, 6);
        break;
    case ProgramIcon::NextPage:
        Triangle(p, true, 6.5, 10, 6);
        break;
    case ProgramIcon::LastPage:
        Triangle(p, true, 5, 10, 6);
        p.setPen(QPen(kBlue.darker(130), 1));
        p.setBrush(kBlue);
        p.drawRect(QRectF(14.3, 4, 2.2, 12));
        break;
    case ProgramIcon::Undo:
        CurvedArrow(p, true);
        break;
    case ProgramIcon::Redo:
        CurvedArrow(p, false);
        break;
    // This draws a cylinder by overpainting. The pen-less rectangles paint over the outline of the
    // box's top and bottom edges and over the bottom ellipse's upper half, so only the lower curve
    // remains. The side lines are then drawn again, and the lighter top ellipse goes on last.
    case ProgramIcon::Database:
        p.setPen(QPen(kInk, 1.1));
        p.setBrush(kLightBlue);
        p.drawRect(QRectF(4, 4.5, 12, 11));
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(4.6, 4.5, 10.8, 11));
        p.setPen(QPen(kInk, 1.1));
        p.drawEllipse(QRectF(4, 13, 12, 5));
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(4.6, 10, 10.8, 5.5));
        p.setPen(QPen(kInk, 1.1));
        p.drawLine(QPointF(4, 6), QPointF(4, 15.5));
        p.drawLine(QPointF(16, 6), QPointF(16, 15.5));
        p.setBrush(kLightBlue.lighter(115));
        p.drawEllipse(QRectF(4, 3.5, 12, 5));
        break;
    case ProgramIcon::TreeFormPlain:
        Sheet(p, QRectF(4, 1.5, 12, 17), QColor(235, 235, 235));
        break;
    case ProgramIcon::TreeForm:
        Sheet(p, QRectF(4, 1.5, 12, 17));
        TextLines(p, 6, 13, 7, 4, 2.8);
        break;
    case ProgramIcon::TreePage:
        Sheet(p, QRectF(5, 3, 10, 14));
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawRect(QRectF(7, 12, 6, 3));
        break;
    case ProgramIcon::TreeProject:
        Folder(p, QRectF(1.5, 3, 17, 14), false);
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawRect(QRectF(6, 10, 8, 4));
        break;
    case ProgramIcon::TreeGroup:
        Folder(p, QRectF(1.5, 3, 17, 14), true);
        break;
    // Count only marks the number of icons, so it draws nothing.
    case ProgramIcon::Count:
        break;
    }
}

// The empty icon is created on the heap and never destroyed, for the same reason as the cache
// below. Every unknown request gets this one instance.
const QIcon& NoIcon() {
    static const auto* none = new QIcon();
    return *none;
}

// Both pixmaps hold the same drawing. The icon picks the one that fits the requested size and
// scales from it.
QIcon Build(ProgramIcon which) {
    QIcon icon;
    // Drawn in a 20 x 20 grid, at the tool bar's size and at twice that for
    // larger screens and the 16-pixel tree images, which Qt scales from it.
    for (int scale : {1, 2}) {
        QPixmap pm(20 * scale, 20 * scale);
        // The pixmap's contents are undefined until it is filled. Transparent keeps the icon's
        // background showing through.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(scale, scale);
        Draw(p, which);
        // Painting must end before the pixmap is handed to the icon.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace

const QIcon& GetProgramIcon(ProgramIcon which) {
    // Kept for the whole run and never destroyed: pixmaps must not outlive the
    // application object, which ends before static objects do.
    static auto* cache = new std::array<QIcon, static_cast<size_t>(ProgramIcon::Count)>();
    // The flags run parallel to the cache and start out all false, because the array is
    // value-initialised. Each icon is built at most once, on its first request.
    static auto* built = new std::array<bool, static_cast<size_t>(ProgramIcon::Count)>();
    const auto i = static_cast<size_t>(which);
    // Count itself, and any value cast beyond it, lands here and gets the empty icon.
    if (i >= cache->size())
        return NoIcon();
    if (!(*built)[i]) {
        (*cache)[i] = Build(which);
        (*built)[i] = true;
    }
    return (*cache)[i];
}

// The name must match a table entry exactly, including case, and the first match wins. Any name
// that is not in the table gives the empty icon.
const QIcon& ProgramIconFor(std::string_view name) {
    static const std::pair<std::string_view, ProgramIcon> kNames[] = {
        {"Schliessen", ProgramIcon::CloseWindow},
        {"ErsteSeite", ProgramIcon::FirstPage},
        {"VorherigeSeite", ProgramIcon::PreviousPage},
        {"NaechsteSeite", ProgramIcon::NextPage},
        {"LetzteSeite", ProgramIcon::LastPage},
        {"SeitenansichtBtn", ProgramIcon::Preview},
        {"DruckenBtn", ProgramIcon::Print},
        {"undo", ProgramIcon::Undo},
        {"reundo", ProgramIcon::Redo},
        {"Datenbank", ProgramIcon::Database},
    };
    for (const auto& [n, icon] : kNames)
        if (n == name)
            return GetProgramIcon(icon);
    return NoIcon();
}

const QIcon& TreeImageIcon(int index) {
    static const ProgramIcon kTree[] = {ProgramIcon::TreeFormPlain, ProgramIcon::TreeForm,
                                        ProgramIcon::TreePage, ProgramIcon::TreeProject,
                                        ProgramIcon::TreeGroup};
    // Indexes 0 to 4 are the five entries of kTree. Any other index gives the empty icon.
    if (index < 0 || index > 4)
        return NoIcon();
    return GetProgramIcon(kTree[index]);
}

} // namespace plavoro
