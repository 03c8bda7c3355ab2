// The unit's collisions, avoidance and priorities: the overlap test, pushing a lower-priority
// unit off the path, the arc around a unit in the way, turning away from an oncoming unit, the
// crowd slow-down, and the step-aside and resume that the manager's pair pass uses.
#include "Scripting/Unit.h"

#include "Scripting/UnitManager.h"
#include "Scripting/UnitSwitches.h"
#include "Scripting/WalkSurface.h"
#include "Utils/Utils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// Times at or below it count as not running.
const float kTimeEpsilon = 1.1920929e-7f;
// Pushed units stand back a hair beyond touching: 1.01 squared.
const float kPushClearance = 1.0201f;
// The arc round a unit lies slightly outside the present centre distance: at distance 10 its
// radius is 10.1.
const float kArcRadiusScale = 1.01f;
// Twenty degrees: how far two headings may be from exactly opposite and still count as head-on.
const float kHeadOnHeadings = 0.34906587f;
// Ten degrees: how far the other unit may lie off this one's heading.
const float kHeadOnBearing = 0.17453294f;

// The angle between two vectors, 0 to pi, well-behaved near both ends.
float AngleBetween(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    // The length of the cross product and the dot product carry the same scale, so neither vector
    // needs to be normalized. The length is not negative, so the result has no sign, and callers
    // that need a side compare against a sideways vector. A zero vector gives 0.
    D3DXVECTOR3 cross;
    D3DXVec3Cross(&cross, &a, &b);
    return std::atan2(D3DXVec3Length(&cross), D3DXVec3Dot(&a, &b));
}

float Distance2D(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

float Distance3D(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    const D3DXVECTOR3 d = a - b;
    return D3DXVec3Length(&d);
}

D3DXVECTOR3 Normalized(const D3DXVECTOR3& v)
{
    D3DXVECTOR3 out;
    D3DXVec3Normalize(&out, &v);
    return out;
}

// Some unit other than `except` closer in x and y than its radius and `radius` to the point.
bool IsPlaceTaken(const std::vector<CUnit*>& units, const D3DXVECTOR3& point, float radius,
                  const CUnit* except)
{
    for (const CUnit* unit : units)
    {
        // The excepted unit is the one being placed; without the exception its own position could
        // block the new place.
        if (unit == except || !CUnit::IsLive(unit))
            continue;
        if (Distance2D(point, unit->m_Position) < unit->m_Radius + radius)
            return true;
    }
    return false;
}

} // namespace

// Two distances are tested. Twice the sum of the full radii marks the unit as crowded, while the
// sum of the radii scaled by their factors decides a collision. With both radii 1 and both factors
// 0.5, a distance of 1.5 is crowded but no collision; below 1 it is both.
bool CUnit::DetectCollisions()
{
    m_CollidingUnits.clear();
    bool found = false;
    if (m_pManager)
    {
        for (CUnit* unit : m_pManager->m_Units)
        {
            if (unit == this || !CUnit::IsLive(unit))
                continue;
            const float d = Distance2D(m_Position, unit->m_Position);
            if (d < 2.0f * unit->m_Radius + 2.0f * m_Radius)
            {
                // Set here and cleared in CrowdSlowDownStep, as are the neighbours, so several
                // tests between two of those steps add up.
                m_Crowded = true;
                m_Neighbours.insert(unit);
            }
            if (d < unit->m_Radius * unit->m_RadiusFactor + m_Radius * m_RadiusFactor)
            {
                // The list follows the manager's order, not the distance, and the callers handle
                // its front unit.
                m_CollidingUnits.push_back(unit);
                found = true;
            }
        }
    }
    // The restore is requested once, on the first test without a collision after the animation was
    // active.
    if (!found && m_CollisionAnimationActive)
    {
        m_CollisionAnimationActive = false;
        m_RestoreAnimationPending = true;
    }
    m_CollisionDetected = found;
    return found;
}

