// CopperGlen: the props that move without a script -- the clock's hands, the lift barrier and
// the store doors, the rotors.
#include "city/CopperGlen.h"

#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Scripting/UnitController.h"
#include "Utils/Timer.h"
#include "Utils/Utils.h"

namespace
{
const char* const kBarrierName = "Lift_Barrier_01";
const char* const kStoreDoorName = "Store_slide_door_%02lu";
const char* const kRotationPattern = ".*rotor.*|.*(R|r)otation.*";
// The tuning gives degrees.
const float kDegrees = 0.017453294f;

// Hands of any kind of object, dummies too, in name order.
void AppendHands(const Scene& scene, const char* pattern, std::vector<CopperGlen::ClockHand>& to)
{
    // Hands are appended to what the list already holds, so a second call with the same list would
    // enter each hand twice.
    for (Object* object : scene.FindObjects(pattern, ObjectType::Object))
        to.push_back({object->local, object});
}
} // namespace

void CopperGlen::InitClockObjects()
{
    AppendHands(*m_pMainScene, "Clock_Arrow_hour.*", m_HourHands);
    AppendHands(*m_pMainScene, "Clock_Arrow_min.*", m_MinuteHands);
}

// Builds the barrier in every case and the store doors only when units are enabled and their
// manager exists. Each set is initialised, then bound to its tuning, then handed to m_Doors, which
// UpdateDoors steps in that order.
void CopperGlen::InitDoors()
{
    TuningControl& tuning = GetTuningControl();
    const void* owner = m_TuningLinks.Tag(tuning);
    auto barrier = std::make_unique<CarBarrier>(*m_pMainScene, kBarrierName);
    barrier->Init();
    barrier->BindTuning(tuning, std::string("AutomaticDoors.") + kBarrierName, owner);
    m_Doors.push_back(std::move(barrier));

    if (!m_UnitsEnabled || !m_pUnitController || !m_pUnitController->m_pManager)
        return;
    // Door sets are numbered from 1 without gaps: n = 1 gives "Store_slide_door_01", and if 03 is
    // absent the search ends there, even when a 04 exists.
    for (unsigned long n = 1;; ++n)
    {
        const std::string name = FormatString(kStoreDoorName, n);
        // The part ending in "_01" stands for the whole set; a set that has only "_02" ends the
        // loop too.
        if (!m_pMainScene->GetObject(name + "_01", ObjectType::GeomObject))
            break;
        auto doors = std::make_unique<AutomaticDoorsForUnits>(*m_pMainScene, name + "_[0-9]+",
                                                              m_pUnitController->m_pManager);
        doors->Init();
        doors->BindTuning(tuning, "AutomaticDoors." + name, owner);
        m_Doors.push_back(std::move(doors));
    }
}

void CopperGlen::UpdateDoors()
{
    for (const auto& doors : m_Doors)
        doors->Update();
}

void CopperGlen::InitRotationObjects()
{
    TuningControl& tuning = GetTuningControl();
    const void* owner = m_TuningLinks.Tag(tuning);
    for (GeomObject* object : m_pMainScene->FindGeomObjects(kRotationPattern))
    {
        // The link keeps the index, not a reference, because later push_backs may move the entries
        // in memory. Entries must therefore keep their places while the links live.
        const size_t index = m_RotationObjects.size();
        m_RotationObjects.push_back({object});
        // Objects with the same group name read the same three keys, yet each has its own link and
        // its own entry.
        const std::string keys = "RotationObjects." + RotationGroupName(object->name) + ".";
        tuning.AddParameterLink(
            keys + "speed", keys + "speedChangeFreq", keys + "speedMaxDelta",
            [this, index](float speed, float changeFrequency, float maxDelta)
            {
                RotationObject& rotation = m_RotationObjects[index];
                // A speed of 90 in the tuning is stored as about 1.571 radians.
                rotation.speed = speed * kDegrees;
                rotation.changeFrequency = changeFrequency * kDegrees;
                rotation.maxDelta = maxDelta * kDegrees;
            },
            owner);
    }
}

// Each object turns about its own Z axis through its own origin.
void CopperGlen::UpdateRotationObjects()
{
    const double t = GetTimer()->GetTime();
    const float dt = GetTimer()->GetElapsedTime();
    for (const RotationObject& rotation : m_RotationObjects)
    {
        D3DXMATRIX turn;
        D3DXMatrixRotationZ(&turn, RotationAngle(rotation, t, dt));
        Object* object = rotation.object;
        // With the turn on the left it acts before the object's own transform, so the position
        // stays put; the other order would swing the object round its parent's Z axis. The result
        // is stored back, so turns add up: 0.1 radians in each of two frames makes 0.2.
        const D3DXMATRIX local = turn * object->local;
        object->local = local;
        if (object->frozen)
            object->ResetRecursive();
    }
}
