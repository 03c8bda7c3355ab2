// The unit's walking: the speed model with its trapezoid profile, the matrix that places the
// figure with its height from the walk surface, and the path steps the scripts take once a
// frame -- along walk-surface routes, straight lines, round paths and the unit's own path --
// with the jumps along a path and the joining path onto a named custom path.
#include "Scripting/Unit.h"

#include "Graphics/DebugInfo.h"
#include "Scene/Object.h"
#include "Scripting/UnitManager.h"
#include "Scripting/UnitSwitches.h"
#include "Scripting/WalkSurface.h"
#include "Utils/Log.h"

#include <algorithm>
#include <cmath>

namespace
{
const float kEpsilon = 1.1920929e-7f;

// Which route a path step follows, and so how it is rebuilt.
enum class Route
{
    Surface,
    Line,
    Round,
};

bool BuildRoute(CUnit& unit, Route route)
{
    switch (route)
    {
    case Route::Surface:
        return unit.m_Path.BuildPath(unit.m_Position, unit.m_Destination);
    case Route::Line:
        return unit.m_Path.BuildLine(unit.m_Position, unit.m_Destination);
    case Route::Round:
    default:
        return unit.m_Path.BuildRoundPath(unit.m_Position, unit.m_RoundCenter, unit.m_RoundEnd);
    }
}

// A rebuild that failed leaves the route's target unset, so that the next call builds anew.
void ForgetRoundTarget(CUnit& unit, Route route)
{
    if (route != Route::Round)
        return;
    unit.m_RoundCenter = CUnit::kNotSetVector;
    unit.m_RoundEnd = CUnit::kNotSetVector;
}

// False while the unit waits (a push or a lower priority holds it).
bool WaitIsOver(CUnit& unit)
{
    if (unit.m_WaitUntil == 0.0f)
        return true;
    if (double(unit.m_WaitUntil) > unit.m_Timer.GetTime())
        return false;
    unit.m_WaitUntil = 0.0f;
    return true;
}

// The opening of the straight and the round steps: the speed of the frame, an Avoid state
// given up, and whether the wait is over.
bool BeginPlainStep(CUnit& unit)
{
    unit.UpdateSpeed();
    if (unit.m_State == CUnit::kAvoid)
        unit.m_State = CUnit::kMoving;
    return WaitIsOver(unit);
}

// Where a path step found the unit, put back by the collision step when the move overlaps
// another unit.
struct Placement
{
    float distance;
    D3DXVECTOR3 position;
    D3DXVECTOR3 direction;
};

Placement PlacementOf(const CUnit& unit)
{
    return Placement{unit.m_PathDistance, unit.m_Position, unit.m_Direction};
}

// The collision handling after a move of `step` from `before`.
void CollisionStep(CUnit& unit, float step, const Placement& before)
{
    unit.CollisionStep(step, before.distance, before.position, before.direction);
}

// Moves the unit one frame's distance on along its path; true when the path has ended there.
bool Advance(CUnit& unit, float* step)
{
    *step = unit.m_Timer.GetElapsedTime() * unit.m_Speed;
    unit.m_PathDistance += *step;
    D3DXVECTOR3 point = unit.m_Position;
    const bool onPath = unit.m_Path.GetPositionAtDistance(&unit.m_PathDistance, &point);
    unit.m_Position = point;
    unit.m_Direction = unit.m_Path.m_Direction;
    return !onPath;
}

// States Moving and Resolve of the path steps. `collisions`: the collision step runs (the
// pair pass of the alternative algorithm replaces it in walk-surface steps); `headOn`: the
// head-on check follows it.
void WalkOrResolve(CUnit& unit, Route route, bool collisions, bool headOn)
{
    const Placement before = PlacementOf(unit);
    float step = 0.0f;
    const bool ended = Advance(unit, &step);
    if (unit.m_State == CUnit::kMoving)
    {
        if (ended)
        {
            unit.m_Position = route == Route::Round ? unit.m_RoundEnd : unit.m_Destination;
            unit.m_OnPosition = true;
            unit.m_PathDistance = 0.0f;
        }
        if (!collisions)
            return;
        CollisionStep(unit, step, before);
        if (headOn)
            unit.HeadOnCheck();
        return;
    }

    // Resolve: an arc or a detour ended gives way to the route again.
    if (ended)
    {
        if (!BuildRoute(unit, route))
        {
            unit.m_State = CUnit::kMoving;
            unit.m_OnPosition = false;
            ForgetRoundTarget(unit, route);
        }
        unit.m_PathDistance = 0.0f;
        unit.m_ResolveTime = 0.0f;
    }
    if (!collisions)
        return;
    CollisionStep(unit, step, before);
    unit.m_ResolveTime -= unit.m_Timer.GetElapsedTime();
    if (unit.m_ResolveTime > 0.0f)
        return;
    const bool rebuilt = BuildRoute(unit, route);
    unit.m_State = CUnit::kMoving;
    unit.m_PathDistance = 0.0f;
    unit.m_ResolveTime = 0.0f;
    // The next call builds the route once more, from where the unit then stands.
    if (rebuilt)
        unit.m_Destination = CUnit::kNotSetVector;
    else
        ForgetRoundTarget(unit, route);
}

void DrawFailedBuild(CUnit& unit)
{
    unit.m_DebugStrings.push_back("___Debug_Error: Failed to build path");
    CDebugInfo& overlay = CDebugInfo::GetInstance();
    const D3DCOLOR red = D3DCOLOR_COLORVALUE(1.0f, 0.0f, 0.0f, 1.0f);
    unit.m_Path.DrawMarker(&overlay, unit.m_Position, red, 10.0f);
    unit.m_Path.DrawMarker(&overlay, unit.m_Destination, red, 10.0f);
    overlay.AddLine(unit.m_Position, unit.m_Destination, D3DXCOLOR(1.0f, 0.0f, 0.0f, 1.0f));
}
} // namespace

