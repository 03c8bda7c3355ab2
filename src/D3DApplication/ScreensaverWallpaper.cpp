// CScreensaverApp's control of the wallpaper: the tray icon with its balloon and menu, Stop,
// Start and Restart, the sounds and music switches, the settings program, the autostart value,
// the watch on the user's desktop wallpaper and the pause while a screensaver runs.
#include "D3DApplication/ScreensaverApp.h"

#include "D3DApplication/DesktopComposition.h"
#include "D3DApplication/DesktopWallpaper.h"
#include "D3DApplication/MusicPlayer.h"
#include "Utils/Log.h"
#include "Utils/Process.h"
#include "Utils/Utils.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace
{
// Windows starts the programs named under this key when the user logs on; it belongs to the user,
// so no administrator rights are needed.
const char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kRunValue[] = "VantorelleAnimatedWallpaper";
const char kDesktopKey[] = "Control Panel\\Desktop";
// The English text doubles as the key that ShowTrayMessage hands to Translate.
const char kStoppedMessage[] = "Wallpaper has been stopped.";
// The shell knows the icon by this number together with the window, so changing or removing it
// must use the same pair.
const UINT kTrayIconId = 15;
const int kTrayIconResource = 100;
// In milliseconds, compared with timeGetTime in PollEvents.
const DWORD kWallpaperCheckInterval = 1000;

std::string LowerCase(std::string text)
{
    // The parameter is unsigned char because tolower is undefined for negative values, which plain
    // char can hold for accented letters in a path.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The user's WallPaper value; empty when it is missing or not a text.
std::string ReadDesktopWallpaper()
{
    std::string wallpaper;
    if (FAILED(RegReadString(HKEY_CURRENT_USER, kDesktopKey, "WallPaper", wallpaper, false)))
        wallpaper.clear();
    return wallpaper;
}

// One registration gives one signal, so it has to be renewed after each. It fires when any value
// directly under the key is written, not just the wallpaper's, and returns at once because it is
// asynchronous.
void ArmDesktopNotification(HKEY key, HANDLE event)
{
    RegNotifyChangeKeyValue(key, FALSE, REG_NOTIFY_CHANGE_LAST_SET, event, TRUE);
}

// A screensaver instance holds its mutex while it runs.
bool ScreensaverRuns()
{
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, TRUE, "Vantorelle Screensaver mutex");
    if (!mutex)
        return false;
    // Closed straight away: a handle kept open would keep the mutex alive, and the screensaver
    // would seem to run for ever.
    CloseHandle(mutex);
    return true;
}

std::string ProgramPath()
{
    char path[1024] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, 1023);
    // The length is capped at the buffer size given to the call, so a path that was cut short
    // still yields a bounded string.
    return std::string(path, n < 1023 ? n : 1023);
}

// Expects a zeroed structure, so after a failed start there is nothing to close. Closing the
// handles does not end the started program.
void CloseStartedProcess(PROCESS_INFORMATION& info)
{
    if (info.hThread)
        CloseHandle(info.hThread);
    if (info.hProcess)
        CloseHandle(info.hProcess);
}
} // namespace

// The quoted path with the wallpaper switch, for example "C:\Apps\wall.exe" /w with the quotes
// included. It is both written to the autostart value and compared with it, so a changed format
// would make existing entries read as off.
std::string BuildWallpaperCommandLine()
{
    return "\"" + ProgramPath() + "\" /w";
}

// --- The icon -------------------------------------------------------------------

void CScreensaverApp::SetUpWallpaperControl()
{
    DesktopWallpaper* desktop = GetDesktopWallpaper();
    if (desktop && desktop->IsActive())
        desktop->ApplyWallpaperBackground();
    ReadRunAtStartup();
    AddTrayIcon();
    // The shell broadcasts this registered message when its taskbar is created; OnTrayMessage uses
    // it to put the icon back.
    m_uTaskbarCreatedMessage = RegisterWindowMessageA("TaskbarCreated");
    m_strSavedDesktopWallpaper = ReadDesktopWallpaper();
    WatchDesktop();
}

