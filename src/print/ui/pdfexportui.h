#pragma once
// The PDF export of the main window: the wait window, the worker thread that
// writes the PDF from a snapshot of the project, and the save dialog that
// follows in mode 2.
#include "print/gfx/pdfexport.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QTimer;

namespace plavoro {

class Projekt;
class Prompter;

// "PDF-Info ...": tells the user to wait while the PDF is made.
class TcbPdfWait : public QWidget {
    Q_OBJECT
public:
    explicit TcbPdfWait(QWidget* parent = nullptr);
    void Start();
    void Stop();
    int ticks() const { return ticks_; }

private:
    void Tick();
    QLabel* info_ = nullptr;
    QLabel* wait_ = nullptr;
    QTimer* timer_ = nullptr;
    int ticks_ = 0;
};

// Chooses the file the PDF is saved as; returns an empty text on cancel.
// `proposed` is the proposed file name (UTF-8).
using PdfSaveChooser = std::function<std::string(QWidget* parent, const std::string& proposed)>;

// The save dialog: filter "PDF-Datei (*.PDF)", default extension "pdf".
std::string ChoosePdfSaveFile(QWidget* parent, const std::string& proposed);

struct PdfExportStart {
    PdfMode mode = PdfMode::Save;
    std::array<int32_t, kMaxPrintSelection> selection{};
    std::string programFolder;
    Prompter* prompter = nullptr; // the user interface's prompter
    PdfSaveChooser chooser;       // default: ChoosePdfSaveFile
    // Called on the user-interface thread when everything is done (after the
    // save dialog in mode 2), with the outcome and the PDF written.
    std::function<void(bool ok, const std::string& pdf)> done;
};

// Shows the wait window and writes the PDF on a worker thread from a copy of
// `p` taken now; returns at once. Only one export runs at a time: returns
// false while one is running.
bool StartPdfExport(const Projekt& p, PdfExportStart start, QWidget* parent);
// Stops the wait window's timer and hides it.
void HidePdfWait();
// Blocks until a running export has ended (called when the program ends).
void WaitForPdfExport();
// Whether an export is running.
bool PdfExportRunning();

} // namespace plavoro