float CUnit::EvaluateProfile(const SpeedProfile& profile, float s, float length)
{
    // A ramp of no length is no ramp.
    const bool accelerates = profile.accelerationDist > 0.0f;
    const bool decelerates = profile.decelerationDist > 0.0f;
    const float rampA = accelerates ? profile.accelerationDist : 0.0f;
    const float rampD = decelerates ? profile.decelerationDist : 0.0f;
    float a = 0.0f, f = 0.0f;
    if (length > rampA + rampD)
    {
        a = rampA;
        f = rampD;
    }
    else if (rampA + rampD > 0.0f)
    {
        // Too short for both ramps: they meet where their shares of the length meet.
        a = rampA * length / (rampA + rampD);
        f = length - a;
    }
    float v = profile.maxSpeed;
    if (accelerates && s < a)
    {
        const float t = s / rampA;
        v = (1.0f - t) * profile.minSpeed + t * profile.maxSpeed;
    }
    // Where a short profile's ramps meet, the falling ramp takes over: the speed does not jump
    // to the top for that one point.
    if (!decelerates || f < length - s)
        return v;
    const float u = (length - s) / rampD;
    return (1.0f - u) * profile.minSpeed + u * profile.maxSpeed;
}

void CUnit::UpdateSpeed()
{
    m_CollisionDetected = false;
    if (!m_UseAcceleration)
        return;
    if (m_AccelerationType == kAutomaticAcceleration)
    {
        m_Speed = EvaluateProfile(m_SpeedProfile, m_PathDistance, m_Path.GetLength());
        return;
    }
    if (m_AccelerationType != kManualAcceleration || m_DestSpeed == m_Speed)
        return;
    const float range = m_SpeedProfile.maxSpeed - m_SpeedProfile.minSpeed;
    const float k = range * range * 0.5f * m_Timer.GetElapsedTime();
    if (m_DestSpeed < m_Speed)
    {
        const float ramp = m_SpeedProfile.decelerationDist;
        m_Speed = ramp > 0.0f ? std::max(m_Speed - std::fabs(k / ramp), m_DestSpeed) : m_DestSpeed;
        return;
    }
    const float ramp = m_SpeedProfile.accelerationDist;
    m_Speed = ramp > 0.0f ? std::min(m_Speed + std::fabs(k / ramp), m_DestSpeed) : m_DestSpeed;
}

