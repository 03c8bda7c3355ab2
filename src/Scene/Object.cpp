// Object: building from a scene pack, the tree, the key-frame matrix animation with its events,
// the world update with the billboard kinds, and the debug drawing of the axes.
#include "Scene/Object.h"

#include "Graphics/DXUtil.h"
#include "Graphics/DebugInfo.h"
#include "Graphics/DeviceStateCache.h"
#include "Scene/ObjectModifier.h"
#include "ScenePack/Scene.pb.h"
#include "Utils/Log.h"

#include <algorithm>
#include <cmath>

namespace
{
// Irregular key spacing makes one slot per smallest step; beyond this the table would only
// come from damaged times, and a table of this size is already 64 MB.
constexpr int64_t kMaxSlots = int64_t(1) << 24;

// Held as a plain pointer and not owned, so a camera has to outlive its use here or be replaced
// first. While it is null, UpdateWorld leaves billboards unturned.
BillboardCamera* g_BillboardCamera = nullptr;

// Values fill the matrix row by row, so value 12 lands in _41, the x translation. Missing values
// keep the identity: with 12 of them the last row stays 0, 0, 0, 1. Surplus values are ignored.
D3DXMATRIX MatrixFromFrame(const ScenePack::MatrixFrame& frame, const std::string& objectName,
                           int frameIndex)
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    const ScenePack::Matrix& values = frame.matrix();
    const int count = std::min(values.values_size(), 16);
    if (values.values_size() != 16)
        g_Log.Print("Object \"%s\": matrix frame %d has %d values instead of 16\n",
                    objectName.c_str(), frameIndex, values.values_size());
    for (int i = 0; i < count; ++i)
        m.m[i / 4][i % 4] = values.values(i);
    return m;
}

// Blends element by element, so a rotation does not keep its scale on the way: halfway between 0
// and 90 degrees about z, the x and y rows are about 0.707 long.
D3DXMATRIX Lerp(const D3DXMATRIX& a, const D3DXMATRIX& b, float u)
{
    D3DXMATRIX m;
    for (int i = 0; i < 16; ++i)
        m.m[i / 4][i % 4] = (1 - u) * a.m[i / 4][i % 4] + u * b.m[i / 4][i % 4];
    return m;
}

// False for a vector of zero length, which has no direction to turn to.
bool Normalize(const D3DXVECTOR3& v, D3DXVECTOR3* out)
{
    const float length = D3DXVec3Length(&v);
    // The negated comparison also turns away NaN. On false, out is left untouched.
    if (!(length > 0) || !std::isfinite(length))
        return false;
    *out = v / length;
    return true;
}

// With row vectors, each row is the direction that the matching axis is turned to.
D3DXMATRIX RotationFromRows(const D3DXVECTOR3& x, const D3DXVECTOR3& y, const D3DXVECTOR3& z)
{
    return D3DXMATRIX(x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, 0, 0, 0, 1);
}

D3DXVECTOR3 Translation(const D3DXMATRIX& m)
{
    return D3DXVECTOR3(m._41, m._42, m._43);
}
} // namespace

void SetBillboardCamera(BillboardCamera* camera)
{
    g_BillboardCamera = camera;
}

BillboardCamera* GetBillboardCamera()
{
    return g_BillboardCamera;
}

// --- Construction ---------------------------------------------------------------

Object::Object(const std::string& objectName) : name(objectName) {}

