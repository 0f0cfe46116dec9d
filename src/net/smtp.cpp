/*
 * Sends one mail over SMTP with a blocking QSslSocket and shows each failure to the user through
 * the Prompter. SmtpReplyReader builds whole, possibly multi-line, replies from the raw bytes, and
 * ParseEhloReply reads the extensions the server offers. Conversation owns the socket and the
 * reader and walks the dialogue in a fixed order: header checks, reading the attachment, name
 * lookup, connecting, TLS, EHLO, optional login, MAIL FROM, RCPT TO, DATA and the message. Every
 * wait is cut into short slices so the request's cancel flag is seen, and SendMail runs one
 * Conversation and returns its result.
 */
#include "net/smtp.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "net/mailmessage.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostInfo>
#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslSocket>

#include <algorithm>
#include <cctype>
#include <memory>

namespace plavoro {

const char* const kMsgMailNoServer =
    "Es wurde kein MailServer angegeben.\nevtl. Ursache: fehlerder "
    "Eintrag in \n     Oprionen/Einstellungen";
const char* const kMsgMailHostUnknown =
    "MailServer wurde nicht gefunden.\nevtl. Ursache: keine Internerverbindung";
const char* const kMsgMailNoSocket = "Konnte keine Verbindung zum Internet herstellen\nevtl. "
                                     "Ursache: TCP/IP-Prptokoll ist nicht installiert.";
const char* const kMsgMailRefused =
    "MailServer nicht gefunden oder unterst\xFCtzt kein SMTP\nevtl. Ursache: falscher Eintrag "
    "in Optionen/Einstellungen/Internetservice.";
const char* const kMsgMailServerError = "Der MailServer gab folgende Fehlermeldung zur\xFC"
                                        "ck:\n%s";
const char* const kMsgMailNoAnswer =
    "MailServer reagiert nicht\nevtl. Ursache: Verbindung unterbrochen.";
const char* const kMsgMailTimeout =
    "Der MailServer hat die Verbindung angenommen, aber nicht innerhalb von %s Sekunden "
    "geantwortet.\nDie Nachricht wurde nicht gesendet.";
const char* const kMsgMailAttachment =
    "Fehler beim chiffrieren der Projektdaten\nevtl. Ursache: Projektdatei nicht lesbar.";
const char* const kMsgMailHeaderBreak =
    "Absender, Empf\xE4nger und Betreff d\xFCrfen keinen Zeilenumbruch enthalten.\nDie "
    "Nachricht wurde nicht gesendet.";
const char* const kMsgMailCertificate = "Das Zertifikat des MailServers konnte nicht gepr\xFC"
                                        "ft werden:\n%s\nDie Nachricht wurde nicht gesendet.";
const char* const kMsgMailNoTls =
    "Der MailServer bietet keine verschl\xFCsselte Verbindung an.\nDas Kennwort wird nicht "
    "unverschl\xFCsselt \xFC"
    "bertragen; die Nachricht wurde nicht gesendet.";
const char* const kMsgMailNoAuth = "Der MailServer bietet keine Anmeldung mit PLAIN oder LOGIN "
                                   "an.\nDie Nachricht wurde nicht gesendet.";

// ---- Replies ----

SmtpReplyReader::State SmtpReplyReader::Feed(std::string_view bytes) {
    // Once a reply is complete or too long, further bytes are ignored until Next is called.
    if (state_ != State::NeedMore)
        return state_;
    buffer_.append(bytes);
    return Scan();
}

SmtpReplyReader::State SmtpReplyReader::Next() {
    reply_.clear();
    state_ = State::NeedMore;
    return Scan();
}

// Finds the first line without a dash after the code. With "250-A\r\n250 B\r\n" the reply becomes
// "250-A\r\n250 B", and the bytes after it stay buffered for the next reply.
SmtpReplyReader::State SmtpReplyReader::Scan() {
    size_t pos = 0;
    while (true) {
        const size_t nl = buffer_.find('\n', pos);
        // A line ending past kMaxSmtpReply stops the scan, and the size check below then reports
        // TooLong.
        if (nl == std::string::npos || nl > kMaxSmtpReply)
            break;
        size_t end = nl;
        // A bare LF also ends a line; the CR is dropped only when it is present.
        if (end > pos && buffer_[end - 1] == '\r')
            --end;
        const std::string_view line(buffer_.data() + pos, end - pos);
        // "ddd-" continues the reply; any other line ends it.
        const bool more = line.size() >= 4 && line[3] == '-' &&
                          std::isdigit(static_cast<unsigned char>(line[0])) &&
                          std::isdigit(static_cast<unsigned char>(line[1])) &&
                          std::isdigit(static_cast<unsigned char>(line[2]));
        pos = nl + 1;
        if (!more) {
            // The reply starts at the buffer's front, because scanning always begins there after
            // each completed reply.
            reply_ = buffer_.substr(0, end);
            // Continuation lines keep their CR LF; only the last one goes.
            buffer_.erase(0, pos);
            state_ = State::Complete;
            return state_;
        }
    }
    // Without a complete reply, a buffer beyond the limit means the server will not finish within
    // it.
    if (buffer_.size() > kMaxSmtpReply)
        state_ = State::TooLong;
    return state_;
}

// Compares the first three characters as text: "550" and "500" count as refused, while "354",
// "250" and "421" do not. A reply shorter than three characters sorts below "500" and is not
// refused.
bool SmtpReplyRefused(std::string_view reply) {
    return reply.substr(0, 3).compare("500") >= 0;
}

namespace {

// Changes ASCII letters only, without using the locale.
std::string Upper(std::string_view s) {
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return u;
}

} // namespace

// Skips the first four characters of each line (code and separator) and compares the rest in upper
// case. "250-AUTH LOGIN PLAIN" becomes " LOGIN PLAIN " between padding spaces, which sets both
// login flags; the "AUTH=" spelling is read the same way.
SmtpExtensions ParseEhloReply(std::string_view reply) {
    SmtpExtensions e;
    size_t pos = 0;
    while (pos < reply.size()) {
        size_t nl = reply.find('\n', pos);
        if (nl == std::string_view::npos)
            nl = reply.size();
        std::string_view line = reply.substr(pos, nl - pos);
        pos = nl + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // A line of four characters or fewer carries no keyword after the code.
        if (line.size() < 4)
            continue;
        const std::string words = Upper(line.substr(4));
        // Only a line that is exactly this word counts, so the greeting line with the server's
        // name never matches.
        if (words == "STARTTLS")
            e.startTls = true;
        if (words.rfind("AUTH ", 0) == 0 || words.rfind("AUTH=", 0) == 0) {
            std::string rest = " " + words.substr(5) + " ";
            if (rest.find(" PLAIN ") != std::string::npos)
                e.authPlain = true;
            if (rest.find(" LOGIN ") != std::string::npos)
                e.authLogin = true;
        }
    }
    return e;
}

// Zero gives an empty text, which callers take as no error of its own; a number not in the table
// gives "Unknown Error".
std::string SocketErrorText(int number) {
    struct Entry {
        int number;
        const char* text;
    };
    static const Entry kTable[] = {
        {10004, "The (blocking) call was canceled using WSACancelBlockingCall."},
        {10013, "The requested address is a broadcast address, but the appropriate flag was not "
                "set."},
        {10014, "The namelen argument is too small (less than the size of a struct sockaddr)."},
        {10022, "The socket is already bound to an address."},
        {10024, "No more file descriptors are available."},
        {10035, "The socket is marked as nonblocking and the connection cannot be completed "
                "immediately. It is possible to select the socket while it is connecting by "
                "selecting it for writing."},
        {10036, "A blocking Windows Sockets operation is in progress."},
        {10038, "The descriptor is not a socket."},
        {10039, "A destination address is required."},
        {10040, "The datagram was too large to fit into the specified buffer and was truncated."},
        {10041, "The specified protocol is the wrong type for this socket."},
        {10043, "The specified protocol is not supported."},
        {10044, "The specified socket type is not supported in this address family."},
        {10045, "MSG_OOB was specified, but the socket is not of type SOCK_STREAM."},
        {10047, "The specified address family is not supported."},
        {10048, "The specified address is already in use. (See the SO_REUSEADDR socket option "
                "under setsockopt.)"},
        {10049, "The specified address is not available from the local computer."},
        {10050, "The Windows Sockets implementation has detected that the network subsystem has "
                "failed."},
        {10051, "The network can't be reached from this host at this time."},
        {10052, "The connection must be reset because the Windows Sockets implementation dropped "
                "it."},
        {10053, "The virtual circuit was aborted due to timeout or other failure."},
        {10054, "The virtual circuit was reset by the remote side."},
        {10055, "No buffer space is available. The socket cannot be created."},
        {10056, "The socket is already connected."},
        {10057, "The socket is not connected."},
        {10058, "The socket has been shut down; it is not possible to recv on a socket after "
                "shutdown has been invoked with how set to 0 or 2."},
        {10060, "Attempt to connect timed out without establishing a connection."},
        {10061, "The attempt to connect was forcefully rejected."},
        {10093, "A successful WSAStartup must occur before using this function."},
        {11001, "Authoritative Answer Host not found."},
        {11002, "Non-Authoritative Host not found, or SERVERFAIL."},
        {11003, "Nonrecoverable errors: FORMERR, REFUSED, NOTIMP."},
        {11004, "Valid name, no data record of requested type."},
    };
    if (number == 0)
        return std::string();
    for (const Entry& e : kTable)
        if (e.number == number)
            return e.text;
    return "Unknown Error";
}

namespace {

// The error numbers of the table for what the socket reports. A connection
// the server closed is no error of its own: only "reagiert nicht" follows.
int ErrorNumber(QAbstractSocket::SocketError e) {
    switch (e) {
    case QAbstractSocket::RemoteHostClosedError:
        return 0;
    case QAbstractSocket::ConnectionRefusedError:
        return 10061;
    case QAbstractSocket::HostNotFoundError:
        return 11001;
    case QAbstractSocket::SocketTimeoutError:
        return 10060;
    case QAbstractSocket::NetworkError:
        return 10050;
    case QAbstractSocket::SocketResourceError:
        return 10055;
    case QAbstractSocket::SocketAccessError:
        return 10013;
    case QAbstractSocket::UnsupportedSocketOperationError:
        return 10047;
    case QAbstractSocket::AddressInUseError:
        return 10048;
    default:
        // Every socket error not listed above gets the text for 10053.
        return 10053;
    }
}

// Replaces only the first "%s" and inserts the argument as it is; without a "%s" the format comes
// back unchanged.
std::string Format(const char* format, const std::string& arg) {
    std::string f = format;
    const size_t at = f.find("%s");
    return at == std::string::npos ? f : f.replace(at, 2, arg);
}

// One SMTP dialogue on its own socket; it is made and run once per send, and the destructor closes
// the connection.
class Conversation {
public:
    Conversation(const SmtpRequest& rq, Prompter& ask) : rq_(rq), ask_(ask) {}

