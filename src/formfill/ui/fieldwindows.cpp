/*
 * Gives each form field two widgets. TWEdit paints the field's value on the form page and handles
 * selecting, dragging, resizing and nudging in design and position-authoring modes. TBEdit is the
 * text editor laid over that display while the field is active; it enforces length limits, turns
 * clicks and keys into checkbox ticks, handles navigation keys and runs the context-menu commands.
 * Both reach the project, modes and neighbouring controls only through their TFormular owner.
 * Model text is CP1252 with CRLF line ends and is converted at each boundary. Focus drives the
 * editor's life: focusInEvent calls Activate to place and fill it, and focusOutEvent hides it and
 * reports ControlLeft unless the loss is only momentary.
 */
#include "formfill/ui/fieldwindows.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "formfill/fieldkinds.h"
#include "formfill/fieldpaint.h"
#include "formfill/ui/feldformat.h"
#include "formfill/ui/tformular.h"
#include "formfill/validation.h"
#include "formula/numberpicture.h"
#include "formula/reference.h"
#include "platform/cp1252.h"
#include "project/projekt.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QWheelEvent>

#include <algorithm>

namespace plavoro {

// Shown by RunCommand when the field-format command is chosen on a field of a kind other than the
// four number kinds.
const char* const kMsgFieldFormatNumbersOnly =
    "\nEin Feldformat gibt es nur f\xFCr Zahlenfelder (Zahl, Ganzzahl, W\xE4hrung).\n\n"
    "Dieses Feld nimmt Text auf und wird so gezeigt, wie es eingegeben wurde.";

namespace {

QColor ToQ(const Rgb& c) {
    return QColor(c.r, c.g, c.b);
}

// Model texts keep Windows line ends; the widgets use "\n".
QString ToWidgetText(const std::string& t) {
    QString s = FromCp1252(t);
    // CRLF pairs are replaced first and stray CRs removed after, so "a\r\nb\rc" becomes "a\nbc".
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.remove(QLatin1Char('\r'));
    return s;
}

std::string FromWidgetText(QString s) {
    // Each "\n" becomes CRLF again, so "a\r\nb" survives a round trip, but a lone CR removed by
    // ToWidgetText does not come back.
    s.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return ToCp1252(s);
}

} // namespace

// ---------------------------------------------------------------- TWEdit

TWEdit::TWEdit(TFormular* owner, const FieldInfo& info, QWidget* parent)
    : QWidget(parent), owner_(owner), info_(info) {
    // Displays are numbered from 1000 and editors from 2000 by control index, so the two widgets
    // of one field have distinct object names.
    setObjectName(QStringLiteral("TWEdit%1").arg(1000 + info.control));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // With NoFocus a click does not take focus; the widget gets keyboard focus only through the
    // explicit setFocus calls in mousePressEvent and the move command.
    setFocusPolicy(Qt::NoFocus);
}

void TWEdit::SetText(const std::string& t) {
    // An unchanged text skips the repaint.
    if (t == text_)
        return;
    text_ = t;
    update();
}

void TWEdit::paintEvent(QPaintEvent*) {
    Projekt& p = owner_->projekt();
    FeldArray* rec = ValueRecord(p, info_.binding);
    const bool tabMode = owner_->tabOrderMode();

    // Automatic dates follow the day (or the project date) whenever shown.
    if (!tabMode && info_.kind == kArtTagesdatum) {
        // Painting writes to the model: when a new date comes back, it is stored, the project is
        // marked modified, and the open editor gets the same text so it holds the fresh date
        // rather than the old one.
        auto v = AutomaticDateValue(info_.kind, info_.limit, text_, p.tagesDatum, p.projektDatum,
                                    p.projektDatumText, owner_->numbers().datum, TodayDate());
        if (v) {
            text_ = *v;
            StoreFieldText(p, info_.binding, text_);
            p.MarkModified();
            if (TBEdit* e = owner_->editor(info_.control))
                e->SetText(text_);
        }
    }

    QPainter pt(this);
    // Stamp fields draw only the picture, stretched to the window, and skip the paint plan;
    // without a picture nothing is drawn, and with no opaque paint the form beneath shows through.
    if (info_.kind == kArtStamp && !tabMode) {
        if (const Picture* pic = owner_->StampPicture())
            DrawPictureStretched(pt, *pic, QRectF(rect()));
        return;
    }

    // Every input to the plan is gathered here; PlanFieldPaint decides the box, colours and
    // content from them and from the number settings.
    FieldPaintInput in;
    in.width = width();
    in.height = height();
    in.kind = info_.kind;
    in.ankreuzRahmen = info_.ankreuzRahmen;
    in.stammNr = info_.binding.stammNr;
    in.stammAus = rec && rec->stammAus;
    in.reference = info_.binding.isReference();
    in.hasFormula = hasFormula();
    // Formula results are evaluated only outside tab-order mode; the call sets formulaOk through
    // the pointer.
    if (in.hasFormula && !tabMode)
        in.formulaResult = owner_->FormulaResult(info_.control, &in.formulaOk);
    in.text = text_;
    if (rec)
        in.ownPicture = rec->formel;
    in.farbe = owner_->farbe();
    in.numberAlign = owner_->numberAlign();
    // A gruppe of 0 never highlights, even when the focused group is also 0.
    in.groupHighlight =
        owner_->addressGroupMode() && info_.gruppe != 0 && info_.gruppe == owner_->focusedGroup();
    in.tabOrderMode = tabMode;
    in.placed = placed;
    in.orderNumber = orderNumber;
    FieldPaintPlan plan = PlanFieldPaint(in, owner_->numbers());

    if (plan.box) {
        const BoxRect& b = plan.boxRect;
        // BoxRect right and bottom are exclusive, so they become QRect width and height by
        // subtraction; empty or inverted boxes draw nothing.
        QRect r(b.left, b.top, b.right - b.left, b.bottom - b.top);
        if (r.width() > 0 && r.height() > 0) {
            pt.fillRect(r, ToQ(plan.fill));
            pt.setPen(QPen(ToQ(plan.outline), 0));
            pt.setBrush(Qt::NoBrush);
            // With a cosmetic pen, drawRect covers one pixel past the width and height, so the
            // rectangle is shrunk by one to keep the outline inside the filled area.
            pt.drawRect(r.adjusted(0, 0, -1, -1));
        }
    }
    pt.setFont(owner_->FieldFont(rec));
    pt.setPen(QPen(ToQ(plan.textColor), 0));
    const QRect R(0, 0, width() - 1, height() - 1);
    switch (plan.content) {
    case FieldPaintPlan::Content::None:
        break;
    case FieldPaintPlan::Content::Text:
        // Order numbers are drawn at the plan's offsets without wrapping; any other text wraps
        // inside the whole window.
        if (plan.orderNumber)
            pt.drawText(QRect(plan.textX, plan.textY, width(), height()),
                        Qt::AlignLeft | Qt::AlignTop, ToWidgetText(plan.text));
        else
            pt.drawText(R, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                        ToWidgetText(plan.text));
        break;
    case FieldPaintPlan::Content::TextRight:
        pt.drawText(R, Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap, ToWidgetText(plan.text));
        break;
    case FieldPaintPlan::Content::Cross: {
        const BoxRect& c = plan.crossRect;
        pt.setPen(QPen(ToQ(plan.crossColor), 0));
        // The two diagonals of crossRect, whose right and bottom are exclusive, hence the -1 on
        // both ends.
        pt.drawLine(c.left, c.top, c.right - 1, c.bottom - 1);
        pt.drawLine(c.left, c.bottom - 1, c.right - 1, c.top);
        break;
    }
    }
    if (owner_->Movable(info_.control) && owner_->selectedControl() == info_.control) {
        // Grab handles at the corners and the middles of the edges.
        pt.setPen(Qt::NoPen);
        pt.setBrush(Qt::black);
        const int w = width(), h = height();
        // A 3 x 3 grid of 4-pixel squares without its centre gives 8 handles; for a width of 40
        // the columns lie at x = 0, 18 and 36, the same positions that mousePressEvent tests.
        for (int gx : {0, w / 2 - 2, w - 4})
            for (int gy : {0, h / 2 - 2, h - 4})
                if (gx != w / 2 - 2 || gy != h / 2 - 2)
                    pt.drawRect(gx, gy, 4, 4);
    }
}

void TWEdit::mouseDoubleClickEvent(QMouseEvent* e) {
    // In design mode a field the user added opens its properties.
    if (owner_->designMode() && !owner_->tabOrderMode() && e->button() == Qt::LeftButton &&
        info_.binding.isUser()) {
        // Clearing dragging_ stops the press that came before the double-click from moving the
        // field on.
        dragging_ = false;
        emit owner_->propertiesRequested(info_.control);
        return;
    }
    QWidget::mouseDoubleClickEvent(e);
}

void TWEdit::mousePressEvent(QMouseEvent* e) {
    if (owner_->tabOrderMode()) {
        // In tab-order mode every button only sets the order; the right button is passed as a
        // flag.
        owner_->TabOrderClick(info_.control, e->button() == Qt::RightButton);
        return;
    }
    if (e->button() == Qt::RightButton) {
        if (TBEdit* ed = owner_->editor(info_.control)) {
            // The editor builds the menu as its child; the unique_ptr deletes it once exec
            // returns. The chosen action's data is the command id.
            std::unique_ptr<QMenu> menu(ed->BuildContextMenu(owner_->designMode()));
            if (QAction* a = menu->exec(mapToGlobal(QPoint(5, 5))))
                ed->RunCommand(a->data().toInt());
        }
        return;
    }
    if (owner_->Movable(info_.control)) {
        owner_->SelectControl(info_.control);
        // The arrow keys move the selected field.
        setFocus(Qt::MouseFocusReason);
        // Global coordinates, because the widget itself moves during the drag and local positions
        // would shift under the mouse.
        dragStart_ = e->globalPosition().toPoint();
        dragGeometry_ = geometry();
        dragTarget_ = dragGeometry_;
        dragging_ = true;
        // Grab handles of 4 x 4 pixels at the corners and the middles of the edges.
        const QPoint p = e->position().toPoint();
        const int w = width(), h = height();
        auto near = [](int v, int at) { return v >= at && v < at + 4; };
        // edges is a bit mask: 1 left, 2 right, 4 top, 8 bottom, with -1 for a plain move. A press
        // in the middle column and top row gives 4; the left column and middle row gives 1; the
        // centre square gives 0 and so -1, since it is no handle; a press outside the handle
        // columns or rows also gives -1.
        int edges = 0;
        if (near(p.x(), 0))
            edges |= 1;
        else if (near(p.x(), w - 4))
            edges |= 2;
        else if (!near(p.x(), w / 2 - 2))
            edges = -1;
        if (edges >= 0) {
            if (near(p.y(), 0))
                edges |= 4;
            else if (near(p.y(), h - 4))
                edges |= 8;
            else if (!near(p.y(), h / 2 - 2) || edges == 0)
                edges = -1;
        }
        handle_ = edges > 0 ? edges : -1;
        return;
    }
    // A field that cannot be moved is handed to its editor instead. The order matters for
    // checkboxes: FocusControl activates the editor first, and only an active editor takes this
    // click as a tick.
    owner_->FocusControl(info_.control, Qt::MouseFocusReason);
    // A click ticks or clears a checkbox as it does on paper; the editor now
    // lies over this window and takes the further clicks itself.
    if (info_.kind == kArtCheckbox && e->button() == Qt::LeftButton)
        if (TBEdit* ed = owner_->editor(info_.control); ed && ed->active())
            ed->ClickCheckbox(e->timestamp());
}

void TWEdit::mouseMoveEvent(QMouseEvent* e) {
    if (!dragging_ || !owner_->Movable(info_.control))
        return;
    // The offset is always measured from the press, not from the last move, so rounding in
    // AuthoringDrag does not add up along the drag.
    const QPoint d = e->globalPosition().toPoint() - dragStart_;
    const bool authoring = owner_->authoring() == AuthoringMode::Position && !owner_->designMode();
    if (handle_ < 0) {
        QPoint to = dragGeometry_.topLeft() + d;
        // dragTarget_ keeps the unsnapped rectangle for the release, while the window moves to the
        // snapped position.
        dragTarget_ = QRect(to, size());
        // The authoring mode moves in steps of 5 layout units and tells where.
        if (authoring)
            to = owner_->AuthoringDrag(info_.control, dragTarget_, false);
        move(to);
        return;
    }
    // Resizing keeps the window at least 12 x 12 pixels.
    QRect g = dragGeometry_;
    if (handle_ & 1)
        g.setLeft(std::min(g.left() + d.x(), g.right() - 11));
    if (handle_ & 2)
        g.setRight(std::max(g.right() + d.x(), g.left() + 11));
    if (handle_ & 4)
        g.setTop(std::min(g.top() + d.y(), g.bottom() - 11));
    if (handle_ & 8)
        g.setBottom(std::max(g.bottom() + d.y(), g.top() + 11));
    dragTarget_ = g;
    // When resizing, the value AuthoringDrag returns is not used; the window takes the unsnapped
    // rectangle g.
    if (authoring)
        owner_->AuthoringDrag(info_.control, g, false);
    setGeometry(g);
}

void TWEdit::mouseReleaseEvent(QMouseEvent*) {
    if (!dragging_)
        return;
    dragging_ = false;
    // A click without movement stores nothing. Design mode stores the window's final geometry;
    // position authoring commits with the final flag set to true.
    if (geometry() != dragGeometry_) {
        if (owner_->designMode())
            owner_->PlaceField(info_.control, geometry());
        else if (owner_->authoring() == AuthoringMode::Position)
            // The place the mouse took, not the snapped one, so it is rounded once.
            owner_->AuthoringDrag(info_.control, dragTarget_, true);
    }
    // The handle is reset so that the next press starts fresh.
    handle_ = -1;
}

void TWEdit::keyPressEvent(QKeyEvent* e) {
    const int i = info_.control;
    // Only the selected movable field reacts to keys; for others every key goes to the default
    // handling.
    if (!owner_->Movable(i) || owner_->selectedControl() != i) {
        QWidget::keyPressEvent(e);
        return;
    }
    const auto mods = e->modifiers();
    // Ctrl moves by 20 layout units, Shift by 5, otherwise by 1.
    const int step = (mods & Qt::ControlModifier) ? 20 : (mods & Qt::ShiftModifier) ? 5 : 1;
    // The keypad modifier tells the number-pad digits from the top-row digits, which fall through
    // to the default handling, as do the pad digits outside position authoring.
    const bool keypad = mods & Qt::KeypadModifier;
    const bool authoring = owner_->authoring() == AuthoringMode::Position;
    switch (e->key()) {
    case Qt::Key_Left:
        owner_->NudgeField(i, -step, 0);
        return;
    case Qt::Key_Right:
        owner_->NudgeField(i, step, 0);
        return;
    case Qt::Key_Up:
        owner_->NudgeField(i, 0, -step);
        return;
    case Qt::Key_Down:
        owner_->NudgeField(i, 0, step);
        return;
    case Qt::Key_8:
    case Qt::Key_2:
    case Qt::Key_4:
    case Qt::Key_6:
        // The number pad sizes the field's line: 8/2 the height, 4/6 the width.
        if (keypad && authoring) {
            const int k = e->key();
            // The first argument is -1 for 8 and +1 for 2; the second is -10 for 4 and +10 for 6;
            // the other argument is 0 in each case.
            owner_->ResizeFieldLine(i,
                                    k == Qt::Key_8   ? -1
                                    : k == Qt::Key_2 ? 1
                                                     : 0,
                                    k == Qt::Key_4   ? -10
                                    : k == Qt::Key_6 ? 10
                                                     : 0);
            return;
        }
        break;
    case Qt::Key_Escape:
        // Escape clears the selection by selecting control -1.
        owner_->SelectControl(-1);
        return;
    default:
        break;
    }
    QWidget::keyPressEvent(e);
}

// ---------------------------------------------------------------- TBEdit

TBEdit::TBEdit(TFormular* owner, const FieldInfo& info, QWidget* parent)
    : QPlainTextEdit(parent), owner_(owner), info_(info) {
    setObjectName(QStringLiteral("TBEdit%1").arg(2000 + info.control));
    // The editor never scrolls by itself; the wheel and the paging keys scroll the whole form
    // through the owner.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    document()->setDocumentMargin(1);
    // Tab is kept as a key so that keyPressEvent can leave the field or insert a tab itself.
    setTabChangesFocus(false);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setFocusPolicy(Qt::ClickFocus);
    // The form view offers saving as soon as the field holds a change.
    connect(document(), &QTextDocument::modificationChanged, this, [this] {
        if (!detached_ && active_)
            emit owner_->pendingEditChanged();
    });
}

std::string TBEdit::Text() const {
    return FromWidgetText(toPlainText());
}

void TBEdit::SetText(const std::string& t) {
    QString s = ToWidgetText(t);
    // setPlainText is skipped when the text is equal, because it resets the cursor and clears the
    // undo history; the modified flag is cleared either way, so text set from the model never
    // counts as a user change.
    if (s != toPlainText())
        setPlainText(s);
    document()->setModified(false);
}

void TBEdit::ClearChanged() {
    document()->setModified(false);
    // Checkbox edits go through SetText, which clears the document's modified flag, so
    // changedByCheckbox_ is what remembers them.
    changedByCheckbox_ = false;
}

void TBEdit::SetLocked(bool locked) {
    setReadOnly(locked);
    viewport()->setCursor(locked ? Qt::ForbiddenCursor : Qt::IBeamCursor);
}

int TBEdit::Room() const {
    // Lengths are counted in UTF-16 code units of the widget text.
    const int length = static_cast<int>(toPlainText().size());
    const QTextCursor c = textCursor();
    // Room counts characters that may still be added, treating the selection as free because it is
    // replaced. With a limit of 10, 8 characters and 3 of them selected, kept is 5 and room is 5.
    // Without a limit the room is 1 << 20; date fields are also held to 11 characters, and the
    // result never goes below 0.
    const int kept = length - static_cast<int>(c.selectionEnd() - c.selectionStart());
    int room = info_.limit > 0 ? info_.limit - kept : 1 << 20;
    if (info_.kind == kArtTagesdatum || info_.kind == kArtDatum)
        room = std::min(room, 11 - kept);
    return std::max(0, room);
}

bool TBEdit::canInsertFromMimeData(const QMimeData* source) const {
    // Sources without plain text, such as images or files only, are refused before Qt checks them.
    return source->hasText() && QPlainTextEdit::canInsertFromMimeData(source);
}

void TBEdit::insertFromMimeData(const QMimeData* source) {
    if (isReadOnly() || info_.binding.isReference() || !source->hasText())
        return;
    // CRs are removed so that Windows clipboard text counts one character per line end.
    QString t = source->text();
    t.remove(QLatin1Char('\r'));
    if (info_.kind == kArtCheckbox) {
        // As typed: a visible first character ticks the box, anything else clears it.
        SetText(!t.isEmpty() && t[0].isPrint() && !t[0].isSpace() ? "X" : " ");
        changedByCheckbox_ = true;
        emit owner_->pendingEditChanged();
        return;
    }
    // Pasted text takes only the room typing would leave.
    const int room = Room();
    if (t.size() > room) {
        // Text beyond the room is cut off and the refusal is signalled with a beep and a status
        // message; the part that fits is still inserted, replacing any selection.
        t.truncate(room);
        InputRefused();
    }
    if (t.isEmpty())
        return;
    textCursor().insertText(t);
    ensureCursorVisible();
}

bool TBEdit::AcceptsCharacter(QKeyEvent* e) const {
    const QString t = e->text();
    const bool backspace = e->key() == Qt::Key_Backspace;
    const bool selection = textCursor().hasSelection();
    const int length = static_cast<int>(toPlainText().size());
    // Date fields accept any key once they hold 11 characters only for Backspace or over a
    // selection.
    if (info_.kind == kArtTagesdatum || info_.kind == kArtDatum)
        if (!(length < 11 || backspace || selection))
            return false;
    // Only printable first characters (code space and above) count against the limit; control
    // characters and editing keys always pass, as does typing over a selection.
    if (!backspace && !selection && !t.isEmpty() && t[0] >= QLatin1Char(' ') && info_.limit > 0 &&
        length >= info_.limit)
        return false;
    return true;
}

void TBEdit::InputRefused() {
    QApplication::beep();
    const bool date = info_.kind == kArtTagesdatum || info_.kind == kArtDatum;
    // The limit shown for dates is 11 when the field has none or a larger one: limit 0 shows 11,
    // limit 40 shows 11, while a text field with limit 40 shows 40.
    const int limit = date && (info_.limit <= 0 || info_.limit > 11) ? 11 : info_.limit;
    emit owner_->statusText(
        QStringLiteral("Feld ist voll: h\u00F6chstens %1 Zeichen, weitere Eingabe abgewiesen")
            .arg(limit));
}

void TBEdit::ToggleCheckbox() {
    if (info_.kind != kArtCheckbox || isReadOnly() || info_.binding.isReference())
        return;
    const std::string t = Text();
    // Anything not starting with "X", including an empty text, becomes "X"; "X" becomes a blank.
    SetText(!t.empty() && t[0] == 'X' ? " " : "X");
    changedByCheckbox_ = true;
    emit owner_->pendingEditChanged();
}

void TBEdit::ClickCheckbox(ulong timestamp) {
    // The second press of a double-click would toggle the box back: a
    // double-click ticks it once, as a single click does.
    const bool secondOfDouble =
        clicked_ &&
        timestamp - lastClick_ < static_cast<ulong>(QApplication::doubleClickInterval());
    clicked_ = true;
    lastClick_ = timestamp;
    if (!secondOfDouble)
        ToggleCheckbox();
}

void TBEdit::mousePressEvent(QMouseEvent* e) {
    // A left press on a checkbox is taken whole, so Qt never places a cursor or starts a
    // selection; in tab-order mode the press goes to the default handling.
    if (info_.kind == kArtCheckbox && e->button() == Qt::LeftButton && !owner_->tabOrderMode()) {
        ClickCheckbox(e->timestamp());
        e->accept();
        return;
    }
    QPlainTextEdit::mousePressEvent(e);
}

void TBEdit::mouseDoubleClickEvent(QMouseEvent* e) {
    // Its press has been handled; no word is selected in a checkbox.
    if (info_.kind == kArtCheckbox && e->button() == Qt::LeftButton) {
        e->accept();
        return;
    }
    QPlainTextEdit::mouseDoubleClickEvent(e);
}

void TBEdit::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    const auto mods = e->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    const int i = info_.control;
    // In tab-order mode the editor swallows every key.
    if (owner_->tabOrderMode())
        return;

    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        // Ctrl+Tab inserts a tab character instead of leaving the field; plain Tab goes forward,
        // while Backtab and Shift+Tab go back.
        if (ctrl) {
            if (!isReadOnly())
                insertPlainText(QStringLiteral("\t"));
            return;
        }
        owner_->LeaveField(i, key == Qt::Key_Tab && !shift);
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // A display at least 21 pixels high counts as multi-line and takes Enter as a new line (or
        // ignores it when locked or a reference); a shorter field moves on to the next.
        if (display_ && display_->height() >= 21) {
            if (!isReadOnly() && !info_.binding.isReference())
                insertPlainText(QStringLiteral("\n"));
            return;
        }
        owner_->LeaveField(i, true);
        return;
    }
    if (shift && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        // The form scrolls by one line with Shift+arrow and by ten with the paging keys; the
        // cursor inside the editor stays where it is.
        owner_->ScrollLines(key == Qt::Key_Up ? -1 : 1, true);
        return;
    }
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
        owner_->ScrollLines(key == Qt::Key_PageUp ? -10 : 10, true);
        return;
    }
    if (key == Qt::Key_F4 && (mods & Qt::AltModifier)) {
        owner_->Close();
        return;
    }
    // When OfferChoices returns false, the key goes on, so plain F4 and Alt+Down reach the default
    // handling below.
    if (((key == Qt::Key_Down && (mods & Qt::AltModifier)) || (key == Qt::Key_F4 && !mods)) &&
        owner_->OfferChoices(i))
        return;
    if (key == Qt::Key_F1) {
        const bool formula = display_ && display_->hasFormula();
        owner_->OpenHelp(App().helpFile, FieldHelpTopic(info_.kind, formula));
        return;
    }
    if (key == Qt::Key_F9) {
        owner_->Command(983);
        return;
    }
    // Every other Ctrl combination, copy and paste included, goes to Qt's own handling; pasting
    // ends in insertFromMimeData, which applies the same room rule.
    if (ctrl) {
        if (key == Qt::Key_F) {
            RunCommand(kCmdFieldFormat);
            return;
        }
        QPlainTextEdit::keyPressEvent(e);
        return;
    }
    const QString t = e->text();
    const bool character = !t.isEmpty();
    // Reference fields ignore keys that produce text, while cursor keys without text still move
    // through them.
    if (character && info_.binding.isReference())
        return;
    if (info_.kind == kArtCheckbox &&
        (character || key == Qt::Key_Delete || key == Qt::Key_Backspace)) {
        if (isReadOnly())
            return;
        // Delete (0x7F), Backspace and other control characters clear the
        // box like the blank; only a visible character ticks it.
        const QChar c = character ? t[0] : QChar(0x7F);
        const bool tick =
            key != Qt::Key_Delete && key != Qt::Key_Backspace && c.isPrint() && !c.isSpace();
        SetText(tick ? "X" : " ");
        changedByCheckbox_ = true;
        emit owner_->pendingEditChanged();
        return;
    }
    // AcceptsCharacter runs only for keys that carry text; Backspace, Delete and cursor keys are
    // never refused here.
    if (character && !AcceptsCharacter(e)) {
        InputRefused();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
    // After the key is applied, the form scrolls so that the editor stays in view.
    owner_->EnsureVisible(this);
}

