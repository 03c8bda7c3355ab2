// CScreensaverApp: the settings tree with its defaults, and what the settings decide -- the
// start-up display values, the device preparation, display modes, default device states, the
// overlay font and the scene-sound volume.
#include "D3DApplication/ScreensaverApp.h"

#include "Utils/FormatName.h"
#include "Graphics/DeviceStateCache.h"
#include "Graphics/Font.h"
#include "Utils/Log.h"
#include "Utils/Utils.h"

#include <cstdio>

namespace
{
// Appends the adapter index to a setting's name: "ModeWidth" and 1 give "ModeWidth1". The result
// is cut at 63 characters.
std::string Numbered(const char* name, UINT adapter)
{
    char text[64];
    snprintf(text, sizeof(text), "%s%u", name, adapter);
    return text;
}

// Picks the best filter the device offers for one stage of filtering.
bool ChooseFilter(DWORD caps, DWORD anisotropic, DWORD linear, DWORD point, bool allowAnisotropic,
                  D3DTEXTUREFILTERTYPE* filter)
{
    // Tries the kinds from best to plainest and takes the first one both allowed and reported in
    // the caps. When none fits, the output is left untouched and false tells the caller not to set
    // that filter.
    if (allowAnisotropic && (caps & anisotropic))
        *filter = D3DTEXF_ANISOTROPIC;
    else if (caps & linear)
        *filter = D3DTEXF_LINEAR;
    else if (caps & point)
        *filter = D3DTEXF_POINT;
    else
        return false;
    return true;
}

// Adapters whose mip filtering the product leaves alone.
bool KeepsMipFilter(DWORD deviceId)
{
    for (DWORD id : {0x20u, 0x28u, 0x29u, 0x2Cu, 0x2Du, 0xA0u})
    {
        if (deviceId == id)
            return true;
    }
    return false;
}

// Enlarges the text on narrow back buffers. The limits are inclusive: 800 gives 1.35, 801 gives
// 1.2, and widths above 1280 are left at 1.0.
float WidthFactor(UINT width)
{
    if (width <= 640)
        return 1.5f;
    if (width <= 800)
        return 1.35f;
    if (width <= 1024)
        return 1.2f;
    if (width <= 1280)
        return 1.1f;
    return 1.0f;
}
} // namespace

int CScreensaverApp::GetIntSetting(const std::string& name)
{
    return m_Settings.Get(name).GetInt();
}

void CScreensaverApp::WriteIntSetting(const char* name, unsigned value)
{
    char text[32];
    // The number is stored as a text with a fixed prefix, so 1 is written as "2: 1". The result of
    // the write is not reported to the caller.
    snprintf(text, sizeof(text), "2: %u", value);
    RegWriteString(HKEY_LOCAL_MACHINE, GetSettingsKey().c_str(), name, text, true);
}

// Overwrites whatever the tree holds under the name, so it must not run for a key whose loaded
// value should survive. It changes the tree in memory only; WriteIntSetting is what reaches the
// registry.
void CScreensaverApp::SetIntDefault(const std::string& name, int value)
{
    m_Settings.Get(name) = Node::Value(value);
}

void CScreensaverApp::SetDefaultSettings()
{
    const struct
    {
        const char* name;
        int value;
    } defaults[] = {
        {"EnableMultiMonitorMode", 1},
        {"ShowBlackScreens", 1},
        {"ShowFPS", 0},
        {"GammaControl", 50},
        {"DisableOnMouseActivate", 1},
        {"SoundsVolumePercentage", 100},
        {"MusicVolumePercentage", 100},
        {"DisableSound", 0},
        {"DisableMusic", 0},
        {"MonitorAspectRatio", 4},
        {"WidescreenMode", 0},
        {"HighQualityTextures", 1},
    };
    for (const auto& d : defaults)
        SetIntDefault(d.name, d.value);
}

// Fills the tree with defaults and then loads the registry over it. The order matters, because
// SetDefaultSettings assigns without looking and would wipe out loaded values if it came second.
int CScreensaverApp::ReadSettings()
{
    g_Log.Print("Reading m_Settings\n");
    SetDefaultSettings();
    if (m_Settings.Exists("GraphicsQuality", Node::Int))
        g_Log.Print("Autodetected graphics quality: %i\n", GetIntSetting("GraphicsQuality"));
    // A failed load is only a warning: the run goes on with the defaults set above, and the return
    // value is 0 either way.
    if (!m_Settings.LoadFromRegistry(HKEY_LOCAL_MACHINE, GetSettingsKey()))
        g_Log.Warning("Can't load m_Settings!\n");
    return 0;
}

