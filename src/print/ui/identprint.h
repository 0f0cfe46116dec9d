#pragma once
// Printing the survey ident registers: the choice of registers and the printout.
#include "formfill/renderrules.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QListWidget;

namespace plavoro {

class Prompter;

// One register chosen for printing.
struct IdentListEntry {
    int position = 0;
    std::string name; // the state's display name (CP1252)
    std::string code; // the state code from the register's file name
};

using IdentListPrinter = std::function<void(const std::vector<IdentListEntry>&)>;

class TCbIdentDruck : public QDialog {
    Q_OBJECT
public:
    TCbIdentDruck(std::string programFolder, IdentListPrinter print, QWidget* parent = nullptr);
    const std::vector<IdentListEntry>& entries() const { return entries_; }

private:
    void ToggleAll();
    void Ok();
    std::vector<IdentListEntry> entries_;
    IdentListPrinter print_;
    QListWidget* liste_;
    bool allPressed_ = false;
};

// Prints the registers of the chosen states on `printerName` with the printer's
// default settings and the given print margins. Messages go to `prompter`.
void PrintIdentLists(const std::vector<IdentListEntry>& entries, const std::string& programFolder,
                     const std::string& printerName, const Margins& margins, Prompter& prompter);

// The register choice, printing on the current printer (modal).
void ShowIdentListDialog(Prompter& prompter, QWidget* parent);
} // namespace plavoro
