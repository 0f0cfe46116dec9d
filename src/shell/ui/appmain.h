#pragma once
// The program's run from start-up to the end of the message loop, kept apart
// from main() so tests can run it in-process and answer its questions.
#include <QStringList>

namespace plavoro {

class TCbMainForm;

// Runs the program with the given arguments (without the program name) in an
// existing QApplication; returns the process exit code. `onWindow` is called
// with the main window once it exists (tests use it to drive and close it).
int RunPlavoro(const QStringList& args, void (*onWindow)(TCbMainForm*) = nullptr);

} // namespace plavoro