    // After a cancel nothing is shown, so a cancelled send ends without a message.
    void Fail(const std::string& text) {
        if (!result.cancelled)
            ask_.Tell(kCaptionError, text, Icon::Error);
    }

    // The flag sticks: once the request's cancel flag has been seen, later calls report a cancel
    // even if the flag is cleared.
    bool Cancelled() {
        if (rq_.cancel && rq_.cancel->load())
            result.cancelled = true;
        return result.cancelled;
    }

    enum class Waited { Done, TimedOut, Failed, Cancelled };

    // Waits in short steps until `step` succeeds, the deadline passes, the
    // socket fails or the user cancels. `step` must leave the socket usable
    // when it times out (reading, writing and the TLS handshake do).
    template <class Step> Waited WaitFor(const QDeadlineTimer& deadline, Step step) {
        while (true) {
            if (Cancelled())
                return Waited::Cancelled;
            const qint64 left = deadline.remainingTime();
            if (left == 0)
                return Waited::TimedOut;
            // A negative remaining time means the deadline never expires, which gives 100 ms
            // slices. With 250 ms left the slices are 100, 100 and 50, and the next pass returns
            // TimedOut.
            const int slice = static_cast<int>(std::min<qint64>(left < 0 ? 100 : left, 100));
            if (step(slice))
                return Waited::Done;
            // A step that only ran out of time leaves the connection standing.
            if (socket_.state() != QAbstractSocket::ConnectedState)
                return Waited::Failed;
        }
    }