Object::Object(const ScenePack::ObjectProperties& properties)
    : name(properties.name()), parentName(properties.parentname())
{
    frameTime = kPackFrameTime;
    billboardAroundZ = true;
    // Names shorter than three characters simply compare unequal.
    if (name.compare(0, 3, "bb3") == 0)
    {
        billboard = true;
        billboardUpAligned = true;
    }
    // Both times must be set before ReadMatrixFrames, because BuildKeyTimes derives the slot
    // length from animTimeEnd.
    animTimeStart = properties.animtimestart();
    animTimeEnd = properties.animtimeend();
    slotTable.assign(1, 0);
    ReadMatrixFrames(properties);
    if (!properties.has_metadata() || properties.metadata().empty())
        return;
    // Damaged metadata costs the object only its user properties; the object itself is still
    // built.
    try
    {
        userProperties = nlohmann::json::parse(properties.metadata());
    }
    catch (const nlohmann::json::exception& error)
    {
        g_Log.Print("Object \"%s\": metadata is not valid JSON: %s\n", name.c_str(), error.what());
        userProperties = nullptr;
    }
}

// The copied tree links are dropped because the source's children still name the source as their
// parent. The new object starts without children or modifiers and joins the source's parent, if
// there is one, as its last child.
Object::Object(const Object& source, const std::string& newName) : Object(source)
{
    name = newName;
    children.clear();
    hasChildren = false;
    modifiers.clear();
    parent = nullptr;
    if (source.parent)
        AddChild(source.parent, this);
}

void Object::ReadMatrixFrames(const ScenePack::ObjectProperties& properties)
{
    size_t count = static_cast<size_t>(properties.matrixframe_size());
    if (count > kMaxMatrixFrames)
    {
        g_Log.Print("Object \"%s\": %u matrix frames, only the first %u are used\n", name.c_str(),
                    static_cast<unsigned>(count), static_cast<unsigned>(kMaxMatrixFrames));
        count = kMaxMatrixFrames;
    }
    if (count == 0)
        return;
    auto matrices = std::make_shared<std::vector<AlignedMatrix>>(count);
    std::vector<int32_t> times(count);
    for (size_t i = 0; i < count; ++i)
    {
        const ScenePack::MatrixFrame& frame = properties.matrixframe(static_cast<int>(i));
        (*matrices)[i] = MatrixFromFrame(frame, name, static_cast<int>(i));
        times[i] = frame.time();
    }
    // All key times start at 0. BuildKeyTimes writes from index 1 on, so the first key stays at 0
    // whatever time the pack gives it.
    keyMatrices = matrices;
    keyTimes = std::make_shared<std::vector<float>>(count, 0.0f);
    // The first key is also the resting pose, which a single-frame object keeps.
    local = keyMatrices->front();
    if (count > 1 && !BuildKeyTimes(times))
    {
        // Without usable times the object keeps its first pose and cannot be animated.
        keyMatrices->resize(1);
        keyTimes->resize(1);
        slotTable.assign(1, 0);
        slotLength = 0;
    }
}

