// The frame limiter's period and the carry of a late frame into the next period.
#include "D3DApplication/FrameLimiter.h"

#include <gtest/gtest.h>

namespace
{
// A clock the test moves by hand; SetTime restarts it at the given offset like the real one.
struct ManualClock : CTimer
{
    double now = 0, start = 0, offset = 0;
    double GetTime() override { return now - start + offset; }
    void SetTime(float t) override
    {
        start = now;
        offset = t;
    }
};
} // namespace

TEST(FrameLimiter, DueOncePerPeriodAndCarriesTheOverrun)
{
    ManualClock clock;
    CFrameLimiter limiter(&clock);
    clock.now = 0.039;
    EXPECT_FALSE(limiter.IsFrameDue(25));
    clock.now = 0.05; // 10 ms late
    EXPECT_TRUE(limiter.IsFrameDue(25));
    EXPECT_NEAR(0.01, clock.GetTime(), 1e-6);
    clock.now = 0.079;
    EXPECT_FALSE(limiter.IsFrameDue(25));
    clock.now = 0.0805; // 30 ms after the present: due, the carried 10 ms made up the rest
    EXPECT_TRUE(limiter.IsFrameDue(25));
}

TEST(FrameLimiter, AVeryLateFrameCausesNoBurst)
{
    ManualClock clock;
    CFrameLimiter limiter(&clock);
    clock.now = 0.5; // more than twelve periods late
    EXPECT_TRUE(limiter.IsFrameDue(25));
    EXPECT_LT(clock.GetTime(), 0.04);
    EXPECT_FALSE(limiter.IsFrameDue(25));
}

TEST(FrameLimiter, MillisecondPassesStillGiveTheLimitOnAverage)
{
    for (float limit : {25.0f, 30.0f})
    {
        ManualClock clock;
        CFrameLimiter limiter(&clock);
        int due = 0;
        for (int ms = 1; ms <= 10000; ++ms)
        {
            clock.now = ms * 0.001;
            due += limiter.IsFrameDue(limit) ? 1 : 0;
        }
        EXPECT_NEAR(limit * 10, due, 1) << limit;
    }
}
