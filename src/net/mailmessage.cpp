/*
 * Builds the raw text of one mail for an SMTP DATA phase and checks the inputs around it.
 * BuildMailData assembles headers and body from a MailContent, using the date, subject, name and
 * Base64 encoders plus DotStuff for the text, all over CP1252 bytes labelled windows-1252.
 * SplitServer turns a configured server string into host, port and TLS mode. The address-book
 * functions read and write a plain list of addresses, one per line, sorted and without duplicates.
 * Address checks are loose, and the user may accept a doubtful address anyway.
 */
#include "net/mailmessage.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"

#include <algorithm>
#include <cstdio>

namespace plavoro {

bool PlausibleMailAddress(std::string_view address) {
    if (address.find('@') == std::string_view::npos)
        return false;
    const auto dots = std::count(address.begin(), address.end(), '.');
    return dots >= 1 && dots <= 3;
}

std::string ImplausibleAddressText(const std::string& address) {
    return "Die angegebene Email-Adresse \n\"" + address + "\"\n scheint ung\xFCltig zu sein";
}

bool IsPlausibleMailAddress(const std::string& address, Prompter& ask) {
    if (PlausibleMailAddress(address))
        return true;
    // An implausible address is still accepted when the user answers OK to the warning; Cancel
    // rejects it.
    return ask.Ask(Message{kCaptionAttention, ImplausibleAddressText(address), Icon::Warning,
                           Buttons::OkCancel}) == Answer::Ok;
}

std::string Base64Encode(std::string_view bytes) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // The reserved size is exact: every started group of three bytes becomes four characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Each full group of three bytes forms 24 bits, cut into four 6-bit indexes, highest first.
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
        out += kAlphabet[v & 63];
    }
    const size_t rest = bytes.size() - i;
    // One leftover byte gives two characters and '==', so 'M' becomes 'TQ=='. Two leftover bytes
    // give three characters and '=', so 'Ma' becomes 'TWE='.
    if (rest > 0) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2)
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += rest == 2 ? kAlphabet[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::string MailDate(const QDateTime& local) {
    // Fixed English names, as the mail date format requires, whatever the locale.
    static const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = local.date();
    const QTime t = local.time();
    // The zone is the time's own offset, so a summer date carries +0200.
    const int offset = local.offsetFromUtc() / 60;
    const int absOffset = offset < 0 ? -offset : offset;
    char buf[64];
    // Qt counts Monday as 1 and Sunday as 7, so (day + 6) % 7 maps them to 0 and 6. Likewise
    // (month + 11) % 12 maps January's 1 to 0.
    std::snprintf(buf, sizeof buf, "%3s, %02i %3s %04i %02i:%02i:%02i %c%02i%02i",
                  kDays[(d.dayOfWeek() + 6) % 7], d.day(), kMonths[(d.month() + 11) % 12], d.year(),
                  t.hour(), t.minute(), t.second(), offset < 0 ? '-' : '+', absOffset / 60,
                  absOffset % 60);
    return buf;
}

bool HeaderSafe(std::string_view text) {
    // A value containing CR or LF could end its header line and start another; SaveAddressBook
    // drops such addresses.
    return text.find_first_of("\r\n") == std::string_view::npos;
}

// Writes every line break as CR LF and doubles a dot that starts a line, so a line holding only
// '.' cannot end the DATA phase early. For example, '.x' becomes '..x', and empty text stays
// empty.
std::string DotStuff(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    bool lineStart = true;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            // Any of CR LF, LF or CR alone ends a line; the wire wants CR LF.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += "\r\n";
            lineStart = true;
            continue;
        }
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = false;
    }
    return out;
}

