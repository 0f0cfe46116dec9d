// settings get|set: the settings file of the program folder.
#include "cli/cli.h"

#include "platform/ini.h"
#include "platform/sysinfo.h"
#include "shell/settings.h"

namespace plavoro::cli {
namespace {

int RunSettings(Context& ctx) {
    bool computer = ctx.args.flag("--computer");
    auto pos = ctx.args.positional();
    if (pos.size() < 3)
        throw CliError("usage: settings get|set SECTION KEY [VALUE] [--computer]");
    SettingsStore store(ctx.home, ComputerName(), UserName(),
                        DeploymentValue(ctx.home, "UPDATEHOST"));
    std::string section = Bytes(pos[1]), key = Bytes(pos[2]);
    if (pos[0] == "get") {
        if (pos.size() != 3)
            throw CliError("settings get takes SECTION KEY");
        std::string def;
        if (const SettingDef* d = FindDef(section, key))
            def = store.Default(d->id);
        std::string v = store.ReadSetting(section, key, def, !computer);
        PrintJson(QJsonObject{{"section", Text(section)}, {"key", Text(key)}, {"value", Text(v)}});
        return 0;
    }
    if (pos[0] == "set") {
        if (pos.size() != 4)
            throw CliError("settings set takes SECTION KEY VALUE");
        // A name the file cannot carry would be written as a different
        // section, a comment or an extra line.
        if (!IniNameValid(section, true))
            throw CliError("settings set: invalid section name");
        if (!IniNameValid(key, false))
            throw CliError("settings set: invalid key name");
        if (!store.WriteSetting(section, key, Bytes(pos[3]), !computer))
            throw CliError("cannot write " + store.file());
        PrintJson(QJsonObject{
            {"section", Text(section)}, {"key", Text(key)}, {"value", Text(Bytes(pos[3]))}});
        return 0;
    }
    throw CliError("settings: unknown action " + pos[0]);
}

} // namespace

PLAVORO_CLI_COMMAND("settings", "settings get|set SECTION KEY [VALUE] [--computer]", RunSettings);

} // namespace plavoro::cli
