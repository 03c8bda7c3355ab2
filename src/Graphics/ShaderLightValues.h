// ShaderLightValues: what the shaders' light variables take from a light and a material's
// colours, shared by the per-object light variables and the OmniPass light passes.
#pragma once

#include <d3d9.h>
#include <d3dx9math.h>

namespace ShaderLightValues
{
// Shaders take no infinities: a zero divisor gives 0.
inline float SafeInverse(float value)
{
    return value != 0 ? 1.0f / value : 0.0f;
}

inline D3DXVECTOR4 Product4(const D3DCOLORVALUE& a, const D3DCOLORVALUE& b, float scale = 1.0f)
{
    return D3DXVECTOR4(a.r * b.r * scale, a.g * b.g * scale, a.b * b.b * scale, a.a * b.a * scale);
}

inline D3DXVECTOR4 RangeValues(const D3DLIGHT9& light)
{
    return D3DXVECTOR4(light.Attenuation0, light.Attenuation1, light.Attenuation2,
                       0.04f * SafeInverse(light.Attenuation1));
}
} // namespace ShaderLightValues
