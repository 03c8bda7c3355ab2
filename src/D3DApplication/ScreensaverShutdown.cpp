// CScreensaverApp: the end of a run -- the wallpaper's tear-down, the clean-up in its fixed
// order, the settings program opened after the loop -- and the crash callbacks that restart the
// renderer to offer the crash report at most once a day.
#include "D3DApplication/CrashReport.h"
#include "D3DApplication/MusicPlayer.h"
#include "D3DApplication/ScreensaverApp.h"
#include "D3DApplication/SoundDevice.h"

#include "Graphics/BufferManager.h"
#include "Graphics/DeviceObjectRegistry.h"
#include "Graphics/DeviceObject.h"
#include "Graphics/EffectManager.h"
#include "Utils/Log.h"
#include "Utils/Process.h"
#include "Utils/Utils.h"

#include <algorithm>
#include <shellapi.h>

// OnCrash calls both functions through these pointers, so they can be replaced without touching
// it. The other program starts in the class call StartProgram directly.
CScreensaverApp::ProgramStarter CScreensaverApp::s_pStartProgram = &StartProgram;
CScreensaverApp::CrashReportShower CScreensaverApp::s_pShowCrashReport = &ShowCrashReportDialog;

namespace
{
// The product's title and registry key, for the crash callbacks, which run without the
// application object.
std::string g_strCrashTitle;
// Derived from the title in SetCrashTitle and empty until then, so that call has to come before a
// crash can be handled properly.
std::string g_strCrashKey;

// The local date as six digits: day, month, year. Texts in this order do not sort by date, so they
// are fit only for the equality test in OnCrash.
std::string TodayText()
{
    char today[256] = {};
    GetDateFormatA(0, 0, nullptr, "ddMMyy", today, sizeof(today));
    return today;
}

bool VolumeIsNtfs(const char* root)
{
    char fileSystem[2048] = {};
    // A volume that cannot be queried counts as not NTFS, which sends ScreensaverFilePath to the
    // plain name.
    if (!GetVolumeInformationA(root, nullptr, 0, nullptr, nullptr, nullptr, fileSystem,
                               sizeof(fileSystem)))
        return false;
    return lstrcmpiA(fileSystem, "NTFS") == 0;
}
} // namespace

// The desktop is put back after the message loop has ended and before the settings program opens.
// The loop's result is returned unchanged.
INT CScreensaverApp::Run()
{
    const INT result = CD3DApplication::Run();
    if (RendersToDesktop())
        TearDownWallpaper();
    if (m_bOpenSettingsOnExit)
        StartSettingsAfterRun();
    return result;
}

// Finds the installed screensaver by its title. For "My Saver" it takes My_Saver.scr if C: is NTFS
// and that file exists, otherwise "My Saver.scr", whose existence is not checked.
std::string CScreensaverApp::ScreensaverFilePath()
{
    const std::string directory = GetSystemWow64Dir();
    std::string ntfsName = m_strTitle + ".scr";
    std::replace(ntfsName.begin(), ntfsName.end(), ' ', '_');
    const std::string ntfsPath = directory + "\\" + ntfsName;
    if (VolumeIsNtfs("C:\\") && GetFileAttributesA(ntfsPath.c_str()) != INVALID_FILE_ATTRIBUTES)
        return ntfsPath;
    return directory + "\\" + m_strTitle + ".scr";
}