void TBEdit::Activate(Qt::FocusReason reason) {
    active_ = true;
    owner_->ControlFocused(info_.control);
    if (display_) {
        QRect r = display_->geometry();
        // The editor covers the display with a 2-pixel border: a display at (100, 50) of 80 x 20
        // gives an editor at (98, 48) of 84 x 23. With stammNr 1 the editor stays hidden but still
        // takes the keys.
        setGeometry(r.x() - 2, r.y() - 2, r.width() + 4, r.height() + 3);
        if (info_.binding.stammNr == 1)
            hide();
        else {
            show();
            raise();
        }
    }
    const bool formula = display_ && display_->hasFormula();
    // An edit that did not pass its checks stays in the editor.
    if (formula)
        SetText(owner_->FormulaResult(info_.control));
    else if (display_ && !changed())
        SetText(display_->text());
    Projekt& p = owner_->projekt();
    SetLocked(owner_->ControlLocked(info_.control));
    setFont(owner_->FieldFont(ValueRecord(p, info_.binding)));
    QTextCursor c = textCursor();
    c.movePosition(QTextCursor::End);
    // Arriving by Tab or Backtab selects the whole text so that typing replaces it; any other
    // reason leaves the cursor at the end.
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
        c.movePosition(QTextCursor::Start);
        c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    }
    setTextCursor(c);
    owner_->EnsureVisible(display_ ? static_cast<QWidget*>(display_) : this);
}

