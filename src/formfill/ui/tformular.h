#pragma once
// The form page window: one page of one form of the open project over its
// page image, with a display window and an editor for every field.
#include "catalogue/feldpos.h"
#include "catalogue/gfx/pageimage.h"
#include "formfill/designmodel.h"
#include "formfill/masterdata.h"
#include "formfill/pagelayout.h"
#include "formula/datalinks.h"
#include "formula/numbersettings.h"
#include "project/projekt.h"

#include <QScrollArea>

#include <functional>

#include <QFont>
#include <QRubberBand>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace plavoro {

class Projekt;
class Prompter;
class TBEdit;
class TWEdit;
class FormPageCanvas;
struct SeiteArray;
struct FeldArray;
struct GrafikElement;
struct GrafikListe;

// A drawn element or a picture of the page shown (design mode).
struct ElementRef {
    enum Kind { None, Element, Picture } kind = None;
    int index = -1;
    bool valid() const { return kind != None && index >= 0; }
    bool operator==(const ElementRef&) const = default;
};

// A picture file the user chose, and whether its bytes go into the project.
struct PictureChoice {
    std::string path;
    bool embed = true;
};

// Commands of the page window.
enum FormCommand {
    kCmdInsertGraphic = 101,
    kCmdFormRemark = 102,
    kCmdInsertField = 104,
    kCmdTabOrder = 105,
    kCmdBackground = 135,
    kCmdClearBackground = 143,
    kCmdAuthoringExport = 136,
    kCmdRectangle = 137,
    kCmdHLine = 138,
    kCmdVLine = 139,
    kCmdSlantedLine = 140,
    kCmdStaticText = 141,
    kCmdStamp = 147,
    kCmdPrint = 331,
    kCmdPage1 = 501,
    kCmdPageLast = 599, // 500 + page; a form has at most 99 pages
    kCmdLawHelp = 901,
    kCmdRefreshLinks = 983,
    kCmdAllOrgPositions = 11849,
    kCmdPageOrientation = 18875, // the preview asks for a graphic page's own orientation
};

// What a drag on the page places (design mode): a text field, one of the
// drawn elements of the tool bar (rectangle, lines, static text), a stamp
// field, or a picture.
enum class InsertMode {
    None = -1,
    TextField = 0,
    Rectangle = 1,
    HLine = 2,
    VLine = 3,
    SlantedLine = 4,
    StaticText = 5,
    Stamp = 7,
    Picture = 100,
};

// The form-authoring modes, switched on by OPTION/POSITION and
// OPTION/NEUFELD: fields are moved and sized in the set's field-position file
// itself, or new lines are added to it by clicks on the page.
enum class AuthoringMode { Off, Position, NewField };

class TFormular : public QScrollArea {
    Q_OBJECT
public:
    // Opens form `formPosition` of `p` at `startPage`. Messages go through
    // `prompter` (must outlive the window).
    TFormular(Projekt& p, int formPosition, int startPage, Prompter* prompter,
              QWidget* parent = nullptr);
    ~TFormular() override;

    Projekt& projekt() { return p_; }
    const Projekt& projekt() const { return p_; }
    int formPosition() const { return form_; }
    int page() const { return page_; }
    int pageCount() const;
    int controlCount() const { return count_; }
    TBEdit* editor(int i) const;
    TWEdit* display(int i) const;
    // The form's data links (cached values of its link descriptors).
    TDDEList& links() { return links_; }
    // Reads every link again and repaints the fields that show formulas.
    void RefreshLinks();
    const PositionFormular& positions() const { return pf_; }
    const PageMeasures& measures() const { return m_; }
    const LayoutSettings& layout() const { return ls_; }
    const NumberSettings& numbers() const { return ns_; }
    bool landscape() const { return landscape_; }
    bool numberAlign() const { return numberAlign_; }
    bool farbe() const { return farbe_; }
    void setFarbe(bool on);
    Prompter* prompter() const { return prompter_; }
    // Index of the control with the focus (shared by the whole program: only
    // one page window exists).
    static int focusIndex();

    QString Caption() const;
    // The form view's short caption.
    QString ShortCaption() const;

    // Enabling queries of the form view: saving is offered when the project
    // is modified (a pending edit of the focused field is taken over first);
    // the formula command when the focused field has no master data.
    bool SaveEnabled();
    bool FormulaEnabled() const;

