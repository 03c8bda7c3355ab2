// DesktopWallpaper: the user's desktop settings around the overlay wallpaper.
#include "D3DApplication/DesktopWallpaper.h"

DesktopWallpaper::DesktopWallpaper() = default;

DesktopWallpaper::~DesktopWallpaper() = default;

HRESULT DesktopWallpaper::SaveDesktopSettings()
{
    return E_NOTIMPL;
}

HRESULT DesktopWallpaper::ApplyWallpaperBackground()
{
    return E_NOTIMPL;
}

HRESULT DesktopWallpaper::ApplyKeyColour()
{
    return E_NOTIMPL;
}

HRESULT DesktopWallpaper::RestoreDesktopSettings()
{
    return E_NOTIMPL;
}

void DesktopWallpaper::ReleaseRenderer() {}
