#pragma once
// The program's help window, our stand-in for the system's help viewer: local
// HTML help documents with their pictures, back and forward, and a search in
// the page. It needs no browser; addresses outside the installation are handed
// on through `openExternal`.
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QTextBrowser;

namespace plavoro {

class THelpWindow : public QWidget {
    Q_OBJECT
public:
    // The one help window, created at its first use.
    static THelpWindow* Instance();
    // The help window when it exists, else nullptr.
    static THelpWindow* Existing();

    // Shows a local HTML document at an anchor (empty: its top) and brings the
    // window to the front; false when the file cannot be read.
    bool ShowDocument(const QString& file, const QString& anchor = QString());
    // Looks for `text` in the page from the cursor on (backward: before it),
    // wrapping around once; selects and shows the hit.
    bool FindInPage(const QString& text, bool backward = false);

    QTextBrowser* browser() const { return browser_; }
    // The anchor shown now (the fragment of the current address).
    QString currentAnchor() const;
    QString currentFile() const;

    // Opens addresses that are no local document (web pages, mail); set by the
    // program, which reports there when nothing could open them.
    std::function<void(const QUrl&)> openExternal;

private:
    THelpWindow();
    void followLink(const QUrl& link);
    void attachToModalWindow();
    void updateTitle();

    QTextBrowser* browser_ = nullptr;
    QLineEdit* search_ = nullptr;
    QLabel* findStatus_ = nullptr;
    QAction* back_ = nullptr;
    QAction* forward_ = nullptr;
};

} // namespace plavoro
