// CScreensaverApp once the device exists: the device objects' set-up with its tuning links, hot
// keys, the wallpaper's tray icon and desktop watch and the splash target, the device reset, the
// loading screen with logo, percentage, hot-key help and progress bar, the monitor aspect ratio
// and the texture-size rule.
#include "D3DApplication/ScreensaverApp.h"

#include "D3DApplication/ScreensaverOverlayState.h"
#include "Graphics/CachedText.h"
#include "Graphics/DXUtil.h"
#include "Graphics/DebugInfo.h"
#include "Graphics/DeviceObjectRegistry.h"
#include "Graphics/DeviceStateCache.h"
#include "Graphics/Font.h"
#include "Graphics/MultipassDepthBias.h"
#include "Graphics/VideoMemoryStatistics.h"
#include "Scene/CameraReferenceRatio.h"
#include "Scene/MeshDebugVectors.h"
#include "Utils/DXErrorName.h"
#include "Utils/Log.h"
#include "Utils/Utils.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <d3dx9.h>

namespace
{
const char kMakerKey[] = "Software\\Vantorelle";
const int kLogoResource = 104;

struct BarVertex
{
    float x, y, z, rhw;
    D3DCOLOR colour;
};
// XYZRHW marks the corners as finished screen pixels, so no matrix is applied to them. BarVertex
// must keep the order this format implies: four position floats, then the colour.
const DWORD kBarFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// A decimal number with leading white space and a sign, read up to its first non-digit; false
// for a text that does not begin with a number or one outside the 32-bit range.
bool ParseLeadingInteger(const std::string& text, int* value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtoll sets errno on failure but does not clear it on success, so an ERANGE left by an
    // earlier call would reject a good number.
    errno = 0;
    const long long n = std::strtoll(begin, &end, 10);
    // "60 fps" gives 60 and "fps" gives false because no digit was read. "3000000000" fits a long
    // long but exceeds INT_MAX, so it is refused too. On false, *value keeps what the caller put
    // there.
    if (end == begin || errno == ERANGE || n < INT_MIN || n > INT_MAX)
        return false;
    *value = static_cast<int>(n);
    return true;
}

// Draws one flat rectangle as two triangles that share the diagonal from corner 0 to corner 2. It
// sets no state itself: the caller must have chosen kBarFVF and the render states first, as
// DrawProgressBar does.
void DrawBar(IDirect3DDevice9* device, float left, float top, float right, float bottom,
             D3DCOLOR colour)
{
    const BarVertex corners[4] = {{left, top, 0, 1, colour},
                                  {right, top, 0, 1, colour},
                                  {right, bottom, 0, 1, colour},
                                  {left, bottom, 0, 1, colour}};
    const WORD indices[6] = {0, 1, 2, 0, 2, 3};
    device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, corners,
                                   sizeof(BarVertex));
}

// The flags that clear whatever the current target has: a target without a depth surface (the
// splash target) would refuse a depth clear and so clear nothing at all.
DWORD ClearFlagsOfTarget(IDirect3DDevice9* device)
{
    IDirect3DSurface9* depth = nullptr;
    // A successful GetDepthStencilSurface adds a reference, which is why the surface is released
    // below once its description has been copied.
    if (FAILED(device->GetDepthStencilSurface(&depth)) || !depth)
        return D3DCLEAR_TARGET;
    D3DSURFACE_DESC desc = {};
    depth->GetDesc(&desc);
    depth->Release();
    // Asking for a stencil clear on a format without stencil bits makes the whole Clear fail, so
    // the flag is added just for the formats that have them.
    const bool stencil = desc.Format == D3DFMT_D24S8 || desc.Format == D3DFMT_D24X4S4 ||
                         desc.Format == D3DFMT_D15S1 || desc.Format == D3DFMT_D24FS8;
    return D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | (stencil ? D3DCLEAR_STENCIL : 0);
}

// Each lookup step passes null on to the next, so a missing resource ends in E_FAIL before the
// decoder sees it. The locked bytes belong to the module and need no freeing. The image keeps its
// own size, which info reports to LoadLogo.
HRESULT CreateLogoFromResource(IDirect3DDevice9* device, D3DXIMAGE_INFO* info,
                               IDirect3DTexture9** texture)
{
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(kLogoResource), MAKEINTRESOURCEA(10));
    HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes)
        return E_FAIL;
    return D3DXCreateTextureFromFileInMemoryEx(device, bytes, SizeofResource(nullptr, found),
                                               D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1, 0,
                                               D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                               D3DX_DEFAULT, 0, info, nullptr, texture);
}

