// AnimationController: adding records, turning their frame ranges into the milliseconds the
// objects play, the skinning modifiers of skeletal records, and the queries by name.
#include "Scene/AnimationController.h"

#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Scene/Object.h"
#include "Scene/Scene.h"
#include "Scene/SkeletalAnimationModifierSSE.h"
#include "Utils/Log.h"

#include <algorithm>

namespace
{
// Frame numbers become milliseconds in single precision, as the packs' 1/30 s frames were
// exported: frame 31 is at 1033 ms.
float MsPerFrame(const Object& target)
{
    return target.frameTime * 1000.0f;
}

// Truncated towards zero; wide enough for any 32-bit frame number times a frame's length.
int64_t FrameMs(const Object& target, int32_t frame)
{
    // A negative frame stays negative here: frame -1 at 1/30 s gives -33. It wraps only when the
    // caller narrows it to 32 unsigned bits, where -33 becomes 4294967263.
    return static_cast<int64_t>(MsPerFrame(target) * static_cast<float>(frame));
}

// The pack range's own milliseconds, read unsigned.
int64_t PackMs(int32_t packTime)
{
    // The trip through float rounds times above 16777216 ms: 16777217 comes out as 16777216. A
    // stored -1 reads as 4294967295, rounds to 4294967296 and becomes 0 when RangeMs narrows it,
    // which is why the result is 64 bits wide.
    return static_cast<int64_t>(static_cast<float>(static_cast<uint32_t>(packTime)));
}

// The range a matrix or skeletal record plays, the special frame values standing for the
// target's pack range.
void RangeMs(const AnimationRecord& record, uint32_t* startMs, uint32_t* endMs)
{
    // Each end is checked for its special value separately, so a record may begin at a given frame
    // and run to the end of the pack range.
    const Object& target = *record.target;
    *startMs = static_cast<uint32_t>(record.startFrame == AnimTimeStartFrame
                                         ? PackMs(target.animTimeStart)
                                         : FrameMs(target, record.startFrame));
    *endMs = static_cast<uint32_t>(record.endFrame == AnimTimeEndFrame
                                       ? PackMs(target.animTimeEnd)
                                       : FrameMs(target, record.endFrame));
}

// Mesh records are only ever added with a GeomObject target.
GeomObject& MeshTarget(const AnimationRecord& record)
{
    // The cast is unchecked, so callers test for AnimationKind::MeshAnimation first;
    // AddMeshAnimation accepts nothing but a GeomObject, which makes it valid.
    return *static_cast<GeomObject*>(record.target);
}

void SetCulling(GeomObject& object, bool culling)
{
    // Only the object's own meshes are switched, not those of its children.
    for (const boost::intrusive_ptr<Mesh>& mesh : object.meshes)
        mesh->culling = culling;
}

// The default factory; the other constructor accepts a different one, which MakeSkinningModifier
// then calls once for each object it sets up.
std::shared_ptr<ObjectModifier> MakeSkeletalModifier(Scene* scene)
{
    return std::make_shared<SkeletalAnimationModifierSSE>(scene);
}
} // namespace

AnimationController::AnimationController() : AnimationController(MakeSkeletalModifier) {}

AnimationController::AnimationController(SkinningModifierFactory makeSkinning)
    : m_MakeSkinning(std::move(makeSkinning))
{
}

// Undoes what MakeSkinningModifier did to the modifiers and the culling. It writes into the
// skinned objects, so they must still be alive when the controller is destroyed.
AnimationController::~AnimationController()
{
    m_pCurrent = nullptr;
    m_Records.clear();
    for (SkinnedMeshEntry& entry : m_SkinnedMeshes)
    {
        std::vector<ObjectModifier*>& modifiers = entry.object->modifiers;
        auto found = std::find(modifiers.begin(), modifiers.end(), entry.modifier.get());
        // The object holds a bare pointer to the modifier, so it has to leave the list before the
        // reset below gives up the controller's share. A modifier that someone has already taken
        // out is fine.
        if (found != modifiers.end())
            modifiers.erase(found);
        SetCulling(*entry.object, true);
        entry.modifier.reset();
    }
    m_SkinnedMeshes.clear();
}

void AnimationController::AddRecord(const std::string& name, Object* target, int32_t startFrame,
                                    int32_t endFrame, AnimationKind kind)
{
    // Each record has its own allocation, so m_pCurrent and pointers returned by FindAnimation
    // stay valid while the vector grows. Names aren't checked for duplicates: a second record of
    // the same name is stored, but lookups find the first.
    auto record = std::make_unique<AnimationRecord>();
    record->name = name;
    record->target = target;
    record->startFrame = startFrame;
    record->endFrame = endFrame;
    record->kind = kind;
    m_Records.push_back(std::move(record));
}

