// The top level of a description: external names, embedded textures, materials, named
// meshes, objects, environment and metadata, read in the order their references need.
#include "SceneBuilder.h"

#include "BuildContext.h"
#include "MeshReader.h"
#include "ObjectReader.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

namespace scenepack
{
namespace
{
// Turns the JSON text of a description into a scene message in two steps: parsing, which also
// rejects repeated fields, and building, which walks the parsed tree. The build context carries
// the names found so far from one step to the next, so textures, materials, meshes and objects
// have to be read in a fixed order. Bad input ends the build through an error that names the JSON
// path, while a texture that is not embedded only adds a warning.
const char* const kMapTypes[] = {"Diffuse", "Diffuse2", "Diffuse3",     "Bump",    "Environment",
                                 "Alpha",   "Light",    "DiffuseAlpha", "EnvAlpha"};
// The position in this list is the mode's number in the flag word: wrap 0, mirror 1, clamp 2,
// border 3. Reordering the names would change the packs that are written.
const char* const kAddressModes[] = {"wrap", "mirror", "clamp", "border"};

// Tracks the JSON pointer of the value being parsed, to name a field given twice.
class DuplicateKeyCheck
{
public:
    // The JSON parser calls this for each event. It always returns true, because false would make
    // the parser drop the value; the check only watches. Without it the parser would accept a
    // repeated field and keep just one of the values.
    bool operator()(int, nlohmann::json::parse_event_t event, const nlohmann::json& parsed)
    {
        using Event = nlohmann::json::parse_event_t;
        switch (event)
        {
        case Event::object_start:
        case Event::array_start:
            m_frames.push_back({event == Event::array_start, 0, "", {}});
            break;
        case Event::key:
            OnKey(parsed.get<std::string>());
            break;
        case Event::object_end:
        case Event::array_end:
            // The closed container's frame must go first, so that NextElement counts the container
            // as an element of the array around it. After the root closes there is no frame left,
            // which NextElement allows for.
            m_frames.pop_back();
            NextElement();
            break;
        case Event::value:
            NextElement();
            break;
        }
        return true;
    }

private:
    struct Frame
    {
        bool array;
        // Position of the element being parsed; it advances only in arrays.
        size_t index;
        // The field read last, which is the one whose value is being parsed.
        std::string key;
        std::set<std::string> keys;
    };

    void OnKey(const std::string& key)
    {
        Frame& frame = m_frames.back();
        if (!frame.keys.insert(key).second)
        {
            // In {"materials": [{"name": "a"}, {"name": "b", "name": "c"}]} the error path is
            // /materials/1/name: the root's current key, the array's index, then the repeated key.
            throw DescriptionError(Path() + "/" + key, "the field is given twice");
        }
        frame.key = key;
    }

    void NextElement()
    {
        if (!m_frames.empty() && m_frames.back().array)
        {
            ++m_frames.back().index;
        }
    }

    std::string Path() const
    {
        std::string path;
        // Leaves out the innermost frame, whose key the caller appends. Writing i + 1 on the left
        // avoids the unsigned wrap that size() - 1 would have with no frames.
        for (size_t i = 0; i + 1 < m_frames.size(); ++i)
        {
            path += "/" + (m_frames[i].array ? std::to_string(m_frames[i].index) : m_frames[i].key);
        }
        return path;
    }

