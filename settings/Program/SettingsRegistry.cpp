// The installation directory and the stored language, read straight from the registry.
#include "settings/Program/SettingsRegistry.h"

#include "Utils/Utils.h"

std::string ReadInstallDirectory()
{
    std::string directory;
    RegReadString(HKEY_LOCAL_MACHINE, kSettingsKey, "AppPath", directory, true);
    if (!directory.empty())
        return directory;
    RegReadString(HKEY_LOCAL_MACHINE, kUninstallKey, "InstallLocation", directory, true);
    return directory;
}

std::string ReadLanguageSetting()
{
    // TODO(store): the typed text of "Language".
    return "en";
}