    // Each call starts a new deadline, so each wait that uses it gets the full time-out.
    QDeadlineTimer Deadline() const { return QDeadlineTimer(rq_.timeoutMs); }

    // Writes at most 64 KiB at a time and lets each piece drain before the next; 150000 bytes go
    // out as 65536, 65536 and 18928. Each drain has its own deadline, so a large attachment is not
    // held to one time-out.
    bool Send(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            const qint64 n =
                socket_.write(bytes.data() + done,
                              static_cast<qint64>(std::min<size_t>(bytes.size() - done, 65536)));
            if (n < 0)
                return SendFailed();
            done += static_cast<size_t>(n);
            while (socket_.bytesToWrite() > 0) {
                const Waited w = WaitFor(Deadline(), [this](int ms) {
                    // A buffer that has already drained counts as success without waiting.
                    return socket_.bytesToWrite() == 0 || socket_.waitForBytesWritten(ms);
                });
                if (w == Waited::Cancelled)
                    return false;
                if (w != Waited::Done)
                    return SendFailed();
            }
        }
        return true;
    }

    bool SendFailed() {
        if (Cancelled())
            return false;
        std::string t = SocketErrorText(ErrorNumber(socket_.error()));
        // A connection the server closed has no text of its own, so the text for 10053 is shown
        // instead.
        Fail(t.empty() ? SocketErrorText(10053) : t);
        return false;
    }

