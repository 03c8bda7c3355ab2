// The installation directory and the stored language, read straight from the registry.
#include "settings/Program/SettingsRegistry.h"

#include "Utils/Utils.h"

#include <initializer_list>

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
    std::string stored;
    RegReadString(HKEY_LOCAL_MACHINE, kSettingsKey, "Language", stored, true);
    // Only the exact typed texts count: "3:de" or "3: de " fall back to English too.
    for (const char* code : {"de", "fr", "ru"})
        if (stored == std::string("3: ") + code)
            return code;
    return "en";
}
