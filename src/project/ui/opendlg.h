#pragma once
// The project open dialog and the picture open dialog: folder tree, file list
// and filter box around a path edit, with the browser's file operations.
#include "project/ui/orvcomponents.h"

#include <QDialog>

#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace plavoro {

class Prompter;
class SettingsStore;

class TCbOpenDlg : public QDialog {
    Q_OBJECT
public:
    // `archive`: the dialog is opened on the archive ("aus A&rchiv" instead of "in Archi&v").
    TCbOpenDlg(Prompter& prompter, const SettingsStore* store, const std::string& formFolder,
               bool archive = false, QWidget* parent = nullptr);

    // Network switch and filter list are set, the tree goes to `startFolder`.
    void Start(const std::string& startFolder);
    std::string chosenPath() const { return chosen_; }

    TOrvTreeView* tree() const { return tree_; }
    TOrvListView* list() const { return list_; }
    TOrvFileFilterBox* filterBox() const { return filter_; }
    QLineEdit* pathEdit() const { return edit_; }

    // The buttons' actions, callable by tests and scripts.
    void DoOk();
    void DoDelete();
    void DoRename();
    void DoCopy();
    void DoArchive();
    void DoPrintList();

private:
    void updateButtons();
    // Asks for a name in an input box; empty when cancelled.
    std::string askName(const QString& caption, const QString& prompt, const QString& preset);

    Prompter& prompter_;
    const SettingsStore* store_;
    std::string formFolder_;
    bool archive_;
    std::string chosen_;
    TOrvTreeView* tree_;
    TOrvListView* list_;
    TOrvFileFilterBox* filter_;
    QLineEdit* edit_;
    QPushButton* del_;
    QPushButton* rename_;
    QPushButton* copy_;
    QPushButton* toArchive_;
    QPushButton* fromArchive_;
    QToolButton* print_;
};

struct ChosenPicture {
    std::string path;
    bool embed = true; // "ein&fügen"; false: "verk&nüpfen"
};

class TCbGrafikOpen : public QDialog {
    Q_OBJECT
public:
    TCbGrafikOpen(const SettingsStore* store, QWidget* parent = nullptr);
    void Start(const std::string& startFolder);
    std::optional<ChosenPicture> chosen() const { return result_; }

    TOrvTreeView* tree() const { return tree_; }
    TOrvListView* list() const { return list_; }
    QLineEdit* pathEdit() const { return edit_; }
    QCheckBox* previewBox() const { return preview_; }
    QLabel* sizeLabel() const { return size_; }
    QLabel* previewPanel() const { return picture_; }
    void DoOk();

private:
    void showPreview();

    const SettingsStore* store_;
    std::optional<ChosenPicture> result_;
    TOrvTreeView* tree_;
    TOrvListView* list_;
    TOrvFileFilterBox* filter_;
    QLineEdit* edit_;
    QCheckBox* preview_;
    QLabel* size_;
    QLabel* picture_;
    QRadioButton* embed_;
    QRadioButton* link_;
};

// Shows the project dialog at the position kept for it; empty when cancelled.
// `purpose` becomes the caption when given.
std::string ChooseProject(QWidget* parent, Prompter& prompter, const std::string& startFolder,
                          const QString& purpose = QString(), bool archive = false);
std::optional<ChosenPicture> ChoosePicture(QWidget* parent, const std::string& startFolder);

} // namespace plavoro
