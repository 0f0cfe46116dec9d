#pragma once
// Message boxes for the questions of the core (see appcore/prompt.h), wrapped in
// the application-title pair so the task bar shows the box's caption.
#include "appcore/prompt.h"

#include <QFont>
#include <QString>

#include <optional>

class QWidget;

namespace plavoro {

class QtPrompter : public Prompter {
public:
    explicit QtPrompter(QWidget* parent = nullptr) : parent_(parent) {}
    Answer Ask(const Message& m) override;
    std::optional<std::string> AskSecret(const std::string& caption,
                                         const std::string& text) override;
    void setParent(QWidget* p) { parent_ = p; }
    // The window a message box is parented to now.
    QWidget* Owner() const;

private:
    QWidget* parent_;
};

// The application title: the text the task bar shows for the program.
void SaveAndSetAppTitle(const QString& title);

// The program's font dialog ("Schriftart", object name "FontDialog") started
// on `current`; the chosen font, or nullopt when the user cancels.
std::optional<QFont> AskFont(const QFont& current, QWidget* parent);
void RestoreAppTitle();
QString AppTitle();
void SetAppTitle(const QString& title);

} // namespace plavoro
