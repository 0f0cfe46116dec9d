#pragma once
// The program's own SMTP conversation: greeting, "Ehlo Plavoro", the upgrade
// to TLS when the server offers STARTTLS (or TLS from the first byte on port
// 465 and with "smtps://"), AUTH PLAIN or LOGIN when a user name
// is configured, "mail from", "rcpt to", "data", the message and the closing
// dot. Blocking: it runs on a worker thread (or the command-line tool).
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSslCertificate>

#include <atomic>
#include <string>
#include <string_view>

namespace plavoro {

class Prompter;

// Collects the lines of one server reply. A reply may come in any number of
// pieces; it is complete with its first line that is not a continuation
// ("250-..."). Replies longer than kMaxSmtpReply bytes are refused.
class SmtpReplyReader {
public:
    static constexpr size_t kMaxSmtpReply = 16384;
    enum class State { NeedMore, Complete, TooLong };
    // Adds received bytes; returns the state after them. Bytes after a
    // complete reply stay for the next one.
    State Feed(std::string_view bytes);
    State state() const { return state_; }
    // The complete reply, lines joined with CR LF, without the last CR LF.
    const std::string& reply() const { return reply_; }
    // Starts the next reply with what was left over.
    State Next();

private:
    State Scan();
    std::string buffer_;
    std::string reply_;
    State state_ = State::NeedMore;
};

// The reply check of the conversation: a reply whose first three characters
// compare greater than or equal to "500" is an error.
bool SmtpReplyRefused(std::string_view reply);
// The extensions a reply to EHLO names: STARTTLS and the AUTH mechanisms.
struct SmtpExtensions {
    bool startTls = false;
    bool authPlain = false;
    bool authLogin = false;
};
SmtpExtensions ParseEhloReply(std::string_view reply);

// The text of a socket error number of the error table; "" for 0.
std::string SocketErrorText(int number);

struct SmtpRequest {
    std::string server;         // MAILSERVER: host or "host:port"
    std::string sender;         // CP1252
    std::string recipient;      // CP1252
    std::string subject;        // CP1252
    std::string text;           // CP1252
    std::string attachmentPath; // UTF-8 path, empty for none
    std::string user;           // MAILUSER (CP1252), empty: no authentication
    std::string password;       // UTF-8
    // Certificates trusted besides the system's (the deployment value MAILCAFILE).
    QList<QSslCertificate> extraCa;
    // The time each server reply may take as a whole, from the command that
    // asks for it to its last line (and the time to connect).
    int timeoutMs = 30000;
    QDateTime now; // default: the current time
    // Set from another thread to end the conversation; nothing is shown then.
    const std::atomic<bool>* cancel = nullptr;
};

struct SmtpResult {
    bool ok = false;
    bool authRejected = false; // the server refused the user name or password
    bool cancelled = false;    // ended through SmtpRequest::cancel
};

// Sends the mail; every failure shows its message through `ask` (caption
// "F E H L E R !") and ends the conversation. Thread-safe as long as `ask` is.
SmtpResult SendMail(const SmtpRequest& rq, Prompter& ask);

// The certificates of a PEM file, for SmtpRequest::extraCa.
QList<QSslCertificate> LoadCaFile(const std::string& path);

// Messages (CP1252).
extern const char* const kMsgMailNoServer;
extern const char* const kMsgMailHostUnknown;
extern const char* const kMsgMailNoSocket;
extern const char* const kMsgMailRefused;
extern const char* const kMsgMailServerError; // format with %s
extern const char* const kMsgMailNoAnswer;
extern const char* const kMsgMailTimeout; // format with %s (seconds)
extern const char* const kMsgMailAttachment;
extern const char* const kMsgMailHeaderBreak;
extern const char* const kMsgMailCertificate; // format with %s
extern const char* const kMsgMailNoTls;
extern const char* const kMsgMailNoAuth;

} // namespace plavoro