void CUnit::CollisionStep(float step, float savedDistance, const D3DXVECTOR3& savedPosition,
                          const D3DXVECTOR3& savedDirection)
{
    // A true result from DetectCollisions guarantees that the list has a front. If that unit could
    // be pushed away, the step already taken stands.
    if (!DetectCollisions() || PushFromPath(m_CollidingUnits.front()))
        return;
    // The step is taken back first, because the arc is laid out from the current position and
    // direction.
    m_PathDistance = savedDistance;
    m_Position = savedPosition;
    m_Direction = savedDirection;
    StepAroundCollision(step);
}

bool CUnit::PushFromPath(CUnit* other)
{
    // Equal priorities may push; only a unit of higher priority than this one is left alone.
    if (!other || !m_PushLowerPriority || m_Priority < other->m_Priority)
        return false;
    D3DXVECTOR3 toOther(other->m_Position.x - m_Position.x, other->m_Position.y - m_Position.y,
                        0.0f);
    const float c = D3DXVec3Length(&toOther);
    toOther = Normalized(toOther);
    const D3DXVECTOR3 ahead = Normalized(D3DXVECTOR3(m_Direction.x, m_Direction.y, 0.0f));
    const float u = AngleBetween(ahead, toOther);
    // The perpendicular to the right of the heading, flipped when the other unit is on the left,
    // so that it is pushed out on the side where it already stands.
    D3DXVECTOR3 side(ahead.y, -ahead.x, 0.0f);
    if (AngleBetween(side, toOther) > D3DX_PI / 2.0f)
        side = -side;

    // The other unit keeps its distance along the heading, a, and moves only sideways to e, so
    // that a and e together make 1.01 times the touching distance. With reach 2 and a = 1, e is
    // about 1.755 and the new distance 2.02.
    const float a = c * std::cos(u);
    const float reach = m_Radius + other->m_Radius;
    // Clamped: a unit farther ahead than touching needs no sideways offset.
    const float e = std::sqrt(std::max(0.0f, reach * reach * kPushClearance - a * a));
    D3DXVECTOR3 point = m_Position + a * ahead + e * side;
    point.z = m_Position.z;
    WalkSurface* surface = other->m_pSurface;
    if (other->m_PositionFromSurface && surface && surface->m_Valid)
        surface->GetSurfacePoint(&point, point.x, point.y);
    // Nothing of the other unit has been changed yet, so a refusal leaves it untouched and the
    // caller goes round it instead. This unit is tested too, and the extra clearance keeps it from
    // blocking the point.
    if (m_pManager && IsPlaceTaken(m_pManager->m_Units, point, other->m_Radius, other))
        return false;

    // The pushed unit gives up its destination and path progress, since its old path no longer
    // starts where it stands, and waits half a second on its own timer.
    other->m_Position = point;
    other->m_State = kMoving;
    other->m_WaitUntil = float(other->m_Timer.GetTime()) + 0.5f;
    other->m_Destination = CUnit::kNotSetVector;
    other->m_PathDistance = 0.0f;
    other->m_ResolveTime = 0.0f;
    other->ApplyTransform(point.z);
    return true;
}

void CUnit::StepAroundCollision(float step)
{
    if (m_CollidingUnits.empty())
        return;
    CUnit* other = m_CollidingUnits.front();
    // A unit already on its way round keeps its side, and this one passes on the same.
    const int side = other->m_State == kMoving ? ChooseAvoidSide(other) : other->m_AvoidSide;
    bool free = false;
    // The unit of lower priority lays out its arc with a zero step and waits 0.3 seconds, leaving
    // the other to move first.
    if (m_PriorityWhileResolving && other->m_Priority > m_Priority)
    {
        free = WalkAvoidArc(other, 0.0f, side);
        m_WaitUntil = float(m_Timer.GetTime()) + 0.3f;
    }
    else
    {
        free = WalkAvoidArc(other, step, side);
    }
    // Set even when the arc step was blocked; the collision animation then marks the blocked unit
    // until a later step is free.
    m_State = kResolve;
    if (m_CollisionAnimationActive && free)
        m_RestoreAnimationPending = true;
    m_CollisionAnimationActive = !free;
}

