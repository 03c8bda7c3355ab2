// DesktopSettingsStore::System: the registry, SystemParametersInfoA and the system colours.
#include "D3DApplication/DesktopSettingsStore.h"

#include "Utils/Utils.h"

namespace
{
// Implements the store on the live desktop: the style goes through the current user's registry,
// the wallpaper and colour through system calls. Nothing is cached, so each read sees what the
// user or another program changed meanwhile.
const char kDesktopKey[] = "Control Panel\\Desktop";

class SystemDesktopSettings : public DesktopSettingsStore
{
public:
    std::string ReadWallpaperStyle() override
    {
        std::string style;
        if (FAILED(
                RegReadString(HKEY_CURRENT_USER, kDesktopKey, "WallpaperStyle", style, IsWow64())))
            return std::string();
        return style;
    }

    void WriteWallpaperStyle(const std::string& style) override
    {
        RegWriteString(HKEY_CURRENT_USER, kDesktopKey, "WallpaperStyle", style, IsWow64());
    }

    std::string GetWallpaper() override
    {
        char path[MAX_PATH] = {};
        if (!SystemParametersInfoA(SPI_GETDESKWALLPAPER, sizeof(path), path, 0))
            return std::string();
        path[sizeof(path) - 1] = '\0';
        return path;
    }

    void SetWallpaper(const std::string& path) override
    {
        // The call takes a non-const pointer even for setting, hence the cast.
        SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, const_cast<char*>(path.c_str()),
                              SPIF_SENDWININICHANGE);
    }

    COLORREF GetBackgroundColour() override { return GetSysColor(COLOR_BACKGROUND); }

    bool SetBackgroundColour(COLORREF colour) override
    {
        const INT element = COLOR_BACKGROUND;
        // The call takes a count and two parallel arrays; one element lets plain addresses serve
        // as both.
        return SetSysColors(1, &element, &colour) != FALSE;
    }

    // A null window stands for every window, and TRUE has the backgrounds erased too.
    void RepaintScreen() override { InvalidateRect(nullptr, nullptr, TRUE); }
};
} // namespace

DesktopSettingsStore& DesktopSettingsStore::System()
{
    // Built at the first call and shared by later callers, so references to it stay valid until
    // the process shuts down.
    static SystemDesktopSettings s_Settings;
    return s_Settings;
}
