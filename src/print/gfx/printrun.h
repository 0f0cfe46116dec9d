#pragma once
// The print run: the pages of a print job drawn onto a printer in order,
// with copies, collation, the orientation of every page, the margin check
// before every sheet and the abort between forms. The printer is reached
// through PrintDevice, so the same run drives the system's printers, the
// command-line tool and test devices.
#include "print/printjob.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class QPainter;

namespace plavoro {

struct DeviceMode;
struct Margins;
struct RenderOptions;

class Projekt;
class Prompter;

// A printer opened for one document.
class PrintDevice {
public:
    virtual ~PrintDevice() = default;
    // Starts the document; on failure `err` holds the system error number.
    virtual bool StartDoc(const std::string& documentName, int& err) = 0;
    // Resets the device with the settings of the next page (orientation).
    virtual void Reset(const DeviceMode& dm) = 0;
    virtual bool StartPage() = 0;
    // What the device reports for the page being printed.
    virtual DeviceCaps Caps() const = 0;
    // Paints in device pixels with the origin at the printable area's corner.
    virtual QPainter& painter() = 0;
    virtual void EndPage() = 0;
    virtual bool EndDoc() = 0;
    virtual void AbortDoc() = 0;
};

// Opens the named printer with the given settings; nullptr with `err` set
// when it cannot be opened.
using PrintDeviceFactory = std::function<std::unique_ptr<PrintDevice>(
    const std::string& printer, const DeviceMode& dm, int& err)>;

// What the run reports back while it prints.
struct PrintRunHooks {
    // ShowPrintProgress: page of last page, form number of form count, name.
    std::function<void(int page, int lastPage, int formNr, int formCount, const std::string& name)>
        progress;
    // ClosePrintProgress.
    std::function<void()> close;
    // The margin question and the error messages.
    Prompter* prompter = nullptr;
    // After a correction: write the margins, make them current, mark the project.
    std::function<void(const Margins&)> marginsCorrected;
    // Pause after aborting the document, milliseconds.
    int abortPauseMs = 1000;
};

struct PrintRunResult {
    bool started = false; // the document was started
    bool aborted = false;
    int sheets = 0; // pages sent to the printer
};

// Runs the job on the calling thread. `dm` is the current printer's settings
// (copied: the run changes paper and orientation). `o` carries the margins
// and the rendering switches. `abortState` is read before every form.
PrintRunResult RunPrintJob(const PrintRequest& rq, Projekt& p, DeviceMode dm, RenderOptions o,
                           const PrintDeviceFactory& openDevice, const PrintRunHooks& hooks,
                           const std::atomic<int>& abortState);

} // namespace plavoro
