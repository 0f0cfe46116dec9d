/*
 * Runs the form remark dialog. The constructor builds a label and a length-limited edit, fills the
 * edit from the CP1252 remark, and adds OK and Abbrechen buttons. RunTCbBem shows the dialog
 * modally and puts the dialog's title on the application while it is open. It returns the edited
 * text, converted back to CP1252, only when the user confirms.
 */
#include "formview/ui/tcbbem.h"

#include "appcore/ui/msgbox.h"
#include "platform/cp1252.h"
#include "project/projectview.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace plavoro {

TCbBem::TCbBem(const std::string& remark, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TCbBem"));
    setWindowTitle(QStringLiteral("Formularbemerkung"));
    auto* lay = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Bemerkung zum Formular:"), this);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("Bemerkung"));
    // Both this limit and the cut in remark() use kFormRemarkInputMax, so typing and the returned
    // remark are bounded by the same number.
    edit_->setMaxLength(kFormRemarkInputMax);
    edit_->setText(FromCp1252(remark));
    edit_->setMinimumWidth(320);
    label->setBuddy(edit_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKBtn"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelBtn"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(label);
    lay->addWidget(edit_);
    lay->addWidget(buttons);
}

std::string TCbBem::remark() const {
    // The cut is applied after conversion, so the returned string never has more than
    // kFormRemarkInputMax bytes, whatever the conversion produced.
    return ToCp1252(edit_->text()).substr(0, kFormRemarkInputMax);
}

std::optional<std::string> RunTCbBem(const std::string& remark, QWidget* parent) {
    TCbBem dlg(remark, parent);
    SaveAndSetAppTitle(dlg.windowTitle());
    int r = dlg.exec();
    // The title is restored as soon as exec returns, on OK and on Cancel alike.
    RestoreAppTitle();
    if (r != QDialog::Accepted)
        return std::nullopt;
    return dlg.remark();
}

} // namespace plavoro