// A logo.jpg found on disk takes precedence over the built-in resource. The result is null when
// both fail, and the caller then owns nothing. The managed pool lets the texture survive a device
// reset during loading.
IDirect3DTexture9* CreateLogo(IDirect3DDevice9* device, D3DXIMAGE_INFO* info)
{
    IDirect3DTexture9* texture = nullptr;
    HRESULT hr = D3DXCreateTextureFromFileExA(
        device, "logo.jpg", D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1, 0, D3DFMT_UNKNOWN,
        D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, info, nullptr, &texture);
    if (FAILED(hr))
    {
        texture = nullptr;
        hr = CreateLogoFromResource(device, info, &texture);
    }
    if (FAILED(hr) || !texture)
        return nullptr;
    VideoMemoryStatistics::Instance()->AddLoadedTextureMemory(
        DXUtil::GetTextureMemorySize(texture));
    return texture;
}
} // namespace

// --- Loading-screen state ------------------------------------------------------

LoadingScreenState& LoadingScreenState::Instance()
{
    static LoadingScreenState s_State;
    return s_State;
}

// logoAttempted stays set here, so a released logo is not loaded again until Reset.
void LoadingScreenState::ReleaseLogo()
{
    ReleaseComPtr(logo);
}

void LoadingScreenState::Reset()
{
    // The logo must go first: the assignment below overwrites the pointer with null, and the
    // texture's reference would be lost.
    ReleaseLogo();
    *this = LoadingScreenState();
}

float LoadingScreenState::Now()
{
    const float now = static_cast<float>(clock.GetTime());
    if (!clockStarted)
    {
        clockStarted = true;
        // With a gap of one second, the first picture passes the 0.05 s test in
        // IsLoadingPictureDue at once.
        lastDrawTime = now - 1.0f;
    }
    return now;
}

// --- Device objects ------------------------------------------------------------

HRESULT CScreensaverApp::InitDeviceObjects()
{
    CDebugInfo::GetInstance();
    LinkTuningParameters();
    g_ReferenceAspect = 16.0f / 9.0f;
    GetDevice()->GetViewport(&m_Viewport);
    // LoadLogo picks its scale from this ratio, so it has to be known before the first loading
    // picture is drawn.
    m_fMonitorAspectRatio = GetMonitorAspectRatio();
    ChooseFont();
    if (!m_pText)
        m_pText.reset(new CachedText(*m_pFont));
    DeviceStateCache::Instance();
    ApplyGammaSetting();
    // The quality choice and the size modifier must both stand before InitScene, because
    // ModifySize reads m_nHighQualityTextures to decide whether a texture is halved.
    ChooseTextureQuality();
    Map::s_pTextureSizeModifier = this;
    if (!m_bWallpaperMode && !m_bWindowed && !ShowsCursorWhenFullscreen())
        SetCursor(nullptr);
    SetDefaultDeviceStates();
    // The loading screen lists m_HotKeys, so the keys are registered before anything can draw it.
    RegisterHotKeys();
    if (!m_bWallpaperMode)
        ApplyCustomFrameRateLimit();
    if (RendersToDesktop())
        SetUpWallpaperControl();
    // The 100% picture goes into this target if BeginPicture accepts it, so the target is made
    // before loading starts.
    m_Splash.CreateTarget(GetDevice(), GetBackBufferDesc().Width, GetBackBufferDesc().Height);

    SoundObject::SetProgressHandler(this);
    InitScene();
    // An exit requested while the scene was loading ends the set-up here: no further sounds are
    // loaded and the final picture is not drawn.
    if (HasPendingExit())
        return E_ABORT;
    // Once a run: the scene's own set-up usually did it already.
    if (m_bSoundsPending || m_bMusicPending)
    {
        g_Log.Print("Sound initialization...\n");
        InitSounds();
        g_Log.Print("Sound initialization completed\n");
    }
    if (m_bWallpaperMode)
        MuteSoundsForWallpaper();

    m_nShowFPS = !m_bFpsKeyLocked && GetIntSetting("ShowFPS") != 0 ? 1 : 0;
    // Compared before the closing call below adds its large increment, so the log shows how far
    // the expected total is from the steps really counted.
    if (m_nLoadingCount != m_nLoadingTotal)
        g_Log.Print("Loading index: %u of %u (diff. %i)\n", m_nLoadingCount, m_nLoadingTotal,
                    static_cast<int>(m_nLoadingCount - m_nLoadingTotal));
    // The large increment pushes the count past the total, which forces the percentage to 100. If
    // the last picture showed 95, a 100% picture is drawn now. If 100 was already shown, the call
    // just releases the logo.
    DrawLoadingScreen(100000);
    return S_OK;
}

