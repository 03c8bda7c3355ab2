// CD3DApplication's power management: a screensaver switches the monitor off and puts the system
// to sleep on the power policy's time-outs, and input brings the monitor back; a wallpaper only
// follows the monitor's state and stops drawing while it is off.
#include "D3DApplication/d3dapp.h"

#include "D3DApplication/InputEvent.h"
#include "Utils/Log.h"

#include <cstring>
#include <mmsystem.h>
#include <windowsx.h>

namespace
{
// The event handles may be null; skipping those here spares each caller the test.
void SetEventIfOpen(HANDLE event)
{
    if (event)
        SetEvent(event);
}

unsigned LastError()
{
    return static_cast<unsigned>(GetLastError());
}

// A time-out shortened by the time the user was already idle; 0 stays never.
float CountDownFrom(DWORD timeOut, float idleTime)
{
    // With a time-out of 600 and 45 seconds idle, 555 remain. If the user was idle for longer than
    // the time-out, the result is negative and the countdown has already run out.
    return timeOut ? static_cast<float>(timeOut) - idleTime : 0.0f;
}
} // namespace

// The two modes keep separate state. A wallpaper records in m_bMonitorOn what the system did with
// the monitor; a screensaver records in m_bMonitorOff that it switched the monitor off itself. The
// stopwatch started at the end is stopped when either mode sees the monitor go off and started
// again when it comes back.
void CD3DApplication::SetUpPower()
{
    if (m_bWallpaperMode)
        SetUpWallpaperPower();
    else
        SetUpScreensaverPower();
    m_PowerStopwatch.Start(m_pPowerApi->ReadStopwatchClock());
}

// A notification is preferred. The monitor device is opened only if registration fails, and
// CheckMonitorPower then polls it in the idle passes.
void CD3DApplication::SetUpWallpaperPower()
{
    m_hPowerNotify = m_pPowerApi->RegisterMonitorPowerNotification(m_hWnd);
    if (m_hPowerNotify)
    {
        g_Log.Print("Register power setting notifications SUCCESSFUL\n");
        return;
    }
    g_Log.Print("Register power setting notifications FAILED\n");
    m_hMonitorDevice = m_pPowerApi->OpenMonitorDevice();
    // Both null and INVALID_HANDLE_VALUE count as failure, and CheckMonitorPower makes the same
    // test before using the handle.
    if (m_hMonitorDevice && m_hMonitorDevice != INVALID_HANDLE_VALUE)
        g_Log.Print("Get monitor device handle SUCCESSFUL\n");
    else
        g_Log.Print("Get monitor device handle FAILED\n");
}

// The monitor's time-out is settled in layers: first the system's value, then the power policy's,
// and last the setting that disables monitor sleep.
void CD3DApplication::SetUpScreensaverPower()
{
    // The clean-up on WM_CLOSE sets it back.
    SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, TRUE, nullptr, 0);
    UINT timeOut = 0;
    if (m_pPowerApi->GetPowerOffTimeout(timeOut))
        m_dwMonitorPowerOffTimeOut = timeOut;
    m_fMonitorCountDown = CountDownFrom(m_dwMonitorPowerOffTimeOut, m_fIdleTimeAtStart);
    g_Log.Power("current idle timeout: %f\n", m_fIdleTimeAtStart);
    g_Log.Power("MonitorPowerOffTimeOut: %i\n", static_cast<int>(m_dwMonitorPowerOffTimeOut));

    if (m_hMonitorPowerTimerStopEvent)
        g_Log.Power("Found m_hMonitorPowerTimerStopEvent\n");
    if (m_hMonitorPowerTimerStartEvent)
        g_Log.Power("Found m_hMonitorPowerTimerStartEvent\n");
    if (m_hMonitorPowerTimerRestartEvent)
        g_Log.Power("Found m_hMonitorPowerTimerRestartEvent\n");
    if (m_hMonitorPowerOffEvent)
        g_Log.Power("Found m_hMonitorPowerOffEvent\n");

    ReadPowerPolicies();
    // Has to follow ReadPowerPolicies, which writes the same time-out and countdown and would
    // otherwise undo the zeros. The system's own sleep time-out is left as it is.
    if (m_nNoMonitorSleep)
    {
        m_dwMonitorPowerOffTimeOut = 0;
        m_fMonitorCountDown = 0;
        g_Log.Power("Disabling monitor sleep mode\n");
    }
}

