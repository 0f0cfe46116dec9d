// The main window and the program's run from start to end, driven as a user
// would: through object names and the message boxes that appear.
#include "appcore/appstate.h"
#include "appcore/settings.h"
#include "appcore/ui/msgbox.h"
#include "common/qtutil.h"
#include "common/testutil.h"
#include "platform/fsutil.h"
#include "platform/ini.h"
#include "shell/gfx/startpicture.h"
#include "shell/ui/appmain.h"
#include "shell/ui/mainform.h"
#include "shell/ui/splash.h"

#include <QAction>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

#include <sys/stat.h>

using namespace plavoro;

namespace {

// Closes the main window once its first activation has run.
void CloseAfterActivation(TCbMainForm* w) {
    // Passed to RunPlavoro as the hook for the window it creates. The close is put on a 50 ms
    // timer with the window as context, so the slot that emitted firstActivation returns before
    // the window closes, and each run ends without a user.
    QObject::connect(w, &TCbMainForm::firstActivation, w,
                     [w] { QTimer::singleShot(50, w, &QWidget::close); });
}

// Points the program at the test's own folders and fixes the machine and user names, so runs are
// repeatable; call it before RunPlavoro. COMPUTERNAME reappears in the settings file: with "QTPC"
// the internet answer is stored under the section "QTPC\\INTERNET".
void Env(const test::TempDir& home, const test::TempDir& cfg) {
    qputenv("PLAVORO_HOME", home.path().c_str());
    qputenv("XDG_CONFIG_HOME", cfg.path().c_str());
    qputenv("COMPUTERNAME", "QTPC");
    qputenv("USERNAME", "qtuser");
    qputenv("PLAVORO_LEGACY_REG", "/nonexistent.reg");
}

} // namespace

