// The automatic update check of a whole program run on a copy of the demo
// installation, with a slow update server on loopback: its answer comes
// while a form is open, and the question waits until the form view is
// closed; "Ja" then closes the project with no window left that uses it.
#include "appcore/appstate.h"
#include "appcore/settings.h"
#include "common/qtutil.h"
#include "common/testutil.h"
#include "integration/pyserver.h"
#include "platform/fsutil.h"
#include "shell/ui/appmain.h"
#include "shell/ui/mainform.h"
#include "shell/ui/newproject.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <sys/stat.h>

using namespace plavoro;
using test::FindData;
using test::WhenModal;

namespace {

bool FormViewShown() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("TCbVclFormular") && w->isVisible())
            return true;
    return false;
}

// What happened when, in milliseconds since the program started.
struct Seen {
    QElapsedTimer clock;
    qint64 formOpened = -1;
    qint64 formClosed = -1; // the form view's window returned
    qint64 asked = -1;      // the update question appeared
    bool formShownWhenAsked = false;
    bool projectOpenAfterForm = false;
    bool projectOpenAtEnd = true;
};
Seen g_seen;

void Session(TCbMainForm* w) {
    QObject::connect(w, &TCbMainForm::firstActivation, w, [w] {
        WhenModal<TCbNeu>(QStringLiteral("TCbNeu"), [](TCbNeu* d) {
            auto* land = d->findChild<QComboBox*>("cmbland");
            land->setCurrentIndex(land->findData("BAY"));
            d->findChild<QLineEdit*>("name")->setText(QString::fromUtf8("Haus Müller"));
            QTest::mouseClick(d->findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
        });
        // The form stays open well past the server's answer, then the user
        // closes it as usual.
        WhenModal<QDialog>(QStringLiteral("TCbVclFormular"), [](QDialog* view) {
            g_seen.formOpened = g_seen.clock.elapsed();
            QTimer::singleShot(6000, view, [view] {
                view->findChild<QAction*>(QStringLiteral("FormSchliessen"))->trigger();
            });
        });
        w->command("actNeu")->trigger();
        auto* tree = w->findChild<QTreeWidget*>("PrjTree");
        QTreeWidgetItem* stamm = FindData(tree, 1);
        QVERIFY(stamm);
        emit tree->itemDoubleClicked(stamm, 0);
        g_seen.formClosed = g_seen.clock.elapsed();
        g_seen.projectOpenAfterForm = w->projectOpen();
    });
    // The update program ends the program; the window notes the project then.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, w,
                     [w] { g_seen.projectOpenAtEnd = w->projectOpen(); });
}

class UpdateServer {
public:
    UpdateServer(const std::string& answer, const char* delay)
        : answer_(dir_.write("answer", answer)),
          server_("http_server.py", {"--log", QString::fromStdString(dir_.file("log")), "--answer",
                                     QString::fromStdString(answer_), "--delay", delay}) {}
    int port() const { return server_.port(); }
    std::string log() const { return test::ReadAll(dir_.file("log")); }

private:
    test::TempDir dir_;
    std::string answer_;
    test::PythonServer server_;
};

} // namespace

class UpdateQuestionTest : public QObject {
    Q_OBJECT
private slots:
    void questionWaitsForTheFormView() {
        std::string rec = "PlavUpd190101.exe";
        rec.resize(17, ' ');
        UpdateServer server("<<<<<\n" + rec + "00001000>>>>>>", "1.5");
        QVERIFY(server.port() > 0);

        test::TempDir home, cfg;
        std::filesystem::copy(test::DemoDir(), home.path(),
                              std::filesystem::copy_options::recursive);
        for (const char* f : {"plav_reg.ini", "plav_reg.ini.lock"})
            std::filesystem::remove(home.path() + "/" + f);
        std::filesystem::remove_all(home.path() + "/DATEN");
        std::filesystem::create_directories(home.path() + "/DATEN");
        // The update program notes how it was started.
        const std::string marker = home.file("gestartet.txt");
        const std::string exe =
            home.write("PLAVOROUPDATE.EXE", "#!/bin/sh\necho \"$1|$2\" > '" + marker + "'\n");
        ::chmod(exe.c_str(), 0755);
        qputenv("PLAVORO_HOME", home.path().c_str());
        qputenv("XDG_CONFIG_HOME", cfg.path().c_str());
        qputenv("PLAVORO_LEGACY_REG", "/nonexistent.reg");
        qputenv("COMPUTERNAME", "UPDPC");
        qputenv("USERNAME", "planer");
        {
            SettingsStore st(home.path() + "/", "UPDPC", "planer");
            st.Set(Key::INTERNET_UPDATE, "127.0.0.1");
            st.Set(Key::INTERNET_HTTPPORT, std::to_string(server.port()));
            st.SetFlag(Key::PLUPDATE_AUTOUPDATE, true);
            st.Set(Key::OPTION_SPLASH, "FALSE");
        }

        int rc = -1;
        {
            test::BoxAnswerer boxes([](QMessageBox* box) {
                const QString t = box->text();
                if (t.startsWith(QStringLiteral("Im Internet sind Aktualisierungen"))) {
                    g_seen.asked = g_seen.clock.elapsed();
                    g_seen.formShownWhenAsked = FormViewShown();
                    return QMessageBox::Yes;
                }
                if (t.startsWith(QStringLiteral("Damit die Aktualisierung")))
                    return QMessageBox::Yes;
                // The first start's internet question, the save question.
                return QMessageBox::No;
            });
            g_seen.clock.start();
            rc = RunPlavoro({}, Session);
        }
        QCOMPARE(rc, 0);
        // The server was asked while the form was open.
        QVERIFY(server.log().find("listupdate98.cgi") != std::string::npos);
        QVERIFY(g_seen.formOpened >= 0);
        QVERIFY2(g_seen.formClosed - g_seen.formOpened >= 5000, "the form closed early");
        QVERIFY(g_seen.projectOpenAfterForm);
        // Asked only once the form view was gone, then the project closed.
        QVERIFY(g_seen.asked >= g_seen.formClosed);
        QVERIFY(!g_seen.formShownWhenAsked);
        QVERIFY(!g_seen.projectOpenAtEnd);
        QVERIFY(QTest::qWaitFor([&] { return !test::ReadAll(marker).empty(); }, 10000));
        QCOMPARE(QString::fromStdString(test::ReadAll(marker)),
                 QString::fromStdString(home.path() + "|/s\n"));
    }
};

QTEST_MAIN(UpdateQuestionTest)
#include "updatequestion_test.moc"
