// The mail account on the settings dialog's internet page: the settings file
// gets sender, server and user name, never the password.
#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "common/testutil.h"
#include "net/dialup.h"
#include "net/mailpassword.h"
#include "platform/ini.h"
#include "shell/ui/tcbsetup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace plavoro;

namespace {
template <class W> W* Find(QWidget* dlg, const char* name) {
    W* w = dlg->findChild<W*>(QString::fromLatin1(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}
} // namespace

class MailSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void accountIsStoredAndThePasswordIsNot() {
        // No secret store in this test's session.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        test::TempDir home;
        home.write("FORMULAR/9.80/FKORRA01.SEQ", "Berechnungen\r\n");
        AppState app;
        app.programFolder = home.path() + "/";
        app.computer = "PC";
        app.user = "U";
        app.screenWidth = 1024;
        ComputeFolders(app);
        SettingsStore store(app.programFolder, "PC", "U");
        EnableStatesOnFirstRun(store);
        LoadGlobalSettings(app, store);
        FixedPrompter p;
        TCbSetup dlg(app, store, p);
        dlg.LoadSettingsDialog();
        // Without a running network manager there is no dial-up to offer.
        if (!SystemDialUpService()) {
            QVERIFY(!Find<QCheckBox>(&dlg, "cbdfue")->isEnabled());
            QVERIFY(!Find<QComboBox>(&dlg, "cmbdfue")->isEnabled());
        }
        Find<QLineEdit>(&dlg, "email")->setText("buero@architekt.example");
        Find<QLineEdit>(&dlg, "mailserver")->setText("smtp.example.de:587");
        Find<QLineEdit>(&dlg, "mailuser")->setText(QString::fromUtf8("büro"));
        Find<QLineEdit>(&dlg, "mailkennwort")->setText("Ge-heim!");
        QVERIFY(dlg.SaveSettingsDialog());
        QCOMPARE(store.Get(Key::INTERNET_EMAIL), std::string("buero@architekt.example"));
        QCOMPARE(store.Get(Key::INTERNET_MAILSERVER), std::string("smtp.example.de:587"));
        QCOMPARE(store.Get(Key::INTERNET_MAILUSER), std::string("b\xFCro"));
        QVERIFY(test::ReadAll(store.file()).find("Ge-heim") == std::string::npos);
        QVERIFY(Find<QLineEdit>(&dlg, "mailkennwort")->text().isEmpty());
        // The secret store could not take it: the user is told, and the
        // password holds for this run without being asked again.
        QCOMPARE(p.asked.size(), size_t(1));
        QVERIFY(p.asked[0].text.find("Schl\xFCsselbund") != std::string::npos);
        FixedPrompter later;
        QCOMPARE(MailPassword("b\xFCro", "smtp.example.de:587", later),
                 std::optional<std::string>("Ge-heim!"));
        QVERIFY(later.asked.empty());
        // Another account is asked for, once per run.
        later.secret = "zweites";
        QCOMPARE(MailPassword("anna", "smtp.example.de:587", later),
                 std::optional<std::string>("zweites"));
        later.secret = "nicht gefragt";
        QCOMPARE(MailPassword("anna", "smtp.example.de:587", later),
                 std::optional<std::string>("zweites"));
        QCOMPARE(later.asked.size(), size_t(1));
        // A refused password is forgotten and asked again.
        ForgetMailPassword("anna", "smtp.example.de:587");
        QCOMPARE(MailPassword("anna", "smtp.example.de:587", later),
                 std::optional<std::string>("nicht gefragt"));

        // Loaded again: the fields show what was stored, the password field stays empty.
        dlg.LoadSettingsDialog();
        QCOMPARE(Find<QLineEdit>(&dlg, "mailuser")->text(), QString::fromUtf8("büro"));
        QVERIFY(Find<QLineEdit>(&dlg, "mailkennwort")->text().isEmpty());
    }
};

QTEST_MAIN(MailSettingsTest)
#include "mailsettings_test.moc"
