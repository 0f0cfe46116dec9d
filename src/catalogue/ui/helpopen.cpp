#include "catalogue/ui/helpopen.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/ui/msgbox.h"
#include "catalogue/lawlinks.h"
#include "platform/cp1252.h"
#include "platform/desktopopen.h"
#include "platform/fsname.h"
#include "platform/ui/helpwindow.h"

#include <QUrl>

namespace plavoro {

namespace {

bool IsPdf(const std::string& path) {
    return path.size() > 4 && Cp1252EqualNoCase(path.substr(path.size() - 4), ".pdf");
}

void MissingHelpFile(Prompter& prompter, const std::string& hlpFile) {
    prompter.Tell(kCaptionAttention,
                  "Die Hilfedatei " + TextFromPath(hlpFile) + " ist nicht vorhanden.",
                  Icon::Warning);
}

// For failures reported after the caller has gone: a message box of its own,
// over the help window when there is one.
void TellNoOpener(const QUrl& url) {
    QtPrompter p(THelpWindow::Existing());
    p.Tell(kCaptionAttention, NoBrowserMessage(url), Icon::Warning);
}

bool ShowFound(Prompter& prompter, const std::string& hlpFile, const QString& anchor) {
    const std::string found = HelpDocumentFor(hlpFile);
    if (found.empty()) {
        MissingHelpFile(prompter, hlpFile);
        return false;
    }
    if (IsPdf(found)) {
        // A help file shipped as PDF goes to the desktop's viewer.
        const QUrl url = FileUrl(found);
        OpenWithDesktop(url, THelpWindow::Instance(), [url] { TellNoOpener(url); });
        return true;
    }
    THelpWindow* w = THelpWindow::Instance();
    // Links out of the help go to the browser; a message box of its own
    // reports a failure, as the caller's prompter may be gone by then.
    w->openExternal = [w](const QUrl& url) {
        OpenWithDesktop(url, w, [url] { TellNoOpener(url); });
    };
    if (!w->ShowDocument(QtPath(found), anchor)) {
        MissingHelpFile(prompter, hlpFile);
        return false;
    }
    return true;
}

} // namespace

std::string NoBrowserMessage(const QUrl& url) {
    const bool mail = url.scheme() == QLatin1String("mailto");
    const QString what = url.isLocalFile() ? url.toLocalFile() : url.toString();
    return ToCp1252(
        (mail ? QStringLiteral("Die Adresse %1 konnte nicht geöffnet werden.\n\n"
                               "Es ist kein E-Mail-Programm eingerichtet, das sie öffnen kann.")
              : QStringLiteral("Die Seite %1 konnte nicht geöffnet werden.\n\n"
                               "Es ist kein Browser oder Anzeigeprogramm eingerichtet, das sie "
                               "öffnen kann."))
            .arg(what));
}

bool ShowHelpDocument(Prompter& prompter, const std::string& hlpFile, int topic) {
    return ShowFound(prompter, hlpFile,
                     topic > 0 ? QString::fromStdString(HelpAnchor(topic)) : QString());
}

bool ShowHelpDocumentAt(Prompter& prompter, const std::string& hlpFile, const std::string& anchor) {
    return ShowFound(prompter, hlpFile, QString::fromStdString(anchor));
}

void OpenInBrowser(Prompter& prompter, const QUrl& url, QObject* context) {
    OpenWithDesktop(url, context, [&prompter, url] {
        prompter.Tell(kCaptionAttention, NoBrowserMessage(url), Icon::Warning);
    });
}

} // namespace plavoro
