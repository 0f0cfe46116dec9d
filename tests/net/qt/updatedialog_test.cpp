// The update dialog against a local update server, the start of the update
// program, and the main window's mail and update commands.
#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "common/testutil.h"
#include "integration/pyserver.h"
#include "net/ui/maildialog.h"
#include "net/ui/updatedialog.h"
#include "shell/ui/mainform.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

using namespace plavoro;

namespace {

// Looks up a child by object name and ends the whole run with qFatal when it is missing, so a
// renamed widget fails at once instead of being dereferenced as null.
template <class W> W* Find(QWidget* parent, const char* name) {
    W* w = parent->findChild<W*>(QString::fromLatin1(name));
    if (!w)
        qFatal("no widget %s", name);
    return w;
}

// Pads the name with spaces, or cuts it, to 17 characters and appends the size field "00001000".
// For example, "PlavUpd190101.exe" is exactly 17 long, so the record is 25 characters.
std::string Rec(const std::string& name) {
    std::string n = name;
    n.resize(17, ' ');
    return n + "00001000";
}

// Writes the answer into a temporary folder and starts http_server.py to serve it, logging into
// the same folder. Members are built in declaration order, so dir_ exists before answer_ writes
// into it and before server_ gets both paths.
class UpdateServer {
public:
    explicit UpdateServer(const std::string& answer)
        : answer_(dir_.write("answer", answer)),
          server_("http_server.py", {"--log", QString::fromStdString(dir_.file("log")), "--answer",
                                     QString::fromStdString(answer_)}) {}
    int port() const { return server_.port(); }

private:
    test::TempDir dir_;
    std::string answer_;
    test::PythonServer server_;
};

// Points the check at loopback with a 5 s timeout. lastUpdate is the level the answer's names are
// compared with, so a record with the same name is not newer.
UpdateCheckInput Input(int port) {
    UpdateCheckInput in;
    in.target.host = "127.0.0.1";
    in.target.port = std::to_string(port);
    in.target.timeoutMs = 5000;
    in.lastUpdate = "PlavUpd181002.exe";
    return in;
}

} // namespace

class UpdateDialogTest : public QObject {
    Q_OBJECT
private slots:
    // Each case opens the dialog, which starts its check when shown, and waits for checkDone. The
    // three cases are two newer records, one record equal to lastUpdate, and a closed port. After
    // the check the labels, the counter text and the update button must match the row, and the ok
    // button must stay enabled with the text "A&bbrechen".
    void marksAndButtons() {
        // Both names are later than lastUpdate, so updanz shows "(2)".
        UpdateServer newer("<<<<<\n" + Rec("PlavUpd190101.exe") + Rec("PlavUpd190202.exe") +
                           ">>>>>>");
        // The only record equals lastUpdate, so nothing is newer.
        UpdateServer none("<<<<<\n" + Rec("PlavUpd181002.exe") + ">>>>>>");
        // server: which server label shows. updates: which update label shows and whether update
        // is the default button. start: update is enabled. question: keineverbindung shows. count:
        // the text of updanz.
        const struct {
            const char* what;
            int port;
            bool server, updates, start, question;
            const char* count;
        } cases[] = {
            {"two newer", newer.port(), true, true, true, false, "(2)"},
            {"nothing newer", none.port(), true, false, false, false, ""},
            {"no server", test::ClosedPort(), false, false, true, true, ""},
        };
        for (const auto& c : cases) {
            TCbCheckUpdate dlg(Input(c.port));
            dlg.setDelays(0, 0);
            dlg.show();
            QCOMPARE(dlg.windowTitle(), "Plavoro aktualisieren ...");
            // Before the check ends, the update button is disabled even in cases where it ends
            // enabled.
            QVERIFY(!Find<QPushButton>(&dlg, "update")->isEnabled());
            // qWaitFor runs the event loop, so the server's reply is handled, until checkDone
            // holds or 20 s pass.
            QVERIFY(QTest::qWaitFor([&] { return dlg.checkDone(); }, 20000));
            QCOMPARE(Find<QLabel>(&dlg, "serverok")->isVisible(), c.server);
            QCOMPARE(Find<QLabel>(&dlg, "serverfehler")->isVisible(), !c.server);
            QCOMPARE(Find<QLabel>(&dlg, "updok")->isVisible(), c.updates);
            QCOMPARE(Find<QLabel>(&dlg, "updfehler")->isVisible(), !c.updates);
            QCOMPARE(Find<QLabel>(&dlg, "updanz")->text(), QString::fromLatin1(c.count));
            auto* start = Find<QPushButton>(&dlg, "update");
            QCOMPARE(start->isEnabled(), c.start);
            // The default follows updates, not start: without a server the button is enabled but
            // not the default.
            QCOMPARE(start->isDefault(), c.updates);
            QCOMPARE(Find<QLabel>(&dlg, "keineverbindung")->isVisible(), c.question);
            QVERIFY(Find<QLabel>(&dlg, "bittewarten")->isHidden());
            QVERIFY(Find<QPushButton>(&dlg, "ok")->isEnabled());
            QCOMPARE(Find<QPushButton>(&dlg, "ok")->text(), "A&bbrechen");
            // Clicking update accepts the dialog. With nothing newer the button is disabled, so no
            // click is made.
            if (c.start) {
                start->click();
                QCOMPARE(dlg.result(), int(QDialog::Accepted));
            }
        }
    }

