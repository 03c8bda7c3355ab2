// Object: the node of the scene graph -- a named transform with a parent and children, local
// and world matrices, a key-frame matrix animation on its own clock, modifiers, billboards,
// animation events, JSON user properties and a debug drawing of its axes.
#pragma once

#include "Utils/Timer.h"

#include <d3dx9math.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ScenePack
{
class ObjectProperties;
}
class Object;
class ObjectModifier;

// Scene::GetObject takes Object to mean any kind.
enum class ObjectType : int
{
    GeomObject = 0,
    Light = 1,
    Camera = 2,
    Object = 3,
};

// Key matrices are handed to SSE code and to the device, so they keep 16-byte alignment.
struct alignas(16) AlignedMatrix : D3DXMATRIX
{
    AlignedMatrix() = default;
    AlignedMatrix(const D3DXMATRIX& m) : D3DXMATRIX(m) {}
};

inline AlignedMatrix IdentityMatrix()
{
    AlignedMatrix m;
    D3DXMatrixIdentity(&m);
    return m;
}

// What billboards need of the camera they turn to. The scene publishes its current camera
// with SetBillboardCamera before it updates its tree; the camera implements this.
class BillboardCamera
{
public:
    virtual const D3DXMATRIX& GetBillboardWorld() = 0;
    // Its second column (_12, _22, _32) is the camera's up axis in world space.
    virtual const D3DXMATRIX& GetBillboardView() = 0;
    // Recomputes the view matrix and the axes from the camera's world matrix or target.
    virtual void RefreshBillboardView() = 0;
    // The normalised up axis refreshed with the view matrix.
    virtual D3DXVECTOR3 GetBillboardUpAxis() = 0;
    virtual bool GetBillboardAxisSwap() = 0;

protected:
    ~BillboardCamera() = default;
};

// Null: no camera is published and billboards keep their world matrix.
void SetBillboardCamera(BillboardCamera* camera);
BillboardCamera* GetBillboardCamera();

typedef void (*AnimationEventCallback)(void* user, Object* object, float animationTime);

struct AnimationEvent
{
    float time = 0; // seconds, in key time (the scale of passStart)
    AnimationEventCallback callback = nullptr;
    void* user = nullptr;
};

struct MatrixKeyFrame
{
    float time = 0;
    D3DXMATRIX matrix;
};

class Object
{
public:
    static constexpr float kPackFrameTime = 0.0333333351f;
    static constexpr size_t kMaxMatrixFrames = 65535;

    explicit Object(const std::string& name);
    explicit Object(const ScenePack::ObjectProperties& properties);
    // A copy sharing the source's key vectors, without children or modifiers, attached to the
    // source's parent.
    Object(const Object& source, const std::string& newName);
    Object& operator=(const Object&) = default;
    virtual ~Object() = default;

    virtual ObjectType GetType() const { return ObjectType::Object; }
    virtual bool IsGeomObject() const { return false; }
    virtual bool IsTransparent() const { return false; }
    virtual void UpdateWorld(const D3DXMATRIX& parentWorld);
    virtual void Animate() {}
    virtual bool IsVisible() const { return true; }
    virtual const float* GetWorldPosition() const { return &world._41; }
    virtual const float* GetLocalPosition() const { return &local._41; }
    virtual void ResetRecursive();
    virtual bool SetDrawAxes(bool draw);
    virtual bool GetDrawAxes() const { return drawAxes; }

    // Tree.
    static void AddChild(Object* parent, Object* child);
    void RemoveChild(Object* child);
    void ForEachDescendant(const std::function<void(Object*)>& callback);
    // Animates and places the tree below this object, applying the modifiers on the way; then
    // the modifiers' steps after the tree, in the order they were met.
    void UpdateTree();

    // Matrix animation; start, end and offset in milliseconds.
    void StartMatrixAnimation(uint32_t start, uint32_t end, float offset, float speed,
                              int32_t loops, bool applyToChildren, bool resetToStartAtEnd);
    void StartBlendedMatrixAnimation(uint32_t start, uint32_t end, float offset, float speed,
                                     float blend, int32_t loops, bool applyToChildren,
                                     bool resetToStartAtEnd);
    void SetMatrixAnimationSpeed(float speed);
    bool IsMatrixAnimationStarted(bool recursive);
    float GetMatrixAnimationProgress();
    // One shared record, overwritten by the next call.
    const MatrixKeyFrame& GetMatrixKeyFrame(size_t index) const;
    void SetStartAnimationFromParent(bool flag, bool recursive);
    void AddAnimationEvent(float time, AnimationEventCallback callback, void* user = nullptr);
    size_t GetKeyCount() const { return keyMatrices->size(); }

    void EvaluateMatrixAnimation();
    void DrawAxes();
    // The name at the object's screen position (onScreen) or, when it lies off screen, at the
    // border in its direction (atBorder); nothing for a label not asked for. behindToo: an
    // object behind the camera is labelled at the border as well.
    void DrawNameLabel(bool onScreen, bool atBorder, bool behindToo) const;

    AlignedMatrix local = IdentityMatrix();
    AlignedMatrix world = IdentityMatrix();
    AlignedMatrix blendFrom = IdentityMatrix();
    bool started = false;
    int32_t loops = 0;
    float passLength = 0;
    float passStart = 0;
    bool resetToStartAtEnd = false;
    float lastTimerTime = 0;
    CLocalTimer timer;
    bool startWithParent = true;
    bool blending = false;
    float blendLength = 0;
    std::vector<Object*> children;
    bool frozen = false;
    std::string name;
    std::vector<ObjectModifier*> modifiers;
    Object* parent = nullptr;
    std::string parentName;
    int32_t animTimeStart = 0;
    int32_t animTimeEnd = 0;
    std::shared_ptr<std::vector<AlignedMatrix>> keyMatrices =
        std::make_shared<std::vector<AlignedMatrix>>();
    std::shared_ptr<std::vector<float>> keyTimes = std::make_shared<std::vector<float>>();
    float slotLength = 0;
    std::vector<int32_t> slotTable;
    bool hasChildren = false;
    bool billboard = false;
    bool billboardAroundZ = false;
    bool billboardUpAligned = false;
    float frameTime = 0;
    float previousAnimationTime = 0;
    std::vector<AnimationEvent> events;
    bool drawAxes = false;
    nlohmann::json userProperties;

protected:
    Object(const Object&) = default;

private:
    typedef std::vector<std::pair<ObjectModifier*, Object*>> StepsAfterTree;
    void UpdateSubtree(StepsAfterTree& stepsAfterTree);
    void ReadMatrixFrames(const ScenePack::ObjectProperties& properties);
    bool BuildKeyTimes(const std::vector<int32_t>& times);
    bool BeginPass(uint32_t start, uint32_t end, float offset, float speed, int32_t loops,
                   bool resetToStartAtEnd);
    void FireEvents(float animationTime);
    void PoseAt(float animationTime);
    void TurnToCamera(BillboardCamera& camera);

    // The slot warning is given once an object: the evaluation runs every frame.
    bool slotWarningGiven = false;
};

// Whether `ancestor` is the object itself or one of its parents.
bool IsAncestor(const Object* ancestor, const Object* object);
// Moves the object under the new parent with its world placement kept:
// local = local x old parent's world x inverse(`base`). False, with nothing changed, when `base`
// has no inverse.
bool MoveUnderKeepingWorld(Object* object, Object* newParent, const D3DXMATRIX& base);
