// mail, update-check: the internet services of the program folder's settings.
#include "cli/cli.h"

#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "net/mailmessage.h"
#include "net/mailpassword.h"
#include "net/smtp.h"
#include "net/updatecheck.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "platform/sysinfo.h"

#include <cstdio>
#include <iostream>

namespace plavoro::cli {
namespace {

// Messages go to stderr, one line each; a password comes from standard input
// when --password-stdin was given.
class CliNetPrompter : public Prompter {
public:
    // Converts the message to UTF-8 on one line, prints it to stderr and keeps it. Only an Ok-only
    // message gets Ok; every other question is answered Cancel.
    Answer Ask(const Message& m) override {
        std::string t = Utf8FromCp1252(m.text);
        for (char& c : t)
            if (c == '\n' || c == '\r')
                c = ' ';
        std::fprintf(stderr, "plavoro-cli: %s\n", t.c_str());
        messages.push_back(t);
        return m.buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
    }
    // Both arguments are ignored. Without --password-stdin there is no secret; otherwise one line
    // is read from standard input, a trailing '\r' is stripped, and end of input gives no secret.
    std::optional<std::string> AskSecret(const std::string&, const std::string&) override {
        if (!passwordFromStdin)
            return std::nullopt;
        std::string line;
        if (!std::getline(std::cin, line))
            return std::nullopt;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return line;
    }
    bool passwordFromStdin = false;
    std::vector<std::string> messages;
};

int RunMail(Context& ctx) {
    auto to = ctx.args.option("--to");
    auto subject = ctx.args.option("--subject");
    auto body = ctx.args.option("--body");
    auto project = ctx.args.option("--attach-project");
    auto pdf = ctx.args.option("--attach-pdf");
    const bool pwStdin = ctx.args.flag("--password-stdin");
    if (!ctx.args.positional().empty())
        throw CliError("mail takes options only");
    if (!to || !subject)
        throw CliError("mail needs --to ADDR and --subject TEXT");
    if (project && pdf)
        throw CliError("--attach-project and --attach-pdf exclude each other");
    // The update host value from the deployment is passed to the store here as in the update
    // check.
    SettingsStore store(ctx.home, ComputerName(), UserName(),
                        DeploymentValue(ctx.home, "UPDATEHOST"));
    SmtpRequest rq;
    rq.server = store.Get(Key::INTERNET_MAILSERVER);
    rq.sender = store.Get(Key::INTERNET_EMAIL);
    // Both sender and mail server must be configured before any address or attachment is checked.
    if (rq.sender.empty() || rq.server.empty())
        throw CliError(
            "sender (INTERNET/EMAIL) or mail server (INTERNET/MAILSERVER) not configured");
    rq.recipient = Bytes(*to);
    rq.subject = Bytes(*subject);
    rq.text = body ? Bytes(*body) : std::string();
    if (!PlausibleMailAddress(rq.recipient))
        throw CliError("implausible address: " + *to);
    // --attach-project takes precedence in the expression, though both together were already
    // rejected; no attachment gives an empty path.
    const std::string attachment = project ? *project : pdf ? *pdf : std::string();
    if (!attachment.empty() && !FileExists(attachment))
        throw CliError("no such file: " + attachment);
    rq.attachmentPath = attachment;
    rq.user = store.Get(Key::INTERNET_MAILUSER);
    rq.extraCa = LoadCaFile(DeploymentValue(ctx.home, "MAILCAFILE"));
    CliNetPrompter ask;
    ask.passwordFromStdin = pwStdin;
    // A password is needed only when a mail user is configured. MailPassword gets this prompter,
    // so with --password-stdin the secret can come from standard input.
    if (!rq.user.empty()) {
        auto pw = MailPassword(rq.user, rq.server, ask);
        if (!pw)
            throw CliError("no password for " + Utf8FromCp1252(rq.user) +
                           " (secret store empty; use --password-stdin)");
        rq.password = *pw;
    }
    const SmtpResult r = SendMail(rq, ask);
    // A failed send returns 1 without JSON; any messages SendMail gave this prompter have already
    // gone to stderr.
    if (!r.ok)
        return 1;
    // The address book learns the recipient as the dialog does.
    const std::string book = AddressBookPath(ctx.home);
    // The whole book is loaded, the recipient appended and the list written back, only after a
    // successful send.
    std::vector<std::string> all = LoadAddressBook(book);
    all.push_back(rq.recipient);
    SaveAddressBook(book, all);
    PrintJson(QJsonObject{{"sent", true},
                          {"to", Text(rq.recipient)},
                          {"attachment", attachment.empty()
                                             ? QJsonValue()
                                             : QJsonValue(Text(AttachmentName(attachment)))}});
    return 0;
}

int RunUpdateCheck(Context& ctx) {
    if (!ctx.args.positional().empty())
        throw CliError("update-check takes no arguments");
    SettingsStore store(ctx.home, ComputerName(), UserName(),
                        DeploymentValue(ctx.home, "UPDATEHOST"));
    // The update server target is built from the stored settings.
    const HttpTarget t = HttpTarget::FromSettings(store);
    // The installed level, recorded as the program records it at start.
    const std::string last = RecordUpdateLevel(ctx.home, store);
    // The list is fetched only when the server answers the probe. Otherwise count stays 0, newer
    // false and the list default-constructed.
    const bool reachable = ServerReachable(t, kUpdateProbeScript);
    int count = 0;
    UpdateList list;
    bool newer = false;
    if (reachable)
        newer = FetchUpdateList(t, last, count, &list);
    QJsonArray entries;
    for (const UpdateEntry& e : list.entries)
        entries.append(QJsonObject{
            {"name", Text(e.name)}, {"size", static_cast<double>(e.size)}, {"newer", e.newer}});
    // "server" is the list script's URL for this program version, shown whether or not the server
    // was reachable.
    PrintJson(QJsonObject{{"server", Text(UpdateUrl(t, UpdateListScript(kProgramVersion)))},
                          {"reachable", reachable},
                          {"valid", list.valid},
                          {"lastUpdate", Text(last)},
                          {"newer", count},
                          {"updatesAvailable", newer},
                          {"entries", entries}});
    return 0;
}

} // namespace

PLAVORO_CLI_COMMAND("mail",
                    "mail --to ADDR --subject TEXT [--body TEXT] [--attach-project FILE | "
                    "--attach-pdf FILE] [--password-stdin]",
                    RunMail);
PLAVORO_CLI_COMMAND("update-check", "update-check", RunUpdateCheck);

} // namespace plavoro::cli
