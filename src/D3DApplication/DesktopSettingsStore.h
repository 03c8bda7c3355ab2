// DesktopSettingsStore: the user's desktop settings the overlay wallpaper changes and puts back --
// the WallpaperStyle value, the desktop wallpaper and the background colour -- with the system's
// store as the default and stand-ins for tests, which must leave the real desktop alone.
#pragma once

#include <string>
#include <windows.h>

class DesktopSettingsStore
{
public:
    virtual ~DesktopSettingsStore() = default;

    // HKCU "Control Panel\Desktop" WallpaperStyle; empty when absent, empty or not REG_SZ.
    virtual std::string ReadWallpaperStyle() = 0;
    // A failed write is ignored.
    virtual void WriteWallpaperStyle(const std::string& style) = 0;
    // The desktop wallpaper's path as the system reports it.
    virtual std::string GetWallpaper() = 0;
    // Announced to all windows for this session only: the user's profile keeps its value.
    virtual void SetWallpaper(const std::string& path) = 0;
    virtual COLORREF GetBackgroundColour() = 0;
    virtual bool SetBackgroundColour(COLORREF colour) = 0;
    // Redraws the whole screen, background included.
    virtual void RepaintScreen() = 0;

    // The system's own settings.
    static DesktopSettingsStore& System();
};