    // Reads one whole reply and checks it; false after showing the failure.
    // The reply as a whole has the time-out: a server that sends a byte now
    // and then does not hold the conversation open.
    bool Read(std::string& reply) {
        // One deadline for the whole reply, however many reads it takes.
        const QDeadlineTimer deadline = Deadline();
        while (reader_.state() == SmtpReplyReader::State::NeedMore) {
            if (socket_.bytesAvailable() == 0) {
                const Waited w =
                    WaitFor(deadline, [this](int ms) { return socket_.waitForReadyRead(ms); });
                if (w == Waited::Cancelled)
                    return false;
                if (w == Waited::TimedOut)
                    return ReadTimedOut();
                if (w != Waited::Done)
                    return ReadFailed();
            }
            char buf[4000];
            const qint64 n = socket_.read(buf, sizeof buf);
            if (n < 0)
                return ReadFailed();
            // Each read passes at most 4000 bytes to the reader, which keeps scanning until the
            // reply is complete or too long.
            reader_.Feed(std::string_view(buf, static_cast<size_t>(n)));
        }
        // A reply over the size limit is shown as a server that does not answer.
        if (reader_.state() == SmtpReplyReader::State::TooLong) {
            Fail(kMsgMailNoAnswer);
            return false;
        }
        reply = reader_.reply();
        // The reader is reset before the check, and any bytes already buffered after this reply
        // are scanned at once.
        reader_.Next();
        if (SmtpReplyRefused(reply)) {
            Fail(Format(kMsgMailServerError, reply));
            return false;
        }
        return true;
    }

    bool ReadTimedOut() {
        // The seconds are rounded up: a time-out of 1500 ms is shown as 2.
        Fail(Format(kMsgMailTimeout, std::to_string((rq_.timeoutMs + 999) / 1000)));
        return false;
    }

    bool ReadFailed() {
        if (Cancelled())
            return false;
        // Both the socket's own text, when there is one, and the no-answer message are shown.
        const std::string t = SocketErrorText(ErrorNumber(socket_.error()));
        if (!t.empty())
            Fail(t);
        Fail(kMsgMailNoAnswer);
        return false;
    }

    bool Command(const std::string& line, std::string& reply) { return Send(line) && Read(reply); }

    // Adds the request's extra CA certificates to the default ones and requires a valid peer
    // certificate. The name to check is the host as configured, because the socket connects to a
    // resolved address.
    void ConfigureTls(const std::string& host) {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        if (!rq_.extraCa.isEmpty()) {
            QList<QSslCertificate> cas = conf.caCertificates();
            cas += rq_.extraCa;
            conf.setCaCertificates(cas);
        }
        conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
        socket_.setSslConfiguration(conf);
        socket_.setPeerVerifyName(QString::fromStdString(host));
    }