    // Undo recording of committed edits; may be null.
    void SetUndoRecorder(UndoRecorder* u) { undo_ = u; }

    // ---- pages ----
    void ShowPage(int page);
    // Saves the page and shows another; false when it is shown already, out of
    // range, the tab-order mode is on or the focused field holds text that
    // does not pass its checks.
    bool GoToPage(int page, bool focusLast = false);
    // Commits the focused field and stores every control's value. A changed
    // text that fails its checks is never stored: with `tellUser` the message
    // is shown and the focus stays in the field; either way false comes back
    // so the caller stops.
    bool SavePage(bool tellUser = true);
    // False when the focused field holds text that did not pass (nothing closes).
    bool Close();
    // The focused editor holds a change not yet taken over.
    bool HasPendingEdit() const;
    // Puts the keyboard focus back on the field that had it (after a menu or
    // a dialog of the form view).
    void RestoreFieldFocus();

    // ---- fields ----
    void FocusControl(int i, Qt::FocusReason reason = Qt::OtherFocusReason);
    // Leaving field i with Tab/Return: checks, commit and the move to the
    // next (`forward`) or previous field. False when a check kept the focus.
    bool LeaveField(int i, bool forward);
    // Runs the format and required checks of control i, showing the message
    // on failure (may rewrite the editor's text).
    bool CheckControl(int i, bool showMessage);
    // Stores the editor's text of control i into the project.
    void CommitControl(int i);
    // A choice field of an official PDF form (Alt+Down or F4 in its editor):
    // offers the field's options under the editor and stores the one chosen.
    // False when control i is no such field.
    bool OfferChoices(int i);
    // Tells the user when a committed master datum needs more room than a
    // field of its number on a form whose page was shown.
    void CheckStammFits(int stammNr, const std::string& value);
    // Repaints the display windows of master-data number `stammNr` and every
    // formula field.
    void RepaintDependents(int stammNr);
    // The result a formula field shows; `ok` receives whether the evaluation
    // succeeded.
    std::string FormulaResult(int i, bool* ok = nullptr) const;
    // The text a field shows after a change of its master link.
    void ToggleStammLink(int i);
    void PutBackToOrigin(int i);
    void MoveField(int i, QPoint topLeft);
    // Stores a field's new place after a move or resize in design mode
    // (fields of the form keep their defined size; added fields store their
    // edges).
    void PlaceField(int i, const QRect& r);
    // Adds a field of the user's over `r` (page window pixels): a stamp
    // field or a text field. False (after the message) when the page is full.
    bool InsertUserField(const QRect& r, bool stamp);
    // Deletes a field the user added, after asking.
    void DeleteUserField(int i);
    // "Schriftart": the font dialog for field i's own font; a chosen font is
    // stored with the field's value record.
    void EditFieldFont(int i);
    // The font a field is drawn with (its own or the default field font).
    QFont FieldFont(const FeldArray* rec) const;
    // The project's stamp picture, loaded once; nullptr when there is none.
    const Picture* StampPicture();
    // Design mode selection.
    void SelectControl(int i);
    int selectedControl() const { return selected_; }
    // Set by the form view while its formula editor picks fields.
    void SetFormulaEditorOpen(bool on) { formulaEditorOpen_ = on; }
    bool formulaEditorOpen() const { return formulaEditorOpen_; }
    // Reports of the editors.
    void ControlFocused(int i);
    void ControlLeft(int i);

    // ---- scrolling ----
    void WheelNotches(int notches); // positive scrolls down
    // A wheel or touchpad turn of `delta` units (120 a notch, positive down).
    // Parts of a notch add up: every 40 units scroll one scroller unit, and
    // a whole notch pushed past the top or the bottom turns the page.
    void WheelDelta(int delta);
    void ScrollLines(int lines, bool pageAtEnds);
    void EnsureVisible(QWidget* w);

    // ---- design mode: placing elements ----
    InsertMode insertMode() const { return insertMode_; }
    void SetInsertMode(InsertMode mode);
    // The rectangle a drag on the page placed, normalised and at least one
    // standard field high and one box wide. Fields and stamps are added here;
    // other elements go to `placementHandler` when one is set. Returns whether
    // something was placed.
    bool PlaceDragged(InsertMode mode, QRect r);
    // Set by the designer: places the drawn elements and pictures (and may ask
    // for properties before a field is added; false cancels).
    std::function<bool(InsertMode, QRect&)> placementHandler;