// Divides the animation into equal slots and notes for each the key its interval starts from, so
// PoseAt finds a key without searching. Times 0, 33, 100 give intervals of 1 and 2 slots, the
// table {0, 1, 1, 2} and key times 0, 0.033 and 0.1 s. Needs at least two times; on false the
// caller cuts the keys back to one.
bool Object::BuildKeyTimes(const std::vector<int32_t>& times)
{
    int64_t smallest = INT64_MAX;
    // The difference is taken in 64 bits, so extreme 32-bit times cannot overflow.
    for (size_t i = 1; i < times.size(); ++i)
        smallest = std::min(smallest, int64_t(times[i]) - times[i - 1]);
    if (smallest <= 0)
    {
        g_Log.Print("Object \"%s\": matrix frame times do not increase, animation dropped\n",
                    name.c_str());
        return false;
    }
    // A smallest step of 32 to 34 ms counts as a thirtieth of a second rounded to whole
    // milliseconds. A gap of 2000 ms then makes 60 slots, where dividing by 33 would make 61.
    const float step = std::llabs(smallest - 33) <= 1 ? 33.333332f : float(smallest);
    const float inverseStep = 1.0f / step;
    std::vector<int64_t> counts;
    int64_t slots = 1;
    for (size_t i = 1; i < times.size(); ++i)
    {
        // No interval is shorter than the smallest step, so each count is at least 1 and every key
        // gets a slot of its own.
        counts.push_back(std::llround(float(int64_t(times[i]) - times[i - 1]) * inverseStep));
        slots += counts.back();
    }
    // Tested before the table is resized, so damaged times cannot cause a huge allocation.
    if (slots > kMaxSlots)
    {
        g_Log.Print("Object \"%s\": matrix frames span %lld slots, animation dropped\n",
                    name.c_str(), static_cast<long long>(slots));
        return false;
    }
    slotTable.resize(static_cast<size_t>(slots));
    // Outside the 33 ms case the slots are spread so that the last one begins at animTimeEnd:
    // times 0, 40, 80 with an end of 80 give 3 slots of 40 ms.
    if (smallest == 33)
        slotLength = step;
    else
        slotLength = slots > 1 ? float(animTimeEnd) / float(slots - 1) : 0.0f;

    size_t next = 1;
    // Runs along with the slot being filled and holds its start in milliseconds. Key times are
    // taken from it, not from the pack, so that they agree with the slot lookup.
    float accumulated = slotLength;
    for (size_t pair = 0; pair < counts.size(); ++pair)
    {
        const size_t k = static_cast<size_t>(counts[pair]);
        for (size_t s = 0; s + 1 < k; ++s)
        {
            slotTable[next + s] = static_cast<int32_t>(pair);
            accumulated += slotLength;
        }
        // The last slot of an interval is where the next key begins, so it already names that key.
        slotTable[next + k - 1] = static_cast<int32_t>(pair + 1);
        (*keyTimes)[pair + 1] = static_cast<float>(std::round(accumulated) * 0.001);
        next += k;
        accumulated += slotLength;
    }
    return true;
}

// --- Tree -------------------------------------------------------------------------

void Object::AddChild(Object* parent, Object* child)
{
    // Only an object placed under itself is refused. A loop through a descendant would make the
    // recursive walks endless, so callers must rule it out; IsAncestor can test for it.
    if (!parent || !child || parent == child)
        return;
    // Leaving the old parent first keeps the child in one list only. Adding it again to the same
    // parent moves it to the end.
    if (child->parent)
        child->parent->RemoveChild(child);
    parent->hasChildren = true;
    child->parent = parent;
    child->parentName = parent->name;
    parent->children.push_back(child);
}

// The child's own parent pointer stays as it was; AddChild overwrites it right after this call.
void Object::RemoveChild(Object* child)
{
    auto found = std::find(children.begin(), children.end(), child);
    if (found == children.end())
        return;
    children.erase(found);
    hasChildren = !children.empty();
}

// Visits all direct children before going deeper, and never the object itself. The callback must
// not add or remove children, as that would invalidate the running loops.
void Object::ForEachDescendant(const std::function<void(Object*)>& callback)
{
    for (Object* child : children)
        callback(child);
    for (Object* child : children)
        child->ForEachDescendant(callback);
}

// Lets UpdateWorld compute the object and everything below it again. It descends even through
// children that were not frozen.
void Object::ResetRecursive()
{
    frozen = false;
    for (Object* child : children)
        child->ResetRecursive();
}

bool Object::SetDrawAxes(bool draw)
{
    drawAxes = draw;
    return true;
}

// A skin comes before its skeleton in many trees: its step after the tree reads the bones this
// frame placed, not the last.
void Object::UpdateTree()
{
    // The starting object's own world matrix is used as it stands; only its descendants get theirs
    // computed in the walk.
    StepsAfterTree stepsAfterTree;
    UpdateSubtree(stepsAfterTree);
    for (const auto& step : stepsAfterTree)
        step.first->ApplyAfterTree(step.second);
}

