// Regedit export files of older versions, and the one-time take-over of
// their values into the settings file. The text "<PROG>" in the input stands
// for this run's program folder, so that saved inputs reach the keys of the
// take-over.
#include "fuzzutil.h"

#include "appcore/settings.h"
#include "platform/legacyreg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace plavoro;
    const std::string prog = fuzz::ScratchDir() + "PROG/";
    std::string bytes(reinterpret_cast<const char*>(data), size);
    // The marker in ANSI and in UTF-16 exports.
    std::string marker16, prog16;
    for (char c : std::string_view("<PROG>"))
        marker16 += {c, '\0'};
    for (char c : prog)
        prog16 += {c, '\0'};
    auto replace = [&](const std::string& marker, const std::string& by) {
        for (size_t at = bytes.find(marker); at != std::string::npos;
             at = bytes.find(marker, at + by.size()))
            bytes.replace(at, marker.size(), by);
    };
    replace("<PROG>", prog);
    replace(marker16, prog16);

    const std::string regFile = fuzz::WriteScratch("PROG/plavoro.reg", bytes);
    const LegacyRegistry reg = LegacyRegistry::Load(regFile);
    const SettingsStore store(prog, "PC", "USER");
    fuzz::WriteScratch("PROG/plav_reg.ini", "");
    store.Migrate(reg);
    // A value of the export never brings in a key of its own.
    for (const SettingDef& d : AllSettings()) {
        if (d.id == Key::VERSION)
            continue;
        bool taken = d.migrated && !store.ReadLegacySetting(reg, d.section, d.key, "").empty();
        if (!taken)
            fuzz::Check(store.Get(d.id) == store.Default(d.id),
                        "keys without a value in the export keep their default");
    }
    return 0;
}
