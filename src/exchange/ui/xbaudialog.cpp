/*
 * Save and open commands for XBau messages. CreateXbauApplication asks for a target file and fills
 * an XbauExportRequest from the application settings. It runs ExportXbau on a snapshot of the
 * project under a wait cursor and then reports the attachment count or the error.
 * TakeXbauApplication reads a chosen message up to kMaxXbauMessage bytes, parses it and applies
 * its data to the project through the mapping. Every message goes to the prompter under the
 * caption "XBau-Antrag".
 */
#include "exchange/ui/xbaudialog.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/ui/msgbox.h"
#include "exchange/gfx/xbauexport.h"
#include "exchange/xbau.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "print/projectsnapshot.h"
#include "project/projekt.h"

#include <QApplication>
#include <QFileDialog>

namespace plavoro {

namespace {

const char* const kCaptionXbau = "XBau-Antrag";

// Model texts are CP1252; the XBau texts are built in UTF-8.
void Tell(Prompter& pr, const std::string& utf8, Icon icon) {
    pr.Tell(kCaptionXbau, Cp1252FromUtf8(utf8), icon);
}

} // namespace

bool CreateXbauApplication(QWidget* parent, const Projekt& p, const QList<int>& forms,
                           Prompter& prompter) {
    QFileDialog dlg(parent, QStringLiteral("XBau-Antrag erstellen"), QtPath(p.ordner));
    dlg.setObjectName(QStringLiteral("XbauSaveDialog"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setNameFilters({QStringLiteral("XBau-Nachricht (*.xml)")});
    dlg.setDefaultSuffix(QStringLiteral("xml"));
    // The proposed name is the project name plus "_XBau.xml"; a project "Haus" gives
    // "Haus_XBau.xml".
    dlg.selectFile(FromCp1252(p.name) + QStringLiteral("_XBau.xml"));
    SaveAndSetAppTitle(dlg.windowTitle());
    const int rc = dlg.exec();
    RestoreAppTitle();
    if (rc != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;

    XbauExportRequest rq;
    rq.programFolder = App().programFolder;
    rq.render = RenderOptions::FromApp(App());
    rq.pdfA = App().pdfA;
    rq.behoerdeKennung = App().xbauBehoerde;
    rq.behoerdeName = Utf8FromCp1252(App().xbauBehoerdenName);
    // An empty list leaves `rq.forms` empty, so ExportXbau takes XbauDefaultForms.
    for (int pos : forms)
        rq.forms.push_back(pos);
    // The export draws every form; the user's project stays untouched.
    std::unique_ptr<Projekt> snapshot = SnapshotProjekt(p);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The export runs synchronously on this thread, between setting and restoring the wait cursor.
    XbauExportResult r = ExportXbau(rq, *snapshot, PathFromQt(dlg.selectedFiles().first()));
    QApplication::restoreOverrideCursor();
    if (!r.ok) {
        std::string text = r.error;
        // `r.error` already holds `findings[0]`, so the loop starts at 1 and adds at most nine
        // more. With 15 findings, for example, findings 1 to 9 follow the first.
        for (size_t i = 1; i < r.findings.size() && i < 10; ++i)
            text += "\n" + r.findings[i];
        // Missing data is shown as a warning; any other failure is shown as an error.
        Tell(prompter, text, r.missing.empty() ? Icon::Error : Icon::Warning);
        return false;
    }
    Tell(prompter,
         "Der XBau-Antrag wurde mit " + std::to_string(r.attachments) +
             (r.attachments == 1 ? " Anlage" : " Anlagen") + " erstellt.",
         Icon::Information);
    return true;
}

bool TakeXbauApplication(QWidget* parent, Projekt& p, Prompter& prompter) {
    QFileDialog dlg(parent, QStringLiteral("XBau-Antrag \u00fcbernehmen"), QtPath(p.ordner));
    dlg.setObjectName(QStringLiteral("XbauOpenDialog"));
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setNameFilters({QStringLiteral("XBau-Nachricht (*.xml)")});
    SaveAndSetAppTitle(dlg.windowTitle());
    const int rc = dlg.exec();
    RestoreAppTitle();
    if (rc != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    ReadFailure why = ReadFailure::None;
    // Reading is capped at kMaxXbauMessage bytes, and `why` tells a file that is too large from
    // one that cannot be read.
    auto bytes = ReadFileBytes(PathFromQt(dlg.selectedFiles().first()), kMaxXbauMessage, &why);
    if (!bytes) {
        Tell(prompter,
             why == ReadFailure::TooLarge ? "Die XBau-Nachricht ist zu gro\xC3\x9F."
                                          : "Die Datei kann nicht gelesen werden.",
             Icon::Error);
        return false;
    }
    XbauAntrag a;
    std::string error;
    if (!ReadXbauMessage(*bytes, a, error)) {
        Tell(prompter, error, Icon::Error);
        return false;
    }
    const XbauMapping m = XbauMapping::Load(XbauMappingFile(App().programFolder));
    // `changed` lists the entries ApplyXbauToProject altered. Its size goes into the message even
    // when it is zero.
    const std::vector<int> changed = ApplyXbauToProject(a, m, p);
    Tell(prompter,
         "Aus dem XBau-Antrag wurden " + std::to_string(changed.size()) +
             " Stammdaten \xC3\xBC"
             "bernommen.",
         Icon::Information);
    // True only when at least one entry changed, which tells the caller the project changed.
    return !changed.empty();
}

} // namespace plavoro
