// The product's names and the registry places of the settings program: the settings key shared
// with the renderer, the installer's keys, the user's Run value, and the two values read raw.
#pragma once

#include <string>

constexpr const char kProductTitle[] = "Copper Glen 3D Screensaver";
constexpr const char kRendererFileName[] = "Copper Glen 3D Screensaver.exe";
// HKLM, always in the 64-bit view: the renderer's settings.
constexpr const char kSettingsKey[] = "Software\\Vantorelle\\Copper Glen 3D Screensaver";
// HKLM keys the installers write; the settings program only reads them.
constexpr const char kUninstallKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Copper Glen 3D Screensaver_is1";
constexpr const char kWallpaperUninstallKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Copper Glen 3D Screensaver and "
    "Animated Wallpaper_is1";
// HKCU: the wallpaper's start with Windows; the empty text means off.
constexpr const char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char kRunValueName[] = "VantorelleAnimatedWallpaper";

// The installation directory: "AppPath" of the settings key, else the uninstall key's
// "InstallLocation", both in the 64-bit view; empty when neither is there.
std::string ReadInstallDirectory();

// The language code of the stored "Language" value: "de", "fr" or "ru" for exactly their
// typed texts, "en" for anything else.
std::string ReadLanguageSetting();
