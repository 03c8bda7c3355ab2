// The values device states take: a float state's bits, and colour channels from 0-1 floats
// rounded into bytes.
#pragma once

#include <d3d9.h>

#include <cstring>

// Float render and sampler states (fog start, depth bias, MIP bias) carry the float's bits.
inline DWORD FloatStateValue(float value)
{
    DWORD bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// 255 from 1 up, 0 from 0 down and for no number, the nearest step between.
inline DWORD UnitColorChannel(float x)
{
    if (x >= 1)
        return 255;
    if (!(x > 0))
        return 0;
    return static_cast<DWORD>(x * 255 + 0.5f);
}

inline D3DCOLOR UnitColor(float r, float g, float b, float a)
{
    return D3DCOLOR_ARGB(UnitColorChannel(a), UnitColorChannel(r), UnitColorChannel(g),
                         UnitColorChannel(b));
}
