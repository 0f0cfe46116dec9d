// The mail dialog and its address book, driven through object names, sending
// to a real SMTP server on loopback.
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "common/testutil.h"
#include "integration/pyserver.h"
#include "net/dialup.h"
#include "net/mailmessage.h"
#include "net/ui/maildialog.h"
#include "platform/fsutil.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace plavoro;

namespace {

// A missing name makes qFatal end the whole run, so a renamed control shows as a clear message
// instead of a null pointer.
template <class W> W* Find(QWidget* parent, const char* name) {
    W* w = parent->findChild<W*>(QString::fromLatin1(name));
    if (!w)
        qFatal("no widget %s", name);
    return w;
}

// Reads the progress lines of the message list "messg" from top to bottom.
QStringList Lines(QWidget* dlg) {
    QStringList l;
    auto* list = Find<QListWidget>(dlg, "messg");
    for (int i = 0; i < list->count(); ++i)
        l << list->item(i)->text();
    return l;
}

// Runs the event loop until `done` holds or the time is up.
bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    // qWait keeps the event loop running, so sockets, timers and signals advance between checks.
    // done() is asked once more at the end, so a condition met during the last wait still counts.
    while (!done() && t.elapsed() < ms)
        QTest::qWait(20);
    return done();
}

struct Home {
    test::TempDir dir;
    SettingsStore store{dir.path() + "/", "PC", "USER"};
    std::string folder() const { return dir.path() + "/"; }
    // Sets the sender and the server string, the two settings the refusal test checks for; a fresh
    // Home has neither.
    void configure(const std::string& server) {
        store.Set(Key::INTERNET_EMAIL, "buero@architekt.example");
        store.Set(Key::INTERNET_MAILSERVER, server);
    }
};

// Runs smtp_server.py, which saves each mail it receives as 1.eml, 2.eml and so on in its own
// temporary folder.
class MailServer {
public:
    MailServer() : server_("smtp_server.py", {"--out", QString::fromStdString(out_.path())}) {}
    std::string address() const { return "127.0.0.1:" + std::to_string(server_.port()); }
    // Counts consecutive files from 1.eml upward and stops at the first one missing.
    int received() const {
        int n = 0;
        while (FileExists(out_.file(std::to_string(n + 1) + ".eml")))
            ++n;
        return n;
    }
    std::string raw(int n) const { return test::ReadAll(out_.file(std::to_string(n) + ".eml")); }

private:
    // out_ is declared before server_, so the folder exists when the server starts with its path.
    // It is also destroyed only after the server.
    test::TempDir out_;
    test::PythonServer server_;
};

// A zero exit status from importing aiosmtpd means the server script can run; otherwise the
// sending tests skip.
bool HaveSmtpServer() {
    return test::RunProgram(test::kDebianPython, {"-c", "import aiosmtpd"}) == 0;
}

// nmcli's part for the dial-up tests: one mobile-broadband entry, bringing
// it up works or not.
struct FakeNetworkManager {
    bool upWorks = true;
    std::vector<std::string> calls;
    // Stands in for nmcli. Arguments are joined by single spaces and recorded, the connection list
    // answers with one gsm entry named Mobil, and a call starting with --wait returns 4 when
    // upWorks is false. Every other call returns 0. The lambda captures this, so the object must
    // stay in place while a dialog uses the service.
    NmcliService service{[this](const std::vector<std::string>& a, std::string& out) {
        std::string call;
        for (const auto& s : a)
            call += (call.empty() ? "" : " ") + s;
        calls.push_back(call);
        if (call == "-t -f NAME,TYPE connection show")
            out = "Mobil:gsm\n";
        if (call.rfind("--wait", 0) == 0)
            return upWorks ? 0 : 4;
        return 0;
    }};
};

} // namespace

