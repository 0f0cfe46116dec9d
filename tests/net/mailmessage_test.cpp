/*
 * Checks the mail helpers without a network or dialog. It covers address plausibility and the
 * OK/Cancel question it raises, base64 and dot-stuffed text, the date header, the assembled
 * message with and without an attachment, attachment names, the server string split and the
 * address book file. Each test walks a table of inputs and expected outputs, so a new case is one
 * more row. Only the address book test touches the disk, and it does so in a temporary directory.
 */
#include "net/mailmessage.h"

#include "appcore/prompt.h"
#include "common/testutil.h"

#include <gtest/gtest.h>

using namespace plavoro;

// The rows fix the dot rule: three dots still pass while a fourth fails, an address without a dot
// or without an at sign is doubtful, and bytes above 0x7F do not make an address doubtful.
TEST(MailAddress, PlausibilityAsksOnlyForDoubtfulAddresses) {
    struct Case {
        const char* address;
        bool plausible;
    } cases[] = {{"architekt@example.de", true},
                 {"a.b.c@d.e", true},             // three dots
                 {"a.b.c@d.e.f", false},          // four dots
                 {"architekt.example.de", false}, // no at sign
                 {"architekt@localhost", false},  // no dot
                 {"m\xFCller@stra\xDF"
                  "e.de",
                  true}};
    for (const auto& c : cases) {
        EXPECT_EQ(PlausibleMailAddress(c.address), c.plausible) << c.address;
        // The question comes only for a doubtful address; OK sends anyway.
        for (Answer a : {Answer::Ok, Answer::Cancel}) {
            // The stub prompter counts questions, keeps the text and answers with the chosen
            // button, so both outcomes are checked for every address.
            struct Reply : Prompter {
                Answer a;
                int asked = 0;
                std::string text;
                Answer Ask(const Message& m) override {
                    ++asked;
                    text = m.text;
                    EXPECT_EQ(m.buttons, Buttons::OkCancel);
                    return a;
                }
            } ask;
            ask.a = a;
            // The question comes only when PlausibleMailAddress fails, and then the answer
            // decides: a doubtful address answered with Cancel gives false after one question.
            const bool go = IsPlausibleMailAddress(c.address, ask);
            EXPECT_EQ(ask.asked, c.plausible ? 0 : 1) << c.address;
            EXPECT_EQ(go, c.plausible || a == Answer::Ok) << c.address;
            if (!c.plausible) {
                EXPECT_EQ(ask.text, std::string("Die angegebene Email-Adresse \n\"") + c.address +
                                        "\"\n scheint ung\xFCltig zu sein");
            }
        }
    }
}

// Padding follows the three-byte grouping. One leftover byte gives two characters and "==", two
// give three and "=", and three give four with no padding. Empty input gives empty output, and NUL
// and high bytes are encoded like any other byte.
TEST(MailEncoding, Base64PadsLikeRfc2045) {
    struct Case {
        std::string in;
        const char* out;
    } cases[] = {{"", ""},
                 {"M", "TQ=="},
                 {"Ma", "TWE="},
                 {"Man", "TWFu"},
                 {std::string("\0\xFF\xFE\x01", 4), "AP/+AQ=="},
                 {"\xFC\xDF", "/N8="}};
    for (const auto& c : cases)
        EXPECT_EQ(Base64Encode(c.in), c.out) << c.in;
}

// Every line that starts with a dot gets exactly one more dot, the first line and a line of two
// dots included. LF, lone CR and CRLF all come out as CRLF.
TEST(MailEncoding, DotStuffingAndLineEnds) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"Gruss\n.\nEnde", "Gruss\r\n..\r\nEnde"},
                 {".erste Zeile", "..erste Zeile"},
                 {"a\r\n.b\rc", "a\r\n..b\r\nc"},
                 {"kein . am Anfang", "kein . am Anfang"},
                 {"..\n", "...\r\n"}};
    for (const auto& c : cases)
        EXPECT_EQ(DotStuff(c.in), c.out) << c.in;
}

