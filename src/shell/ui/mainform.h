#pragma once
// The project manager window: project panel, the forms of the open project as
// a tree or a list, the house-file tree, menus, tool bar and status bar. It
// never edits field values itself; commands go to the project operations and
// to the windows that own them.
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QUrl;

namespace plavoro {

class Prompter;
class ProjectSession;
class Projekt;
struct AppState;
class SettingsStore;

// The save dialog of "Speichern &unter": project files first, any file second,
// ".PRJ" added to a name typed without extension. Empty when cancelled.
std::string ChooseProjectSavePath(QWidget* parent, const std::string& startPath);

// The list view's columns: "Formular", "!", "Bemerkung", "erstellt", "von",
// "geändert", "von".
inline constexpr int kListColumnWidths[7] = {250, 20, 280, 100, 100, 100, 100};

class TCbMainForm : public QMainWindow {
    Q_OBJECT
public:
    TCbMainForm(AppState& app, const SettingsStore& store, Prompter& prompter,
                QWidget* parent = nullptr);
    ~TCbMainForm() override;

    // The command of a given object name ("actNeu", "LetzeDatei", ...), or nullptr.
    QAction* command(const QString& name) const { return commands_.value(name); }
    bool projectOpen() const;
    Projekt* project() const;
    ProjectSession& session() { return *session_; }
    bool firstActivationDone() const { return activated_; }
    QString statusText(int panel) const;

    // Windows that later parts of the program plug in. Unset: the command stays
    // visible and disabled.
    std::function<void(TCbMainForm&, int position, int page)> openFormView;
    std::function<bool(TCbMainForm&)> chooseForms;
    // Returns the chosen project path, or empty; default: a file dialog.
    std::function<std::string(TCbMainForm&, const std::string& startFolder)> chooseProject;
    // Opens a page of the vendor's web site; default: the desktop's browser.
    std::function<void(const QUrl&)> openUrl;
    // The save-as dialog; returns the chosen path or empty.
    std::function<std::string(TCbMainForm&, const std::string& startPath)> chooseSavePath;
    // The picture dialog of "Grafik/Bild hin&zufügen"; returns the chosen file or empty.
    std::function<std::string(TCbMainForm&, const std::string& startFolder)> choosePicture;
    // Starts the update program detached; default: QProcess.
    std::function<bool(const std::string& program, const std::vector<std::string>& args,
                       const std::string& workingFolder)>
        startUpdate;

    // Caption and application title from the program version and the project.
    void SetMainCaption();
    // Brings menus and tool bars into the state of the project (open or not).
    void UpdateEnabledStates();
    // Applies OPTION / TREE: tree frames or the list frame.
    void ApplyViewMode(bool tree);
    // Rebuilds trees, list, project panel and caption from the open project.
    void Refresh();

    // Commands, callable by tests and scripts as well as by the menus.
    bool OpenProjectPath(const std::string& path);
    bool SaveCurrent();
    // Asks to save a modified project; false when the user cancelled or saving failed.
    bool ConfirmClose();
    void CloseCurrent();
    // The project browser's archive command on a project file: the open
    // project is closed (after the save question), the file archived or taken
    // back; a project taken back is opened again.
    void ToggleArchivePath(const std::string& path);
    void EditFormRemark(int position);
    void MoveSelected(int delta);
    // Positions of the forms selected in the tree or list.
    QList<int> SelectedPositions() const;
    void SelectPosition(int position);

    // Commands of the house-file tree on its current node.
    void PrintHouseNode();
    void PrintHouseBranch();
    bool RemoveFromHouse();
    bool AddHousePicture();
    // Files the form into the folder as a drop from the project tree does.
    bool FileIntoHouse(int folderPosition, int formPosition);

signals:
    void firstActivation();
    void refreshed();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QAction* addCommand(QMenu* menu, const QString& name, const QString& caption,
                        const QString& hint, const QKeySequence& key, bool needsProject);
    void buildMenus();
    void buildPanels();
    void wireCommands();
    void onFirstActivation();
    void tickClock();
    void fillRecentMenu();
    void openRecent(int index);
    void newProject();
    void openProject();
    void saveAs();
    void startRemarkEdit();
    void finishRemarkEdit(bool keep);
    void openSelected(QTreeWidgetItem* item);
    void showPopup(QTreeWidget* w, const QPoint& pos);
    void removeSelected();
    void about();
    void openWebPage(const std::string& path);
    void chooseFieldFont();
    void openHelpFile();
    void autoSaveIfModified();
    void rememberHouseTree();
    void fillHouseTree();
    void showHousePopup(const QPoint& pos);
    bool houseDragEvent(QEvent* e);
    // The house tree's current node when it is an inner one (selected, not the
    // first node, data above 0), else nullptr.
    QTreeWidgetItem* innerHouseNode() const;
    void mail(int kind, bool selectedOnly = false);
    void checkForUpdates();
    bool startUpdateProgram();
    // The automatic check found updates: the question waits until the main
    // window is alone (no dialog, no form view, no menu open).
    void offerUpdate();
    void askUpdateWhenAlone();
    bool mainWindowAlone() const;

    AppState& app_;
    const SettingsStore& store_;
    Prompter& prompter_;
    std::unique_ptr<ProjectSession> session_;
    QHash<QString, QAction*> commands_;
    QList<QAction*> needsProject_;
    QList<QLabel*> panels_;
    QHash<QString, QLabel*> labels_;
    QStackedWidget* views_ = nullptr;
    QTreeWidget* prjTree_ = nullptr;
    QTreeWidget* hausTree_ = nullptr;
    QTreeWidget* prjList_ = nullptr;
    QPushButton* btnUp_ = nullptr;
    QPushButton* btnDown_ = nullptr;
    QPlainTextEdit* prjBem_ = nullptr;
    QPushButton* prjBemOk_ = nullptr;
    QPushButton* prjBemCancel_ = nullptr;
    QMenu* treeMenu_ = nullptr;
    QMenu* hausMenu_ = nullptr;
    QSet<int> houseExpanded_;
    int houseSelected_ = -3;
    QTimer clock_;
    bool activated_ = false;
    QPointer<QThread> updateThread_;
    QTimer updateQuestion_;
    bool updateOffered_ = false;
    bool busy_ = false;
    int busyStep_ = 0;
};

} // namespace plavoro
