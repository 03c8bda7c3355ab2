// CUnit: one scripted pedestrian -- its root dummy and figure in the scene, the path it follows,
// its speed and heading, its animations and coroutines, its collision state -- and the script
// class "Unit" through which its coroutines drive it.
#pragma once

#include "Scene/AnimationController.h"
#include "Scripting/Path.h"
#include "Scripting/ScriptBinding.h"
#include "Utils/Timer.h"

#include <d3dx9math.h>

#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class GeomObject;
class Object;
class Scene;
class UnitManager;
class WalkSurface;

class CUnit : public ScriptBound
{
public:
    // Marks a vector or a time as not set.
    static constexpr float kNotSet = 3.4028235e38f;
    static const D3DXVECTOR3 kNotSetVector;

    // Collision states.
    static const int kMoving = 1;
    static const int kResolve = 2;
    static const int kAvoid = 3;

    // Sides on which to pass another unit.
    static const int kSideOne = 1;
    static const int kSideTwo = 2;

    static const int kAutomaticAcceleration = 1;
    static const int kManualAcceleration = 2;

    // One of the unit's Lua coroutines: the global that holds it and a registry reference.
    struct Coroutine
    {
        std::string globalName;
        int ref = -1;
    };

    // The same shape serves the walking speed and the turning speed.
    struct SpeedProfile
    {
        float maxSpeed;
        float minSpeed;
        float accelerationDist;
        float decelerationDist;
    };

    struct SpeedDependentAnimation
    {
        AnimationRecord* animation = nullptr;
        float baseSpeed = 0.0f;
    };

    struct SetAnimationSpeeds
    {
        float startSpeed = 0.0f;
        float endSpeed = 0.0f;
    };

    static const char* const kScriptClassName;
    static const ScriptMethod<CUnit> kScriptMethods[];
    static CUnit* CreateForScript(lua_State* state);
    static void Register(lua_State* state) { ScriptClass<CUnit>::Register(state); }

    CUnit();
    // Hides the figure and leaves the manager's list.
    ~CUnit();

    // The heading of a direction in the x-y plane; pi/2 for a zero direction.
    static float HeadingOf(float dx, float dy);

    // Radius and culling box from the mesh object's bounds.
    void SetGeometry(GeomObject* geometry);
    void BuildBoundingBox();
    void CopySettingsFrom(const CUnit& from);
    // Sets the root dummy's visible flag and shows or hides the mesh objects below it.
    void ShowFigure(bool on);
    void Hide();
    // Placement tests of the script methods: another unit overlaps the position; the position
    // may be stood on (off the surface only close to one of its nodes).
    bool IsOccupied(const D3DXVECTOR3& position) const;
    bool PassesSurfaceTest(const D3DXVECTOR3& position);
    // Up to five random surface nodes that no unit overlaps and the surface takes.
    bool FindRandomSurfacePosition(D3DXVECTOR3* out);

    // Coroutines, the frame's update, the animation set, culling and debug drawing.
    bool CreateCoroutine(lua_State* state, const std::string& functionName);
    bool AddCoroutine(lua_State* state, const std::string& functionName);
    void Update(lua_State* state);
    void UpdateAnimationSet();
    // The set's next entry, or an empty name when the set is empty.
    std::string NextSetAnimation();
    bool IsInFrustum();
    void EnableFrustumCulling(bool on);
    void DrawDebugInfo();