void CUnit::ApplyTransform(float zBefore)
{
    if (m_PositionFromSurface && m_pSurface)
        m_pSurface->ProjectOnSurface(&m_Position, m_Position.x, m_Position.y);
    D3DXVECTOR3 direction = m_Direction;
    D3DXVec3Normalize(&m_Direction, &direction);
    const float shown = SmoothRotate(HeadingOf(m_Direction.x, m_Direction.y));
    if (m_PositionFromSurface)
    {
        // The figure climbs and drops no faster than zSpeed a second.
        float h = m_Position.z;
        const float limit = m_Timer.GetElapsedTime() * m_ZSpeed;
        if (h > zBefore && limit < h - zBefore)
            h = zBefore + limit;
        if (h < zBefore && limit < zBefore - h)
            h = zBefore - limit;
        m_Position.z = h;
    }
    PlaceFigure(shown);
}

void CUnit::PlaceFigure(float shownHeading)
{
    D3DXMATRIX user, heading, scaling, translation;
    D3DXMatrixRotationYawPitchRoll(&user, m_UserAngles[1], m_UserAngles[0], m_UserAngles[2]);
    D3DXMatrixRotationZ(&heading, shownHeading);
    D3DXMatrixScaling(&scaling, m_Scale, m_Scale, m_Scale);
    D3DXMatrixTranslation(&translation, m_Position.x, m_Position.y, m_Position.z);
    if (!m_pRootDummy)
        return;
    m_pRootDummy->local = scaling * user * heading * translation;
    if (m_pRootDummy->frozen)
        m_pRootDummy->ResetRecursive();
}

void CUnit::FollowPathStep(const D3DXVECTOR3& target)
{
    UpdateSpeed();
    if (!WaitIsOver(*this))
        return;
    const float zBefore = m_Position.z;
    CrowdSlowDownStep();

    if (std::fabs(target.x - m_Destination.x) > kEpsilon ||
        std::fabs(target.y - m_Destination.y) > kEpsilon)
    {
        m_Destination = target;
        m_OnPosition = false;
        if (BuildRoute(*this, Route::Surface))
        {
            m_PathDistance = 0.0f;
            m_State = kMoving;
            ApplyTransform(zBefore);
            return;
        }
        if (m_DebugOutput)
            DrawFailedBuild(*this);
        // No way there: the script's loop until OnPosition ends.
        m_OnPosition = true;
        m_Destination = CUnit::kNotSetVector;
        return;
    }
    if (m_State == kAvoid)
        AvoidStep();
    else
        WalkOrResolve(*this, Route::Surface, !g_UseAltCollisionAlgorithm, true);
    ApplyTransform(zBefore);
}

void CUnit::MoveToStep(const D3DXVECTOR3& target)
{
    if (m_Position.x == target.x && m_Position.y == target.y)
    {
        m_OnPosition = true;
        return;
    }
    if (!BeginPlainStep(*this))
        return;
    const float zBefore = m_Position.z;
    if (target.x != m_Destination.x || target.y != m_Destination.y)
    {
        m_Destination = target;
        m_OnPosition = false;
        if (!BuildRoute(*this, Route::Line))
        {
            m_Destination = CUnit::kNotSetVector;
            return;
        }
        m_PathDistance = 0.0f;
        m_State = kMoving;
        ApplyTransform(zBefore);
        return;
    }
    WalkOrResolve(*this, Route::Line, true, false);
    ApplyTransform(zBefore);
}

void CUnit::FollowRoundPathStep(const D3DXVECTOR3& centre, const D3DXVECTOR3& end)
{
    if (!BeginPlainStep(*this))
        return;
    const float zBefore = m_Position.z;
    if (centre != m_RoundCenter || end != m_RoundEnd)
    {
        m_RoundCenter = centre;
        m_RoundEnd = end;
        m_OnPosition = false;
        if (!BuildRoute(*this, Route::Round))
        {
            ForgetRoundTarget(*this, Route::Round);
            return;
        }
        // The distance walked so far is kept.
        m_State = kMoving;
        ApplyTransform(zBefore);
        return;
    }
    WalkOrResolve(*this, Route::Round, true, false);
    ApplyTransform(zBefore);
}

void CUnit::MoveStep()
{
    UpdateSpeed();
    const float zBefore = m_Position.z;
    m_State = kMoving;
    float distance = m_PathDistance + m_Timer.GetElapsedTime() * m_Speed;
    D3DXVECTOR3 point = m_Position;
    if (m_Path.GetPositionAtDistance(&distance, &point))
    {
        m_Position = point;
        m_Direction = m_Path.m_Direction;
        m_OnPosition = false;
    }
    else
        m_OnPosition = true;
    m_PathDistance = distance;
    ApplyTransform(zBefore);
}