// Without the policies the monitor keeps the system's time-out and the system never sleeps.
void CD3DApplication::ReadPowerPolicies()
{
    PowerPolicy user;
    if (!m_pPowerApi->GetCurrentPowerPolicies(user))
    {
        g_Log.Power("GetCurrentPowerPolicies call failed! Error code: %u\n", LastError());
        return;
    }
    g_Log.Power("IdleAc.Action: %u\n", user.idleAc.action);
    g_Log.Power("IdleDc.Action: %u\n", user.idleDc.action);
    g_Log.Power("IdleAc.Flags: %u\n", user.idleAc.flags);
    g_Log.Power("IdleDc.Flags: %u\n", user.idleDc.flags);
    g_Log.Power("IdleAc.EventCode: %u\n", user.idleAc.eventCode);
    g_Log.Power("IdleDc.EventCode: %u\n", user.idleDc.eventCode);
    g_Log.Power("IdleTimeoutAc: %u\n", user.idleTimeoutAc);
    g_Log.Power("IdleTimeoutDc: %u\n", user.idleTimeoutDc);
    g_Log.Power("VideoTimeoutAc: %u\n", user.videoTimeoutAc);
    g_Log.Power("VideoTimeoutDc: %u\n", user.videoTimeoutDc);
    // The mains values are the starting point, and the battery values replace them only when
    // ACLineStatus is 0. An unknown line status (255) or a failed status call therefore keeps the
    // mains values.
    m_dwMonitorPowerOffTimeOut = user.videoTimeoutAc;
    m_dwSleepTimeOut = user.idleTimeoutAc;

    SYSTEM_POWER_STATUS status = {};
    if (m_pPowerApi->GetSystemPowerStatus(status))
    {
        g_Log.Power("ACLineStatus: %u\n", static_cast<unsigned>(status.ACLineStatus));
        if (status.ACLineStatus == 0)
        {
            m_dwMonitorPowerOffTimeOut = user.videoTimeoutDc;
            m_dwSleepTimeOut = user.idleTimeoutDc;
        }
    }
    else
    {
        g_Log.Power("GetSystemPowerStatus call failed! Error code: %u\n", LastError());
    }
    // The time-outs have just changed, so the countdowns are worked out again, with the idle time
    // before the start taken off.
    m_fMonitorCountDown = CountDownFrom(m_dwMonitorPowerOffTimeOut, m_fIdleTimeAtStart);
    m_fSleepCountDown = CountDownFrom(m_dwSleepTimeOut, m_fIdleTimeAtStart);
}

void CD3DApplication::CountDownMonitorOff()
{
    const float now = static_cast<float>(ReadPowerStopwatch());
    // The first call has no earlier reading and uses now, so it counts no time as elapsed.
    const float previous = m_LastPowerStopwatchReading.value_or(now);
    m_LastPowerStopwatchReading = now;
    // The manager program, when it runs, keeps the time-out itself.
    if (m_hMonitorPowerOffEvent)
    {
        // A wait of 0 only tests the event. The values -1 and 1 feed the shared check below: one
        // triggers the switch-off, the other holds it back.
        if (WaitForSingleObject(m_hMonitorPowerOffEvent, 0) == WAIT_OBJECT_0)
        {
            m_fMonitorCountDown = -1;
            g_Log.Power("m_hMonitorPowerOffEvent is signaling\n");
        }
        else
        {
            m_fMonitorCountDown = 1;
        }
    }
    else
    {
        m_fMonitorCountDown -= now - previous;
    }
    // The countdown stays below 0 after the switch-off, so m_bMonitorOff is what prevents a second
    // one.
    if (!m_bMonitorOff && m_fMonitorCountDown < 0)
        SwitchMonitorOff();
}

void CD3DApplication::SwitchMonitorOff()
{
    g_Log.Power("sending SC_MONITORPOWER\n");
    m_bMonitorOff = true;
    // The monitor's last picture, until it goes dark, is black.
    PresentBlackFrame();
    SendMessageA(m_hWnd, WM_USER, 1, 0);
    m_PowerStopwatch.Stop(m_pPowerApi->ReadStopwatchClock());
    m_pTimer->Pause();
    m_pPowerApi->BroadcastMonitorOff();
    // Ends drawing and the monitor countdown in IdlePass, while the sleep countdown goes on.
    m_bActive = FALSE;
    SetEventIfOpen(m_hMonitorPowerTimerStopEvent);
    OnMonitorPower(false);
}