class MailDialogTest : public QObject {
    Q_OBJECT
private slots:
    void refusesWithoutSenderOrServer() {
        Home h;
        // Round 0 has neither sender nor server, round 1 a sender only. Each round must give
        // exactly one warning with the not-configured text and caption.
        for (int i = 0; i < 2; ++i) {
            if (i == 1)
                h.store.Set(Key::INTERNET_EMAIL, "a@b.de"); // still no server
            FixedPrompter p;
            OpenMailDialog(kMailPlain, "", "", h.folder(), h.store, p, nullptr);
            QCOMPARE(p.asked.size(), size_t(1));
            QCOMPARE(QString::fromStdString(p.asked[0].text),
                     QString::fromLatin1(kMsgMailNotConfigured));
            QCOMPARE(p.asked[0].caption, std::string("A C H T U N G !"));
        }
    }

    // The project name goes in as single-byte text while the expected strings are UTF-8, so the
    // dialog must convert it. The unknown kind 7 gives one internal-error prompt and a generic
    // title.
    void setUpByKind() {
        Home h;
        h.configure("127.0.0.1:25");
        const struct {
            int kind;
            const char* caption;
            const char* subject;
            const char* text;
            bool internalError;
        } cases[] = {
            {kMailProject, "Senden des Projektes \"Haus Müller\" via E-Mail an ...",
             "Orv-Plavoro-Projekt \"Haus Müller\"",
             "In der Anlage erhalten Sie das Orv-Plavoro-Projekt \"Haus Müller\"", false},
            {kMailPdf, "Senden des Projektes \"Haus Müller\" als PDF-Datei via E-Mail an ...",
             "Orv-Plavoro-Projekt \"Haus Müller\" im PDF-Format",
             "In der Anlage erhalten Sie das Orv-Plavoro-Projekt \"Haus Müller\" im PDF-Format",
             false},
            {kMailPlain, "E-Mail senden", "", "", false},
            {7, "E-Mail versenden", "", "", true},
        };
        for (const auto& c : cases) {
            FixedPrompter p;
            // Only the project and PDF kinds get a file, and that file decides whether the anhang
            // labels exist at all.
            const std::string att = c.kind == kMailPlain ? "" : h.dir.write("Haus.PRJ", "x");
            TcbMail dlg(c.kind, "Haus M\xFCller", att, h.folder(), h.store, p);
            QCOMPARE(dlg.windowTitle(), QString::fromUtf8(c.caption));
            QCOMPARE(Find<QLineEdit>(&dlg, "betreff")->text(), QString::fromUtf8(c.subject));
            QCOMPARE(Find<QPlainTextEdit>(&dlg, "text")->toPlainText(), QString::fromUtf8(c.text));
            QCOMPARE(Find<QLineEdit>(&dlg, "absender")->text(), "buero@architekt.example");
            QCOMPARE(p.asked.size(), size_t(c.internalError ? 1 : 0));
            // The hint label has text only for the plain mail; for every other kind, the unknown
            // one included, it stays empty.
            QCOMPARE(Find<QLabel>(&dlg, "hinweis")->text().isEmpty(), c.kind != kMailPlain);
            QCOMPARE(dlg.findChild<QLabel*>("anhang") != nullptr, !att.empty());
            if (!att.empty())
                QCOMPARE(Find<QLabel>(&dlg, "anhangbild")->toolTip(), "Anhang: \"Haus.PRJ\"");
            // OK only with a recipient.
            auto* ok = Find<QPushButton>(&dlg, "ok");
            QVERIFY(!ok->isEnabled());
            Find<QComboBox>(&dlg, "empfaenger")->setEditText("x@y.de");
            QVERIFY(ok->isEnabled());
        }
    }

    // The gauge rises from 0 to 100, falls back to 0 at 200 and repeats every 200. So 250 gives
    // 50, and 19999, which is 199 past a multiple of 200, gives 1.
    void gaugeIsATriangle() {
        const int cases[][2] = {{0, 0},   {1, 1},   {100, 100}, {101, 99}, {150, 50},
                                {199, 1}, {200, 0}, {250, 50},  {19999, 1}};
        for (const auto& c : cases)
            QCOMPARE(MailGauge(c[0]), c[1]);
    }

