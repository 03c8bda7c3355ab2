// AngleFadeGroup: the halo billboards dimmed by the angle between the way they face the camera
// and the way they were modelled to face.
#include "city/AngleFadeGroup.h"

#include "Scene/GeomObject.h"

#include <d3dx9math.h>

#include <algorithm>
#include <cmath>

namespace
{
const float kHalfTurn = 3.1415927f;
const float kRoundingSlack = 0.001f;

// The object's y axis through the matrix, as a unit vector.
D3DXVECTOR3 YAxis(const D3DXMATRIX& m)
{
    D3DXVECTOR3 axis(m._21, m._22, m._23);
    D3DXVec3Normalize(&axis, &axis);
    return axis;
}
} // namespace

int AngleFadeLevel(float cosine, float start, float end)
{
    // An angle that cannot be computed counts as straight on.
    const float angle = std::isnan(cosine) ? 0 : std::acos(std::clamp(cosine, -1.0f, 1.0f));
    const float d = std::max(0.0f, (angle - start) / (end - start));
    if (d > 1)
        return 0;
    const float f = 1 - d;
    if (f >= 1)
        return 255;
    // A level a hair under a half rounds as the half does: the float rounding of the angle must
    // not decide between two levels.
    return f > 0 ? static_cast<int>(f * 255 + 0.5f + kRoundingSlack) : 0;
}

bool AngleFadeGroup::IsActive() const
{
    return startAngle < kHalfTurn && endAngle > startAngle;
}

void AngleFadeGroup::Update()
{
    if (!IsActive())
        return;
    for (const auto& [billboard, parent] : objects)
    {
        if (!parent)
            continue;
        // Where the billboard would point without its turn to the camera.
        D3DXMATRIX modelled;
        D3DXMatrixMultiply(&modelled, &billboard->local, &parent->world);
        const D3DXVECTOR3 facing = YAxis(billboard->world);
        const D3DXVECTOR3 meant = YAxis(modelled);
        const int level = AngleFadeLevel(D3DXVec3Dot(&facing, &meant), startAngle, endAngle);
        billboard->ambientEnabled = true;
        billboard->ambientColor = D3DCOLOR_ARGB(255, level, level, level);
    }
}
