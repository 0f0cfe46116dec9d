#pragma once
// The project manager window: project panel, the forms of the open project,
// the house-file tree, menus, tool bar and status bar.
#include <QHash>
#include <QMainWindow>
#include <QTimer>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QStackedWidget;
class QTreeWidget;
class QTreeView;

namespace plavoro {

class Prompter;
struct AppState;
class SettingsStore;

class TCbMainForm : public QMainWindow {
    Q_OBJECT
public:
    TCbMainForm(AppState& app, const SettingsStore& store, Prompter& prompter,
                QWidget* parent = nullptr);

    // The command of a given object name ("actNeu", "LetzeDatei", ...), or nullptr.
    QAction* command(const QString& name) const { return commands_.value(name); }
    bool projectOpen() const { return false; }
    bool firstActivationDone() const { return activated_; }
    QString statusText(int panel) const;

    // Caption and application title from the program version and the project.
    void SetMainCaption();
    // Brings menus and tool bars into the state of the project (open or not).
    void UpdateEnabledStates();
    // Applies OPTION / TREE: tree frames or the list frame.
    void ApplyViewMode(bool tree);

signals:
    void firstActivation();

protected:
    void showEvent(QShowEvent* e) override;

private:
    QAction* addCommand(QMenu* menu, const QString& name, const QString& caption,
                        const QString& hint, const QKeySequence& key, bool needsProject);
    void buildMenus();
    void buildPanels();
    void onFirstActivation();
    void tickClock();

    AppState& app_;
    const SettingsStore& store_;
    Prompter& prompter_;
    QHash<QString, QAction*> commands_;
    QList<QAction*> needsProject_;
    QList<QLabel*> panels_;
    QStackedWidget* views_ = nullptr;
    QTreeWidget* prjTree_ = nullptr;
    QTreeWidget* hausTree_ = nullptr;
    QListWidget* prjList_ = nullptr;
    QTimer clock_;
    bool activated_ = false;
    bool busy_ = false;
    int busyStep_ = 0;
};

} // namespace plavoro