void AnimationController::AddMatrixAnimation(const std::string& name, Object* target,
                                             int32_t startFrame, int32_t endFrame)
{
    AddRecord(name, target, startFrame, endFrame, AnimationKind::MatrixAnimation);
}

void AnimationController::AddMeshAnimation(const std::string& name, GeomObject* target,
                                           int32_t startFrame, int32_t endFrame)
{
    AddRecord(name, target, startFrame, endFrame, AnimationKind::MeshAnimation);
}

// Two objects are involved: the record plays on the root bone, while the mesh object only receives
// the skinning modifier. A missing one is logged and no record is added.
void AnimationController::AddSkeletalAnimation(const std::string& name, int32_t startFrame,
                                               int32_t endFrame, Scene* scene,
                                               const std::string& rootBoneName,
                                               const std::string& meshObjectName)
{
    GeomObject* object =
        static_cast<GeomObject*>(scene->GetObject(meshObjectName, ObjectType::GeomObject));
    if (!object)
    {
        g_Log.Print("Error while adding animation no GeomObject with name \"%s\"\n",
                    meshObjectName.c_str());
        return;
    }
    // One mesh without hardware skinning is enough to need the modifier; an object with no meshes
    // needs none.
    const bool softwareSkinned =
        std::any_of(object->meshes.begin(), object->meshes.end(),
                    [](const boost::intrusive_ptr<Mesh>& mesh) { return !mesh->hardwareSkinning; });
    // Several animations usually share one mesh object. Without this check each of them would add
    // another modifier to it.
    const bool known =
        std::any_of(m_SkinnedMeshes.begin(), m_SkinnedMeshes.end(),
                    [&](const SkinnedMeshEntry& entry) { return entry.name == meshObjectName; });
    if (softwareSkinned && !known)
        MakeSkinningModifier(object, scene);

    // Looked up after the modifier is made, so the mesh object is already set up for skinning even
    // when the bone turns out to be missing.
    Object* rootBone = scene->GetObject(rootBoneName, ObjectType::Object);
    if (!rootBone)
    {
        g_Log.Print("Error while adding animation no object with name \"%s\"\n",
                    rootBoneName.c_str());
        return;
    }
    AddRecord(name, rootBone, startFrame, endFrame, AnimationKind::SkeletalAnimation);
}

void AnimationController::MakeSkinningModifier(GeomObject* object, Scene* scene)
{
    SkinnedMeshEntry entry{object->name, object, m_MakeSkinning(scene)};
    // Has to be in the list before UpdateTree below, which gives the modifier its first run. The
    // bare pointer stays good when the entry is moved into m_SkinnedMeshes, as moving a shared_ptr
    // doesn't move what it points to.
    object->modifiers.push_back(entry.modifier.get());
    object->visible = true;
    for (Object* child : object->children)
        if (child->GetType() == ObjectType::GeomObject)
            static_cast<GeomObject*>(child)->SetVisible(true, true);

    // The first run of the modifier prepares the skin from the present pose, with the
    // object's own transform out of the way and the bones' world matrices brought up to date.
    const AlignedMatrix world = object->world;
    // The local matrix remains the identity afterwards; only the world matrix saved above is put
    // back.
    object->local = IdentityMatrix();
    if (object->frozen)
        object->ResetRecursive();
    object->UpdateTree();
    // UpdateTree has recomputed the world matrix from the identity local one, so the saved value
    // is restored and a frozen object is reset once more to match it.
    object->world = world;
    if (object->frozen)
        object->ResetRecursive();

    // The bounds of a skinned mesh no longer describe its vertices.
    SetCulling(*object, false);
    m_SkinnedMeshes.push_back(std::move(entry));
}

// The line is used as a format string with the name as its only argument, so it must hold exactly
// one %s.
AnimationRecord* AnimationController::FindOrLog(const std::string& name, const char* missingLine)
{
    AnimationRecord* record = FindAnimation(name);
    if (!record)
        g_Log.Print(missingLine, name.c_str());
    return record;
}

// An exact, case-sensitive search in the order of adding. It logs nothing, which suits callers for
// whom an unknown name is no error.
AnimationRecord* AnimationController::FindAnimation(const std::string& name)
{
    for (const std::unique_ptr<AnimationRecord>& record : m_Records)
        if (record->name == name)
            return record.get();
    return nullptr;
}

bool AnimationController::Start(const std::string& name, int32_t loops, float startOffset,
                                bool startForChild, bool resetOnEnd)
{
    AnimationRecord* record =
        FindOrLog(name, "Error at function AnimationController::Start no animation with given name "
                        "\"%s\".\n");
    if (!record)
        return false;
    // Set before anything plays, because IsStarted reports false for every record until some
    // record has been made current.
    m_pCurrent = record;
    if (record->kind == AnimationKind::MeshAnimation)
        return StartMeshAnimation(*record, loops, startOffset, resetOnEnd);
    // The range goes out in milliseconds and the offset is scaled to match: an offset of 0.5 s is
    // passed as 500. The speed comes from the record, so one set earlier with SetAnimationSpeed
    // applies here.
    uint32_t startMs, endMs;
    RangeMs(*record, &startMs, &endMs);
    record->target->StartMatrixAnimation(startMs, endMs, startOffset * 1000.0f, record->speed,
                                         loops, startForChild, resetOnEnd);
    return true;
}