int CUnit::ChooseAvoidSide(CUnit* other)
{
    const D3DXVECTOR3 toOther = other->m_Position - m_Position;
    const D3DXVECTOR3 right(m_Direction.y, -m_Direction.x, 0.0f);
    // An angle over 90 degrees from the right-hand vector means the other unit is on the left.
    // Heading (0, 1) with the other at (-1, 3) gives kSideTwo; at (1, 3) it gives kSideOne. A
    // height difference does not change the choice, as the right-hand vector has no z.
    m_AvoidSide = AngleBetween(right, toOther) > D3DX_PI / 2.0f ? kSideTwo : kSideOne;
    return m_AvoidSide;
}

// Replaces the path with an arc centred on the other unit and tries one step along it. The arc
// stays in m_Path even when the step fails; only position, direction and path distance are settled
// by the result.
bool CUnit::WalkAvoidArc(CUnit* other, float step, int side)
{
    m_PathDistance = 0.0f;
    const D3DXVECTOR3 toOther = other->m_Position - m_Position;
    const float theta = AngleBetween(m_Direction, toOther);
    const float radius = kArcRadiusScale * D3DXVec3Length(&toOther);
    const D3DXVECTOR3 away = Normalized(m_Position - other->m_Position);
    // The angle at which this unit stands as seen from the other. The arcsine covers just the
    // right half, so the left half is mirrored: a direction of (-0.6, 0.8) gives 0.927, then
    // 2.214.
    float start = std::asin(away.y / std::sqrt(away.x * away.x + away.y * away.y));
    if (away.x < 0.0f)
        start = D3DX_PI - start;
    // Units with the same x and y divide zero by zero above.
    if (std::isnan(start))
        start = 0.0f;
    // With rand() running to 32767 this is 0.8 to 1.2, so units do not all walk the same arc. A
    // unit straight ahead gives about half a circle, 2.51 to 3.77 radians; one well to the side
    // gets the minimum of 0.5 before the spread.
    const float spread = float(std::rand()) * 1.2207405e-5f + 0.8f;
    const float span = spread * std::max(D3DX_PI - 2.0f * theta, 0.5f);

    m_Path.m_LineStart = m_Position;
    m_Path.m_ArcCentre = other->m_Position;
    m_Path.m_ArcRadius = radius;
    m_Path.m_ArcStartAngle = start;
    m_Path.m_ArcSpan = span;
    m_Path.m_ArcSense = side;
    m_Path.m_Kind = CPath::kArc;
    m_Path.m_Loop = false;
    // Half the time the whole arc takes: radius 10.1, span 3 and speed 5 give 3.03 seconds. A
    // standing unit gets 0 instead of a division by zero.
    m_ResolveTime = m_Speed > 0.0f ? radius * span / m_Speed * 0.5f : 0.0f;

    // Two units on one spot have no arc to walk: the step is not free.
    if (radius <= 0.0f)
        return false;
    const D3DXVECTOR3 position = m_Position;
    const D3DXVECTOR3 direction = m_Direction;
    m_PathDistance = step;
    D3DXVECTOR3 point = m_Position;
    if (m_Path.GetPositionAtDistance(&m_PathDistance, &point))
    {
        m_Position = point;
        m_Direction = m_Path.m_Direction;
        // The full radii count here, so this is stricter than DetectCollisions when radius factors
        // have shrunk.
        if (!m_pManager || !IsPlaceTaken(m_pManager->m_Units, m_Position, m_Radius, this))
            return true;
    }
    m_Position = position;
    m_Direction = direction;
    m_PathDistance = 0.0f;
    return false;
}