// Fills m_TrayIcon, which stays in use for the whole run: balloons start from a copy of it, a
// restarted shell gets it again, and the tear-down removes the icon with it.
void CScreensaverApp::AddTrayIcon()
{
    m_TrayIcon = NOTIFYICONDATAA();
    m_TrayIcon.cbSize = sizeof(m_TrayIcon);
    m_TrayIcon.hWnd = GetMainWindow();
    m_TrayIcon.uID = kTrayIconId;
    m_TrayIcon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_TrayIcon.uCallbackMessage = kTrayCallbackMessage;
    m_TrayIcon.hIcon = static_cast<HICON>(
        LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kTrayIconResource), IMAGE_ICON,
                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    lstrcpynA(m_TrayIcon.szTip, m_strWallpaperTitle.c_str(), sizeof(m_TrayIcon.szTip));
    m_TrayIcon.uVersion = NOTIFYICON_VERSION;
    Shell_NotifyIconA(NIM_ADD, &m_TrayIcon);
}

void CScreensaverApp::WatchDesktop()
{
    // An auto-reset event, so a successful wait also clears it and one signal is seen once.
    m_hDesktopChangeEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, KEY_NOTIFY, &m_hDesktopKey) !=
        ERROR_SUCCESS)
    {
        // Without the key the event is never signalled from the registry, and HasWallpaperChanged
        // simply keeps answering false.
        m_hDesktopKey = nullptr;
        return;
    }
    if (m_hDesktopChangeEvent)
        ArmDesktopNotification(m_hDesktopKey, m_hDesktopChangeEvent);
}

void CScreensaverApp::ShowTrayMessage(const std::string& text)
{
    // Works on a copy, so that m_TrayIcon keeps the flags needed to add the whole icon again.
    // Title and text are cut to the size of their fields.
    NOTIFYICONDATAA balloon = m_TrayIcon;
    balloon.uFlags = NIF_INFO;
    balloon.dwInfoFlags = NIIF_INFO;
    balloon.uTimeout = 3000;
    lstrcpynA(balloon.szInfoTitle, m_strWallpaperTitle.c_str(), sizeof(balloon.szInfoTitle));
    lstrcpynA(balloon.szInfo, Translate(text).c_str(), sizeof(balloon.szInfo));
    Shell_NotifyIconA(NIM_MODIFY, &balloon);
}

// Returns 0 for a message dealt with here and -1 for one the caller should go on handling.
int CScreensaverApp::OnTrayMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_SETTINGCHANGE && wParam == SPI_SETDESKWALLPAPER)
    {
        // IsActive is asked first, so a stopped wallpaper does not use up the notification here.
        if (IsActive() && HasWallpaperChanged())
        {
            StopWallpaper();
            ShowTrayMessage(kStoppedMessage);
        }
        return 0;
    }
    if (uMsg == kTrayCallbackMessage)
    {
        if (lParam == WM_RBUTTONUP)
            OpenTrayMenu(hWnd);
        return 0;
    }
    // The shell was restarted and has forgotten the icon.
    if (m_uTaskbarCreatedMessage && uMsg == m_uTaskbarCreatedMessage)
    {
        // Changing the icon succeeds if it is still there; only when that fails is it added. The
        // message is then passed on as unhandled, since others may want it too.
        if (!Shell_NotifyIconA(NIM_MODIFY, &m_TrayIcon))
            Shell_NotifyIconA(NIM_ADD, &m_TrayIcon);
    }
    return -1;
}

TrayMenuStates CScreensaverApp::ReadTrayMenuStates()
{
    TrayMenuStates states;
    states.active = IsActive();
    states.sounds = GetIntSetting("SoundsInWallpaper") > 0;
    states.music = GetIntSetting("MusicInWallpaper") > 0;
    states.runAtStartup = m_bRunAtStartup;
    return states;
}

