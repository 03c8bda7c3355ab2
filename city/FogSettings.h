// FogSettings: the fog values the frame reads once from the tuning tree, and the device's fog
// states they give together with the fog controller's colour.
#pragma once

#include <d3d9.h>

class DeviceStateCache;
class TuningControl;

struct FogSettings
{
    // The fog table mode: 0 none, 1 exponential, 2 squared exponential, 3 linear.
    int mode = 0;
    float density = 0;
    float densityReflection = 0;
    float linearStart = 0;
    float linearEnd = 0;
};

// "Fog.Mode" (truncated), "Fog.Density", "Fog.DensityReflection", "Fog.LinearStart" and
// "Fog.LinearEnd"; a missing one is created with 0.
FogSettings ReadFogSettings(TuningControl& tuning);

// Fog on unless the mode is 0, the colour and table mode always; a linear mode sets start and
// end and leaves the density alone, every other mode sets the density.
void ApplyFogStates(DeviceStateCache& cache, const FogSettings& settings, const float color[4]);
