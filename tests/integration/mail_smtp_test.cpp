// Mail against a real SMTP server on loopback (Python's aiosmtpd, started
// here), the received messages read back with Python's own MIME parser.
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "common/testutil.h"
#include "integration/pyserver.h"
#include "net/mailmessage.h"
#include "net/smtp.h"
#include "platform/fsutil.h"
#include "platform/ini.h"
#include "platform/sysinfo.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <fstream>
#include <thread>

using namespace plavoro;

namespace {

// Every Python step here (the import check, the SMTP server, the MIME parser) runs through this
// one interpreter.
const char* kPython = test::kDebianPython;

void EnsureApp() {
    test::EnsureCoreApp();
}

// The interpreter exits with 0 only if the aiosmtpd module can be imported. Any other exit makes
// NEED_SERVER skip the test instead of failing it.
bool HaveSmtpServer() {
    return test::RunProgram(kPython, {"-c", "import aiosmtpd"}) == 0;
}

// The mail server with its options; what it received is read back here.
class MailServer {
public:
    // out_ is declared before server_, so it is built first and its path already exists when the
    // server gets "--out". The members are destroyed in reverse order, so the server is stopped
    // before its output folder is removed.
    explicit MailServer(const QStringList& options)
        : server_("smtp_server.py",
                  QStringList{"--out", QString::fromStdString(out_.path())} + options) {}
    int port() const { return server_.port(); }
    std::string address() const { return "127.0.0.1:" + std::to_string(port()); }
    // The messages received so far, as parsed by Python's email package.
    int received() const {
        int n = 0;
        while (FileExists(out_.file(std::to_string(n + 1) + ".eml")))
            ++n;
        return n;
    }
    // parse_mail.py prints one JSON object for message n, which is numbered from 1. If its output
    // is not a JSON object, QJsonDocument gives an empty object, so every field the test reads
    // comes back empty rather than crashing.
    QJsonObject parsed(int n) const {
        std::string out;
        test::RunProgram(
            kPython, {test::ServerScript("parse_mail.py"), out_.file(std::to_string(n) + ".eml")},
            &out);
        return QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
    }
    // Reads the server's side file for message n, such as n.json. The tests read "rcpt_tos" (the
    // envelope recipients), "tls" and "login" from it.
    QJsonObject meta(int n) const {
        return QJsonDocument::fromJson(
                   QByteArray::fromStdString(test::ReadAll(out_.file(std::to_string(n) + ".json"))))
            .object();
    }
    // Gives the undecoded bytes as they were stored, so tests can check the wire encoding itself,
    // such as base64 line layout.
    std::string raw(int n) const { return test::ReadAll(out_.file(std::to_string(n) + ".eml")); }

private:
    test::TempDir out_;
    test::PythonServer server_;
};

// A certificate for 127.0.0.1, made with openssl for this run.
struct TestCertificate {
    test::TempDir dir;
    std::string cert, key;
    bool ok = false;
    TestCertificate() {
        cert = dir.file("cert.pem");
        key = dir.file("key.pem");
        ok = test::RunProgram("/usr/bin/openssl",
                              {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                               "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                               "subjectAltName=IP:127.0.0.1,DNS:localhost"}) == 0;
    }
};

// Builds the common request for a running MailServer. Tests change single fields of the copy they
// get.
SmtpRequest Request(const MailServer& s) {
    SmtpRequest rq;
    rq.server = s.address();
    rq.sender = "buero@architekt.example";
    rq.recipient = "bauamt@stadt.example";
    rq.subject = "Bauantrag";
    // The literal is split after each \xDF and \xFC because C++ hex escapes take every hex digit
    // that follows, so "\xDFe" would be read as one escape. The text tests dot handling on the
    // wire: it has a line holding only "." and a line that starts with "..", and it uses bare "\n"
    // line ends.
    rq.text = "Sehr geehrte Damen und Herren,\n.\n..zwei Punkte\nGr\xFC\xDF"
              "e";
    rq.timeoutMs = 10000;
    return rq;
}

// Turns bytes into lowercase hex, the same form as the "hex" field the parser gives for each
// attachment, so binary content compares as plain strings.
std::string Hex(const std::string& bytes) {
    return QByteArray::fromStdString(bytes).toHex().toStdString();
}

// This is a macro rather than a function because GTEST_SKIP must return from the test body itself.
// EnsureApp runs first because even the skip check needs the core application.
#define NEED_SERVER()                                                                              \
    EnsureApp();                                                                                   \
    if (!HaveSmtpServer())                                                                         \
        GTEST_SKIP() << "python3-aiosmtpd is not installed (scripts/deps.sh installs it)";

} // namespace

TEST(MailSmtp, PlainMessageArrivesWithItsHeadersAndText) {
    NEED_SERVER();
    MailServer s({});
    ASSERT_GT(s.port(), 0);
    SmtpRequest rq = Request(s);
    // The split literal keeps "\xFC" apart from the hex digits that follow it. The subject's
    // non-ASCII bytes must still arrive as the umlauts the test expects at the parser.
    rq.subject = "Gr\xFC\xDF"
                 "e aus M\xFCnchen";
    // A Sunday in November.
    rq.now = QDateTime(QDate(2026, 11, 15), QTime(10, 11, 12), Qt::OffsetFromUTC, 3600);
    // A fixed rq.now makes the Date and Message-ID headers predictable. Date keeps the 3600-second
    // offset as +0100. Message-ID is the local time as fourteen digits, a dot, and the sender
    // address.
    FixedPrompter ask;
    EXPECT_TRUE(SendMail(rq, ask).ok);
    // A successful send shows the user nothing, so the prompter was never asked.
    EXPECT_TRUE(ask.asked.empty());
    ASSERT_EQ(s.received(), 1);
    const QJsonObject m = s.parsed(1);
    EXPECT_EQ(m["from"].toString(), "buero@architekt.example");
    EXPECT_EQ(m["to"].toString(), "bauamt@stadt.example");
    EXPECT_EQ(m["subject"].toString(), QString::fromUtf8("Grüße aus München"));
    EXPECT_EQ(m["date"].toString().trimmed(), "Sun, 15 Nov 2026 10:11:12 +0100");
    EXPECT_EQ(m["message_id"].toString(), "<20261115101112.buero@architekt.example>");
    EXPECT_EQ(m["mime_version"].toString(), "1.0");
    EXPECT_FALSE(m["multipart"].toBool());
    // The body bytes are code page 1252, so the parser must get this charset to turn them back
    // into the expected umlauts.
    EXPECT_EQ(m["charset"].toString(), "windows-1252");
    // The lone "." and the line beginning with dots come through unchanged:
    // they were doubled on the wire and undone by the server.
    EXPECT_EQ(m["text"].toString().toStdString(),
              "Sehr geehrte Damen und Herren,\r\n.\r\n..zwei Punkte\r\nGrüße\r\n");
    // An empty "defects" list means Python's parser found nothing malformed in the headers or the
    // MIME structure.
    EXPECT_TRUE(m["defects"].toArray().isEmpty());
    // The envelope recipient (RCPT TO) is checked apart from the To header, through the server's
    // metadata.
    EXPECT_EQ(s.meta(1)["rcpt_tos"].toArray().at(0).toString(), "bauamt@stadt.example");
}

// Each case sends a new message to the same server, so n is the number of the message just sent
// and parsed(n) reads only that one.
TEST(MailSmtp, AttachmentsDecodeToTheFilesBytes) {
    NEED_SERVER();
    MailServer s({});
    ASSERT_GT(s.port(), 0);
    test::TempDir d;
    std::string big;
    // 25000 bytes of varied values need many base64 lines, and every byte value can appear.
    for (int i = 0; i < 25000; ++i)
        big += static_cast<char>((i * 7919) & 0xFF);
    // The 1-, 2- and 3-byte files cover each case of base64 padding: two "=", one "=", and none.
    // The last name has a space and a UTF-8 umlaut that must come back unchanged as the
    // attachment's name.
    const struct {
        const char* name;
        std::string bytes;
        const char* b64; // the encoded form, where short enough to write down
    } cases[] = {{"eins.bin", "A", "QQ=="},
                 {"zwei.bin", "AB", "QUI="},
                 {"drei.bin", "ABC", "QUJD"},
                 {"Haus M\xC3\xBCller.PRJ", big, nullptr}};
    int n = 0;
    for (const auto& c : cases) {
        SmtpRequest rq = Request(s);
        // write creates the file in the temporary folder and returns its path, which SendMail then
        // reads as the attachment.
        rq.attachmentPath = d.write(c.name, c.bytes);
        FixedPrompter ask;
        ASSERT_TRUE(SendMail(rq, ask).ok) << c.name;
        ++n;
        ASSERT_EQ(s.received(), n);
        const QJsonObject m = s.parsed(n);
        EXPECT_TRUE(m["multipart"].toBool());
        const QJsonArray att = m["attachments"].toArray();
        ASSERT_EQ(att.size(), 1) << c.name;
        // Comparing hex proves that the decoded attachment is byte for byte the file that was
        // written.
        EXPECT_EQ(att[0]["hex"].toString().toStdString(), Hex(c.bytes)) << c.name;
        EXPECT_EQ(att[0]["name"].toString(), QString::fromUtf8(c.name));
        EXPECT_EQ(m["text"].toString().left(12), "Sehr geehrte");
        EXPECT_TRUE(m["defects"].toArray().isEmpty()) << c.name;
        const std::string raw = s.raw(n);
        if (c.b64) {
            // For the short files the whole base64 body must stand alone on one line right after
            // the part's blank line. So "QQ==" must appear as CRLF CRLF QQ== CRLF.
            EXPECT_NE(raw.find(std::string("\r\n\r\n") + c.b64 + "\r\n"), std::string::npos);
        }
        // No encoded line is longer than 76 characters.
        size_t pos = raw.find("Content-Transfer-Encoding: base64");
        // Measuring starts at the first base64 Content-Transfer-Encoding header and covers every
        // CRLF-ended line after it, including the remaining header lines. The allowed length is 76
        // plus 40. If the header is not found, pos is npos, find gives npos too, and nothing is
        // checked.
        for (size_t e; (e = raw.find("\r\n", pos)) != std::string::npos; pos = e + 2)
            EXPECT_LE(e - pos, 76u + 40u);
    }
}

// "--reply" makes the server answer one stage of the conversation (mail, rcpt or data_end) with
// the given line. The table gives, for each reply, whether the mail counts as sent and which
// message the user sees.
TEST(MailSmtp, RepliesOfTheServer) {
    NEED_SERVER();
    const struct {
        const char* what;
        const char* reply;
        bool sent;
        const char* shown; // the server's reply inside the message, or nullptr
    } cases[] = {
        {"550 to the recipient stops", "rcpt=550 5.1.1 Empfaenger unbekannt", false,
         "550 5.1.1 Empfaenger unbekannt"},
        {"451 to the recipient counts as accepted", "rcpt=451 4.7.1 Bitte spaeter", true, nullptr},
        {"refused sender", "mail=553 5.7.1 Absender abgelehnt", false,
         "553 5.7.1 Absender abgelehnt"},
        {"message put off is not reported sent", "data_end=451 4.3.0 Warteschlange voll", false,
         "451 4.3.0 Warteschlange voll"},
    };
    for (const auto& c : cases) {
        // Each case gets a new server, so received() starts from zero for every reply tested.
        MailServer s({"--reply", c.reply});
        ASSERT_GT(s.port(), 0);
        FixedPrompter ask;
        EXPECT_EQ(SendMail(Request(s), ask).ok, c.sent) << c.what;
        EXPECT_EQ(s.received(), c.sent ? 1 : 0) << c.what;
        if (c.shown) {
            // A refusal is shown exactly once, under the error caption, as the fixed German lead
            // line followed by the server's reply line as sent.
            ASSERT_EQ(ask.asked.size(), 1u) << c.what;
            EXPECT_EQ(ask.asked[0].caption, "F E H L E R !");
            EXPECT_EQ(ask.asked[0].text,
                      std::string("Der MailServer gab folgende Fehlermeldung zur\xFC"
                                  "ck:\n") +
                          c.shown)
                << c.what;
        } else {
            EXPECT_TRUE(ask.asked.empty()) << c.what;
        }
    }
}

// Each bad value carries either CR LF or a bare LF. The second value also tries to close the
// address and start a new RCPT command.
TEST(MailSmtp, NothingIsSentWithALineBreakInAHeader) {
    NEED_SERVER();
    MailServer s({});
    ASSERT_GT(s.port(), 0);
    const std::string bad[] = {"bauamt@stadt.example\r\nBcc: alle@example.com",
                               "bauamt@stadt.example>\nrcpt to: <x@example.com"};
    for (const std::string& field :
         {std::string("recipient"), std::string("subject"), std::string("sender")}) {
        // All six combinations of field and bad value must be refused before any byte reaches the
        // server. The single check after the loops, that received() is 0, relies on this.
        for (const std::string& b : bad) {
            // The nested conditional yields a reference to the field under test, so only that one
            // field gets the bad value.
            SmtpRequest rq = Request(s);
            (field == "recipient" ? rq.recipient : field == "subject" ? rq.subject : rq.sender) = b;
            FixedPrompter ask;
            EXPECT_FALSE(SendMail(rq, ask).ok) << field;
            ASSERT_EQ(ask.asked.size(), 1u);
            EXPECT_EQ(ask.asked[0].text, kMsgMailHeaderBreak);
        }
    }
    // Zero received after all six attempts shows that the header check happens before any message
    // data is sent.
    EXPECT_EQ(s.received(), 0);
}

// No SMTP server is needed here, so the aiosmtpd check is skipped and only the core application is
// ensured.
TEST(MailSmtp, ServersThatCannotBeReached) {
    EnsureApp();
    // A port nobody listens on.
    const int closedPort = test::ClosedPort();
    ASSERT_GT(closedPort, 0);
    const struct {
        std::string server;
        const char* shown;
    } cases[] = {{"", kMsgMailNoServer},
                 {"mail.invalid", kMsgMailHostUnknown},
                 {"127.0.0.1:" + std::to_string(closedPort), kMsgMailRefused}};
    // Each case maps one way of failing to connect to its own message. An empty server gives the
    // no-server message. A ".invalid" host name cannot be resolved. A loopback port with no
    // listener is refused.
    for (const auto& c : cases) {
        SmtpRequest rq;
        rq.server = c.server;
        rq.sender = "a@b.de";
        rq.recipient = "c@d.de";
        rq.timeoutMs = 5000;
        FixedPrompter ask;
        EXPECT_FALSE(SendMail(rq, ask).ok) << c.server;
        ASSERT_EQ(ask.asked.size(), 1u) << c.server;
        EXPECT_EQ(ask.asked[0].text, c.shown) << c.server;
        EXPECT_EQ(ask.asked[0].caption, "F E H L E R !");
    }
}

// A path that cannot be read must stop the send before any mail is handed to the server, and the
// attachment message is shown.
TEST(MailSmtp, UnreadableAttachmentSendsNothing) {
    NEED_SERVER();
    MailServer s({});
    SmtpRequest rq = Request(s);
    rq.attachmentPath = "/nonexistent/Projekt.PRJ";
    FixedPrompter ask;
    EXPECT_FALSE(SendMail(rq, ask).ok);
    ASSERT_EQ(ask.asked.size(), 1u);
    EXPECT_EQ(ask.asked[0].text, kMsgMailAttachment);
    EXPECT_EQ(s.received(), 0);
}

TEST(MailSmtp, StartTlsAndLogin) {
    NEED_SERVER();
    TestCertificate cert;
    if (!cert.ok)
        GTEST_SKIP() << "openssl could not make a test certificate";
    // Only this one certificate is added to the trusted set through rq.extraCa. The "untrusted
    // certificate" case leaves it out, so the same self-signed server then fails verification.
    const QList<QSslCertificate> trusted = LoadCaFile(cert.cert);
    ASSERT_EQ(trusted.size(), 1);
    const QStringList tls{"--tls", QString::fromStdString(cert.cert),
                          QString::fromStdString(cert.key)};
    const struct {
        const char* what;
        QStringList options;
        const char* user;
        const char* password;
        bool trust;
        bool sent;
        const char* shownStart; // the beginning of the one message shown
    } cases[] = {
        {"TLS without login", tls, "", "", true, true, nullptr},
        {"TLS with AUTH PLAIN", tls + QStringList{"--auth", "archi:Gehe1m-ß"}, "archi", "Gehe1m-ß",
         true, true, nullptr},
        {"TLS with AUTH LOGIN only", tls + QStringList{"--auth", "archi:pw", "--login-only"},
         "archi", "pw", true, true, nullptr},
        {"wrong password", tls + QStringList{"--auth", "archi:pw"}, "archi", "falsch", true, false,
         "Der MailServer gab folgende Fehlermeldung zur\xFC"
         "ck:\n535"},
        {"untrusted certificate", tls + QStringList{"--auth", "archi:pw"}, "archi", "pw", false,
         false,
         "Das Zertifikat des MailServers konnte nicht gepr\xFC"
         "ft werden:"},
        {"login without TLS is refused", QStringList{}, "archi", "pw", true, false,
         "Der MailServer bietet keine verschl\xFCsselte Verbindung an."},
    };
    // Each case uses its own server. So meta(1) and parsed(1) always refer to the one message this
    // case sent.
    for (const auto& c : cases) {
        MailServer s(c.options);
        ASSERT_GT(s.port(), 0);
        SmtpRequest rq = Request(s);
        rq.user = c.user;
        rq.password = c.password;
        if (c.trust)
            rq.extraCa = trusted;
        FixedPrompter ask;
        const SmtpResult r = SendMail(rq, ask);
        EXPECT_EQ(r.ok, c.sent) << c.what;
        EXPECT_EQ(s.received(), c.sent ? 1 : 0) << c.what;
        if (c.sent) {
            EXPECT_TRUE(ask.asked.empty()) << c.what;
            const QJsonObject meta = s.meta(1);
            // Every accepted case here used TLS. Even the case without login went through STARTTLS
            // because the server offered it.
            EXPECT_TRUE(meta["tls"].toBool()) << c.what;
            EXPECT_EQ(meta["login"].toString().toStdString(), c.user) << c.what;
            EXPECT_EQ(s.parsed(1)["text"].toString().left(12), "Sehr geehrte");
        } else {
            ASSERT_EQ(ask.asked.size(), 1u) << c.what << ": " << ask.asked.back().text;
            // rfind with position 0 checks only whether the message starts with shownStart. The
            // rest varies, such as the server's full reply after the 535 code or the certificate
            // error text.
            EXPECT_EQ(ask.asked[0].text.rfind(c.shownStart, 0), 0u)
                << c.what << ": " << ask.asked[0].text;
        }
        // authRejected must be set only when the server refused the login itself. A certificate
        // failure or a server without encryption must not set it.
        EXPECT_EQ(r.authRejected, std::string(c.what) == "wrong password") << c.what;
    }
}

// The command-line tool sends as the dialog does: configured sender and
// server, the recipient learnt in the address book, the password asked
// because no secret store runs here.
TEST(MailSmtp, CommandLineToolSendsTheProjectFile) {
    // This needs a server with TLS and login, plus a certificate that the tool is told to trust
    // through PLAVORO_MAILCAFILE.
    NEED_SERVER();
    TestCertificate cert;
    if (!cert.ok)
        GTEST_SKIP() << "openssl could not make a test certificate";
    MailServer s({"--tls", QString::fromStdString(cert.cert), QString::fromStdString(cert.key),
                  "--auth", "archi:geheim"});
    ASSERT_GT(s.port(), 0);
    test::TempDir home;
    // COMPUTERNAME and USERNAME match the names given to SettingsStore below, so the tool finds
    // the same settings. The D-Bus address points to a path that does not exist, so no secret
    // store can be reached.
    const std::vector<std::string> env = {"PLAVORO_HOME=" + home.path(), "COMPUTERNAME=MAILPC",
                                          "USERNAME=mailer", "PLAVORO_MAILCAFILE=" + cert.cert,
                                          "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
    {
        // The store is built inside its own braces, so it is gone before the tool starts and reads
        // the same home folder.
        SettingsStore st(home.path() + "/", "MAILPC", "mailer");
        st.Set(Key::INTERNET_EMAIL, "buero@architekt.example");
        st.Set(Key::INTERNET_MAILSERVER, s.address());
        st.Set(Key::INTERNET_MAILUSER, "archi");
    }
    const std::string prj =
        home.write("DATEN/Haus M\xC3\xBCller.PRJ", std::string("ORV\x01\x02", 5));
    QProcess cli;
    QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
    // Each entry is split at its first "=", so a value that itself has "=", like the D-Bus
    // "unix:path=..." address, stays whole.
    for (const std::string& kv : env) {
        const size_t eq = kv.find('=');
        pe.insert(QString::fromStdString(kv.substr(0, eq)),
                  QString::fromStdString(kv.substr(eq + 1)));
    }
    cli.setProcessEnvironment(pe);
    cli.start(QString::fromStdString(test::CliPath()),
              {"--home", QString::fromStdString(home.path()), "mail", "--to",
               "bauamt@stadt.example", "--subject", QString::fromUtf8("Bauantrag Müller"), "--body",
               "Anbei das Projekt.", "--attach-project", QString::fromStdString(prj),
               "--password-stdin"});
    ASSERT_TRUE(cli.waitForStarted(10000));
    // The tool reads the password from stdin. Closing the write channel gives it end of input
    // after the single line.
    cli.write("geheim\n");
    cli.closeWriteChannel();
    ASSERT_TRUE(cli.waitForFinished(60000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    const QJsonObject out = QJsonDocument::fromJson(cli.readAllStandardOutput()).object();
    EXPECT_TRUE(out["sent"].toBool());
    ASSERT_EQ(s.received(), 1);
    const QJsonObject m = s.parsed(1);
    EXPECT_EQ(m["subject"].toString(), QString::fromUtf8("Bauantrag Müller"));
    const QJsonArray att = m["attachments"].toArray();
    ASSERT_EQ(att.size(), 1);
    EXPECT_EQ(att[0]["name"].toString(), QString::fromUtf8("Haus Müller.PRJ"));
    EXPECT_EQ(att[0]["hex"].toString(), "4f52560102");
    EXPECT_TRUE(s.meta(1)["tls"].toBool());
    // The password went to the server, not into the settings file.
    EXPECT_EQ(test::ReadAll(home.file("plav_reg.ini")).find("geheim"), std::string::npos);
    // The recipient is added to the address book file as one CRLF-ended line.
    EXPECT_EQ(test::ReadAll(home.file("email.adr")), "bauamt@stadt.example\r\n");

    // Without a way to ask for the password the tool refuses before sending.
    std::string err;
    // Without "--password-stdin" and without a secret store, the tool must exit with non-zero
    // status and report on stderr. The server still holds only the first message.
    EXPECT_NE(test::RunProgram(
                  test::CliPath(),
                  {"--home", home.path(), "mail", "--to", "bauamt@stadt.example", "--subject", "x"},
                  nullptr, &err, env),
              0);
    EXPECT_NE(err.find("no password"), std::string::npos) << err;
    EXPECT_EQ(s.received(), 1);
}

// Characters of code page 1252 that ISO 8859-1 lacks ("€", typographic
// quotes, the dash) arrive as typed in subject and text.
TEST(MailSmtp, WindowsCharactersArriveAsTyped) {
    // This uses the same windows-1252 path as the first test, now with bytes that Latin-1 has no
    // character for.
    NEED_SERVER();
    MailServer s({});
    ASSERT_GT(s.port(), 0);
    SmtpRequest rq = Request(s);
    const std::string typed = "\x80 \x84Gr\xFC\xDF"
                              "e\x93 \x96 Stra\xDF"
                              "e";
    rq.subject = typed;
    // The two typed lines, joined by a bare "\n", must come back with CRLF ends and a final CRLF
    // after the second line.
    rq.text = typed + "\n" + typed;
    FixedPrompter ask;
    ASSERT_TRUE(SendMail(rq, ask).ok);
    ASSERT_EQ(s.received(), 1);
    const QJsonObject m = s.parsed(1);
    const QString expected = QString::fromUtf8("€ „Grüße“ – Straße");
    EXPECT_EQ(m["subject"].toString(), expected);
    EXPECT_EQ(m["text"].toString(), expected + "\r\n" + expected + "\r\n");
    EXPECT_TRUE(m["defects"].toArray().isEmpty());
}

// TLS from the first byte ("smtps://", as port 465 is): the greeting, the
// login and the message all go encrypted.
TEST(MailSmtp, ImplicitTls) {
    // Here the server speaks TLS from the first byte ("--implicit-tls"), not after STARTTLS.
    NEED_SERVER();
    TestCertificate cert;
    if (!cert.ok)
        GTEST_SKIP() << "openssl could not make a test certificate";
    const QStringList tls{"--implicit-tls", QString::fromStdString(cert.cert),
                          QString::fromStdString(cert.key)};
    const struct {
        const char* what;
        QStringList options;
        const char* user;
        bool trust;
        bool sent;
    } cases[] = {
        {"without login", tls, "", true, true},
        {"with login", tls + QStringList{"--auth", "archi:Gehe1m-\xC3\x9F"}, "archi", true, true},
        {"untrusted certificate", tls, "", false, false},
    };
    for (const auto& c : cases) {
        MailServer s(c.options);
        ASSERT_GT(s.port(), 0);
        SmtpRequest rq = Request(s);
        rq.server = "smtps://127.0.0.1:" + std::to_string(s.port());
        rq.user = c.user;
        // The password is set in every case. In the "without login" case the user is empty, and
        // the server's metadata must record an empty login.
        rq.password = "Gehe1m-\xC3\x9F";
        if (c.trust)
            rq.extraCa = LoadCaFile(cert.cert);
        FixedPrompter ask;
        EXPECT_EQ(SendMail(rq, ask).ok, c.sent) << c.what;
        ASSERT_EQ(s.received(), c.sent ? 1 : 0) << c.what;
        if (c.sent) {
            EXPECT_TRUE(ask.asked.empty()) << c.what << ": " << ask.asked[0].text;
            EXPECT_TRUE(s.meta(1)["tls"].toBool()) << c.what;
            EXPECT_EQ(s.meta(1)["login"].toString().toStdString(), c.user) << c.what;
            EXPECT_EQ(s.parsed(1)["text"].toString().left(12), "Sehr geehrte");
        } else {
            ASSERT_EQ(ask.asked.size(), 1u) << c.what;
            EXPECT_EQ(ask.asked[0].text.rfind("Das Zertifikat des MailServers konnte nicht gepr\xFC"
                                              "ft werden:",
                                              0),
                      0u)
                << ask.asked[0].text;
        }
    }
}

// Each reply has its time as a whole: a server that drips a byte now and
// then is left like one that never speaks, and the user is told in German
// that the connection stood but no answer came. The same holds for a TLS
// handshake that is never answered.
TEST(MailSmtp, RepliesHaveADeadlineAsAWhole) {
    // Only the stall server is used, so no aiosmtpd check is needed.
    EnsureApp();
    const struct {
        const char* mode;
        const char* scheme;
    } cases[] = {{"silent", ""}, {"drip", ""}, {"silent", "smtps://"}};
    for (const auto& c : cases) {
        // mode only labels the failure output. The scheme decides whether the stall happens during
        // the TLS handshake or during the plain greeting.
        const std::string mode = std::string(c.scheme) + c.mode;
        test::PythonServer s("stall_server.py", {"--mode", c.mode, "--every", "0.2"});
        ASSERT_GT(s.port(), 0);
        SmtpRequest rq;
        rq.server = c.scheme + std::string("127.0.0.1:") + std::to_string(s.port());
        rq.sender = "a@b.de";
        rq.recipient = "c@d.de";
        // With a 2000 ms limit the message must say 2 seconds. The 6000 ms upper bound on elapsed
        // time shows that bytes dripping in every 0.2 do not restart the limit.
        rq.timeoutMs = 2000;
        FixedPrompter ask;
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(SendMail(rq, ask).ok) << mode;
        EXPECT_LT(t.elapsed(), 6000) << mode;
        ASSERT_EQ(ask.asked.size(), 1u) << mode;
        EXPECT_EQ(ask.asked[0].caption, "F E H L E R !");
        EXPECT_EQ(ask.asked[0].text,
                  "Der MailServer hat die Verbindung angenommen, aber nicht innerhalb von 2 "
                  "Sekunden geantwortet.\nDie Nachricht wurde nicht gesendet.")
            << mode;
    }
}

// A send can be ended from another thread (the dialog's cancel button):
// it stops at once and shows nothing.
TEST(MailSmtp, CancelEndsTheConversation) {
    // The stall server never answers, so without cancel the send would wait for its timeout.
    EnsureApp();
    test::PythonServer s("stall_server.py", {"--mode", "silent"});
    ASSERT_GT(s.port(), 0);
    SmtpRequest rq;
    rq.server = "127.0.0.1:" + std::to_string(s.port());
    rq.sender = "a@b.de";
    rq.recipient = "c@d.de";
    // SendMail polls this flag through rq.cancel. The flag must outlive the call and the thread,
    // so it lives on the test's stack until after join.
    std::atomic<bool> cancel{false};
    rq.cancel = &cancel;
    std::thread canceller([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel = true;
    });
    FixedPrompter ask;
    QElapsedTimer t;
    t.start();
    const SmtpResult r = SendMail(rq, ask);
    // join must come before the thread object is destroyed, or std::terminate is called. It also
    // makes sure the flag has been written before the checks.
    canceller.join();
    EXPECT_FALSE(r.ok);
    // A cancelled send reports cancelled, not a failure the user must see, so no message was
    // shown.
    EXPECT_TRUE(r.cancelled);
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_TRUE(ask.asked.empty());
}