// Copies settings into the members that the device set-up works from. The adapter chosen here is
// the one PrepareDevice later passes to SelectDisplayMode.
void CScreensaverApp::CopyStartupDisplaySettings()
{
    m_dwAdapter = static_cast<DWORD>(GetIntSetting("CurMonitor"));
    m_bMultiHead = GetIntSetting("EnableMultiMonitorMode");
    m_bMultiMonitorMode = GetIntSetting("ShowBlackScreens");
    // The key is spelled this way in the stored settings, so the spelling must stay. When it is
    // present it decides the mode and quality alone, and the two other antialiasing keys are not
    // consulted.
    if (m_Settings.Exists("AntialisingLevel", Node::Int))
    {
        m_nAntialiasingMode = 2;
        m_nAntialiasingQuality = GetIntSetting("AntialisingLevel");
    }
    else
    {
        // With antialiasing switched off the mode keeps the value it had before; only the quality
        // is assigned in both cases.
        if (GetIntSetting("EnableAntialiasing") != 0)
            m_nAntialiasingMode = 1;
        m_nAntialiasingQuality = GetIntSetting("AntialiasingQualityLevel");
    }
    if (GetIntSetting("DisableMonitorSleep") != 0)
        m_nNoMonitorSleep = 1;
}

// Reads the settings first, since the display mode below is chosen from them. Only the wallpaper
// runs windowed; the other modes take the full screen.
HRESULT CScreensaverApp::PrepareDevice()
{
    ReadSettings();
    if (m_Settings.Exists("GraphicsQuality", Node::Int))
        g_Log.Print("Setting graphics quality: %i\n", GetIntSetting("GraphicsQuality"));
    m_bWindowed = FALSE;
    if (m_bWallpaperMode)
    {
        g_Log.Print("Switching to windowed mode\n");
        m_bWindowed = TRUE;
    }
    SelectDisplayMode(m_dwAdapter);
    return S_OK;
}

// Prefers the setting for one adapter and falls back to the common one. For adapter 1,
// "ModeWidth1" is used if it exists, otherwise "ModeWidth".
int CScreensaverApp::NumberedSetting(const char* name, UINT adapter)
{
    const std::string numbered = Numbered(name, adapter);
    if (m_Settings.Get(numbered).type == Node::Empty)
        return GetIntSetting(name);
    return GetIntSetting(numbered);
}

void CScreensaverApp::SelectDisplayMode(UINT adapter)
{
    // An adapter index saved when more monitors were attached can be out of range now; then no
    // mode is selected at all.
    if (adapter >= m_Display.GetAdapterCount())
        return;
    const int useDesktop = NumberedSetting("UseDesktopRes", adapter);
    // The fields follow D3DDISPLAYMODE's order of width, height, refresh rate and format, so the 0
    // is the refresh rate, which leaves the choice to the driver.
    D3DDISPLAYMODE mode = {static_cast<UINT>(NumberedSetting("ModeWidth", adapter)),
                           static_cast<UINT>(NumberedSetting("ModeHeight", adapter)), 0,
                           static_cast<D3DFORMAT>(NumberedSetting("ModeFormat", adapter))};
    // The wallpaper has to match the desktop it is drawn on, so in that mode the desktop's own
    // size and format replace the configured ones whatever the setting says.
    if (useDesktop != 0 || m_bWallpaperMode)
        GetDirect3D()->GetAdapterDisplayMode(adapter, &mode);
    m_Display.SelectMode(adapter, {mode.Width, mode.Height, mode.Format, 0, D3DFMT_UNKNOWN});

    const char* format = FormatName(mode.Format);
    g_Log.Print("Monitor %s:\n", m_Display.GetMonitorDescription(adapter));
    g_Log.Print(useDesktop != 0 ? "Setting desktop resolution: %ux%ux%s\n"
                                : "Setting video mode: %ux%ux%s\n",
                mode.Width, mode.Height, format);
    g_Log.Print("Supported texture formats for %s:\n", format);
    LogTextureFormats(0, mode.Format);
    g_Log.Print("Supported depth/stencil buffer formats for %s:\n", format);
    LogDepthFormats(mode.Format);
    g_Log.Print("Supported render target texture formats for %s:\n", format);
    LogTextureFormats(D3DUSAGE_RENDERTARGET, mode.Format);
    g_Log.Print("\n");
}

