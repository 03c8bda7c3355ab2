// The pieces of the city's frame that stand on their own: the clock hands' angles, the tuning
// values taken once at the first frame, and the floor of the statics update interval.
#pragma once

#include <d3d9.h>

class TuningControl;

struct ClockHandAngles
{
    // Radians about the hand's X axis.
    float hour = 0;
    float minute = 0;
};

// From a local time of day. A full turn takes a little more than 12 hours and 60 minutes: the
// steps are not pi/6 and pi/30.
ClockHandAngles ComputeClockHandAngles(int hours, int minutes, int seconds);

// The tuning values the frame reads once, at the first frame, besides the fog step's own;
// changes made later wait for the next start. A missing parameter is created with 0.
struct FrameTuning
{
    float mipMapLodBias = 0;
    float ambient[3] = {0, 0, 0};
    int staticsUpdateInterval = 0;
};
FrameTuning ReadFrameTuning(TuningControl& tuning);

// An interval below 1 becomes 1, in the cached value and in the tuning value.
void RaiseStaticsUpdateInterval(int& interval, TuningControl& tuning);
