// LightSet: the current lights as plain values -- what the shader variables read of each light
// given a device slot this frame -- published through the state cache by whoever owns the lights.
#pragma once

#include <d3d9.h>
#include <d3dx9math.h>

#include <cstddef>
#include <vector>

// One light as the shaders see it.
struct LightValues
{
    D3DLIGHT9 light = {};
    // The fourth row of the light's world matrix.
    D3DXVECTOR4 worldPosition = D3DXVECTOR4(0, 0, 0, 0);
    float range = 0;
    float shaderAttenuationSmoothness = 0;
};

struct LightSet
{
    // The lights given device slots, in slot order.
    std::vector<LightValues> switchedOn;
    // Every light of the list, switched-off ones included.
    size_t listedCount = 0;
};
