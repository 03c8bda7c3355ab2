// AutomaticDoors: the door groups' leaves and centre, their tuning, the halves they play and
// what opens them.
#include "city/AutomaticDoors.h"

#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Scripting/Unit.h"
#include "Scripting/UnitManager.h"
#include "Utils/TuningControl.h"

#include <algorithm>

namespace
{
// The leaves' animation runs at the pack's 30 frames a second.
const float kFrameLength = Object::kPackFrameTime;
const uint32_t kOpenStart = 0, kOpenEnd = 19, kCloseStart = 19, kCloseEnd = 39;
// The events lie just before frames 18 and 38, so that a half that ends there passes them.
const float kEventLead = 1.1920929e-7f;
const float kOpenedFrame = 18, kClosedFrame = 38;

// Where a frame's millisecond lies in the leaves' key time.
float FrameToSeconds(uint32_t frame)
{
    return static_cast<float>(AutomaticDoors::FrameToMilliseconds(static_cast<float>(frame)) *
                              0.001);
}

D3DXVECTOR3 WorldPosition(const GeomObject& object)
{
    const float* p = object.GetWorldPosition();
    return D3DXVECTOR3(p[0], p[1], p[2]);
}
} // namespace

// ---- AutomaticDoors ---------------------------------------------------------------------

AutomaticDoors::AutomaticDoors(const Scene& scene, const std::string& pattern)
    : m_Leaves(scene.FindGeomObjects(pattern))
{
    if (m_Leaves.empty())
        return;
    D3DXVECTOR3 sum(0, 0, 0);
    for (const GeomObject* leaf : m_Leaves)
        sum += WorldPosition(*leaf);
    m_Center = sum / static_cast<float>(m_Leaves.size());
}

uint32_t AutomaticDoors::FrameToMilliseconds(float frame)
{
    return static_cast<uint32_t>(frame * 1000.0f * kFrameLength);
}

void AutomaticDoors::Init()
{
    if (!m_Leaves.empty() && m_CloseStartFrame == m_OpenStartFrame)
    {
        GeomObject* first = m_Leaves.front();
        first->AddAnimationEvent(kOpenedFrame * kFrameLength - kEventLead, &OnOpened, this);
        first->AddAnimationEvent(kClosedFrame * kFrameLength - kEventLead, &OnClosed, this);
        m_OpenStartFrame = kOpenStart;
        m_OpenEndFrame = kOpenEnd;
        m_CloseStartFrame = kCloseStart;
        m_CloseEndFrame = kCloseEnd;
    }
    m_AnimationSpeed = 1.0f;
}

void AutomaticDoors::BindTuning(TuningControl& tuning, const std::string& prefix, const void* owner)
{
    const std::string speed = prefix + ".AnimationSpeed", radius = prefix + ".CheckRadius";
    tuning.GetValue(speed, m_AnimationSpeed);
    tuning.AddParameterLink(
        speed, [this](float value) { m_AnimationSpeed = value; }, owner);
    tuning.GetValue(radius, m_CheckRadius);
    tuning.AddParameterLink(
        radius, [this](float value) { m_CheckRadius = value; }, owner);
    tuning.AddParameterLink(
        prefix + ".DrawCheckSphere", [this](float value) { m_DrawCheckSphere = value > 0.1f; },
        owner);
}

void AutomaticDoors::Update()
{
    const bool triggered = IsTriggered();
    if (triggered && m_State != DoorState::Opening && m_State != DoorState::Open)
    {
        if (m_Leaves.empty())
        {
            m_State = DoorState::Open;
            return;
        }
        m_State = DoorState::Opening;
        PlayHalf(m_OpenStartFrame, m_OpenEndFrame);
    }
    else if (!triggered && m_State != DoorState::Closed && m_State != DoorState::Closing)
    {
        if (m_Leaves.empty())
        {
            m_State = DoorState::Closed;
            return;
        }
        m_State = DoorState::Closing;
        PlayHalf(m_CloseStartFrame, m_CloseEndFrame);
    }
}

// A reversal resumes at the width the door shows: q, how far the leaves are through the other
// half, starts this half q of the way back from its end. A half that began part-way through (a
// second reversal) counts from the half's own first frame, so the door never jumps.
void AutomaticDoors::PlayHalf(uint32_t startFrame, uint32_t endFrame)
{
    GeomObject* first = m_Leaves.front();
    float q = 1;
    if (first->IsMatrixAnimationStarted(true))
    {
        const bool opening = startFrame == m_OpenStartFrame;
        const float otherStart = FrameToSeconds(opening ? m_CloseStartFrame : m_OpenStartFrame);
        const float otherEnd = FrameToSeconds(opening ? m_CloseEndFrame : m_OpenEndFrame);
        const float now =
            first->passStart + first->GetMatrixAnimationProgress() * first->passLength;
        q = otherEnd > otherStart
                ? std::clamp((now - otherStart) / (otherEnd - otherStart), 0.0f, 1.0f)
                : first->GetMatrixAnimationProgress();
    }
    const float from = q * static_cast<float>(startFrame) + (1 - q) * static_cast<float>(endFrame);
    const uint32_t start = FrameToMilliseconds(from);
    const uint32_t end = FrameToMilliseconds(static_cast<float>(endFrame));
    for (GeomObject* leaf : m_Leaves)
        leaf->StartMatrixAnimation(start, end, 0, m_AnimationSpeed, 1, true, false);
}

void AutomaticDoors::OnOpened(void* user, Object*, float)
{
    static_cast<AutomaticDoors*>(user)->m_State = DoorState::Open;
}

void AutomaticDoors::OnClosed(void* user, Object*, float)
{
    static_cast<AutomaticDoors*>(user)->m_State = DoorState::Closed;
}

// ---- AutomaticDoorsForUnits ---------------------------------------------------------------

AutomaticDoorsForUnits::AutomaticDoorsForUnits(const Scene& scene, const std::string& pattern,
                                               UnitManager* unitManager)
    : AutomaticDoors(scene, pattern), m_pUnitManager(unitManager)
{
}

bool AutomaticDoorsForUnits::IsTriggered()
{
    if (!m_pUnitManager)
        return false;
    return IsAnyNear(m_pUnitManager->m_Units, [](const CUnit& unit) { return unit.m_Position; });
}

// ---- CarBarrier ---------------------------------------------------------------------------

CarBarrier::CarBarrier(const Scene& scene, const std::string& pattern)
    : AutomaticDoors(scene, pattern), m_CarParts(scene.FindGeomObjects(".*_FA_CarClone_.*"))
{
}

bool CarBarrier::IsTriggered()
{
    return IsAnyNear(m_CarParts, WorldPosition);
}
