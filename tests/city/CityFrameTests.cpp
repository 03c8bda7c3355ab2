// Tests of the city frame's clock hand angles, the tuning values it takes at its first frame
// and the floor of the statics update interval.
#include "city/CityFrame.h"

#include "Utils/TuningControl.h"

#include <gtest/gtest.h>

// The hour hand moves with hours and minutes but not seconds, while the minute hand also takes the
// seconds. Twelve o'clock counts as zero, so 15:30 gives 3.5 hour steps (about 1.83 radians) and
// 30 minute steps (3.14).
TEST(ClockHandAnglesTest, HandsTurnByTheirOwnStepsAndStartAgainAtTwelve)
{
    const struct
    {
        int h, m, s;
        float hour, minute;
    } cases[] = {
        {11, 59, 59, (11 + 59 / 60.0f) * 0.5233334f, (59 + 59 / 60.0f) * 0.10466667f},
        {12, 0, 0, 0, 0},
        {0, 0, 0, 0, 0},
        {15, 30, 0, 3.5f * 0.5233334f, 30 * 0.10466667f},
    };
    for (const auto& c : cases)
    {
        const ClockHandAngles angles = ComputeClockHandAngles(c.h, c.m, c.s);
        EXPECT_FLOAT_EQ(c.hour, angles.hour) << c.h << ":" << c.m << ":" << c.s;
        EXPECT_FLOAT_EQ(c.minute, angles.minute) << c.h << ":" << c.m << ":" << c.s;
    }
}

TEST(FrameTuningTest, MissingValuesAreCreatedWithZeroAndTheIntervalIsTruncated)
{
    TuningControl tuning;
    // 3.7 tells truncation from rounding, since rounding would give 4.
    tuning.GetValueRef("CarSystem.StaticsUpdateInterval") = 3.7f;
    tuning.GetValueRef("Ambient.g") = 0.5f;
    const FrameTuning values = ReadFrameTuning(tuning);
    EXPECT_EQ(3, values.staticsUpdateInterval);
    EXPECT_EQ(0.5f, values.ambient[1]);
    for (const char* path : {"MipMapLODBias", "Ambient.r", "Ambient.b"})
    {
        // Exists is asked before GetValueRef, because GetValueRef is also what makes new values
        // above and could create the very path being checked.
        ASSERT_TRUE(tuning.Exists(path)) << path;
        EXPECT_EQ(0.0f, tuning.GetValueRef(path)) << path;
    }
}

TEST(StaticsUpdateIntervalTest, AnIntervalBelowOneIsRaisedInTheTuningToo)
{
    const struct
    {
        float tuned;
        int expected;
        float tunedAfter;
    } cases[] = {{0, 1, 1}, {-3, 1, 1}, {2, 2, 2}, {1, 1, 1}};
    for (const auto& c : cases)
    {
        TuningControl tuning;
        tuning.GetValueRef("CarSystem.StaticsUpdateInterval") = c.tuned;
        int interval = ReadFrameTuning(tuning).staticsUpdateInterval;
        // The call changes both the local interval and the stored value, so a tuned 0 or -3
        // becomes 1 in both places, while 1, the lowest value allowed, stays as it is.
        RaiseStaticsUpdateInterval(interval, tuning);
        EXPECT_EQ(c.expected, interval) << c.tuned;
        EXPECT_EQ(c.tunedAfter, tuning.GetValueRef("CarSystem.StaticsUpdateInterval")) << c.tuned;
    }
}