    // StartUpdateProgram first asks kMsgUpdateMustEnd. On Yes it calls closeProject. Only if that
    // returns true does it start PLAVOROUPDATE.EXE from the folder and call quit. The rows cover a
    // declined question, a project that refuses to close, and a start.
    void startingTheUpdateProgram() {
        test::TempDir prog;
        const std::string marker = prog.file("gestartet.txt");
        // The update program: notes its arguments and where it ran.
        const std::string exe = prog.write("PLAVOROUPDATE.EXE",
                                           "#!/bin/sh\necho \"$1|$2|$(pwd)\" > '" + marker + "'\n");
        ::chmod(exe.c_str(), 0755);
        // The folder is passed with a trailing "/".
        const std::string folder = prog.path() + "/";
        const struct {
            const char* what;
            Answer answer;
            bool closes; // the project close is accepted
            bool started;
        } cases[] = {{"declined", Answer::No, true, false},
                     {"project stays open", Answer::Yes, false, false},
                     {"started", Answer::Yes, true, true}};
        for (const auto& c : cases) {
            FixedPrompter p(c.answer);
            int closed = 0, quit = 0;
            UpdateProgramHooks hooks;
            hooks.closeProject = [&] {
                ++closed;
                return c.closes;
            };
            hooks.quit = [&] { ++quit; };
            QCOMPARE(StartUpdateProgram(folder, p, hooks), c.started);
            QCOMPARE(p.asked[0].text, std::string(kMsgUpdateMustEnd));
            QCOMPARE(p.asked[0].caption, std::string("Hinweis"));
            // closeProject runs only after a Yes, so the declined row leaves closed at 0.
            QCOMPARE(closed, c.answer == Answer::Yes ? 1 : 0);
            QCOMPARE(quit, c.started ? 1 : 0);
        }
        // The script runs as a separate process, so the marker is polled. Only the last row starts
        // it. It must have received the folder without the slash as $1 and "/s" as $2, and it must
        // have run in that folder.
        QVERIFY(QTest::qWaitFor([&] { return !test::ReadAll(marker).empty(); }, 10000));
        QCOMPARE(QString::fromStdString(test::ReadAll(marker)),
                 QString::fromStdString(prog.path() + "|/s|" + prog.path() + "\n"));

        // Without the update program: the message, and the program goes on.
        test::TempDir empty;
        FixedPrompter p(Answer::Yes);
        int quit = 0;
        UpdateProgramHooks hooks;
        hooks.quit = [&] { ++quit; };
        // The empty folder has no update program, so the start fails, the last message is
        // kMsgUpdateStartFailed and quit is not called.
        QVERIFY(!StartUpdateProgram(empty.path() + "/", p, hooks));
        QCOMPARE(p.asked.back().text, std::string(kMsgUpdateStartFailed));
        QCOMPARE(quit, 0);
    }

