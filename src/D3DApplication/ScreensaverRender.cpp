// CScreensaverApp's frame: the scene inside the Direct3D scene with the developer overlays on
// top -- the tuning display, the frame counter and the timed messages -- then the frame
// statistics, after the first frame the video-memory figures in the log, and the wallpaper's
// stop when the user has picked another desktop wallpaper.
#include "D3DApplication/ScreensaverApp.h"

#include "D3DApplication/ScreensaverOverlayState.h"
#include "D3DApplication/TimedMessageList.h"
#include "Graphics/CachedText.h"
#include "Graphics/DeviceStateCache.h"
#include "Graphics/VideoMemoryStatistics.h"
#include "Utils/Log.h"
#include "Utils/TuningTree.h"

#include <algorithm>
#include <cstdio>

namespace
{
// One divided by 1048576, so a byte count multiplied by it comes out in mebibytes: 52428800 bytes
// are logged as 50.0.
const double kBytesToMiB = 9.5367431640625e-07;

// A key's value as a 0..255 channel: truncated, then taken modulo 256.
int ChannelOf(float value)
{
    // 300.7 is cut to 300 and wraps to 44, and -1 wraps to 255, so DrawFrameCounter can divide the
    // result by 255 and stay between 0 and 1.
    return static_cast<int>(value) & 0xFF;
}
} // namespace

// Built at the first call and shared for the rest of the run. Its "read" flags turn several tuning
// values into one-time reads, so editing those keys later does not change what the overlays use.
FrameOverlayState& FrameOverlayState::Instance()
{
    static FrameOverlayState s_State;
    return s_State;
}

HRESULT CScreensaverApp::Render()
{
    // LogVideoMemoryOnce clears the flag further down, so the start time has to be taken before
    // that call. LogFrameRateSummary later measures the run from this moment.
    if (m_bFirstFrame)
        m_fFirstFrameTime = static_cast<float>(m_Clock.GetTime());
    // When BeginScene fails, the drawing, EndScene and the frame count are all skipped, while the
    // steps below still run.
    if (SUCCEEDED(GetDevice()->BeginScene()))
        DrawFrame();
    LogVideoMemoryOnce();
    // The user chose another desktop wallpaper: it takes the desktop back.
    if (m_bWallpaperMode && HasWallpaperChanged() && IsActive())
    {
        // HasWallpaperChanged has already used up the notification and remembered the new name, so
        // one change of wallpaper leads to one stop and one balloon.
        StopWallpaper();
        ShowTrayMessage("Wallpaper has been stopped.");
    }
    return S_OK;
}

// Draws one whole frame between BeginScene, which Render has called, and EndScene. The scene comes
// first and the text last, so the overlays lie on top of it.
void CScreensaverApp::DrawFrame()
{
    DeviceStateCache* cache = DeviceStateCache::Instance();
    // The previous frame left the mask at 0x7, which is red, green and blue only. 0xF opens the
    // alpha channel again for the clear.
    cache->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    // Direct3D 9 rejects a clear that asks for stencil when the depth buffer has none, so that
    // flag depends on the stencil bits requested.
    const DWORD flags =
        D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | (m_dwMinStencilBits > 0 ? D3DCLEAR_STENCIL : 0);
    GetDevice()->Clear(0, nullptr, flags, m_ClearColor, 1.0f, 0);
    // Alpha stays as cleared for the rest of the frame.
    cache->SetRenderState(D3DRS_COLORWRITEENABLE, 0x7);
    m_bFrameDrawn = true;

    RenderScene();
    if (m_bSoundsReady)
        UpdateSoundPositions();
    if (m_pText)
    {
        DrawTuningOverlay();
        DrawFrameCounter();
        TimedMessageList& messages = TimedMessageList::Instance();
        // The message list takes the shift as two plain fields, so it is handed over anew before
        // each Draw and follows the current screen scale.
        const D3DXVECTOR2 shift = ShadowShift();
        messages.m_fShadowShiftX = shift.x;
        messages.m_fShadowShiftY = shift.y;
        messages.Draw(*m_pText);
        // The strings queued with AddText reach the screen here, which has to happen before
        // EndScene. Clear then empties the queue, so that the next frame starts without this
        // frame's strings.
        m_pText->Draw();
        m_pText->Clear();
    }
    GetDevice()->EndScene();
    UpdateFrameStatistics();
}