namespace {

bool IsAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The texts are CP1252 bytes and are labelled so: "€", typographic quotes
// and dashes have no place in ISO 8859-1 and would arrive as control codes.
constexpr const char* kMailCharset = "windows-1252";

// A subject with characters beyond ASCII as an encoded word, so the header
// stays 7-bit as RFC 5322 wants it.
std::string SubjectHeader(std::string_view subject) {
    // Plain ASCII subjects stay as they are; any other subject becomes one encoded word.
    if (IsAscii(subject))
        return std::string(subject);
    std::string out = std::string("=?") + kMailCharset + "?Q?";
    static const char kHex[] = "0123456789ABCDEF";
    for (char ch : subject) {
        const auto c = static_cast<unsigned char>(ch);
        // Q encoding writes spaces as '_'. A literal '_' is therefore not kept and is encoded as
        // '=5F' like other bytes; a byte 0xE9, for example, becomes '=E9'.
        if (c == ' ')
            out += '_';
        else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '.' || c == ',' || c == '-')
            out += static_cast<char>(c);
        else {
            out += '=';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out + "?=";
}

// name="..." for a plain name; a name beyond ASCII is written as RFC 2231
// parameter (name*=windows-1252''...), which mail programs decode to the same name.
std::string NameParameter(const char* key, std::string_view name) {
    if (IsAscii(name))
        return std::string(key) + "=\"" + std::string(name) + "\"";
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = std::string(key) + "*=" + kMailCharset + "''";
    for (char ch : name) {
        // Percent-encoding keeps letters, digits, '.', '-' and '_'; a space, for example, becomes
        // '%20'.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '.' || c == '-' || c == '_')
            out += static_cast<char>(c);
        else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

} // namespace

std::string BuildMailData(const MailContent& m) {
    // A valid time in the content fixes the output, so the same content always builds the same
    // text. Otherwise the current local time is used.
    const QDateTime now = m.now.isValid() ? m.now : QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    std::string out;
    out += "DATE: " + MailDate(now) + " \r\nFROM: " + m.sender + "\r\nTO: " + m.recipient +
           "\r\nSubject: " + SubjectHeader(m.subject) + "\r\n";
    char id[64];
    // The Message-ID is the timestamp to the second plus the sender, so two mails from one sender
    // within the same second share it.
    std::snprintf(id, sizeof id, "%04i%02i%02i%02i%02i%02i", d.year(), d.month(), d.day(), t.hour(),
                  t.minute(), t.second());
    out += "MESSAGE-ID: <" + std::string(id) + "." + m.sender + ">\r\n";
    out += "MIME-VERSION: 1.0\r\n";
    const bool attach = !m.attachmentName.empty();
    const std::string boundary = kMailBoundary;
    // With an attachment, the text becomes the first part of a multipart/mixed body. Without one,
    // the text/plain headers stand at top level.
    if (attach) {
        out += "Content-Type: multipart/mixed;\r\n";
        out += "\tboundary=\"" + boundary + "\"\r\n\r\n";
        out += "Importance: Normal\r\n\r\n";
        out += "This is a multi-part message in MIME format.\r\n";
        out += "--" + boundary + "\r\n";
    }
    out += "Content-Type: text/plain;\r\n\tcharset=\"" + std::string(kMailCharset) + "\"\r\n";
    // Text beyond ASCII is declared as 8-bit, which is what it is on the wire.
    out += IsAscii(m.text) ? "Content-Transfer-Encoding: 7bit\r\n\r\n"
                           : "Content-Transfer-Encoding: 8bit\r\n\r\n";
    // The body goes through DotStuff, so its line ends become CR LF and leading dots are doubled.
    out += DotStuff(m.text);
    if (attach) {
        // The leading CR LF puts the boundary on a line of its own even when the text does not end
        // with a line break.
        out += "\r\n--" + boundary + "\r\n";
        out += "Content-Type: application/octet-stream;\r\n";
        out += "\t" + NameParameter("name", m.attachmentName) + "\r\n";
        out += "Content-Transfer-Encoding: base64\r\n";
        out += "Content-Disposition: attachment;\r\n";
        out += "\t" + NameParameter("filename", m.attachmentName) + "\r\n\r\n";
        const std::string b64 = Base64Encode(m.attachment);
        // The Base64 text is cut into lines of 76 characters, the MIME line limit.
        for (size_t i = 0; i < b64.size(); i += 76)
            out += b64.substr(i, 76) + "\r\n";
        // The closing boundary carries a trailing '--'.
        out += "\r\n--" + boundary + "--\r\n";
    }
    return out;
}

std::string AttachmentName(std::string_view path) {
    std::string name = BaseName(path);
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\')
            c = '_';
    return TextFromPath(name);
}

std::optional<ServerAddress> SplitServer(std::string_view server, int defaultPort) {
    ServerAddress a;
    a.port = defaultPort;
    // "smtps://" asks for TLS from the first byte on any port.
    auto scheme = [&server](std::string_view prefix) {
        if (server.size() < prefix.size() ||
            Cp1252CompareNoCase(server.substr(0, prefix.size()), prefix) != 0)
            return false;
        server.remove_prefix(prefix.size());
        return true;
    };
    if (scheme("smtps://")) {
        a.implicitTls = true;
        a.port = kSmtpsPort;
    } else {
        scheme("smtp://");
    }
    std::string_view host = server, port;
    // A bracketed host may contain colons: '[::1]:25' gives host '::1' and port 25. A missing ']',
    // anything other than ':' after it, or an empty port makes the result empty.
    if (!server.empty() && server.front() == '[') {
        const size_t close = server.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = server.substr(1, close - 1);
        std::string_view rest = server.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                return std::nullopt;
            port = rest.substr(1);
            if (port.empty())
                return std::nullopt;
        }
    } else if (const size_t colon = server.rfind(':');
               colon != std::string_view::npos && server.find(':') == colon) {
        host = server.substr(0, colon);
        port = server.substr(colon + 1);
        if (port.empty())
            return std::nullopt;
    }
    if (!port.empty()) {
        // More than five digits is refused before stoi, which keeps the conversion from
        // overflowing; the value must then lie between 1 and 65535.
        if (port.size() > 5 ||
            !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        a.port = std::stoi(std::string(port));
        if (a.port < 1 || a.port > 65535)
            return std::nullopt;
    }
    // Port 465 is TLS from the first byte wherever it is offered.
    if (a.port == kSmtpsPort)
        a.implicitTls = true;
    // Spaces and tabs are trimmed from the host only, and an empty host is still returned as a
    // result.
    while (!host.empty() && (host.front() == ' ' || host.front() == '\t'))
        host.remove_prefix(1);
    while (!host.empty() && (host.back() == ' ' || host.back() == '\t'))
        host.remove_suffix(1);
    a.host = std::string(host);
    return a;
}

std::string AddressBookPath(const std::string& programFolder) {
    // An existing file of that name in any letter case is used; otherwise the lower-case name in
    // the program folder.
    std::string found = FindNoCase(programFolder, "email.adr");
    return found.empty() ? JoinPath(programFolder, "email.adr") : found;
}

std::vector<std::string> LoadAddressBook(const std::string& file) {
    std::vector<std::string> out;
    // The file is read up to 1 MiB, and a read that yields nothing gives an empty book.
    auto bytes = ReadFileBytes(file, size_t(1) << 20);
    if (!bytes)
        return out;
    // The book is kept in CP1252; one edited into UTF-8 is read as such.
    if (!IsAscii(*bytes) && IsUtf8(*bytes))
        *bytes = Cp1252FromUtf8(*bytes);
    size_t pos = 0;
    // At most 10000 lines are taken. Trailing CR and spaces are trimmed while leading ones are
    // kept, and empty lines are dropped.
    while (pos < bytes->size() && out.size() < 10000) {
        size_t end = bytes->find('\n', pos);
        if (end == std::string::npos)
            end = bytes->size();
        std::string line = bytes->substr(pos, end - pos);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (!line.empty())
            out.push_back(line);
        pos = end + 1;
    }
    // Sorting and duplicate removal compare bytes, so one address in two letter cases is kept
    // twice.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Takes the list by value, so sorting and deduplicating leave the caller's list unchanged.
bool SaveAddressBook(const std::string& file, std::vector<std::string> addresses) {
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    std::string bytes;
    for (const std::string& a : addresses)
        if (!a.empty() && HeaderSafe(a))
            bytes += a + "\r\n";
    // The result is whatever WriteFileAtomic reports for the write.
    return WriteFileAtomic(file, bytes);
}

} // namespace plavoro