// An object's world matrix is ready on entry. Its modifiers run before the children are placed, so
// a change they make to that matrix carries down to the whole subtree.
void Object::UpdateSubtree(StepsAfterTree& stepsAfterTree)
{
    if (drawAxes)
        DrawAxes();
    // Taken before the loop: a modifier that appends one is not applied this frame.
    const size_t modifierCount = modifiers.size();
    for (size_t i = 0; i < modifierCount; ++i)
    {
        ObjectModifier* modifier = modifiers[i];
        modifier->Apply(this);
        if (modifier->HasStepAfterTree())
            stepsAfterTree.emplace_back(modifier, this);
    }
    if (!hasChildren)
        return;
    // The size is read anew on each turn, so a child appended during the walk is still updated
    // this frame.
    for (size_t i = 0; i < children.size(); ++i)
    {
        Object* child = children[i];
        child->Animate();
        child->UpdateWorld(world);
        child->UpdateSubtree(stepsAfterTree);
    }
}

// --- Matrix animation ------------------------------------------------------------

bool Object::BeginPass(uint32_t start, uint32_t end, float offset, float speed, int32_t passes,
                       bool resetAtEnd)
{
    // A refusal changes nothing, so an animation already running goes on. With fewer than two keys
    // there is nothing to move between.
    if (GetKeyCount() < 2 || start == end)
        return false;
    // Choosing by order keeps the unsigned subtraction from wrapping. From 200 to 800 ms the
    // length is 0.6 s; from 800 to 200 ms with the last key at 1 s it is 0.4 s.
    const float length = start < end ? static_cast<float>((end - start) * 0.001)
                                     : keyTimes->back() - static_cast<float>((start - end) * 0.001);
    if (!(length > 0))
    {
        g_Log.Print("Object \"%s\": matrix animation %u to %u ms has no length\n", name.c_str(),
                    start, end);
        return false;
    }
    loops = passes;
    passStart = static_cast<float>(start * 0.001);
    passLength = length;
    timer.SetSpeed(speed);
    started = true;
    // The offset counts in milliseconds from the start of the pass, while the timer runs in
    // seconds.
    timer.SetTime(static_cast<float>(offset * 0.001));
    // Events are looked for from the pass start, so those between it and a starting offset fire at
    // the first evaluation.
    previousAnimationTime = passStart;
    resetToStartAtEnd = resetAtEnd;
    blending = false;
    blendLength = 0;
    return true;
}

void Object::StartMatrixAnimation(uint32_t start, uint32_t end, float offset, float speed,
                                  int32_t passes, bool applyToChildren, bool resetAtEnd)
{
    // The result is ignored on purpose of the tree walk: an object without keys of its own still
    // passes the start on to its children.
    BeginPass(start, end, offset, speed, passes, resetAtEnd);
    if (applyToChildren)
    {
        // A child that does not start with its parent also shuts off everything below it.
        for (Object* child : children)
            if (child->startWithParent)
                child->StartMatrixAnimation(start, end, offset, speed, passes, true, resetAtEnd);
    }
    if (frozen)
        ResetRecursive();
}

void Object::StartBlendedMatrixAnimation(uint32_t start, uint32_t end, float offset, float speed,
                                         float blend, int32_t passes, bool applyToChildren,
                                         bool resetAtEnd)
{
    // Unlike start, end and offset, blend is in seconds; below 5 ms it counts as no blend.
    if (blend < 0.005f)
    {
        StartMatrixAnimation(start, end, offset, speed, passes, applyToChildren, resetAtEnd);
        return;
    }
    if (BeginPass(start, end, offset, speed, passes, resetAtEnd))
    {
        // BeginPass clears the blend state, so it can only be set afterwards. The pose held at
        // this moment is what the blend starts from.
        blendFrom = local;
        blending = true;
        blendLength = blend;
    }
    if (applyToChildren)
    {
        for (Object* child : children)
            if (child->startWithParent)
                child->StartBlendedMatrixAnimation(start, end, offset, speed, blend, passes, true,
                                                   resetAtEnd);
    }
    if (frozen)
        ResetRecursive();
}

