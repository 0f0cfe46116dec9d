// The help window as a reader uses it: documents with pictures, anchors, links
// within and between pages, back and forward, the search in the page, and
// addresses that leave the installation.
#include "common/testutil.h"
#include "platform/fsname.h"
#include "platform/ui/helpwindow.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QUrl>

using namespace plavoro;
using namespace plavoro::test;

// Every slot drives the one shared THelpWindow::Instance(), so history, the open page and hooks
// carry over from slot to slot. QtTest runs the slots in declaration order.
class HelpWindowTest : public QObject {
    Q_OBJECT

    TempDir dir;
    QString Page(const char* name) { return QtPath(dir.path() + "/" + name); }
    // Looks an action up by object name. findChild gives null if the name is missing, and the
    // slots dereference the result directly.
    static QAction* Act(const char* name) {
        return THelpWindow::Instance()->findChild<QAction*>(QString::fromLatin1(name));
    }
    // Gives the file name without its folder, then '#', then the anchor. With no anchor the text
    // ends in a bare '#', as in webAddressesLeaveTheWindow.
    static QString Shown() {
        return QFileInfo(THelpWindow::Instance()->currentFile()).fileName() + "#" +
               THelpWindow::Instance()->currentAnchor();
    }
    // Emits the browser's link signal directly, as a click would, so no layout or mouse position
    // is needed.
    static void Click(const QString& href) {
        emit THelpWindow::Instance()->browser()->anchorClicked(QUrl(href));
    }

private slots:
    void initTestCase() {
        // Two hundred paragraphs before and after each anchor make the pages tall enough that
        // jumping to an anchor moves the scroll bar.
        std::string filler;
        for (int i = 0; i < 200; ++i)
            filler += "<p>Absatz " + std::to_string(i) + "</p>\n";
        dir.write("a.html", "<html><head><title>Handbuch</title></head><body>"
                            "<h1><a name=\"inhalt\"></a>Inhalt</h1>"
                            "<p><a href=\"#ende\">Zum Ende</a> <a href=\"b.html#mitte\">B</a> "
                            "<a href=\"http://www.example.org/x\">Web</a></p>"
                            "<p><img src=\"bilder/punkt.png\"></p>" +
                                filler + "<h2><a name=\"ende\"></a>Ende mit Suchwort</h2>" +
                                filler + "</body></html>");
        dir.write("b.html", "<html><body>" + filler +
                                "<h2><a name=\"mitte\"></a>Mitte mit Suchwort</h2>" + filler +
                                "</body></html>");
        // A 4 x 4 picture saved under bilder/, so that the relative img source in a.html can be
        // resolved.
        QImage dot(4, 4, QImage::Format_RGB32);
        dot.fill(Qt::red);
        QDir().mkpath(QtPath(dir.path() + "/bilder"));
        QVERIFY(dot.save(Page("bilder/punkt.png")));
    }