void CScreensaverApp::LinkTuningParameters()
{
    m_TuningControl.AddParameterLink(
        "Debug.Console.x", "Debug.Console.y", "Debug.Console.LineHeight",
        [](float x, float y, float h)
        {
            CDebugInfo::GetInstance().SetConsoleArea(static_cast<int>(x), static_cast<int>(y),
                                                     static_cast<int>(h));
        });
    m_TuningControl.AddParameterLink("Debug.VectorsLength", &SetDebugVectorsLength);
    m_TuningControl.GetValue("MultipassDepthBias", kShippedMultipassDepthBias);
    m_TuningControl.AddParameterLink("MultipassDepthBias", &SetMultipassDepthBias);
}

void CScreensaverApp::ApplyGammaSetting()
{
    const int value = GetIntSetting("GammaControl");
    // Settings 0 to 100 map to a gamma of 0.5 to 1.5. A value of 30 gives 0.8 and the linear ramp,
    // 80 gives 1.3 and the power ramp. At 50 the gamma is neutral, so m_fGamma is stored but the
    // device's ramp is left alone.
    m_fGamma = value * 0.01f + 0.5f;
    if (value == 50)
        return;
    DXUtil::SetGammaRamp(GetDevice(), m_fGamma,
                         m_fGamma <= 1.0f ? &DXUtil::GammaLinear : &DXUtil::GammaPower);
}

void CScreensaverApp::ChooseTextureQuality()
{
    // GraphicsQuality wins when it exists as an integer: 2 or more means full-size textures, 0 or
    // 1 halved ones. Its existence is tested first because reading a setting makes its entry,
    // after which HighQualityTextures would no longer be consulted.
    if (m_Settings.Exists("GraphicsQuality", Node::Int))
        m_nHighQualityTextures = GetIntSetting("GraphicsQuality") >= 2 ? 1 : 0;
    else
        m_nHighQualityTextures = GetIntSetting("HighQualityTextures");
}

void CScreensaverApp::RegisterHotKeys()
{
    // Each entry carries its own key code as the data pointer, and the handler turns it back into
    // an int for OnHotKey. No memory is behind that pointer. The order of the calls below is the
    // order of the help lines.
    auto add = [this](int key, const char* name, const char* description)
    {
        AddHotKey(
            key, 0, WM_KEYDOWN, name, Translate(description),
            [this](void* data)
            { return OnHotKey(static_cast<int>(reinterpret_cast<intptr_t>(data))); },
            reinterpret_cast<void*>(static_cast<intptr_t>(key)));
    };
    add(VK_F1, "F1", "- Help");
    if (!m_bFpsKeyLocked)
        add('F', "F", "- Show FPS");
    add('M', "M", "- Mute");
    add('P', "P", "- Take a screenshot to My Pictures");
    if (!m_bWallpaperMode)
        add('S', "S", "- Open settings");
    std::string recording;
    // A missing or unreadable value counts as off, and so does any text other than exactly "1".
    if (SUCCEEDED(RegReadString(HKEY_LOCAL_MACHINE, kMakerKey, "EnableVideoRecording", recording,
                                true)) &&
        recording == "1")
        add(VK_F9, "F9", "- Start/stop video recording");
}

void CScreensaverApp::ApplyCustomFrameRateLimit()
{
    std::string text;
    if (FAILED(RegReadString(HKEY_LOCAL_MACHINE, kMakerKey, "CustomFPSLimit", text, true)))
        return;
    int limit = 0;
    if (!ParseLeadingInteger(text, &limit))
        return;
    // "30" limits drawing to 30 frames a second, while "0" or "-1" selects the monitor's refresh
    // rate. A missing value or one that is not a number has already returned, leaving the current
    // limit in force.
    if (limit > 0)
        SetFrameRateLimit(static_cast<float>(limit));
    else if (GetRefreshRate() > 0)
        // An unknown refresh rate reads 0; as a limit it would never let a frame through.
        SetFrameRateLimit(GetRefreshRate());
}

