// The head-rotation modifiers: every few seconds a head turns towards something -- a random
// direction, a listed target object or the city's camera --, holds, turns back and rests.
#pragma once

#include "Scene/ObjectModifier.h"
#include "Utils/RandomSelector.h"
#include "Utils/Timer.h"
#include "Utils/TuningControl.h"

#include <d3dx9math.h>

#include <string>

class Object;

// Whether point lies from minDistance to maxDistance away from eye and at most angle degrees off
// direction, a unit vector.
bool InViewCone(const D3DXVECTOR3& point, const D3DXVECTOR3& eye, const D3DXVECTOR3& direction,
                float angle, float minDistance, float maxDistance);

// Looks in random directions within the angle limits. The view object's world axes are the
// head's axes: x looks forward; with a view object z is the yaw axis and y the pitch axis,
// without one the modified object's own axes serve, y for the yaw and z for the pitch.
class HeadRotationModifier : public ObjectModifier
{
public:
    // The view object is not owned; null means the modified object itself.
    explicit HeadRotationModifier(Object* viewObject = nullptr);

    // Eases the head towards the present look, after the matrix animation placed the object.
    void Apply(Object* object) override;
    // Picks the next thing to look at and sets the cycle clock to the look time.
    virtual void ChooseTarget(Object* view);
    // The world point looked at.
    virtual D3DXVECTOR3 GetTargetPoint();
    virtual ~HeadRotationModifier() = default;
    // Creates the parameters under prefix that are missing (holding the present values) and
    // links them to the settings. The links write into this modifier, so they go with it.
    virtual void RegisterTuning(TuningControl* tuning, const std::string& prefix);

protected:
    // The look time drawn from its range, on the cycle clock.
    void StartLook();
    void DrawRestInterval();
    // The rotation that turns the forward axis towards the target point, and whether the look
    // must end because the target left the angle limits.
    D3DXQUATERNION ComputeLookRotation(Object* view, bool* stop);
    D3DXVECTOR3 YawAxis(Object* view) const;
    D3DXVECTOR3 PitchAxis(Object* view) const;

    Object* m_pViewObject;
    D3DXVECTOR3 m_LookPoint{0, 0, 0};
    D3DXQUATERNION m_Rotation{0, 0, 0, 1};
    float m_fMinLookTime = 3;
    float m_fMaxLookTime = 5;
    float m_fNextTargetIntervalMin = 1;
    float m_fNextTargetIntervalMax = 3;
    float m_fRestInterval = 0;
    // The cycle clock was above 0 at the last update.
    bool m_bLooking = false;
    // Runs backwards: above 0 the head looks, from 0 to minus the rest interval it rests, below
    // that the next target is chosen.
    CLocalTimer m_CycleClock;
    float m_fRotationSpeedFactor = 0.02f; // slerp fraction per update
    float m_fVertAngleLimit = 60;         // degrees
    float m_fHorizAngleLimit = 80;        // degrees
    bool m_bYawAboutZ;
    // Kept from the tuning; nothing draws from it.
    bool m_bDrawDebugInfo = false;
    // The tag of the links RegisterTuning makes: they go with the modifier.
    TuningLinkOwner m_TuningLinks;
};

// The candidates of one target group, chosen least-used first and not twice in a row while
// another is there.
typedef CRandomSelector<Object*> LookTargetGroup;

// Looks at visible objects of three target groups before it falls back to a random direction:
// group 0 first, then (with the low-priority probability) group 2, then group 1.
class TargetedHeadRotationModifier : public HeadRotationModifier
{
public:
    static constexpr int kTargetGroupCount = 3;

    using HeadRotationModifier::HeadRotationModifier;

    void ChooseTarget(Object* view) override;
    // The present target's world position, else the look point.
    D3DXVECTOR3 GetTargetPoint() override;
    void RegisterTuning(TuningControl* tuning, const std::string& prefix) override;

    // A visible candidate of the group within the view cone, in ten attempts at most; null when
    // none was found.
    Object* FindTarget(Object* view, int group);
    LookTargetGroup& GetTargetGroup(int group) { return m_TargetGroups[group]; }

protected:
    // The target search of ChooseTarget; false when it fell back to the random direction, which
    // has set the cycle clock itself.
    bool ChooseTargetObject(Object* view);

    LookTargetGroup m_TargetGroups[kTargetGroupCount];
    Object* m_pTarget = nullptr;
    float m_fTargetAngleLimit = 60; // degrees
    float m_fTargetMinDistance = 2;
    float m_fTargetMaxDistance = 20;
    // The chance of preferring group 1 over group 2: 1 - LowPriorityGroupProbability.
    float m_fGroupPreference = 0.7f;
};

// Now and then looks at the city's camera (SetCityCamera) when it is near and in sight.
class CameraAwareTargetedHeadRotationModifier : public TargetedHeadRotationModifier
{
public:
    using TargetedHeadRotationModifier::TargetedHeadRotationModifier;

    void ChooseTarget(Object* view) override;
    // The camera's world position while it is tracked and a camera exists.
    D3DXVECTOR3 GetTargetPoint() override;
    void RegisterTuning(TuningControl* tuning, const std::string& prefix) override;

protected:
    // While tracking, the present target stays as it was but is not looked at.
    bool m_bTrackingCamera = false;
    float m_fCameraMinDistance = 1;
    float m_fCameraMaxDistance = 20;
    float m_fCameraTrackingProbability = 0.2f;
};

// The camera the city scene selected for its frame, read by the camera-aware heads; null until
// the city's first frame.
void SetCityCamera(Object* camera);
