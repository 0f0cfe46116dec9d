// The settings file "plav_reg.ini" as the start reads it into the global
// settings, then one value written through the store and read back.
#include "fuzzutil.h"

#include "appcore/appstate.h"
#include "appcore/settings.h"
#include "formula/numbersettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace plavoro;
    fuzz::WriteScratch("PROG/plav_reg.ini",
                       std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string prog = fuzz::ScratchDir() + "PROG/";
    const SettingsStore store(prog, "PC", "USER");
    AppState app;
    app.programFolder = prog;
    app.computer = "PC";
    app.user = "USER";
    app.screenWidth = 1280;
    app.screenHeight = 1024;
    LoadGlobalSettings(app, store);
    MarginsOutOfRange(app);
    NumberSettings::FromStore(store);

    static const char kFont[] = "Courier New \xFC\xDF";
    fuzz::Check(store.Set(Key::SCHRIFT_NAME, kFont), "the settings file can be written");
    fuzz::Check(store.Get(Key::SCHRIFT_NAME) == kFont, "a written setting reads back");
    return 0;
}
