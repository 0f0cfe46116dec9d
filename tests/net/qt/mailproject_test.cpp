// Mailing the open project from the main window: the project file, and the
// project as PDF through the PDF export, to a real SMTP server on loopback.
#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "common/mainwindow_home.h"
#include "common/testutil.h"
#include "integration/pyserver.h"
#include "net/mailmessage.h"
#include "net/ui/maildialog.h"
#include "platform/fsutil.h"
#include "project/projectops.h"
#include "project/projekt.h"
#include "shell/ui/mainform.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

using namespace plavoro;

namespace {

// The general set A01 is offered too; no update check at the first activation.
struct Env : test::MainWindowHome {
    Env() : MainWindowHome(Options().Offered({"BAY", "A01"})) {
        store.Set(Key::PLUPDATE_AUTOUPDATE, "FALSE");
    }
};

// Sends what the mail dialog shows once it is up, and closes it when done.
void SendWhenModal(const QString& recipient, QString* title, QString* attachment, bool* sent) {
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto* d = qobject_cast<TcbMail*>(QApplication::activeModalWidget());
        if (!d)
            return;
        if (title->isEmpty()) {
            *title = d->windowTitle();
            if (auto* a = d->findChild<QLabel*>("anhang"))
                *attachment = a->text();
            d->findChild<QComboBox*>("empfaenger")->setEditText(recipient);
            d->findChild<QPushButton*>("ok")->click();
            return;
        }
        auto* list = d->findChild<QListWidget*>("messg");
        if (d->busy() || list->count() == 0)
            return;
        const QString last = list->item(list->count() - 1)->text();
        *sent = last == "Mail wurde erfolgreich versendet!";
        timer->stop();
        timer->deleteLater();
        d->close();
    });
    timer->start();
}

} // namespace

class MailProjectTest : public QObject {
    Q_OBJECT
private slots:
    void projectFileAndPdf() {
        if (test::RunProgram(test::kDebianPython, {"-c", "import aiosmtpd"}) != 0)
            QSKIP("python3-aiosmtpd is not installed");
        test::TempDir out;
        test::PythonServer server("smtp_server.py", {"--out", QString::fromStdString(out.path())});
        QVERIFY(server.port() > 0);
        Env env;
        env.store.Set(Key::INTERNET_EMAIL, "buero@architekt.example");
        env.store.Set(Key::INTERNET_MAILSERVER, "127.0.0.1:" + std::to_string(server.port()));
        FixedPrompter prompter;
        TCbMainForm w(App(), env.store, prompter);
        env.NewProject(w, "Haus Maier", {{0, 1}});
        QVERIFY(w.command("actMailProjekt")->isEnabled());
        QVERIFY(w.command("actMailPdf")->isEnabled());
        // A single form goes as PDF once one is chosen in the tree.
        auto* tree = w.findChild<QTreeWidget*>("PrjTree");
        tree->setCurrentItem(tree->topLevelItem(0));
        QVERIFY(!w.command("actMailFormular")->isEnabled());
        QTreeWidgetItem* form = nullptr;
        for (QTreeWidgetItemIterator it(tree); *it && !form; ++it)
            if ((*it)->data(0, Qt::UserRole).toInt() >= 0)
                form = *it;
        QVERIFY(form);
        tree->setCurrentItem(form);
        QVERIFY(w.command("actMailFormular")->isEnabled());

        // The project file: unsaved changes are saved first.
        QString title, attachment;
        bool sent = false;
        SendWhenModal("bauamt@stadt.example", &title, &attachment, &sent);
        w.command("actMailProjekt")->trigger();
        QCOMPARE(title, QString::fromUtf8("Senden des Projektes \"Haus Maier\" via E-Mail an ..."));
        QCOMPARE(attachment, "Haus Maier.PRJ");
        QVERIFY(sent);
        const std::string file = FindNoCase(App().projectFolder, "Haus Maier.PRJ");
        QVERIFY(!file.empty());
        const std::string eml1 = test::ReadAll(out.file("1.eml"));
        QVERIFY(eml1.find(Base64Encode(test::ReadAll(file)).substr(0, 76)) != std::string::npos);

        // The project as PDF: exported on its worker, then mailed.
        title.clear();
        attachment.clear();
        sent = false;
        SendWhenModal("bauamt@stadt.example", &title, &attachment, &sent);
        w.command("actMailPdf")->trigger();
        QVERIFY(QTest::qWaitFor([&] { return sent; }, 60000));
        QCOMPARE(title, QString::fromUtf8("Senden des Projektes \"Haus Maier\" als PDF-Datei via "
                                          "E-Mail an ..."));
        QCOMPARE(attachment, "Haus Maier.pdf");
        const std::string eml2 = test::ReadAll(out.file("2.eml"));
        // "%PDF-" in base64 at the start of the attachment.
        QVERIFY(eml2.find("\r\n\r\n" + Base64Encode("%PDF-1").substr(0, 6)) != std::string::npos);
        QVERIFY(prompter.asked.empty());
    }
};

QTEST_MAIN(MailProjectTest)
#include "mailproject_test.moc"