    // Set by the designer: asks for the properties of a field about to be
    // added (`rec` holds its place in layout units and its kind); false
    // cancels.
    std::function<bool(FeldArray& rec)> fieldPropertiesHandler;
    // Set by the designer: a double-click on a drawn element or a picture.
    std::function<void(ElementRef)> elementPropertiesHandler;
    // Chooses a picture file (the background picture); unset: the
    // program's picture dialog.
    std::function<std::optional<PictureChoice>()> pictureChooser;

    // ---- design mode: drawn elements, pictures, background ----
    SeiteArray* currentPage();
    // Layout units of drawn elements, pictures and added fields against
    // the page window's pixels; units after OPTION "PIXEL".
    UnitFrame elementFrame() const;
    UnitFrame pictureFrame() const;
    UnitFrame fieldFrame() const;
    // Where an element or picture lies on the canvas.
    QRect ElementRect(const GrafikElement& e) const;
    QRect PictureRect(const GrafikListe& g) const;
    // The element or picture under a canvas point (the last drawn first).
    ElementRef ElementAt(QPoint pos) const;
    ElementRef selectedElement() const { return selectedElement_; }
    void SelectElement(ElementRef r);
    // Moves the element by (dx, dy) pixels and widens it by (dw, dh).
    void ChangeElement(ElementRef r, int dx, int dy, int dw, int dh);
    // Removes the element after asking; true when it went.
    bool DeleteElement(ElementRef r);
    // Drops cached pictures after a change of the page's pictures.
    void PicturesChanged();
    // The page's own background picture (commands 135 and 143).
    bool ChooseBackground();
    bool ClearBackground();
    // The pixel height of one text line and the smallest field width in the
    // added fields' layout units.
    int LineHeightUnits() const;
    int MinWidthUnits() const;

    // ---- form-authoring modes ----
    AuthoringMode authoring() const { return authoring_; }
    const TFeldPosition* fieldPositions() const { return feldPos_.get(); }
    const std::string& posFile() const { return posPath_; }
    // Moves field i by (dx, dy) layout units (design mode: its own place in
    // the project; POSITION mode: its line of the field-position file).
    void NudgeField(int i, int dx, int dy);
    // Whether field i is moved by the mouse and the keyboard now.
    bool Movable(int i) const;
    // POSITION mode: changes the height (1/640 of W) and width code of field
    // i's line by the given amounts.
    void ResizeFieldLine(int i, int dHeight, int dWidthCode);
    // POSITION mode: the field's line takes the place of window rectangle `r`
    // (x and y rounded down to multiples of 5); `finished` writes it.
    QPoint AuthoringDrag(int i, const QRect& r, bool finished);
    // NEUFELD mode: a checkbox line (`checkbox`) or a text line at page point
    // `pos`, inserted after the line of the focused field.
    bool InsertFieldLine(QPoint pos, bool checkbox);
    // Writes the project's fields as a field-position file (command 136).
    bool ExportAuthoring();

    // ---- address panel ----
    // The side panel is shown with its group mode on: fields of the focused
    // field's address group get a red outline.
    void SetAddressGroupMode(bool on);
    bool addressGroupMode() const { return groupMode_; }
    int focusedGroup() const;
    // Whether the field takes no input: a reference, an ident number, a
    // stamp, a formula, a date the program fills in.
    bool ControlLocked(int i) const;

    // ---- modes ----
    void Command(int id);
    // Opens the document of a help file ("….HLP") at a topic (0: contents).
    void OpenHelp(const std::string& hlpFile, int topic);
    void SetDesignMode(bool on);
    bool designMode() const { return designMode_; }
    bool tabOrderMode() const { return tabOrderMode_; }
    void TabOrderClick(int i, bool right);

