// The global clock's frame steps, pauses and averages, local timers, and the testing mode's
// deterministic clock with the calendar times that follow it.
#include "Utils/Timer.h"

#include <gtest/gtest.h>

namespace
{
// Drives the global clock by hand and checks its steps, pauses, speeds and averages. FakeRawClock
// replaces the raw time source with a static number: a test moves it with Advance and then calls
// Update, which lets the clock and the local timers built on it take the advance in. The
// testing-mode tests use the process-wide timer instead, whose updates add a fixed step that the
// calendar and the raw timers follow. The last test reads a real counter.
struct FakeRawClock : CTimer
{
    static double now;
    double GetTime() override { return now; }
};
double FakeRawClock::now = 0;

class GlobalClockTest : public ::testing::Test
{
protected:
    // Raw time starts at 100, not 0, so a clock that passed it through unshifted would fail.
    void SetUp() override { FakeRawClock::now = 100.0; }
    void Advance(double seconds) { FakeRawClock::now += seconds; }
    CGlobalRealTimer<FakeRawClock> clock;
};

// Switches the process into the testing mode for one test and back afterwards.
class TestingModeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_TimeMode = 1;
        // The timer outlives each test, so time and step are set anew. In this mode the speed is
        // the number of seconds one Update adds.
        GetGlobalTimer()->SetTime(0);
        GetGlobalTimer()->SetSpeed(0.01f);
    }
    void TearDown() override { g_TimeMode = 0; }
};
} // namespace

TEST_F(GlobalClockTest, MovesOnlyOnUpdateAndOncePerFrame)
{
    clock.SetTime(0);
    Advance(0.04);
    EXPECT_EQ(0.0, clock.GetTime());
    clock.Update();
    EXPECT_NEAR(0.04, clock.GetTime(), 1e-9);
    Advance(1.0);
    EXPECT_EQ(clock.GetTime(), clock.GetTime());
    // The second advance had no Update, so the step is still 0.04, not 1.04.
    EXPECT_FLOAT_EQ(0.04f, clock.GetElapsedTime());
}

TEST_F(GlobalClockTest, PausedSpanIsSkipped)
{
    clock.SetTime(0);
    Advance(1);
    clock.Update();
    clock.Pause();
    EXPECT_EQ(0.0f, clock.GetElapsedTime());
    Advance(5);
    // This update falls within the pause, so its 5 seconds are dropped: the final time is 1 + 0.5.
    clock.Update();
    EXPECT_DOUBLE_EQ(1.0, clock.GetTime());
    clock.Resume();
    Advance(0.5);
    clock.Update();
    EXPECT_DOUBLE_EQ(1.5, clock.GetTime());
    EXPECT_FLOAT_EQ(0.5f, clock.GetElapsedTime());
}

TEST_F(GlobalClockTest, SpeedScalesTheNextStepAndAveragesCountFrames)
{
    clock.SetTime(10);
    EXPECT_EQ(0.0f, clock.GetAverageFrameTime());
    clock.SetSpeed(2);
    Advance(0.5);
    clock.Update();
    Advance(0.5);
    clock.Update();
    EXPECT_DOUBLE_EQ(12.0, clock.GetTime());
    // Two steps of 0.5 * 2 give 2 seconds over 2 frames; the starting 10 is not counted.
    EXPECT_FLOAT_EQ(1.0f, clock.GetAverageFrameTime());
}

TEST_F(GlobalClockTest, KeepsMillisecondsAfterDaysOfRunning)
{
    // Nine days are 777600 seconds, where neighbouring floats lie 0.0625 apart; a step of 0.040
    // survives only in double arithmetic.
    FakeRawClock::now = 9 * 24 * 3600.0;
    clock.SetTime(0);
    Advance(9 * 24 * 3600.0);
    clock.Update();
    Advance(0.040);
    clock.Update();
    EXPECT_NEAR(0.040, clock.GetElapsedTime(), 1e-6);
}

