/*
 * Builds a single, reused top-level help viewer: a toolbar with history, top-of-page and find
 * controls above a QTextBrowser that shows local HTML files. Instance creates the window on first
 * use and keeps it in a QPointer, so a destroyed window is rebuilt on the next call. Link clicks
 * go to followLink, which keeps local pages in the window and hands other addresses to
 * openExternal. ShowDocument first re-parents the window under any open modal dialog, then loads
 * or scrolls the page and brings the window forward.
 */
#include "platform/ui/helpwindow.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <QVBoxLayout>

namespace plavoro {

namespace {

// A function-local static creates the pointer on first use; the QPointer turns null once the
// window is destroyed.
QPointer<THelpWindow>& Slot() {
    static QPointer<THelpWindow> w;
    return w;
}

bool IsLocalDocument(const QUrl& url) {
    // Addresses without a scheme count as local, and so do Qt resource addresses.
    return url.isLocalFile() || url.scheme().isEmpty() || url.scheme() == QLatin1String("qrc");
}

} // namespace

THelpWindow* THelpWindow::Instance() {
    if (!Slot())
        Slot() = new THelpWindow;
    return Slot();
}

THelpWindow* THelpWindow::Existing() {
    return Slot();
}

THelpWindow::THelpWindow() : QWidget(nullptr, Qt::Window) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Plavoro-Hilfe"));
    // Closing only hides the window, so its history and position are still there on the next call.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("HelpToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    back_ = bar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("Zurück"));
    back_->setObjectName(QStringLiteral("HelpBack"));
    back_->setShortcut(QKeySequence::Back);
    forward_ =
        bar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), QStringLiteral("Vor"));
    forward_->setObjectName(QStringLiteral("HelpForward"));
    forward_->setShortcut(QKeySequence::Forward);
    QAction* home = bar->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon),
                                   QStringLiteral("Seitenanfang"));
    home->setObjectName(QStringLiteral("HelpTop"));
    bar->addSeparator();

    auto* searchLabel = new QLabel(QStringLiteral("Suchen:"), bar);
    bar->addWidget(searchLabel);
    search_ = new QLineEdit(bar);
    search_->setObjectName(QStringLiteral("HelpSearch"));
    search_->setPlaceholderText(QStringLiteral("Text auf dieser Seite"));
    search_->setClearButtonEnabled(true);
    search_->setMaximumWidth(260);
    searchLabel->setBuddy(search_);
    bar->addWidget(search_);
    QAction* next = bar->addAction(QStringLiteral("Weiter"));
    next->setObjectName(QStringLiteral("HelpFindNext"));
    next->setShortcut(QKeySequence::FindNext);
    QAction* prev = bar->addAction(QStringLiteral("Zurück suchen"));
    prev->setObjectName(QStringLiteral("HelpFindPrevious"));
    prev->setShortcut(QKeySequence::FindPrevious);
    findStatus_ = new QLabel(bar);
    findStatus_->setObjectName(QStringLiteral("HelpFindStatus"));
    bar->addWidget(findStatus_);

    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("HelpBrowser"));
    // Links are followed here, so web addresses can go to the browser and a
    // failure can be reported.
    browser_->setOpenLinks(false);
    browser_->setOpenExternalLinks(false);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(bar);
    lay->addWidget(browser_);

    // Both start disabled; the browser's availability signals enable them once there is history.
    back_->setEnabled(false);
    forward_->setEnabled(false);
    connect(back_, &QAction::triggered, browser_, &QTextBrowser::backward);
    connect(forward_, &QAction::triggered, browser_, &QTextBrowser::forward);
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QAction::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QAction::setEnabled);
    // Drops the anchor so the page is shown from its start. The scroll is forced as well, in case
    // the address did not change.
    connect(home, &QAction::triggered, this, [this] {
        QUrl top = browser_->source();
        top.setFragment(QString());
        browser_->setSource(top);
        browser_->verticalScrollBar()->setValue(0);
    });
    connect(browser_, &QTextBrowser::anchorClicked, this, &THelpWindow::followLink);
    connect(browser_, &QTextBrowser::sourceChanged, this, [this] { updateTitle(); });
    connect(search_, &QLineEdit::returnPressed, this, [this] { FindInPage(search_->text()); });
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& t) {
        // Searching while typing starts again at the top of the page's hit.
        QTextCursor c = browser_->textCursor();
        // Collapses the current hit to its start, so the next search extends the same spot: after
        // "a" was found, "ab" is looked for from there, not after it.
        c.setPosition(c.selectionStart());
        browser_->setTextCursor(c);
        FindInPage(t);
    });
    connect(next, &QAction::triggered, this, [this] { FindInPage(search_->text()); });
    connect(prev, &QAction::triggered, this, [this] { FindInPage(search_->text(), true); });
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        search_->setFocus();
        search_->selectAll();
    });

    QSize size(820, 720);
    // The window takes at most 90 % of the primary screen in each direction; a 1024x768 area, for
    // example, limits the height to 691.
    if (QScreen* s = QGuiApplication::primaryScreen())
        size = size.boundedTo(s->availableSize() * 9 / 10);
    resize(size);
}