// Puts the device into the state the rest of the drawing starts from. The values go through
// DeviceStateCache rather than straight to the device, as DrawFrame's own state changes do, so the
// cache stays in step.
void CScreensaverApp::SetDefaultDeviceStates()
{
    DeviceStateCache* cache = DeviceStateCache::Instance();
    const DWORD filterCaps = GetDeviceCaps().TextureFilterCaps;
    const bool anisotropic = GetIntSetting("DisableAnisotropicFiltering") == 0;
    D3DTEXTUREFILTERTYPE mag = D3DTEXF_NONE, min = D3DTEXF_NONE, mip = D3DTEXF_NONE;
    const bool hasMag =
        ChooseFilter(filterCaps, D3DPTFILTERCAPS_MAGFANISOTROPIC, D3DPTFILTERCAPS_MAGFLINEAR,
                     D3DPTFILTERCAPS_MAGFPOINT, anisotropic, &mag);
    const bool hasMin =
        ChooseFilter(filterCaps, D3DPTFILTERCAPS_MINFANISOTROPIC, D3DPTFILTERCAPS_MINFLINEAR,
                     D3DPTFILTERCAPS_MINFPOINT, anisotropic, &min);
    // Mip filtering is set only when the device supports mipmapped textures and its identifier is
    // not on the list above; otherwise the samplers keep the mip filter they have.
    const bool mipmaps = (GetDeviceCaps().TextureCaps & D3DPTEXTURECAPS_MIPMAP) &&
                         !KeepsMipFilter(m_Display.GetAdapter(0).d3dAdapterIdentifier.DeviceId);
    // Direct3D 9 has no anisotropic mip filter, so that choice is closed by a zero mask and false,
    // leaving linear or point.
    const bool hasMip = mipmaps && ChooseFilter(filterCaps, 0, D3DPTFILTERCAPS_MIPFLINEAR,
                                                D3DPTFILTERCAPS_MIPFPOINT, false, &mip);
    // Covers samplers 0 to 7. A filter with no supported kind is skipped, so the sampler is not
    // switched to D3DTEXF_NONE.
    for (DWORD sampler = 0; sampler < 8; ++sampler)
    {
        if (hasMag)
            cache->SetSamplerState(sampler, D3DSAMP_MAGFILTER, mag);
        if (hasMin)
            cache->SetSamplerState(sampler, D3DSAMP_MINFILTER, min);
        if (hasMip)
            cache->SetSamplerState(sampler, D3DSAMP_MIPFILTER, mip);
    }
    // Standard alpha blending is on from the start, and the alpha test with "greater than 0" drops
    // fully transparent pixels before they can write depth.
    const struct
    {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } states[] = {
        {D3DRS_NORMALIZENORMALS, TRUE},
        {D3DRS_DITHERENABLE, FALSE},
        {D3DRS_SPECULARENABLE, FALSE},
        {D3DRS_ZENABLE, TRUE},
        {D3DRS_LIGHTING, TRUE},
        {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
        {D3DRS_ALPHABLENDENABLE, TRUE},
        {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
        {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
        {D3DRS_FOGENABLE, FALSE},
        {D3DRS_CLIPPING, TRUE},
        {D3DRS_RANGEFOGENABLE, TRUE},
        {D3DRS_ALPHATESTENABLE, TRUE},
        {D3DRS_ALPHAFUNC, D3DCMP_GREATER},
        {D3DRS_ALPHAREF, 0},
    };
    for (const auto& s : states)
        cache->SetRenderState(s.state, s.value);
    // The tuning value is a float and is truncated, so 2.9 counts as 2.
    Map::SetAllMipLevels(static_cast<int>(m_TuningControl.GetValueRef("MipMapNumber")));
}

// Loads the overlay font and works out its scale. The font object is made once and reused if this
// runs again, for instance after the back buffer has changed size.
void CScreensaverApp::ChooseFont()
{
    if (!m_pFont)
        m_pFont.reset(new Font());
    // Russian has its own built-in font. For other languages a file named newfont.fnt comes first,
    // and the built-in one steps in when that file cannot be loaded.
    if (GetLanguage() == "ru")
        m_pFont->LoadFromResource("rusfont.fnt");
    else if (!m_pFont->LoadFromFile("newfont.fnt"))
        m_pFont->LoadFromResource("newfont.fnt");
    const int lineHeight = m_pFont->GetLineHeight();
    // Aims at a line of 15 units times the screen scale and the width factor, whatever the font's
    // own height. With a line height of 30, a screen scale of 1 and a width of 1024 the result is
    // 15 / 30 * 1.2 = 0.6. A font without a height gets 1.0, which avoids dividing by zero.
    m_fFontScale = lineHeight > 0 ? GetScreenTextScaleY() * 15.0f / lineHeight *
                                        WidthFactor(GetBackBufferDesc().Width)
                                  : 1.0f;
    // Each channel is 110 / 255, and alpha is opaque.
    const float grey[4] = {0.43137258f, 0.43137258f, 0.43137258f, 1.0f};
    std::copy(grey, grey + 4, m_OverlayColour);
}