void Object::SetMatrixAnimationSpeed(float speed)
{
    timer.SetSpeed(speed);
    // Reaches every descendant, including those that do not start with their parent.
    ForEachDescendant([speed](Object* descendant) { descendant->timer.SetSpeed(speed); });
}

bool Object::IsMatrixAnimationStarted(bool recursive)
{
    if (started)
        return true;
    if (!recursive)
        return false;
    for (Object* child : children)
        if (child->IsMatrixAnimationStarted(true))
            return true;
    return false;
}

// Gives the share of the current pass, starting over with each loop: a length of 2 s and a timer
// at 5 s give 0.5. Before the first start and after the end it is 0.
float Object::GetMatrixAnimationProgress()
{
    if (!(passLength > 0))
        return 0;
    const float p =
        started ? std::fmod(static_cast<float>(timer.GetTime()), passLength) + passStart : 0.0f;
    return std::clamp((p - passStart) / passLength, 0.0f, 1.0f);
}

const MatrixKeyFrame& Object::GetMatrixKeyFrame(size_t index) const
{
    // One record serves all objects, so the returned reference changes with the next call; copy
    // what must be kept. An index out of range gives time 0 and the identity.
    static MatrixKeyFrame record;
    if (index < keyMatrices->size() && index < keyTimes->size())
    {
        record.time = (*keyTimes)[index];
        record.matrix = (*keyMatrices)[index];
        return record;
    }
    record.time = 0;
    D3DXMatrixIdentity(&record.matrix);
    return record;
}

void Object::SetStartAnimationFromParent(bool flag, bool recursive)
{
    startWithParent = flag;
    if (recursive)
        ForEachDescendant([flag](Object* descendant) { descendant->startWithParent = flag; });
}

// The time is in seconds on the key timeline, not counted from the start of a pass. Events stay
// registered from one pass to the next.
void Object::AddAnimationEvent(float time, AnimationEventCallback callback, void* user)
{
    events.push_back(AnimationEvent{time, callback, user});
}

void Object::EvaluateMatrixAnimation()
{
    if (!started)
        return;
    float t = static_cast<float>(timer.GetTime());
    // A second evaluation at the same timer value changes nothing and fires no event twice.
    if (std::fabs(lastTimerTime - t) <= 1e-5f)
        return;
    lastTimerTime = t;
    // The timer first measures the blend, then the pass. Its length is taken off here so that the
    // pass begins where the blend ended: with a blend of 0.3 s and a timer at 0.32 s, the pass
    // starts at 0.02 s.
    if (blending && t > blendLength)
    {
        timer.SetTime(t - blendLength);
        blending = false;
        blendLength = 0;
        blendFrom = IdentityMatrix();
        t = static_cast<float>(timer.GetTime());
        lastTimerTime = t;
    }
    // During a blend the phase stays 0, so the animation waits at the pass start and no loops are
    // counted.
    float phase = 0;
    if (!blending)
    {
        phase = std::fmod(t, passLength);
        // fmod keeps the sign of its first argument, so a timer running backwards needs this: -0.5
        // s in a pass of 2 s becomes 1.5 s.
        if (phase < 0)
            phase += passLength;
        // A loop count of -1 never ends. Two loops of 1.5 s end once the timer reaches 3 s.
        if (loops != -1 && std::floor(t / passLength) >= loops)
        {
            started = false;
            // At the end fmod has already wrapped to near 0, so the final phase is set outright.
            // Events and pose are still handled once for it, as started is only tested on entry.
            phase = resetToStartAtEnd ? 0 : passLength;
        }
    }
    const float animationTime = phase + passStart;
    // Must come before previousAnimationTime is updated, since that marks where the searched
    // stretch begins. Callbacks therefore still see the pose of the last evaluation.
    FireEvents(animationTime);
    previousAnimationTime = animationTime;
    PoseAt(animationTime);
}

