#pragma once
// The browser's "Projektliste drucken": the printer selection under that
// caption, then the list of the folder on the chosen printer.
#include "formfill/renderrules.h"

#include <string>

class QWidget;

namespace plavoro {

class Prompter;

inline constexpr const char* kProjectListCaption = "Projektliste drucken";

// Prints the list of `folder` on a printer queue without asking; messages go
// to the prompter. Returns the pages printed.
int PrintProjectListOn(const std::string& printerName, const std::string& folder,
                       const std::string& filter, const Margins& margins, Prompter& prompter);

// Asks for the printer (cancel prints nothing), then prints with the current
// printer and margins.
void PrintProjectListDialog(QWidget* parent, const std::string& folder, const std::string& filter,
                            Prompter& prompter);

} // namespace plavoro