void TBEdit::focusInEvent(QFocusEvent* e) {
    QPlainTextEdit::focusInEvent(e);
    // Back from a message box or a menu the field is as the user left it.
    if (!active_)
        Activate(e->reason());
}

void TBEdit::focusOutEvent(QFocusEvent* e) {
    QPlainTextEdit::focusOutEvent(e);
    // A message box or a menu of this field takes the focus only for a moment.
    if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason)
        return;
    if (detached_)
        return;
    active_ = false;
    hide();
    // ControlLeft is reported only after active_ is cleared and the editor hidden.
    owner_->ControlLeft(info_.control);
}

void TBEdit::wheelEvent(QWheelEvent* e) {
    // The vertical delta goes to the form with its sign reversed, and the event is accepted so
    // that the editor itself never scrolls.
    owner_->WheelDelta(-e->angleDelta().y());
    e->accept();
}

void TBEdit::contextMenuEvent(QContextMenuEvent* e) {
    if (e->modifiers() & Qt::ShiftModifier)
        return;
    std::unique_ptr<QMenu> menu(BuildContextMenu(owner_->designMode()));
    // Opened at the display's corner, as TWEdit does, so both menus appear in the same place.
    QPoint at = display_ ? display_->mapToGlobal(QPoint(5, 5)) : e->globalPos();
    if (QAction* a = menu->exec(at))
        RunCommand(a->data().toInt());
}

