// Replies of a mail server: read in pieces of any size, then the checks the
// conversation makes on them (refusal, STARTTLS and AUTH offers).
#include "fuzzutil.h"

#include "net/smtp.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace plavoro;
    if (size == 0)
        return 0;
    // The first byte chooses the size of the pieces, as packets would cut them.
    const size_t piece = 1 + data[0] % 64;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    SmtpReplyReader r;
    size_t replies = 0;
    for (size_t pos = 0; pos < bytes.size(); pos += piece) {
        auto s = r.Feed(bytes.substr(pos, piece));
        while (s == SmtpReplyReader::State::Complete) {
            if (r.reply().size() > SmtpReplyReader::kMaxSmtpReply)
                fuzz::Fail("reply longer than the bound");
            SmtpReplyRefused(r.reply());
            ParseEhloReply(r.reply());
            ++replies;
            s = r.Next();
        }
        if (s == SmtpReplyReader::State::TooLong)
            break;
    }
    if (replies > bytes.size())
        fuzz::Fail("more replies than lines");
    return 0;
}