CUnit* CUnit::FindUnitToAvoid()
{
    if (!m_AvoidCollisions || !m_pManager)
        return nullptr;
    CUnit* nearest = nullptr;
    float nearestDistance = 0.0f;
    for (CUnit* unit : m_pManager->m_Units)
    {
        // Avoidance needs the switch on both units; one that has it off is left to the collision
        // step.
        if (unit == this || !CUnit::IsLive(unit) || !unit->m_AvoidCollisions ||
            !IsApproachingHeadOn(unit))
            continue;
        const float d = Distance3D(m_Position, unit->m_Position);
        if (!nearest || d < nearestDistance)
        {
            nearest = unit;
            nearestDistance = d;
        }
    }
    return nearest;
}

bool CUnit::IsApproachingHeadOn(CUnit* other)
{
    // AngleBetween reaches at most pi, so headings 165 degrees apart pass and headings 155 degrees
    // apart do not.
    if (std::fabs(AngleBetween(m_Direction, other->m_Direction) - D3DX_PI) > kHeadOnHeadings)
        return false;
    const D3DXVECTOR3 toOther = other->m_Position - m_Position;
    if (AngleBetween(m_Direction, Normalized(toOther)) > kHeadOnBearing)
        return false;
    return D3DXVec3Length(&toOther) <= 10.0f * m_Radius;
}

void CUnit::HeadOnCheck()
{
    CUnit* other = FindUnitToAvoid();
    if (!other)
        return;
    m_State = kAvoid;
    // The later-created unit chooses the side for both.
    if (m_Priority > other->m_Priority)
    {
        // Both units get the same side and turn in the same sense; as they face each other, that
        // carries them apart.
        ChooseAvoidSide(other);
        other->m_AvoidSide = m_AvoidSide;
    }
    m_AvoidUntil = float(m_Timer.GetTime()) + 3.0f;
}

void CUnit::AvoidStep()
{
    const float dt = m_Timer.GetElapsedTime();
    // The turn stops once no unit is head-on any more, and the unit then walks straight on until
    // the time or the distance limit ends the avoidance.
    if (FindUnitToAvoid())
    {
        const float turn = dt * m_RotationSpeed * (m_AvoidSide == kSideTwo ? -1.0f : 1.0f);
        D3DXMATRIX rotation;
        D3DXMatrixRotationZ(&rotation, turn);
        D3DXVECTOR3 turned;
        D3DXVec3TransformNormal(&turned, &m_Direction, &rotation);
        m_Direction = Normalized(turned);
    }

    // Saved after the turn, so a collision that takes the step back keeps the new heading.
    const float savedDistance = m_PathDistance;
    const D3DXVECTOR3 savedPosition = m_Position;
    const D3DXVECTOR3 savedDirection = m_Direction;
    const float step = dt * m_Speed;
    m_PathDistance += step;
    // The path is only looked at: the unit walks straight along its turned direction.
    D3DXVECTOR3 onPath = m_Position;
    m_Path.GetPositionAtDistance(&m_PathDistance, &onPath);
    m_Position += step * m_Direction;
    // Too far from the path to rejoin it: clearing the destination and the path distance drops the
    // old route.
    if (Distance3D(m_Position, onPath) > 3.0f * m_Radius)
    {
        m_Destination = CUnit::kNotSetVector;
        m_State = kMoving;
        m_PathDistance = 0.0f;
        m_AvoidUntil = 0.0f;
    }

    CollisionStep(step, savedDistance, savedPosition, savedDirection);

    // Tested after the collision step, so when the time is up kMoving replaces whatever state that
    // step set.
    if (m_AvoidUntil < float(m_Timer.GetTime()))
    {
        m_Destination = CUnit::kNotSetVector;
        m_AvoidUntil = 0.0f;
        m_PathDistance = 0.0f;
        m_State = kMoving;
    }
}

