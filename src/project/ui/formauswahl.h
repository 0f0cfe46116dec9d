#pragma once
// The form selection dialog: the catalogue of the offered sets on the left,
// the project's forms after the changes so far on the right; adding by
// double-click, drag and drop or search, removing with a question, and the
// application of the changes on a worker thread behind the wait panel.
#include "appcore/prompt.h"
#include "project/formselection.h"

#include <QDialog>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class QCheckBox;
class QFrame;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace plavoro {

class SettingsStore;

// Keeps the questions and messages of work done off the user-interface thread
// so they can be shown once the work has ended. Questions are answered No.
class QueuedPrompter : public Prompter {
public:
    Answer Ask(const Message& m) override;
    std::vector<Message> Take();

private:
    std::mutex mutex_;
    std::vector<Message> messages_;
};

// Drag format of a catalogue node: "<data> <set> <number>".
inline constexpr const char* kFormNodeMime = "application/x-plavoro-formnode";

// The catalogue tree; a dragged node carries its form.
class TSelTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit TSelTree(QWidget* parent = nullptr);

protected:
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
};

// The list of the chosen forms; accepts forms dragged from the catalogue tree.
class TSelList : public QTreeWidget {
    Q_OBJECT
public:
    explicit TSelList(QWidget* parent = nullptr);
    std::function<void(int data, int satz, int nummer)> dropped;

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
};

class TCbUserForm : public QDialog {
    Q_OBJECT
public:
    explicit TCbUserForm(QWidget* parent = nullptr);
    int pages() const;
    bool landscape() const;

private:
    QSpinBox* seitenanz_;
    QCheckBox* cbquer_;
};

class TSuchenDLG : public QDialog {
    Q_OBJECT
public:
    TSuchenDLG(const Katalog& katalog, const SettingsStore* store, const QString& word,
               QWidget* parent = nullptr);
    void Search();
    // The rows the user selected.
    std::vector<SearchHit> selectedHits() const;
    QTreeWidget* results() const { return ergList_; }
    QPushButton* takeButton() const { return okay_; }
    QPushButton* againButton() const { return again_; }

private:
    const Katalog& katalog_;
    std::array<bool, kSelectionSets> offered_{};
    QLineEdit* such_;
    QTreeWidget* ergList_;
    QTableWidget* berFrm_;
    QPushButton* again_;
    QPushButton* okay_;
    std::vector<SearchHit> hits_;
};

class TCbFormularAuswahl : public QDialog {
    Q_OBJECT
public:
    TCbFormularAuswahl(Projekt& project, Prompter& prompter, const SettingsStore* store,
                       QWidget* parent = nullptr);
    ~TCbFormularAuswahl() override;

    const FormAuswahl& auswahl() const { return auswahl_; }
    QTreeWidget* selTree() const { return selTree_; }
    QTreeWidget* selList() const { return selList_; }
    QTreeWidget* workTree() const { return workTree_; }

    // The user's actions, callable by tests and scripts.
    // Adds the form of a catalogue node (or runs the user-form dialog).
    void AddNode(QTreeWidgetItem* node);
    // The same for a node given by its data, set and number (drag and drop).
    void AddNodeData(int data, int satz, int nummer);
    bool AddForm(int satz, int nummer);
    void RemoveSelected();
    void RunSearch();
    void Confirm();
    bool working() const { return worker_.joinable(); }
    // Leaving is refused while the changes are being applied.
    void reject() override;

signals:
    void workerFinished(bool ok);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void Activate();
    void addListItem(const QString& text, int index);
    void onWorkerFinished(bool ok);
    void tick();

    Projekt& project_;
    Prompter& prompter_;
    const SettingsStore* store_;
    std::array<bool, kSelectionSets> offered_{};
    FormAuswahl auswahl_;
    TSelTree* selTree_;
    TSelList* selList_;
    QTreeWidget* workTree_;
    QLineEdit* such_;
    QPushButton* del_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QFrame* panel2_;
    QProgressBar* bar_;
    QTimer timer1_;
    int step_ = 2;
    std::thread worker_;
    QueuedPrompter queued_;
    Prompter* keptPrompter_ = nullptr;
};

// Runs the form selection for the open project; true when forms were applied.
bool ChooseForms(QWidget* parent, Projekt& project, Prompter& prompter);

} // namespace plavoro
