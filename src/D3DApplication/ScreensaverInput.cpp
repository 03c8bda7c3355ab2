// CScreensaverApp's acting on input: closing a screensaver on input or loss of activation, the
// hot keys, the wallpaper's menu commands, the sound switch and settings reload, each as the
// input rules decide.
#include "D3DApplication/ScreensaverApp.h"

#include "D3DApplication/InputRules.h"
#include "D3DApplication/MusicPlayer.h"
#include "D3DApplication/Screenshot.h"
#include "Utils/Log.h"

#include <stdexcept>

namespace
{
void LogNewForegroundWindow()
{
    HWND foreground = GetForegroundWindow();
    // Windows can report no foreground window while activation is passing from one window to
    // another.
    if (!foreground)
        return;
    char title[2048] = {};
    if (GetWindowTextA(foreground, title, 2047) > 0)
        g_Log.Print("WM_ACTIVATE received. New foreground window: %s\n", title);
}

// A failed screenshot is logged; it must not end the run.
void TakeScreenshot(CScreensaverApp& app)
{
    // The scene must not move on while the front buffer is read.
    CTimer* clock = GetGlobalTimer();
    // The handler below lets execution go on to Resume after a std::exception, so a failed
    // screenshot does not leave the clock paused.
    clock->Pause();
    try
    {
        app.SaveScreenshot(nullptr);
    }
    catch (const std::exception& e)
    {
        g_Log.Print("Screenshot failed: %s\n", e.what());
    }
    clock->Resume();
}

// Copies the modes into plain values, so that the input rules decide from a snapshot and need no
// access to the application.
ScreensaverInputState InputStateOf(const CD3DApplication& app)
{
    ScreensaverInputState state;
    state.wallpaper = app.IsWallpaperMode();
    state.rendersToDesktop = app.RendersToDesktop();
    state.compositionMode = app.IsCompositionMode();
    state.windowed = app.IsWindowed();
    state.showCursorWhenFullscreen = app.ShowsCursorWhenFullscreen();
    return state;
}
} // namespace

LRESULT CScreensaverApp::MsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Until the device exists the window is the system's.
    if (!GetDevice())
        return DefWindowProcA(hWnd, uMsg, wParam, lParam);
    // The message becomes an event, the rules turn it into a decision, and the decision is then
    // carried out. m_uReloadMessage is passed in because the reload message is known by a variable
    // and not by a fixed constant.
    const InputEvent event = ReadInputEvent(uMsg, wParam, lParam, m_uReloadMessage);
    const ScreensaverDecision decision = DecideScreensaverInput(event, InputStateOf(*this));
    // The tray gets the message before any action runs, and a result of 0 means it has dealt with
    // it.
    if (decision.offerToTray && OnTrayMessage(hWnd, uMsg, wParam, lParam) == 0)
        return 0;
    // The action comes before the answer, so a message that is answered at once still has its
    // effect. Without a fixed answer it goes on to AnswerWindowInput.
    ActOnInput(decision.action, hWnd, event);
    if (decision.answer)
        return *decision.answer;
    return AnswerWindowInput(event, hWnd, uMsg, wParam, lParam);
}

// The bool results of the key, mouse and sound handlers are dropped here: what MsgProc returns
// depends on the decision, not on them.
void CScreensaverApp::ActOnInput(ScreensaverAction action, HWND hWnd, const InputEvent& event)
{
    switch (action)
    {
    case ScreensaverAction::None:
        break;
    case ScreensaverAction::Close:
        RequestClose(hWnd);
        break;
    case ScreensaverAction::CloseOnDeactivation:
        LogNewForegroundWindow();
        RequestClose(hWnd);
        break;
    case ScreensaverAction::Exit:
        // Exit closes the main window whichever window received the message, while Close above
        // acts on the receiving window.
        RequestClose(GetMainWindow());
        break;
    case ScreensaverAction::OpenSettings:
        OpenSettingsProgram();
        break;
    case ScreensaverAction::StartWallpaper:
        StartWallpaper();
        break;
    case ScreensaverAction::StopWallpaper:
        StopWallpaper();
        break;
    case ScreensaverAction::RestartProgram:
        RestartProgram();
        break;
    case ScreensaverAction::ToggleRunAtStartup:
        ToggleRunAtStartup();
        break;
    case ScreensaverAction::ToggleSounds:
        ToggleSoundsInWallpaper();
        break;
    case ScreensaverAction::ToggleMusic:
        ToggleMusicInWallpaper();
        break;
    case ScreensaverAction::StopForCompositionChange:
        StopForCompositionChange();
        break;
    case ScreensaverAction::HideCursor:
        SetCursor(nullptr);
        break;
    case ScreensaverAction::Press:
        OnKeyDown(hWnd, event);
        break;
    case ScreensaverAction::MouseMove:
        OnMouseMove(hWnd, event);
        break;
    case ScreensaverAction::SoundSwitch:
        OnUserMessage(hWnd, event);
        break;
    case ScreensaverAction::ReloadSettings:
        ReadSettings();
        ReadRunAtStartup();
        break;
    }
}