    // Movement and turning.
    void ApplyTransform(float zBefore);
    // The root dummy's matrix from the scale, the user angles, the heading shown and the
    // position.
    void PlaceFigure(float shownHeading);
    void UpdateSpeed();
    static float EvaluateProfile(const SpeedProfile& profile, float s, float length);
    // Each returns the heading the figure shows after this frame's turn.
    float SmoothRotate(float target);
    float RotateWithAcceleration(float target);
    void FollowPathStep(const D3DXVECTOR3& target);
    void MoveToStep(const D3DXVECTOR3& target);
    void FollowRoundPathStep(const D3DXVECTOR3& centre, const D3DXVECTOR3& end);
    void MoveStep();
    bool TurnTowards(const D3DXVECTOR3& point);
    bool TurnToPathDirectionStep(const D3DXVECTOR3& target);
    void TurnAtOnce(const D3DXVECTOR3& point);
    bool MoveToPathPosition(float distance);
    bool BuildIntermediatePath(const std::string& pathName, float joinLength, float* joinAt);

    // Collisions, avoidance and priorities; `step` is the frame's distance along the path.
    bool DetectCollisions();
    // Runs after a path step has moved the unit, with the distance, position and direction it
    // had before the move: an overlap that pushing does not clear puts them back and steps
    // around.
    void CollisionStep(float step, float savedDistance, const D3DXVECTOR3& savedPosition,
                       const D3DXVECTOR3& savedDirection);
    bool PushFromPath(CUnit* other);
    void StepAroundCollision(float step);
    int ChooseAvoidSide(CUnit* other);
    bool WalkAvoidArc(CUnit* other, float step, int side);
    CUnit* FindUnitToAvoid();
    bool IsApproachingHeadOn(CUnit* other);
    // FollowPath's turn to Avoid in state Moving, and its step in state Avoid.
    void HeadOnCheck();
    void AvoidStep();
    void CrowdSlowDownStep();
    void SlowDown(float factor);
    // Saves the speed and scales it under the given hold flag (the crowd's or the pair pass's),
    // unless some hold is in force already.
    void HoldSpeed(float factor, bool& hold);
    void ResumeMovement();
    void StepAside(const D3DXVECTOR3& offset);
    // A unit of the list that the collision handling looks at: deleted ones wait to be freed.
    static bool IsLive(const CUnit* unit) { return unit && !unit->m_Deleted; }
    // Leaves every list of this unit that names the other one.
    void Forget(CUnit* other);

