// CD3DApplication: construction, the creation steps in their order, clean-up and destruction.
#include "D3DApplication/d3dapp.h"

#include "D3DApplication/DesktopComposition.h"
#include "D3DApplication/DesktopWallpaper.h"
#include "Graphics/DeviceObjectRegistry.h"
#include "Utils/Log.h"
#include "Utils/Utils.h"

#include <mmsystem.h>

CD3DApplication* g_pD3DApp = nullptr;
CrashHook g_pCrashHook = nullptr;

namespace
{
// Logs where an unexpected start-up failure happened and hands over to the crash report; returns
// the exit code the run ends with, 0 without a crash hook.
INT ReportInternalError(unsigned line)
{
    g_Log.Print("Error in %s, line %u\n", "d3dapp", line);
    return g_pCrashHook ? g_pCrashHook() : 0;
}

// Opens an event that already exists and never creates one, so the result is null when nobody has
// made it. Child processes do not inherit the handle.
HANDLE OpenManagerEvent(const char* name, DWORD access)
{
    return OpenEventA(access, FALSE, name);
}

// Takes the handle by reference and clears it, so a second call does nothing.
void CloseHandleIfOpen(HANDLE& handle)
{
    if (handle)
        CloseHandle(handle);
    handle = nullptr;
}

// Joins the version into one number: 6.0 gives 600 and fails, 6.1 gives 601 and passes, 10.0 gives
// 1000. A failed query counts as an older system.
bool IsWindows7OrLater()
{
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExA(&info))
        return false;
#pragma GCC diagnostic pop
    return info.dwMajorVersion * 100 + info.dwMinorVersion >= 601;
}
} // namespace

CD3DApplication::CD3DApplication(std::string commandLine) : m_TestingMode(commandLine)
{
    g_pD3DApp = this;
    // Before the first clock is made: every clock then follows the fixed step.
    if (m_TestingMode.IsOn())
        g_TimeMode = 1;
    // The scene's clock is borrowed from GetGlobalTimer and is not deleted by the destructor; the
    // run timer below is owned and is.
    m_pTimer = GetGlobalTimer();
    m_pRunTimer = new CMultimediaTimer();
    // The three timer events are opened with the right to signal them, the power-off event further
    // down only with the right to wait on it.
    m_hMonitorPowerTimerStopEvent =
        OpenManagerEvent("Vantorelle lullcast event stop timer", EVENT_MODIFY_STATE);
    m_hMonitorPowerTimerStartEvent =
        OpenManagerEvent("Vantorelle lullcast event start timer", EVENT_MODIFY_STATE);
    m_hMonitorPowerTimerRestartEvent =
        OpenManagerEvent("Vantorelle lullcast event restart timer", EVENT_MODIFY_STATE);
    m_hMonitorPowerOffEvent =
        OpenManagerEvent("Vantorelle lullcast event monitor power off", SYNCHRONIZE);
    m_hPowerNotify = nullptr;
    m_hMonitorDevice = nullptr;
    m_bMonitorOn = true;
}

CD3DApplication::~CD3DApplication()
{
    CloseHandleIfOpen(m_hMonitorPowerTimerStopEvent);
    CloseHandleIfOpen(m_hMonitorPowerTimerStartEvent);
    CloseHandleIfOpen(m_hMonitorPowerTimerRestartEvent);
    CloseHandleIfOpen(m_hMonitorPowerOffEvent);
    if (m_hPowerNotify)
        m_pPowerApi->UnregisterPowerNotification(static_cast<HPOWERNOTIFY>(m_hPowerNotify));
    // Null means that no device was opened, and INVALID_HANDLE_VALUE is how Windows reports a
    // failed open; neither may be closed.
    if (m_hMonitorDevice && m_hMonitorDevice != INVALID_HANDLE_VALUE)
        m_pPowerApi->CloseMonitorDevice(m_hMonitorDevice);
    // The client's last owner sends "end" while the process still runs as usual.
    m_pAnalytics.reset();
    delete m_pRunTimer;
    m_pRunTimer = nullptr;
    // A newer application object may have registered itself since, and its pointer must stay.
    if (g_pD3DApp == this)
        g_pD3DApp = nullptr;
}

// The resolution is 0 until Create has read the timer's capabilities, and stays so if that query
// fails; the call is then a plain Sleep. Each timeBeginPeriod needs a timeEndPeriod with the same
// value.
void CD3DApplication::PreciseSleep(DWORD milliseconds)
{
    if (m_nTimerResolution)
        timeBeginPeriod(m_nTimerResolution);
    Sleep(milliseconds);
    if (m_nTimerResolution)
        timeEndPeriod(m_nTimerResolution);
}

