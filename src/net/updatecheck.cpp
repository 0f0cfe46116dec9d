/*
 * Asks the update server for its package list with a blocking Qt request and counts the entries
 * newer than the installed level; it also tests whether a host accepts a TCP connection.
 * HttpTarget::FromSettings gathers host, port and proxy mode, OpenUpdateAddress builds the address
 * with UpdateUrl and waits in a local event loop until the reply ends, reaches its byte limit or
 * times out, and FetchUpdateList hands the body to ParseUpdateList. RecordUpdateLevel stores the
 * value the list is compared with. Every call blocks its thread.
 */
#include "net/updatecheck.h"

#include "appcore/settings.h"
#include "platform/cp1252.h"
#include "plav_dat/plav_dat.h"

#include <QEventLoop>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace plavoro {

const char* const kMsgHostNoServer = "Es wurde kein Server angegeben.\r\nevtl. Ursache: "
                                     "fehlerder Eintrag in \r\n     Oprionen/Einstellungen";
const char* const kMsgHostUnknown =
    "Server wurde nicht gefunden.\r\nevtl. Ursache: Namensaufl\xF6sung nicht m\xF6glich ";
const char* const kMsgHostNoSocket = "Konnte keine Verbindung zum Internet herstellen\r\nevtl. "
                                     "Ursache: TCP/IP-Prptokoll ist nicht installiert.";
const char* const kMsgHostRefused =
    "Mit dem WWWServer konnte keine Verbindung aufgebaut werden \r\nevtl. Ursache: falscher "
    "Eintrag in Optionen/Einstellungen/Internetservice.";

namespace {

// Each side is cut to at most n bytes, so a shorter side with an equal start compares less: with n
// 13, "PlavUpd190101.exe" against "PlavUpd19" compares "PlavUpd190101" with "PlavUpd19" and gives
// 1.
int CompareNoCase(std::string_view a, std::string_view b, size_t n) {
    return Cp1252CompareNoCase(a.substr(0, std::min(n, a.size())),
                               b.substr(0, std::min(n, b.size())));
}

} // namespace

// Byte 5 after the five '<' is skipped and records start at 6, each 25 bytes: a 17-byte name and
// an 8-byte size. A missing closing marker does not make the list invalid.
UpdateList ParseUpdateList(std::string_view answer, std::string_view lastUpdate) {
    UpdateList out;
    if (answer.size() < 11 || answer.substr(0, 5) != "<<<<<")
        return out;
    std::string_view rest = answer.substr(6);
    // More than 24 bytes left means at least one whole record; a shorter tail is ignored.
    while (rest.substr(0, 6) != ">>>>>>" && rest.size() > 24) {
        const std::string_view name = rest.substr(0, 17);
        const std::string_view size = rest.substr(17, 8);
        rest.remove_prefix(25);
        // Only the first record is checked for the prefix; when it fails, the list stays invalid
        // with no entries.
        if (out.entries.empty() && CompareNoCase(name, "Plavupd", 7) != 0)
            return out;
        // Record 501 ends the loop, and the list stays valid with 500 entries.
        if (out.entries.size() >= kMaxUpdateEntries)
            break;
        UpdateEntry e;
        e.name = std::string(name);
        // Leading spaces are skipped and digits are read up to the first other byte: "     123"
        // gives 123, "12ab" gives 12 and all spaces give 0.
        size_t i = 0;
        while (i < size.size() && size[i] == ' ')
            ++i;
        for (; i < size.size() && size[i] >= '0' && size[i] <= '9'; ++i)
            e.size = e.size * 10 + (size[i] - '0');
        // Only 13 bytes count and case is ignored: "PLAVUPD190201x" against "PlavUpd190101.exe"
        // compares "plavupd190201" with "plavupd190101" and is newer.
        e.newer = CompareNoCase(name, lastUpdate, 13) > 0;
        if (e.newer)
            ++out.newer;
        out.entries.push_back(std::move(e));
    }
    out.valid = true;
    return out;
}

// Version "9.5" gives "listupdate95.cgi", "9" gives "listupdate90.cgi" and an empty version gives
// "listupdate00.cgi".
std::string UpdateListScript(std::string_view version) {
    std::string s = "listupdate";
    s += version.size() > 0 ? version[0] : '0';
    s += version.size() > 2 ? version[2] : '0';
    return s + ".cgi";
}

// The port falls back to "80". The system-proxy flag wins over the named-proxy flag, and with
// neither set the mode stays Direct. The proxy host and port are read in every mode.
HttpTarget HttpTarget::FromSettings(const SettingsStore& store) {
    HttpTarget t;
    t.host = store.Get(Key::INTERNET_UPDATE);
    t.port = store.Get(Key::INTERNET_HTTPPORT);
    if (t.port.empty())
        t.port = "80";
    t.proxyHost = store.Get(Key::PLUPDATE_PROXY);
    t.proxyPort = store.Get(Key::PLUPDATE_PROXYPORT);
    if (store.GetFlag(Key::INTERNET_USE_IE))
        t.proxy = ProxyMode::System;
    else if (store.GetFlag(Key::INTERNET_USEPROXY))
        t.proxy = ProxyMode::Named;
    return t;
}

std::string UpdateUrl(const HttpTarget& t, std::string_view script) {
    return "http://" + t.host + ":" + t.port + "/cgi-bin/" + std::string(script);
}

