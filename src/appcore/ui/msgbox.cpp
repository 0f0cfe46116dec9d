/*
 * Shows the core's questions as Qt dialogs and keeps an application title around each one. Every
 * dialog here saves the current title, sets its own caption as the title, runs modally with exec,
 * then restores the saved title. There is a single saved slot, so these pairs do not nest: a
 * second save overwrites the first. Captions and texts arrive as CP1252 and are converted before
 * display. The owner window is chosen when a box opens.
 */
#include "appcore/ui/msgbox.h"

#include "platform/cp1252.h"

#include <QApplication>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace plavoro {

namespace {
QString g_title;
QString g_keptTitle;
} // namespace

QString AppTitle() {
    return g_title;
}

void SetAppTitle(const QString& title) {
    // Window titles are what a Linux task bar shows; the program title is kept for
    // the windows that show it (the main window's caption).
    g_title = title;
}

std::optional<QFont> AskFont(const QFont& current, QWidget* parent) {
    QFontDialog dlg(current, parent);
    dlg.setObjectName(QStringLiteral("FontDialog"));
    // Forces Qt's own widget dialog instead of the platform's native one.
    dlg.setOption(QFontDialog::DontUseNativeDialog);
    dlg.setWindowTitle(QStringLiteral("Schriftart"));
    SaveAndSetAppTitle(dlg.windowTitle());
    const int r = dlg.exec();
    RestoreAppTitle();
    if (r != QDialog::Accepted)
        return std::nullopt;
    return dlg.selectedFont();
}

void SaveAndSetAppTitle(const QString& title) {
    g_keptTitle = g_title;
    SetAppTitle(title);
}

void RestoreAppTitle() {
    SetAppTitle(g_keptTitle);
}

// Prefers the modal dialog in front, then a visible active window that is not a popup, and
// otherwise falls back to parent_, which may be null.
QWidget* QtPrompter::Owner() const {
    // The box belongs to the window the user works in (a form view or a
    // dialog in front of the main window), so it comes up in front of it.
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    QWidget* active = QApplication::activeWindow();
    if (active && active->windowType() != Qt::Popup && active->isVisible())
        return active;
    return parent_;
}

std::optional<std::string> QtPrompter::AskSecret(const std::string& caption,
                                                 const std::string& text) {
    QInputDialog box(Owner());
    box.setObjectName(QStringLiteral("SecretBox"));
    box.setWindowTitle(FromCp1252(caption));
    box.setLabelText(FromCp1252(text));
    // Password echo hides the typed secret. The result comes back through toStdString, which
    // yields UTF-8 rather than CP1252.
    box.setTextEchoMode(QLineEdit::Password);
    box.setCancelButtonText(QStringLiteral("Abbrechen"));
    SaveAndSetAppTitle(box.windowTitle());
    const int r = box.exec();
    RestoreAppTitle();
    if (r != QDialog::Accepted)
        return std::nullopt;
    return box.textValue().toStdString();
}

Answer QtPrompter::Ask(const Message& m) {
    QMessageBox box(Owner());
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setWindowTitle(FromCp1252(m.caption));
    box.setText(FromCp1252(m.text));
    switch (m.icon) {
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Icon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case Icon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case Icon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case Icon::None:
        break;
    }
    switch (m.buttons) {
    case Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case Buttons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case Buttons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case Buttons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    }
    // button() returns null for buttons outside the chosen set, so only the buttons that are
    // present get German labels.
    if (auto* b = box.button(QMessageBox::Yes))
        b->setText(QStringLiteral("&Ja"));
    if (auto* b = box.button(QMessageBox::No))
        b->setText(QStringLiteral("&Nein"));
    if (auto* b = box.button(QMessageBox::Cancel))
        b->setText(QStringLiteral("Abbrechen"));
    SaveAndSetAppTitle(box.windowTitle());
    int r = box.exec();
    RestoreAppTitle();
    switch (r) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    // Every other result, including the Ok button or a box closed without a button, falls back by
    // button set: No for YesNo, Ok for Ok, Cancel for the others.
    default:
        return m.buttons == Buttons::YesNo
                   ? Answer::No
                   : (m.buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel);
    }
}

} // namespace plavoro
