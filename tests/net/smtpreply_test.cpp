/*
 * Checks SmtpReplyReader, which gathers bytes fed in any pieces into whole SMTP replies, along
 * with the helpers ParseEhloReply, SmtpReplyRefused and SocketErrorText. Feed appends bytes and
 * returns NeedMore, Complete or TooLong. reply() holds the finished reply without its final line
 * end. Next moves on to a further reply that is already buffered.
 */
#include "net/smtp.h"

#include <gtest/gtest.h>

using namespace plavoro;

// The cut runs from 0 to the full length, so the first piece may be empty or the whole reply. At
// the full length the first Feed already completes, which is why NeedMore is checked only below
// it. The reply drops only the last "\r\n" (size minus 2) and keeps the inner line ends.
TEST(SmtpReply, AReplyIsReadWholeWhereverThePacketsEnd) {
    const std::string ehlo =
        "250-localhost\r\n250-STARTTLS\r\n250-AUTH LOGIN PLAIN\r\n250 HELP\r\n";
    // Every split into two pieces gives the same reply.
    for (size_t cut = 0; cut <= ehlo.size(); ++cut) {
        SmtpReplyReader r;
        auto s1 = r.Feed(ehlo.substr(0, cut));
        if (cut < ehlo.size()) {
            EXPECT_EQ(s1, SmtpReplyReader::State::NeedMore) << cut;
        }
        EXPECT_EQ(r.Feed(ehlo.substr(cut)), SmtpReplyReader::State::Complete) << cut;
        EXPECT_EQ(r.reply(), ehlo.substr(0, ehlo.size() - 2)) << cut;
    }
    // Byte by byte.
    SmtpReplyReader r;
    for (char c : ehlo)
        r.Feed(std::string(1, c));
    ASSERT_EQ(r.state(), SmtpReplyReader::State::Complete);
    const SmtpExtensions e = ParseEhloReply(r.reply());
    EXPECT_TRUE(e.startTls);
    EXPECT_TRUE(e.authLogin);
    EXPECT_TRUE(e.authPlain);
}

// A reply may end in "\r\n" or a bare "\n". One Feed that holds two replies yields only the first,
// and Next takes the second from the buffer.
TEST(SmtpReply, TwoRepliesInOnePacketAreTakenOneByOne) {
    SmtpReplyReader r;
    EXPECT_EQ(r.Feed("220 ready\r\n250 ok\n"), SmtpReplyReader::State::Complete);
    EXPECT_EQ(r.reply(), "220 ready");
    EXPECT_EQ(r.Next(), SmtpReplyReader::State::Complete);
    EXPECT_EQ(r.reply(), "250 ok");
    // Both buffered replies are used up, so the reader waits for more bytes.
    EXPECT_EQ(r.Next(), SmtpReplyReader::State::NeedMore);
}

// Each line starts "250-", so the reply never ends. The loop stops at the first state other than
// NeedMore, and TooLong must come within 1000 lines of 106 bytes. A single line over kMaxSmtpReply
// is refused too, even though it is ended.
TEST(SmtpReply, EndlessRepliesAreRefused) {
    SmtpReplyReader r;
    std::string line = "250-" + std::string(100, 'x') + "\r\n";
    SmtpReplyReader::State s = SmtpReplyReader::State::NeedMore;
    for (int i = 0; i < 1000 && s == SmtpReplyReader::State::NeedMore; ++i)
        s = r.Feed(line);
    EXPECT_EQ(s, SmtpReplyReader::State::TooLong);
    SmtpReplyReader one;
    EXPECT_EQ(one.Feed(std::string(SmtpReplyReader::kMaxSmtpReply + 10, 'a') + "\n"),
              SmtpReplyReader::State::TooLong);
}

// The boundary lies between 499 and 500. Text without a numeric code ("xyz") counts as refused,
// while an empty reply does not.
TEST(SmtpReply, CodesFromFiveHundredAreErrors) {
    struct Case {
        const char* reply;
        bool refused;
    } cases[] = {{"250 OK", false},         {"354 go ahead", false}, {"451 try later", false},
                 {"499 odd", false},        {"500 bad", true},       {"550 no such user", true},
                 {"535 auth failed", true}, {"xyz", true},           {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(SmtpReplyRefused(c.reply), c.refused) << c.reply;
}

// Keywords match in any case ("auth plain") and in the "AUTH=LOGIN" form, but only as whole words:
// "PLAINTEXT" does not count as PLAIN. A one-line reply ("250 x") yields no extensions.
TEST(SmtpReply, ExtensionsOfTheEhloAnswer) {
    struct Case {
        const char* reply;
        bool tls, plain, login;
    } cases[] = {{"250-x\r\n250 STARTTLS", true, false, false},
                 {"250-x\r\n250-AUTH=LOGIN\r\n250 8BITMIME", false, false, true},
                 {"250-x\r\n250 auth plain", false, true, false},
                 {"250-x\r\n250 AUTH CRAM-MD5 PLAINTEXT", false, false, false},
                 {"250 x", false, false, false}};
    for (const auto& c : cases) {
        SmtpExtensions e = ParseEhloReply(c.reply);
        EXPECT_EQ(e.startTls, c.tls) << c.reply;
        EXPECT_EQ(e.authPlain, c.plain) << c.reply;
        EXPECT_EQ(e.authLogin, c.login) << c.reply;
    }
}

// 0 gives an empty text, and a number without an entry gives "Unknown Error".
TEST(SmtpReply, SocketErrorTexts) {
    EXPECT_EQ(SocketErrorText(0), "");
    EXPECT_EQ(SocketErrorText(10061), "The attempt to connect was forcefully rejected.");
    EXPECT_EQ(SocketErrorText(11004), "Valid name, no data record of requested type.");
    EXPECT_EQ(SocketErrorText(12345), "Unknown Error");
}
