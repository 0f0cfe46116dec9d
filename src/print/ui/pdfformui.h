#pragma once
// The main window's commands for official PDF forms: "PDF-Formular
// übernehmen ..." takes an authority's fillable PDF into the installation,
// "Als amtliches PDF-Formular speichern" writes a form of the project into
// the authority's own PDF.
#include <string>

class QWidget;

namespace plavoro {

class Projekt;
class Prompter;
class SettingsStore;

// Takes `pdfPath` into the set of PDF forms of the installation's versioned
// form folder `formSetFolder`, offers the set from now on and, when a project
// is open, reloads its catalogue so the form can be chosen at once. Tells the
// user the outcome. Returns the new form number, 0 on failure.
int TakeOfficialPdfForm(const std::string& formSetFolder, const std::string& pdfPath,
                        const SettingsStore& store, Prompter& prompter, Projekt* open);

// Asks for the PDF file (dialog "PdfImportDialog") and takes it.
int ChooseAndTakeOfficialPdfForm(QWidget* parent, const std::string& formSetFolder,
                                 const SettingsStore& store, Prompter& prompter, Projekt* open);

// Asks where to save (dialog "OfficialPdfSaveDialog") and writes the filled
// PDF of the form at `formPos`.
bool SaveOfficialPdfForm(QWidget* parent, const Projekt& p, int formPos, Prompter& prompter);

extern const char* const kMsgPdfFormTaken; // "Das PDF-Formular ... wurde übernommen"
extern const char* const kMsgNoPdfFormChosen;

} // namespace plavoro
