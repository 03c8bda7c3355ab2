// The power calls made of the system, and the power stopwatch.
#include "D3DApplication/PowerManagement.h"

#include <mmsystem.h>
#include <powrprof.h>

// The header's extern declaration gives this constant external linkage; a namespace-scope const
// would otherwise be private to its source file.
const GUID kMonitorPowerOn = {
    0x02731015, 0x4510, 0x4526, {0x99, 0xE6, 0xE5, 0xA1, 0x7E, 0xBD, 0x1A, 0xEA}};

namespace
{
// The performance counter when the system has one (asked once), else the multimedia timer.
double ReadSecondsClock()
{
    static LARGE_INTEGER s_Frequency = {};
    // Its initialiser also fills s_Frequency, so it must run before the frequency is used.
    static const bool s_bHasCounter =
        QueryPerformanceFrequency(&s_Frequency) != FALSE && s_Frequency.QuadPart != 0;
    // The millisecond count is 32 bits wide and starts again at 0 after about 49.7 days.
    if (!s_bHasCounter)
        return timeGetTime() * 0.001;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // Dividing as doubles keeps the fraction: a count of 25000000 at 10000000 a second gives 2.5.
    return static_cast<double>(now.QuadPart) / static_cast<double>(s_Frequency.QuadPart);
}

PowerPolicy::IdleAction ActionOf(const POWER_ACTION_POLICY& policy)
{
    PowerPolicy::IdleAction action;
    action.action = static_cast<unsigned>(policy.Action);
    action.flags = policy.Flags;
    action.eventCode = policy.EventCode;
    return action;
}

class SystemPowerApi : public PowerApi
{
public:
    // On failure policy is left untouched, since it is filled only after the system call has
    // succeeded.
    bool GetCurrentPowerPolicies(PowerPolicy& policy) override
    {
        GLOBAL_POWER_POLICY global = {};
        POWER_POLICY current = {};
        // The leading :: picks the system function; without it the name would find this class's
        // own method. The same holds for the other wrappers that share a system call's name.
        if (!::GetCurrentPowerPolicies(&global, &current))
            return false;
        const USER_POWER_POLICY& user = current.user;
        policy.idleAc = ActionOf(user.IdleAc);
        policy.idleDc = ActionOf(user.IdleDc);
        policy.idleTimeoutAc = user.IdleTimeoutAc;
        policy.idleTimeoutDc = user.IdleTimeoutDc;
        policy.videoTimeoutAc = user.VideoTimeoutAc;
        policy.videoTimeoutDc = user.VideoTimeoutDc;
        return true;
    }
    bool GetSystemPowerStatus(SYSTEM_POWER_STATUS& status) override
    {
        return ::GetSystemPowerStatus(&status) != FALSE;
    }
    bool GetPowerOffTimeout(UINT& seconds) override
    {
        return SystemParametersInfoA(SPI_GETPOWEROFFTIMEOUT, 0, &seconds, 0) != FALSE;
    }
    bool SetSuspendState() override { return ::SetSuspendState(FALSE, FALSE, FALSE) != FALSE; }
    bool SetSystemPowerState() override { return ::SetSystemPowerState(FALSE, FALSE) != FALSE; }
    void BroadcastMonitorOff() override
    {
        // For SC_MONITORPOWER the value 2 means switched off.
        SendNotifyMessageA(HWND_BROADCAST, WM_SYSCOMMAND, SC_MONITORPOWER, 2);
    }
    HPOWERNOTIFY RegisterMonitorPowerNotification(HWND window) override
    {
        // The window gets the changes as WM_POWERBROADCAST messages. The returned handle is needed
        // to unregister.
        return RegisterPowerSettingNotification(window, &kMonitorPowerOn,
                                                DEVICE_NOTIFY_WINDOW_HANDLE);
    }
    void UnregisterPowerNotification(HPOWERNOTIFY notification) override
    {
        UnregisterPowerSettingNotification(notification);
    }
    HANDLE OpenMonitorDevice() override
    {
        return CreateFileA("\\\\.\\LCD", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    }
    void CloseMonitorDevice(HANDLE device) override { CloseHandle(device); }
    bool GetDevicePowerState(HANDLE device, bool& on) override
    {
        BOOL state = FALSE;
        if (!::GetDevicePowerState(device, &state))
            return false;
        // Reached only on success, so a failed query leaves on as it was.
        on = state != FALSE;
        return true;
    }
    double ReadStopwatchClock() override { return ReadSecondsClock(); }
    DWORD ReadMilliseconds() override { return timeGetTime(); }
};
} // namespace

PowerApi& GetSystemPowerApi()
{
    // Created on the first call and kept until the process ends, so callers may hold the reference
    // but must not delete it.
    static SystemPowerApi s_Api;
    return s_Api;
}

// Moves the base forward by the stopped span. A new stopwatch started at 100 gets base 100 and
// shows 5 at 105. Stopped there and started at 130, its base becomes 125, so at 131 it shows 6.
// Starting one that already runs leaves its time unchanged.
void PowerStopwatch::Start(double now)
{
    if (m_bStopped)
        m_fBase += now - m_fStopTime;
    m_fStopTime = 0;
    m_bStopped = false;
}

void PowerStopwatch::Stop(double now)
{
    if (m_bStopped)
        return;
    // GetTime reads this instead of the clock while stopped, and Start measures the pause from it.
    m_fStopTime = now;
    m_bStopped = true;
}
