// Raw clocks, the global application clock and its testing-mode variant, local timers and the
// application's calendar time.
#include "Utils/Timer.h"

#include <cmath>
#include <mmsystem.h>

// Supplies elapsed and calendar time from the system's clocks or, when g_TimeMode is 1, from a
// step counter that advances only on Update. Raw clocks measure the distance from a start reading
// and add an offset; the global clock samples one of them, and local timers add up scaled
// differences of the global reading. The mode has to be set before a clock is made, because a
// performance timer fixes its seconds per count in its constructor.
int g_TimeMode = 0;

namespace
{
// Every raw clock follows the deterministic clock in the testing mode, in milliseconds.
int64_t DebugMilliseconds()
{
    return static_cast<int64_t>(GetGlobalTimer()->GetTime() * 1000);
}

uint32_t SmallestTimerPeriod()
{
    TIMECAPS caps;
    if (timeGetDevCaps(&caps, sizeof(caps)) != MMSYSERR_NOERROR || caps.wPeriodMin == 0)
        return 1;
    return caps.wPeriodMin;
}

SYSTEMTIME TestingModeEpoch()
{
    SYSTEMTIME epoch = {};
    epoch.wYear = 2022;
    epoch.wMonth = 8;
    epoch.wDay = 1;
    epoch.wDayOfWeek = 1;
    epoch.wHour = 1;
    epoch.wMinute = 35;
    epoch.wSecond = 25;
    return epoch;
}
} // namespace

// --- Raw clocks ----------------------------------------------------------------

CQueryPerformanceTimer::CQueryPerformanceTimer()
{
    LARGE_INTEGER frequency;
    // In the testing mode the default of 1000 stays, which fits the milliseconds that ReadCounter
    // then returns: 1500 counts times 0.001 are 1.5 seconds.
    if (g_TimeMode != 1 && QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0)
        m_nFrequency = frequency.QuadPart;
    m_fSecondsPerCount = 1.0 / static_cast<double>(m_nFrequency);
    m_nStart = ReadCounter();
}

int64_t CQueryPerformanceTimer::ReadCounter() const
{
    if (g_TimeMode == 1)
        return DebugMilliseconds();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

double CQueryPerformanceTimer::GetTime()
{
    return static_cast<double>(ReadCounter() - m_nStart) * m_fSecondsPerCount + m_fOffset;
}

void CQueryPerformanceTimer::SetTime(float t)
{
    m_fOffset = t;
    m_nStart = ReadCounter();
}

CMultimediaTimer::CMultimediaTimer() : m_nPeriod(SmallestTimerPeriod())
{
    m_nStart = Read();
}

int32_t CMultimediaTimer::Read() const
{
    if (g_TimeMode == 1)
        return static_cast<int32_t>(DebugMilliseconds());
    // The finer timer resolution is requested only around the reading; each begin needs an end
    // with the same period.
    timeBeginPeriod(m_nPeriod);
    DWORD reading = timeGetTime();
    timeEndPeriod(m_nPeriod);
    return static_cast<int32_t>(reading);
}

double CMultimediaTimer::GetTime()
{
    // The difference wraps like the 32-bit millisecond counter itself.
    int32_t elapsed =
        static_cast<int32_t>(static_cast<uint32_t>(Read()) - static_cast<uint32_t>(m_nStart));
    // With a start of 4294967290 and a reading of 10, the unsigned difference is 16 milliseconds,
    // so a wrap in between does no harm.
    return elapsed * 0.001 * m_fSpeed + m_fOffset;
}

void CMultimediaTimer::SetTime(float t)
{
    m_nStart = Read();
    m_fOffset = t;
}

// --- The global clock ----------------------------------------------------------

CTimer* GetGlobalTimer()
{
    static CTimer* realTimer = nullptr;
    static CGlobalDebugTimer* debugTimer = nullptr;
    if (g_TimeMode == 1)
    {
        // This timer has no raw clock of its own, so raw clocks can read it through
        // DebugMilliseconds without ending up in a loop.
        if (!debugTimer)
            debugTimer = new CGlobalDebugTimer();
        return debugTimer;
    }
    if (!realTimer)
    {
        LARGE_INTEGER frequency;
        if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0)
            realTimer = new CGlobalRealTimer<CQueryPerformanceTimer>();
        else
            realTimer = new CGlobalRealTimer<CMultimediaTimer>();
    }
    return realTimer;
}

void GetAppLocalTime(SYSTEMTIME* time)
{
    if (g_TimeMode != 1)
    {
        GetLocalTime(time);
        return;
    }
    SYSTEMTIME epoch = TestingModeEpoch();
    FILETIME fileTime;
    SystemTimeToFileTime(&epoch, &fileTime);
    // Joined into 64 bits so that a carry from the low half reaches the high one. A tick is 100
    // nanoseconds: 1.5 seconds add 15000000.
    ULARGE_INTEGER ticks;
    ticks.LowPart = fileTime.dwLowDateTime;
    ticks.HighPart = fileTime.dwHighDateTime;
    // Rounded to whole ticks: ten steps of 0.01 are a tenth of a second, not a tick less.
    ticks.QuadPart += static_cast<uint64_t>(llround(GetGlobalTimer()->GetTime() * 10000000.0));
    fileTime.dwLowDateTime = ticks.LowPart;
    fileTime.dwHighDateTime = ticks.HighPart;
    FileTimeToSystemTime(&fileTime, time);
}

time_t GetAppTime()
{
    if (g_TimeMode != 1)
        return time(nullptr);
    struct tm epoch = {};
    // The same moment as TestingModeEpoch, in the units of tm: years count from 1900 and months
    // from 0, so 7 is August. The two must be changed together.
    epoch.tm_year = 2022 - 1900;
    epoch.tm_mon = 7;
    epoch.tm_mday = 1;
    epoch.tm_hour = 1;
    epoch.tm_min = 35;
    epoch.tm_sec = 25;
    epoch.tm_isdst = 0;
    int64_t milliseconds = static_cast<int64_t>(GetGlobalTimer()->GetTime() * 1000);
    return mktime(&epoch) + static_cast<time_t>(milliseconds / 1000);
}

// --- Local timers --------------------------------------------------------------

CLocalTimer::CLocalTimer(CTimer* global) : m_pGlobal(global)
{
    m_fLastGlobal = m_pGlobal->GetTime();
    m_fTime = 0;
}

double CLocalTimer::GetTime()
{
    double global = m_pGlobal->GetTime();
    // Only the advance since the last reading is scaled: a global step from 10 to 12 at speed 0.5
    // adds 1.
    m_fTime += (global - m_fLastGlobal) * m_fSpeed;
    m_fLastGlobal = global;
    return m_fTime;
}

void CLocalTimer::SetTime(float t)
{
    m_fTime = t;
    m_fLastGlobal = m_pGlobal->GetTime();
}

void CLocalTimer::SetSpeed(float speed)
{
    // Books the time passed so far at the old speed; without this the new speed would apply to it
    // as well.
    GetTime();
    m_fSpeed = speed;
}
