// CWaterParticle: one drop of a water particle system, its birth from the settings and its
// advance under gravity and quadratic air drag.
#pragma once

#include <d3dx9math.h>

#include <cstdint>

class CWaterParticleSettings;

struct CWaterParticle
{
    // Born at position, flying along direction (unit length); draws its random values in a fixed
    // order from the shared rand() sequence. Invisible until its first advance.
    void Init(const CWaterParticleSettings& from, const D3DXVECTOR3& position,
              const D3DXVECTOR3& direction);
    void Advance(float dt);

    bool dead = true;
    D3DXVECTOR3 position = D3DXVECTOR3(0, 0, 0);
    float size = 0;
    float sizeSpeed = 0; // size units a second
    D3DXVECTOR3 velocity = D3DXVECTOR3(0, 0, 0);
    float age = 0, alpha = 0, fadeInTime = 0, fadeOutTime = 0, lifetime = 0;
    float angle = 0, angleSpeed = 0; // radians, radians a second
    const CWaterParticleSettings* settings = nullptr;
    // Where the drop is drawn: the position after its last advance.
    D3DXVECTOR3 drawPosition = D3DXVECTOR3(0, 0, 0);
    int64_t cellColumn = 0, cellRow = 0;
};