// The offset comes from the time value itself, not the local zone: -16200 seconds is -4.5 hours,
// written "-0430".
TEST(MailDate, EnglishNamesAndTheTimesOwnOffset) {
    struct Case {
        QDateTime t;
        const char* out;
    } cases[] = {// A Sunday in November, winter time.
                 {QDateTime(QDate(2026, 11, 15), QTime(9, 5, 7), Qt::OffsetFromUTC, 3600),
                  "Sun, 15 Nov 2026 09:05:07 +0100"},
                 // Summer time carries its own offset.
                 {QDateTime(QDate(2026, 7, 1), QTime(23, 59, 0), Qt::OffsetFromUTC, 7200),
                  "Wed, 01 Jul 2026 23:59:00 +0200"},
                 {QDateTime(QDate(2027, 1, 4), QTime(0, 0, 0), Qt::OffsetFromUTC, -16200),
                  "Mon, 04 Jan 2027 00:00:00 -0430"}};
    for (const auto& c : cases)
        EXPECT_EQ(MailDate(c.t), c.out);
}

// The message takes its time from now, so the Date header and the Message-ID are reproducible. The
// Message-ID is the date and time digits, a dot, then the sender.
TEST(MailData, HeadersPartsAndAttachmentLines) {
    MailContent m;
    m.sender = "buero@example.de";
    m.recipient = "amt@example.de";
    m.subject = "Bauantrag";
    m.text = "Hallo\n.\nGruss";
    m.now = QDateTime(QDate(2026, 11, 15), QTime(9, 5, 7), Qt::OffsetFromUTC, 3600);
    // Without an attachment there is one text part. The lone dot line is stuffed, and ASCII-only
    // text is declared 7bit.
    const std::string plain = BuildMailData(m);
    EXPECT_EQ(plain, "DATE: Sun, 15 Nov 2026 09:05:07 +0100 \r\nFROM: buero@example.de\r\n"
                     "TO: amt@example.de\r\nSubject: Bauantrag\r\n"
                     "MESSAGE-ID: <20261115090507.buero@example.de>\r\nMIME-VERSION: 1.0\r\n"
                     "Content-Type: text/plain;\r\n\tcharset=\"windows-1252\"\r\n"
                     "Content-Transfer-Encoding: 7bit\r\n\r\nHallo\r\n..\r\nGruss");

    // A name plus data switch to multipart/mixed with a fixed boundary. The attachment part gives
    // the name twice, in Content-Type and in Content-Disposition.
    m.attachmentName = "Haus.PRJ";
    m.attachment = std::string(100, 'x');
    const std::string with = BuildMailData(m);
    EXPECT_NE(with.find("Content-Type: multipart/mixed;\r\n\tboundary=\"----=_NextPart_"
                        "ORVPlavoroVer900\"\r\n\r\nImportance: Normal\r\n\r\nThis is a "
                        "multi-part message in MIME format.\r\n------=_NextPart_ORVPlavoroVer900"
                        "\r\nContent-Type: text/plain;"),
              std::string::npos);
    EXPECT_NE(with.find("\tname=\"Haus.PRJ\"\r\nContent-Transfer-Encoding: base64\r\n"
                        "Content-Disposition: attachment;\r\n\tfilename=\"Haus.PRJ\"\r\n\r\n"),
              std::string::npos);
    // 100 bytes: 136 characters in a line of 76 and one of 60.
    const std::string b64 = Base64Encode(m.attachment);
    // Base64 is cut into lines of 76 characters. A blank line and then the closing boundary with
    // its trailing "--" follow the last line.
    EXPECT_NE(with.find("\r\n\r\n" + b64.substr(0, 76) + "\r\n" + b64.substr(76) +
                        "\r\n\r\n------=_NextPart_ORVPlavoroVer900--\r\n"),
              std::string::npos);
}