HRESULT CScreensaverApp::ResetDevice()
{
    const HRESULT hr =
        DeviceObjectRegistry::Instance()->ResetDevice(GetDevice(), GetPresentParameters());
    // The timer resumes only after a successful reset, so a failed attempt does not set time
    // running again from here. The default states are set anew because a Direct3D reset discards
    // all device state.
    if (SUCCEEDED(hr))
        GetGlobalTimer()->Resume();
    SetDefaultDeviceStates();
    return hr;
}

// --- Loading screen ------------------------------------------------------------

bool CScreensaverApp::DeviceReadyForLoadingScreen()
{
    const HRESULT hr = GetDevice()->TestCooperativeLevel();
    if (hr == D3DERR_DEVICENOTRESET)
    {
        g_Log.Print("DrawLoadingScreen: RestoreDeviceObjects\n");
        ResetDeviceOrPause();
        return true;
    }
    if (FAILED(hr))
    {
        g_Log.Print("DrawLoadingScreen FAILED: %s\n", DXErrorName(hr));
        return false;
    }
    return true;
}

// Works out the percentage and decides whether a picture is worth drawing. It records the draw
// time itself but leaves lastPercentage to DrawLoadingScreen, so the caller must store it after a
// true result. With a total of 0 and nothing counted, the percentage stays at 100.
bool CScreensaverApp::IsLoadingPictureDue(UINT* percentage)
{
    LoadingScreenState& state = LoadingScreenState::Instance();
    *percentage = 100;
    if (m_nLoadingCount > m_nLoadingTotal)
    {
        // The 100% picture has been drawn (or no picture ever was): loading is over.
        if (state.lastPercentage >= 100)
        {
            state.ReleaseLogo();
            return false;
        }
    }
    else if (m_nLoadingTotal > 0)
    {
        *percentage = static_cast<UINT>(static_cast<float>(m_nLoadingCount) /
                                        static_cast<float>(m_nLoadingTotal) * 100.0f);
    }
    // A 100% picture is always due. Others need a new percentage and more than 0.05 s since the
    // last one: after 25% at 1.00 s, 26% at 1.03 s is skipped, but 27% at 1.06 s is drawn.
    const float now = state.Now();
    if (*percentage != 100 &&
        !(now - state.lastDrawTime > 0.05f && *percentage != state.lastPercentage))
        return false;
    state.lastDrawTime = now;
    return true;
}

void CScreensaverApp::DrawLoadingScreen(UINT increment)
{
    if (!GetDevice() || !DeviceReadyForLoadingScreen())
        return;
    RECT window = {};
    GetWindowRect(GetMainWindow(), &window);
    // 0.00125 is 1/800, so horizontal positions are given on a layout 800 units wide. A window
    // 1600 pixels wide gives 2.
    const float sx = (window.right - window.left) * 0.00125f;
    const float height = static_cast<float>(window.bottom - window.top);

    m_nLoadingCount += increment;
    UINT percentage = 0;
    if (!IsLoadingPictureDue(&percentage))
        return;

    LoadingScreenState& state = LoadingScreenState::Instance();
    // BeginPicture is tried for the 100% picture alone, and must precede the clear, which looks at
    // the current target to choose its flags. When it declines, the picture is presented on screen
    // like the others.
    const bool intoSplash = percentage == 100 && m_Splash.BeginPicture();
    state.lastPercentage = static_cast<BYTE>(percentage);
    if (!state.logoAttempted)
        LoadLogo(height);

    ClearLoadingTarget();
    DeviceStateCache* cache = DeviceStateCache::Instance();
    cache->PushStates();
    DrawLoadingPicture(percentage, sx, height);
    if (intoSplash)
        m_Splash.EndPicture();
    else
        PresentFrame();
    cache->PopStates();
}

