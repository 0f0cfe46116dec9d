// Two instances of the program on one project folder: the program itself runs
// as a process of its own with the project on its command line, and the main
// window of this test opens the same project as the second workstation would.
#include "appcore/appstate.h"
#include "appcore/settings.h"
#include "appcore/ui/msgbox.h"
#include "catalogue/feldpos.h"
#include "common/formset_fixture.h"
#include "common/qtutil.h"
#include "common/testutil.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "project/projectfile.h"
#include "project/projectlock.h"
#include "project/projectops.h"
#include "project/projekt.h"
#include "shell/gfx/startpicture.h"
#include "shell/ui/mainform.h"

#include <QProcess>
#include <QTest>

#include <unistd.h>

using namespace plavoro;

namespace {

// One installation folder, a config folder for the child process and a separate share folder for
// the project; file is the saved project's path, used for the command line, the lock and
// reloading, and store holds MEIER's settings on BUERO1 for the test's own window.
struct Office {
    test::TempDir home, cfg, share;
    std::string file;
    std::unique_ptr<SettingsStore> store;

    Office() {
        test::WriteFixtureFormSet(home, {"BAY"});
        DrawStartPicture().save(QString::fromStdString(home.path() + "/orv1.bmp"), "BMP");
        // Both users start without the first-start questions and the splash.
        for (const char* user : {"MEIER", "SCHULZ"}) {
            // Settings are written for both users because the child process runs as SCHULZ or
            // MEIER.
            SettingsStore s(home.path() + "/", "BUERO1", user);
            s.Set(Key::INTERNET_CONFIG, "1");
            s.Set(Key::OPTION_SPLASH, "FALSE");
            s.Set(Key::PLUPDATE_AUTOUPDATE, "FALSE");
        }
        store = std::make_unique<SettingsStore>(home.path() + "/", "BUERO1", "MEIER");
        AppState& app = App();
        // The shared AppState is reset to defaults first, so nothing set before this constructor
        // carries over.
        app = AppState();
        app.programFolder = home.path() + "/";
        ComputeFolders(app);
        // These are set after ComputeFolders, so these paths under home replace whatever it
        // derived; the project and Stamm below read the form set from here.
        app.formFolder = home.path() + "/FORMULAR/";
        app.formSetFolder = app.formFolder + "9.80/";
        app.user = "MEIER";
        app.computer = "BUERO1";
        app.autoSave = false;

        auto p = NewProjekt(share.path() + "/");
        p->name = "M\xFC\xDFig";
        p->land = "BAY";
        p->formSetFolder = app.formSetFolder;
        p->katalog.Load(p->formSetFolder, "BAY");
        p->AddPendingForm(0, 99, 2);
        p->SyncForms(ScanSource(p->formSetFolder, p->land, nullptr));
        // A failed save ends the whole test run, since nothing afterwards can work without the
        // file.
        if (!SaveProjekt(*p))
            qFatal("cannot save the project");
        file = p->FullPath();
    }

    // The program, started by `user` on this computer with the project.
    std::unique_ptr<QProcess> StartProgram(const char* user) {
        // The child gets home as PLAVORO_HOME, cfg as its config folder, a legacy registry path
        // that does not exist, the computer and user the constructor wrote settings for, and the
        // offscreen platform, so it needs no display. The call returns at once, so callers wait
        // for the start themselves.
        auto proc = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PLAVORO_HOME", QString::fromStdString(home.path()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(cfg.path()));
        env.insert("PLAVORO_LEGACY_REG", "/nonexistent.reg");
        env.insert("COMPUTERNAME", "BUERO1");
        env.insert("USERNAME", user);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        proc->setProcessEnvironment(env);
        proc->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc->start(QString::fromStdString(test::ProgramPath()), {QtPath(file)});
        return proc;
    }

    // Whether the lock file names that process.
    bool HeldBy(qint64 pid) const {
        // False both when no lock can be read and when another process holds it, so it can be
        // polled until the child has locked the project.
        std::optional<LockOwner> o = ReadProjectLock(file);
        return o && o->pid == pid;
    }

    std::string Stamm(int n) const {
        // Loads the saved file into a separate project, so it shows what is on disk rather than
        // what the window holds; a failed load gives a text that no expected value matches.
        Projekt q;
        FixedPrompter pr;
        q.prompter = &pr;
        LoadOptions opt;
        opt.formFolder = App().formFolder;
        return LoadProjekt(q, file, opt) ? q.StammValue(n) : std::string("(unreadable)");
    }
};

} // namespace