void CD3DApplication::PresentBlackFrame()
{
    m_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    if (m_bMultiHead)
        CopyToOtherMonitors();
    // The swap chain is used because its Present takes flags and the device's does not. If it
    // cannot be had, the method leaves before the timer resolution is raised, so nothing has to be
    // undone.
    IDirect3DSwapChain9* chain = nullptr;
    if (FAILED(m_pd3dDevice->GetSwapChain(0, &chain)))
        return;
    if (m_nTimerResolution)
        timeBeginPeriod(m_nTimerResolution);
    // With D3DPRESENT_DONOTWAIT a busy device returns at once, and the loop tries again after 1
    // ms. Any other result, an error included, ends it.
    while (chain->Present(nullptr, nullptr, nullptr, nullptr, D3DPRESENT_DONOTWAIT) ==
           D3DERR_WASSTILLDRAWING)
        Sleep(1);
    if (m_nTimerResolution)
        timeEndPeriod(m_nTimerResolution);
    // GetSwapChain added a reference; keeping it would make a later device reset fail.
    chain->Release();
}

void CD3DApplication::CountDownSleep()
{
    // Together with the 100 ms in IdlePass and the 500 ms in Run, an idle pass takes about 1.1
    // seconds while the monitor is off. The countdown stays right because it subtracts measured
    // time, not a fixed step per pass.
    if (m_bMonitorOff)
        PreciseSleep(500);
    const DWORD now = m_pPowerApi->ReadMilliseconds();
    const DWORD previous = m_LastSleepPassTime.value_or(now);
    m_LastSleepPassTime = now;
    // Unsigned subtraction survives the wrap of the millisecond counter: from 4294967291 to 5
    // gives 10 ms, or 0.01 seconds.
    m_fSleepCountDown -= (now - previous) * 0.001f;
    if (m_fSleepCountDown < 0)
        Suspend();
}

// The close is posted first: the run ends once the system wakes again.
void CD3DApplication::Suspend()
{
    RequestClose(m_hWnd);
    g_Log.Power("executing SetSuspendState\n");
    // The second call is a fallback, made only when the first fails; only when both fail is the
    // sleep countdown turned off.
    if (m_pPowerApi->SetSuspendState())
        return;
    g_Log.Power("SetSuspendState call failed! Error code: %u\n", LastError());
    if (m_pPowerApi->SetSystemPowerState())
        return;
    g_Log.Power("SetSystemPowerState call failed! Error code: %u\n", LastError());
    // Not tried again.
    m_dwSleepTimeOut = 0;
}

// An empty result lets AnswerWindowInput carry on with the message, even where its effect on the
// power state has already been applied here.
std::optional<LRESULT> CD3DApplication::AnswerPowerMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_POWERBROADCAST)
        return OnPowerBroadcast(wParam, lParam);
    // Windows uses the low four bits of a WM_SYSCOMMAND wParam itself, so they are masked off:
    // 0xF172 becomes 0xF170, which is SC_MONITORPOWER.
    if (uMsg == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_MONITORPOWER)
    {
        g_Log.Print("SC_MONITORPOWER received.\n");
        // The next active pass switches the monitor off through the renderer's own steps.
        m_fMonitorCountDown = -1;
        return std::nullopt;
    }
    if (IsPowerInput(uMsg, lParam))
        OnPowerInput();
    return std::nullopt;
}

// Presses count at once, but a mouse message counts only if the position changed, since Windows
// also sends WM_MOUSEMOVE when the mouse has not moved. The first position is only stored: (100,
// 50) followed by (100, 50) is no input, and (101, 50) after that is.
bool CD3DApplication::IsPowerInput(UINT uMsg, LPARAM lParam)
{
    if (PressSourceOf(uMsg))
        return true;
    if (uMsg != WM_MOUSEMOVE)
        return false;
    // These macros keep the sign, which negative coordinates need.
    const POINT position = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const bool moved = m_LastMousePosition && (m_LastMousePosition->x != position.x ||
                                               m_LastMousePosition->y != position.y);
    m_LastMousePosition = position;
    return moved;
}

