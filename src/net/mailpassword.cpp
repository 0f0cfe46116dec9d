/*
 * Looks up and stores the mail server's password in the desktop's secret store through QKeychain,
 * under the service name below and a key built from user and server. MailPassword tries three
 * sources in order: this run's in-memory map, the secret store, then a question to the user; only
 * the user's answer goes into the map. The map is guarded by one mutex, and each secret-store job
 * is run to its end by a local event loop before its result is read.
 */
#include "net/mailpassword.h"

#include "appcore/prompt.h"
#include "platform/cp1252.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <map>
#include <mutex>

namespace plavoro {

namespace {

const QString kService = QStringLiteral("Plavoro");

// Function-local static, created on first use, so the map's lock exists before any caller can need
// it.
std::mutex& SessionMutex() {
    static std::mutex m;
    return m;
}

std::map<std::string, std::string>& Session() {
    static std::map<std::string, std::string> s;
    return s;
}

// Runs a job of the secret store to its end; the store answers through the
// event loop, which may not be running in the caller.
void RunJob(QKeychain::Job& job) {
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    // The loop also ends after ten seconds if the store never reports that it finished.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    // The job lives on the caller's stack, so it must not delete itself once it has finished.
    job.setAutoDelete(false);
    job.start();
    loop.exec();
}

} // namespace

// Both parts are converted from CP1252 to UTF-8, so user u at server s gives the key "smtp:u@s" in
// UTF-8.
std::string MailPasswordKey(const std::string& user, const std::string& server) {
    return "smtp:" + Utf8FromCp1252(user) + "@" + Utf8FromCp1252(server);
}

std::optional<std::string> ReadStoredMailPassword(const std::string& user,
                                                  const std::string& server) {
    QKeychain::ReadPasswordJob job(kService);
    job.setKey(QString::fromStdString(MailPasswordKey(user, server)));
    RunJob(job);
    if (job.error() != QKeychain::NoError)
        return std::nullopt;
    return job.textData().toStdString();
}

bool StoreMailPassword(const std::string& user, const std::string& server,
                       const std::string& password, std::string* error) {
    QKeychain::WritePasswordJob job(kService);
    job.setKey(QString::fromStdString(MailPasswordKey(user, server)));
    job.setTextData(QString::fromStdString(password));
    RunJob(job);
    if (job.error() != QKeychain::NoError) {
        if (error)
            *error = job.errorString().toStdString();
        return false;
    }
    return true;
}

std::optional<std::string> MailPassword(const std::string& user, const std::string& server,
                                        Prompter& ask) {
    const std::string key = MailPasswordKey(user, server);
    {
        std::lock_guard<std::mutex> lock(SessionMutex());
        auto it = Session().find(key);
        if (it != Session().end())
            return it->second;
    }
    // A password found in the store is not copied into the session map, so each call reads the
    // store again.
    if (auto stored = ReadStoredMailPassword(user, server))
        return stored;
    auto answer =
        ask.AskSecret("Kennwort", "Kennwort f\xFCr " + user + " am MailServer " + server + ":");
    if (!answer)
        return std::nullopt;
    // The lock is taken again only after the question, so a waiting user never holds the mutex.
    std::lock_guard<std::mutex> lock(SessionMutex());
    Session()[key] = *answer;
    return answer;
}

void RememberMailPassword(const std::string& user, const std::string& server,
                          const std::string& password) {
    std::lock_guard<std::mutex> lock(SessionMutex());
    Session()[MailPasswordKey(user, server)] = password;
}

void ForgetMailPassword(const std::string& user, const std::string& server) {
    std::lock_guard<std::mutex> lock(SessionMutex());
    Session().erase(MailPasswordKey(user, server));
}

} // namespace plavoro
