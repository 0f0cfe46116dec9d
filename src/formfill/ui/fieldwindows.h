#pragma once
// The two windows of a field: the display window `TWEdit`, which paints the
// field's value over the page image, and the editor `TBEdit`, laid over it
// while the field has the focus. Object names carry the control identifiers
// (display 1000 + i, editor 2000 + i).
#include "formfill/masterdata.h"

#include <QPlainTextEdit>
#include <QPoint>
#include <QWidget>

#include <string>

class QMenu;

namespace plavoro {

class TFormular;

// Shown when "Feldformat" is chosen on a field that is no number field (CP1252).
extern const char* const kMsgFieldFormatNumbersOnly;

// Command identifiers of the field context menus.
enum FieldCommand {
    kCmdUndo = 24321,
    kCmdCut = 24322,
    kCmdCopy = 24323,
    kCmdPaste = 24324,
    kCmdFont = 350,
    kCmdFormula = 312,
    kCmdDeleteFormula = 317,
    kCmdToday = 308,
    kCmdFieldFormat = 300,
    kCmdMove = 970,
    kCmdOrgPosition = 971,
    kCmdToggleStamm = 990,
    kCmdProperties = 989,
    kCmdDeleteElement = 655,
};

// What a field control knows about its field.
struct FieldInfo {
    int control = 0;
    FieldBinding binding;
    int kind = 0;
    int limit = 0;
    bool required = false;
    bool ankreuzRahmen = false;
    int gruppe = 0, gruppenPos = 0, adressTeil = -1;
    QPoint origin; // place at creation, for "org.Position"
};

class TWEdit : public QWidget {
    Q_OBJECT
public:
    TWEdit(TFormular* owner, const FieldInfo& info, QWidget* parent);

    const FieldInfo& info() const { return info_; }
    // The text shown (CP1252), a copy of the field's value.
    const std::string& text() const { return text_; }
    void SetText(const std::string& t);
    bool hasFormula() const { return IsFormulaText(text_); }

    // Tab-order mode marks.
    int orderNumber = 0;
    bool placed = false;
    bool moved = false;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    TFormular* owner_;
    FieldInfo info_;
    std::string text_;
    QPoint dragStart_;
    QRect dragGeometry_;
    QRect dragTarget_; // where the mouse has taken the window, before snapping
    bool dragging_ = false;
    // The grab handle being dragged: -1 none (the window moves), else bits
    // 1 left, 2 right, 4 top, 8 bottom.
    int handle_ = -1;
};

class TBEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    TBEdit(TFormular* owner, const FieldInfo& info, QWidget* parent);

    const FieldInfo& info() const { return info_; }
    TWEdit* display() const { return display_; }
    void setDisplay(TWEdit* d) { display_ = d; }

    // The editor's text as CP1252, line ends as "\r\n".
    std::string Text() const;
    void SetText(const std::string& t);
    // Whether the user changed the text since it was last loaded.
    bool changed() const { return document()->isModified() || changedByCheckbox_; }
    bool changedByCheckbox() const { return changedByCheckbox_; }
    void ClearChanged();
    void SetLocked(bool locked);
    bool locked() const { return isReadOnly(); }

    // The context menu of the field (built anew; the caller owns it).
    QMenu* BuildContextMenu(bool designMode);
    void RunCommand(int id);
    // The page is being rebuilt: the editor no longer reports to its page.
    void Detach() { detached_ = true; }
    // Lays the editor over its display window and loads the field's text;
    // done when the field gets the focus.
    void Activate(Qt::FocusReason reason);
    bool active() const { return active_; }
    // A click on a checkbox: ticks an empty box, clears a ticked one.
    void ToggleCheckbox();
    // A mouse press on the box (event time in ms): toggles it, except for the
    // second press of a double-click.
    void ClickCheckbox(ulong timestamp);

protected:
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    // Tab leaves the field through its checks, also when it is read-only.
    bool focusNextPrevChild(bool) override { return false; }
    // Pasting respects the input limit as typing does.
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    bool AcceptsCharacter(QKeyEvent* e) const;
    // Input the limit refused: a beep and the limit in the status bar, so
    // a full field never just stops taking characters.
    void InputRefused();
    // Characters that may still go in where the selection is.
    int Room() const;
    TFormular* owner_;
    FieldInfo info_;
    TWEdit* display_ = nullptr;
    bool changedByCheckbox_ = false;
    bool clicked_ = false;
    ulong lastClick_ = 0;
    bool detached_ = false;
    bool active_ = false;
};

} // namespace plavoro
