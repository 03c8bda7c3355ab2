// The city frame's clock angles, first-frame tuning values and statics interval.
#include "city/CityFrame.h"

#include "Utils/TuningControl.h"

namespace
{
// Works out the clock hands' angles from a time of day, and copies the frame's tuning values into
// a struct whose statics interval can then be raised to at least 1.
const float kHourStep = 0.5233334f;
const float kMinuteStep = 0.10466667f;
const char* const kStaticsUpdateInterval = "CarSystem.StaticsUpdateInterval";
} // namespace

ClockHandAngles ComputeClockHandAngles(int hours, int minutes, int seconds)
{
    ClockHandAngles angles;
    // At 15:30 the hour hand stands at (3 + 0.5) * 0.5233334, about 1.83 radians.
    angles.hour = ((hours % 12) + minutes / 60.0f) * kHourStep;
    angles.minute = (minutes + seconds / 60.0f) * kMinuteStep;
    return angles;
}

FrameTuning ReadFrameTuning(TuningControl& tuning)
{
    FrameTuning values;
    values.mipMapLodBias = *tuning.GetValue("MipMapLODBias", 0);
    values.ambient[0] = *tuning.GetValue("Ambient.r", 0);
    values.ambient[1] = *tuning.GetValue("Ambient.g", 0);
    values.ambient[2] = *tuning.GetValue("Ambient.b", 0);
    // Truncates toward zero, so 0.5 gives 0, which RaiseStaticsUpdateInterval turns into 1.
    values.staticsUpdateInterval = static_cast<int>(*tuning.GetValue(kStaticsUpdateInterval, 0));
    return values;
}

void RaiseStaticsUpdateInterval(int& interval, TuningControl& tuning)
{
    if (interval >= 1)
        return;
    interval = 1;
    tuning.GetValueRef(kStaticsUpdateInterval) = 1;
}
