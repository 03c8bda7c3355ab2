// DesktopWallpaper: the user's desktop settings around the overlay wallpaper, and its overlay
// renderer.
#include "D3DApplication/DesktopWallpaper.h"

#include "D3DApplication/DesktopSettingsStore.h"
#include "D3DApplication/OverlayRenderer.h"

namespace
{
// The style that stretches the wallpaper over the whole desktop.
const char kStretched[] = "2";

// Keeps the module path up to and including its last backslash: "C:\Wall\app.exe" gives
// "C:\Wall\Background.bmp". A length equal to the buffer size means the path was cut, and then the
// bare file name is returned.
std::string BitmapBesideProgram()
{
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof(path));
    std::string directory(path, length < sizeof(path) ? length : 0);
    directory.erase(directory.find_last_of('\\') + 1);
    return directory + "Background.bmp";
}
} // namespace

DesktopWallpaper::DesktopWallpaper() : DesktopWallpaper(DesktopSettingsStore::System()) {}

DesktopWallpaper::DesktopWallpaper(DesktopSettingsStore& store)
    : m_Store(store), m_strBackgroundBitmap(BitmapBesideProgram())
{
}

// Defined here, where OverlayRenderer is complete; the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
DesktopWallpaper::~DesktopWallpaper() = default;

HRESULT DesktopWallpaper::SaveDesktopSettings()
{
    m_bSaved = false;
    m_SavedBackgroundColour = m_Store.GetBackgroundColour();
    m_strSavedWallpaperStyle = m_Store.ReadWallpaperStyle();
    m_strSavedWallpaper = m_Store.GetWallpaper();
    m_bSaved = true;
    return S_OK;
}

HRESULT DesktopWallpaper::ApplyWallpaperBackground()
{
    // The style goes in before the wallpaper, because setting the wallpaper is what makes the
    // desktop pick the style up.
    m_Store.WriteWallpaperStyle(kStretched);
    m_Store.SetWallpaper(m_strBackgroundBitmap);
    m_Store.RepaintScreen();
    return S_OK;
}

HRESULT DesktopWallpaper::ApplyKeyColour()
{
    if (!m_pRenderer || !m_bActive)
        return E_FAIL;
    m_KeyColour = kKeyColour;
    const HRESULT hr = m_pRenderer->Show(m_KeyColour);
    // Any result but S_OK, other success codes included, leaves the background colour unchanged.
    if (hr != S_OK)
        return hr;
    if (m_bChangeBackgroundColour && !m_Store.SetBackgroundColour(m_KeyColour))
        return E_FAIL;
    return S_OK;
}

HRESULT DesktopWallpaper::RestoreDesktopSettings()
{
    if (!m_bSaved)
        return E_FAIL;
    // Done before the wallpaper is set again, so that it appears in the restored style. With "0"
    // saved and "2" found, "0" is written first and the saved wallpaper follows.
    if (m_Store.ReadWallpaperStyle() == kStretched)
        m_Store.WriteWallpaperStyle(m_strSavedWallpaperStyle);
    const std::string current = m_Store.GetWallpaper();
    if (current == m_strBackgroundBitmap)
        m_Store.SetWallpaper(m_strSavedWallpaper);
    else if (m_Store.ReadWallpaperStyle() == kStretched)
        // The user's own wallpaper under the style the wallpaper left: shown again with it.
        m_Store.SetWallpaper(current);
    if (m_bChangeBackgroundColour && m_Store.GetBackgroundColour() == m_KeyColour &&
        !m_Store.SetBackgroundColour(m_SavedBackgroundColour))
        return E_FAIL;
    return S_OK;
}

void DesktopWallpaper::ReleaseRenderer()
{
    // Cleared before the owned renderer is destroyed, so GetRenderer cannot return a deleted
    // object; ApplyKeyColour then fails on the null pointer.
    m_pRenderer = nullptr;
    m_pOverlayRenderer.reset();
}

HRESULT DesktopWallpaper::InitOverlayRenderer(INT width, INT height)
{
    // ApplyKeyColour refuses to work from here until UseRenderer sets the flag again, which a
    // failed setup never reaches.
    m_bActive = false;
    m_pOverlayRenderer.reset(new OverlayRenderer());
    const HRESULT hr = m_pOverlayRenderer->InitDirectDraw(width, height);
    m_bChangeBackgroundColour = true;
    if (FAILED(hr))
    {
        m_pOverlayRenderer.reset();
        return hr;
    }
    UseRenderer(m_pOverlayRenderer.get());
    return S_OK;
}

void DesktopWallpaper::UseRenderer(DesktopRenderer* renderer)
{
    m_pRenderer = renderer;
    m_bActive = true;
    m_bChangeBackgroundColour = true;
}
