// settings get|set: the settings file of the program folder.
#include "cli/cli.h"

#include "appcore/settings.h"
#include "platform/ini.h"
#include "platform/sysinfo.h"

namespace plavoro::cli {
namespace {

int RunSettings(Context& ctx) {
    const bool computer = ctx.args.flag("--computer");
    const bool user = ctx.args.flag("--user");
    auto pos = ctx.args.positional();
    if (pos.size() < 3)
        throw CliError("usage: settings get|set SECTION KEY [VALUE] [--computer|--user]");
    if (computer && user)
        throw CliError("--computer and --user exclude each other");
    SettingsStore store(ctx.home, ComputerName(), UserName(),
                        DeploymentValue(ctx.home, "UPDATEHOST"));
    std::string section = Bytes(pos[1]), key = Bytes(pos[2]);
    // A key of the table has its scope; a key the table does not know is per user.
    const SettingDef* def = FindDef(section, key);
    const bool perUser = computer ? false : user ? true : !def || def->scope == Scope::User;
    if (pos[0] == "get") {
        if (pos.size() != 3)
            throw CliError("settings get takes SECTION KEY");
        std::string v =
            store.ReadSetting(section, key, def ? store.Default(def->id) : std::string(), perUser);
        PrintJson(QJsonObject{{"section", Text(section)},
                              {"key", Text(key)},
                              {"scope", perUser ? "user" : "computer"},
                              {"value", Text(v)}});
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
        if (!store.WriteSetting(section, key, Bytes(pos[3]), perUser))
            throw CliError("cannot write " + store.file());
        PrintJson(QJsonObject{{"section", Text(section)},
                              {"key", Text(key)},
                              {"scope", perUser ? "user" : "computer"},
                              {"value", Text(Bytes(pos[3]))}});
        return 0;
    }
    throw CliError("settings: unknown action " + pos[0]);
}

} // namespace

PLAVORO_CLI_COMMAND("settings", "settings get|set SECTION KEY [VALUE] [--computer|--user]",
                    RunSettings);

} // namespace plavoro::cli
