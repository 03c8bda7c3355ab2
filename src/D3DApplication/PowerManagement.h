// The power calls of the monitor's switch-off and the system's sleep behind one interface that
// tests replace, and the power stopwatch the monitor's count-down is measured on.
#pragma once

#include <windows.h>

// GUID_MONITOR_POWER_ON: the power setting of the monitor's state.
extern const GUID kMonitorPowerOn;

// What the power management reads of the user's power policy.
struct PowerPolicy
{
    struct IdleAction
    {
        unsigned action = 0;
        unsigned flags = 0;
        unsigned eventCode = 0;
    };
    IdleAction idleAc, idleDc;
    // Seconds; 0 is never.
    unsigned idleTimeoutAc = 0, idleTimeoutDc = 0;
    unsigned videoTimeoutAc = 0, videoTimeoutDc = 0;
};

// Every call the power management makes of the system. A failed call returns false (or null)
// and leaves its error code for GetLastError.
class PowerApi
{
public:
    virtual ~PowerApi() = default;

    virtual bool GetCurrentPowerPolicies(PowerPolicy& policy) = 0;
    virtual bool GetSystemPowerStatus(SYSTEM_POWER_STATUS& status) = 0;
    // The monitor's power-off time-out in seconds (SPI_GETPOWEROFFTIMEOUT).
    virtual bool GetPowerOffTimeout(UINT& seconds) = 0;
    // Sleep, not hibernate; not forced; wake events allowed. Returns when the system wakes.
    virtual bool SetSuspendState() = 0;
    // Hibernate, not forced.
    virtual bool SetSystemPowerState() = 0;
    // Tells every top-level window, without waiting, to switch the monitor off.
    virtual void BroadcastMonitorOff() = 0;
    // GUID_MONITOR_POWER_ON notifications to the window.
    virtual HPOWERNOTIFY RegisterMonitorPowerNotification(HWND window) = 0;
    virtual void UnregisterPowerNotification(HPOWERNOTIFY notification) = 0;
    // The monitor device "\\.\LCD"; INVALID_HANDLE_VALUE when it cannot be opened.
    virtual HANDLE OpenMonitorDevice() = 0;
    virtual void CloseMonitorDevice(HANDLE device) = 0;
    virtual bool GetDevicePowerState(HANDLE device, bool& on) = 0;
    // The power stopwatch's clock, in seconds from an arbitrary start.
    virtual double ReadStopwatchClock() = 0;
    // The multimedia timer's milliseconds, for the sleep count-down.
    virtual DWORD ReadMilliseconds() = 0;
};

// The system's own calls.
PowerApi& GetSystemPowerApi();

// A stopwatch over readings of a clock in seconds: the caller hands it each reading, so that it
// runs on whichever clock the power interface reads. A new stopwatch counts from its first start.
class PowerStopwatch
{
public:
    // The running time at the clock reading now; it stands still while stopped.
    double GetTime(double now) const { return (m_bStopped ? m_fStopTime : now) - m_fBase; }
    // The stopped span is left out of the time.
    void Start(double now);
    // A second stop keeps the first stop's time.
    void Stop(double now);
    bool IsStopped() const { return m_bStopped; }

private:
    double m_fBase = 0;
    double m_fStopTime = 0;
    bool m_bStopped = true;
};
