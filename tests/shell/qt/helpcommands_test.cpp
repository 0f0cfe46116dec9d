// The help commands of the main window as a user meets them on a machine
// without a browser: the handbook opens in the help window; a web page that
// nothing can open, or a missing help file, is said in a German message.
#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "common/mainwindow_home.h"
#include "common/nobrowser.h"
#include "common/qtutil.h"
#include "common/testutil.h"
#include "platform/cp1252.h"
#include "platform/fsutil.h"
#include "platform/ui/helpwindow.h"
#include "project/projectops.h"
#include "project/projekt.h"
#include "shell/ui/mainform.h"

#include <QAction>
#include <QFileInfo>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>

#include <sys/stat.h>

using namespace plavoro;

namespace {

// The environment saves automatically; WriteHandbook installs the smallest handbook the commands
// need, a PLAVORO.html with the anchor "inhalt" and an ErsteSchritte.html.
struct Env : test::MainWindowHome {
    Env() : MainWindowHome(Options().AutoSave(true)) {}
    void WriteHandbook() {
        home.write("HILFE/PLAVORO.html", "<html><body><p>Vorwort</p>"
                                         "<h1><a name=\"inhalt\"></a>Inhalt</h1></body></html>");
        home.write("HILFE/ErsteSchritte.html", "<html><body><h1>Erste Schritte</h1></body></html>");
    }
};

// Returns "file#anchor" of the visible help window, with an empty anchor giving "PLAVORO.html#",
// or an empty string when no window exists or it is hidden.
QString Shown() {
    THelpWindow* w = THelpWindow::Existing();
    if (!w || !w->isVisible())
        return QString();
    return QFileInfo(w->currentFile()).fileName() + "#" + w->currentAnchor();
}

} // namespace

class HelpCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        // The help window is shared across tests, so hiding it keeps a window left open by one
        // test from counting as shown in the next.
        if (THelpWindow* w = THelpWindow::Existing())
            w->hide();
    }

    void handbookOpensInTheHelpWindow_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("shown");
        // Inhalt and F1 open the handbook at its contents anchor; Handbuch and Erste Schritte open
        // their pages at the top.
        QTest::newRow("Inhalt") << "actInhalt"
                                << "PLAVORO.html#inhalt";
        QTest::newRow("F1") << "Hilfe"
                            << "PLAVORO.html#inhalt";
        QTest::newRow("Handbuch") << "actHandbuch"
                                  << "PLAVORO.html#";
        QTest::newRow("Erste Schritte") << "actErsteSchritte"
                                        << "ErsteSchritte.html#";
    }
    void handbookOpensInTheHelpWindow() {
        QFETCH(QString, command);
        QFETCH(QString, shown);
        Env env;
        env.WriteHandbook();
        // No browser opener is present, so the handbook must still open without one.
        test::NoBrowser none(false);
        FixedPrompter prompter;
        TCbMainForm w(App(), env.store, prompter);
        // The command works with no project open.
        QVERIFY(w.command(command)->isEnabled()); // no project needed
        w.command(command)->trigger();
        QCOMPARE(Shown(), shown);
        // Opening the handbook must not raise any message.
        QVERIFY(prompter.asked.empty());
    }

    void missingHandbookIsSaid() {
        Env env;
        FixedPrompter prompter;
        // No handbook is written, so each of the four commands must report the missing file.
        TCbMainForm w(App(), env.store, prompter);
        for (const char* c : {"actInhalt", "actHandbuch", "actErsteSchritte", "Hilfe"})
            w.command(QString::fromLatin1(c))->trigger();
        QCOMPARE(prompter.asked.size(), size_t(4));
        // Texts arrive in CP1252 and are converted before comparing; the first and third messages
        // name the .HLP file of their page under the program folder.
        QCOMPARE(FromCp1252(prompter.asked[0].text),
                 QStringLiteral("Die Hilfedatei %1HILFE/PLAVORO.HLP ist nicht vorhanden.")
                     .arg(QString::fromStdString(App().programFolder)));
        QCOMPARE(FromCp1252(prompter.asked[2].text),
                 QStringLiteral("Die Hilfedatei %1HILFE/ErsteSchritte.HLP ist nicht vorhanden.")
                     .arg(QString::fromStdString(App().programFolder)));
        QVERIFY(Shown().isEmpty());
    }

    void webPagesWithoutBrowserAreSaid_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("openerPresent");
        QTest::addColumn<QString>("page");
        // Each web command is tried once with an opener that fails and once with no opener at all;
        // both must give the same message.
        for (bool present : {true, false}) {
            const char* how = present ? "opener fails" : "no opener";
            QTest::addRow("BauGB, %s", how)
                << "actBauGB" << present << "http://hilfe.example/baugb";
            QTest::addRow("BauNVO, %s", how)
                << "actBauNVO" << present << "http://hilfe.example/baunvo";
            QTest::addRow("Anfrage, %s", how)
                << "actAnfrage" << present << "http://hilfe.example/kontakt";
            QTest::addRow("Hinweise, %s", how)
                << "actHinweise" << present << "http://hilfe.example/hinweise-BAY";
        }
    }
    void webPagesWithoutBrowserAreSaid() {
        QFETCH(QString, command);
        QFETCH(bool, openerPresent);
        QFETCH(QString, page);
        Env env;
        test::NoBrowser none(openerPresent);
        // The host comes from the environment and is removed right after the trigger, so it cannot
        // reach later tests.
        qputenv("PLAVORO_WEBHOST", "hilfe.example");
        FixedPrompter prompter;
        TCbMainForm w(App(), env.store, prompter);
        env.NewProject(w, "Hilfe");
        w.command(command)->trigger();
        qunsetenv("PLAVORO_WEBHOST");
        // The failure can be reported only after the event loop runs, so the count is polled
        // rather than checked at once.
        QTRY_COMPARE(prompter.asked.size(), size_t(1));
        QCOMPARE(prompter.asked[0].caption, std::string(kCaptionAttention));
        QCOMPARE(FromCp1252(prompter.asked[0].text),
                 QStringLiteral("Die Seite %1 konnte nicht geöffnet werden.\n\nEs ist kein Browser "
                                "oder Anzeigeprogramm eingerichtet, das sie öffnen kann.")
                     .arg(page));
    }

    // A web link clicked inside the help window is reported through a message box, not the
    // prompter, and the window keeps its page.
    void aWebLinkInTheHandbookWithoutBrowserIsSaid() {
        Env env;
        env.home.write("HILFE/PLAVORO.html",
                       "<p><a href=\"http://www.example.org/formulare\">Formulare</a></p>");
        test::NoBrowser none(true);
        FixedPrompter prompter;
        TCbMainForm w(App(), env.store, prompter);
        w.command(QStringLiteral("actHandbuch"))->trigger();
        THelpWindow* help = THelpWindow::Existing();
        QVERIFY(help && help->isVisible());
        // The answerer is set up before the click so the box is answered with Ok instead of
        // waiting for a user.
        auto boxes = test::BoxAnswerer::Always(QMessageBox::Ok);
        emit help->browser()->anchorClicked(
            QUrl(QStringLiteral("http://www.example.org/formulare")));
        QTRY_COMPARE(boxes->seen().size(), 1);
        QCOMPARE(boxes->seen()[0].caption, QStringLiteral("A C H T U N G !"));
        QVERIFY(boxes->seen()[0].text.startsWith(
            QStringLiteral("Die Seite http://www.example.org/formulare konnte nicht geöffnet")));
        // The help window stays where it was.
        QCOMPARE(QFileInfo(help->currentFile()).fileName(), QStringLiteral("PLAVORO.html"));
    }

    void aBrowserThatOpensTheAddressSaysNothing() {
        // The desktop's opener gets the address as one argument and succeeds.
        Env env;
        test::TempDir bin;
        const std::string seen = bin.path() + "/seen";
        const std::string f =
            bin.write("xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + seen + "'\n");
        ::chmod(f.c_str(), 0755);
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", QByteArray::fromStdString(bin.path()) + ":" + oldPath);
        qputenv("PLAVORO_WEBHOST", "hilfe.example");
        FixedPrompter prompter;
        TCbMainForm w(App(), env.store, prompter);
        w.command(QStringLiteral("actBauGB"))->trigger();
        qunsetenv("PLAVORO_WEBHOST");
        QTRY_VERIFY(QFileInfo::exists(QString::fromStdString(seen)));
        QTRY_COMPARE(test::ReadAll(seen), std::string("http://hilfe.example/baugb"));
        // The short wait lets a late failure message reach the prompter before PATH is restored
        // and the prompter is checked.
        QTest::qWait(200);
        qputenv("PATH", oldPath);
        QVERIFY(prompter.asked.empty());
    }
};

// QTEST_MAIN supplies the test program's entry point, and the moc include after it is needed
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(HelpCommandsTest)
#include "helpcommands_test.moc"