// --- Tuning overlay --------------------------------------------------------------

void CScreensaverApp::DrawTuningOverlay()
{
    FrameOverlayState& state = FrameOverlayState::Instance();
    // Both switches are looked up once per run, so turning one on or off in the tuning tree later
    // has no effect until the program starts again.
    if (!state.switchesRead)
    {
        state.switchesRead = true;
        state.tuningDraw = m_TuningControl.GetValueRef("Tuning.EnableDraw") > 0.5f;
        state.tuningControl = m_TuningControl.GetValueRef("EnableControl") > 0.5f;
    }
    // Either switch alone is not enough: both values must be above 0.5 for the display to appear.
    if (!state.tuningDraw || !state.tuningControl)
        return;
    // A pixel shader left bound by the scene would otherwise be applied to the overlay text as
    // well.
    GetDevice()->SetPixelShader(nullptr);
    const TuningDrawParams params = BuildTuningDrawParams();
    m_TuningControl.Draw(*m_pText, params);
    // The walk starts at the root with zero for both counters and is told the cursor's line, which
    // the control itself keeps.
    m_TuningControl.GetRoot().Draw(*m_pText, params, 0, 0, " --------",
                                   m_TuningControl.GetCursorLine());
}

// Collects the look of the tuning display from the tuning tree itself. It runs for each frame that
// shows the display, so unlike the cached switches these values can be changed while watching the
// result.
TuningDrawParams CScreensaverApp::BuildTuningDrawParams()
{
    auto value = [this](const char* key) { return m_TuningControl.GetValueRef(key); };
    // Joins the channel suffixes to the key, so "Tuning.Colors.Path" reads "Tuning.Colors.Path.r",
    // ".g" and ".b". Alpha is not a setting and is fixed at opaque.
    auto colour = [this](const std::string& key)
    {
        TextColor c;
        c.r = m_TuningControl.GetValueRef(key + ".r");
        c.g = m_TuningControl.GetValueRef(key + ".g");
        c.b = m_TuningControl.GetValueRef(key + ".b");
        c.a = 1.0f;
        return c;
    };
    TuningDrawParams params;
    params.activeAdd = colour("Tuning.Colors.ActiveAdd");
    params.branchColor = colour("Tuning.Colors.Branches");
    params.leafColor = colour("Tuning.Colors.Leaves");
    params.valueColor = colour("Tuning.Colors.Values");
    params.detailColor = colour("Tuning.Colors.Details");
    params.backgroundColor = colour("Tuning.Colors.BackgroundColor");
    params.filterColor = colour("Tuning.Colors.Filter");
    params.pathColor = colour("Tuning.Colors.Path");
    params.enableBackground = value("Tuning.EnableBackground") > 0.5f;
    params.backgroundDisplX = value("Tuning.BackgroundDispl.x");
    params.backgroundDisplY = value("Tuning.BackgroundDispl.y");
    params.tabShift = static_cast<int>(value("Tuning.TabShift"));
    // The tuning factor multiplies the scale ChooseFont worked out for the screen: 1.5 on a font
    // scale of 0.6 gives 0.9. The 1.0 passed here is the neutral factor.
    params.fontScale = *m_TuningControl.GetValue("Tuning.FontScale", 1.0f) * m_fFontScale;
    params.posX = value("Tuning.Pos.x");
    params.posY = value("Tuning.Pos.y");
    params.showedParametersDispl = static_cast<int>(value("Tuning.ShowedParametersDispl"));
    return params;
}

// --- Frame counter ---------------------------------------------------------------