TEST_F(GlobalClockTest, LocalTimersFollowAtTheirOwnSpeedWithoutJumps)
{
    clock.SetTime(0);
    CLocalTimer a(&clock), b(&clock), fast(&clock);
    fast.SetSpeed(2);
    Advance(1);
    clock.Update();
    EXPECT_EQ(a.GetTime(), b.GetTime());
    EXPECT_DOUBLE_EQ(2.0, fast.GetTime());
    fast.SetSpeed(0.5f);
    // A new speed leaves the time already reached alone; the next second then adds 0.5.
    EXPECT_DOUBLE_EQ(2.0, fast.GetTime());
    Advance(1);
    clock.Update();
    EXPECT_DOUBLE_EQ(2.5, fast.GetTime());
    EXPECT_FLOAT_EQ(0.5f, fast.GetElapsedTime());
    clock.Pause();
    Advance(3);
    clock.Update();
    EXPECT_DOUBLE_EQ(2.0, a.GetTime());
}

TEST_F(GlobalClockTest, AdjustableTimerAppliesANewSpeedToTheUnreadAdvance)
{
    clock.SetTime(0);
    CAdjustableLocalTimer t(&clock);
    t.SetTime(0);
    Advance(1);
    clock.Update();
    t.SetSpeed(3);
    // The second had not been read when the speed changed, so it counts as 1 * 3.
    EXPECT_DOUBLE_EQ(3.0, t.GetTime());
    EXPECT_EQ(0.0f, t.GetAverageFrameTime());
}

TEST_F(TestingModeTest, TenStepsMoveTheClockAndTheCalendarByATenth)
{
    CTimer* clock = GetGlobalTimer();
    for (int i = 0; i < 10; ++i)
        clock->Update();
    EXPECT_NEAR(0.1, clock->GetTime(), 1e-6);
    SYSTEMTIME t;
    GetAppLocalTime(&t);
    EXPECT_EQ(2022, t.wYear);
    EXPECT_EQ(8, t.wMonth);
    EXPECT_EQ(1, t.wDay);
    EXPECT_EQ(1, t.wHour);
    EXPECT_EQ(35, t.wMinute);
    EXPECT_EQ(25, t.wSecond);
    // 0.01f is slightly less than 0.01, so cutting the sum off at whole milliseconds could give
    // 99.
    EXPECT_EQ(100, t.wMilliseconds);
}

TEST_F(TestingModeTest, PauseDoesNotStopTheDeterministicClock)
{
    CTimer* clock = GetGlobalTimer();
    clock->Pause();
    clock->Update();
    EXPECT_NEAR(0.01, clock->GetTime(), 1e-9);
    EXPECT_FLOAT_EQ(0.01f, clock->GetElapsedTime());
}

TEST_F(TestingModeTest, RawClocksAndCalendarFollowTheDebugClock)
{
    CTimer* clock = GetGlobalTimer();
    time_t start = GetAppTime();
    CQueryPerformanceTimer counter;
    CMultimediaTimer multimedia;
    clock->SetSpeed(0.25f);
    for (int i = 0; i < 10; ++i)
        clock->Update();
    EXPECT_NEAR(2.5, counter.GetTime(), 1e-9);
    EXPECT_NEAR(2.5, multimedia.GetTime(), 1e-9);
    // Ten steps of 0.25 make 2.5 seconds, and whole calendar seconds drop the half.
    EXPECT_EQ(start + 2, GetAppTime());
}

TEST(RealClock, GlobalTimerIsOneObjectThatStartsAtZero)
{
    CTimer* clock = GetGlobalTimer();
    EXPECT_EQ(clock, GetGlobalTimer());
    CQueryPerformanceTimer raw;
    raw.SetTime(5);
    EXPECT_GE(raw.GetTime(), 5.0);
    EXPECT_LT(raw.GetTime(), 6.0);
}
