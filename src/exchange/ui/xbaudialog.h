#pragma once
// The main window's XBau commands: "XBau-Antrag erstellen ..." writes the
// open project as an application message, "XBau-Antrag übernehmen ..." takes
// a received one into the project's master data.
#include <QList>

class QWidget;

namespace plavoro {

class Projekt;
class Prompter;

// Asks where to save (dialog "XbauSaveDialog", starting in the project's
// folder) and writes the message with `forms` (empty = the default forms).
// Every missing datum is told at once and nothing is written.
bool CreateXbauApplication(QWidget* parent, const Projekt& p, const QList<int>& forms,
                           Prompter& prompter);

// Asks for a message (dialog "XbauOpenDialog") and takes its builder,
// designer, plot and project data into `p`. A bad message changes nothing.
bool TakeXbauApplication(QWidget* parent, Projekt& p, Prompter& prompter);

} // namespace plavoro