// Fires the events passed since the last evaluation. The stretch excludes its start and includes
// its end, so an event on the border of two frames fires once. If time went back, the pass is
// taken to have wrapped: from 1.9 to 0.1 s, events at 1.95 and 0.05 s fire, but not one at 1 s.
void Object::FireEvents(float e)
{
    const float h = previousAnimationTime;
    // Taken before the loop: a callback may add events.
    const size_t count = events.size();
    for (size_t i = 0; i < count; ++i)
    {
        // Copied because a callback that adds events may move the vector's storage.
        const AnimationEvent event = events[i];
        const float g = event.time;
        if (g < passStart || g > passStart + passLength || !event.callback)
            continue;
        bool fires;
        if (e > h)
            fires = h < g && g <= e;
        else if (e < h)
            fires = g > h || g <= e;
        else
            fires = g == e;
        if (fires)
            event.callback(event.user, this, e);
    }
}

// Sets the local matrix for a time in seconds. With keys at 0, 0.033 and 0.1 s, 0.07 s falls into
// slot 2, which names key 1, and lies about 0.55 of the way to key 2.
void Object::PoseAt(float e)
{
    const std::vector<AlignedMatrix>& keys = *keyMatrices;
    const std::vector<float>& times = *keyTimes;
    if (keys.empty())
        return;
    if (e >= animTimeEnd * 0.001f)
    {
        local = keys.back();
        return;
    }
    const float slot = e / slotLength * 1000.0f;
    // A slot length of 0 makes the quotient infinite or NaN; written as a negation, the test
    // catches both before the cast to an index.
    if (!(slot >= 0 && slot < static_cast<float>(slotTable.size())))
    {
        if (!slotWarningGiven)
            g_Log.Print("Object \"%s\": animation time %.3f s lies beyond its key slots\n",
                        name.c_str(), e);
        // Warns once per object, as this could otherwise recur every frame.
        slotWarningGiven = true;
        local = keys.back();
        return;
    }
    const size_t k = static_cast<size_t>(slotTable[static_cast<size_t>(slot)]);
    if (k + 1 >= keys.size() || k + 1 >= times.size())
    {
        local = keys.back();
        return;
    }
    if (blending)
    {
        // In a blend the weight comes from the timer, not from e, which stands still: 0.15 s into
        // a blend of 0.3 s gives 0.5.
        const float w = std::clamp(static_cast<float>(timer.GetTime()) / blendLength, 0.0f, 1.0f);
        local = Lerp(blendFrom, keys[k + 1], w);
        return;
    }
    const float span = times[k + 1] - times[k];
    // Not clamped: key times are rounded to milliseconds and slots are not, so u can fall just
    // below 0 right after a key.
    const float u = span > 0 ? (e - times[k]) / span : 1.0f;
    local = Lerp(keys[k], keys[k + 1], u);
}

// --- World update and billboards ------------------------------------------------

void Object::UpdateWorld(const D3DXMATRIX& parentWorld)
{
    // A frozen object keeps its world matrix, and its animation neither moves nor fires events.
    // UpdateSubtree still goes on to its children.
    if (frozen)
        return;
    EvaluateMatrixAnimation();
    D3DXMatrixMultiply(&world, &local, &parentWorld);
    if (billboard && g_BillboardCamera)
        TurnToCamera(*g_BillboardCamera);
}