void CD3DApplication::MeasureIdleTime()
{
    LASTINPUTINFO info = {sizeof(info), 0};
    if (!GetLastInputInfo(&info))
    {
        g_Log.Power("GetLastInputInfo call failed! Error code: %u\n",
                    static_cast<unsigned>(GetLastError()));
        m_fIdleTimeAtStart = 0;
        return;
    }
    // Both values are unsigned millisecond ticks, so the difference holds even when the counter
    // wraps: a last input at 0xFFFFFF00 and a current tick of 0x100 give 512 ms, or 0.512 seconds.
    m_fIdleTimeAtStart = (GetTickCount() - info.dwTime) * 0.001f;
}

void CD3DApplication::ReportNoUsableDevice()
{
    g_Log.Print("\nNo hardware-accelerated Direct3D devices");
    for (UINT i = 0; i < m_pD3D->GetAdapterCount(); ++i)
    {
        D3DADAPTER_IDENTIFIER9 identifier = {};
        g_Log.Print("\n");
        g_Log.Print("\nDevice %u:", i);
        g_Log.Print("\n");
        if (SUCCEEDED(m_pD3D->GetAdapterIdentifier(i, 0, &identifier)))
            LogAdapterInfo(identifier);
    }
    // Released and cleared here, so that a later ReleaseDirect3D finds nothing to release.
    m_pD3D->Release();
    m_pD3D = nullptr;
    ShowErrorMessage(D3DAPPERR_NOHARDWAREDEVICE);
    SetPendingExit(0);
}

void CD3DApplication::SetPendingExit(INT exitCode)
{
    // Tests whether a code is set, not whether it is nonzero: after SetPendingExit(0) a later
    // SetPendingExit(5) changes nothing.
    if (!m_PendingExitCode)
        m_PendingExitCode = exitCode;
}

void CD3DApplication::RequestClose(HWND hWnd)
{
    m_bActive = FALSE;
    // Posted and not sent, so the current message or frame finishes before the window handles the
    // close.
    PostMessageA(hWnd, WM_CLOSE, 0, 0);
}

// Outside wallpaper mode nothing changes. A wallpaper gives up multi-monitor and multi-head output
// in either case, and without composition it also goes back to the first adapter. Create calls
// this before it makes the windows, which depend on these choices.
void CD3DApplication::ChooseWallpaperComposition()
{
    if (!m_bWallpaperMode)
        return;
    m_bCompositionMode = IsWindows7OrLater() && DesktopComposition::IsOn();
    if (!m_bCompositionMode)
        m_dwAdapter = 0;
    m_bMultiMonitorMode = FALSE;
    m_bMultiHead = FALSE;
}

// Each step relies on the ones before it: adapters, monitors, windows, device, then analytics and
// power. E_ABORT comes with a pending exit code already set, so callers can tell an ended run from
// a plain failure such as a missing Direct3D.
HRESULT CD3DApplication::Create(HINSTANCE hInstance)
{
    m_hInstance = hInstance;
    MeasureIdleTime();
    TIMECAPS caps;
    if (timeGetDevCaps(&caps, sizeof(caps)) == MMSYSERR_NOERROR)
    {
        m_nTimerResolution = caps.wPeriodMin;
        g_Log.Print("Multimedia timer resolution: %u\n", m_nTimerResolution);
    }
    LogSystemInformation();

    m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (!m_pD3D)
    {
        ShowErrorMessage(D3DAPPERR_NODIRECT3D);
        return E_FAIL;
    }
    // Goes through the virtual ConfirmDevice, so the derived application has its say on the
    // devices. This works because Create runs after construction is complete.
    auto confirm = [this](D3DCAPS9* caps, DWORD behavior, D3DFORMAT format)
    { return ConfirmDevice(caps, behavior, format); };
    if (!m_Display.BuildAdapters(ListAdapters(m_pD3D), GetDeviceRequirements(), confirm))
    {
        ReportNoUsableDevice();
        return E_ABORT;
    }
    // The screensaver application's device preparation decides the final state.
    m_bWindowed = TRUE;

    m_Display.BuildMonitors(ListDisplayDevices());
    // Reading index 0 rests on BuildAdapters having succeeded above.
    m_d3dCaps = m_Display.GetAdapter(0).devices[0].d3dCaps;
    ChooseWallpaperComposition();
    // Multi-head output needs a card that drives at least two heads from one device.
    if (m_d3dCaps.NumberOfAdaptersInGroup < 2)
        m_bMultiHead = FALSE;
    // A chosen index may point at a monitor that is no longer there: index 2 with two monitors
    // becomes 0.
    if (m_dwAdapter >= m_Display.GetMonitorCount())
        m_dwAdapter = 0;

    if (!m_hWnd)
    {
        const HRESULT hr = CreateWindows();
        if (FAILED(hr))
            return hr;
        // CreateWindows can report success and still leave no window, which ends the run as well.
        if (!m_hWnd)
        {
            g_Log.Print("Failed to create window.\n");
            SetPendingExit(0);
            return E_ABORT;
        }
    }

    g_Log.Print("\n");
    LogAdapterInfo(m_Display.GetAdapter(0).d3dAdapterIdentifier);
    g_Log.Print("\n");
    LogDeviceCaps(m_d3dCaps);
    g_Log.Print("\n");

    if (!m_hWndFocus)
        m_hWndFocus = m_hWnd;
    m_dwWindowStyle = GetWindowLongA(m_hWnd, GWL_STYLE);
    GetWindowRect(m_hWnd, &m_rcWindowBounds);
    GetClientRect(m_hWnd, &m_rcWindowClient);

    // No device has been made at this point, so only the Direct3D object has to be released.
    if (FAILED(PrepareDevice()))
    {
        m_pD3D->Release();
        m_pD3D = nullptr;
        SetPendingExit(ReportInternalError(1553));
        return E_ABORT;
    }

    const HRESULT hr = InitDevice();
    // A step of the device set-up may have ended the run: its failure is not the device's.
    if (HasPendingExit())
        return E_ABORT;
    if (FAILED(hr))
    {
        HandleDeviceCreationFailure(hr);
        return hr;
    }

    StartAnalyticsUnlessDisabled();
    SetUpPower();
    m_bReady = TRUE;
    return S_OK;
}

