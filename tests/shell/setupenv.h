#pragma once
// A fresh installation in a temporary folder with its settings store loaded,
// for the tests of the settings model.
#include "appcore/appstate.h"
#include "appcore/settings.h"
#include "common/testutil.h"
#include "platform/ini.h"

#include <memory>
#include <optional>
#include <string>

namespace plavoro::test {

struct SetupEnv {
    TempDir home;
    AppState app;
    std::unique_ptr<SettingsStore> store;
    SetupEnv() {
        app.programFolder = home.path() + "/";
        app.screenWidth = 1024;
        ComputeFolders(app);
        store = std::make_unique<SettingsStore>(app.programFolder, "PC", "U");
        EnableStatesOnFirstRun(*store);
        LoadGlobalSettings(app, *store);
    }
    // The value as stored for user U on PC, if there is one.
    std::optional<std::string> stored(const char* section, const char* key) const {
        return IniRead(store->file(), std::string("PC\\U\\") + section, key);
    }
};

} // namespace plavoro::test