// Turns the world matrix by one of three methods, the up-aligned one taking precedence when both
// flags are set, as for "bb3" objects. When a needed direction has no length or the matrix has no
// inverse, the object stays unturned.
void Object::TurnToCamera(BillboardCamera& camera)
{
    const D3DXVECTOR3 zAxis(0, 0, 1);
    const D3DXMATRIX& cameraWorld = camera.GetBillboardWorld();
    if (billboardUpAligned)
    {
        const D3DXMATRIX& view = camera.GetBillboardView();
        const D3DXVECTOR3 p = Translation(cameraWorld);
        // The second column of a view matrix is the camera's up axis in world space.
        const D3DXVECTOR3 up(view._12, view._22, view._32);
        const D3DXVECTOR3 q = p + D3DXVec3Length(&p) * up;
        D3DXMATRIX inverse;
        if (!D3DXMatrixInverse(&inverse, nullptr, &world))
            return;
        D3DXVECTOR3 localP, localQ, v, w, y;
        D3DXVec3TransformCoord(&localP, &p, &inverse);
        D3DXVec3TransformCoord(&localQ, &q, &inverse);
        // Both points are brought into object space, so their difference is the camera's up as the
        // object sees it. Dropping z and turning twice by 90 degrees leaves y opposite to that
        // direction: an up of (0, 1, 0) gives w = (-1, 0, 0) and y = (0, -1, 0).
        if (!Normalize(localQ - localP, &v) || !Normalize(D3DXVECTOR3(-v.y, v.x, 0), &w) ||
            !Normalize(D3DXVECTOR3(-w.y, w.x, 0), &y))
            return;
        const D3DXMATRIX turn = RotationFromRows(w, y, zAxis);
        // Multiplied from the left, the turn acts in object space about the object's own z axis,
        // keeping its position and scale.
        world = turn * world;
        return;
    }
    if (billboardAroundZ)
    {
        D3DXMATRIX inverse;
        if (!D3DXMatrixInverse(&inverse, nullptr, &world))
            return;
        const D3DXMATRIX inObject = cameraWorld * inverse;
        D3DXVECTOR3 a, b;
        // Points the object's y axis at the camera within its xy plane. A camera at (3, 0, 5) in
        // object space gives a = (1, 0, 0) and b = (0, -1, 0). One straight above or below leaves
        // no direction, so the object is not turned.
        if (!Normalize(D3DXVECTOR3(inObject._41, inObject._42, 0), &a) ||
            !Normalize(D3DXVECTOR3(a.y, -a.x, 0), &b))
            return;
        const D3DXMATRIX turn = RotationFromRows(b, a, zAxis);
        world = turn * world;
        return;
    }
    D3DXVECTOR3 d, r, v;
    if (!Normalize(Translation(cameraWorld) - Translation(world), &d))
        return;
    camera.RefreshBillboardView();
    D3DXVECTOR3 up = camera.GetBillboardUpAxis();
    if (camera.GetBillboardAxisSwap())
        std::swap(up.y, up.z);
    D3DXVECTOR3 cross;
    // Looking straight along the up axis makes the first cross product zero, which leaves the
    // object unturned.
    if (!Normalize(*D3DXVec3Cross(&cross, &d, &up), &r) ||
        !Normalize(*D3DXVec3Cross(&cross, &r, &d), &v))
        return;
    // The scale kept is that of the columns of the upper 3x3 part.
    const D3DXVECTOR3 column0(world._11, world._21, world._31);
    const D3DXVECTOR3 column1(world._12, world._22, world._32);
    const D3DXVECTOR3 column2(world._13, world._23, world._33);
    D3DXMATRIX scale, translation;
    D3DXMatrixScaling(&scale, D3DXVec3Length(&column0), D3DXVec3Length(&column1),
                      D3DXVec3Length(&column2));
    D3DXMatrixTranslation(&translation, world._41, world._42, world._43);
    // The old rotation is replaced, not added to: y points at the camera, z as near to up as that
    // allows. Only scale and position are carried over.
    world = RotationFromRows(r, d, v) * scale * translation;
}

// --- Debug drawing --------------------------------------------------------------