    // The single entry from email.adr fills the recipient box, and the attachment's name on disk
    // is UTF-8.
    void sendsAndLearnsTheRecipient() {
        if (!HaveSmtpServer())
            QSKIP("python3-aiosmtpd is not installed");
        MailServer server;
        Home h;
        h.configure(server.address());
        h.dir.write("email.adr", "alt@amt.example\r\n");
        const std::string att = h.dir.write("Haus M\xC3\xBCller.PRJ", "ORV-Projekt");
        FixedPrompter p;
        TcbMail dlg(kMailProject, "Haus M\xFCller", att, h.folder(), h.store, p);
        dlg.show();
        auto* rcpt = Find<QComboBox>(&dlg, "empfaenger");
        QCOMPARE(rcpt->count(), 1);
        rcpt->setEditText("neu@amt.example");
        // The send runs in the background and busy() stays true until it ends, hence the wait
        // rather than a direct check.
        Find<QPushButton>(&dlg, "ok")->click();
        QVERIFY(WaitFor([&] {
            return !dlg.busy() && Lines(&dlg).contains("Mail wurde erfolgreich versendet!");
        }));
        QCOMPARE(Lines(&dlg).first(), "initialisiere Verbindung zum Mailserver ...");
        QVERIFY(Lines(&dlg).contains("Die Nachricht wird versendet ..."));
        QVERIFY(p.asked.empty());
        // After success, OK is hidden and the cancel button turns into a close button.
        QVERIFY(Find<QPushButton>(&dlg, "ok")->isHidden());
        QCOMPARE(Find<QPushButton>(&dlg, "abbruch")->text(), "&Beenden");
        QCOMPARE(server.received(), 1);
        QVERIFY(server.raw(1).find("TO: neu@amt.example") != std::string::npos);
        QVERIFY(server.raw(1).find(Base64Encode("ORV-Projekt")) != std::string::npos);
        // The new recipient is in the address book, in order.
        QCOMPARE(test::ReadAll(h.dir.file("email.adr")), "alt@amt.example\r\nneu@amt.example\r\n");
    }

    // "&Abbruch" and the window's close button end a send that waits for a
    // server which accepted the connection and says nothing.
    void cancelEndsARunningSend() {
        // Each round starts its own stall server, so a hung connection from the first round cannot
        // affect the second.
        for (bool closeButton : {false, true}) {
            test::PythonServer silent("stall_server.py", {"--mode", "silent"});
            QVERIFY(silent.port() > 0);
            Home h;
            h.configure("127.0.0.1:" + std::to_string(silent.port()));
            FixedPrompter p;
            TcbMail dlg(kMailPlain, "", "", h.folder(), h.store, p);
            dlg.show();
            Find<QComboBox>(&dlg, "empfaenger")->setEditText("amt@stadt.example");
            Find<QPushButton>(&dlg, "ok")->click();
            QVERIFY(dlg.busy());
            // The pause lets the connection be made first, so the cancel hits a send blocked on
            // the server. The timer then measures only how long the cancel takes.
            QTest::qWait(300);
            QElapsedTimer t;
            t.start();
            if (closeButton)
                dlg.close();
            else
                Find<QPushButton>(&dlg, "abbruch")->click();
            QVERIFY(WaitFor([&] { return !dlg.isVisible() && !dlg.busy(); }, 10000));
            // Well before the server's 30-second time-out.
            QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
            // A cancelled send rejects the dialog without asking anything.
            QCOMPARE(dlg.result(), int(QDialog::Rejected));
            QVERIFY(p.asked.empty());
        }
    }

    void doubtfulAddressIsAsked() {
        Home h;
        // reachable is replaced by a stub that counts calls and always fails, so the server string
        // only has to be present.
        h.configure("127.0.0.1:1");
        for (Answer a : {Answer::Cancel, Answer::Ok}) {
            FixedPrompter p(a);
            TcbMail dlg(kMailPlain, "", "", h.folder(), h.store, p);
            int tested = 0;
            dlg.reachable = [&](std::string&, const std::string&, const std::string&) {
                ++tested;
                return false;
            };
            // Without an at sign the address is doubtful, so the question comes before any
            // reachability test.
            Find<QComboBox>(&dlg, "empfaenger")->setEditText("amt.example.de");
            Find<QPushButton>(&dlg, "ok")->click();
            QVERIFY(!p.asked.empty());
            QCOMPARE(p.asked[0].buttons, Buttons::OkCancel);
            // Cancel stays in the dialog; OK goes on to the reachability test.
            QCOMPARE(tested, a == Answer::Ok ? 1 : 0);
        }
    }