// True means the record was found and handled, not that it plays: too few frame times or an empty
// range also return true without starting anything.
bool AnimationController::StartMeshAnimation(const AnimationRecord& record, int32_t loops,
                                             float startOffset, bool resetOnEnd)
{
    GeomObject& target = MeshTarget(record);
    MeshFrameAnimation& animation = target.meshFrameAnimation;
    // Blending needs two frames to work between.
    if (animation.frameTimes.size() < 2)
        return true;
    // The special frame values are not resolved here: they wrap to a start beyond the end and
    // start nothing.
    const uint32_t s = static_cast<uint32_t>(FrameMs(target, record.startFrame));
    const uint32_t e = static_cast<uint32_t>(FrameMs(target, record.endFrame));
    if (s >= e)
        return true;
    // The mesh-frame animation counts in seconds. Frames 10 to 40 at 1/30 s give 333 and 1333 ms,
    // so start is 0.333, end 1.333 and length 1.0.
    const float start = static_cast<float>(s) * 0.001f;
    const float end = static_cast<float>(e) * 0.001f;
    // Different milliseconds can still meet as floats: 16777216 and 16777217 both convert to
    // 16777216. Starting then would leave a zero length, by which GetAnimationProgress divides.
    if (start != end)
    {
        animation.start = start;
        animation.loops = loops;
        animation.length = end - start;
        animation.timer.SetSpeed(record.speed);
        animation.resetToStartAtEnd = resetOnEnd;
        animation.started = true;
        // Cuts the offset to whole milliseconds, so 0.0567 s becomes 56 ms and the timer is set to
        // 0.056. The step through int64_t makes a negative offset wrap in a defined way, which a
        // direct conversion from float to unsigned would not.
        const uint32_t offsetMs =
            static_cast<uint32_t>(static_cast<int64_t>(startOffset * 1000.0f));
        animation.timer.SetTime(static_cast<float>(offsetMs * 0.001));
    }
    if (target.frozen)
        target.ResetRecursive();
    // The mesh-frame blend rewrites the vertices every frame.
    for (const boost::intrusive_ptr<Mesh>& mesh : target.meshes)
        mesh->SetBufferUsage(mesh->GetVertexBufferUsage() | D3DUSAGE_DYNAMIC);
    return true;
}

bool AnimationController::StartBlended(const std::string& name, int32_t loops, float blendTime,
                                       float startOffset, bool startForChild, bool resetOnEnd)
{
    AnimationRecord* record = FindOrLog(
        name, "Error at function AnimationController::StartBlended no animation with given "
              "name \"%s\".\n");
    if (!record)
        return false;
    m_pCurrent = record;
    // Blending exists only for matrix and skeletal records, so a mesh record is refused with false
    // and has to go through Start.
    if (record->kind == AnimationKind::MeshAnimation)
    {
        g_Log.Print("Error at function AnimationController::StartBlended impossible to start mesh "
                    "animation with blending.\n");
        return false;
    }
    uint32_t startMs, endMs;
    RangeMs(*record, &startMs, &endMs);
    // The units differ: the range and the offset are in milliseconds, while blendTime is passed on
    // exactly as the caller gave it.
    record->target->StartBlendedMatrixAnimation(startMs, endMs, startOffset * 1000.0f,
                                                record->speed, blendTime, loops, startForChild,
                                                resetOnEnd);
    return true;
}

bool AnimationController::StartWithParams(AnimationStartParams& params)
{
    if (params.name.empty())
    {
        g_Log.Print("Error at function AnimationController::Start wrong animation parameters.\n");
        return false;
    }
    // Only a blend time of exactly 0 takes the plain start; any other value, a negative one
    // included, goes to StartBlended and so fails for mesh records.
    const bool started =
        params.blendTime != 0
            ? StartBlended(params.name, params.loops, params.blendTime, params.startOffset,
                           params.startForChild, params.resetOnEnd)
            : Start(params.name, params.loops, params.startOffset, params.startForChild,
                    params.resetOnEnd);
    // Written only on success, so after a failure the caller's params still hold the earlier start
    // time.
    if (started)
        params.startedAt = static_cast<float>(m_Clock.GetTime());
    return started;
}