    // Waits for the handshake; false after showing why it failed.
    bool Handshake() {
        const Waited w =
            WaitFor(Deadline(), [this](int ms) { return socket_.waitForEncrypted(ms); });
        if (w == Waited::Cancelled)
            return false;
        // A plain server behind a TLS port never answers the handshake.
        if (w == Waited::TimedOut && socket_.sslHandshakeErrors().isEmpty())
            return ReadTimedOut();
        if (w != Waited::Done) {
            QStringList why;
            for (const QSslError& e : socket_.sslHandshakeErrors())
                why << e.errorString();
            // Without handshake errors, the socket's own error text gives the reason.
            if (why.isEmpty())
                why << socket_.errorString();
            Fail(Format(kMsgMailCertificate, ToCp1252(why.join(QStringLiteral("\n")))));
            return false;
        }
        return true;
    }

    bool StartTls(const std::string& host) {
        std::string reply;
        if (!Command("STARTTLS\r\n", reply))
            return false;
        // Only a 220 reply allows the handshake; any other accepted reply stops the send.
        if (reply.compare(0, 3, "220") != 0) {
            Fail(Format(kMsgMailServerError, reply));
            return false;
        }
        ConfigureTls(host);
        socket_.startClientEncryption();
        if (!Handshake())
            return false;
        // Whatever came before the handshake is not trusted.
        reader_ = SmtpReplyReader();
        return true;
    }

    // Prefers PLAIN, with the base64 of NUL, user, NUL and password; the user name is converted to
    // UTF-8 and the password is sent as stored. LOGIN sends three commands, and only the last
    // reply must be 235. Every failure here, a lost connection included, marks the login as
    // rejected.
    bool Authenticate(const SmtpExtensions& ext) {
        const std::string user = Utf8FromCp1252(rq_.user);
        std::string reply;
        if (ext.authPlain) {
            const std::string token =
                Base64Encode(std::string(1, '\0') + user + '\0' + rq_.password);
            if (!Command("AUTH PLAIN " + token + "\r\n", reply))
                return AuthRefused();
        } else {
            if (!Command("AUTH LOGIN\r\n", reply) || !Command(Base64Encode(user) + "\r\n", reply) ||
                !Command(Base64Encode(rq_.password) + "\r\n", reply))
                return AuthRefused();
        }
        if (reply.compare(0, 3, "235") != 0) {
            Fail(Format(kMsgMailServerError, reply));
            return AuthRefused();
        }
        return true;
    }

    bool AuthRefused() {
        result.authRejected = true;
        return false;
    }

    bool Run() {
        // Nothing may leave the program that could add header lines of its own.
        if (!HeaderSafe(rq_.sender) || !HeaderSafe(rq_.recipient) || !HeaderSafe(rq_.subject) ||
            rq_.recipient.find_first_of("<>") != std::string::npos ||
            rq_.sender.find_first_of("<>") != std::string::npos) {
            Fail(kMsgMailHeaderBreak);
            return false;
        }
        const auto server = SplitServer(rq_.server);
        if (!server || server->host.empty()) {
            Fail(kMsgMailNoServer);
            return false;
        }
        // The attachment is read before anything is sent, so an unreadable
        // file leaves no half message at the server.
        MailContent content{rq_.sender, rq_.recipient, rq_.subject, rq_.text, {}, {}, rq_.now};
        if (!rq_.attachmentPath.empty()) {
            std::unique_ptr<QFile> f = OpenFile(rq_.attachmentPath, false);
            if (!f) {
                Fail(kMsgMailAttachment);
                return false;
            }
            QByteArray all;
            // Reads in blocks of 10000 bytes; an empty block together with a file error aborts
            // before anything is sent.
            while (!f->atEnd()) {
                QByteArray block = f->read(10000);
                if (block.isEmpty() && f->error() != QFile::NoError) {
                    Fail(kMsgMailAttachment);
                    return false;
                }
                all += block;
            }
            content.attachmentName = AttachmentName(rq_.attachmentPath);
            content.attachment.assign(all.constData(), static_cast<size_t>(all.size()));
        }

        // A blocking lookup; only the first address it returns is used below.
        const QHostInfo info = QHostInfo::fromName(QString::fromStdString(server->host));
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
            Fail(kMsgMailHostUnknown);
            return false;
        }
        if (Cancelled())
            return false;
        // The connection always goes directly to the server, bypassing any configured proxy.
        socket_.setProxy(QNetworkProxy::NoProxy);
        const quint16 port = static_cast<quint16>(server->port);
        if (server->implicitTls) {
            // TLS from the first byte: the greeting comes encrypted.
            ConfigureTls(server->host);
            // Connects to the resolved address but passes the host name for the certificate check.
            socket_.connectToHostEncrypted(info.addresses().first().toString(), port,
                                           QString::fromStdString(server->host));
        } else {
            socket_.connectToHost(info.addresses().first(), port);
        }
        // A connection attempt is not cut into steps: a timed-out wait drops it.
        if (!socket_.waitForConnected(rq_.timeoutMs)) {
            Fail(socket_.error() == QAbstractSocket::SocketResourceError ? kMsgMailNoSocket
                                                                         : kMsgMailRefused);
            return false;
        }
        if (server->implicitTls && !Handshake())
            return false;

