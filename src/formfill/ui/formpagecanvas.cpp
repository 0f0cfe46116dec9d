// The canvas of the page window: draws the page with rulers and passes
// mouse and keys to its window.
#include "formfill/ui/tformular.h"
#include "formfill/ui/tformular_p.h"

namespace plavoro {

// ---------------------------------------------------------------- canvas

FormPageCanvas::FormPageCanvas(TFormular* owner) : QWidget(owner), owner_(owner) {
    setObjectName(QStringLiteral("FormPage"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
}

void FormPageCanvas::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    p.fillRect(e->rect(), QColor(0, 150, 0));
    const QRectF page = owner_->pageRect();
    const AppState& app = App();
    if (owner_->designMode() && app.lineal)
        DrawRulers(p, page);
    if (!page.intersects(QRectF(e->rect())))
        return;
    p.fillRect(page, Qt::white);
    p.save();
    p.setClipRect(page);
    if (owner_->pageImage().isPdf())
        owner_->pageImage().Draw(p, owner_->pdfFrameRect(), false);
    else
        owner_->pageImage().Draw(p, page, owner_->positions().satz == kSetUser);
    // Without a page image the page's own picture is shown, its proportions
    // kept and centred at the display's resolution.
    if (!owner_->pageImage().loaded())
        if (const Picture* pic = owner_->pagePicture())
            DrawPictureStretched(p, *pic, PlacePagePicture(pic->himetric, logicalDpiX(), page));
    owner_->DrawPageContent(p);
    p.restore();
}

void FormPageCanvas::mouseDoubleClickEvent(QMouseEvent* e) {
    if (!owner_->designMode() || owner_->insertMode() != InsertMode::None ||
        e->button() != Qt::LeftButton)
        return;
    const ElementRef r = owner_->ElementAt(e->position().toPoint());
    if (r.valid() && owner_->elementPropertiesHandler)
        owner_->elementPropertiesHandler(r);
}

void FormPageCanvas::keyPressEvent(QKeyEvent* e) {
    const ElementRef r = owner_->selectedElement();
    if (!owner_->designMode() || !r.valid()) {
        QWidget::keyPressEvent(e);
        return;
    }
    // Arrows move the selected element by a pixel, with Shift they resize it.
    const bool size = e->modifiers() & Qt::ShiftModifier;
    int dx = 0, dy = 0;
    switch (e->key()) {
    case Qt::Key_Left:
        dx = -1;
        break;
    case Qt::Key_Right:
        dx = 1;
        break;
    case Qt::Key_Up:
        dy = -1;
        break;
    case Qt::Key_Down:
        dy = 1;
        break;
    case Qt::Key_Delete:
        owner_->DeleteElement(r);
        return;
    default:
        QWidget::keyPressEvent(e);
        return;
    }
    if (size)
        owner_->ChangeElement(r, 0, 0, dx, dy);
    else
        owner_->ChangeElement(r, dx, dy, 0, 0);
}

void FormPageCanvas::DrawRulers(QPainter& p, const QRectF& page) {
    const AppState& app = App();
    const int H = owner_->measures().H;
    // The property dialogs' conversion: what the ruler reads is what they show.
    const UnitFrame frame = owner_->elementFrame();
    auto off = [H](int w) { return w * H / 600.0; };
    QFont f = font();
    f.setPixelSize(std::max(7, 9 * H / 600));
    p.setFont(f);
    p.setPen(QPen(Qt::black, 0));
    const int lengths[3] = {20, 25, 30};
    for (const RulerTick& t : RulerTicks(frame, UnitFrame::Axis::X)) {
        p.drawLine(QPointF(t.pixel, page.top() - off(lengths[t.length])),
                   QPointF(t.pixel, page.top() - off(10)));
        if (!t.label.empty())
            p.drawText(QPointF(t.pixel + 2, page.top() - off(20)), QString::fromStdString(t.label));
    }
    for (const RulerTick& t : RulerTicks(frame, UnitFrame::Axis::Y)) {
        p.drawLine(QPointF(page.left() - off(lengths[t.length]), t.pixel),
                   QPointF(page.left() - off(10), t.pixel));
        if (!t.label.empty() && t.pixel > page.top() + off(12))
            p.drawText(QPointF(page.left() - off(30), t.pixel - 2),
                       QString::fromStdString(t.label));
    }
    p.drawText(QRectF(page.left() - off(36), page.top() - off(36), off(34), off(14)),
               Qt::AlignLeft | Qt::AlignTop,
               app.pixelUnits ? QStringLiteral("Pixel") : QStringLiteral(" cm "));
}

void FormPageCanvas::mousePressEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    if (e->button() == Qt::RightButton) {
        owner_->PageRightClicked(pos, e->globalPosition().toPoint());
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    if (owner_->designMode() && owner_->insertMode() != InsertMode::None &&
        !owner_->tabOrderMode()) {
        if (!band_)
            band_ = new QRubberBand(QRubberBand::Rectangle, this);
        bandStart_ = pos;
        band_->setGeometry(QRect(pos, QSize()));
        band_->show();
        return;
    }
    if (owner_->designMode() && !owner_->tabOrderMode()) {
        // A click on a drawn element or picture selects it for moving
        // (its bottom right corner: resizing) and deleting.
        const ElementRef r = owner_->ElementAt(pos);
        owner_->SelectElement(r);
        if (r.valid()) {
            drag_ = r;
            dragLast_ = pos;
            dragApplied_ = QPoint();
            const QRect box = r.kind == ElementRef::Element
                                  ? owner_->ElementRect(owner_->currentPage()->elemente[r.index])
                                  : owner_->PictureRect(owner_->currentPage()->grafiken[r.index]);
            dragResize_ = (pos - box.bottomRight()).manhattanLength() <= 6;
            setFocus(Qt::MouseFocusReason);
            return;
        }
    }
    owner_->PageClicked(pos);
}

void FormPageCanvas::mouseMoveEvent(QMouseEvent* e) {
    if (drag_.valid() && (e->buttons() & Qt::LeftButton)) {
        // The whole way from where the drag began, in layout units, so no
        // rounding of single steps gets lost.
        const QPoint total = e->position().toPoint() - dragLast_;
        const UnitFrame f =
            drag_.kind == ElementRef::Element ? owner_->elementFrame() : owner_->pictureFrame();
        const QPoint units(static_cast<int>(std::lround(total.x() / f.x.scale)),
                           static_cast<int>(std::lround(total.y() / f.y.scale)));
        const QPoint d = units - dragApplied_;
        dragApplied_ = units;
        if (dragResize_)
            owner_->ChangeElement(drag_, 0, 0, d.x(), d.y());
        else
            owner_->ChangeElement(drag_, d.x(), d.y(), 0, 0);
        return;
    }
    if (band_ && band_->isVisible())
        band_->setGeometry(RectBetween(bandStart_, e->position().toPoint()));
}

void FormPageCanvas::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton)
        drag_ = ElementRef{};
    if (e->button() != Qt::LeftButton || !band_ || !band_->isVisible())
        return;
    band_->hide();
    const InsertMode mode = owner_->insertMode();
    owner_->SetInsertMode(InsertMode::None);
    owner_->PlaceDragged(mode, RectBetween(bandStart_, e->position().toPoint()));
}

} // namespace plavoro
