// The unit record: its defaults, its destruction and the heading of a direction.
#include "Scripting/Unit.h"

#include "Scene/GeomObject.h"
#include "Scripting/UnitManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

CUnit::CUnit() : m_pAnimations(std::make_unique<AnimationController>())
{
    const float r1 = std::rand() / 32767.0f;
    const float r2 = std::rand() / 32767.0f;
    D3DXVECTOR3 direction(r2, r1, 0.0f);
    D3DXVec3Normalize(&m_Direction, &direction);
    for (AnimationStartParams* record : {&m_LastAnimation, &m_CollisionAnimation, &m_SetAnimation})
    {
        record->loops = -1;
        record->startForChild = true;
    }
    m_CurrentSetAnimation = m_AnimationSet.begin();
}

CUnit::~CUnit()
{
    if (m_pManager)
    {
        std::vector<CUnit*>& units = m_pManager->m_Units;
        units.erase(std::remove(units.begin(), units.end(), this), units.end());
    }
}

float CUnit::HeadingOf(float dx, float dy)
{
    const float a = std::asin(dy / std::sqrt(dx * dx + dy * dy));
    if (std::isnan(a))
        return D3DX_PI / 2.0f;
    float heading = (dx >= 0.0f ? a : D3DX_PI - a) + D3DX_PI / 2.0f;
    if (heading < 0.0f)
        heading += 2.0f * D3DX_PI;
    return heading;
}

void CUnit::Forget(CUnit* other)
{
    m_CollidingUnits.erase(std::remove(m_CollidingUnits.begin(), m_CollidingUnits.end(), other),
                           m_CollidingUnits.end());
    m_Neighbours.erase(other);
}