bool CUnit::MoveToPathPosition(float distance)
{
    float wrapped = distance;
    D3DXVECTOR3 point = m_Position;
    if (!m_Path.GetPositionAtDistance(&wrapped, &point))
    {
        g_Log.Print("Warning unable to set new path position, failed to get position from path.\n");
        return false;
    }
    if (m_pManager && m_pManager->IsPositionOccupied(point, this))
    {
        g_Log.Print("Warning unable to set new path position, collisions detected.\n");
        return false;
    }
    m_PathDistance = wrapped;
    m_Position = point;
    m_Direction = m_Path.m_Direction;
    m_OnPosition = distance == m_Path.GetLength();
    if (m_PositionFromSurface && m_pSurface)
        m_pSurface->ProjectOnSurface(&m_Position, m_Position.x, m_Position.y);
    ApplyTransform(m_Position.z);
    return true;
}

// The point of the named path nearest to `from` among 31 samples over its length, and its
// distance; samples the path cannot give (the end of a path that does not loop) are passed
// over.
static bool NearestSample(CPath& path, const D3DXVECTOR3& from, float* at, D3DXVECTOR3* nearest)
{
    const float length = path.GetLength();
    bool found = false;
    float best = 0.0f;
    for (int i = 0; i <= 30; ++i)
    {
        float distance = float(i) * length * 0.033333335f;
        D3DXVECTOR3 point;
        if (!path.GetPositionAtDistance(&distance, &point))
        {
            g_Log.Print("Error at function CPath::BuildIntermediatePath, failed to get nearest "
                        "position on new path.\n");
            continue;
        }
        const D3DXVECTOR3 apart = point - from;
        const float gap = D3DXVec3Length(&apart);
        if (found && gap >= best)
            continue;
        found = true;
        best = gap;
        *at = distance;
        *nearest = point;
    }
    return found;
}

static bool JoinPath(CUnit& unit, CPath& named, float joinLength, float* joinAt)
{
    float own = unit.m_PathDistance;
    D3DXVECTOR3 start;
    if (!unit.m_Path.GetPositionAtDistance(&own, &start))
    {
        g_Log.Print("Error at function CPath::BuildIntermediatePath, failed to get initial "
                    "position on this path.\n");
        return false;
    }
    const D3DXVECTOR3 startDirection = unit.m_Path.m_Direction;
    float nearestAt = 0.0f;
    D3DXVECTOR3 nearest;
    if (!NearestSample(named, start, &nearestAt, &nearest))
        return false;
    if (joinLength == 0.0f)
    {
        unit.m_Path.BuildLine(start, nearest);
        *joinAt = 0.0f;
        return true;
    }
    CPath& path = unit.m_Path;
    path.Clear();
    path.m_Loop = false;
    path.m_Kind = CPath::kCurve;
    float joinDistance = nearestAt + joinLength;
    D3DXVECTOR3 join;
    if (!named.GetPositionAtDistance(&joinDistance, &join))
    {
        g_Log.Print("Error at function CPath::BuildIntermediatePath, failed to get additional "
                    "position on new path.\n");
        path.Clear();
        return false;
    }
    const D3DXVECTOR3 joinDirection = named.m_Direction;
    const float third = joinLength / 3.0f;
    path.m_Curve.AddPoint(start);
    path.m_Curve.AddPoint(start + third * startDirection);
    path.m_Curve.AddPoint(join - third * joinDirection);
    path.m_Curve.AddPoint(join);
    *joinAt = joinDistance;
    return true;
}

bool CUnit::BuildIntermediatePath(const std::string& pathName, float joinLength, float* joinAt)
{
    CPath* named = m_pManager ? m_pManager->GetCustomPath(pathName) : nullptr;
    if (!named)
    {
        g_Log.Print("Error at function CUnit::BuildIntermediatePath, no path with name %s.\n",
                    pathName.c_str());
        return false;
    }
    if (!JoinPath(*this, *named, joinLength, joinAt))
    {
        g_Log.Print("Error at function CUnit::BuildIntermediatePath failed to build path.\n");
        return false;
    }
    MoveToPathPosition(0.0f);
    return true;
}
