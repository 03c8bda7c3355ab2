// ClockChimes: the clock tower's schedule -- the three quarters on their minutes, and on the hour
// the hour melody followed by one bell stroke for each hour, each sound waiting for the chime to
// fall quiet -- read from a tower that tells the time and the state of its sounds.
#pragma once

#include <ctime>

class ClockChimes
{
public:
    enum class Chime
    {
        FirstQuarter,
        SecondQuarter,
        ThirdQuarter,
        Hour,
        Bell,
    };

    // What the schedule reads and starts: the application's time, and the tower's sounds.
    class Tower
    {
    public:
        virtual ~Tower() = default;
        virtual time_t Now() = 0;
        virtual bool IsPlaying(Chime chime) = 0;
        // Started and then paused: a paused sound still holds the chime.
        virtual bool IsPaused(Chime chime) = 0;
        // Once, without looping.
        virtual void Play(Chime chime) = 0;
    };

    // One frame: the quarter the minute just reached, and at most one step of a pending hour.
    void Update(Tower& tower);

private:
    bool IsQuiet(Tower& tower) const;
    void StrikeNextStroke(Tower& tower);

    bool m_bStarted = false;
    time_t m_Previous = 0;
    // The hour waits here until every stroke is struck, however long the chime stays busy.
    bool m_bHourPending = false;
    int m_nStrokesStruck = 0;
    int m_nStrokesToStrike = 0;
};