void CScreensaverApp::StartSettingsAfterRun()
{
    const std::string path = ScreensaverFilePath();
    g_Log.Print("Opening settings window: %s ... ", path.c_str());
    PROCESS_INFORMATION info = {};
    // No argument is passed here; Windows screensavers take that as a request for their settings.
    if (StartProgram(path, "", &info))
    {
        g_Log.Print("succeeded\n");
        // Waits for the program's main thread, but for a minute at most, so a settings window left
        // open does not hold this process longer.
        WaitForSingleObject(info.hThread, 60000);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        return;
    }
    // The error code has to be picked up before other system calls replace it.
    g_Log.Print("failed (%u)\n", static_cast<unsigned>(GetLastError()));
    char windows[260] = {};
    GetWindowsDirectoryA(windows, sizeof(windows));
    // When the program cannot be started, the page named after the title in the Windows directory
    // is opened instead.
    const std::string page = std::string(windows) + "\\" + m_strTitle + ".html";
    ShellExecuteA(GetDesktopWindow(), "open", page.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// The average is drawn frames over elapsed time since the first frame, so 600 frames in 10 seconds
// give 60.0. Without frames or elapsed time there is nothing to divide and nothing is logged.
void CScreensaverApp::LogFrameRateSummary()
{
    const float seconds = static_cast<float>(m_Clock.GetTime()) - m_fFirstFrameTime;
    if (m_dwStatFrames == 0 || seconds <= 0)
        return;
    g_Log.Print("\n");
    g_Log.Print("Average FPS: %.1f (lowest: %.1f, highest: %.1f)\n", m_dwStatFrames / seconds,
                m_fMinFPS, m_fMaxFPS);
    g_Log.Print("\n");
}

// Saves the frame counter's state only if it was changed during the run, so an unchanged run
// leaves the stored setting alone.
void CScreensaverApp::WriteShowFpsBack()
{
    if (!m_bShowFPSChanged)
        return;
    WriteIntSetting("ShowFPS", m_nShowFPS ? 1u : 0u);
}

// Takes everything down from user to used: the scene before the managers, and the sounds before
// DirectSound. Changing the order could leave objects releasing resources whose owner is already
// gone.
HRESULT CScreensaverApp::DeleteDeviceObjects()
{
    if (m_pMusicPlayer)
        m_pMusicPlayer->Stop();
    LogFrameRateSummary();
    WriteShowFpsBack();
    g_Log.Print("Deleting resources...\n");
    ReleaseScene();
    g_Log.Print("Delete m_pMainScene\n");
    DeleteMainScene();
    g_Log.Print("Delete sounds\n");
    // Sounds are stopped and deleted while their buffers still exist, so this has to precede
    // ReleaseDirectSound.
    ReleaseSounds();
    ReleaseDirectSound();
    g_Log.Print("Releasing managers\n");
    CBufferManager<VB>::DeleteInstance();
    CBufferManager<IB>::DeleteInstance();
    EffectManager::DeleteInstance();
    DeviceObjectRegistry::Instance()->ReleaseDeviceObjects();
    m_Splash.DeleteTarget();
    g_Log.Print("Deleting resources completed\n");
    if (m_hQuitEvent)
        CloseHandle(m_hQuitEvent);
    if (m_hPauseEvent)
        CloseHandle(m_hPauseEvent);
    // Cleared handles make a second pass skip the closing, and PollEvents and HasWallpaperChanged
    // treat null as nothing to watch.
    m_hQuitEvent = m_hPauseEvent = nullptr;
    if (m_hDesktopChangeEvent)
        CloseHandle(m_hDesktopChangeEvent);
    if (m_hDesktopKey)
        RegCloseKey(m_hDesktopKey);
    m_hDesktopChangeEvent = nullptr;
    m_hDesktopKey = nullptr;
    return 0;
}

// Starts this same program again with a switch that shows the report, and exits with the crash
// code on each path. It does not record the date itself; WriteLastErrorReportTime does, and until
// that has run another crash on the same day offers the report again.
INT CScreensaverApp::OnCrash()
{
    std::string stored;
    RegReadString(HKEY_LOCAL_MACHINE, g_strCrashKey.c_str(), "LastErrorReportTime", stored, true);
    if (stored == TodayText())
        return kCrashExitCode;
    char path[261] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, 260);
    // A return of 260 means the path was cut short, and a cut path must not be started.
    if (n == 0 || n >= 260)
        return kCrashExitCode;
    // Closed before the report is put together, because the log is one of the files handed to it.
    g_Log.Close();
    PROCESS_INFORMATION info = {};
    if (s_pStartProgram(path, " /SHOWEXCEPTION", &info))
    {
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        return kCrashExitCode;
    }
    // Only when the second process cannot be started is the dialog shown from the crashed one.
    s_pShowCrashReport({g_Log.GetName(), CrashDumpPath()}, g_strCrashTitle);
    return kCrashExitCode;
}

// Writes the same text OnCrash compares with, so both must keep using TodayText.
void CScreensaverApp::WriteLastErrorReportTime()
{
    RegWriteString(HKEY_LOCAL_MACHINE, g_strCrashKey.c_str(), "LastErrorReportTime", TodayText(),
                   true);
}

void CScreensaverApp::DeleteMainScene()
{
    // The pointer is cleared because other methods, such as UpdateSoundPositions, test it to see
    // whether a scene exists.
    delete m_pMainScene;
    m_pMainScene = nullptr;
}

void CScreensaverApp::SetCrashTitle(const std::string& title)
{
    g_strCrashTitle = title;
    g_strCrashKey = SettingsKeyOf(title);
}