void CUnit::CrowdSlowDownStep()
{
    // With the other algorithm the overlap radius stays full and the crowd data is dropped unused.
    if (g_UseAltCollisionAlgorithm)
    {
        m_RadiusFactor = 1.0f;
        m_Crowded = false;
        m_Neighbours.clear();
        return;
    }
    const float dt = m_Timer.GetElapsedTime();
    const float now = float(m_Timer.GetTime());
    // Units that keep meeting shrink their overlap radius so that they can pass through each
    // other instead of locking.
    if (!m_Crowded && m_State != kResolve)
        m_RadiusFactor += dt * 0.25f;
    else
        m_RadiusFactor -= dt * 0.25f;
    // The timer holds a clock time, not a remaining duration. From a full factor it takes 3.6
    // seconds of crowding to fall below 0.1, and one more second before the slow-down can start.
    if (m_RadiusFactor >= 0.1f)
        m_SlowDownTimer = 0.0f;
    else if (m_SlowDownTimer < kTimeEpsilon)
        m_SlowDownTimer = now + 1.0f;
    m_RadiusFactor = std::min(std::max(m_RadiusFactor, 0.0f), 1.0f);

    if (m_SlowedUntil <= kTimeEpsilon && m_SlowDownTimer > kTimeEpsilon && now > m_SlowDownTimer)
    {
        m_SlowDownTimer = 0.0f;
        // If a neighbour is already slowed, this unit keeps its speed so that the two separate.
        // The timer was just cleared, so another second passes before the next try.
        const bool neighbourSlowed =
            std::any_of(m_Neighbours.begin(), m_Neighbours.end(),
                        [](const CUnit* unit) { return unit->m_SlowedDown; });
        if (!neighbourSlowed)
        {
            SlowDown(RandomFloat(0.5f, 0.75f));
            m_SlowedUntil = now + 3.0f;
        }
    }
    // The slow-down lasts at least three seconds and goes on for as long as the unit is still
    // crowded.
    if (m_SlowedUntil > kTimeEpsilon && now > m_SlowedUntil && !m_Crowded)
    {
        m_SlowedUntil = 0.0f;
        m_RadiusFactor = 1.0f;
        ResumeMovement();
    }
    m_Crowded = false;
    // The set holds plain pointers, so it is emptied here rather than carried into the next step.
    m_Neighbours.clear();
}

void CUnit::SlowDown(float factor)
{
    HoldSpeed(factor, m_SlowedDown);
}

// `hold` is one of the unit's own flags and tells who slowed it. A second hold is ignored
// entirely: speed 4 held at 0.5 becomes 2, and saving again would make ResumeMovement restore 2
// instead of 4.
void CUnit::HoldSpeed(float factor, bool& hold)
{
    // A held speed keeps the speed from before the hold, whichever hold came first.
    if (m_SlowedDown || m_PairHold || m_SteppingAside)
        return;
    m_SavedSpeed = m_Speed;
    hold = true;
    m_Speed *= factor;
}

// Ends the speed holds and the step-aside together, whichever of them was active.
void CUnit::ResumeMovement()
{
    if (m_SlowedDown || m_PairHold)
        m_Speed = m_SavedSpeed;
    if (m_SteppingAside)
    {
        // A failed rebuild must not leave the detour to be walked again from its start.
        if (!m_Path.BuildPath(m_Position, m_Destination))
            m_Destination = CUnit::kNotSetVector;
        m_State = kMoving;
        m_PathDistance = 0.0f;
    }
    m_SlowedDown = false;
    m_PairHold = false;
    m_SteppingAside = false;
}

void CUnit::StepAside(const D3DXVECTOR3& offset)
{
    if (m_SteppingAside)
        return;
    const D3DXVECTOR3 beside = m_Position + offset;
    // Sideways first, then forward along the heading: from (0, 0) with offset (1, 0) and heading
    // (0, 1) the points are (0, 0), (1, 0), (1, 1) and (1, 2). The destination is left alone
    // because ResumeMovement rebuilds the path to it.
    m_Path.BuildCustomPath({m_Position, beside, beside + m_Direction, beside + 2.0f * m_Direction});
    m_SteppingAside = true;
    m_State = kResolve;
    m_PathDistance = 0.0f;
    m_ResolveTime = 10.0f;
}