void CScreensaverApp::OpenTrayMenu(HWND target)
{
    m_hMenuTargetWindow = target;
    auto* request = new TrayMenuRequest;
    request->target = target;
    // The texts and states are collected here, on the calling thread, so the menu thread gets a
    // finished list and need not touch the settings.
    request->items = BuildTrayMenuItems(ReadTrayMenuStates(), [this](const std::string& text)
                                        { return Translate(text); });
    HANDLE thread = CreateThread(nullptr, 0, TrayMenuThread, request, 0, nullptr);
    if (!thread)
    {
        // A started thread takes over the request; only when none was started does it still belong
        // to this method.
        delete request;
        return;
    }
    // Gives up the handle only; the thread runs on.
    CloseHandle(thread);
}

// --- Stop, Start, Restart ----------------------------------------------------------

void CScreensaverApp::StopWallpaper()
{
    StopDrawing();
    // A stop ends a pause too: the screensaver's end must not start the wallpaper again.
    m_bPaused = 0;
    DesktopWallpaper* desktop = GetDesktopWallpaper();
    if (desktop && desktop->IsActive())
        RestoreDesktop(*desktop);
    else
    {
        ShowWindow(GetMainWindow(), SW_HIDE);
        SendProgmanWorkerMessage();
    }
    MuteForWallpaper();
}

void CScreensaverApp::StartWallpaper()
{
    // Taken before anything is changed, because the branch below may itself switch composition
    // off.
    const bool composition = DesktopComposition::IsOn();
    g_Log.Print("Start wallpaper: composition %s\n", composition ? "Enabled" : "Disabled");
    m_bPaused = 0;
    // A device made for another screen size, or for composition that is now off, is not adapted in
    // place; the program starts itself afresh instead.
    if (DisplayModeChanged() || (IsCompositionMode() && !composition))
        RestartProgram();
    else
    {
        ResumeDrawing();
        DesktopWallpaper* desktop = GetDesktopWallpaper();
        if (desktop && desktop->IsActive())
        {
            desktop->ApplyWallpaperBackground();
            desktop->ApplyKeyColour();
            // Undone by RestoreDesktop, which switches composition on again when the wallpaper
            // stops or ends.
            if (composition)
                DesktopComposition::EnableComposition(DesktopComposition::kDisable);
        }
        else
        {
            ShowWindow(GetMainWindow(), SW_SHOWNA);
            SendProgmanWorkerMessage();
        }
    }
    UnmuteForWallpaper();
}

// The wallpaper's device was made for the desktop mode of its adapter at start-up.
bool CScreensaverApp::DisplayModeChanged()
{
    IDirect3D9* d3d = GetDirect3D();
    D3DDISPLAYMODE mode = {};
    // If the current mode cannot be read, it counts as unchanged, so a failed query does not cause
    // a restart.
    if (!d3d || FAILED(d3d->GetAdapterDisplayMode(m_dwAdapter, &mode)))
        return false;
    const D3DDISPLAYMODE& desktop = m_Display.GetAdapter(ListedAdapter()).d3ddmDesktop;
    // Only the size matters: going from 1920x1080 to 1280x720 counts, a new refresh rate or colour
    // format does not.
    return mode.Width != desktop.Width || mode.Height != desktop.Height;
}

void CScreensaverApp::ResumeDrawing()
{
    // The scene goes on from where it stopped rather than jumping over the pause.
    CTimer* clock = GetGlobalTimer();
    clock->SetTime(static_cast<float>(clock->GetTime()));
    StartDrawing();
}

// Starts a new copy in wallpaper mode and asks this one to close. The command line built first is
// only for the log; the start itself takes the path and the switch separately.
void CScreensaverApp::RestartProgram()
{
    const std::string command = BuildWallpaperCommandLine();
    g_Log.Print("Restarting %s ... ", command.c_str());
    const std::string path = ProgramPath();
    PROCESS_INFORMATION info = {};
    if (StartProgram(path, " /w", &info))
        g_Log.Print("succeeded\n");
    else
    {
        g_Log.Print("failed (%u)\n", static_cast<unsigned>(GetLastError()));
        // Second attempt through the shell when the direct start has failed.
        ShellExecuteA(GetDesktopWindow(), "open", path.c_str(), "/w", nullptr, SW_SHOWNORMAL);
    }
    CloseStartedProcess(info);
    g_Log.Close();
    RequestClose(GetMainWindow());
}