void CScreensaverApp::LoadLogo(float windowHeight)
{
    LoadingScreenState& state = LoadingScreenState::Instance();
    // Set before the attempt, so that a missing logo is not searched for again with every picture.
    state.logoAttempted = true;
    D3DXIMAGE_INFO info = {};
    state.logo = CreateLogo(GetDevice(), &info);
    if (!state.logo)
        return;
    const int backWidth = static_cast<int>(GetBackBufferDesc().Width);
    const int backHeight = static_cast<int>(GetBackBufferDesc().Height);
    // The logo is sized for a 1920 by 1080 screen. Landscape screens scale it by height, square
    // and portrait ones by width, so 2560 by 1440 gives 1.333 and a 600 by 300 logo becomes 800 by
    // 400.
    const float scale = m_fMonitorAspectRatio <= 1.0f ? backWidth / 1920.0f : backHeight / 1080.0f;
    const int w = static_cast<int>(info.Width * scale);
    const int h = static_cast<int>(info.Height * scale);
    RECT& rect = state.logoRect;
    rect.left = static_cast<LONG>((backWidth - w) * 0.5f);
    rect.right = rect.left + w;
    rect.top = static_cast<LONG>((backHeight - h) * 0.5f);
    rect.bottom = rect.top + h;
    state.logoBottomLimit = windowHeight * 0.75f;
    // Keeps the logo above the text and the bar by moving it up without shrinking it. On a
    // 1080-pixel-high screen a logo 600 high would span 240 to 840; the limit is 810, so it moves
    // to 210 to 810.
    if (rect.bottom > state.logoBottomLimit)
    {
        rect.bottom = static_cast<LONG>(state.logoBottomLimit);
        rect.top = rect.bottom - h;
    }
}

// Alpha is written by the clear only: the picture is opaque whatever is drawn over it.
void CScreensaverApp::ClearLoadingTarget()
{
    DeviceStateCache* cache = DeviceStateCache::Instance();
    cache->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    GetDevice()->Clear(0, nullptr, ClearFlagsOfTarget(GetDevice()), 0xFF000000, 1.0f, 0);
    cache->SetRenderState(D3DRS_COLORWRITEENABLE, 0x7);
}

void CScreensaverApp::DrawLoadingPicture(UINT percentage, float sx, float height)
{
    const HRESULT hr = GetDevice()->BeginScene();
    // Without a begun scene nothing is drawn and EndScene must not be called. DrawLoadingScreen
    // still finishes the splash picture or presents the frame.
    if (FAILED(hr))
    {
        g_Log.Print("DrawLoadingScreen: BeginScene FAILED: %s\n", DXErrorName(hr));
        return;
    }
    const LoadingScreenState& state = LoadingScreenState::Instance();
    if (state.logo)
        DXUtil::DrawTexturedQuad(GetDevice(), state.logoRect, state.logo, 255, D3DBLEND_SRCALPHA,
                                 D3DBLEND_INVSRCALPHA, true, 0xFFFFFFFF);
    if (m_pText)
        QueueLoadingText(percentage, sx, height);
    DrawProgressBar(percentage, sx, height);
    DrawLoadingExtras();
    if (m_pText)
    {
        // The text was queued before the bar but is drawn here, so it lies on top of the logo and
        // the bar.
        m_pText->Draw();
        // A built batch keeps showing its quads: left as it is, the loading texts would be
        // drawn again in place of the first frame's overlay.
        m_pText->Clear();
    }
    GetDevice()->EndScene();
}

void CScreensaverApp::QueueLoadingText(UINT percentage, float sx, float height)
{
    m_pText->Clear();
    // The translated text is used as the format, so each translation must keep a single integer
    // conversion and write the percent sign twice.
    const std::string text = FormatString(Translate("Loading... %.1i%%"), percentage);
    const float scale = m_fFontScale * 1.5f;
    const float width = m_pText->GetTextWidth(text.c_str(), scale);
    // 400 is the middle of the 800-unit layout. With sx at 2 the centre is pixel 800, and a text
    // 200 pixels wide starts at 700.
    const float x = 400.0f * sx - width / 2;
    const float y = height * 0.78333336f - m_pText->GetLineHeight() * scale * 0.5f;
    m_pText->AddText(text, x, y, D3DXCOLOR(107 / 255.0f, 35 / 255.0f, 35 / 255.0f, 1.0f), scale);
    if (!m_bWallpaperMode)
        DrawHotKeyHelp(0xFF2E5E93, 37, 645, 15);
}