class MainFormTest : public QObject {
    Q_OBJECT
private slots:
    // Without a project, the commands that need one are disabled and the rest enabled. The window
    // is never shown, so no first activation and no margin question take place.
    void commandsNeedAProject() {
        test::TempDir home;
        AppState app;
        app.programFolder = home.path() + "/";
        app.autoSave = true;
        SettingsStore store(app.programFolder, "PC", "U");
        FixedPrompter p;
        TCbMainForm w(app, store, p);
        QCOMPARE(w.objectName(), QStringLiteral("TCbMainForm"));
        for (const char* name :
             {"actSpeichern", "actSpeichernUnter", "actSchliessen", "actProjektDrucken",
              "Formularauswahl", "actExportPdf", "actProjektbemerkung"})
            QVERIFY2(!w.command(name)->isEnabled(), name);
        for (const char* name :
             {"actNeu", "actOeffnen", "actInhalt", "LetzeDatei", "actInfo", "actBeenden"})
            QVERIFY2(w.command(name)->isEnabled(), name);
        QCOMPARE(w.command("actSpeichern")->shortcut(), QKeySequence(Qt::Key_F2));
        QCOMPARE(w.command("Formularauswahl")->shortcut(), QKeySequence(Qt::Key_F7));
        QCOMPARE(w.statusText(1), QStringLiteral("Autospeichern"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Orv-Plavoro V9.83 E"));
        QVERIFY(w.findChild<QWidget*>("PrjTree"));
        QVERIFY(w.findChild<QWidget*>("HausTree"));
        QVERIFY(w.findChild<QWidget*>("PrjList"));
        QVERIFY(w.minimumSize() == QSize(500, 400));
        // The update level is recorded at creation.
        QCOMPARE(QString::fromStdString(store.Get(Key::PLUPDATE_LASTUPDATE)),
                 QStringLiteral("PlavUpd181002.exe"));
    }

    // Each case starts from a fresh folder and store, with the splash switched off. Worked: a left
    // margin of "5.0" is not asked about and stays; "5.5" asks, keeps "5.5" on No and becomes
    // "1.600000" on Yes.
    void marginQuestionAtFirstActivation() {
        struct Case {
            const char* links;
            QMessageBox::StandardButton answer;
            bool asked;
            const char* after;
        } cases[] = {{"5.0", QMessageBox::Yes, false, "5.0"},
                     {"5.5", QMessageBox::No, true, "5.5"},
                     {"5.5", QMessageBox::Yes, true, "1.600000"}};
        for (const auto& c : cases) {
            test::TempDir home;
            AppState app;
            app.programFolder = home.path() + "/";
            SettingsStore store(app.programFolder, "PC", "U");
            store.Set(Key::RAND_LINKS, c.links);
            store.Set(Key::OPTION_SPLASH, "FALSE");
            QtPrompter prompter;
            auto answerer = test::BoxAnswerer::Always(c.answer);
            TCbMainForm w(app, store, prompter);
            QSignalSpy spy(&w, &TCbMainForm::firstActivation);
            w.show();
            // The question comes during the first activation, so the boxes are counted only after
            // that signal has arrived.
            QVERIFY(spy.wait(5000));
            QCOMPARE(answerer->seen().size(), c.asked ? 1 : 0);
            if (c.asked)
                QVERIFY(answerer->seen()[0].text.startsWith(
                    QString::fromUtf8("Die Seitenränder für das Ausdrucken")));
            QCOMPARE(QString::fromStdString(store.Get(Key::RAND_LINKS)),
                     QString::fromLatin1(c.after));
        }
    }

    void splashRunsItsCourse() {
        test::TempDir home;
        std::string bmp = home.path() + "/orv1.bmp";
        QVERIFY(DrawStartPicture().save(QString::fromStdString(bmp), "BMP"));
        // The steps of the bar, whatever the machine's speed: 2 per tick without
        // the update check, 1 with it; full at 100, then the picture closes.
        auto* fast = new TCbSplashScreen(QString::fromStdString(bmp), true);
        // The splash deletes itself when done, so a QPointer tells when it is gone.
        QPointer<TCbSplashScreen> guard(fast);
        QCOMPARE(fast->size(), QSize(541, 401));
        QSignalSpy fastSteps(fast->bar(), &QProgressBar::valueChanged);
        fast->show();
        QTRY_VERIFY_WITH_TIMEOUT(!guard, 20000);
        // Fifty steps of 2 give 2, 4, …, 100, and the bar is full.
        QCOMPARE(fastSteps.size(), 50);
        for (int i = 0; i < fastSteps.size(); ++i)
            QCOMPARE(fastSteps.at(i).at(0).toInt(), 2 * (i + 1));

        auto* slow = new TCbSplashScreen(QString::fromStdString(bmp), false);
        QPointer<TCbSplashScreen> g2(slow);
        QSignalSpy slowSteps(slow->bar(), &QProgressBar::valueChanged);
        slow->show();
        // Only the first steps are awaited, since the slow course would take too long to reach
        // 100; they must read 1, 2, 3 and so on.
        QTRY_VERIFY_WITH_TIMEOUT(slowSteps.size() >= 3, 5000);
        for (int i = 0; i < slowSteps.size(); ++i)
            QCOMPARE(slowSteps.at(i).at(0).toInt(), i + 1);
        // A click closes it at once.
        QTest::mouseClick(slow, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!g2, 1000);
    }

    // With no start picture in PLAVORO_HOME the run stops with exit code 3 after two boxes. Every
    // box is answered No.
    void exitCode3WithoutStartPicture() {
        test::TempDir home, cfg;
        Env(home, cfg);
        auto answerer = test::BoxAnswerer::Always(QMessageBox::No);
        int rc = RunPlavoro({}, CloseAfterActivation);
        QCOMPARE(rc, 3);
        QCOMPARE(answerer->seen().size(), 2);
        QCOMPARE(answerer->seen()[0].caption,
                 QStringLiteral("A C H T U N G !")); // first-start internet question
        QCOMPARE(answerer->seen()[1].caption, QStringLiteral("F E H L E R !"));
        QCOMPARE(answerer->seen()[1].text,
                 QStringLiteral(
                     "Fehler beim lesen Bilddatei ORV1.BMP\nPlavoro kann nicht gestartet werden!"));
    }

    void fullRunThenSecondStartAsksNothing() {
        test::TempDir home, cfg;
        Env(home, cfg);
        QVERIFY(DrawStartPicture().save(QString::fromStdString(home.path() + "/orv1.bmp"), "BMP"));
        {
            auto answerer = test::BoxAnswerer::Always(QMessageBox::No);
            // A single argument that names a missing file still runs to the end with code 0. The
            // argument is kept in App().commandLineProject.
            QCOMPARE(RunPlavoro({"/some/project.prj"}, CloseAfterActivation), 0);
            // The internet question, then the project-open error for the argument.
            QCOMPARE(answerer->seen().size(), 2);
            QCOMPARE(answerer->seen()[1].text,
                     QString::fromUtf8("Datei ist nicht vorhanden !\nBitte andere Datei wählen !"));
            QCOMPARE(QString::fromStdString(App().commandLineProject),
                     QStringLiteral("/some/project.prj"));
        }
        QVERIFY(FileExists(home.path() + "/log/DruckeAusFct.log"));
        // The No to the first-start question is stored as CONFIG "1". The second run finds it and
        // asks nothing.
        QCOMPARE(IniRead(home.path() + "/plav_reg.ini", "QTPC\\\\INTERNET", "CONFIG"),
                 std::optional<std::string>("1"));
        {
            auto answerer = test::BoxAnswerer::Always(QMessageBox::No);
            // Two arguments are ignored together, so no open error is shown either.
            QCOMPARE(RunPlavoro({"a.prj", "b.prj"}, CloseAfterActivation), 0);
            QCOMPARE(answerer->seen().size(), 0);
            QVERIFY(App().commandLineProject.empty()); // two arguments open nothing
        }
        std::string log = test::ReadAll(home.path() + "/log/DruckeAusFct.log");
        // The log takes CR LF line ends, and a finished run leaves "Ende" followed by
        // "DruckeAusFct".
        QVERIFY(log.find("Ende\r\nDruckeAusFct\r\n") != std::string::npos);
    }

    void readOnlyProgramFolderStillStarts() {
        test::TempDir home, cfg;
        Env(home, cfg);
        QVERIFY(DrawStartPicture().save(QString::fromStdString(home.path() + "/orv1.bmp"), "BMP"));
        ::chmod(home.path().c_str(), 0555);
        int rc = -1;
        QList<test::SeenBox> seen;
        {
            test::AsUnprivileged user;
            auto answerer = test::BoxAnswerer::Always(QMessageBox::No);
            rc = RunPlavoro({}, CloseAfterActivation);
            seen = answerer->seen();
        }
        ::chmod(home.path().c_str(), 0755);
        QCOMPARE(rc, 0);
        QVERIFY(!seen.isEmpty()); // the internet question comes at every start: nothing is kept
        QVERIFY(!FileExists(home.path() + "/plav_reg.ini"));
        QVERIFY(!DirExists(home.path() + "/log"));
    }
};

QTEST_MAIN(MainFormTest)
#include "mainform_test.moc"