        std::string reply;
        // The first Read takes the server's greeting, and the EHLO reply then lists the
        // extensions.
        if (!Read(reply) || !Command("Ehlo Plavoro\r\n", reply))
            return false;
        SmtpExtensions ext = ParseEhloReply(reply);
        // After STARTTLS, EHLO is sent again and only the extensions offered over the encrypted
        // connection are kept.
        if (ext.startTls && !socket_.isEncrypted()) {
            if (!StartTls(server->host) || !Command("Ehlo Plavoro\r\n", reply))
                return false;
            ext = ParseEhloReply(reply);
        }
        // Logging in is skipped without a user name; with one, the password is never sent over an
        // unencrypted connection.
        if (!rq_.user.empty()) {
            if (!socket_.isEncrypted()) {
                Fail(kMsgMailNoTls);
                return false;
            }
            if (!ext.authPlain && !ext.authLogin) {
                Fail(kMsgMailNoAuth);
                return false;
            }
            if (!Authenticate(ext))
                return false;
        }
        // Read stops on any reply of 500 or above; 4xx replies pass through these commands.
        if (!Command("mail from: <" + rq_.sender + ">\r\n", reply) ||
            !Command("rcpt to: <" + rq_.recipient + ">\r\n", reply) || !Command("data\r\n", reply))
            return false;
        // The final "." line is sent as a command, and its reply tells whether the server took the
        // message.
        if (!Send(BuildMailData(content)) || !Command("\r\n.\r\n", reply))
            return false;
        // A temporary refusal of the message itself means it was not taken.
        if (reply.compare(0, 1, "4") == 0) {
            Fail(Format(kMsgMailServerError, reply));
            return false;
        }
        return true;
    }

    // Waits up to one second for the disconnect, and only when the socket did not close at once.
    ~Conversation() {
        if (socket_.state() != QAbstractSocket::UnconnectedState) {
            socket_.disconnectFromHost();
            if (socket_.state() != QAbstractSocket::UnconnectedState)
                socket_.waitForDisconnected(1000);
        }
    }

    SmtpResult result;

private:
    const SmtpRequest& rq_;
    Prompter& ask_;
    QSslSocket socket_;
    SmtpReplyReader reader_;
};

} // namespace

// ok comes from Run; cancelled and authRejected are set during the dialogue.
SmtpResult SendMail(const SmtpRequest& rq, Prompter& ask) {
    Conversation c(rq, ask);
    c.result.ok = c.Run();
    return c.result;
}

// An empty path gives no extra certificates; otherwise every PEM certificate found at the path is
// loaded.
QList<QSslCertificate> LoadCaFile(const std::string& path) {
    if (path.empty())
        return {};
    return QSslCertificate::fromPath(QString::fromStdString(path), QSsl::Pem);
}

} // namespace plavoro
