/*
 * Prints a folder's project list in one of two ways. The first opens a device for a named printer
 * queue directly, using that printer's saved device mode when one was loaded. The second shows the
 * printer setup dialog and then prints with the current printer and margins.
 */
#include "print/ui/projectlistui.h"

#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "print/gfx/projectlist.h"
#include "print/margins.h"
#include "print/printjob.h"
#include "print/ui/printdialogs.h"
#include "print/ui/printerdevice.h"

namespace plavoro {

int PrintProjectListOn(const std::string& printerName, const std::string& folder,
                       const std::string& filter, const Margins& margins, Prompter& prompter) {
    DeviceMode dm;
    PrinterSettings s;
    s.printerName = printerName;
    LoadPrinterSettings(s);
    // Without saved settings, the device opens with a default-constructed DeviceMode.
    if (s.loaded)
        dm = s.devMode;
    int err = 0;
    std::unique_ptr<PrintDevice> dev = QtPrinterDevice::Open(printerName, dm, err);
    if (!dev) {
        // The open error code becomes the message caption as "Nr:<code>", and zero pages are
        // reported.
        prompter.Tell("Nr:" + std::to_string(err), kMsgPrintError, Icon::Error);
        return 0;
    }
    return PrintProjectList(*dev, folder, filter, margins, prompter);
}

void PrintProjectListDialog(QWidget* parent, const std::string& folder, const std::string& filter,
                            Prompter& prompter) {
    bool houseFile = false;
    if (!PrinterSetupDialog(parent, kProjectListCaption, houseFile, false))
        return;
    PrintProjectListOn(CurrentPrinter().printerName, folder, filter, CurrentMargins(App()),
                       prompter);
}

} // namespace plavoro