HttpAnswer OpenUpdateAddress(const HttpTarget& t, std::string_view script, size_t limit) {
    HttpAnswer a;
    const QUrl url(QString::fromStdString(UpdateUrl(t, script)), QUrl::StrictMode);
    // An empty host or an address that strict parsing rejects returns the default answer, with
    // opened false.
    if (t.host.empty() || !url.isValid() || url.host().isEmpty())
        return a;
    QNetworkAccessManager nam;
    switch (t.proxy) {
    case ProxyMode::Direct:
        nam.setProxy(QNetworkProxy::NoProxy);
        break;
    case ProxyMode::Named: {
        bool ok = false;
        // A proxy port that is not a number from 1 to 65535 becomes 80.
        const int port = QString::fromStdString(t.proxyPort).toInt(&ok);
        nam.setProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QString::fromStdString(t.proxyHost),
                          static_cast<quint16>(ok && port > 0 && port < 65536 ? port : 80)));
        break;
    }
    case ProxyMode::System: {
        // The desktop's own proxy configuration (the environment's http_proxy).
        const QList<QNetworkProxy> l =
            QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
        nam.setProxy(l.isEmpty() ? QNetworkProxy(QNetworkProxy::NoProxy) : l.first());
        break;
    }
    }
    QNetworkRequest rq(url);
    rq.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    rq.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Redirects are not followed, so a redirect arrives as its own status rather than as the
    // target's answer.
    rq.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                    QNetworkRequest::ManualRedirectPolicy);
    rq.setTransferTimeout(t.timeoutMs);
    QNetworkReply* reply = nam.get(rq);
    QEventLoop loop;
    QByteArray body;
    bool full = false;
    // Reads only up to the limit. The flag stops a later signal from the aborted reply from
    // overwriting status and opened. With limit 0 the first signal already counts as full.
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        body += reply->read(static_cast<qint64>(limit) - body.size());
        if (static_cast<size_t>(body.size()) >= limit && !full) {
            // Enough read: the rest of the answer is not wanted.
            full = true;
            a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            a.opened = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A safety timer one second past the transfer timeout aborts the reply, which ends the loop
    // through finished.
    QTimer::singleShot(t.timeoutMs + 1000, &loop, [reply] { reply->abort(); });
    // A reply that has already finished will not signal again, and the loop would then never end.
    if (!reply->isFinished())
        loop.exec();
    // Any HTTP status, 404 included, counts as opened; a failed connection has no status
    // attribute.
    if (!full) {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        a.opened = status.isValid();
        a.status = status.toInt();
        if (static_cast<size_t>(body.size()) < limit)
            body += reply->read(static_cast<qint64>(limit) - body.size());
    }
    a.body.assign(body.constData(), static_cast<size_t>(body.size()));
    reply->deleteLater();
    return a;
}

bool ServerReachable(const HttpTarget& t, std::string_view script) {
    // Limit 0 keeps no body, and any HTTP status, even an error status, counts as reachable.
    return OpenUpdateAddress(t, script, 0).opened;
}

bool FetchUpdateList(const HttpTarget& t, std::string_view lastUpdate, int& count,
                     UpdateList* list) {
    // Cleared first so that every false return leaves 0.
    count = 0;
    const HttpAnswer a =
        OpenUpdateAddress(t, UpdateListScript(kProgramVersion), kUpdateAnswerLimit);
    if (!a.opened || a.status != 200 || a.body.empty())
        return false;
    UpdateList l = ParseUpdateList(a.body, lastUpdate);
    count = l.valid ? l.newer : 0;
    // The list is filled even when it is invalid or holds nothing newer, but only after a 200
    // answer with a body.
    if (list)
        *list = std::move(l);
    return count > 0;
}

std::string RecordUpdateLevel(const std::string& programFolder, const SettingsStore& store) {
    char level[32] = {};
    GetLinkDatum(level, programFolder.c_str());
    // If GetLinkDatum leaves the zeroed buffer empty, the value is "PlavUpd.exe". Its byte 7, '.',
    // sorts below every digit, so every listed update then counts as newer.
    const std::string last = std::string("PlavUpd") + level + ".exe";
    store.Set(Key::PLUPDATE_LASTUPDATE, last);
    return last;
}

bool HostReachableDirect(std::string& error, const std::string& host, const std::string& port,
                         int timeoutMs) {
    error.clear();
    if (host.empty()) {
        error = kMsgHostNoServer;
        return false;
    }
    // Resolution blocks and is not bounded by timeoutMs, which covers only the connection.
    const QHostInfo info = QHostInfo::fromName(QString::fromStdString(host));
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        error = kMsgHostUnknown;
        return false;
    }
    bool ok = false;
    const int p = QString::fromStdString(port).trimmed().toInt(&ok);
    QTcpSocket s;
    s.setProxy(QNetworkProxy::NoProxy);
    // Only the first resolved address is tried, with no proxy. A port that is not a number from 1
    // to 65535 becomes 0.
    s.connectToHost(info.addresses().first(),
                    static_cast<quint16>(ok && p > 0 && p < 65536 ? p : 0));
    if (!s.waitForConnected(timeoutMs)) {
        // Only a resource error gives the no-socket text; every other failure, timeout included,
        // gives the refused text.
        error =
            s.error() == QAbstractSocket::SocketResourceError ? kMsgHostNoSocket : kMsgHostRefused;
        return false;
    }
    s.disconnectFromHost();
    return true;
}

bool HostReachable(std::string& error, const std::string& host, const std::string& port,
                   const SettingsStore& store, int timeoutMs) {
    // With the flag set, the host and port passed in are ignored. These proxy keys are not the
    // PLUPDATE ones that HttpTarget uses.
    if (store.GetFlag(Key::INTERNET_USEPROXY))
        return HostReachableDirect(error, store.Get(Key::INTERNET_PROXY),
                                   store.Get(Key::INTERNET_PORT), timeoutMs);
    return HostReachableDirect(error, host, port, timeoutMs);
}

} // namespace plavoro
