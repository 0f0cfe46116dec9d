#pragma once
// The dialogs of the data export and import: which forms (or file blocks)
// and whether the master data travel. The work itself is done by the core
// (exchange/exd.h); these only choose and ask.
#include "exchange/exd.h"

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QListWidget;
class QRadioButton;

namespace plavoro {

class Projekt;
class Prompter;

// "Exportdaten auswählen - <state>": on OK asks for the file and writes it;
// stays open when nothing is chosen, the save dialog is cancelled or the
// file cannot be written.
class TCbExport : public QDialog {
    Q_OBJECT
public:
    TCbExport(const Projekt& p, Prompter& prompter, QWidget* parent = nullptr);

    ExportRequest request() const;
    // The file written by the last successful OK (the name on disk).
    const std::string& writtenPath() const { return written_; }

    // Selects every list entry ("&Alle").
    void SelectAll();

private:
    void Ok();
    // The save dialog; empty when cancelled.
    std::string AskPath();

    const Projekt& p_;
    Prompter& prompter_;
    std::vector<ExportChoice> choices_;
    QListWidget* list_ = nullptr;
    QCheckBox* stamm_ = nullptr;
    QRadioButton* modes_[3] = {};
    std::string written_;
};

// "Importdaten auswählen - <state>": the blocks of a file that was checked
// before the dialog opened.
class TCbImport : public QDialog {
    Q_OBJECT
public:
    TCbImport(const Projekt& p, const ExdFile& f, QWidget* parent = nullptr);

    bool stamm() const;
    // Indices into the file's blocks, in file order.
    std::vector<int> blocks() const;
    void SelectAll();

private:
    std::vector<ImportChoice> choices_;
    QListWidget* list_ = nullptr;
    QCheckBox* stamm_ = nullptr;
};

// The main window's "E&xport im Plavoroformat"; true when a file was written.
bool ExportProjectData(QWidget* parent, const Projekt& p, Prompter& prompter);
// The main window's "&Import": the open dialog, the check of the file, the
// block choice and the import. True when the project changed.
bool ImportProjectData(QWidget* parent, Projekt& p, Prompter& prompter,
                       const FormSpecSource& source);

} // namespace plavoro
