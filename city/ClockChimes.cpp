// ClockChimes: the quarters and the hour strokes of the clock tower, one step a frame.
#include "city/ClockChimes.h"

#include <initializer_list>

namespace
{
// Local time; a time the C runtime cannot break up reads as midnight.
std::tm LocalTime(time_t time)
{
    std::tm local = {};
    localtime_s(&local, &time);
    return local;
}

// The minute reached the quarter's minute from below it.
bool Reached(const std::tm& previous, const std::tm& now, int minute)
{
    return previous.tm_min < minute && now.tm_min == minute;
}
} // namespace

void ClockChimes::Update(Tower& tower)
{
    const time_t nowTime = tower.Now();
    // At the first frame the previous time is a second before, so a start on the hour strikes.
    if (!m_bStarted)
    {
        m_bStarted = true;
        m_Previous = nowTime - 1;
    }
    const std::tm previous = LocalTime(m_Previous);
    const std::tm now = LocalTime(nowTime);
    m_Previous = nowTime;
    if (now.tm_hour != previous.tm_hour)
    {
        m_bHourPending = true;
        m_nStrokesStruck = 0;
        m_nStrokesToStrike = now.tm_hour % 12 == 0 ? 12 : now.tm_hour % 12;
    }
    // A quarter starts on its minute even while strokes are due: they wait for it.
    if (Reached(previous, now, 15))
        tower.Play(Chime::FirstQuarter);
    if (Reached(previous, now, 30))
        tower.Play(Chime::SecondQuarter);
    if (Reached(previous, now, 45))
        tower.Play(Chime::ThirdQuarter);
    if (m_bHourPending && IsQuiet(tower))
        StrikeNextStroke(tower);
}

bool ClockChimes::IsQuiet(Tower& tower) const
{
    for (Chime chime : {Chime::Hour, Chime::Bell})
    {
        if (tower.IsPlaying(chime) || tower.IsPaused(chime))
            return false;
    }
    for (Chime chime : {Chime::FirstQuarter, Chime::SecondQuarter, Chime::ThirdQuarter})
    {
        if (tower.IsPlaying(chime))
            return false;
    }
    return true;
}

void ClockChimes::StrikeNextStroke(Tower& tower)
{
    if (m_nStrokesStruck == 0)
    {
        tower.Play(Chime::Hour);
        m_nStrokesStruck = 1;
        return;
    }
    // The melody counts as the first step, so the last stroke is struck at count + 1.
    if (m_nStrokesToStrike < m_nStrokesStruck)
    {
        m_bHourPending = false;
        return;
    }
    tower.Play(Chime::Bell);
    ++m_nStrokesStruck;
}
