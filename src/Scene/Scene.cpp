// Scene: loading packs into one object tree, registering objects, their lookup, the scene's
// ownership of objects and materials, its tuning registration, and the per-frame update that
// lights and draws the queue.
#include "Scene/Scene.h"

#include "Graphics/Material.h"
#include "Graphics/StateValues.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/ScenePackReader.h"
#include "ScenePack/Scene.pb.h"
#include "Utils/Log.h"
#include "Utils/Storage.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <windows.h>

namespace
{
const char* const kTextureDirectoryExtension = ".textures";
const char* const kTuningPrefix = "Scene.";
// Each variable of the materials named Bump_<group>_... answers to one parameter of the group.
const char* const kBumpAliasPattern = ".*Materials\\.[Bb]ump_(.+?)_.+\\.(.+)";
// The first group is the shortest text between "Bump_" and the next underscore, the second what
// follows the last dot: "Scene.Materials.Bump_Wall_01.Gloss" becomes "BumpMaterials.Wall.Gloss",
// shared by every Bump_Wall_ material.
const char* const kBumpAliasTarget = "BumpMaterials.\\1.\\2";

// A name is one part of a tuning path.
std::string TuningName(std::string name)
{
    // A dot left in the name would split it into two path parts: "Key.Light 1" becomes
    // "Key_Light_1". Names that differ only in these characters end up on the same path.
    std::replace(name.begin(), name.end(), ' ', '_');
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

bool StartsWith(const std::string& text, const char* prefix)
{
    // A text shorter than the prefix compares unequal, so it needs no length check of its own.
    return text.compare(0, strlen(prefix), prefix) == 0;
}

// The directory beside a pack that may hold replacement textures: the pack name without its
// four-character extension, and ".textures".
std::shared_ptr<Storage::CDiskStorage> AddTextureDirectory(const std::string& name)
{
    // "Level.pak" gives "Level.textures"; a name under four characters is kept whole, as the
    // subtraction would wrap below zero.
    const std::string base = name.size() < 4 ? name : name.substr(0, name.size() - 4);
    const std::string directory = base + kTextureDirectoryExtension;
    const DWORD attributes = GetFileAttributesA(directory.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return nullptr;
    auto storage = std::make_shared<Storage::CDiskStorage>();
    storage->SetRootDirectory(directory);
    // Asked after every other storage: it only supplies what nothing else holds.
    Storage::CMainStorage::GetInstance().AddStorage(storage.get(), false);
    // The main storage was given only a raw pointer, so the caller must hold this result until it
    // has removed the storage again.
    return storage;
}

bool IsSelfOrAncestor(const Object* object, const Object* candidate)
{
    // Walks up from the candidate to the top of its tree. It ends only because the parent links
    // never form a loop, which is what Link uses this test to ensure; a null candidate gives
    // false.
    for (const Object* o = candidate; o; o = o->parent)
        if (o == object)
            return true;
    return false;
}
} // namespace

// What one Scene::Load builds before the objects are linked and registered.
struct Scene::PackLoad
{
    CLoadingProgressHandler* handler = nullptr;
    int32_t counter = 0;
    bool hasAmbient = false;
    D3DCOLOR ambient = 0;
    std::set<std::string> ambientExcluded;
    std::vector<Light*> lights;
    // A multimap, so that two objects of one name in a pack both survive until Register refuses
    // the second and the scene takes it over for deletion.
    std::multimap<std::string, Object*> newObjects;
};

Scene::Scene(IDirect3DDevice9* device)
    : root(new GeomObject("SceneRoot")), device(device), lightList(new LightList()),
      occluderManager(new OccluderManager())
{
}

// Frees whatever the scene still owns: registered objects, refused ones, current and replaced
// materials, and its texture references. An object taken out with RemoveObject is no longer in the
// map and is not freed here. The root was never registered, so it is deleted on its own.
Scene::~Scene()
{
    // The links point at the lights and materials freed below.
    m_TuningLinks.RemoveLinks();
    // Children are destroyed through their own entries, never through their parents.
    for (auto& entry : objects)
        delete entry.second;
    objects.clear();
    for (Object* object : refusedObjects)
        delete object;
    refusedObjects.clear();
    for (auto& entry : materials)
        delete entry.second;
    materials.clear();
    for (Material* material : replacedMaterials)
        delete material;
    replacedMaterials.clear();
    defaultMaterials.clear();
    for (auto& entry : textureCache)
        if (entry.second)
            entry.second->Release();
    textureCache.clear();
    lightList.reset();
    delete root;
    root = nullptr;
    occluderManager.reset();
    parsedPacks.clear();
}

D3DCOLOR Scene::PackAmbientColor(float r, float g, float b)
{
    return UnitColor(r, g, b, 1);
}

int32_t Scene::PreloadSceneFile(const std::string& name)
{
    // Reset first, so a failed read leaves a total of 0 and no entry in parsedPacks. The total
    // counts one step for each item BuildPack reports: 2 textures, 3 materials, 10 geometry
    // objects, 1 camera and 2 lights make 18.
    itemTotal = 0;
    std::unique_ptr<ScenePack::Scene> pack = ReadScenePack(name);
    if (!pack)
        return 0;
    itemTotal = pack->textureimage_size() + pack->material_size() + pack->geomobject_size() +
                pack->camera_size() + pack->light_size();
    parsedPacks[name] = std::move(pack);
    return itemTotal;
}

bool Scene::Load(const std::string& name, CLoadingProgressHandler* handler)
{
    std::shared_ptr<Storage::CDiskStorage> textureDirectory = AddTextureDirectory(name);
    // A pack parsed by an earlier PreloadSceneFile call is used as it is, without a second read.
    if (parsedPacks.find(name) == parsedPacks.end())
        PreloadSceneFile(name);
    // The empty entry stays: later loads of the name fail without asking the storage again.
    std::unique_ptr<ScenePack::Scene>& pack = parsedPacks[name];
    bool finished = true;
    if (pack)
    {
        finished = BuildPack(*pack, handler);
        // `pack` refers into this map, so it must not be touched after the erase. A later load of
        // the same name parses the file anew.
        parsedPacks.erase(name);
        // Gives the new objects their world matrices before the first frame. A stopped load has
        // linked nothing, so there is nothing to place.
        if (finished)
            root->UpdateTree();
    }
    else
    {
        g_Log.Failed("to load scene file: %s\n", name.c_str());
    }
    if (textureDirectory)
        Storage::CMainStorage::GetInstance().RemoveStorage(textureDirectory.get());
    // False means only that the progress handler stopped the load; a pack that could not be read
    // is logged and still gives true.
    return finished;
}

// The order matters: texture images come before the materials built from them, and the environment
// and lights before the geometry objects, which take their ambient colour and excluding lights
// from the load record. Linking waits until all objects exist, so a child may stand before its
// parent in the pack.
bool Scene::BuildPack(const ScenePack::Scene& pack, CLoadingProgressHandler* handler)
{
    PackLoad load;
    load.handler = handler;
    TextureImageTable images;
    for (const ScenePack::TextureImage& image : pack.textureimage())
    {
        // The table points into the pack, so it is valid only while the pack lives; of two images
        // with one name the later wins.
        images[image.name()] = &image;
        if (!Progress(load))
            return StopLoad(load);
    }
    for (const ScenePack::Material& message : pack.material())
    {
        // Materials go straight into the scene, so those made before a stop stay there, unlike the
        // objects.
        StoreMaterial(message.name(), new Material(message, images, device, &textureCache));
        if (!Progress(load))
            return StopLoad(load);
    }
    ReadEnvironment(pack, load);
    for (const ScenePack::Light& message : pack.light())
    {
        Light* light = new Light(message);
        load.newObjects.emplace(light->name, light);
        load.lights.push_back(light);
        if (!Progress(load))
            return StopLoad(load);
    }
    for (const ScenePack::GeomObject& message : pack.geomobject())
    {
        BuildGeomObject(message, load);
        if (!Progress(load))
            return StopLoad(load);
    }
    for (const ScenePack::Camera& message : pack.camera())
    {
        Camera* camera = new Camera(message);
        load.newObjects.emplace(camera->name, camera);
        if (!Progress(load))
            return StopLoad(load);
        // The first camera ever loaded stays current; later cameras and packs do not displace it.
        if (!currentCamera)
            currentCamera = camera;
    }
    Link(load.newObjects);
    return true;
}

bool Scene::Progress(PackLoad& load)
{
    // The counter is passed before it grows, so a pack of 18 items reports 0 to 17 of 18. Without
    // a handler the load always goes on.
    const bool goOn = !load.handler || load.handler->OnProgress(load.counter, itemTotal);
    ++load.counter;
    return goOn;
}

// The objects made so far stay out of the tree, as linking could log about them; the scene frees
// them.
bool Scene::StopLoad(PackLoad& load)
{
    for (const auto& entry : load.newObjects)
    {
        // A camera from the stopped load never enters the tree, so the tree update would never
        // place it; the next load may choose another.
        if (entry.second == currentCamera)
            currentCamera = nullptr;
        refusedObjects.push_back(entry.second);
    }
    load.newObjects.clear();
    return false;
}

void Scene::ReadEnvironment(const ScenePack::Scene& pack, PackLoad& load)
{
    if (!pack.has_environment())
        return;
    const ScenePack::Environment& environment = pack.environment();
    if (environment.has_ambient())
    {
        const ScenePack::Color& c = environment.ambient();
        load.hasAmbient = true;
        load.ambient = PackAmbientColor(c.r(), c.g(), c.b());
    }
    // Gathered even when the pack has no ambient colour, though the names are looked at only when
    // there is one.
    load.ambientExcluded.insert(environment.ambientexcludedobject().begin(),
                                environment.ambientexcludedobject().end());
}

void Scene::BuildGeomObject(const ScenePack::GeomObject& message, PackLoad& load)
{
    GeomObject* object = new GeomObject(message, this);
    if (load.hasAmbient && !load.ambientExcluded.count(object->name))
    {
        object->ambientColor = load.ambient;
        object->ambientEnabled = true;
    }
    // Only the lights of this pack name the objects they must not light.
    for (Light* light : load.lights)
    {
        // Names are compared exactly. The object keeps pointers to the lights that exclude it, so
        // the lights must exist before the geometry is built.
        const auto& excluded = light->excludedObjects;
        if (std::find(excluded.begin(), excluded.end(), object->name) == excluded.end())
            continue;
        object->excludingLights.push_back(light);
        object->useExcludingLights = true;
    }
    load.newObjects.emplace(object->name, object);
}

void Scene::StoreMaterial(const std::string& name, Material* material)
{
    // A new name creates a null entry here. Storing the same material again must not put it on the
    // replaced list, or the destructor would delete it twice.
    Material*& entry = materials[name];
    // Meshes may still draw with the material a later one of its name replaces.
    if (entry && entry != material)
        replacedMaterials.push_back(entry);
    entry = material;
}

Object* Scene::PickParent(const std::multimap<std::string, Object*>& newObjects,
                          const Object& object) const
{
    // The first of equal names: find may return any of them.
    auto fresh = newObjects.lower_bound(object.parentName);
    // lower_bound gives the first key not less than the wanted name, which may be a different
    // name, hence the comparison. Objects of the same load win over those registered earlier, and
    // the root takes those whose parent is found in neither.
    if (fresh != newObjects.end() && fresh->first == object.parentName)
        return fresh->second;
    auto earlier = objects.find(object.parentName);
    if (earlier != objects.end())
        return earlier->second;
    return root;
}

void Scene::Link(const std::multimap<std::string, Object*>& newObjects)
{
    for (const auto& entry : newObjects)
    {
        Object* object = entry.second;
        Object* parent = PickParent(newObjects, *object);
        // A pack naming the object itself or one of its descendants would close a loop.
        if (IsSelfOrAncestor(object, parent))
        {
            g_Log.Critical("object \"%s\" cannot hang under \"%s\", which lies below it; it "
                           "is attached to the scene root\n",
                           object->name.c_str(), object->parentName.c_str());
            parent = root;
        }
        // Attached before registering, because Register hangs any object without a parent under
        // the root.
        Object::AddChild(parent, object);
        // A refused duplicate stays in the tree where it was attached: the scene frees it.
        if (!Register(object))
            refusedObjects.push_back(object);
    }
}

// Once registered, the object belongs to the scene, which deletes it. On a duplicate name the
// object is only logged and stays with the caller.
void Scene::AddObject(Object* object)
{
    Register(object);
}

bool Scene::Register(Object* object)
{
    if (!object)
        return false;
    // Tested before anything is changed, so a refused object keeps its flags and parent and enters
    // neither the render queue nor the light list.
    if (objects.count(object->name))
    {
        g_Log.Critical("object \"%s\" already exists in the scene!\n", object->name.c_str());
        return false;
    }
    objects[object->name] = object;
    // The two prefixes exclude each other: "bb2_tree" has a 2 where "bb_" needs the underscore.
    // Only the second also clears billboardAroundZ; the first leaves it as it was.
    if (StartsWith(object->name, "bb_"))
        object->billboard = true;
    if (StartsWith(object->name, "bb2_"))
    {
        object->billboard = true;
        object->billboardAroundZ = false;
    }
    if (!object->parent)
        Object::AddChild(root, object);
    if (object->GetType() == ObjectType::GeomObject)
        RegisterGeomObject(static_cast<GeomObject*>(object));
    if (object->GetType() == ObjectType::Light)
        RegisterLight(static_cast<Light*>(object));
    return true;
}

void Scene::RegisterGeomObject(GeomObject* object)
{
    if (object->GetNumMeshes() == 0)
        return;
    AddToRenderQueue(renderQueue, *object);
    for (auto& mesh : object->meshes)
        mesh->occluderManager = occluderManager.get();
    // The word may stand anywhere in the name but must match in case: "WallOccluder01" becomes an
    // occluder, "walloccluder" does not. Its corners are taken from the first mesh, so an object
    // without meshes has already left above.
    if (object->name.find("Occluder") == std::string::npos)
        return;
    occluderManager->AddOccluder(object);
    object->visible = false;
    object->occludable = false;
}

void Scene::RegisterLight(Light* light)
{
    light->device = device;
    light->switchedOn = true;
    lightList->Add(light);
    // Kept beside the light list for RegisterLightsInTuning, which therefore covers only lights
    // registered before it is called.
    lights.push_back(light);
}

void Scene::RemoveObject(Object* object)
{
    if (!object)
        return;
    // Searched by pointer, not by name: a refused duplicate shares its name with the registered
    // object, and erasing by name would take out the wrong one. The object itself is not deleted,
    // and its parent link is left alone.
    auto found = std::find_if(objects.begin(), objects.end(),
                              [object](const auto& entry) { return entry.second == object; });
    if (found != objects.end())
        objects.erase(found);
    if (object->GetType() == ObjectType::GeomObject)
        RemoveFromRenderQueue(renderQueue, *static_cast<GeomObject*>(object));
}

Object* Scene::GetObject(const std::string& name, ObjectType type) const
{
    auto found = objects.find(name);
    if (found == objects.end())
        return nullptr;
    Object* object = found->second;
    if (type != ObjectType::Object && object->GetType() != type)
        return nullptr;
    return object;
}

GeomObject* Scene::GetGeomObject(const std::string& name) const
{
    // The cast relies on GetObject giving null for an object of any other kind.
    return static_cast<GeomObject*>(GetObject(name, ObjectType::GeomObject));
}

Material* Scene::GetMaterial(const std::string& name) const
{
    auto found = materials.find(name);
    return found == materials.end() ? nullptr : found->second;
}

void Scene::AddMaterial(Material* material)
{
    if (material)
        StoreMaterial(material->name, material);
}

Material* Scene::MakeDefaultMaterial(const std::string& name)
{
    // Owned here but not entered among the named materials, so GetMaterial does not find it and
    // several may share a name. The returned pointer stays valid as more are added, since each
    // material is allocated separately.
    defaultMaterials.emplace_back(new Material());
    defaultMaterials.back()->name = name;
    return defaultMaterials.back().get();
}

void Scene::RegisterLightsInTuning(const std::string& prefix, TuningControl& tuning)
{
    // Links made under this owner are the ones the destructor removes. They hold plain light
    // pointers, so they must not outlive the lights.
    const void* owner = m_TuningLinks.Tag(tuning);
    for (Light* light : lights)
    {
        // With the prefix "Scene.Lights." the light "Key 1" has its range at
        // "Scene.Lights.Key_1.Range".
        const std::string base = prefix + TuningName(light->name) + ".";
        D3DLIGHT9& values = light->light;
        tuning.GetValue(base + "AttenuationConst", values.Attenuation0);
        tuning.GetValue(base + "AttenuationLinear", values.Attenuation1);
        tuning.GetValue(base + "AttenuationQuadratic", values.Attenuation2);
        tuning.GetValue(base + "Range", light->range);
        tuning.GetValue(base + "Enable", 1.0f);
        tuning.AddParameterLink(
            base + "AttenuationConst", base + "AttenuationLinear", base + "AttenuationQuadratic",
            [light](float constant, float linear, float quadratic)
            {
                light->light.Attenuation0 = constant;
                light->light.Attenuation1 = linear;
                light->light.Attenuation2 = quadratic;
            },
            owner);
        tuning.AddParameterLink(
            base + "Range", [light](float range) { light->range = range; }, owner);
        tuning.AddParameterLink(
            base + "ShaderAttenuationSmooth",
            [light](float smoothness) { light->shaderAttenuationSmoothness = smoothness; }, owner);
        // Not a number switches it on too.
        tuning.AddParameterLink(
            base + "Enable", [light](float enable) { light->switchedOn = !(enable <= 0.5f); },
            owner);
        tuning.GetValue(base + "Color.r", values.Diffuse.r);
        tuning.GetValue(base + "Color.g", values.Diffuse.g);
        tuning.GetValue(base + "Color.b", values.Diffuse.b);
        tuning.AddParameterLink(
            base + "Color.r", base + "Color.g", base + "Color.b",
            [light](float r, float g, float b)
            {
                // One tuned colour drives both diffuse and specular, with alpha fixed at 1; the
                // light's ambient colour is left alone.
                light->light.Diffuse = {r, g, b, 1};
                light->light.Specular = {r, g, b, 1};
            },
            owner);
    }
}

void Scene::RegisterMaterialsInTuning(const std::string& prefix, TuningControl& tuning)
{
    const void* owner = m_TuningLinks.Tag(tuning);
    for (auto& entry : materials)
        entry.second->BindTuning(tuning, prefix + "Materials." + entry.first + ".", owner);
    // Kept once by the tree, but moves the links just made.
    tuning.AddParameterAlias(kBumpAliasPattern, kBumpAliasTarget);
}

void Scene::OnEffectUpdate(const std::weak_ptr<Effect>&)
{
    // Without a tuning tree there is nothing to bind. Only the materials are bound again; the
    // light links stay as they are.
    if (!tuningTree)
        return;
    tuningTree->CallAllLinks();
    RegisterMaterialsInTuning(kTuningPrefix, *tuningTree);
}

void Scene::Update()
{
    UpdateObjects();
    DrawQueue();
}

void Scene::UpdateObjects()
{
    // Published before the tree update, because billboards turn to this camera while they are
    // being placed.
    if (currentCamera)
        SetBillboardCamera(currentCamera);
    root->UpdateTree();
    if (currentCamera)
    {
        // Applied after the tree update, which gives the camera its world matrix for this frame.
        // The occluders follow because they test against the frustum planes the camera publishes
        // and use its position and their own updated matrices.
        currentCamera->Apply();
        occluderManager->Update(currentCamera);
    }
}

void Scene::DrawQueue()
{
    // Lights are applied before the parts are prepared, sorted and drawn.
    lightList->Apply();
    DrawRenderQueue(renderQueue);
}