    std::vector<Frame> m_frames;
};

std::string ReadFile(const JsonNode& node, const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
    {
        // errno is read right after the failed open, before other calls can change it.
        node.Fail("cannot read \"" + path + "\": " + std::strerror(errno));
    }
    std::ostringstream bytes;
    // Inserting an empty file's buffer sets the fail bit of the string stream. The state is not
    // checked here, so an empty file simply gives empty data.
    bytes << stream.rdbuf();
    return bytes.str();
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void AddTexture(const JsonNode& item, BuildContext* context, ScenePack::Scene* scene)
{
    // An item is either a path string or an object with "file" and an optional "name". This node
    // follows the path's place, so that read errors point at the path itself.
    std::optional<JsonNode> fileNode = item;
    std::string name;
    if (!item.Value().is_string())
    {
        item.AllowKeys({"name", "file"});
        fileNode = item.Get("file");
        name = item.Has("name") ? ReadName(item.Get("name")) : "";
    }
    const std::string file = ReadName(*fileNode);
    // Without a name the file name is used, so "a/wall.dds" and "b/wall.dds" collide and one of
    // them needs an explicit "name".
    name = name.empty() ? BaseName(file) : name;
    if (!context->textures.insert(name).second)
    {
        item.Fail("a texture named \"" + name + "\" is already embedded");
    }
    // Absolute paths are used as they stand; others start at the base directory, so "img/a.dds"
    // under "/proj" is read from "/proj/img/a.dds".
    const std::string path = file[0] == '/' ? file : context->baseDirectory + "/" + file;
    ScenePack::TextureImage* image = scene->add_textureimage();
    image->set_name(name);
    image->set_data(ReadFile(*fileNode, path));
}

int ReadAddressMode(const JsonNode& node)
{
    const std::string mode = node.String();
    // The bound must match the length of kAddressModes.
    for (int i = 0; i < 4; ++i)
    {
        if (mode == kAddressModes[i])
        {
            return i;
        }
    }
    node.Fail("unknown address mode \"" + mode + "\" (expected wrap, mirror, clamp or border)");
}

// The flag word keeps the u mode in bits 2-3 and the v mode in bits 4-5.
int ReadAddress(const JsonNode& node)
{
    // One string sets both directions: "clamp" gives 2 << 2 | 2 << 4 = 40. The pair ["wrap",
    // "border"] gives 0 | 3 << 4 = 48.
    if (node.Value().is_string())
    {
        const int mode = ReadAddressMode(node);
        return (mode << 2) | (mode << 4);
    }
    const std::vector<JsonNode> modes = node.Items(2);
    return (ReadAddressMode(modes[0]) << 2) | (ReadAddressMode(modes[1]) << 4);
}

std::string ReadMapType(const JsonNode& node)
{
    const std::string type = node.String();
    // The spelling must match exactly, including case, because the text itself is stored in the
    // pack.
    for (const char* known : kMapTypes)
    {
        if (type == known)
        {
            return type;
        }
    }
    node.Fail("unknown map type \"" + type +
              "\" (expected Diffuse, Diffuse2, Diffuse3, Bump, Environment, Alpha, Light, "
              "DiffuseAlpha or EnvAlpha)");
}

void AddMapTexture(const JsonNode& node, const BuildContext& context, ScenePack::TextureMap* map)
{
    const std::string name = ReadName(node);
    // A missing texture is not an error: the name is stored either way. The lookup is only right
    // once all embedded textures have been added.
    if (context.textures.count(name) == 0)
    {
        context.warnings->push_back(node.Path() + ": texture \"" + name +
                                    "\" is not embedded; the renderer looks for it in its "
                                    "storage");
    }
    map->add_texture(name);
}

void ReadMapTextures(const JsonNode& node, const BuildContext& context, ScenePack::TextureMap* map)
{
    node.Forbid("texture", "textures");
    if (std::optional<JsonNode> single = node.Find("texture"))
    {
        AddMapTexture(*single, context, map);
        return;
    }
    const JsonNode list = node.Get("textures");
    for (const JsonNode& item : list.Items())
    {
        AddMapTexture(item, context, map);
    }
    // Reached only for the list form; an empty "textures" array leaves the count at zero.
    if (map->texture_size() == 0)
    {
        list.Fail("a map needs at least one texture");
    }
}

void AddMap(const JsonNode& node, const BuildContext& context, ScenePack::Material* material)
{
    node.AllowKeys({"type", "texture", "textures", "channel", "address", "addressModes", "width",
                    "height", "metadata"});
    ScenePack::TextureMap* map = material->add_texturemap();
    map->set_typename_(ReadMapType(node.Get("type")));
    map->set_texcoordchannel(node.Has("channel") ? node.Get("channel").Int(0, 7) : 0);
    ReadMapTextures(node, context, map);
    // Both fields write the same flag word, one from mode names and one as a raw number, so only
    // one may be given. With neither, the field stays unset.
    node.Forbid("address", "addressModes");
    if (std::optional<JsonNode> address = node.Find("address"))
    {
        map->set_addressmodes(ReadAddress(*address));
    }
    if (std::optional<JsonNode> flags = node.Find("addressModes"))
    {
        map->set_addressmodes(flags->Int(0, 0xffff));
    }
    if (std::optional<JsonNode> width = node.Find("width"))
    {
        map->set_width(width->Int(1, INT32_MAX));
    }
    if (std::optional<JsonNode> height = node.Find("height"))
    {
        map->set_height(height->Int(1, INT32_MAX));
    }
    if (std::optional<JsonNode> metadata = node.Find("metadata"))
    {
        // Any JSON value is accepted here and kept as text, whereas the material's own metadata
        // goes through ReadJsonObjectText.
        map->set_metadata(metadata->Value().dump());
    }
}

void AddMaterial(const JsonNode& node, BuildContext* context, ScenePack::Scene* scene)
{
    node.AllowKeys({"name", "diffuse", "ambient", "specular", "emissive", "power", "twoSided",
                    "alphaRef", "maps", "metadata"});
    ScenePack::Material* material = scene->add_material();
    material->set_name(ReadName(node.Get("name")));
    // The set already holds the external material names, so defining a material that is also
    // listed as external fails here too.
    if (!context->materials.insert(material->name()).second)
    {
        node.Get("name").Fail("the material \"" + material->name() + "\" is already defined");
    }
    // Kept in a variable because it is also the default for ambient: a material with only a
    // diffuse of 0.5 0.5 0.5 1 gets the same ambient color.
    const std::vector<float> diffuse = ReadColorOr(node, "diffuse", {1, 1, 1, 1});
    SetColor(diffuse, material->mutable_diffuse());
    SetColor(ReadColorOr(node, "ambient", diffuse), material->mutable_ambient());
    SetColor(ReadColorOr(node, "specular", {0, 0, 0, 0}), material->mutable_specular());
    SetColor(ReadColorOr(node, "emissive", {0, 0, 0, 0}), material->mutable_emissive());
    material->set_power(node.FloatOr("power", 0));
    material->set_twosided(node.BoolOr("twoSided", false));
    if (std::optional<JsonNode> alphaRef = node.Find("alphaRef"))
    {
        material->set_alpharef(alphaRef->Int(0, 255));
    }
    if (std::optional<JsonNode> maps = node.Find("maps"))
    {
        for (const JsonNode& map : maps->Items())
        {
            AddMap(map, *context, material);
        }
    }
    if (std::optional<JsonNode> metadata = node.Find("metadata"))
    {
        material->set_metadata(ReadJsonObjectText(*metadata));
    }
}

void AddNamedMesh(const JsonNode& node, BuildContext* context)
{
    const std::string name = ReadName(node.Get("name"));
    // Named meshes are not written to the scene here. They wait in the context, which AddObjects
    // receives later.
    ScenePack::Mesh mesh = ReadMesh(node, *context);
    if (!context->meshes.emplace(name, mesh).second)
    {
        node.Get("name").Fail("the mesh \"" + name + "\" is already defined");
    }
}

// Records names that the description may refer to without defining them. Listing a name twice has
// no effect, as the sets ignore the second insert.
void ReadExternal(const JsonNode& node, BuildContext* context)
{
    node.AllowKeys({"objects", "materials"});
    if (std::optional<JsonNode> objects = node.Find("objects"))
    {
        for (const JsonNode& name : objects->Items())
        {
            context->objects.insert(ReadName(name));
        }
    }
    if (std::optional<JsonNode> materials = node.Find("materials"))
    {
        for (const JsonNode& name : materials->Items())
        {
            context->materials.insert(ReadName(name));
        }
    }
}

void RegisterObjects(const std::vector<ObjectRecord>& records, BuildContext* context)
{
    for (const ObjectRecord& record : records)
    {
        // The collected names are already unique among themselves, so a failed insert can only
        // come from an external name. This relies on ReadExternal having run before.
        if (!context->objects.insert(record.name).second)
        {
            record.node.Get("name").Fail("\"" + record.name +
                                         "\" is also listed among the external objects");
        }
        if (record.kind == ObjectKind::Geometry)
        {
            // External objects never enter this set, since their kind is not known; it holds the
            // pack's own geometry only.
            context->geomObjects.insert(record.name);
        }
    }
}

void ReadEnvironment(const JsonNode& node, const BuildContext& context, ScenePack::Scene* scene)
{
    node.AllowKeys({"ambient", "excluded"});
    // Asking for the mutable message creates it, so an empty "environment" object still marks the
    // scene as having one.
    ScenePack::Environment* environment = scene->mutable_environment();
    if (std::optional<JsonNode> ambient = node.Find("ambient"))
    {
        SetColor(ReadColor(*ambient), environment->mutable_ambient());
    }
    if (std::optional<JsonNode> excluded = node.Find("excluded"))
    {
        for (const JsonNode& name : excluded->Items())
        {
            environment->add_ambientexcludedobject(
                ReadReference(name, context.geomObjects, "geometry object"));
        }
    }
}

// A missing key counts as an empty list, which makes these sections of the description optional.
template <typename Read> void ForEachItem(const JsonNode& root, const char* key, Read read)
{
    if (std::optional<JsonNode> list = root.Find(key))
    {
        for (const JsonNode& item : list->Items())
        {
            read(item);
        }
    }
}
} // namespace

nlohmann::json ParseDescription(const std::string& text)
{
    try
    {
        // Only the library's syntax errors are caught below. The error thrown for a repeated field
        // passes through with its path intact.
        return nlohmann::json::parse(text, DuplicateKeyCheck());
    }
    catch (const nlohmann::json::parse_error& error)
    {
        // The library's text starts with its own error id in brackets.
        const std::string message = error.what();
        // Skipping two characters past the match removes the bracket and the space: "[id] parse
        // error" becomes "parse error".
        const size_t end = message.find("] ");
        throw DescriptionError(
            "", "invalid JSON: " + (end == std::string::npos ? message : message.substr(end + 2)));
    }
}

ScenePack::Scene BuildScene(const nlohmann::json& description, const std::string& baseDirectory,
                            std::vector<std::string>* warnings)
{
    const JsonNode root(description, "");
    root.AllowKeys(
        {"textures", "materials", "meshes", "objects", "environment", "metadata", "external"});
    BuildContext context;
    context.baseDirectory = baseDirectory;
    context.warnings = warnings;
    ScenePack::Scene scene;
    // External names come first: RegisterObjects checks against the object names and AddMaterial
    // against the material names.
    if (std::optional<JsonNode> external = root.Find("external"))
    {
        ReadExternal(*external, &context);
    }
    std::vector<ObjectRecord> objects;
    if (std::optional<JsonNode> list = root.Find("objects"))
    {
        // All objects are collected before any is written, so a child may name a parent that
        // appears later in the description.
        objects = CollectObjects(*list);
    }
    RegisterObjects(objects, &context);
    // Needs the complete set of names from the step before, both external and own.
    CheckParents(objects, context);
    // Textures go before materials, as a map warns about each name not yet in the texture set.
    ForEachItem(root, "textures",
                [&](const JsonNode& item) { AddTexture(item, &context, &scene); });
    ForEachItem(root, "materials",
                [&](const JsonNode& item) { AddMaterial(item, &context, &scene); });
    ForEachItem(root, "meshes", [&](const JsonNode& item) { AddNamedMesh(item, &context); });
    // Comes after the named meshes and the materials, so that the context is filled when the
    // objects are written.
    AddObjects(objects, context, &scene);
    if (std::optional<JsonNode> environment = root.Find("environment"))
    {
        ReadEnvironment(*environment, context, &scene);
    }
    if (std::optional<JsonNode> metadata = root.Find("metadata"))
    {
        scene.set_metadata(metadata->Value().dump());
    }
    return scene;
}

} // namespace scenepack