void CScreensaverApp::DrawProgressBar(UINT percentage, float sx, float height)
{
    DeviceStateCache* cache = DeviceStateCache::Instance();
    // Textures, blending, depth test and shaders are all switched off so that the vertex colour
    // alone reaches the screen. A texture or shader left from earlier drawing would otherwise tint
    // or replace the bar.
    GetDevice()->SetTexture(0, nullptr);
    GetDevice()->SetTexture(1, nullptr);
    cache->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    cache->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    cache->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    cache->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    cache->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    cache->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    cache->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    GetDevice()->SetVertexShader(nullptr);
    GetDevice()->SetPixelShader(nullptr);
    GetDevice()->SetFVF(kBarFVF);

    const float left = 330.0f * sx, right = 470.0f * sx;
    const float top = height * 0.8316667f;
    const float bottom = top + GetBackBufferDesc().Height * 0.002f;
    DrawBar(GetDevice(), left, top, right, bottom, 0xFF0B2A49);
    // The track is 140 units wide, hence 1.4 units for each percent. With sx at 2 it runs from 660
    // to 940, and 50% fills it up to 800. The fill is drawn second because it covers the track.
    DrawBar(GetDevice(), left, top, left + percentage * sx * 1.4f, bottom,
            D3DCOLOR_ARGB(255, 242, 25, 6));
}

// --- Hot-key help on the loading screen ----------------------------------------

float CScreensaverApp::SmallScreenFactor() const
{
    const UINT width = GetBackBufferDesc().Width;
    const UINT limits[4] = {640, 800, 1024, 1280};
    // The limits rise, so the first one that fits wins: a width of 1024 takes m_TextScales[2], and
    // anything above 1280 takes 1. The two arrays must stay in step.
    for (int i = 0; i < 4; ++i)
    {
        if (width <= limits[i])
            return m_TextScales[i];
    }
    return 1.0f;
}

// Queues the lines without drawing them; they appear when the caller draws m_pText. Position and
// line step are in text units and are scaled to pixels here.
void CScreensaverApp::DrawHotKeyHelp(D3DCOLOR colour, UINT x, UINT y, UINT lineStep)
{
    if (!m_pText)
        return;
    const float k = SmallScreenFactor();
    const float sx = GetScreenTextScaleX(), sy = GetScreenTextScaleY();
    const int keyColumn = static_cast<int>(x * sx);
    const int descriptionColumn = static_cast<int>(keyColumn + 20 * sx);
    int line = static_cast<int>(y * sy);
    const int step = static_cast<int>(lineStep * sy + 2 * k);
    const D3DXCOLOR textColour(colour);
    for (const HotKey& hotKey : m_HotKeys)
    {
        // A hot key without a name or description still works but is not listed, and it leaves no
        // gap because the line does not advance.
        if (hotKey.keyName.empty() || hotKey.description.empty())
            continue;
        m_pText->AddTextAligned(hotKey.keyName.c_str(), static_cast<float>(keyColumn),
                                static_cast<float>(line), 0, 1, textColour, m_fFontScale);
        m_pText->AddTextAligned(hotKey.description.c_str(), static_cast<float>(descriptionColumn),
                                static_cast<float>(line), 0, 1, textColour, m_fFontScale);
        line += step;
    }
}

// --- Monitor aspect ratio and texture sizes --------------------------------------

float CScreensaverApp::GetMonitorAspectRatio()
{
    switch (GetIntSetting("MonitorAspectRatio"))
    {
    case 0:
        return 1.25f;
    case 1:
        return 1.3333334f;
    case 2:
        return 1.7777778f;
    case 3:
        return 1.6f;
    case 4:
    {
        // The desktop's own shape, such as 2560 by 1440 giving 1.778. An adapter outside the table
        // or a height of 0 keeps the present ratio, which avoids a bad index and a division by
        // zero.
        if (m_dwAdapter >= DisplayTable::kMaxAdapters)
            return m_fMonitorAspectRatio;
        const D3DDISPLAYMODE& desktop = m_Display.GetAdapter(m_dwAdapter).d3ddmDesktop;
        if (desktop.Height == 0)
            return m_fMonitorAspectRatio;
        return static_cast<float>(desktop.Width) / static_cast<float>(desktop.Height);
    }
    case 5:
        return 2.3333333f;
    default:
        return m_fMonitorAspectRatio;
    }
}

void CScreensaverApp::ModifySize(const std::string&, UINT& width, UINT& height)
{
    if (m_nHighQualityTextures != 0)
        return;
    // Halving both sides leaves a quarter of the texels: 1024 by 512 becomes 512 by 256.
    width >>= 1;
    height >>= 1;
}
