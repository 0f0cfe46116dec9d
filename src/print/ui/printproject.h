#pragma once
// PrintProject: the one entry of every print command. Asks the page-print
// dialog for a single form, then prints on a worker thread behind the modal
// progress dialog.
#include "print/gfx/printrun.h"

#include <string>
#include <vector>

class QWidget;

namespace plavoro {

class Projekt;
class Prompter;
class SettingsStore;

// Opens the printer of a run; the system's printers unless replaced (tests).
PrintDeviceFactory& PrinterDeviceFactory();

// Runs one print job for the project's prepared selection (PreparedSelection).
// Returns false at once when no project is given or a run is under way, and
// when the user cancels the page-print dialog; otherwise returns when the
// progress dialog closes (the run may still finish its current form after an
// abort; a new run waits for that).
bool PrintProject(QWidget* parent, Projekt* p, const SettingsStore& store, Prompter& prompter);

// "Projekt drucken": the printer selection (with the house-file box), then
// every form of the project.
bool PrintWholeProject(QWidget* parent, Projekt* p, const SettingsStore& store, Prompter& prompter);

// Prints the forms at `positions` in this order (the page-print dialog first
// when it is one form).
bool PrintForms(QWidget* parent, Projekt* p, const std::vector<int>& positions,
                const SettingsStore& store, Prompter& prompter);

// Starting the program's printer state: the given printer (the system's
// default at start-up) and its settings.
void InitCurrentPrinter(const std::string& printer);

} // namespace plavoro