    void unreachableWithoutDialUp() {
        Home h;
        // With no port given, the reachability test receives the host alone and "25" as text.
        h.configure("mail.example.de");
        FixedPrompter p;
        TcbMail dlg(kMailPlain, "", "", h.folder(), h.store, p);
        std::string askedHost, askedPort;
        dlg.reachable = [&](std::string&, const std::string& host, const std::string& port) {
            askedHost = host;
            askedPort = port;
            return false;
        };
        Find<QComboBox>(&dlg, "empfaenger")->setEditText("amt@stadt.de");
        Find<QPushButton>(&dlg, "ok")->click();
        QCOMPARE(askedHost, std::string("mail.example.de"));
        QCOMPARE(askedPort, std::string("25"));
        QCOMPARE(Lines(&dlg).last(),
                 QString::fromUtf8("Eine Verbindung zum Mailserver konnte nicht aufgebaut "
                                   "werden\r\nEine DFÜ-Verbindung wurde nicht eingestellt!\r\nIhr "
                                   "E-Mail konnte nicht gesendet werden"));
        // With no dial-up set, Label5, which shows with ja and nein in the dial-up test, stays
        // hidden, and the send ends with a close button.
        QVERIFY(Find<QLabel>(&dlg, "Label5")->isHidden());
        QCOMPARE(Find<QPushButton>(&dlg, "abbruch")->text(), "&Beenden");
    }

    void dialsWhenTheServerCannotBeReached() {
        if (!HaveSmtpServer())
            QSKIP("python3-aiosmtpd is not installed");
        MailServer server;
        for (bool upWorks : {true, false}) {
            Home h;
            h.configure(server.address());
            // Dial-up is switched on and names the Mobil entry that the fake manager lists.
            h.store.SetFlag(Key::INTERNET_USEDFUE, true);
            h.store.Set(Key::INTERNET_DFUE, "Mobil");
            FakeNetworkManager nm;
            nm.upWorks = upWorks;
            FixedPrompter p;
            TcbMail dlg(kMailPlain, "", "", h.folder(), h.store, p);
            dlg.show();
            // nm is declared before dlg, so it outlives the dialog that holds its address.
            dlg.dialUp = &nm.service;
            int tests = 0;
            // Not reachable before dialling, reachable after.
            dlg.reachable = [&](std::string&, const std::string&, const std::string&) {
                return ++tests > 1;
            };
            Find<QComboBox>(&dlg, "empfaenger")->setEditText("amt@stadt.de");
            Find<QPushButton>(&dlg, "ok")->click();
            // The first failed reachability test ends with the dial question and its ja and nein
            // buttons shown.
            QCOMPARE(Lines(&dlg).last(), QString::fromUtf8("Die Nachricht konnte nicht gesendet "
                                                           "werden, da der Mailserver nicht "
                                                           "erreicht werden konnte!"));
            QVERIFY(Find<QLabel>(&dlg, "Label5")->isVisible());
            QVERIFY(Find<QPushButton>(&dlg, "ja")->isVisible());
            QVERIFY(Find<QPushButton>(&dlg, "nein")->isVisible());
            // One server serves both rounds, so received mails are counted relative to this value.
            const int before = server.received();
            Find<QPushButton>(&dlg, "ja")->click();
            QVERIFY(WaitFor([&] { return !dlg.busy(); }));
            QTest::qWait(50);
            const QStringList l = Lines(&dlg);
            QCOMPARE(l.first(), " Verbindungsaufbau ...");
            if (upWorks) {
                QCOMPARE(l, (QStringList{" Verbindungsaufbau ...",
                                         QString::fromUtf8(" Verbindungsaufbau über Mobil war "
                                                           "erfolgreich!"),
                                         "Die Nachricht wird versendet ...",
                                         "Mail wurde erfolgreich versendet!",
                                         QString::fromUtf8(" DFÜ-Verbindung wurde getrennt!")}));
                QCOMPARE(server.received(), before + 1);
                // What it brought up, it took down.
                QCOMPARE(nm.calls.back(), std::string("connection down id Mobil"));
            } else {
                QCOMPARE(l.last(),
                         QString::fromUtf8(" Verbindungsaufbau über Mobil fehlgeschlagen!"));
                // When bringing the connection up fails, no mail reaches the server.
                QCOMPARE(server.received(), before);
            }
            QCOMPARE(Find<QPushButton>(&dlg, "abbruch")->text(), "&Beenden");
        }
    }