QMenu* TBEdit::BuildContextMenu(bool designMode) {
    // The menu is parented to the editor, and the caller deletes it. Each action carries its
    // command id both as data and as object name.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("FieldMenu"));
    auto add = [menu](int id, const char* text) {
        QAction* a = menu->addAction(FromCp1252(text));
        a->setData(id);
        a->setObjectName(QString::number(id));
        return a;
    };
    const int stamm = info_.binding.stammNr;
    // The design menu offers only layout commands and returns early. "org.Position" appears only
    // for moved fields that were not user-added, and the master-field entry shows whichever action
    // fits its current state.
    if (designMode) {
        add(kCmdMove, "verschieben");
        FeldArray* rec = ValueRecord(owner_->projekt(), info_.binding);
        if (rec && rec->verschoben && !info_.binding.isUser())
            add(kCmdOrgPosition, "org.Position");
        if (stamm > 0)
            add(kCmdToggleStamm,
                rec && rec->stammAus ? "aktiviere Stammfeld " : "Stammfeld deaktivieren");
        if (stamm == 0 || stamm == -1)
            add(kCmdProperties, "Eigenschaften");
        if (info_.binding.isUser())
            add(kCmdDeleteElement, "l\xF6schen");
        return menu;
    }
    // The literal is split because a hex escape swallows the hex digits that follow it, and "c" is
    // one; splitting ends the escape.
    add(kCmdUndo, "R\xFC"
                  "ckg\xE4ngig");
    add(kCmdCut, "Ausschneiden");
    add(kCmdCopy, "Kopieren");
    add(kCmdPaste, "Einf\xFCgen");
    menu->addSeparator();
    if (info_.kind != kArtCheckbox)
        add(kCmdFont, "Schriftart");
    const bool ref = info_.binding.isReference();
    const bool formula = display_ && display_->hasFormula();
    // Only fields with stammNr 0 or -1 get the formula section. While the formula editor is open,
    // this section offers a single checked entry with the same command, and reference fields get
    // only the separator.
    if (stamm == 0 || stamm == -1) {
        menu->addSeparator();
        if (owner_->formulaEditorOpen()) {
            QAction* a = add(kCmdFormula, "zur\xFC"
                                          "ck zum Formular");
            a->setCheckable(true);
            a->setChecked(true);
        } else if (formula && !ref) {
            add(kCmdFormula, "Formel bearbeiten");
            add(kCmdDeleteFormula, "Formel l\xF6schen");
        } else if (!formula && !ref) {
            add(kCmdFormula, "Formel erstellen");
        }
    }
    if ((info_.kind == kArtTagesdatum || info_.kind == kArtDatum) && !ref) {
        menu->addSeparator();
        add(kCmdToday, "Datum heute");
    }
    menu->addSeparator();
    // The field-format entry appears on every field; RunCommand explains the refusal for kinds
    // that are not numbers.
    add(kCmdFieldFormat, "Feldformat");
    return menu;
}

