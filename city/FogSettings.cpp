// FogSettings: reading the fog values and setting the device's fog states from them.
#include "city/FogSettings.h"

#include "Graphics/DeviceStateCache.h"
#include "Utils/TuningControl.h"

#include <cstring>

namespace
{
DWORD FloatBits(float value)
{
    DWORD bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

DWORD UnitByte(float x)
{
    if (x >= 1)
        return 255;
    if (!(x > 0))
        return 0;
    return static_cast<DWORD>(x * 255 + 0.5f);
}
} // namespace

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

D3DCOLOR ColorFromUnit(float r, float g, float b, float a)
{
    return D3DCOLOR_ARGB(UnitByte(a), UnitByte(r), UnitByte(g), UnitByte(b));
}

void ApplyFogStates(DeviceStateCache& cache, const FogSettings& settings, const float color[4])
{
    cache.SetRenderState(D3DRS_FOGENABLE, settings.mode != 0);
    cache.SetRenderState(D3DRS_FOGCOLOR, ColorFromUnit(color[0], color[1], color[2], color[3]));
    cache.SetRenderState(D3DRS_FOGTABLEMODE, static_cast<DWORD>(settings.mode));
    if (settings.mode == D3DFOG_LINEAR)
    {
        cache.SetRenderState(D3DRS_FOGSTART, FloatBits(settings.linearStart));
        cache.SetRenderState(D3DRS_FOGEND, FloatBits(settings.linearEnd));
    }
    else
    {
        cache.SetRenderState(D3DRS_FOGDENSITY, FloatBits(settings.density));
    }
}
