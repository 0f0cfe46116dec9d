#pragma once
// The browser's own controls: the folder tree, the file list with the project
// columns, the file-type filter box, the framed panel and the speed button
// that fills an edit field from a dialog. Tree, list, filter box and a path
// edit are linked: choosing a folder loads the list, choosing a row fills the
// edit, changing the filter reloads the list.
#include "project/browser.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLineEdit;

namespace plavoro {

class TOrvListView;

// One object of the network part of the tree: a root or an enumerated share.
struct TNR {
    std::string name;
    TreeRoot resource;
    QTreeWidgetItem* node = nullptr;
    TNR* parent = nullptr;
    std::vector<TNR*> children;
    int number = 0; // running number, 0 for the first object
};
// The data every node of the network part carries.
struct NrInfo {
    TNR* owner = nullptr;
    int number = 0;
    int displayType = -1; // -1 for the roots
    bool flag = false;
};

class TOrvTreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TOrvTreeView(QWidget* parent = nullptr);
    ~TOrvTreeView() override;

    void setFileList(TOrvListView* list) { list_ = list; }
    void setPathEdit(QLineEdit* edit) { edit_ = edit; }
    void setAnimationPanel(QLabel* panel) { panel_ = panel; }
    void setScanNetwork(bool on) { scanNetwork_ = on; }
    bool scanNetwork() const { return scanNetwork_; }
    // The mount table read for the roots; tests give their own.
    void setMountsSource(std::function<std::string()> f) { mounts_ = std::move(f); }
    void setHomeFolder(const std::string& home) { home_ = home; }

    // Rebuilds the roots and goes to `path` (DoRefreshThread).
    void DoRefreshThread(const std::string& path);
    // Selects the folder node of `path`, expanding on the way; the list loads it.
    bool GoTo(const std::string& path);
    // Fills a node with its sub-folders (DoExpandThread).
    void DoExpandThread(QTreeWidgetItem* node);
    std::string currentFolder() const;
    bool busy() const { return busy_; }
    const std::vector<std::unique_ptr<TNR>>& networkObjects() const { return nrs_; }
    QTreeWidgetItem* networkRoot() const { return netRoot_; }

signals:
    void folderChanged(const QString& path);

private:
    QTreeWidgetItem* addFolderNode(QTreeWidgetItem* parent, const QString& text,
                                   const std::string& path, int kind);
    TNR* newNr(const std::string& name, TNR* parent);
    void enumerateNetwork();
    void startClock();
    void stopClock();
    void tickClock();

    TOrvListView* list_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QLabel* panel_ = nullptr;
    bool scanNetwork_ = false;
    bool busy_ = false;
    std::function<std::string()> mounts_;
    std::string home_;
    QTreeWidgetItem* localRoot_ = nullptr;
    QTreeWidgetItem* netRoot_ = nullptr;
    std::vector<std::unique_ptr<TNR>> nrs_;
    std::vector<std::unique_ptr<NrInfo>> infos_;
    QTimer clock_;
    int clockStep_ = 0;
    std::string current_;
};

class TOrvFileFilterBox : public QComboBox {
    Q_OBJECT
public:
    explicit TOrvFileFilterBox(QWidget* parent = nullptr);
    void setFilters(const std::vector<FileFilter>& filters);
    std::string pattern() const;
    // Selects the entry with this pattern; false when there is none.
    bool selectPattern(const std::string& pattern);

signals:
    void filterChanged(const QString& pattern);

private:
    std::vector<FileFilter> filters_;
};

class TOrvListView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TOrvListView(QWidget* parent = nullptr);

    // Project columns and summaries (project dialog) or the one column "Datei".
    void setProjectColumns(bool on);
    // Widens the columns to their header and entries (done after every load).
    void fitColumns();
    bool projectColumns() const { return projects_; }
    void setPathEdit(QLineEdit* edit) { edit_ = edit; }
    void setFilterBox(TOrvFileFilterBox* box);
    void setReArchive(bool on) { reArchive_ = on; }
    bool reArchive() const { return reArchive_; }

    void LoadFolder(const std::string& folder);
    void Refresh() { LoadFolder(folder_); }
    const std::string& folder() const { return folder_; }
    std::string filter() const;
    // Full path of the selected row, or empty.
    std::string selectedPath() const;
    // The row of a file name, or nullptr.
    QTreeWidgetItem* row(const QString& name) const;
    // The image number of a row (0 no project, 1 file or project, 3 archived).
    static int rowImage(const QTreeWidgetItem* item);

signals:
    void fileChosen(const QString& path);

private:
    bool projects_ = true;
    bool reArchive_ = false;
    QLineEdit* edit_ = nullptr;
    TOrvFileFilterBox* box_ = nullptr;
    std::string folder_;
};

// A panel with a rounded frame, a title band and a shadow.
class TOrvShape : public QFrame {
    Q_OBJECT
    Q_PROPERTY(int OrvHOben MEMBER OrvHOben)
    Q_PROPERTY(int OrvHBorder MEMBER OrvHBorder)
    Q_PROPERTY(int OrvHRadius MEMBER OrvHRadius)
    Q_PROPERTY(int OrvHShadow MEMBER OrvHShadow)
    Q_PROPERTY(QColor OrvInnerColor MEMBER OrvInnerColor)
    Q_PROPERTY(QColor OrvOuterColor MEMBER OrvOuterColor)
    Q_PROPERTY(QColor OrvShadowColor MEMBER OrvShadowColor)
public:
    explicit TOrvShape(QWidget* parent = nullptr);
    int OrvHOben = 25;
    int OrvHBorder = 5;
    int OrvHRadius = 40;
    int OrvHShadow = 5;
    QColor OrvInnerColor;
    QColor OrvOuterColor;
    QColor OrvShadowColor = Qt::gray;

protected:
    void paintEvent(QPaintEvent* e) override;
};

// A speed button linked to an edit field: a click runs the dialog and puts the
// chosen path into the edit.
class TOrvSpeedBtn : public QToolButton {
    Q_OBJECT
public:
    explicit TOrvSpeedBtn(QWidget* parent = nullptr);
    void setEdit(QLineEdit* edit) { edit_ = edit; }
    // Returns the chosen path, or empty when cancelled.
    std::function<std::string(QWidget* parent, const std::string& start)> dialog;

private:
    void run();
    QLineEdit* edit_ = nullptr;
};

// The images of the browser (left to us: simple drawn icons).
QIcon BrowserIcon(int image);

} // namespace plavoro