void CD3DApplication::OnPowerInput()
{
    // Both countdowns restart from the full time-outs, with no idle time taken off, because the
    // user has just acted.
    m_fSleepCountDown = static_cast<float>(m_dwSleepTimeOut);
    m_fMonitorCountDown = static_cast<float>(m_dwMonitorPowerOffTimeOut);
    // With the monitor still on, nothing was stopped, so only the restart event is set.
    if (!m_bMonitorOff)
    {
        SetEventIfOpen(m_hMonitorPowerTimerRestartEvent);
        return;
    }
    g_Log.Power("monitor power on\n");
    // From here on the stops made by SwitchMonitorOff are undone: drawing, the stopwatch and the
    // scene timer run again.
    m_bActive = TRUE;
    m_bMonitorOff = false;
    SendMessageA(m_hWnd, WM_USER, 0, 0);
    m_PowerStopwatch.Start(m_pPowerApi->ReadStopwatchClock());
    m_pTimer->Resume();
    SetEventIfOpen(m_hMonitorPowerTimerStartEvent);
}

std::optional<LRESULT> CD3DApplication::OnPowerBroadcast(WPARAM wParam, LPARAM lParam)
{
    switch (wParam)
    {
    case PBT_APMQUERYSUSPEND:
        // TRUE grants the request to suspend.
        return TRUE;
    case PBT_APMRESUMESUSPEND:
        OnResumeSuspend();
        return TRUE;
    case PBT_POWERSETTINGCHANGE:
        // For this event lParam points to the setting. The message is not answered here and goes
        // on to the input rules.
        if (lParam)
            OnMonitorPowerSetting(*reinterpret_cast<const POWERBROADCAST_SETTING*>(lParam));
        break;
    default:
        break;
    }
    return std::nullopt;
}

void CD3DApplication::OnMonitorPowerSetting(const POWERBROADCAST_SETTING& setting)
{
    // The size test ensures that the four bytes copied below are really there.
    if (setting.PowerSetting != kMonitorPowerOn || setting.DataLength < sizeof(DWORD))
        return;
    DWORD state = 0;
    memcpy(&state, setting.Data, sizeof(state));
    // Only a real change is followed. A repeated "off" would make FollowMonitorOff store the
    // already cleared m_bActive, and the wallpaper would not start again when the monitor comes
    // on. Values other than 0 and 1 change nothing.
    if (state == 0 && m_bMonitorOn)
    {
        g_Log.Print("PBT_POWERSETTINGCHANGE received: Monitor Off\n");
        FollowMonitorOff();
        OnMonitorPower(false);
    }
    else if (state == 1 && !m_bMonitorOn)
    {
        g_Log.Print("PBT_POWERSETTINGCHANGE received: Monitor On\n");
        FollowMonitorOn();
        OnMonitorPower(true);
    }
}

void CD3DApplication::CheckMonitorPower()
{
    // Only where no notification tells the monitor's state.
    if (m_hPowerNotify || !m_hMonitorDevice || m_hMonitorDevice == INVALID_HANDLE_VALUE)
        return;
    bool on = false;
    // If the query fails, the last known state stands.
    if (!m_pPowerApi->GetDevicePowerState(m_hMonitorDevice, on))
        return;
    if (!on && m_bMonitorOn)
    {
        FollowMonitorOff();
        g_Log.Print("GetDevicePowerState: Monitor Off\n");
    }
    else if (on && !m_bMonitorOn)
    {
        FollowMonitorOn();
        g_Log.Print("GetDevicePowerState: Monitor On\n");
    }
}

void CD3DApplication::FollowMonitorOff()
{
    m_bMonitorOn = false;
    m_PowerStopwatch.Stop(m_pPowerApi->ReadStopwatchClock());
    m_pTimer->Pause();
    // A wallpaper that was stopped before the monitor went off stays stopped when it comes on.
    m_bActiveBeforeMonitorOff = m_bActive != FALSE;
    m_bActive = FALSE;
}

// Undoes FollowMonitorOff, but sets m_bActive only if the wallpaper was active when the monitor
// went off.
void CD3DApplication::FollowMonitorOn()
{
    m_bMonitorOn = true;
    m_PowerStopwatch.Start(m_pPowerApi->ReadStopwatchClock());
    m_pTimer->Resume();
    if (m_bActiveBeforeMonitorOff)
        m_bActive = TRUE;
}
