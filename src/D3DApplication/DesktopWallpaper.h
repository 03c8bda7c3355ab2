// DesktopWallpaper: the desktop side of the wallpaper without composition -- the overlay renderer
// that shows the frames where the desktop has the key colour, and the user's desktop settings,
// which it saves, applies for the wallpaper and restores.
#pragma once

#include <memory>
#include <string>
#include <windows.h>

class DesktopRenderer;
class DesktopSettingsStore;
class OverlayRenderer;

class DesktopWallpaper
{
public:
    // The colour the overlay shows through: red 16, green 0, blue 16, the same read as a COLORREF
    // and as an X8R8G8B8 pixel.
    static const COLORREF kKeyColour = 0x100010;

    // On the system's desktop settings.
    DesktopWallpaper();
    // On the given store, which outlives the object.
    explicit DesktopWallpaper(DesktopSettingsStore& store);
    ~DesktopWallpaper();
    DesktopWallpaper(const DesktopWallpaper&) = delete;
    DesktopWallpaper& operator=(const DesktopWallpaper&) = delete;

    HRESULT SaveDesktopSettings();
    HRESULT ApplyWallpaperBackground();
    HRESULT ApplyKeyColour();
    // Puts back only what still holds the wallpaper's values: a wallpaper, style or colour the
    // user chose meanwhile is kept.
    HRESULT RestoreDesktopSettings();
    // The overlay renderer is set up and in use.
    bool IsActive() const { return m_bActive; }
    // The end of the wallpaper: the overlay's DirectDraw objects are released and the renderer
    // forgotten.
    void ReleaseRenderer();

    // Makes the overlay renderer for frames of that size; on failure it is gone again. Either
    // way the background colour is from now on the wallpaper's to change.
    HRESULT InitOverlayRenderer(INT width, INT height);
    // The renderer that receives the frames from now on (the object does not own it): active.
    void UseRenderer(DesktopRenderer* renderer);
    // Null until a renderer is in use and after the release.
    DesktopRenderer* GetRenderer() const { return m_pRenderer; }
    // The renderer's directory followed by "Background.bmp".
    const std::string& GetBackgroundBitmap() const { return m_strBackgroundBitmap; }
    // 0 until the key colour has been applied.
    COLORREF GetKeyColour() const { return m_KeyColour; }

private:
    DesktopSettingsStore& m_Store;
    bool m_bActive = false;
    DesktopRenderer* m_pRenderer = nullptr;
    std::unique_ptr<OverlayRenderer> m_pOverlayRenderer;
    bool m_bSaved = false;
    COLORREF m_SavedBackgroundColour = 0;
    std::string m_strSavedWallpaper;
    std::string m_strBackgroundBitmap;
    std::string m_strSavedWallpaperStyle;
    COLORREF m_KeyColour = 0;
    bool m_bChangeBackgroundColour = false;
};
