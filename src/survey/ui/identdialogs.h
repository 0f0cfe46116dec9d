#pragma once
// The windows of the survey ident numbers: the start-value question of a new
// register. Printing the registers is print/ui/identprint.h.
#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;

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

// The start-value question for a state (modal); the caller looks at the
// register again afterwards.
void ShowStartValueDialog(const std::string& state, Prompter& prompter, QWidget* parent);
// True while a register file "STAT*.INI" (any case) lies in the program folder.
bool IdentRegistersExist(const std::string& programFolder);

} // namespace plavoro