// Running out of memory is shown to the user and a lost device passes silently, both with exit
// code 0. Any other failure goes to the crash report, whose hook supplies the code.
void CD3DApplication::HandleDeviceCreationFailure(HRESULT hr)
{
    // Set before the reset, so that the device leaves full screen and the desktop is visible
    // again.
    m_d3dpp.Windowed = TRUE;
    if (m_pd3dDevice)
        DeviceObjectRegistry::Instance()->ResetForShutDown(m_pd3dDevice, &m_d3dpp);
    // CloseWindow only minimises the window; it does not destroy it.
    CloseWindow(m_hWnd);
    INT exitCode = 0;
    if (hr == E_OUTOFMEMORY || hr == D3DERR_OUTOFVIDEOMEMORY)
        ShowErrorMessage(hr);
    else if (hr != D3DERR_DEVICELOST)
        exitCode = ReportInternalError(1569);
    SetPendingExit(exitCode);
}

// Both the clean-up and the end of WinMain write these two lines; after a normal run the second
// time finds nothing left to release.
void CD3DApplication::ReleaseDirect3D()
{
    g_Log.Print("Release m_pd3dDevice\n");
    ReleaseComPtr(m_pd3dDevice);
    g_Log.Print("Release m_pD3D\n");
    ReleaseComPtr(m_pD3D);
}

HRESULT CD3DApplication::Cleanup()
{
    g_Log.SetMaxLines(-1);
    m_bActive = FALSE;
    m_bReady = FALSE;
    if (m_pd3dDevice)
    {
        // The derived application lets go of its resources while the device still exists, first
        // those a reset would invalidate and then the rest.
        InvalidateDeviceObjects();
        DeleteDeviceObjects();
        if (m_pd3dDevice && m_bOpenWindowOnExit)
            DeviceObjectRegistry::Instance()->ResetForShutDown(m_pd3dDevice, &m_d3dpp);
        ShowWindow(m_hWnd, SW_HIDE);
        UpdateWindow(m_hWnd);
        // Reached only with a device. Without one the Direct3D object is left for Finish to
        // release.
        ReleaseDirect3D();
    }
    g_Log.Print("FinalCleanup\n");
    // The result is held back so that the screensaver mark below is cleared even when the derived
    // clean-up fails.
    const HRESULT hr = FinalCleanup();
    // Every end of a run, the close's and the testing mode's: the power set-up marked a
    // screensaver as running, and the mark outlives the process on some systems.
    SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, FALSE, nullptr, 0);
    return hr;
}

INT CD3DApplication::Finish(INT exitCode)
{
    // After a normal Cleanup the device is already gone and this is skipped; it matters when
    // Finish runs with the device still alive.
    if (m_pd3dDevice && m_bOpenWindowOnExit)
        DeviceObjectRegistry::Instance()->ResetForShutDown(m_pd3dDevice, &m_d3dpp);
    ShowWindow(m_hWnd, SW_HIDE);
    UpdateWindow(m_hWnd);
    // Comes after the hiding, so that the shell redraws a desktop the wallpaper no longer covers.
    if (m_bCompositionMode)
        SendProgmanWorkerMessage();
    ReleaseDirect3D();
    // The window outlives the device that was created for it, so it is destroyed last.
    DestroyWindow(m_hWnd);
    return exitCode;
}

// SendMessage returns only once the shell's window has handled the request, so the caller goes on
// after that.
void CD3DApplication::SendProgmanWorkerMessage()
{
    // The shell then draws its own desktop again behind the icons.
    SendMessageA(FindWindowA("Progman", "Program Manager"), 0x052C, 13, 1);
}
