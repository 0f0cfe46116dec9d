#pragma once
// The windows of the survey ident numbers: the start-value question of a new
// register, the choice of registers to print, and the printout itself.
#include "print/renderrules.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace plavoro {

class Prompter;

// Asks for the last number issued before this register existed.
class TCbStatistik : public QDialog {
    Q_OBJECT
public:
    TCbStatistik(std::string state, std::string programFolder, int block, Prompter& prompter,
                 QWidget* parent = nullptr);

private:
    void Accept();
    std::string state_, folder_;
    int block_;
    Prompter& prompter_;
    QLabel* label_;
    QLineEdit* nummer_;
};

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

// The start-value question for a state (modal); the caller looks at the
// register again afterwards.
void ShowStartValueDialog(const std::string& state, Prompter& prompter, QWidget* parent);
// The register choice, printing on the current printer (modal).
void ShowIdentListDialog(Prompter& prompter, QWidget* parent);
// True while a register file "STAT*.INI" (any case) lies in the program folder.
bool IdentRegistersExist(const std::string& programFolder);

} // namespace plavoro