    // The command state follows what lies in programFolder and the settings when the window is
    // built. Without the update program actAktualisieren is disabled and its text names the file.
    // Without a sender and a mail server actMailSenden only warns.
    void mainWindowCommands() {
        test::TempDir home;
        AppState app;
        app.programFolder = home.path() + "/";
        SettingsStore store(app.programFolder, "PC", "U");
        FixedPrompter p;
        {
            // The first window is destroyed at the end of this block, so the window below is built
            // from the changed folder and settings.
            TCbMainForm w(app, store, p);
            QAction* upd = w.command("actAktualisieren");
            QVERIFY(!upd->isEnabled());
            QCOMPARE(upd->text(),
                     "PLAVOROUPDATE.EXE nicht vorhanden installieren Sie Plavoro neu !");
            QVERIFY(w.command("actMailSenden")->isEnabled());
            QVERIFY(!w.command("actMailProjekt")->isEnabled()); // needs a project
            QVERIFY(!w.command("actMailFormular")->isEnabled());
            // Mail without sender and server: the warning, no dialog.
            w.command("actMailSenden")->trigger();
            // Exactly one message is asked, the warning, and it comes through the prompter.
            QCOMPARE(p.asked.size(), size_t(1));
            QCOMPARE(p.asked[0].text, std::string(kMsgMailNotConfigured));
        }
        // The file is empty and spelled in lower case, yet the command becomes enabled.
        home.write("plavoroupdate.exe", "");
        store.Set(Key::INTERNET_EMAIL, "a@b.de");
        store.Set(Key::INTERNET_MAILSERVER, "127.0.0.1:25");
        TCbMainForm w(app, store, p);
        QVERIFY(w.command("actAktualisieren")->isEnabled());
        QCOMPARE(w.command("actAktualisieren")->text(), "&Plavoro aktualisieren");
        // The mail command opens the mail dialog for a plain message.
        bool seen = false;
        // trigger opens a modal dialog that blocks in its own event loop. The timer fires inside
        // that loop, records the dialog's title and closes it so that trigger returns. Without it
        // the test would hang.
        QTimer::singleShot(100, [&] {
            auto* dlg = qobject_cast<TcbMail*>(QApplication::activeModalWidget());
            seen = dlg && dlg->windowTitle() == "E-Mail senden";
            if (dlg)
                dlg->close();
        });
        w.command("actMailSenden")->trigger();
        QVERIFY(seen);
    }

    // The settings point the check at the loopback server. With PLUPDATE_AUTOUPDATE on, showing
    // the window leads to kMsgUpdatesFound; with it off, that message must not appear within 2 s.
    void automaticCheckAtFirstActivation() {
        UpdateServer newer("<<<<<\n" + Rec("PlavUpd190101.exe") + ">>>>>>");
        for (bool automatic : {true, false}) {
            test::TempDir home;
            AppState app;
            app.programFolder = home.path() + "/";
            SettingsStore store(app.programFolder, "PC", "U");
            store.Set(Key::INTERNET_UPDATE, "127.0.0.1");
            store.Set(Key::INTERNET_HTTPPORT, std::to_string(newer.port()));
            store.Set(Key::OPTION_SPLASH, "FALSE");
            store.SetFlag(Key::PLUPDATE_AUTOUPDATE, automatic);
            // Answers No, so finding updates leads to no further step.
            FixedPrompter p(Answer::No);
            TCbMainForm w(app, store, p);
            w.show();
            // Scans every asked message, because other messages may come before this one.
            auto asked = [&] {
                for (const Message& m : p.asked)
                    if (m.text == kMsgUpdatesFound)
                        return true;
                return false;
            };
            // Written at the start: the level the update program compares with.
            QCOMPARE(QString::fromStdString(store.Get(Key::PLUPDATE_LASTUPDATE)),
                     "PlavUpd181002.exe");
            // qWaitFor reports whether the condition came true in time, so the shorter wait for
            // the off case is enough to show that nothing is asked.
            QCOMPARE(QTest::qWaitFor(asked, automatic ? 15000 : 2000), automatic);
        }
    }
};

QTEST_MAIN(UpdateDialogTest)
#include "updatedialog_test.moc"