class SharedProjectTest : public QObject {
    Q_OBJECT
private slots:
    void secondInstanceOpensReadOnlyAndSavesAfterTheFirstCloses() {
        Office o;
        auto first = o.StartProgram("SCHULZ");
        QVERIFY(first->waitForStarted(10000));
        // The child needs time to start and lock the project, so the lock is polled for up to a
        // minute.
        QTRY_VERIFY_WITH_TIMEOUT(o.HeldBy(first->processId()), 60000);
        QCOMPARE(QString::fromStdString(ReadProjectLock(o.file)->program),
                 QStringLiteral("plavoro"));

        QtPrompter prompter;
        TCbMainForm w(App(), *o.store, prompter);
        w.show();
        int boxes = 0;
        // No the first time, Yes the second.
        test::BoxAnswerer answerer(
            [&boxes](QMessageBox*) { return ++boxes == 1 ? QMessageBox::No : QMessageBox::Yes; });
        // The declined box makes the open fail and leaves no project in the window.
        QVERIFY(!w.OpenProjectPath(o.file));
        QVERIFY(!w.projectOpen());
        // The first instance runs: breaking its lock is not offered.
        QCOMPARE(answerer.seen().size(), 1);
        // The lock's start time is read from the file, because the message shows it verbatim.
        const std::string since = ReadProjectLock(o.file)->since;
        QCOMPARE(answerer.seen()[0].caption, QStringLiteral("A C H T U N G !"));
        QCOMPARE(answerer.seen()[0].text,
                 QString::fromUtf8("Das Projekt wird bereits von SCHULZ auf BUERO1 bearbeitet "
                                   "(seit ") +
                     QString::fromStdString(since) +
                     QString::fromUtf8(").\n\nSchreibgeschützt öffnen?"));

        // The second attempt gets Yes and opens the project read-only.
        QVERIFY(w.OpenProjectPath(o.file));
        QCOMPARE(answerer.seen().size(), 2);
        QVERIFY(w.projectOpen());
        QVERIFY(w.session().readOnly());
        QVERIFY2(w.windowTitle().endsWith(QString::fromUtf8(" [schreibgeschützt]")),
                 qPrintable(w.windowTitle()));

        // Saving is refused while the first instance has the project.
        w.project()->SetStammValue(1, "zweiter Platz");
        // The refused save shows the third box, Stamm value 1 in the file is still empty, and the
        // child still holds the lock.
        QVERIFY(!w.SaveCurrent());
        QCOMPARE(answerer.seen().size(), 3);
        QVERIFY(answerer.seen()[2].text.startsWith(
            QString::fromUtf8("Das Projekt ist schreibgeschützt geöffnet")));
        QCOMPARE(QString::fromStdString(o.Stamm(1)), QString());
        QVERIFY(o.HeldBy(first->processId()));

        // The first instance ends as a logout ends it; its lock goes with it.
        first->terminate();
        QVERIFY(first->waitForFinished(60000));
        QCOMPARE(first->exitStatus(), QProcess::NormalExit);
        QCOMPARE(first->exitCode(), 0);
        QVERIFY(!FileExists(LockFilePath(o.file)));

        // Now the save goes through, and the project is this window's.
        QVERIFY(w.SaveCurrent());
        QCOMPARE(answerer.seen().size(), 3);
        QVERIFY(!w.session().readOnly());
        QVERIFY(!w.windowTitle().contains(QString::fromUtf8("schreibgeschützt")));
        QCOMPARE(QString::fromStdString(o.Stamm(1)), QStringLiteral("zweiter Platz"));
        QVERIFY(o.HeldBy(::getpid()));
        w.CloseCurrent();
        QVERIFY(!FileExists(LockFilePath(o.file)));
    }

    void killedInstanceLockIsTakenOverSilently() {
        Office o;
        auto crashed = o.StartProgram("MEIER");
        QVERIFY(crashed->waitForStarted(10000));
        const qint64 pid = crashed->processId();
        QTRY_VERIFY_WITH_TIMEOUT(o.HeldBy(pid), 60000);
        // kill sends SIGKILL, so the child cannot clean up, and its lock stays, naming a process
        // that no longer runs.
        crashed->kill();
        QVERIFY(crashed->waitForFinished(10000));
        QVERIFY(o.HeldBy(pid)); // a crash leaves the lock behind

        QtPrompter prompter;
        TCbMainForm w(App(), *o.store, prompter);
        w.show();
        // Every box would be answered No, so a successful open proves that none was shown: the
        // stale lock is taken over and the project opens writable.
        auto answerer = test::BoxAnswerer::Always(QMessageBox::No);
        QVERIFY(w.OpenProjectPath(o.file));
        QCOMPARE(answerer->seen().size(), 0);
        QVERIFY(!w.session().readOnly());
        QVERIFY(o.HeldBy(::getpid()));
        w.project()->SetStammValue(1, "weiter");
        QVERIFY(w.SaveCurrent());
        QCOMPARE(QString::fromStdString(o.Stamm(1)), QStringLiteral("weiter"));
    }
};

QTEST_MAIN(SharedProjectTest)
#include "sharedproject_test.moc"