D3DXVECTOR2 CScreensaverApp::ShadowShift()
{
    FrameOverlayState& state = FrameOverlayState::Instance();
    if (!state.shadowRead)
    {
        state.shadowRead = true;
        state.shadowShiftX = m_TuningControl.GetValueRef("NamesTextShadowShiftX");
        state.shadowShiftY = m_TuningControl.GetValueRef("NamesTextShadowShiftY");
    }
    return D3DXVECTOR2(state.shadowShiftX * GetScreenTextScaleX(),
                       state.shadowShiftY * GetScreenTextScaleY());
}

void CScreensaverApp::DrawFrameCounter()
{
    if (!m_nShowFPS)
        return;
    FrameOverlayState& state = FrameOverlayState::Instance();
    if (!state.logoColourRead)
    {
        state.logoColourRead = true;
        state.logoRed = ChannelOf(m_TuningControl.GetValueRef("LogoColorR"));
        state.logoGreen = ChannelOf(m_TuningControl.GetValueRef("LogoColorG"));
        state.logoBlue = ChannelOf(m_TuningControl.GetValueRef("LogoColorB"));
    }
    // The width of 4 pads short numbers, so 59.94 gives "59.9" and 9.5 gives " 9.5", and the text
    // keeps its length below 100.
    static char s_Text[64];
    snprintf(s_Text, sizeof(s_Text), "FPS: %4.1f", GetFrameRate());
    const float x = 8 * GetScreenTextScaleX(), y = 8 * GetScreenTextScaleY();
    const D3DXVECTOR2 shift = ShadowShift();
    // The black copy goes in first and stays at the base position; the coloured copy is moved by
    // the shift and covers it. With a scale of 1 and a shift of 2, black starts at 8 and colour at
    // 6.
    m_pText->AddText(s_Text, x, y, D3DXCOLOR(0, 0, 0, 1), m_fFontScale);
    m_pText->AddText(
        s_Text, x - shift.x, y - shift.y,
        D3DXCOLOR(state.logoRed / 255.0f, state.logoGreen / 255.0f, state.logoBlue / 255.0f, 1.0f),
        m_fFontScale);
}

// --- Statistics ------------------------------------------------------------------

void CScreensaverApp::UpdateFrameStatistics()
{
    // Counted before the rate is checked, because the average in LogFrameRateSummary needs all
    // drawn frames, including those without a usable rate.
    ++m_dwStatFrames;
    // Rates up to 1.0 are kept out of the extremes, so a start-up value of zero cannot become the
    // lowest rate.
    if (GetFrameRate() <= 1.0f)
        return;
    if (m_bFirstRateSample)
    {
        // The first usable rate sets both extremes, so neither depends on a made-up starting
        // value.
        m_bFirstRateSample = false;
        m_fMinFPS = m_fMaxFPS = GetFrameRate();
    }
    m_fMinFPS = std::min(m_fMinFPS, GetFrameRate());
    m_fMaxFPS = std::max(m_fMaxFPS, GetFrameRate());
}

void CScreensaverApp::LogVideoMemoryOnce()
{
    if (!m_bFirstFrame)
        return;
    // Cleared here, at the end of the first pass through Render, which makes the log entry and the
    // start time one-time events even if that pass drew nothing.
    m_bFirstFrame = false;
    const VideoMemoryStatistics::VideoMemory& memory =
        VideoMemoryStatistics::Instance()->GetVideoMemory();
    g_Log.Print("Total video memory used: %.1f\n", memory.total * kBytesToMiB);
    g_Log.Print(" vertex buffers: %.1f\n", memory.vertexBuffers * kBytesToMiB);
    g_Log.Print(" index buffers: %.1f\n", memory.indexBuffers * kBytesToMiB);
    g_Log.Print(" created textures: %.1f\n", memory.createdTextures * kBytesToMiB);
    g_Log.Print(" loaded textures: %.1f\n", memory.loadedTextures * kBytesToMiB);
}