    void addressBook() {
        test::TempDir d;
        const std::string file = d.write("email.adr", "b@x.de\r\na@x.de\r\n");
        TcbMailAdr book(file);
        QCOMPARE(book.windowTitle(), "E-Mail Adressen");
        auto* list = Find<QListWidget>(&book, "AdrListe");
        auto* edit = Find<QLineEdit>(&book, "neuadr");
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(0)->text(), "a@x.de");
        QVERIFY(!Find<QPushButton>(&book, "loeschen")->isEnabled());
        edit->setText("a@x.de"); // already listed
        Find<QPushButton>(&book, "hinzufuegen")->click();
        QCOMPARE(list->count(), 2);
        edit->setText(QString::fromUtf8("müller@x.de"));
        Find<QPushButton>(&book, "hinzufuegen")->click();
        QCOMPARE(list->count(), 3);
        // Click on b@x.de: "bea&rbeiten" takes it into the edit.
        QListWidgetItem* b = list->findItems("b@x.de", Qt::MatchExactly).first();
        list->setCurrentItem(b);
        // setCurrentItem does not emit itemClicked, so the signal is sent by hand to enable
        // bearbeiten.
        emit list->itemClicked(b);
        QVERIFY(Find<QPushButton>(&book, "bearbeiten")->isEnabled());
        Find<QPushButton>(&book, "bearbeiten")->click();
        QCOMPARE(edit->text(), "b@x.de");
        QCOMPARE(list->count(), 2);
        edit->setText("c@x.de");
        Find<QPushButton>(&book, "hinzufuegen")->click();
        QListWidgetItem* a = list->findItems("a@x.de", Qt::MatchExactly).first();
        list->setCurrentItem(a);
        Find<QPushButton>(&book, "ok")->click();
        QCOMPARE(book.chosen(), std::string("a@x.de"));
        // OK saves the list sorted with CRLF after each entry, writing the UTF-8 entry from the
        // edit as single-byte text, and chosen() returns the selected entry.
        QCOMPARE(test::ReadAll(file), "a@x.de\r\nc@x.de\r\nm\xFCller@x.de\r\n");

        TcbMailAdr again(file);
        // A second book on the same file, left with abbrechen, chooses nothing.
        Find<QPushButton>(&again, "abbrechen")->click();
        QVERIFY(again.chosen().empty());
    }

    void recipientLabelOpensTheBook() {
        Home h;
        h.configure("127.0.0.1:25");
        h.dir.write("email.adr", "amt@stadt.de\r\nbau@kreis.de\r\n");
        FixedPrompter p;
        TcbMail dlg(kMailPlain, "", "", h.folder(), h.store, p);
        dlg.show();
        QTimer::singleShot(100, [] {
            auto* book = qobject_cast<TcbMailAdr*>(QApplication::activeModalWidget());
            QVERIFY(book);
            auto* list = Find<QListWidget>(book, "AdrListe");
            list->setCurrentRow(1);
            Find<QPushButton>(book, "ok")->click();
        });
        QTest::mouseClick(Find<QLabel>(&dlg, "Label2"), Qt::LeftButton);
        QCOMPARE(Find<QComboBox>(&dlg, "empfaenger")->currentText(), "bau@kreis.de");
        QVERIFY(Find<QPushButton>(&dlg, "ok")->isEnabled());
    }
};

// Creates the QApplication the widgets need and runs each private slot as a test.
QTEST_MAIN(MailDialogTest)
#include "maildialog_test.moc"
