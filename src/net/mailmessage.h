#pragma once
// The pieces of a mail that need no network: the address check, base64, the
// date header, the message text sent after DATA, the address book and the
// split of the configured server into host and port.
#include <QDateTime>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plavoro {

class Prompter;

// The at sign and one to three dots.
bool PlausibleMailAddress(std::string_view address);
// PlausibleMailAddress, else the question with OK and Cancel; true when the
// address is plausible or the user chose OK. `address` is CP1252.
bool IsPlausibleMailAddress(const std::string& address, Prompter& ask);

// Standard base64 (RFC 2045 alphabet and padding), no line breaks.
std::string Base64Encode(std::string_view bytes);

// "Sun, 15 Nov 2026 09:30:00 +0100": English names, the time's own offset.
std::string MailDate(const QDateTime& local);

// A text that may go into a header line: no carriage return, no line feed.
bool HeaderSafe(std::string_view text);

// The message text with CR LF line ends and every line beginning with "."
// given a second "." (SMTP dot-stuffing).
std::string DotStuff(std::string_view text);

struct MailContent {
    std::string sender;    // CP1252
    std::string recipient; // CP1252
    std::string subject;   // CP1252
    std::string text;      // CP1252, line ends as typed
    // The attachment: its name as written into the headers (no folder) and
    // its bytes; no attachment when `attachmentName` is empty.
    std::string attachmentName;
    std::string attachment;
    QDateTime now;
};

inline constexpr const char* kMailBoundary = "----=_NextPart_ORVPlavoroVer900";

// Everything sent between the server's go-ahead for DATA and the closing
// "\r\n.\r\n": headers, text part and the attachment in base64 lines of 76.
std::string BuildMailData(const MailContent& m);

// The attachment name a path is written with: file name and extension only,
// without characters that would end the quoted header value.
std::string AttachmentName(std::string_view path);

// MAILSERVER as host and port: "host", "host:587", "[::1]:25". The port is
// 25 unless named; nullopt for a port that is not a number from 1 to 65535.
// "smtps://host[:port]" (port 465 unless named) and port 465 itself mean TLS
// from the first byte; "smtp://" may stand before a plain server.
inline constexpr int kSmtpsPort = 465;
struct ServerAddress {
    std::string host;
    int port = 25;
    bool implicitTls = false;
};
std::optional<ServerAddress> SplitServer(std::string_view server, int defaultPort = 25);

// The address book "email.adr" of the program folder: one address a line,
// sorted. A missing file is an empty book.
std::vector<std::string> LoadAddressBook(const std::string& file);
bool SaveAddressBook(const std::string& file, std::vector<std::string> addresses);
std::string AddressBookPath(const std::string& programFolder);

// The message of the plausibility question (CP1252).
std::string ImplausibleAddressText(const std::string& address);

} // namespace plavoro