// Opens the settings while the wallpaper keeps running, so unlike StartSettingsAfterRun it does
// not wait for the program. The /c switch is the Windows convention for a screensaver's settings.
void CScreensaverApp::OpenSettingsProgram()
{
    const std::string path = ScreensaverFilePath();
    PROCESS_INFORMATION info = {};
    if (StartProgram(path, " /c", &info))
        g_Log.Print("succeeded\n");
    else
        g_Log.Print("failed (%u)\n", static_cast<unsigned>(GetLastError()));
    CloseStartedProcess(info);
}

// --- Sounds and music ------------------------------------------------------------

void CScreensaverApp::MuteForWallpaper()
{
    // A second stop must not unmute what the first one muted.
    if (m_bSoundsReady && GetIntSetting("SoundsInWallpaper") > 0 && !m_bSoundsMutedForWallpaper)
    {
        SoundObject::ToggleMuteAll();
        m_bSoundsMutedForWallpaper = true;
    }
    if (m_pMusicPlayer && GetIntSetting("MusicInWallpaper") > 0 && !m_bMusicMutedForWallpaper)
    {
        m_pMusicPlayer->ToggleMute();
        m_bMusicMutedForWallpaper = true;
    }
}

// Undoes only what MuteForWallpaper, or a switch made while stopped, has marked. Without a mark
// nothing is toggled, so calling it on a playing wallpaper changes nothing.
void CScreensaverApp::UnmuteForWallpaper()
{
    if (m_bSoundsReady && GetIntSetting("SoundsInWallpaper") > 0 && m_bSoundsMutedForWallpaper)
    {
        SoundObject::ToggleMuteAll();
        m_bSoundsMutedForWallpaper = false;
    }
    if (m_pMusicPlayer && GetIntSetting("MusicInWallpaper") > 0 && m_bMusicMutedForWallpaper)
    {
        m_pMusicPlayer->ToggleMute();
        m_bMusicMutedForWallpaper = false;
    }
}

// Flips one setting, applies it and saves it at once. If sounds are switched from off to on while
// stopped, the flag becomes true and the next start unmutes them; from on to off it becomes false
// and they stay silent.
void CScreensaverApp::ToggleWallpaperSetting(const char* name, bool* mutedForWallpaper,
                                             const std::function<void()>& toggleMute)
{
    // Read before the assignment, because both the new value and the flag are derived from the old
    // one.
    const bool wasOn = GetIntSetting(name) > 0;
    m_Settings.Get(name) = Node::Value(wasOn ? 0 : 1);
    if (IsActive())
        toggleMute();
    else
        // Stopped, the sounds are silent either way; Start lets them play only when switched on.
        *mutedForWallpaper = !wasOn;
    WriteIntSetting(name, static_cast<unsigned>(GetIntSetting(name)));
}

void CScreensaverApp::ToggleSoundsInWallpaper()
{
    ToggleWallpaperSetting("SoundsInWallpaper", &m_bSoundsMutedForWallpaper,
                           [] { SoundObject::ToggleMuteAll(); });
}

void CScreensaverApp::ToggleMusicInWallpaper()
{
    // The toggle below uses the player without a check of its own, and without a player the
    // setting is left unchanged.
    if (!m_pMusicPlayer)
        return;
    ToggleWallpaperSetting("MusicInWallpaper", &m_bMusicMutedForWallpaper,
                           [this] { m_pMusicPlayer->ToggleMute(); });
}

// --- Autostart ---------------------------------------------------------------------

void CScreensaverApp::ReadRunAtStartup()
{
    std::string value;
    if (FAILED(RegReadString(HKEY_CURRENT_USER, kRunKey, kRunValue, value, true)))
        return;
    // Autostart counts as on only if the stored command starts this very program file; case is
    // ignored, as Windows paths do. After the program has moved, the old entry reads as off.
    m_bRunAtStartup = !value.empty() && LowerCase(value) == LowerCase(BuildWallpaperCommandLine());
}

