#pragma once
// The start of the program up to the main window, without any window of its
// own: checks, folders, settings migration, environment, clean-up after an
// update, first-run defaults and the global settings.
#include "appcore/logging.h"
#include "appcore/settings.h"

#include <memory>
#include <string>

namespace plavoro {

class Prompter;
struct AppState;

enum class StartResult { Ok, OsTooOld, ScreenTooSmall };

struct StartInputs {
    int osMajor = 0;
    int screenWidth = 0;
    int screenHeight = 0;
    std::string programFolder; // with trailing "/"
    std::string defaultPrinter;
    bool lookUpRegisteredPrograms = true;
};

struct Started {
    StartResult result = StartResult::Ok;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<TLogging> log;
    // The internet-defaults question was answered Yes: the settings dialog should open.
    bool openSettingsDialog = false;
};

// Runs the start-up steps in their order; messages go to `prompter`. The store
// and the log are made process-wide before it returns.
Started StartUp(AppState& app, const StartInputs& in, Prompter& prompter);

// Undoes the process-wide registration of StartUp's store and log.
void ShutDown(AppState& app, Started& s);

} // namespace plavoro
