// DesktopWallpaper: the desktop side of the wallpaper without composition -- the overlay renderer
// that shows the frames where the desktop has the key colour, and the user's desktop settings,
// which it saves, applies for the wallpaper and restores.
#pragma once

#include <windows.h>

class DesktopWallpaper
{
public:
    DesktopWallpaper();
    ~DesktopWallpaper();
    DesktopWallpaper(const DesktopWallpaper&) = delete;
    DesktopWallpaper& operator=(const DesktopWallpaper&) = delete;

    HRESULT SaveDesktopSettings();
    HRESULT ApplyWallpaperBackground();
    HRESULT ApplyKeyColour();
    HRESULT RestoreDesktopSettings();
    // The overlay renderer is set up and in use.
    bool IsActive() const { return m_bActive; }
    // The end of the wallpaper: the overlay's DirectDraw objects are released and the renderer
    // forgotten.
    void ReleaseRenderer();

private:
    bool m_bActive = false;
};
