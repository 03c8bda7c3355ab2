// AutomaticDoors: door groups that open by themselves -- the store doors that open for the
// pedestrians (AutomaticDoorsForUnits) and the lift barrier that rises for the cars
// (CarBarrier) -- each a four-state machine over its leaves' key-framed animation.
#pragma once

#include <d3dx9math.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

class GeomObject;
class Object;
class Scene;
class TuningControl;
class UnitManager;

enum class DoorState : int32_t
{
    Closed = 0,
    Opening = 1,
    Open = 2,
    Closing = 3,
};

// The leaves carry one animation: frames 0 to 19 open the door, 19 to 39 close it. The group
// only chooses which half to play and from where.
class AutomaticDoors
{
public:
    // The leaves: the scene's geometry objects whose whole name matches pattern, in name order.
    AutomaticDoors(const Scene& scene, const std::string& pattern);
    virtual ~AutomaticDoors() = default;
    AutomaticDoors(const AutomaticDoors&) = delete;
    AutomaticDoors& operator=(const AutomaticDoors&) = delete;

    // Sets the halves' frames and the first leaf's events at frames 18 and 38, once; every call
    // resets the speed.
    void Init();
    // prefix + ".AnimationSpeed", ".CheckRadius" (created with the current values when missing)
    // and ".DrawCheckSphere".
    void BindTuning(TuningControl& tuning, const std::string& prefix, const void* owner = nullptr);
    // Whether something that opens the door is within the check radius of the centre.
    virtual bool IsTriggered() = 0;
    // One frame: a change of direction plays the other half from the matching width.
    void Update();

    // A frame of the leaves' animation in whole milliseconds.
    static uint32_t FrameToMilliseconds(float frame);

    std::vector<GeomObject*> m_Leaves;
    D3DXVECTOR3 m_Center = D3DXVECTOR3(0, 0, 0);
    float m_CheckRadius = 2.0f;
    DoorState m_State = DoorState::Closed;
    uint32_t m_OpenStartFrame = 0;
    uint32_t m_OpenEndFrame = 0;
    uint32_t m_CloseStartFrame = 0;
    uint32_t m_CloseEndFrame = 0;
    float m_AnimationSpeed = 1.0f;
    bool m_DrawCheckSphere = false;

protected:
    // Strictly inside the check radius: the nearest of the items by their positions (empty items
    // skipped); a group without leaves has no centre and nothing is near it.
    template <class Items, class Position>
    bool IsAnyNear(const Items& items, const Position& position) const
    {
        if (m_Leaves.empty())
            return false;
        float nearest = FLT_MAX;
        for (const auto& item : items)
        {
            if (!item)
                continue;
            const D3DXVECTOR3 d = position(*item) - m_Center;
            nearest = std::min(nearest, D3DXVec3Length(&d));
        }
        return nearest < m_CheckRadius;
    }

private:
    void PlayHalf(uint32_t startFrame, uint32_t endFrame);
    static void OnOpened(void* user, Object* object, float time);
    static void OnClosed(void* user, Object* object, float time);
};

// Store doors: opened by the pedestrians of the unit manager.
class AutomaticDoorsForUnits : public AutomaticDoors
{
public:
    AutomaticDoorsForUnits(const Scene& scene, const std::string& pattern,
                           UnitManager* unitManager);
    bool IsTriggered() override;

    // Not owned.
    UnitManager* m_pUnitManager = nullptr;
};

// The lift barrier: raised by the front axles of the moving car clones (the parked clones'
// names carry "Static" and do not match).
class CarBarrier : public AutomaticDoors
{
public:
    CarBarrier(const Scene& scene, const std::string& pattern);
    bool IsTriggered() override;

    // The scene's objects; not owned.
    std::vector<GeomObject*> m_CarParts;
};