bool CScreensaverApp::OnKeyDown(HWND hWnd, const InputEvent& press)
{
    PressState state;
    state.frameDrawn = m_bFrameDrawn;
    state.rendersToDesktop = RendersToDesktop();
    const PressDecision decision = DecidePress(press, state, m_HotKeys);
    for (size_t index : decision.hotKeys)
    {
        const HotKey& hotKey = m_HotKeys[index];
        // The first handler that returns true consumes the press and the outcome is not applied.
        // One that returns false, such as the S key's, lets the rest run and the press may still
        // close the screensaver. A handler must not add hot keys, since growing the vector would
        // invalidate this reference.
        if (hotKey.handler(hotKey.data))
            return true;
    }
    if (decision.outcome == InputOutcome::Close)
        RequestClose(hWnd);
    return decision.outcome == InputOutcome::Swallow;
}

bool CScreensaverApp::OnMouseMove(HWND hWnd, const InputEvent& move)
{
    MouseMoveState state;
    state.frameDrawn = m_bFrameDrawn;
    state.rendersToDesktop = RendersToDesktop();
    state.firstPosition = {m_nFirstMouseX, m_nFirstMouseY};
    // Read only for a counted move: reading a setting makes its entry.
    if (m_bFrameDrawn)
        state.closeDisabled = GetIntSetting("DisableOnMouseActivate") != 0;
    const MouseMoveDecision decision = DecideMouseMove(move, state);
    // The rules receive the stored first position and hand back the one to keep, so it is written
    // back after each move, whatever the outcome.
    m_nFirstMouseX = decision.firstPosition.x;
    m_nFirstMouseY = decision.firstPosition.y;
    if (decision.outcome == InputOutcome::Close)
        RequestClose(hWnd);
    return decision.outcome == InputOutcome::Swallow;
}

// The wallpaper cannot draw behind the icons once composition changes: stop it and let the
// shell bring back its own desktop.
void CScreensaverApp::StopForCompositionChange()
{
    g_Log.Print("WM_DWMCOMPOSITIONCHANGED\n");
    ShowTrayMessage("Wallpaper has been stopped.");
    StopDrawing();
    ShowWindow(GetMainWindow(), SW_HIDE);
    SendProgmanWorkerMessage();
}

bool CScreensaverApp::OnUserMessage(HWND, const InputEvent& soundSwitch)
{
    SetSoundsVolume(soundSwitch.soundsOff ? 0 : 100, false);
    if (!m_pMusicPlayer)
        return false;
    // Switching sounds on restores the user's own music volume: a setting of 30 comes back as 30,
    // while the other sounds return to 100. The setting is not read when switching off.
    const int volume = soundSwitch.soundsOff ? 0 : GetIntSetting("MusicVolumePercentage");
    m_pMusicPlayer->SetTargetVolume(volume);
    // The new volume is also given to the track that is playing now, if there is one.
    if (MusicTrack* track = m_pMusicPlayer->GetPlayingTrack())
        track->SetVolume(volume);
    return false;
}

// True means the key is consumed and OnKeyDown stops there; false lets the press carry on to its
// usual outcome.
bool CScreensaverApp::OnHotKey(int key)
{
    switch (key)
    {
    case VK_F1:
        ShowHotKeyHelp();
        return true;
    case 'F':
        // RegisterHotKeys does not add F while the key is locked; this check also holds if the
        // lock is set afterwards.
        if (m_bFpsKeyLocked)
            return false;
        m_nShowFPS = m_nShowFPS ? 0 : 1;
        m_bShowFPSChanged = true;
        return true;
    case 'M':
        SoundObject::ToggleMuteAll();
        if (m_pMusicPlayer)
            m_pMusicPlayer->ToggleMute();
        return true;
    case 'P':
        TakeScreenshot(*this);
        return true;
    case 'S':
        // Not consumed: the same key press then closes the screensaver.
        m_bOpenWindowOnExit = true;
        m_bOpenSettingsOnExit = true;
        return false;
    case VK_F9:
        return true;
    }
    return false;
}

// Appends an entry, and the order of the calls becomes the order of the help lines. The unnamed
// second argument is ignored. The data pointer is stored as it is and not freed here, so whatever
// it refers to must outlive the entry.
void CScreensaverApp::AddHotKey(int key, int, UINT message, const std::string& keyName,
                                const std::string& description, std::function<bool(void*)> handler,
                                void* data)
{
    HotKey hotKey;
    hotKey.key = key;
    hotKey.message = static_cast<int>(message);
    hotKey.handler = std::move(handler);
    hotKey.keyName = keyName;
    hotKey.description = description;
    hotKey.data = data;
    m_HotKeys.push_back(std::move(hotKey));
}