    FormPageCanvas* canvas() const { return canvas_; }
    const PageImage& pageImage() const { return image_; }
    // The page's own background picture or graphic-document picture (drawn
    // when the page has no page image); nullptr when it has none.
    const Picture* pagePicture() const { return pagePicture_ ? &*pagePicture_ : nullptr; }
    // The page rectangle the image is drawn into (canvas coordinates).
    QRectF pageRect() const;
    // Where the page of an imported PDF form lies: its layout frame in
    // window pixels, placed by the same rules as the fields.
    QRectF pdfFrameRect() const;

signals:
    void captionChanged(const QString& caption);
    void formulaEditorRequested(int control);
    void propertiesRequested(int control);
    void printRequested();
    void statusText(const QString& text);
    // The focused editor's text changed or was taken over.
    void pendingEditChanged();
    // A field was moved or put back: "alle auf org. Pos." may change.
    void fieldsMoved();

protected:
    void wheelEvent(QWheelEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // The scroll bar's line and page steps at the ends turn the page.
    void ScrollBarAction(int action);
    friend class FormPageCanvas;
    void DestroyControls();
    void CreateControls();
    void LoadImage();
    void UpdateCanvasSize();
    void UpdateCaption();
    int FirstFocusable(bool last) const;
    bool Focusable(int i) const;
    void LeaveTabOrderMode();
    void PageClicked(QPoint pos);
    void PageRightClicked(QPoint pos, QPoint global);
    void StartAuthoring();
    void EndAuthoring();
    // Index of field i's line in the position editor, -1 when it has none.
    int AuthoringRecord(int i) const;
    void ShowAuthoringStatus(int rec);
    // Lays field i's windows where its definition (and value record) place it.
    void PlaceFromDefinition(int i);
    // The project's form-set folder, or the program's when it names none.
    std::string FormSetFolder() const;
    // Re-reads the field definitions (after the file was changed).
    void ReloadLayout();
    // The state's law-text help file (its expected name when missing).
    std::string LawHelp() const;

    Projekt& p_;
    int form_;
    int page_ = 0;
    Prompter* prompter_;
    // Link messages arise while fields paint; they are shown once painting is over.
    std::unique_ptr<Prompter> linkPrompter_;
    UndoRecorder* undo_ = nullptr;
    PositionFormular pf_;
    PageImage image_;
    LayoutSettings ls_;
    PageMeasures m_;
    NumberSettings ns_;
    bool landscape_ = false;
    bool smallCheckboxes_ = false;
    bool numberAlign_ = false;
    bool farbe_ = true;
    bool designMode_ = false;
    bool tabOrderMode_ = false;
    bool inWheel_ = false;
    int wheelRest_ = 0; // wheel units not yet scrolled
    std::optional<Picture> pagePicture_;
    bool formulaEditorOpen_ = false;
    bool stampLoaded_ = false;
    std::optional<Picture> stamp_;
    mutable std::optional<QFont> defaultFont_;
    int selected_ = -1;
    int focused_ = -1;
    int vUnit_ = 1;
    int count_ = 0;
    std::array<TBEdit*, kMaxFieldsPerPage> editors_{};
    std::array<TWEdit*, kMaxFieldsPerPage> displays_{};
    mutable TDDEList links_;
    FormPageCanvas* canvas_ = nullptr;
    std::unique_ptr<class TabOrderNumbering> numbering_;
    InsertMode insertMode_ = InsertMode::None;
    AuthoringMode authoring_ = AuthoringMode::Off;
    std::unique_ptr<TFeldPosition> feldPos_;
    std::string posPath_;
    bool groupMode_ = false;
    int lastGroup_ = 0;
    ElementRef selectedElement_;
    mutable std::map<std::string, std::shared_ptr<const Picture>> pictureCache_;
    std::shared_ptr<const Picture> PlacedPicture(const GrafikListe& g) const;
    void DrawPageContent(QPainter& p) const;
};

// The page itself: green surround, the page image, the field windows.
class FormPageCanvas : public QWidget {
    Q_OBJECT
public:
    explicit FormPageCanvas(TFormular* owner);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void DrawRulers(QPainter& p, const QRectF& page);
    TFormular* owner_;
    QRubberBand* band_ = nullptr;
    QPoint bandStart_;
    // Dragging a drawn element: its place when the drag began; resizing
    // when the drag began on its bottom right corner.
    ElementRef drag_;
    QPoint dragLast_;
    QPoint dragApplied_;
    bool dragResize_ = false;
};

} // namespace plavoro
