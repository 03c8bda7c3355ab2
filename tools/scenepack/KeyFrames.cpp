// Poses and key frames. A pose keeps the author's parameters so that resampling interpolates
// them (a camera path between two keys stays a path of proper camera matrices) rather than
// blending matrices.
#include "KeyFrames.h"

#include <cmath>
#include <cstdint>

namespace scenepack
{

// ObjectKeys appends this list to the names an object of any kind may have, so a field that
// ReadMatrixAnimation starts to read must be added here too, or AllowKeys turns it away.
const std::vector<const char*> kTransformKeys = {
    "matrix", "position",  "rotation",     "scale",         "target",
    "up",     "keyFrames", "keyFrameRate", "animTimeStart", "animTimeEnd"};

namespace
{
// Says which fields of a Pose carry meaning, and so which formula PoseMatrix uses.
enum class PoseKind
{
    None,
    Matrix,
    Components, // position, rotation, scale
    Target,     // position, target, up
};

// Fields that the description leaves out keep these defaults: a scale of 1 on each axis, no
// rotation, and +z as the up direction of a target pose.
struct Pose
{
    PoseKind kind = PoseKind::None;
    Mat4 matrix = Identity();
    Vec3 position{0, 0, 0};
    Vec3 rotation{0, 0, 0};
    Vec3 scale{1, 1, 1};
    Vec3 target{0, 0, 0};
    Vec3 up{0, 0, 1};
};

struct Key
{
    int time = 0;
    Pose pose;
    // Kept so that a problem found later, while resampling or building the matrix, is still
    // reported at the key that caused it.
    JsonNode node;
};

// A single number scales all three axes alike: 2 gives {2, 2, 2}.
Vec3 ReadScale(const JsonNode& node)
{
    if (node.Value().is_number())
    {
        const float s = node.Float();
        return {s, s, s};
    }
    return ReadVec3(node);
}

Pose ReadMatrixPose(const JsonNode& node)
{
    // A matrix already holds the whole transform, so any other field beside it would be ignored
    // silently; each one is refused instead.
    for (const char* key : {"position", "rotation", "scale", "target", "up"})
    {
        node.Forbid("matrix", key);
    }
    Pose pose;
    pose.kind = PoseKind::Matrix;
    pose.matrix = ReadMatrix(node.Get("matrix"));
    return pose;
}

Pose ReadTargetPose(const JsonNode& node)
{
    // LookAt derives the orientation from the two points and leaves the axes at unit length, so a
    // rotation or scale would have no effect.
    node.Forbid("target", "rotation");
    node.Forbid("target", "scale");
    Pose pose;
    pose.kind = PoseKind::Target;
    pose.position = ReadVec3(node.Get("position"));
    pose.target = ReadVec3(node.Get("target"));
    if (std::optional<JsonNode> up = node.Find("up"))
    {
        pose.up = ReadVec3(*up);
    }
    return pose;
}

// The pose that the transform fields of node give; kind None when it has none.
Pose ReadPose(const JsonNode& node)
{
    // The forms are tried from the most exclusive down. ReadMatrixPose and ReadTargetPose refuse
    // the fields they can't use, which leaves a lone "up" as the only stray field to catch here.
    if (node.Has("matrix"))
    {
        return ReadMatrixPose(node);
    }
    if (node.Has("target"))
    {
        return ReadTargetPose(node);
    }
    if (node.Has("up"))
    {
        node.Fail("\"up\" belongs with \"target\"");
    }
    Pose pose;
    for (const char* key : {"position", "rotation", "scale"})
    {
        // One of the three fields is enough to make this a Components pose; the ones left out keep
        // their defaults.
        pose.kind = node.Has(key) ? PoseKind::Components : pose.kind;
    }
    if (std::optional<JsonNode> position = node.Find("position"))
    {
        pose.position = ReadVec3(*position);
    }
    if (std::optional<JsonNode> rotation = node.Find("rotation"))
    {
        pose.rotation = ReadVec3(*rotation);
    }
    if (std::optional<JsonNode> scale = node.Find("scale"))
    {
        pose.scale = ReadScale(*scale);
    }
    return pose;
}

Mat4 PoseMatrix(const Pose& pose, const JsonNode& node)
{
    if (pose.kind == PoseKind::Matrix)
    {
        return pose.matrix;
    }
    if (pose.kind != PoseKind::Target)
    {
        return ComposeTransform(pose.position, pose.rotation, pose.scale);
    }
    // A target pose can fail only here, so poses interpolated by Resample are checked as well as
    // those written in the description.
    Mat4 m;
    if (!LookAt(pose.position, pose.target, pose.up, &m))
    {
        node.Fail("\"target\" must differ from \"position\" and not lie along \"up\" from it");
    }
    return m;
}

Vec3 Lerp(const Vec3& a, const Vec3& b, float t)
{
    return Add(a, Scale(Subtract(b, a), t));
}

// Blends every field whatever the kind, which works because both poses have the same kind
// (Resample checks it) and their unused fields hold equal defaults. Angles are blended as plain
// numbers: halfway from 0 to 350 degrees is 175, not 355.
Pose Lerp(const Pose& a, const Pose& b, float t)
{
    Pose pose = a;
    for (size_t i = 0; i < pose.matrix.size(); ++i)
    {
        pose.matrix[i] = a.matrix[i] + (b.matrix[i] - a.matrix[i]) * t;
    }
    pose.position = Lerp(a.position, b.position, t);
    pose.rotation = Lerp(a.rotation, b.rotation, t);
    pose.scale = Lerp(a.scale, b.scale, t);
    pose.target = Lerp(a.target, b.target, t);
    pose.up = Lerp(a.up, b.up, t);
    return pose;
}

std::vector<Key> ReadKeys(const JsonNode& node)
{
    std::vector<Key> keys;
    for (const JsonNode& item : node.Items())
    {
        item.AllowKeys({"time", "matrix", "position", "rotation", "scale", "target", "up"});
        Key key{item.Get("time").Int(0, INT32_MAX), ReadPose(item), item};
        if (key.pose.kind == PoseKind::None)
        {
            item.Fail("a key frame needs a transform");
        }
        // Equal times are refused as well as falling ones, since PoseAt divides by the difference
        // between neighbouring times.
        if (!keys.empty() && key.time <= keys.back().time)
        {
            item.Get("time").Fail("key frame times must ascend");
        }
        keys.push_back(key);
    }
    if (keys.empty())
    {
        node.Fail("expected at least one key frame");
    }
    return keys;
}

// The pose at time, between the keys that enclose it.
Pose PoseAt(const std::vector<Key>& keys, double time)
{
    // Needs at least two keys. next stops at the last key, so next - 1 and next are both valid.
    // With keys at 0, 100 and 300 and time 150, next becomes 2 and the blend factor is (150 - 100)
    // / 200 = 0.25.
    size_t next = 1;
    while (next + 1 < keys.size() && keys[next].time < time)
    {
        ++next;
    }
    const Key& a = keys[next - 1];
    const Key& b = keys[next];
    return Lerp(a.pose, b.pose, static_cast<float>((time - a.time) / (b.time - a.time)));
}

// Keys every 1000 / rate ms from the first key, rounded to whole ms, and one at the last.
std::vector<Key> Resample(const std::vector<Key>& keys, const JsonNode& rateNode)
{
    const double rate = ReadPositive(rateNode);
    if (keys.size() < 2)
    {
        rateNode.Fail("resampling needs at least two key frames");
    }
    for (const Key& key : keys)
    {
        // Lerp takes the kind from its first pose, so mixing kinds would blend real values with
        // unused defaults.
        if (key.pose.kind != keys[0].pose.kind)
        {
            key.node.Fail("resampled key frames must all give their transform the same way");
        }
    }
    std::vector<Key> samples;
    for (long step = 0;; ++step)
    {
        // Each time is computed from the step number, not by adding a rounded interval, so
        // rounding errors don't pile up: a rate of 30 gives 0, 33, 67, 100, where adding 33 would
        // reach only 99.
        const int time = keys[0].time + static_cast<int>(std::lround(step * 1000.0 / rate));
        // The sample that meets or passes the last key is dropped, because that key is appended
        // below with its own time. Keys from 0 to 90 at a rate of 30 give 0, 33, 67, 90.
        if (time >= keys.back().time)
        {
            break;
        }
        samples.push_back({time, PoseAt(keys, time), keys[0].node});
    }
    samples.push_back(keys.back());
    return samples;
}

void AddFrame(const Key& key, ScenePack::ObjectProperties* properties)
{
    ScenePack::MatrixFrame* frame = properties->add_matrixframe();
    frame->set_time(key.time);
    SetMatrix(PoseMatrix(key.pose, key.node), frame->mutable_matrix());
}

void ReadAnimationTimes(const JsonNode& object, const std::vector<Key>& keys,
                        ScenePack::ObjectProperties* properties)
{
    // Without an end time the renderer would hold the last key from the start.
    if (keys.size() > 1)
    {
        properties->set_animtimestart(keys.front().time);
        properties->set_animtimeend(keys.back().time);
    }
    // Times given by the object come after the derived ones and so replace them; they also apply
    // to an object with a single key or none.
    if (std::optional<JsonNode> start = object.Find("animTimeStart"))
    {
        properties->set_animtimestart(start->Int(0, INT32_MAX));
    }
    if (std::optional<JsonNode> end = object.Find("animTimeEnd"))
    {
        properties->set_animtimeend(end->Int(0, INT32_MAX));
    }
}
} // namespace

// Brings both ways of describing a transform to one list of keys, resamples it if asked, then
// writes a matrix frame for each key. Matrices are built only in that last step, so everything
// before it works on the parameters. An object with no transform and no key frames gets no matrix
// frame.
void ReadMatrixAnimation(const JsonNode& object, ScenePack::ObjectProperties* properties)
{
    const Pose pose = ReadPose(object);
    std::vector<Key> keys;
    if (std::optional<JsonNode> keyFrames = object.Find("keyFrames"))
    {
        if (pose.kind != PoseKind::None)
        {
            object.Fail("an object has either a transform or \"keyFrames\"");
        }
        keys = ReadKeys(*keyFrames);
    }
    else if (pose.kind != PoseKind::None)
    {
        // A fixed transform becomes a single key at time 0 and then takes the same path as an
        // animation.
        keys.push_back({0, pose, object});
    }
    if (std::optional<JsonNode> rate = object.Find("keyFrameRate"))
    {
        // Done before the times are read, so the derived start and end come from the final keys.
        // Resample fails for fewer than two keys, which includes an object with a fixed transform.
        keys = Resample(keys, *rate);
    }
    for (const Key& key : keys)
    {
        AddFrame(key, properties);
    }
    ReadAnimationTimes(object, keys, properties);
}

} // namespace scenepack
