/*
 * Implements the official PDF form commands. The chooser dialog hands a file path to
 * TakeOfficialPdfForm. That function asks FindPdfFormPredecessor whether the PDF is a newer
 * edition of a stored form and lets the user replace it, take it as a new form or cancel. It then
 * imports the file, turns on the PDF form set in the settings and reloads the open project's
 * catalogue. SaveOfficialPdfForm checks that the form at a position has a stored PDF, asks for a
 * target file and fills it through FillOfficialPdf. Every outcome, failures included, is told
 * through the Prompter, so callers only read the returned number or flag.
 */
#include "print/ui/pdfformui.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "appcore/ui/msgbox.h"
#include "catalogue/gfx/pdfdocument.h"
#include "catalogue/pdfformset.h"
#include "platform/cp1252.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "print/gfx/pdfexport.h"
#include "print/gfx/pdffill.h"
#include "project/projekt.h"

#include <QFileDialog>

#include <cstdio>

namespace plavoro {

const char* const kMsgPdfFormTaken =
    "Das PDF-Formular \"%s\" wurde als Formular %i des Formularsatzes \"Amtliche "
    "PDF-Formulare\" \xFC\x62\x65rnommen (%i Seiten, %i Felder).";
const char* const kMsgPdfNewerVersion =
    "Das PDF-Formular ist offenbar eine neuere Fassung des Formulars %i \"%s\".\n\n"
    "Ja: das Formular ersetzen (die Eingaben der Projekte bleiben in den Feldern, die es "
    "weiter gibt)\nNein: als neues Formular \xFC\x62\x65rnehmen";
const char* const kMsgNoPdfFormChosen =
    "Bitte w\xE4hlen Sie ein amtliches PDF-Formular des Projekts aus.";

int TakeOfficialPdfForm(const std::string& formSetFolder, const std::string& pdfPath,
                        const SettingsStore& store, Prompter& prompter, Projekt* open) {
    std::string error;
    // An empty optional means the search failed and `error` holds the text. Otherwise only a value
    // above zero counts as an older form; 0 goes straight to a plain import.
    std::optional<int> older = FindPdfFormPredecessor(formSetFolder, pdfPath, "", error);
    if (!older) {
        prompter.Tell(kCaptionError, error, Icon::Error);
        return 0;
    }
    // replace stays 0, which means import as a new form, unless the user answers Yes. For example,
    // older = 7 with Yes gives replace = 7, which is handed to ImportPdfForm.
    int replace = 0;
    if (*older > 0) {
        // Replacing a form changes every project that holds it: the user
        // decides.
        char ask[1024];
        // snprintf cuts the question at the 1024-byte buffer when the form title is long, so it is
        // never written past the end.
        std::snprintf(ask, sizeof ask, kMsgPdfNewerVersion, *older,
                      PdfFormTitle(formSetFolder, *older).c_str());
        const Answer a =
            prompter.Ask(Message{kCaptionAttention, ask, Icon::Question, Buttons::YesNoCancel});
        // Cancel drops the whole import with no message; No falls through with replace still 0.
        if (a == Answer::Cancel)
            return 0;
        if (a == Answer::Yes)
            replace = *older;
    }
    std::optional<PdfImportResult> r = ImportPdfForm(formSetFolder, pdfPath, "", error, replace);
    if (!r) {
        prompter.Tell(kCaptionError, error, Icon::Error);
        return 0;
    }
    // The set of imported forms is offered like the others from now on.
    store.WriteSettingFlag("LAENDER", kSetPdfCode, true, true);
    // Only an open project with a form-set folder reloads its catalogue, so the new form can be
    // chosen at once. With `open` null nothing is reloaded.
    if (open && !open->formSetFolder.empty())
        open->katalog.Load(open->formSetFolder, open->land);
    char buf[512];
    std::snprintf(buf, sizeof buf, kMsgPdfFormTaken, r->title.c_str(), r->form, r->pages,
                  r->fields);
    prompter.Tell(kCaptionHint, buf, Icon::Information);
    // Returns the form number from the import result, the same number the success message shows.
    return r->form;
}

int ChooseAndTakeOfficialPdfForm(QWidget* parent, const std::string& formSetFolder,
                                 const SettingsStore& store, Prompter& prompter, Projekt* open) {
    QFileDialog dlg(parent, QStringLiteral("PDF-Formular \u00fcbernehmen"));
    dlg.setObjectName(QStringLiteral("PdfImportDialog"));
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    // The Qt-drawn dialog is used instead of the platform's native one; its object name is the one
    // given in the header.
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setNameFilters(
        {QStringLiteral("PDF-Formular (*.pdf *.PDF)"), QStringLiteral("Alle-Dateien (*.*) (*)")});
    SaveAndSetAppTitle(dlg.windowTitle());
    const int rc = dlg.exec();
    // The dialog's caption is the application title only while exec runs. The title is restored
    // before the result is checked, so every path restores it.
    RestoreAppTitle();
    // Cancel or an empty selection returns 0, the same value as a failed import, without any
    // message.
    if (rc != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return 0;
    return TakeOfficialPdfForm(formSetFolder, PathFromQt(dlg.selectedFiles().first()), store,
                               prompter, open);
}

bool SaveOfficialPdfForm(QWidget* parent, const Projekt& p, int formPos, Prompter& prompter) {
    const FormListe* f = p.FindForm(formPos);
    // A missing form at formPos and a form without a stored PDF file both get the same warning.
    if (!f || FindPdfFormFile(p.formSetFolder, f->satz, f->nummer).empty()) {
        prompter.Tell(kCaptionAttention, kMsgNoPdfFormChosen, Icon::Warning);
        return false;
    }
    QFileDialog dlg(parent, QStringLiteral("Als amtliches PDF-Formular speichern"),
                    QtPath(p.ordner));
    dlg.setObjectName(QStringLiteral("OfficialPdfSaveDialog"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setNameFilters({QStringLiteral("PDF-Datei (*.pdf)")});
    dlg.setDefaultSuffix(QStringLiteral("pdf"));
    dlg.selectFile(FromCp1252(p.name) + QStringLiteral(".pdf"));
    SaveAndSetAppTitle(dlg.windowTitle());
    const int rc = dlg.exec();
    RestoreAppTitle();
    if (rc != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    std::string error, notice;
    // Rendering options come from the application state. `error` receives the failure text and
    // `notice` an optional warning, which is still shown after a successful fill, before the saved
    // message.
    if (!FillOfficialPdf(p, formPos, RenderOptions::FromApp(App()),
                         PathFromQt(dlg.selectedFiles().first()), error, &notice)) {
        prompter.Tell(kCaptionError, error, Icon::Error);
        return false;
    }
    if (!notice.empty())
        prompter.Tell(kCaptionAttention, notice, Icon::Warning);
    prompter.Tell(kCaptionHint, kMsgPdfSaved, Icon::Information);
    return true;
}

} // namespace plavoro
