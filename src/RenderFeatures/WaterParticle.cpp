// A water drop's birth and advance.
#include "RenderFeatures/WaterParticle.h"

#include "RenderFeatures/ParticleQuads.h"

#include "RenderFeatures/WaterParticleRenderer.h"
#include "RenderFeatures/WaterParticleSettings.h"
#include "Utils/Utils.h"

#include <algorithm>
#include <cstdlib>

// Gives a drop its random start values, then moves and fades it step by step. Init stores what
// stays fixed for the drop's life, while gravity, drag and greatest opacity are read through the
// settings pointer at each Advance, so the settings must outlive the drop and changes to these
// three reach drops in flight.
void CWaterParticle::Init(const CWaterParticleSettings& from, const D3DXVECTOR3& start,
                          const D3DXVECTOR3& direction)
{
    settings = &from;
    position = start;
    size = RandomFloat(from.startSizeFrom, from.startSizeTo);
    sizeSpeed = RandomFloat(from.sizeSpeedFrom, from.sizeSpeedTo);
    velocity = RandomFloat(from.moveSpeedFrom, from.moveSpeedTo) * direction;
    angle = RandomFloat(from.startAngleFrom, from.startAngleTo);
    angleSpeed = RandomFloat(from.angleSpeedFrom, from.angleSpeedTo);
    lifetime = RandomFloat(from.lifeTimeFrom, from.lifeTimeTo);
    // A grid not bound yet counts as one cell.
    int64_t columns = 1, cells = 1;
    if (from.renderer)
    {
        columns = std::max<int64_t>(1, static_cast<int64_t>(from.renderer->cellColumns));
        const int64_t grid =
            columns * std::max<int64_t>(1, static_cast<int64_t>(from.renderer->cellRows));
        // The count may leave the grid's last cells unused but cannot pass its end, and at least 1
        // keeps the modulo defined. With 4 columns, cell 6 is column 2, row 1.
        cells = std::max<int64_t>(
            1, std::min<int64_t>(static_cast<int64_t>(from.renderer->cellCount), grid));
    }
    const int64_t cell = rand() % cells;
    cellColumn = cell % columns;
    cellRow = cell / columns;
    dead = false;
    age = 0;
    alpha = 0;
    fadeInTime = from.fadeInTime;
    fadeOutTime = from.fadeOutTime;
    drawPosition = D3DXVECTOR3(0, 0, 0);
}

void CWaterParticle::Advance(float dt)
{
    age += dt;
    if (lifetime < age)
        dead = true;
    alpha = ParticleFadeAlpha(age, lifetime, fadeInTime, fadeOutTime) *
            (settings ? settings->maxTransparence : 1.0f);
    velocity.z += dt * (settings ? settings->gravity : 0.0f);
    // At speed 10, drag 0.01 and a step of 0.02 this is 0.02, so 98% of the velocity stays. The
    // cap at 1 makes a long step stop the drop instead of reversing it.
    const float drag = D3DXVec3LengthSq(&velocity) * (settings ? settings->airDrag : 0.0f) * dt;
    velocity *= 1 - std::min(drag, 1.0f);
    angle += dt * angleSpeed;
    size += dt * sizeSpeed;
    position += dt * velocity;
    drawPosition = position;
}
