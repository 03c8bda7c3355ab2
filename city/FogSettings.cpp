// FogSettings: reading the fog values and setting the device's fog states from them.
#include "city/FogSettings.h"

#include "Graphics/DeviceStateCache.h"
#include "Graphics/StateValues.h"
#include "Utils/TuningControl.h"

// Carries the fog values from the tuning tree to the device: ReadFogSettings takes a plain copy,
// and ApplyFogStates turns that copy and a colour into render states through the cache.
// densityReflection is only read here and sets no state.
FogSettings ReadFogSettings(TuningControl& tuning)
{
    FogSettings settings;
    settings.mode = static_cast<int>(*tuning.GetValue("Fog.Mode", 0));
    settings.density = *tuning.GetValue("Fog.Density", 0);
    settings.densityReflection = *tuning.GetValue("Fog.DensityReflection", 0);
    settings.linearStart = *tuning.GetValue("Fog.LinearStart", 0);
    settings.linearEnd = *tuning.GetValue("Fog.LinearEnd", 0);
    return settings;
}

void ApplyFogStates(DeviceStateCache& cache, const FogSettings& settings, const float color[4])
{
    cache.SetRenderState(D3DRS_FOGENABLE, settings.mode != 0);
    cache.SetRenderState(D3DRS_FOGCOLOR, UnitColor(color[0], color[1], color[2], color[3]));
    cache.SetRenderState(D3DRS_FOGTABLEMODE, static_cast<DWORD>(settings.mode));
    if (settings.mode == D3DFOG_LINEAR)
    {
        // Direct3D 9 render states are DWORDs, so fog distances and density go in as float bit
        // patterns, not as converted integers.
        cache.SetRenderState(D3DRS_FOGSTART, FloatStateValue(settings.linearStart));
        cache.SetRenderState(D3DRS_FOGEND, FloatStateValue(settings.linearEnd));
    }
    else
    {
        cache.SetRenderState(D3DRS_FOGDENSITY, FloatStateValue(settings.density));
    }
}
