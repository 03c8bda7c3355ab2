// AnimationController: the named animations of one group of scene objects -- matrix key frames,
// mesh frames and skeletons -- started, stopped and queried by name; the frame ranges live here,
// the keys stay on the objects.
#pragma once

#include "Utils/Timer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class GeomObject;
class Object;
class ObjectModifier;
class Scene;

enum class AnimationKind : int32_t
{
    MatrixAnimation = 1,
    MeshAnimation = 2,
    SkeletalAnimation = 3,
};

// Frame values that stand for the target's own pack range.
constexpr int32_t AnimTimeStartFrame = -10000000;
constexpr int32_t AnimTimeEndFrame = -10000001;

struct AnimationRecord
{
    std::string name;
    // Matrix kind: the animated object; mesh kind: a GeomObject; skeletal kind: the root bone.
    Object* target = nullptr;
    int32_t startFrame = 0;
    int32_t endFrame = 0;
    float speed = 1.0f;
    AnimationKind kind = AnimationKind::MatrixAnimation;
};

// One skinned object and the modifier that skins it; the controller shares the modifier's
// ownership, the object's modifier list only points at it.
struct SkinnedMeshEntry
{
    std::string name;
    GeomObject* object = nullptr;
    std::shared_ptr<ObjectModifier> modifier;
};

// An animation set's start; startedAt is written on success.
struct AnimationStartParams
{
    std::string name;
    int32_t loops = 0;
    float blendTime = 0;   // seconds
    float startOffset = 0; // seconds
    bool startForChild = false;
    bool resetOnEnd = false;
    float startedAt = 0; // seconds on the controller's clock
};

class AnimationController
{
public:
    // Makes the modifier that skins a software-skinned object of the scene.
    using SkinningModifierFactory = std::function<std::shared_ptr<ObjectModifier>(Scene*)>;

    AnimationController();
    explicit AnimationController(SkinningModifierFactory makeSkinning);
    // Takes every skinning modifier off its object and lets the objects cull again; the objects
    // belong to the scene and must outlive the controller.
    ~AnimationController();
    AnimationController(const AnimationController&) = delete;
    AnimationController& operator=(const AnimationController&) = delete;

    // No argument is checked; a repeated name adds a record that lookups never reach.
    void AddMatrixAnimation(const std::string& name, Object* target, int32_t startFrame,
                            int32_t endFrame);
    void AddMeshAnimation(const std::string& name, GeomObject* target, int32_t startFrame,
                          int32_t endFrame);
    // The skinned object gets one skinning modifier, however many skeletal records name it.
    void AddSkeletalAnimation(const std::string& name, int32_t startFrame, int32_t endFrame,
                              Scene* scene, const std::string& rootBoneName,
                              const std::string& meshObjectName);

    // loops: passes to play, -1 for ever; startOffset and blendTime in seconds.
    bool Start(const std::string& name, int32_t loops, float startOffset, bool startForChild,
               bool resetOnEnd);
    // Mesh-frame records cannot blend: refused, though they become the current record.
    bool StartBlended(const std::string& name, int32_t loops, float blendTime, float startOffset,
                      bool startForChild, bool resetOnEnd);
    bool StartWithParams(AnimationStartParams& params);
    // Freezes the target's matrix clocks where they stand; the animation still counts as
    // started.
    void Stop(const std::string& name);
    // Reaches the running animation only when the record is the current one.
    void SetAnimationSpeed(const std::string& name, float speed);
    // Seconds at the record's speed.
    float GetAnimationLength(const std::string& name);
    // False until this controller has started something.
    bool IsAnimationStarted(const std::string& name);
    // Whether any of the animations runs, once one was started on this controller.
    bool IsAnyAnimationStarted();
    float GetAnimationProgress(const std::string& name);
    // The first record of that name; nothing is logged.
    AnimationRecord* FindAnimation(const std::string& name);

    const std::vector<SkinnedMeshEntry>& GetSkinnedMeshes() const { return m_SkinnedMeshes; }
    // Seconds on the clock that start times are written from.
    double GetClockTime() { return m_Clock.GetTime(); }

private:
    // The first record of that name, or null after the line that says so (its %s the name).
    AnimationRecord* FindOrLog(const std::string& name, const char* missingLine);
    void AddRecord(const std::string& name, Object* target, int32_t startFrame, int32_t endFrame,
                   AnimationKind kind);
    void MakeSkinningModifier(GeomObject* object, Scene* scene);
    bool StartMeshAnimation(const AnimationRecord& record, int32_t loops, float startOffset,
                            bool resetOnEnd);
    bool IsStarted(const AnimationRecord& record);

    AnimationRecord* m_pCurrent = nullptr;
    // Owned one by one: the current record and found records are held by pointer.
    std::vector<std::unique_ptr<AnimationRecord>> m_Records;
    std::vector<SkinnedMeshEntry> m_SkinnedMeshes;
    CLocalTimer m_Clock;
    SkinningModifierFactory m_MakeSkinning;
};
