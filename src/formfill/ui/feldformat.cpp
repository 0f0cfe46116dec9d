/*
 * Dialog for editing a number field's format picture: one line edit seeded with the CP1252
 * picture, an OK button and a cancel button. RunFeldFormat shows it modally with the application
 * title switched for the duration, and returns the edited text converted back to CP1252 only when
 * OK was pressed.
 */
#include "formfill/ui/feldformat.h"

#include "appcore/ui/msgbox.h"
#include "platform/cp1252.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace plavoro {

TCbFeldFormat::TCbFeldFormat(const std::string& fieldName, const std::string& picture,
                             QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TCbFeldFormat"));
    // The non-ASCII letter goes through FromCp1252 like the field name, so the title is decoded
    // the same way as model text.
    setWindowTitle(QStringLiteral("Feldformat ...  f") + FromCp1252("\xFC") + QStringLiteral("r ") +
                   FromCp1252(fieldName));
    format_ = new QLineEdit(FromCp1252(picture), this);
    format_->setObjectName(QStringLiteral("format"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OK"));
    // As the default button, Enter in the line edit accepts the dialog.
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Abbruch"), this);
    cancel->setObjectName(QStringLiteral("Abbruch"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(format_);
    lay->addLayout(buttons);
}

std::string TCbFeldFormat::picture() const {
    return ToCp1252(format_->text());
}

std::optional<std::string> RunFeldFormat(const std::string& fieldName, const std::string& picture,
                                         QWidget* parent) {
    TCbFeldFormat dlg(fieldName, picture, parent);
    // The title is restored after exec whatever the outcome, so OK and cancel both put it back.
    SaveAndSetAppTitle(dlg.windowTitle());
    int r = dlg.exec();
    RestoreAppTitle();
    if (r != QDialog::Accepted)
        return std::nullopt;
    // The text is read after exec while dlg still exists; a rejected dialog returns nothing even
    // if the text was edited.
    return dlg.picture();
}

} // namespace plavoro