void AnimationController::Stop(const std::string& name)
{
    AnimationRecord* record =
        FindOrLog(name, "Error at function AnimationController::Stop no animation with given name "
                        "\"%s\".\n");
    if (!record)
        return;
    // The speed kept in the record isn't touched, so a later Start plays at the record's usual
    // speed again.
    record->target->SetMatrixAnimationSpeed(0);
}

void AnimationController::SetAnimationSpeed(const std::string& name, float speed)
{
    AnimationRecord* record = FindOrLog(
        name, "Error at function AnimationController::SetAnimationSpeed no animation with "
              "given name \"%s\".\n");
    if (!record)
        return;
    // Kept even when nothing is playing, since Start and StartBlended read it from here.
    record->speed = speed;
    // Records can share a target, for example two movements on one root bone. The running
    // animation is changed only when this record is the current one, so setting the speed of
    // another record doesn't disturb it.
    if (record != m_pCurrent || !IsStarted(*record))
        return;
    if (record->kind == AnimationKind::MeshAnimation)
        MeshTarget(*record).meshFrameAnimation.timer.SetSpeed(speed);
    else
        record->target->SetMatrixAnimationSpeed(speed);
}

// The length is in seconds of playing time, so the speed shortens it: frames 10 to 40 at 1/30 s
// last 1 s at speed 1 and 0.5 s at speed 2. The speed is a divisor and must not be 0 for a
// meaningful result.
float AnimationController::GetAnimationLength(const std::string& name)
{
    const AnimationRecord* record = FindOrLog(
        name, "Error at function AnimationController::GetAnimationLength no animation with "
              "name \"%s\".\n");
    if (!record)
        return 0;
    const Object& target = *record->target;
    if (record->startFrame == AnimTimeStartFrame || record->endFrame == AnimTimeEndFrame)
    {
        // The pack range in place of a frame: measured as Start plays it.
        uint32_t startMs, endMs;
        RangeMs(*record, &startMs, &endMs);
        // The unsigned times are widened before subtracting, so a range that ends before it starts
        // gives a negative length and not a huge one.
        return static_cast<float>((int64_t(endMs) - int64_t(startMs)) * 0.001) / record->speed;
    }
    // Widened first, because the difference of two 32-bit frame numbers may not fit into 32 bits.
    const int64_t frames = int64_t(record->endFrame) - int64_t(record->startFrame);
    return static_cast<float>(frames) * target.frameTime / record->speed;
}

// The answer comes from the target, not from the record: two records of the same kind on one
// target both count as started while either plays.
bool AnimationController::IsStarted(const AnimationRecord& record)
{
    // Until something has been started through this controller the answer is no, even if the
    // target is being animated from elsewhere.
    if (!m_pCurrent)
        return false;
    switch (record.kind)
    {
    case AnimationKind::MeshAnimation:
        return MeshTarget(record).meshFrameAnimation.started;
    case AnimationKind::SkeletalAnimation:
        // The root bone may have stopped while bones below it still run.
        return record.target->IsMatrixAnimationStarted(true);
    case AnimationKind::MatrixAnimation:
    default:
        // Unlike the skeletal case, only the target itself is asked, so running children don't
        // count.
        return record.target->IsMatrixAnimationStarted(false);
    }
}

bool AnimationController::IsAnyAnimationStarted()
{
    // Every record is asked, not just the current one, since earlier animations may still be
    // running on other targets.
    for (const std::unique_ptr<AnimationRecord>& record : m_Records)
    {
        if (IsStarted(*record))
            return true;
    }
    return false;
}

bool AnimationController::IsAnimationStarted(const std::string& name)
{
    const AnimationRecord* record =
        FindOrLog(name, "ERROR: At function AnimationController::IsAnimationStarted trying to get "
                        "status of unknown animation \"%s\".\n");
    // An unknown name is logged and reported as not started, so callers can't tell the two apart
    // from the result.
    if (!record)
        return false;
    return IsStarted(*record);
}

float AnimationController::GetAnimationProgress(const std::string& name)
{
    // Searched without logging: an unknown name gives 0, the same as an animation that isn't
    // running.
    const AnimationRecord* record = FindAnimation(name);
    if (!record || !IsStarted(*record))
        return 0;
    // Matrix and skeletal records leave the calculation to their target; only mesh-frame progress
    // is worked out here.
    if (record->kind != AnimationKind::MeshAnimation)
        return record->target->GetMatrixAnimationProgress();
    MeshFrameAnimation& animation = MeshTarget(*record).meshFrameAnimation;
    // The share of the range already played: with start 0.333 and length 1.0, a time of 0.583
    // gives 0.25.
    const float progress =
        (animation.Evaluate().animationTime - animation.start) / animation.length;
    // Also a pass without length.
    if (!(progress > 0))
        return 0;
    // A time past the end of the range counts as finished. NaN can't get here, since the negated
    // comparison above has already turned it into 0.
    return std::min(progress, 1.0f);
}
