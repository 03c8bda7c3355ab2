// The clock tower's schedule on a tower whose time and sounds the tests set: the quarters on
// their minutes, the hour melody and its strokes, each waiting for the chime to fall quiet.
#include "city/ClockChimes.h"

#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace
{
using Chime = ClockChimes::Chime;

// A sound it is told to play sounds until the test ends it.
class ScriptedTower : public ClockChimes::Tower
{
public:
    time_t Now() override { return now; }
    bool IsPlaying(Chime chime) override { return playing.count(chime) != 0; }
    bool IsPaused(Chime chime) override { return paused.count(chime) != 0; }
    void Play(Chime chime) override
    {
        played.push_back(chime);
        playing.insert(chime);
    }

    time_t now = 0;
    std::set<Chime> playing;
    std::set<Chime> paused;
    std::vector<Chime> played;
};

// A January day, away from any change of summer time.
time_t At(int hour, int minute, int second)
{
    std::tm local = {};
    local.tm_year = 2027 - 1900;
    local.tm_mon = 0;
    local.tm_mday = 12;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return mktime(&local);
}

std::vector<Chime> HourAndStrokes(int strokes)
{
    std::vector<Chime> chimes = {Chime::Hour};
    chimes.insert(chimes.end(), strokes, Chime::Bell);
    return chimes;
}

class ClockChimesTest : public ::testing::Test
{
protected:
    void Frame(time_t time)
    {
        tower.now = time;
        chimes.Update(tower);
    }
    // Frames a second apart from the time on, each sound ending right after the frame it
    // started in.
    void RunQuietFrames(time_t from, int frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            Frame(from + i);
            tower.playing.clear();
        }
    }

    ScriptedTower tower;
    ClockChimes chimes;
};
} // namespace

TEST_F(ClockChimesTest, OnTheHourTheMelodyPlaysThenOneStrokeForEachHourOfTwelve)
{
    const struct
    {
        int hour;
        int strokes;
    } cases[] = {{3, 3}, {12, 12}, {0, 12}, {13, 1}, {23, 11}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.hour);
        ClockChimes fresh;
        chimes = fresh;
        tower.played.clear();
        Frame(At(c.hour, 0, 0) - 2);
        RunQuietFrames(At(c.hour, 0, 0) - 1, 30);
        EXPECT_EQ(HourAndStrokes(c.strokes), tower.played);
    }
}

TEST_F(ClockChimesTest, AStartOnTheHourStrikesIt)
{
    RunQuietFrames(At(3, 0, 0), 10);
    EXPECT_EQ(HourAndStrokes(3), tower.played);
}

TEST_F(ClockChimesTest, EachStrokeWaitsForTheLastToEnd)
{
    Frame(At(2, 59, 59));
    Frame(At(3, 0, 0));
    // The melody sounds for five frames; then each stroke for three.
    for (int i = 1; i <= 5; ++i)
        Frame(At(3, 0, i));
    EXPECT_EQ(HourAndStrokes(0), tower.played);
    tower.playing.clear();
    Frame(At(3, 0, 6));
    EXPECT_EQ(HourAndStrokes(1), tower.played);
    Frame(At(3, 0, 7));
    Frame(At(3, 0, 8));
    EXPECT_EQ(HourAndStrokes(1), tower.played);
    tower.playing.clear();
    Frame(At(3, 0, 9));
    EXPECT_EQ(HourAndStrokes(2), tower.played);
}

TEST_F(ClockChimesTest, NothingIsStruckWhileAnyChimeSoundsOrTheMelodyOrAStrokeIsPaused)
{
    const struct
    {
        const char* name;
        Chime chime;
        bool paused;
    } cases[] = {
        {"melody playing", Chime::Hour, false},         {"melody paused", Chime::Hour, true},
        {"stroke playing", Chime::Bell, false},         {"stroke paused", Chime::Bell, true},
        {"quarter", Chime::FirstQuarter, false},        {"half", Chime::SecondQuarter, false},
        {"three quarters", Chime::ThirdQuarter, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClockChimes fresh;
        chimes = fresh;
        tower = ScriptedTower();
        (c.paused ? tower.paused : tower.playing).insert(c.chime);
        Frame(At(6, 59, 59));
        Frame(At(7, 0, 0));
        Frame(At(7, 0, 1));
        EXPECT_TRUE(tower.played.empty());
        // The hour still waits: it is struck once the chime is quiet.
        tower.playing.clear();
        tower.paused.clear();
        RunQuietFrames(At(7, 0, 2), 12);
        EXPECT_EQ(HourAndStrokes(7), tower.played);
    }
}

TEST_F(ClockChimesTest, AQuarterStartsWhileStrokesAreDueAndTheyWaitForIt)
{
    Frame(At(2, 59, 59));
    Frame(At(3, 0, 0));
    // The melody sounds on until a quarter past.
    Frame(At(3, 14, 59));
    Frame(At(3, 15, 0));
    EXPECT_EQ((std::vector<Chime>{Chime::Hour, Chime::FirstQuarter}), tower.played);
    tower.playing.erase(Chime::Hour);
    Frame(At(3, 15, 1));
    EXPECT_EQ(2u, tower.played.size());
    tower.playing.clear();
    RunQuietFrames(At(3, 15, 2), 10);
    std::vector<Chime> expected = {Chime::Hour, Chime::FirstQuarter};
    expected.insert(expected.end(), 3, Chime::Bell);
    EXPECT_EQ(expected, tower.played);
}

TEST_F(ClockChimesTest, AQuarterStartsOnlyWhenTheMinuteReachesItFromBelow)
{
    const struct
    {
        const char* name;
        time_t previous;
        time_t now;
        std::vector<Chime> played;
    } cases[] = {
        {"quarter past", At(10, 14, 59), At(10, 15, 0), {Chime::FirstQuarter}},
        {"half past", At(10, 29, 59), At(10, 30, 0), {Chime::SecondQuarter}},
        {"quarter to", At(10, 44, 59), At(10, 45, 0), {Chime::ThirdQuarter}},
        {"within the quarter's minute", At(10, 15, 0), At(10, 15, 1), {}},
        {"a jump over two quarters", At(10, 14, 0), At(10, 46, 0), {}},
        {"a jump into the next hour", At(10, 14, 0), At(11, 46, 0), {Chime::Hour}},
        {"a jump back", At(10, 50, 0), At(10, 30, 0), {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClockChimes fresh;
        chimes = fresh;
        tower = ScriptedTower();
        Frame(c.previous);
        tower.played.clear();
        tower.playing.clear();
        Frame(c.now);
        EXPECT_EQ(c.played, tower.played);
    }
}