void Object::DrawAxes()
{
    CDebugInfo& debug = CDebugInfo::GetInstance();
    const D3DXVECTOR3 position = Translation(world);
    const D3DXCOLOR colours[3] = {D3DXCOLOR(1, 0, 0, 1), D3DXCOLOR(0, 1, 0, 1),
                                  D3DXCOLOR(0, 0, 1, 1)};
    for (int i = 0; i < 3; ++i)
    {
        D3DXVECTOR3 axis;
        // Normalized so that each arrow is 10 units long whatever the object's scale; an axis
        // scaled to zero is left out.
        if (Normalize(D3DXVECTOR3(world.m[i][0], world.m[i][1], world.m[i][2]), &axis))
            debug.AddArrow(position, position + 10.0f * axis, colours[i]);
    }
    DrawNameLabel(true, true, true);
    if (GetKeyCount() < 2)
        return;
    D3DXVECTOR3 from = position;
    for (const AlignedMatrix& key : *keyMatrices)
    {
        // Keys are relative to the parent, so the path drawn moves along with it. Its first line
        // leads from the object's present position to the first key.
        const D3DXMATRIX keyWorld = parent ? D3DXMATRIX(key * parent->world) : D3DXMATRIX(key);
        const D3DXVECTOR3 to = Translation(keyWorld);
        debug.AddLine(from, to, D3DCOLOR_ARGB(128, 255, 255, 255));
        from = to;
    }
}

void Object::DrawNameLabel(bool onScreen, bool atBorder, bool behindToo) const
{
    // Without a device the size stays 0 x 0, so no position counts as on screen.
    D3DVIEWPORT9 viewport = {};
    IDirect3DDevice9* device = DeviceStateCache::Instance()->GetDevice();
    if (device)
        device->GetViewport(&viewport);
    const float width = float(viewport.Width), height = float(viewport.Height);
    D3DXVECTOR3 at = DXUtil::WorldToScreen(Translation(world));
    const bool inFront = at.z > 0;
    if (!inFront && !behindToo)
        return;
    CDebugInfo& debug = CDebugInfo::GetInstance();
    if (inFront && at.x >= 0 && at.x < width && at.y >= 0 && at.y < height)
    {
        if (onScreen)
            debug.DrawText(UINT(at.x), UINT(at.y), name.c_str(), D3DXCOLOR(1, 1, 1, 1), false);
        return;
    }
    if (!atBorder)
        return;
    // Behind the camera the projection comes out mirrored through the screen's centre.
    if (!inFront)
        at = D3DXVECTOR3(width - at.x, height - at.y, at.z);
    CachedText& text = debug.GetDeferredText();
    const float x = std::min(std::max(at.x, 0.0f), width);
    const float y = std::min(std::max(at.y, 0.0f), height);
    // Text that would pass the edge gets alignment 1 instead of 0: at x = 780 in a width of 800, a
    // text 60 wide would end at 840.
    const float alignX = x + text.GetTextWidth(name.c_str(), 1.0f) > width ? 1.0f : 0.0f;
    const float alignY = y + debug.GetLineHeight() > height ? 1.0f : 0.0f;
    text.AddTextAligned(name.c_str(), x, y, alignX, alignY, D3DXCOLOR(1, 0.7f, 0.7f, 1), 1.0f);
}

// An object counts as its own ancestor; a null on either side gives false.
bool IsAncestor(const Object* ancestor, const Object* object)
{
    for (const Object* o = object; o; o = o->parent)
    {
        if (o == ancestor)
            return true;
    }
    return false;
}

bool MoveUnderKeepingWorld(Object* object, Object* newParent, const D3DXMATRIX& base)
{
    // Inverted before anything is changed, so a failure leaves the object where it was.
    D3DXMATRIX inverse;
    if (!D3DXMatrixInverse(&inverse, nullptr, &base))
        return false;
    // The placement is built from the local matrix, not read from object->world, so billboard
    // turns and modifier changes are not baked in. It holds if base is the new parent's world
    // matrix: local x 2 under a parent at 10, moved to a base at 5, becomes 7, and both give 12.
    const D3DXMATRIX parentWorld = object->parent ? object->parent->world : IdentityMatrix();
    D3DXMATRIX local;
    D3DXMatrixMultiply(&local, &object->local, &parentWorld);
    D3DXMatrixMultiply(&object->local, &local, &inverse);
    Object::AddChild(newParent, object);
    return true;
}