// Any byte above 0x7F in the text switches the transfer encoding to 8bit. In the subject it yields
// a Q encoded word, where each such byte becomes =XX in hex and each space becomes an underscore.
TEST(MailData, TextBeyondAsciiIsDeclaredAndTheSubjectEncoded) {
    MailContent m;
    m.sender = "a@b.de";
    m.recipient = "c@d.de";
    m.subject = "Gr\xFC\xDF"
                "e an M\xFCller";
    m.text = "Stra\xDF"
             "e";
    const std::string d = BuildMailData(m);
    EXPECT_NE(d.find("Subject: =?windows-1252?Q?Gr=FC=DFe_an_M=FCller?=\r\n"), std::string::npos);
    EXPECT_NE(d.find("Content-Transfer-Encoding: 8bit\r\n\r\nStra\xDF"
                     "e"),
              std::string::npos);
}

// Only the part after the last slash is kept. A double quote or CR becomes an underscore, and a
// UTF-8 name from disk is converted to the mail's single-byte charset.
TEST(MailData, AttachmentNameIsTheFileNameOnly) {
    EXPECT_EQ(AttachmentName("/home/a/Projekte/Haus.PRJ"), "Haus.PRJ");
    EXPECT_EQ(AttachmentName("/tmp/bad\"na\rme.pdf"), "bad_na_me.pdf");
    // UTF-8 on disk, CP1252 in the mail.
    EXPECT_EQ(AttachmentName("/tmp/M\xC3\xBCller.PRJ"), "M\xFCller.PRJ");
}

// With no port the default is 25, and brackets around a host are removed. An empty port, a port as
// large as 70000, trailing characters or an unclosed bracket fail, while empty input passes with
// an empty host. The smtps scheme, in any letter case, sets implicit TLS with default port 465,
// port 465 alone also sets it, and smtp leaves it off.
TEST(MailServer, HostAndPort) {
    struct Case {
        const char* in;
        bool ok;
        const char* host;
        int port;
        bool implicitTls;
    } cases[] = {{"smtp.example.de", true, "smtp.example.de", 25, false},
                 {"smtp.example.de:587", true, "smtp.example.de", 587, false},
                 {"[::1]:2525", true, "::1", 2525, false},
                 {"[::1]", true, "::1", 25, false},
                 {"host:", false, "", 0, false},
                 {"host:70000", false, "", 0, false},
                 {"host:25x", false, "", 0, false},
                 {"[::1", false, "", 0, false},
                 {"", true, "", 25, false},
                 // TLS from the first byte: port 465, or asked for by name.
                 {"smtp.example.de:465", true, "smtp.example.de", 465, true},
                 {"smtps://smtp.example.de", true, "smtp.example.de", 465, true},
                 {"SMTPS://[::1]:2465", true, "::1", 2465, true},
                 {"smtp://smtp.example.de:587", true, "smtp.example.de", 587, false},
                 {"smtps://host:", false, "", 0, false}};
    for (const auto& c : cases) {
        auto a = SplitServer(c.in);
        ASSERT_EQ(a.has_value(), c.ok) << c.in;
        if (a) {
            EXPECT_EQ(a->host, c.host) << c.in;
            EXPECT_EQ(a->port, c.port) << c.in;
            EXPECT_EQ(a->implicitTls, c.implicitTls) << c.in;
        }
    }
}

// A missing file loads as empty. Saving sorts the list, drops the duplicate and writes CRLF after
// each address. Loading accepts bare LF, skips blank lines and sorts again, so "b, a" comes back
// as "a, b".
TEST(MailAddressBook, SortedOneALineAndUnique) {
    test::TempDir d;
    const std::string f = d.file("email.adr");
    EXPECT_TRUE(LoadAddressBook(f).empty());
    ASSERT_TRUE(SaveAddressBook(f, {"zeta@x.de", "m\xFCller@x.de", "alpha@x.de", "zeta@x.de"}));
    EXPECT_EQ(test::ReadAll(f), "alpha@x.de\r\nm\xFCller@x.de\r\nzeta@x.de\r\n");
    d.write("email.adr", "b@x.de\na@x.de\r\n\r\n");
    EXPECT_EQ(LoadAddressBook(f), (std::vector<std::string>{"a@x.de", "b@x.de"}));
    // Edited into UTF-8 on this system: the same addresses.
    d.write("email.adr", "m\xC3\xBCller@x.de\n");
    EXPECT_EQ(LoadAddressBook(f), std::vector<std::string>{"m\xFCller@x.de"});
}