void TBEdit::RunCommand(int id) {
    Projekt& p = owner_->projekt();
    const int i = info_.control;
    switch (id) {
    case kCmdUndo:
        undo();
        break;
    case kCmdCut:
        cut();
        break;
    case kCmdCopy:
        copy();
        break;
    case kCmdPaste:
        paste();
        break;
    case kCmdFont:
        owner_->EditFieldFont(i);
        break;
    case kCmdFormula:
        emit owner_->formulaEditorRequested(i);
        break;
    case kCmdDeleteFormula:
        // The lock is lifted first because the cleared field no longer holds a formula; editor,
        // display and model are all cleared, then the fields that depend on this stamm number are
        // repainted.
        SetLocked(false);
        SetText(std::string());
        if (display_)
            display_->SetText(std::string());
        StoreFieldText(p, info_.binding, std::string());
        p.MarkModified();
        owner_->RepaintDependents(info_.binding.stammNr);
        break;
    case kCmdToday:
        if (!isReadOnly()) {
            // Inserted directly rather than through the clipboard, so the
            // user's clipboard content survives.
            insertPlainText(FromCp1252(DatumHeuteText(info_.kind, TodayDate())));
        }
        break;
    case kCmdFieldFormat: {
        const int k = info_.kind;
        if (!(k == kArtNumber || k == kArtInteger || k == kArtCurrency || k == kArtCurrencyInt)) {
            // Offered on every field; say why nothing opens.
            if (Prompter* ask = owner_->prompter())
                ask->Tell(kCaptionAttention, kMsgFieldFormatNumbersOnly, Icon::Information);
            break;
        }
        FeldArray* rec = ValueRecord(p, info_.binding);
        if (!rec)
            break;
        // User-added fields are named with wertIndex + 1, master fields by their stamm number, and
        // the rest by page and wertIndex as stored.
        std::string name =
            info_.binding.isUser()
                ? ExtraFieldReferenceName(info_.binding.page, info_.binding.wertIndex + 1)
            : info_.binding.stammNr > 0
                ? StammReferenceName(info_.binding.stammNr)
                : FieldReferenceName(info_.binding.page, info_.binding.wertIndex);
        auto pic = RunFeldFormat(name, DisplayPicture(k, rec->formel, owner_->numbers()), owner_);
        if (pic) {
            // The confirmed picture is cut to kMaxFormula characters. The canvas and every display
            // window are repainted, not just this field's.
            rec->formel = pic->substr(0, kMaxFormula);
            p.MarkModified();
            owner_->canvas()->update();
            for (int c = 0; c < owner_->controlCount(); ++c)
                owner_->display(c)->update();
        }
        break;
    }
    case kCmdMove:
        owner_->SelectControl(i);
        // Focus moves to the display so that the arrow keys reach TWEdit::keyPressEvent for the
        // selected field.
        if (display_)
            display_->setFocus(Qt::OtherFocusReason);
        break;
    case kCmdOrgPosition:
        owner_->PutBackToOrigin(i);
        break;
    case kCmdToggleStamm:
        owner_->ToggleStammLink(i);
        break;
    case kCmdProperties:
        emit owner_->propertiesRequested(i);
        break;
    case kCmdDeleteElement:
        owner_->DeleteUserField(i);
        break;
    default:
        break;
    }
}

} // namespace plavoro
