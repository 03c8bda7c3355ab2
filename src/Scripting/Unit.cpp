// The unit record: its defaults, its figure's radius and culling box, the settings a clone
// takes over, its destruction and the heading of a direction.
#include "Scripting/Unit.h"

#include "Scene/GeomObject.h"
#include "Scripting/UnitManager.h"
#include "Utils/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// The constructor and destructor bracket a unit's life: it starts with a random heading and an
// empty animation set, and ends by hiding its figure and leaving the manager's list. SetGeometry
// feeds the mesh bounds into the radius and, through BuildBoundingBox, into the box corners.
// Forget drops one unit's pointers to another.
const D3DXVECTOR3 CUnit::kNotSetVector(kNotSet, kNotSet, kNotSet);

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
    // The set is still empty, so this is its end iterator, and later insertions into the list
    // leave it valid.
    m_CurrentSetAnimation = m_AnimationSet.begin();
}

CUnit::~CUnit()
{
    // Reaches through the root dummy, which must still be alive here unless the pointer is null.
    Hide();
    if (m_pManager)
    {
        // Erasing shifts the manager's vector, so a loop over m_Units must not hold iterators
        // across a unit's destruction.
        std::vector<CUnit*>& units = m_pManager->m_Units;
        units.erase(std::remove(units.begin(), units.end(), this), units.end());
    }
    if (m_DebugOutput)
        g_Log.Print("\tUnit \"%s\" deleted.\n", m_Name.c_str());
}

void CUnit::Hide()
{
    ShowFigure(false);
}

void CUnit::ShowFigure(bool on)
{
    if (!m_pRootDummy)
        return;
    if (m_pRootDummy->IsGeomObject())
        static_cast<GeomObject*>(m_pRootDummy)->SetVisible(on, false);
    // Visits direct children only; a child of another type is passed over.
    for (Object* child : m_pRootDummy->children)
    {
        if (child->GetType() == ObjectType::GeomObject)
            static_cast<GeomObject*>(child)->SetVisible(on, true);
    }
}

void CUnit::SetGeometry(GeomObject* geometry)
{
    m_pGeometry = geometry;
    if (!geometry)
        return;
    const D3DXVECTOR3 low = geometry->GetHierarchyBoundsMin(false);
    const D3DXVECTOR3 high = geometry->GetHierarchyBoundsMax(false);
    // Half the larger horizontal side, height ignored: a figure 0.6 by 0.4 gets 0.3.
    m_Radius = std::max((high.y - low.y) / 2.0f, (high.x - low.x) / 2.0f);
    BuildBoundingBox();
}

void CUnit::BuildBoundingBox()
{
    if (!m_pGeometry)
        return;
    const D3DXVECTOR3 low = m_pGeometry->GetBoundsMin();
    const D3DXVECTOR3 high = m_pGeometry->GetBoundsMax();
    // Half the growth goes to each side, keeping the centre: a side of 2 at scale 1.5 gains 0.5 at
    // both ends and becomes 3.
    const D3DXVECTOR3 grow = (high - low) * ((m_BoundingBoxScale - 1.0f) / 2.0f);
    const D3DXVECTOR3 l = low - grow;
    const D3DXVECTOR3 h = high + grow;
    // The low face in order round its edge, then the high face likewise, so corner i + 4 lies
    // above corner i.
    const D3DXVECTOR3 corners[8] = {{l.x, l.y, l.z}, {h.x, l.y, l.z}, {h.x, h.y, l.z},
                                    {l.x, h.y, l.z}, {l.x, l.y, h.z}, {h.x, l.y, h.z},
                                    {h.x, h.y, h.z}, {l.x, h.y, h.z}};
    std::copy(std::begin(corners), std::end(corners), m_BoundingBoxCorners);
}

void CUnit::CopySettingsFrom(const CUnit& from)
{
    m_Speed = from.m_Speed;
    m_ResolveTime = from.m_ResolveTime;
    m_WaitUntil = from.m_WaitUntil;
    m_Angle = from.m_Angle;
    m_RotationSpeed = from.m_RotationSpeed;
    m_ZSpeed = from.m_ZSpeed;
    m_State = from.m_State;
    m_AvoidSide = from.m_AvoidSide;
    m_PositionFromSurface = from.m_PositionFromSurface;
    m_PriorityWhileResolving = from.m_PriorityWhileResolving;
    m_DebugOutput = from.m_DebugOutput;
    m_AvoidCollisions = from.m_AvoidCollisions;
    m_AvoidUntil = from.m_AvoidUntil;
    m_UseAcceleration = from.m_UseAcceleration;
    m_SpeedProfile = from.m_SpeedProfile;
    m_UseRotAcceleration = from.m_UseRotAcceleration;
    m_RotationProfile = from.m_RotationProfile;
    m_PushLowerPriority = from.m_PushLowerPriority;
    m_FrustumCulling = from.m_FrustumCulling;
    // Copies the scale alone; the corners change only when BuildBoundingBox next runs.
    m_BoundingBoxScale = from.m_BoundingBoxScale;
    m_Scale = from.m_Scale;
}

float CUnit::HeadingOf(float dx, float dy)
{
    const float a = std::asin(dy / std::sqrt(dx * dx + dy * dy));
    // A zero direction divides 0 by 0, and the NaN lands here.
    if (std::isnan(a))
        return D3DX_PI / 2.0f;
    // Headings run from 0 at -y through pi/2 at +x and pi at +y to 3pi/2 at -x.
    float heading = (dx >= 0.0f ? a : D3DX_PI - a) + D3DX_PI / 2.0f;
    if (heading < 0.0f)
        heading += 2.0f * D3DX_PI;
    return heading;
}

void CUnit::Forget(CUnit* other)
{
    // Compares pointers without following them, and does nothing when the unit is not listed.
    m_CollidingUnits.erase(std::remove(m_CollidingUnits.begin(), m_CollidingUnits.end(), other),
                           m_CollidingUnits.end());
    m_Neighbours.erase(other);
}