QString THelpWindow::currentAnchor() const {
    return browser_->source().fragment();
}

QString THelpWindow::currentFile() const {
    return browser_->source().toLocalFile();
}

bool THelpWindow::ShowDocument(const QString& file, const QString& anchor) {
    QFileInfo fi(file);
    if (!fi.isFile() || !fi.isReadable())
        return false;
    QUrl url = QUrl::fromLocalFile(fi.absoluteFilePath());
    if (!anchor.isEmpty())
        url.setFragment(anchor);
    attachToModalWindow();
    // When the same page and anchor are already shown, the view only scrolls to the anchor again.
    if (browser_->source() == url && !anchor.isEmpty())
        browser_->scrollToAnchor(anchor);
    else
        browser_->setSource(url);
    // Without an anchor the view is forced to the top, even when the same file was already open
    // further down.
    if (anchor.isEmpty())
        browser_->verticalScrollBar()->setValue(0);
    findStatus_->clear();
    show();
    raise();
    activateWindow();
    return true;
}

// Works through the browser's cursor. Each hit is selected, so the next call continues after it,
// or before it when searching backward.
bool THelpWindow::FindInPage(const QString& text, bool backward) {
    findStatus_->clear();
    if (text.isEmpty())
        return false;
    const QTextDocument::FindFlags flags =
        backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    if (browser_->find(text, flags))
        return true;
    // Once around: from the other end of the page.
    QTextCursor c = browser_->textCursor();
    c.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
    browser_->setTextCursor(c);
    if (browser_->find(text, flags))
        return true;
    findStatus_->setText(QStringLiteral("  nicht gefunden"));
    return false;
}

void THelpWindow::followLink(const QUrl& link) {
    // Relative links are resolved against the page shown, so "b.html#x" clicked on /help/a.html
    // becomes /help/b.html#x.
    const QUrl url = browser_->source().resolved(link);
    const bool html = url.path().endsWith(QLatin1String(".html"), Qt::CaseInsensitive) ||
                      url.path().endsWith(QLatin1String(".htm"), Qt::CaseInsensitive);
    // Non-local addresses, and local files that are neither HTML nor the current page, go to
    // openExternal. Without that callback the click does nothing.
    if (IsLocalDocument(url) && (html || url.path() == browser_->source().path())) {
        if (url.path() == browser_->source().path() && !url.fragment().isEmpty()) {
            // Within the page: keep the step in the history as a new address.
            browser_->setSource(url);
            // Scrolling afterwards makes sure the new anchor is reached.
            browser_->scrollToAnchor(url.fragment());
        } else {
            browser_->setSource(url);
        }
        return;
    }
    if (openExternal)
        openExternal(url);
}

void THelpWindow::attachToModalWindow() {
    // A window of its own is blocked while a modal dialog (the form view) is
    // open; as that dialog's child window it stays usable beside it.
    QWidget* owner = QApplication::activeModalWidget();
    // A null owner for a window that still has a parent makes the window top-level again.
    if (owner == this || owner == parentWidget())
        return;
    const QRect g = geometry();
    const bool wasVisible = isVisible();
    // setParent hides the widget, so ShowDocument shows it again afterwards. The saved geometry
    // keeps the window where it was.
    setParent(owner, Qt::Window);
    if (wasVisible)
        setGeometry(g);
}

void THelpWindow::updateTitle() {
    const QString title = browser_->documentTitle();
    setWindowTitle(title.isEmpty() ? QStringLiteral("Plavoro-Hilfe")
                                   : title + QStringLiteral(" - Plavoro-Hilfe"));
}

} // namespace plavoro
