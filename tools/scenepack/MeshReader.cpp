// Reading meshes: the geometry in memory first (MeshData), checked against the vertex count,
// then encoded into a pack mesh with its material, bones and metadata.
#include "MeshReader.h"

#include "Shapes.h"

#include <algorithm>

namespace scenepack
{
namespace
{
// Fields that only a mesh with "positions" may have; ReadShape refuses them for a box or plane.
// "positions" itself is missing because ReadGeometry has already ruled it out by then.
const char* const kVertexKeys[] = {"normals",        "texCoords", "colors",
                                   "specularColors", "tangents",  "blendWeights",
                                   "boneIndices",    "bones",     "triangles"};

// Each entry of a per-vertex array, after checking that there is one a vertex.
std::vector<JsonNode> PerVertex(const JsonNode& node, size_t vertexCount)
{
    std::vector<JsonNode> items = node.Items();
    if (items.size() != vertexCount)
    {
        node.Fail("expected one entry a vertex (" + std::to_string(vertexCount) + "), found " +
                  std::to_string(items.size()));
    }
    return items;
}

std::vector<Vec3> ReadVectors(const JsonNode& node, size_t vertexCount)
{
    std::vector<Vec3> vectors;
    for (const JsonNode& item : PerVertex(node, vertexCount))
    {
        vectors.push_back(ReadVec3(item));
    }
    return vectors;
}

// Serves both diffuse and specular colors; each is packed into one 32-bit value.
std::vector<uint32_t> ReadColors(const JsonNode& node, size_t vertexCount)
{
    std::vector<uint32_t> colors;
    for (const JsonNode& item : PerVertex(node, vertexCount))
    {
        colors.push_back(PackColor(ReadColor(item)));
    }
    return colors;
}

// A texture-coordinate set: every vertex with the same number (1 to 4) of values.
TexCoordSet ReadTexCoordSet(const JsonNode& node, size_t vertexCount, int minSize)
{
    TexCoordSet set;
    std::vector<JsonNode> items = PerVertex(node, vertexCount);
    // The first vertex sets the size for the whole set, and the loop below asks each vertex for
    // that many values. Entries [0, 0] and [1, 0] give size 2 and the flat values 0, 0, 1, 0.
    set.size = static_cast<int>(items.empty() ? 2 : items[0].Items().size());
    if (set.size < minSize || set.size > 4)
    {
        items[0].Fail("expected " + std::to_string(minSize) + " to 4 values a vertex");
    }
    for (const JsonNode& item : items)
    {
        const std::vector<float> values = item.Floats(set.size);
        set.values.insert(set.values.end(), values.begin(), values.end());
    }
    return set;
}

// Reads the sets in the order they are listed. positions must be filled already, as its length is
// what each set is checked against.
void ReadTexCoords(const JsonNode& mesh, MeshData* data)
{
    const size_t count = data->positions.size();
    if (std::optional<JsonNode> sets = mesh.Find("texCoords"))
    {
        for (const JsonNode& set : sets->Items())
        {
            data->texCoordSets.push_back(ReadTexCoordSet(set, count, 1));
        }
    }
    // Tangents travel as one more set, after the texture coordinates proper.
    if (std::optional<JsonNode> tangents = mesh.Find("tangents"))
    {
        // A minimum of 3 applies here, since a tangent is a direction in space; a fourth value may
        // follow.
        data->texCoordSets.push_back(ReadTexCoordSet(*tangents, count, 3));
    }
    // Checked after the tangents are added because they take up a set too: 8 sets with tangents
    // make 9 and fail.
    if (data->texCoordSets.size() > kMaxTexCoordSets)
    {
        mesh.Fail("at most 8 texture-coordinate sets, tangents included");
    }
}

std::array<float, 3> ReadBlendWeights(const JsonNode& node)
{
    const std::vector<float> values = node.Floats();
    if (values.empty() || values.size() > 3)
    {
        node.Fail("expected 1 to 3 weights (the fourth is 1 minus their sum)");
    }
    // Weights not given are 0, so the remainder falls to the fourth: [0.7] becomes {0.7, 0, 0} and
    // leaves 0.3 for the fourth bone.
    std::array<float, 3> weights{0, 0, 0};
    std::copy(values.begin(), values.end(), weights.begin());
    return weights;
}

std::array<uint8_t, 4> ReadBoneIndices(const JsonNode& node)
{
    const std::vector<JsonNode> items = node.Items();
    if (items.empty() || items.size() > 4)
    {
        node.Fail("expected 1 to 4 bone indices");
    }
    // Slots that the vertex doesn't use keep kNoBone, which CheckBoneIndices skips.
    std::array<uint8_t, 4> indices{kNoBone, kNoBone, kNoBone, kNoBone};
    for (size_t i = 0; i < items.size(); ++i)
    {
        // The range stops one short of kNoBone, so a real index can't be mistaken for the unused
        // mark.
        indices[i] = static_cast<uint8_t>(items[i].Int(0, kNoBone - 1));
    }
    return indices;
}

// A bone is either just an object's name, which takes fallbackIndex, or an object with "name" and
// its own "index". In both forms the name must refer to a known object.
void AddBone(const JsonNode& item, int fallbackIndex, const BuildContext& context,
             ScenePack::Mesh* mesh)
{
    ScenePack::Bone* bone = mesh->add_bone();
    if (item.Value().is_string())
    {
        bone->set_name(ReadReference(item, context.objects, "object"));
        bone->set_index(fallbackIndex);
        return;
    }
    item.AllowKeys({"name", "index"});
    bone->set_name(ReadReference(item.Get("name"), context.objects, "object"));
    bone->set_index(item.Get("index").Int(0, kNoBone - 1));
}

// A bone given by name alone takes its position in the list as its index, so it can collide with
// an explicit one: "A" followed by {"name": "B", "index": 0} gives index 0 twice and fails.
void ReadBones(const JsonNode& node, const BuildContext& context, ScenePack::Mesh* mesh)
{
    const std::vector<JsonNode> items = node.Items();
    std::set<int> seen;
    for (size_t i = 0; i < items.size(); ++i)
    {
        // AddBone appends exactly one bone, so bone i of the message belongs to items[i]. This
        // relies on the message having no bones before the loop.
        AddBone(items[i], static_cast<int>(i), context, mesh);
        if (!seen.insert(mesh->bone(static_cast<int>(i)).index()).second)
        {
            items[i].Fail("bone index " + std::to_string(mesh->bone(static_cast<int>(i)).index()) +
                          " is given twice");
        }
    }
}

// Runs after ReadBones, since the declared indices are taken from the message. They need not be
// consecutive, so membership in a set is tested and not a range.
void CheckBoneIndices(const JsonNode& node, const MeshData& data, const ScenePack::Mesh& mesh)
{
    std::set<int> declared;
    for (const ScenePack::Bone& bone : mesh.bone())
    {
        declared.insert(bone.index());
    }
    const std::vector<JsonNode> items = node.Items();
    // boneIndices was filled from this same node, one entry a vertex, so items[i] is the vertex to
    // name in the error.
    for (size_t i = 0; i < data.boneIndices.size(); ++i)
    {
        for (uint8_t index : data.boneIndices[i])
        {
            if (index != kNoBone && declared.count(index) == 0)
            {
                items[i].Fail("bone index " + std::to_string(index) + " is not among \"bones\"");
            }
        }
    }
}

// Weights and indices go into data to be encoded with the vertices, while the bones go straight
// into message.
void ReadSkin(const JsonNode& mesh, const BuildContext& context, MeshData* data,
              ScenePack::Mesh* message)
{
    const bool weights = mesh.Has("blendWeights");
    // Comparing both fields with the first accepts all three or none of them.
    if (weights != mesh.Has("boneIndices") || weights != mesh.Has("bones"))
    {
        mesh.Fail("a skinned mesh needs \"blendWeights\", \"boneIndices\" and \"bones\" together");
    }
    if (!weights)
    {
        return;
    }
    const size_t count = data->positions.size();
    for (const JsonNode& item : PerVertex(mesh.Get("blendWeights"), count))
    {
        data->blendWeights.push_back(ReadBlendWeights(item));
    }
    for (const JsonNode& item : PerVertex(mesh.Get("boneIndices"), count))
    {
        data->boneIndices.push_back(ReadBoneIndices(item));
    }
    // The bones must be read before the check below, which looks the indices up in message.
    ReadBones(mesh.Get("bones"), context, message);
    CheckBoneIndices(mesh.Get("boneIndices"), *data, *message);
}

// Flattens the triangles into one list with three indices for each.
std::vector<uint16_t> ReadTriangles(const JsonNode& node, size_t vertexCount)
{
    std::vector<uint16_t> indices;
    const std::vector<JsonNode> triangles = node.Items();
    if (triangles.empty())
    {
        node.Fail("a mesh needs at least one triangle");
    }
    for (const JsonNode& triangle : triangles)
    {
        for (const JsonNode& index : triangle.Items(3))
        {
            // The vertex count is at most 65535, so the largest index is 65534 and the cast to 16
            // bits loses nothing.
            indices.push_back(static_cast<uint16_t>(index.Int(0, int(vertexCount) - 1)));
        }
    }
    return indices;
}

// Positions come first because their number is what every other vertex attribute is checked
// against. Optional attributes that are absent stay empty in MeshData.
MeshData ReadExplicitGeometry(const JsonNode& mesh, const BuildContext& context,
                              ScenePack::Mesh* message)
{
    MeshData data;
    const JsonNode positions = mesh.Get("positions");
    for (const JsonNode& item : positions.Items())
    {
        data.positions.push_back(ReadVec3(item));
    }
    const size_t count = data.positions.size();
    // Checked before anything else is read, as ReadTexCoordSet reports errors at its first entry
    // and ReadTriangles subtracts 1 from the count.
    if (count == 0 || count > kMaxVertices)
    {
        positions.Fail("a mesh has 1 to 65535 vertices, found " + std::to_string(count));
    }
    if (std::optional<JsonNode> normals = mesh.Find("normals"))
    {
        data.normals = ReadVectors(*normals, count);
    }
    if (std::optional<JsonNode> colors = mesh.Find("colors"))
    {
        data.colors = ReadColors(*colors, count);
    }
    if (std::optional<JsonNode> colors = mesh.Find("specularColors"))
    {
        data.specularColors = ReadColors(*colors, count);
    }
    ReadTexCoords(mesh, &data);
    ReadSkin(mesh, context, &data, message);
    data.indices = ReadTriangles(mesh.Get("triangles"), count);
    return data;
}

// Shared by boxes, planes and occluders; each caller first limits the allowed keys to those its
// shape supports. Options not given keep the defaults of ShapeOptions, except uvScale, which is 1
// by 1 here.
ShapeOptions ReadShapeOptions(const JsonNode& shape)
{
    ShapeOptions options;
    if (std::optional<JsonNode> center = shape.Find("center"))
    {
        options.center = ReadVec3(*center);
    }
    const std::vector<float> uvScale = shape.FloatsOr("uvScale", {1, 1});
    options.uvScale = {uvScale[0], uvScale[1]};
    if (std::optional<JsonNode> sets = shape.Find("texCoordSets"))
    {
        options.texCoordSets = static_cast<size_t>(sets->Int(0, kMaxTexCoordSets));
    }
    return options;
}

// The length of fallback also says how many values "size" must have: three for a box, two for a
// plane or occluder.
std::vector<float> ReadSize(const JsonNode& shape, std::vector<float> fallback)
{
    std::optional<JsonNode> node = shape.Find("size");
    if (!node)
    {
        return fallback;
    }
    for (const JsonNode& item : node->Items(fallback.size()))
    {
        // Called only for its check; the values themselves are returned together below.
        ReadPositive(item);
    }
    return node->Floats();
}

// Expects ReadGeometry to have checked that there is exactly one source, so a mesh without "box"
// must have "plane".
MeshData ReadShape(const JsonNode& mesh)
{
    for (const char* key : kVertexKeys)
    {
        if (mesh.Has(key))
        {
            mesh.Fail(std::string("\"") + key +
                      "\" belongs to meshes given by \"positions\", not to a box or plane");
        }
    }
    if (std::optional<JsonNode> box = mesh.Find("box"))
    {
        box->AllowKeys({"size", "center", "uvScale", "texCoordSets"});
        const std::vector<float> size = ReadSize(*box, {1, 1, 1});
        return MakeBox({size[0], size[1], size[2]}, ReadShapeOptions(*box));
    }
    const JsonNode plane = mesh.Get("plane");
    plane.AllowKeys({"size", "center", "uvScale", "texCoordSets"});
    const std::vector<float> size = ReadSize(plane, {1, 1});
    return MakePlane(size[0], size[1], ReadShapeOptions(plane));
}

MeshData ReadGeometry(const JsonNode& mesh, const BuildContext& context, ScenePack::Mesh* message)
{
    // Counting the sources catches both a mesh with none and a mesh with several.
    const int sources = int(mesh.Has("box")) + int(mesh.Has("plane")) + int(mesh.Has("positions"));
    if (sources != 1)
    {
        mesh.Fail("a mesh needs exactly one of \"box\", \"plane\" and \"positions\"");
    }
    return mesh.Has("positions") ? ReadExplicitGeometry(mesh, context, message) : ReadShape(mesh);
}

// The pack mesh gets no name field of its own here, so the name is stored inside the metadata,
// where MeshName finds it again.
void SetMetadata(const JsonNode& mesh, ScenePack::Mesh* message)
{
    nlohmann::json metadata = nlohmann::json::object();
    if (std::optional<JsonNode> given = mesh.Find("metadata"))
    {
        // The text it returns isn't used, because a name may still have to be merged in; the
        // finished object is turned into text at the end.
        ReadJsonObjectText(*given);
        metadata = given->Value();
    }
    if (std::optional<JsonNode> name = mesh.Find("name"))
    {
        // Refused even when both names are equal, so that neither silently replaces the other.
        if (metadata.contains("name"))
        {
            mesh.Fail("the mesh's \"name\" is also given in its \"metadata\"");
        }
        metadata["name"] = ReadName(*name);
    }
    // A mesh with neither metadata nor a name leaves the field unset.
    if (!metadata.empty())
    {
        message->set_metadata(metadata.dump());
    }
}
// Takes the format, the counts and the encoded bytes from the same MeshData, which keeps them in
// step. Bones are not handled here.
void SetGeometry(const MeshData& data, ScenePack::Mesh* message)
{
    message->set_vertexformat(static_cast<int32_t>(VertexFormat(data)));
    message->set_numvertices(static_cast<int32_t>(data.positions.size()));
    message->set_vertices(EncodeVertices(data));
    message->set_numindices(static_cast<int32_t>(data.indices.size()));
    message->set_indices(EncodeIndices(data.indices));
}

// The reference points into context.meshes; callers copy the mesh before they return or change it.
const ScenePack::Mesh& FindNamedMesh(const JsonNode& node, const BuildContext& context)
{
    const std::string name = node.String();
    auto found = context.meshes.find(name);
    if (found == context.meshes.end())
    {
        node.Fail("no mesh named \"" + name + "\"");
    }
    return found->second;
}
} // namespace

ScenePack::Mesh ReadMesh(const JsonNode& node, const BuildContext& context)
{
    node.AllowKeys({"name", "material", "metadata", "box", "plane", "positions", "normals",
                    "texCoords", "colors", "specularColors", "tangents", "blendWeights",
                    "boneIndices", "bones", "triangles"});
    ScenePack::Mesh message;
    // message is passed twice: ReadGeometry may add bones to it directly and returns the rest as
    // MeshData, which SetGeometry then encodes.
    SetGeometry(ReadGeometry(node, context, &message), &message);
    if (std::optional<JsonNode> material = node.Find("material"))
    {
        message.set_materialname(ReadReference(*material, context.materials, "material"));
    }
    SetMetadata(node, &message);
    return message;
}

ScenePack::Mesh ReadOccluder(const JsonNode& node)
{
    node.AllowKeys({"size", "center"});
    ShapeOptions options = ReadShapeOptions(node);
    // An occluder needs only its shape, so this overrides whatever number of sets ShapeOptions
    // starts with.
    options.texCoordSets = 0;
    const std::vector<float> size = ReadSize(node, {1, 1});
    ScenePack::Mesh message;
    SetGeometry(MakePlane(size[0], size[1], options), &message);
    return message;
}

// A string or an object with "mesh" refers to a named mesh; anything else is read as a mesh
// written in place.
ScenePack::Mesh ReadMeshItem(const JsonNode& node, const BuildContext& context)
{
    if (node.Value().is_string())
    {
        return FindNamedMesh(node, context);
    }
    if (!node.Has("mesh"))
    {
        return ReadMesh(node, context);
    }
    node.AllowKeys({"mesh", "material"});
    // A copy, so the other material applies to this use alone and the named mesh keeps its own.
    ScenePack::Mesh mesh = FindNamedMesh(node.Get("mesh"), context);
    if (std::optional<JsonNode> material = node.Find("material"))
    {
        mesh.set_materialname(ReadReference(*material, context.materials, "material"));
    }
    return mesh;
}

std::string MeshName(const ScenePack::Mesh& mesh)
{
    // The last argument turns exceptions off: text that can't be parsed, as when no metadata was
    // set, gives a discarded value that fails the is_object test and so counts as no name.
    const nlohmann::json metadata = nlohmann::json::parse(mesh.metadata(), nullptr, false);
    if (!metadata.is_object() || !metadata.contains("name") || !metadata["name"].is_string())
    {
        return "";
    }
    return metadata["name"].get<std::string>();
}

} // namespace scenepack
