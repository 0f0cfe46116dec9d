#include "platform/desktopopen.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace plavoro {

void OpenWithDesktop(const QUrl& url, QObject* receiver, std::function<void()> failed) {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        // Reported from the event loop as the opener's own failure would be.
        if (receiver)
            QTimer::singleShot(0, receiver, [failed] { failed(); });
        else
            QTimer::singleShot(0, [failed] { failed(); });
        return;
    }
    // Not parented to the receiver: closing a window must not kill a browser
    // the opener is still starting.
    auto* p = new QProcess;
    if (!receiver)
        receiver = p;
    p->setProgram(opener);
    p->setArguments({url.toString(QUrl::FullyEncoded)});
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(p, &QProcess::finished, receiver,
                     [failed](int code, QProcess::ExitStatus status) {
                         if (code != 0 || status != QProcess::NormalExit)
                             failed();
                     });
    QObject::connect(p, &QProcess::errorOccurred, receiver, [failed](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            failed();
    });
    QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
    QObject::connect(p, &QProcess::errorOccurred, p, [p](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            p->deleteLater();
    });
    p->start();
}

} // namespace plavoro
