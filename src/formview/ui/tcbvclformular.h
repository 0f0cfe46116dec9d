#pragma once
// The form view: the window in which one form of the open project is filled
// in. It owns the tool bar, the menus, the status bar and the formula bar,
// and hosts the page window `TFormular` in its client panel, which it drives
// by commands and direct calls. Only one exists at a time.
#include "formfill/ui/tformular.h"
#include "formview/inputhistory.h"
#include "formview/viewlogic.h"

#include <QDialog>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QSplitter;
class QMenu;
class QStatusBar;
class QToolBar;
class QToolButton;
class QUrl;

namespace plavoro {

class AddressDb;
class DbSidePanel;
class Projekt;
class Prompter;
class TCbVclFormular;

// The edit of the formula bar: Enter accepts, Escape cancels, its own menu.
class FormulaEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit FormulaEdit(TCbVclFormular* view, QWidget* parent);
    // The context menu (the caller owns it).
    QMenu* BuildContextMenu();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    TCbVclFormular* view_;
};

class TCbVclFormular : public QDialog {
    Q_OBJECT
public:
    // Shows form `position` of `p` from `page` on. `prompter` asks the user
    // and must outlive the view.
    TCbVclFormular(Projekt& p, int position, int page, Prompter& prompter,
                   QWidget* parent = nullptr);
    ~TCbVclFormular() override;

    // The project save operations; they report their own failures.
    std::function<bool()> saveProject;
    std::function<bool()> saveProjectAs;
    // The about box.
    std::function<void(QWidget*)> showAbout;
    // Chooses the file of a placed picture; unset: the program's picture
    // dialog.
    std::function<std::optional<PictureChoice>()> choosePicture;
    // Opens a help page; unset: the desktop's browser.
    std::function<void(const QUrl&)> openUrl;

    TFormular* pageWindow() const { return form_; }
    int formPosition() const { return position_; }
    int page() const;
    int pageCount() const;
    const TFRHistory* history() const { return history_.get(); }
    bool modified() const { return modified_; }
    bool designMode() const { return designMode_; }
    bool formulaEditing() const { return formulaField_ >= 0; }
    int helpContext() const { return helpContext_; }
    QString panelText(int panel) const;
    QAction* command(const QString& name) const;
    QMenu* pageMenu() const { return pageMenu_; }
    FormulaEdit* formulaEdit() const { return formulaEdit_; }
    bool databaseAvailable() const { return databaseAvailable_; }
    DbSidePanel* sidePanel() const { return panel_; }
    bool panelVisible() const { return panelVisible_; }
    // Shows or hides the database side panel and stores the choice.
    void ShowPanel(bool on);
    int panelWidth() const { return panelWidth_; }

    // Creates the page window anew (any previous one goes first) with a
    // fresh input history; done when the view is first shown.
    void ActivateView();

    // ---- commands ----
    void GoToPage(int page);
    // The print preview of the page shown; printing of this form.
    void Preview();
    void PrintForm();
    void Undo();
    void Redo();
    void EnterDesignMode();
    void LeaveDesignMode();
    void ToggleRuler();
    void EditRemark();
    void Save();
    void SaveAs();
    void CloseView();
    void OpenHelpPage(HelpPage page);

    // ---- formula bar ----
    // Opens the bar for field control `control`, or accepts when it is open.
    void ToggleFormula(int control);
    void AcceptFormula();
    void CancelFormula();
    void InsertIntoFormula(const QString& text);
    // Replaces the bar's text; a different text counts as a change.
    void ReplaceFormulaText(const QString& text);
    void FormulaLinkRequested(int kind); // 1 Access, 2 Excel, 3 ASCII

    // ---- design mode ----
    // Asks for the properties of an element dragged out on the page and
    // stores it on the page; false when cancelled or refused.
    bool PlaceElement(InsertMode mode, QRect& r);
    bool AskFieldProperties(FeldArray& rec);
    // Double-clicks: an added field, a drawn element or a picture.
    void EditFieldProperties(int control);
    void EditElement(ElementRef r);

    // ---- bridges of the page window ----
    void SetModified(bool on);
    void RefreshButtons();
    void RefreshPageControls();
    void RefreshKeyboardPanels();
    void RefreshFieldPanels();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    class Recorder;
    QAction* addCommand(const QString& name, const QString& text, QMenu* menu, QToolBar* bar);
    void buildMenus();
    void buildToolBar();
    void buildFormulaBar();
    void buildStatusBar();
    void destroyPageWindow();
    void pageShown();
    void applyHistory(const HistoryApply& a);
    void endFormula(bool accept);
    void focusChanged(QWidget* old, QWidget* now);
    void restoreFocusAfterMenu();
    void setPanel(int panel, const QString& text);
    int focusedControl() const;
    void tell(const char* caption, const std::string& text);
    void ShowPanel(bool on, bool store);

    Projekt& p_;
    int position_;
    int startPage_;
    Prompter& prompter_;
    QPointer<TFormular> form_;
    QPointer<QWidget> preview_;
    std::unique_ptr<TFRHistory> history_;
    std::unique_ptr<Recorder> recorder_;
    bool applying_ = false;
    bool modified_ = false;
    bool projectModifiedBefore_ = false; // the project's flag when the view opened
    bool designMode_ = false;
    bool closed_ = false;
    bool activated_ = false;
    bool databaseAvailable_ = false;
    std::unique_ptr<AddressDb> db_;
    DbSidePanel* panel_ = nullptr;
    QSplitter* split_ = nullptr;
    bool panelVisible_ = false;
    bool panelBeforeDesign_ = false;
    int panelWidth_ = 200;
    bool insertMode_ = false;
    int helpContext_ = 0;
    int formulaField_ = -1;
    bool formulaModified_ = false;

    QWidget* client_ = nullptr;
    QWidget* formulaBar_ = nullptr;
    FormulaEdit* formulaEdit_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QMenu* pageMenu_ = nullptr;
    QMenu* editMenu_ = nullptr;
    QList<QLabel*> panels_;
    QList<QAction*> pageActions_;
    QHash<QString, QAction*> commands_;
    QTimer poll_;
};

// Opens the view modally for form `position` at `page`; the main window's
// hook. Returns when the view is closed.
void RunFormView(Projekt& p, int position, int page, Prompter& prompter, QWidget* parent,
                 std::function<bool()> save, std::function<bool()> saveAs,
                 std::function<void(QWidget*)> about);

} // namespace plavoro
