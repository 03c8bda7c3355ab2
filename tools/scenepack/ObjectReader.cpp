// Objects: their tree, their common properties, and the parts of each kind (meshes, light,
// camera).
#include "ObjectReader.h"

#include "KeyFrames.h"
#include "MeshReader.h"

#include <cstdint>
#include <map>

namespace scenepack
{
namespace
{
// One row for each light type: its name in the description, its value in the pack, and the fields
// that have no meaning for it.
struct LightTypeInfo
{
    const char* name;
    ScenePack::Light::Type type;
    std::vector<const char*> forbidden;
};

const LightTypeInfo kLightTypes[] = {
    {"point", ScenePack::Light::POINT, {"falloff", "innerCone", "outerCone"}},
    {"spot", ScenePack::Light::SPOT, {}},
    {"directional",
     ScenePack::Light::DIRECTIONAL,
     {"range", "attenuation", "falloff", "innerCone", "outerCone"}},
};

// Builds the list for one kind, so a field of another kind, such as "meshes" on a light, is
// rejected as an unknown key.
std::vector<const char*> ObjectKeys(ObjectKind kind)
{
    std::vector<const char*> keys = {"name", "parent", "children", "userProperties"};
    keys.insert(keys.end(), kTransformKeys.begin(), kTransformKeys.end());
    if (kind == ObjectKind::Geometry)
    {
        keys.insert(keys.end(), {"meshes", "meshFrames", "occluder"});
        return keys;
    }
    keys.push_back(kind == ObjectKind::Light ? "light" : "camera");
    return keys;
}

// An object's kind follows from the fields it has. Without "light" or "camera" it is Geometry,
// even when it has no meshes and only serves as a parent.
ObjectKind KindOf(const JsonNode& node)
{
    node.Forbid("light", "camera");
    if (node.Has("light"))
    {
        return ObjectKind::Light;
    }
    return node.Has("camera") ? ObjectKind::Camera : ObjectKind::Geometry;
}

// Walks the tree depth first and flattens it, so each object comes before its children. parent is
// empty at the top level, and only there may an object name its parent itself. paths is shared by
// the whole walk, which makes names unique across the tree and not just among siblings.
void Collect(const JsonNode& list, const std::string& parent, std::vector<ObjectRecord>* records,
             std::map<std::string, std::string>* paths)
{
    for (const JsonNode& item : list.Items())
    {
        const ObjectKind kind = KindOf(item);
        item.AllowKeys(ObjectKeys(kind));
        ObjectRecord record{item, ReadName(item.Get("name")), parent, kind};
        if (!parent.empty() && item.Has("parent"))
        {
            item.Get("parent").Fail("a child's parent is the object it is listed under");
        }
        if (std::optional<JsonNode> named = item.Find("parent"))
        {
            record.parent = ReadName(*named);
        }
        // emplace keeps the first entry when the name exists, so the error can point to where it
        // was first used.
        if (!paths->emplace(record.name, item.Path()).second)
        {
            item.Get("name").Fail("the name \"" + record.name + "\" is already used by " +
                                  paths->at(record.name));
        }
        records->push_back(record);
        if (std::optional<JsonNode> children = item.Find("children"))
        {
            Collect(*children, record.name, records, paths);
        }
    }
}

// Follows the parents upwards from record and fails if it comes back to where it started. When A
// has parent B and B has parent A, the message shows A -> B -> A.
void CheckChain(const ObjectRecord& record, const std::map<std::string, std::string>& parents)
{
    std::string chain = record.name;
    std::string current = record.parent;
    // The step limit ends the walk when it enters a loop that record isn't part of. Such a loop is
    // reported when CheckParents checks one of its own members.
    for (size_t steps = 0; steps <= parents.size() && !current.empty(); ++steps)
    {
        chain += " -> " + current;
        if (current == record.name)
        {
            record.node.Fail("the parent chain loops: " + chain);
        }
        auto next = parents.find(current);
        // A parent from an earlier pack isn't in the map, so the chain ends there.
        current = next == parents.end() ? "" : next->second;
    }
}

// The part common to all kinds; each Add function calls it on the properties inside its own
// message.
void SetProperties(const ObjectRecord& record, ScenePack::ObjectProperties* properties)
{
    properties->set_name(record.name);
    if (!record.parent.empty())
    {
        properties->set_parentname(record.parent);
    }
    ReadMatrixAnimation(record.node, properties);
    if (std::optional<JsonNode> user = record.node.Find("userProperties"))
    {
        properties->set_metadata(ReadJsonObjectText(*user));
    }
}

void ReadMeshList(const JsonNode& list, const BuildContext& context, ScenePack::MeshFrame* frame)
{
    for (const JsonNode& item : list.Items())
    {
        *frame->add_mesh() = ReadMeshItem(item, context);
    }
}

// Each frame has its own complete list of meshes.
void ReadMeshFrames(const JsonNode& frames, const BuildContext& context,
                    ScenePack::GeomObject* object)
{
    for (const JsonNode& item : frames.Items())
    {
        item.AllowKeys({"time", "meshes"});
        ScenePack::MeshFrame* frame = object->add_meshframe();
        frame->set_time(item.Get("time").Int(0, INT32_MAX));
        // The new frame is already in the list, so the one before it is at size - 2. Equal times
        // fail as well as falling ones.
        if (object->meshframe_size() > 1 &&
            frame->time() <= object->meshframe(object->meshframe_size() - 2).time())
        {
            item.Get("time").Fail("mesh frame times must ascend");
        }
        ReadMeshList(item.Get("meshes"), context, frame);
    }
}

void AddOccluderMesh(const ObjectRecord& record, const JsonNode& occluder,
                     ScenePack::GeomObject* object)
{
    if (record.name.find("Occluder") == std::string::npos)
    {
        record.node.Get("name").Fail("an occluder's name must contain \"Occluder\": the renderer "
                                     "finds occluders by their names");
    }
    ScenePack::MeshFrame* frame = object->add_meshframe();
    frame->set_time(0);
    *frame->add_mesh() = ReadOccluder(occluder);
}

// The meshes come from one of three fields, each excluding the others. "meshes" and "occluder"
// make a single frame at time 0, and "meshFrames" makes one for each entry. With none of them the
// object has no mesh frames but keeps its transform.
void AddGeomObject(const ObjectRecord& record, const BuildContext& context, ScenePack::Scene* scene)
{
    ScenePack::GeomObject* object = scene->add_geomobject();
    SetProperties(record, object->mutable_object());
    record.node.Forbid("meshes", "meshFrames");
    record.node.Forbid("occluder", "meshes");
    record.node.Forbid("occluder", "meshFrames");
    if (std::optional<JsonNode> occluder = record.node.Find("occluder"))
    {
        AddOccluderMesh(record, *occluder, object);
    }
    if (std::optional<JsonNode> meshes = record.node.Find("meshes"))
    {
        ScenePack::MeshFrame* frame = object->add_meshframe();
        frame->set_time(0);
        ReadMeshList(*meshes, context, frame);
    }
    if (std::optional<JsonNode> frames = record.node.Find("meshFrames"))
    {
        ReadMeshFrames(*frames, context, object);
    }
}

// The reference returned points into kLightTypes, so it stays valid. Fail doesn't return, which is
// why nothing follows it at the end.
const LightTypeInfo& ReadLightType(const JsonNode& light)
{
    const JsonNode typeNode = light.Get("type");
    const std::string type = typeNode.String();
    for (const LightTypeInfo& info : kLightTypes)
    {
        if (type != info.name)
        {
            continue;
        }
        // A field that the type can't use is an error rather than being ignored, such as
        // "innerCone" on a point light.
        for (const char* key : info.forbidden)
        {
            if (light.Has(key))
            {
                light.Get(key).Fail("a " + type + " light has no \"" + key + "\"");
            }
        }
        return info;
    }
    typeNode.Fail("unknown light type \"" + type + "\" (expected point, spot or directional)");
}

// Called for point and spot lights, which must both give a range. Without "attenuation" the
// factors are 1, 0, 0, so brightness doesn't fall with distance.
void ReadAttenuation(const JsonNode& light, ScenePack::Light* message)
{
    message->set_range(ReadPositive(light.Get("range")));
    const std::vector<float> attenuation = light.FloatsOr("attenuation", {1, 0, 0});
    // A sum of 0 would leave nothing to divide by. The default factors pass, so the field is sure
    // to exist when the error is reported at it.
    if (attenuation[0] < 0 || attenuation[1] < 0 || attenuation[2] < 0 ||
        attenuation[0] + attenuation[1] + attenuation[2] <= 0)
    {
        light.Get("attenuation").Fail("attenuation factors are not negative and not all 0");
    }
    message->set_attenconst(attenuation[0]);
    message->set_attenlinear(attenuation[1]);
    message->set_attenquad(attenuation[2]);
}

void ReadCone(const JsonNode& light, ScenePack::Light* message)
{
    message->set_falloff(light.FloatOr("falloff", 1));
    const float inner = light.FloatOr("innerCone", 30);
    const float outer = light.FloatOr("outerCone", 45);
    // The defaults take part in the check: an "innerCone" of 50 alone fails, because the outer
    // cone is then 45. The error is reported at the light, since either field may be absent.
    if (inner < 0 || outer < inner || outer > 180)
    {
        light.Fail("spot cones must satisfy 0 <= innerCone <= outerCone <= 180 degrees");
    }
    // The description uses degrees and the pack radians: the default 30 and 45 become about 0.524
    // and 0.785.
    message->set_theta(Radians(inner));
    message->set_phi(Radians(outer));
}

void AddLight(const ObjectRecord& record, const BuildContext& context, ScenePack::Scene* scene)
{
    const JsonNode light = record.node.Get("light");
    light.AllowKeys({"type", "diffuse", "specular", "ambient", "range", "attenuation", "falloff",
                     "innerCone", "outerCone", "excluded"});
    ScenePack::Light* message = scene->add_light();
    SetProperties(record, message->mutable_object());
    // Also rejects fields that don't suit the type, so it must run even though the type itself is
    // a single value.
    const LightTypeInfo& type = ReadLightType(light);
    message->set_type(type.type);
    const std::vector<float> diffuse = ReadColorOr(light, "diffuse", {1, 1, 1, 1});
    SetColor(diffuse, message->mutable_diffuse());
    // Highlights take the diffuse color unless told otherwise, while ambient light is black by
    // default.
    SetColor(ReadColorOr(light, "specular", diffuse), message->mutable_specular());
    SetColor(ReadColorOr(light, "ambient", {0, 0, 0, 1}), message->mutable_ambient());
    if (type.type != ScenePack::Light::DIRECTIONAL)
    {
        ReadAttenuation(light, message);
    }
    if (type.type == ScenePack::Light::SPOT)
    {
        ReadCone(light, message);
    }
    if (std::optional<JsonNode> excluded = light.Find("excluded"))
    {
        // Names are looked up among geometry objects only, so excluding a light or camera is an
        // error.
        for (const JsonNode& name : excluded->Items())
        {
            message->add_excludedobject(
                ReadReference(name, context.geomObjects, "geometry object"));
        }
    }
}

Mat4 ReadPerspective(const JsonNode& camera, float nearPlane, float farPlane)
{
    const float fov = camera.FloatOr("fov", 60);
    // At 0 or 180 degrees the tangent in Perspective would give no usable scale. The default of 60
    // passes, so "fov" exists whenever this fails.
    if (!(fov > 0 && fov < 180))
    {
        camera.Get("fov").Fail("the field of view lies between 0 and 180 degrees");
    }
    const float aspect = camera.Has("aspect") ? ReadPositive(camera.Get("aspect")) : 4.0f / 3;
    return Perspective(fov, aspect, nearPlane, farPlane);
}

// The projection comes in three forms: a ready matrix, an orthographic size, or a perspective by
// field of view, which is the default.
Mat4 ReadProjection(const JsonNode& camera)
{
    camera.AllowKeys({"fov", "aspect", "near", "far", "orthographic", "projection"});
    if (std::optional<JsonNode> projection = camera.Find("projection"))
    {
        // A ready matrix already contains all of these settings, so giving one beside it would
        // have no effect.
        for (const char* key : {"fov", "aspect", "near", "far", "orthographic"})
        {
            camera.Forbid("projection", key);
        }
        return ReadMatrix(*projection);
    }
    const float nearPlane = camera.Has("near") ? ReadPositive(camera.Get("near")) : 1;
    const float farPlane = camera.FloatOr("far", 10000);
    // The projections divide by the distance between the planes, so equal planes fail too.
    // Defaults count here: a "near" of 20000 without "far" fails against 10000.
    if (!(farPlane > nearPlane))
    {
        camera.Fail("\"far\" must lie beyond \"near\"");
    }
    std::optional<JsonNode> orthographic = camera.Find("orthographic");
    if (!orthographic)
    {
        return ReadPerspective(camera, nearPlane, farPlane);
    }
    // An orthographic view gets its proportions from its width and height, which leaves no use for
    // an angle or aspect.
    camera.Forbid("orthographic", "fov");
    camera.Forbid("orthographic", "aspect");
    const std::vector<JsonNode> size = orthographic->Items(2);
    return Orthographic(ReadPositive(size[0]), ReadPositive(size[1]), nearPlane, farPlane);
}

void AddCamera(const ObjectRecord& record, ScenePack::Scene* scene)
{
    ScenePack::Camera* message = scene->add_camera();
    SetProperties(record, message->mutable_object());
    SetMatrix(ReadProjection(record.node.Get("camera")), message->mutable_projectionmatrix());
}
} // namespace

// Gathers all objects before any of them is built, so that names can be known up front and objects
// can refer to others listed later.
std::vector<ObjectRecord> CollectObjects(const JsonNode& objects)
{
    std::vector<ObjectRecord> records;
    std::map<std::string, std::string> paths;
    Collect(objects, "", &records, &paths);
    return records;
}

// context.objects must already hold the names of the records as well as external ones. All parents
// are entered in the map before the first chain is followed, because a parent may be listed after
// its child.
void CheckParents(const std::vector<ObjectRecord>& records, const BuildContext& context)
{
    std::map<std::string, std::string> parents;
    for (const ObjectRecord& record : records)
    {
        parents[record.name] = record.parent;
        if (!record.parent.empty() && context.objects.count(record.parent) == 0)
        {
            record.node.Get("parent").Fail("no object named \"" + record.parent +
                                           "\" (list it in \"external\" when an earlier pack "
                                           "brings it)");
        }
    }
    for (const ObjectRecord& record : records)
    {
        CheckChain(record, parents);
    }
}

// Expects records that have passed CheckParents. Each kind goes to its own list in the scene, and
// within a list the objects keep the order of records.
void AddObjects(const std::vector<ObjectRecord>& records, const BuildContext& context,
                ScenePack::Scene* scene)
{
    for (const ObjectRecord& record : records)
    {
        switch (record.kind)
        {
        case ObjectKind::Geometry:
            AddGeomObject(record, context, scene);
            break;
        case ObjectKind::Light:
            AddLight(record, context, scene);
            break;
        case ObjectKind::Camera:
            AddCamera(record, scene);
            break;
        }
    }
}

} // namespace scenepack