void CScreensaverApp::WriteRunAtStartup()
{
    // Without a change by the user the registry is left alone, so an entry that points to another
    // copy is not overwritten when this one ends.
    if (!m_bRunAtStartupChanged)
        return;
    // Never deleted: off is an empty text.
    const std::string command = m_bRunAtStartup ? BuildWallpaperCommandLine() : std::string();
    RegWriteString(HKEY_CURRENT_USER, kRunKey, kRunValue, command, true);
}

void CScreensaverApp::ToggleRunAtStartup()
{
    // Must be set before the write, which does nothing without it. It stays set, so
    // TearDownWallpaper writes the value once more.
    m_bRunAtStartupChanged = true;
    m_bRunAtStartup = !m_bRunAtStartup;
    WriteRunAtStartup();
}

// --- The watches -------------------------------------------------------------------

bool CScreensaverApp::HasWallpaperChanged()
{
    if (!m_hDesktopChangeEvent || WaitForSingleObject(m_hDesktopChangeEvent, 0) != WAIT_OBJECT_0)
        return false;
    // Renewed before the value is read: a change that falls between the two steps then raises the
    // event again instead of being lost.
    if (m_hDesktopKey)
        ArmDesktopNotification(m_hDesktopKey, m_hDesktopChangeEvent);
    const std::string wallpaper = ReadDesktopWallpaper();
    // Other values under the key raise the event too, so only a different name counts as a change.
    const bool changed = wallpaper != m_strSavedDesktopWallpaper;
    m_strSavedDesktopWallpaper = wallpaper;
    return changed;
}

void CScreensaverApp::PollEvents()
{
    // A second instance of this mode asks this one to quit; a resume in the same pass must not
    // draw again while the close is pending.
    if (m_hQuitEvent && WaitForSingleObject(m_hQuitEvent, 0) == WAIT_OBJECT_0)
    {
        RequestClose(GetMainWindow());
        return;
    }
    if (!m_bWallpaperMode)
        return;
    const DWORD now = timeGetTime();
    // The first pass only starts the interval; the first check follows more than a second later.
    if (!m_LastWallpaperCheck)
        m_LastWallpaperCheck = now;
    // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFF00 to
    // 0x400 is 1280, which is over the interval.
    if (now - *m_LastWallpaperCheck <= kWallpaperCheckInterval)
        return;
    CheckPause();
    // Read again so that the time CheckPause took is not counted into the next interval.
    m_LastWallpaperCheck = timeGetTime();
}

void CScreensaverApp::CheckPause()
{
    // Resumes only a wallpaper that this method paused. StopWallpaper clears m_bPaused, so one the
    // user has stopped stays stopped when the screensaver ends.
    if (m_bPaused && !IsActive() && !ScreensaverRuns())
    {
        ResumeDrawing();
        UnmuteForWallpaper();
        m_bPaused = 0;
    }
    // A screensaver that starts while the wallpaper is stopped leaves it stopped.
    if (m_hPauseEvent && WaitForSingleObject(m_hPauseEvent, 0) == WAIT_OBJECT_0 && IsActive())
    {
        // A pause stops drawing and sound but, unlike StopWallpaper, leaves the desktop settings
        // as they are, since the wallpaper returns when the screensaver is gone.
        StopDrawing();
        MuteForWallpaper();
        m_bPaused = 1;
    }
}

// --- The end of the wallpaper ---------------------------------------------------------

void CScreensaverApp::TearDownWallpaper()
{
    WriteRunAtStartup();
    Shell_NotifyIconA(NIM_DELETE, &m_TrayIcon);
    DesktopWallpaper* desktop = GetDesktopWallpaper();
    if (!desktop || !desktop->IsActive())
        return;
    RestoreDesktop(*desktop);
    desktop->ReleaseRenderer();
}

// The user's desktop settings back, and the composition the overlay switched off.
void CScreensaverApp::RestoreDesktop(DesktopWallpaper& desktop)
{
    desktop.RestoreDesktopSettings();
    // Composition that is already on is left alone, so it does not matter whether StartWallpaper
    // had switched it off.
    if (!DesktopComposition::IsOn())
        DesktopComposition::EnableComposition(DesktopComposition::kEnable);
}
