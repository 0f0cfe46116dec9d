#pragma once
// Values that older versions kept in the Windows registry, read from a
// regedit export file ("REGEDIT4" or "Windows Registry Editor Version 5.00",
// ANSI or UTF-16). Key paths and value names match without regard to case.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plavoro {

class LegacyRegistry {
public:
    // An unreadable or malformed file yields an empty registry.
    static LegacyRegistry Load(std::string_view path);
    static LegacyRegistry Parse(std::string_view bytes);

    // `hive` is "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE"; the value as CP1252
    // text (DWORDs as decimal text), or nullopt.
    std::optional<std::string> Get(std::string_view hive, std::string_view keyPath,
                                   std::string_view valueName) const;
    bool empty() const { return keys_.empty(); }
    // The key paths below `hive` (without the hive), lower case, that hold at
    // least one value.
    std::vector<std::string> KeyPaths(std::string_view hive) const;

private:
    // lower-case full key path -> lower-case value name -> value
    std::map<std::string, std::map<std::string, std::string>> keys_;
};

// The export file of this installation: PLAVORO_LEGACY_REG, else "plavoro.reg"
// in the program folder.
std::string LegacyRegistryPath(std::string_view programFolder);

// Sets a user environment value as older versions did in the registry; kept as
// KEY=VALUE lines in $XDG_CONFIG_HOME/environment.d/60-plavoro.conf.
bool SetUserEnvironmentValue(std::string_view name, std::string_view text);
std::string UserEnvironmentFile();
std::optional<std::string> GetUserEnvironmentValue(std::string_view name);

} // namespace plavoro