    void showsADocumentAtAnAnchorWithItsPictures() {
        THelpWindow* w = THelpWindow::Instance();
        QVERIFY(w->ShowDocument(Page("a.html"), QStringLiteral("ende")));
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("Handbuch - Plavoro-Hilfe"));
        QCOMPARE(Shown(), QStringLiteral("a.html#ende"));
        // Scrolled down to the anchor, not left at the top.
        QVERIFY(w->browser()->verticalScrollBar()->value() > 0);
        // The picture is found beside the document.
        const QVariant img = w->browser()->loadResource(QTextDocument::ImageResource,
                                                        QUrl(QStringLiteral("bilder/punkt.png")));
        QVERIFY(!img.isNull());
        // A file that does not exist makes ShowDocument return false.
        QVERIFY(!w->ShowDocument(Page("fehlt.html")));
    }

    void linksBackAndForward() {
        THelpWindow* w = THelpWindow::Instance();
        QVERIFY(w->ShowDocument(Page("a.html"), QStringLiteral("inhalt")));
        // The link is relative to a.html and adds an entry to the history, which enables Back.
        Click(QStringLiteral("b.html#mitte"));
        QCOMPARE(Shown(), QStringLiteral("b.html#mitte"));
        QVERIFY(Act("HelpBack")->isEnabled());
        Act("HelpBack")->trigger();
        QCOMPARE(Shown(), QStringLiteral("a.html#inhalt"));
        QVERIFY(Act("HelpForward")->isEnabled());
        Act("HelpForward")->trigger();
        QCOMPARE(Shown(), QStringLiteral("b.html#mitte"));
        Act("HelpBack")->trigger();
        // After Back the current file is a.html again, so the in-page link #ende resolves against
        // it.
        Click(QStringLiteral("#ende"));
        QCOMPARE(Shown(), QStringLiteral("a.html#ende"));
        Act("HelpTop")->trigger();
        QCOMPARE(w->browser()->verticalScrollBar()->value(), 0);
    }

    void searchInThePage() {
        THelpWindow* w = THelpWindow::Instance();
        QVERIFY(w->ShowDocument(Page("a.html")));
        auto* search = w->findChild<QLineEdit*>(QStringLiteral("HelpSearch"));
        QVERIFY(search);
        // The text is typed in lower case, yet the selection is 'Suchwort', so the search ignores
        // case. Return starts the search.
        search->setText(QStringLiteral("suchwort"));
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(w->browser()->textCursor().selectedText(), QStringLiteral("Suchwort"));
        QVERIFY(w->browser()->verticalScrollBar()->value() > 0);
        // The only hit again, found by wrapping around.
        const int at = w->browser()->textCursor().position();
        // Find-next from the page's only hit wraps around to the same position and leaves the
        // status label empty.
        Act("HelpFindNext")->trigger();
        QCOMPARE(w->browser()->textCursor().position(), at);
        auto* status = w->findChild<QLabel*>(QStringLiteral("HelpFindStatus"));
        QVERIFY(status->text().isEmpty());
        QVERIFY(!w->FindInPage(QStringLiteral("gibt es nicht")));
        QVERIFY(status->text().contains(QStringLiteral("nicht gefunden")));
    }

    void webAddressesLeaveTheWindow() {
        THelpWindow* w = THelpWindow::Instance();
        QVERIFY(w->ShowDocument(Page("a.html")));
        QList<QUrl> out;
        // The hook captures the local list, so it is cleared again before the list goes out of
        // scope; the shared window outlives this slot.
        w->openExternal = [&](const QUrl& u) { out << u; };
        Click(QStringLiteral("http://www.example.org/x"));
        w->openExternal = nullptr;
        QCOMPARE(out, QList<QUrl>{QUrl(QStringLiteral("http://www.example.org/x"))});
        // The external link neither changed the page nor added an anchor.
        QCOMPARE(Shown(), QStringLiteral("a.html#"));
    }

    void usableBesideAModalDialog() {
        // The form view is modal and blocks every window that is not its own;
        // help opened from it becomes its child window, and opens alone again
        // once the dialog is gone.
        auto* modal = new QDialog;
        modal->setModal(true);
        modal->show();
        // QTRY_COMPARE polls until the dialog has become the active modal widget.
        QTRY_COMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(modal));
        QVERIFY(THelpWindow::Instance()->ShowDocument(Page("b.html")));
        // Opened while the dialog is modal, the help window takes the dialog as its parent yet
        // stays a window of its own.
        QCOMPARE(THelpWindow::Instance()->parentWidget(), static_cast<QWidget*>(modal));
        QVERIFY(THelpWindow::Instance()->isWindow());
        delete modal;
        QVERIFY(THelpWindow::Instance()->ShowDocument(Page("a.html")));
        // With the dialog deleted, showing a page again leaves the window without a parent.
        QCOMPARE(THelpWindow::Instance()->parentWidget(), nullptr);
        QVERIFY(THelpWindow::Instance()->isVisible());
    }
};

// QTEST_MAIN supplies main and the application object that the widgets need.
QTEST_MAIN(HelpWindowTest)
#include "helpwindow_test.moc"
