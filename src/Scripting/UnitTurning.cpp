// The unit's turning: the heading the figure shows, turned a step a frame towards its target
// at a fixed speed or along the rotation profile, and the turning steps the scripts take to
// face a point or the start of a path.
#include "Scripting/Unit.h"

#include <cmath>

namespace
{
const float kTwoPi = 2.0f * D3DX_PI;

float Reduced(float angle)
{
    if (angle > kTwoPi)
        angle -= kTwoPi;
    if (angle < 0.0f)
        angle += kTwoPi;
    return angle;
}

// One step from `angle` towards `target`, the short way round, never past the target.
float StepTowards(float angle, float target, float step)
{
    if (angle > target)
    {
        if (angle - target >= D3DX_PI)
            return angle + step;
        return std::fmax(angle - step, target);
    }
    if (angle < target)
    {
        if (target - angle >= D3DX_PI)
            return angle - step;
        return std::fmin(angle + step, target);
    }
    return angle;
}

D3DXVECTOR3 FlatNormalized(float x, float y)
{
    D3DXVECTOR3 flat(x, y, 0.0f), out;
    D3DXVec3Normalize(&out, &flat);
    return out;
}

bool IsSet(const D3DXVECTOR3& v)
{
    return v.x != CUnit::kNotSet || v.y != CUnit::kNotSet || v.z != CUnit::kNotSet;
}
} // namespace

float CUnit::SmoothRotate(float target)
{
    if (!m_SmoothRotation)
    {
        m_Angle = target;
        return target;
    }
    float speed = m_RotationSpeed;
    if (m_UseAcceleration && m_UseRotAcceleration)
    {
        // Turning follows walking: slow when slow, fast when fast.
        const float range = m_SpeedProfile.maxSpeed - m_SpeedProfile.minSpeed;
        const float t = range == 0.0f ? 1.0f : (m_Speed - m_SpeedProfile.minSpeed) / range;
        speed = (1.0f - t) * m_RotationProfile.minSpeed + t * m_RotationProfile.maxSpeed;
    }
    if (m_Angle == kNotSet)
        m_Angle = target;
    m_Angle = Reduced(m_Angle);
    target = Reduced(target);
    const float step = m_Timer.GetElapsedTime() * speed;
    const float d = std::fabs(target - m_Angle);
    if (d <= step || kTwoPi - d <= step)
        m_Angle = target;
    else
        m_Angle = StepTowards(m_Angle, target, step);
    return m_Angle;
}

float CUnit::RotateWithAcceleration(float target)
{
    if (!m_UseRotAcceleration)
        return SmoothRotate(target);
    if (m_Angle == kNotSet)
        m_Angle = target;
    m_Angle = Reduced(m_Angle);
    target = Reduced(target);
    const float dt = m_Timer.GetElapsedTime();
    if (std::fabs(target - m_Angle) <= dt * m_RotationSpeed)
    {
        m_Angle = target;
        return target;
    }
    // The profile runs over the whole turn from the heading it started at: L its length, s how
    // far along it the shown heading stands.
    const float start = HeadingOf(m_TurnStartDirection.x, m_TurnStartDirection.y);
    float length = 0.0f, s = 0.0f;
    if (start > target)
    {
        if (start - target < D3DX_PI)
        {
            length = start - target;
            s = m_Angle - target;
        }
        else
        {
            length = kTwoPi - (start - target);
            s = Reduced(m_Angle - start);
        }
    }
    else if (target - start < D3DX_PI)
    {
        length = target - start;
        s = m_Angle - start;
    }
    else
    {
        length = kTwoPi - (target - start);
        s = Reduced(m_Angle - target);
    }
    const float speed = std::fabs(EvaluateProfile(m_RotationProfile, s, length));
    m_Angle = StepTowards(m_Angle, target, dt * speed);
    return m_Angle;
}

// The turn towards the heading of `direction`, already set; true once it is complete.
static bool TurnToDirection(CUnit& unit)
{
    const float target = CUnit::HeadingOf(unit.m_Direction.x, unit.m_Direction.y);
    const float shown = unit.RotateWithAcceleration(target);
    const bool done = shown == target;
    if (done)
        unit.m_TurnStartDirection = D3DXVECTOR3(CUnit::kNotSet, CUnit::kNotSet, CUnit::kNotSet);
    unit.PlaceFigure(shown);
    return done;
}

static void RememberTurnStart(CUnit& unit)
{
    if (!IsSet(unit.m_TurnStartDirection))
        unit.m_TurnStartDirection = FlatNormalized(unit.m_Direction.x, unit.m_Direction.y);
}

bool CUnit::TurnTowards(const D3DXVECTOR3& point)
{
    if (m_Position == point)
        return true;
    RememberTurnStart(*this);
    m_Direction = FlatNormalized(point.x - m_Position.x, point.y - m_Position.y);
    return TurnToDirection(*this);
}

bool CUnit::TurnToPathDirectionStep(const D3DXVECTOR3& target)
{
    if (target.x != m_Destination.x || target.y != m_Destination.y)
    {
        m_Destination = target;
        m_OnPosition = false;
        if (!m_Path.BuildPath(m_Position, m_Destination))
        {
            m_Destination = kNotSetVector;
            return true;
        }
        m_State = kMoving;
    }
    RememberTurnStart(*this);
    float ahead = 1.0f;
    D3DXVECTOR3 point;
    if (m_Path.GetPositionAtDistance(&ahead, &point))
        m_Direction = FlatNormalized(m_Path.m_Direction.x, m_Path.m_Direction.y);
    return TurnToDirection(*this);
}

void CUnit::TurnAtOnce(const D3DXVECTOR3& point)
{
    if (m_Position == point)
        return;
    m_Direction = FlatNormalized(point.x - m_Position.x, point.y - m_Position.y);
    m_Angle = HeadingOf(m_Direction.x, m_Direction.y);
    PlaceFigure(m_Angle);
}