    // Script methods: each reads its arguments from the top of the stack down and returns its
    // result count.
    int SetPosition(lua_State* state);
    int ForceSetPosition(lua_State* state);
    int SetRandomPosition(lua_State* state);
    int GetPosition(lua_State* state);
    int GetDirection(lua_State* state);
    int GetName(lua_State* state);
    int AddSkeletalAnimation(lua_State* state);
    int AddMeshAnimation(lua_State* state);
    int AddMatrixAnimation(lua_State* state);
    int StartUnblockedAnimation(lua_State* state);
    int StartUnblockedAnimationBlending(lua_State* state);
    int GetAnimationLength(lua_State* state);
    int StopAnimation(lua_State* state);
    int IsAnimationStarted(lua_State* state);
    int BuildPath(lua_State* state);
    int FollowPath(lua_State* state);
    int FollowRoundPath(lua_State* state);
    int FollowRoundPathPos(lua_State* state);
    int MoveTo(lua_State* state);
    int Move(lua_State* state);
    int OnPosition(lua_State* state);
    int TurnToObject(lua_State* state);
    int TurnToUnit(lua_State* state);
    int TurnToPosition(lua_State* state);
    int TurnToPositionAtOnce(lua_State* state);
    int TurnToPathDirection(lua_State* state);
    int GetDistanceToUnit(lua_State* state);
    int GetDistanceToObject(lua_State* state);
    int Link(lua_State* state);
    int Unlink(lua_State* state);
    int SetSpeed(lua_State* state);
    int GetSpeed(lua_State* state);
    int SetUseSmoothRotation(lua_State* state);
    int SetRotationSpeed(lua_State* state);
    int GetRotationSpeed(lua_State* state);
    int SetZPosChangeSpeed(lua_State* state);
    int GetZPosChangeSpeed(lua_State* state);
    int GetRadius(lua_State* state);
    int SetRadius(lua_State* state);
    int SetGetPositionFromSurface(lua_State* state);
    int SetAllowPriorityWhileResolving(lua_State* state);
    int SetAnimationSpeed(lua_State* state);
    int OutputDebugInfo(lua_State* state);
    int AddDebugString(lua_State* state);
    int AllowAvoidingCollisions(lua_State* state);
    int SetVisible(lua_State* state);
    int SetMaxSpeed(lua_State* state);
    int SetMinSpeed(lua_State* state);
    int SetAccelerationDist(lua_State* state);
    int SetDecelerationDist(lua_State* state);
    int SetUseAcceleration(lua_State* state);
    int SetAccelerationType(lua_State* state);
    int SetDestSpeed(lua_State* state);
    int SetMaxRotSpeed(lua_State* state);
    int SetMinRotSpeed(lua_State* state);
    int SetRotAccelerationDist(lua_State* state);
    int SetRotDecelerationDist(lua_State* state);
    int SetUseRotAcceleration(lua_State* state);
    int IsValidSurfacePosition(lua_State* state);
    int PushLowerPriorityFromPath(lua_State* state);
    int SetUsageFrustumCulling(lua_State* state);
    int LyingInFrustum(lua_State* state);
    int SetBoundingBoxScale(lua_State* state);
    int GetRandomSurfacePosition(lua_State* state);
    int GetRandomSurfacePositionEx(lua_State* state);
    int GetPathLength(lua_State* state);
    int GetPositionOnPath(lua_State* state);
    int SetPositionOnPath(lua_State* state);
    int SetCustomPath(lua_State* state);
    int SetPathLoop(lua_State* state);
    int BuildIntermediatePath(lua_State* state);
    int AddSpeedDependentAnimation(lua_State* state);
    int GetNearestUnit(lua_State* state);
    int IsInFOV(lua_State* state);
    int SetFOV(lua_State* state);
    int GetGeomObjectName(lua_State* state);
    int GetRootDummyName(lua_State* state);
    int SetVariable(lua_State* state);
    int GetVariable(lua_State* state);
    int SetCollisionExternalAnimation(lua_State* state);
    int EnableCollisionExtarnalAnimation(lua_State* state);
    int GetRandomSurfacePositionCollection(lua_State* state);
    int SetUseSmoothPath(lua_State* state);
    int SetScale(lua_State* state);
    int GetScale(lua_State* state);
    int SetUseAnimationSet(lua_State* state);
    int AddAnimationToSet(lua_State* state);
    int ClearAnimationSet(lua_State* state);
    int AddSetAnimationParameters(lua_State* state);
    int GetAnimationSpeed(lua_State* state);
    int SetAnimationSetLoop(lua_State* state);
    int GetNumAnimationsInSet(lua_State* state);
    int GetNumAnimationsInSetName(lua_State* state);
    int GetCurrentSetAnimation(lua_State* state);
    int AddCoroutine(lua_State* state);
    int GetUnitState(lua_State* state);
    int WasCollisionDetected(lua_State* state);
    int SetUserAngles(lua_State* state);
    int SetUserAngleX(lua_State* state);
    int SetUserAngleY(lua_State* state);
    int SetUserAngleZ(lua_State* state);
    int TurnByAngle(lua_State* state);
    int SetPositionFromObject(lua_State* state);
    // SetUserAngleX, Y and Z: axis 0, 1 or 2.
    int SetUserAngle(lua_State* state, int axis);

