/*
 * Qt dialog that asks for the start value of a state whose ident register does not exist yet: it
 * shows the block's hint text, a line edit and OK/Cancel buttons. OK runs Accept, which checks the
 * entry against the installation's block, creates the register through WriteStartValue and reports
 * problems through the Prompter; the dialog stays open until a valid value has been written or the
 * user cancels. ShowStartValueDialog builds the dialog from the folder and block in IdentEnv and
 * runs it modally.
 */
#include "survey/ui/identdialogs.h"

#include "appcore/appstate.h"
#include "appcore/ui/band.h"
#include "platform/fsname.h"

#include "appcore/prompt.h"
#include "appcore/states.h"
#include "platform/cp1252.h"
#include "platform/fsutil.h"
#include "survey/ident.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>

namespace plavoro {

TCbStatistik::TCbStatistik(std::string state, std::string programFolder, int block,
                           Prompter& prompter, QWidget* parent)
    : QDialog(parent), state_(std::move(state)), folder_(std::move(programFolder)), block_(block),
      prompter_(prompter) {
    setObjectName(QStringLiteral("CbStatistik"));
    setWindowTitle(QStringLiteral("Identifikation f\u00fcr Erhebungsbogen"));
    auto* lay = new QVBoxLayout(this);
    // StartValueLabel returns CP1252, hence FromCp1252; Band must have set label_ here, because
    // the next line dereferences it.
    lay->addWidget(Band(FromCp1252(StartValueLabel(state_, block_)), &label_, this));
    label_->setObjectName(QStringLiteral("Label1"));
    nummer_ = new QLineEdit(this);
    nummer_->setObjectName(QStringLiteral("nummer"));
    lay->addWidget(nummer_);
    auto* row = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancel->setObjectName(QStringLiteral("BitBtn2"));
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    lay->addLayout(row);
    // OK goes through Accept instead of straight to QDialog::accept, so an invalid or unwritable
    // value keeps the dialog open.
    connect(ok, &QPushButton::clicked, this, [this] { Accept(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TCbStatistik::Accept() {
    std::string text = nummer_->text().trimmed().toStdString();
    char* end = nullptr;
    // Empty input counts as 0 without parsing; strtoll leaves `end` at the first character it
    // could not read.
    long long v = text.empty() ? 0 : std::strtoll(text.c_str(), &end, 10);
    // Text that is no number is as far outside the block as a wrong number.
    bool number = text.empty() || (end && *end == '\0' && v >= 0);
    // Trailing characters ("12a"), negative values or a block mismatch are all rejected: with
    // block 12, "12345" passes (12345 / 1000 = 12) outside "SAC", where the block would be 12345 /
    // 10000 = 1.
    if (!number || StartValueBlock(state_, v) != block_) {
        prompter_.Tell(kCaptionAttention, StartValueError(state_, block_), Icon::Warning);
        return;
    }
    // A register that another workstation started meanwhile stays: the
    // number is then issued from it.
    if (WriteStartValue(folder_, state_, block_, v) == StartValue::Failed) {
        prompter_.Tell(kCaptionError,
                       "Datei " + TextFromPath(IdentRegisterPath(folder_, state_)) +
                           " kann nicht geschrieben werden",
                       Icon::Error);
        return;
    }
    // Closes as accepted, which happens only after the register was written or found.
    accept();
}

void ShowStartValueDialog(const std::string& state, Prompter& prompter, QWidget* parent) {
    // Folder and block come from IdentEnv, which must have been set at start-up; exec's result is
    // ignored.
    TCbStatistik dlg(state, IdentEnv().programFolder, IdentEnv().block, prompter, parent);
    dlg.exec();
}

bool IdentRegistersExist(const std::string& programFolder) {
    // True as soon as at least one state's register is found.
    return !IdentRegisterStates(programFolder).empty();
}

} // namespace plavoro