    std::string m_Name;
    // Not owned. The root dummy is whatever object the scene holds under the dummy's name; its
    // visible flag is the one of a GeomObject when it is one.
    Object* m_pRootDummy = nullptr;
    GeomObject* m_pGeometry = nullptr;
    Scene* m_pScene = nullptr;
    std::unique_ptr<AnimationController> m_pAnimations;
    // Not owned.
    UnitManager* m_pManager = nullptr;
    WalkSurface* m_pSurface = nullptr;
    float m_Radius = 0.0f;
    CPath m_Path;
    float m_Speed = 10.0f;
    float m_PathDistance = 0.0f;
    int32_t m_Priority = 0;
    float m_ResolveTime = 0.0f;
    D3DXVECTOR3 m_Position{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 m_Destination{kNotSet, kNotSet, kNotSet};
    D3DXVECTOR3 m_Direction{0.0f, 1.0f, 0.0f};
    CLocalTimer m_Timer;
    std::vector<Coroutine> m_Coroutines;
    float m_WaitUntil = 0.0f;
    bool m_OnPosition = true;
    bool m_SmoothRotation = true;
    float m_Angle = kNotSet;
    float m_RotationSpeed = D3DX_PI / 2.0f;
    float m_ZSpeed = 0.0f;
    int32_t m_State = kMoving;
    int32_t m_AvoidSide = kSideOne;
    std::vector<CUnit*> m_CollidingUnits;
    bool m_PositionFromSurface = true;
    bool m_PriorityWhileResolving = false;
    D3DXVECTOR3 m_RoundCenter{kNotSet, kNotSet, kNotSet};
    D3DXVECTOR3 m_RoundEnd{kNotSet, kNotSet, kNotSet};
    bool m_DebugOutput = false;
    bool m_AvoidCollisions = false;
    float m_AvoidUntil = 0.0f;
    bool m_UseAcceleration = false;
    int32_t m_AccelerationType = kAutomaticAcceleration;
    float m_DestSpeed = 10.0f;
    SpeedProfile m_SpeedProfile{10.0f, 1.0f, 10.0f, 10.0f};
    bool m_UseRotAcceleration = false;
    SpeedProfile m_RotationProfile{D3DX_PI / 2.0f, D3DX_PI / 20.0f, D3DX_PI / 4.0f, D3DX_PI / 4.0f};
    D3DXVECTOR3 m_TurnStartDirection{kNotSet, kNotSet, kNotSet};
    bool m_CollisionDetected = false;
    bool m_PushLowerPriority = false;
    bool m_FrustumCulling = false;
    bool m_InFrustum = true;
    float m_BoundingBoxScale = 1.0f;
    D3DXVECTOR3 m_BoundingBoxCorners[8] = {};
    std::vector<SpeedDependentAnimation> m_SpeedDependentAnimations;
    float m_Fov = D3DX_PI / 2.0f;
    std::map<std::string, std::string> m_Variables;
    bool m_CollisionAnimationActive = false;
    bool m_RestoreAnimationPending = false;
    AnimationStartParams m_LastAnimation;
    bool m_CollisionAnimationEnabled = false;
    AnimationStartParams m_CollisionAnimation;
    float m_Scale = 1.0f;
    std::list<std::string> m_AnimationSet;
    std::list<std::string>::iterator m_CurrentSetAnimation;
    std::map<std::string, SetAnimationSpeeds> m_SetAnimationParameters;
    AnimationStartParams m_SetAnimation;
    bool m_UseAnimationSet = false;
    bool m_SetAnimationRunning = false;
    bool m_AnimationSetLoop = false;
    std::vector<std::string> m_DebugStrings;
    float m_UserAngles[3] = {0.0f, 0.0f, 0.0f};
    int32_t m_UnitTableRef = -1;
    float m_RadiusFactor = 1.0f;
    bool m_Crowded = false;
    float m_SlowDownTimer = 0.0f;
    float m_SlowedUntil = 0.0f;
    std::set<CUnit*> m_Neighbours;
    float m_SavedSpeed = 0.0f;
    bool m_SlowedDown = false;
    bool m_SteppingAside = false;
    // The pair pass's own hold on the unit's speed, beside the crowd slow-down's.
    bool m_PairHold = false;
    // Set by the manager while the unit waits to be freed after its deletion.
    bool m_Deleted = false;
};
