// Scene: one tree of scene objects filled from scene packs -- the objects and materials by
// name, the lights, the current camera, the texture cache, the render queue, the light list
// and the occluders -- its per-frame update that culls, lights and draws the queue, and the
// publication of its lights and materials in the tuning tree.
#pragma once

#include "Graphics/EffectUpdateObserver.h"
#include "Scene/Light.h"
#include "Scene/Object.h"
#include "Scene/OccluderManager.h"
#include "Scene/RenderQueue.h"
#include "Utils/TuningControl.h"

#include <d3d9.h>

#include <map>
#include <memory>
#include <regex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ScenePack
{
class GeomObject;
class Scene;
} // namespace ScenePack
class Camera;
class GeomObject;
class Material;
class Object;

class Scene : public EffectUpdateObserver
{
public:
    class CLoadingProgressHandler
    {
    public:
        // Called after each item a load makes; false stops the load there.
        virtual bool OnProgress(int32_t index, int32_t total) = 0;

    protected:
        ~CLoadingProgressHandler() = default;
    };

    explicit Scene(IDirect3DDevice9* device);
    ~Scene() override;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Parses a pack into the cache and returns its item count.
    int32_t PreloadSceneFile(const std::string& name);
    // False when the handler stopped it: the pack's objects made until then are not linked into
    // the tree (the scene still frees them), and nothing more of the pack is made.
    bool Load(const std::string& name, CLoadingProgressHandler* handler);
    void AddObject(Object* object);
    // The caller owns the object afterwards.
    void RemoveObject(Object* object);
    Object* GetObject(const std::string& name, ObjectType type) const;
    GeomObject* GetGeomObject(const std::string& name) const;
    Material* GetMaterial(const std::string& name) const;

    // The object search by name: the objects of the type (ObjectType::Object: of any type) whose
    // whole name matches, in name order. An invalid pattern is logged and matches nothing.
    std::vector<Object*> FindObjects(const std::regex& pattern,
                                     ObjectType type = ObjectType::GeomObject) const;
    std::vector<Object*> FindObjects(const std::string& pattern,
                                     ObjectType type = ObjectType::GeomObject) const;
    std::vector<GeomObject*> FindGeomObjects(const std::string& pattern) const;
    // A pattern with one number in it ("Hand_%02i", "Lamp_%lu") filled with 1, 2, 3 ...: the
    // matches of each filling in turn, up to the first filling that matches nothing. A pattern
    // without a number is searched as it stands.
    std::vector<Object*> FindNumberedObjects(const std::string& pattern,
                                             ObjectType type = ObjectType::GeomObject) const;
    // A list file of the storage holds one pattern a line: the geometry objects of each line
    // in turn, so that an object two lines name comes twice. A file that cannot be read is
    // logged and names nothing.
    std::vector<GeomObject*> FindListedObjects(const std::string& fileName) const;
    // The scene owns materials entered here (clones' per-postfix materials).
    void AddMaterial(Material* material);
    // A default material for a name the scene lacks; owned by the scene but not found by
    // name, as only the meshes that asked for it use it.
    Material* MakeDefaultMaterial(const std::string& name);

    // The frame's two steps, which callers may part to draw texture passes between them:
    // UpdateObjects updates the tree and applies the camera and the occluders; DrawQueue applies
    // the lights and prepares, sorts and draws the queue. Update runs both.
    void UpdateObjects();
    void DrawQueue();
    void Update();
    // Tuning parameters under prefix + light name + "." (its blanks and full stops made
    // underscores), each light in the order it was added; a value already in the tree reaches
    // the light at once.
    void RegisterLightsInTuning(const std::string& prefix, TuningControl& tuning);
    // The variables of each material's technique under prefix + "Materials." + material name +
    // ".", in name order; then the rule by which the bump materials of one group share theirs.
    void RegisterMaterialsInTuning(const std::string& prefix, TuningControl& tuning);
    // Reloaded effects: every link of the tree is called again and the materials are bound
    // anew under "Scene."; nothing without a tuning tree. Nothing sends effect updates while the
    // renderer runs.
    void OnEffectUpdate(const std::weak_ptr<Effect>& effect) override;

    // The environment's ambient colour as objects take it: opaque, each channel 0-255.
    static D3DCOLOR PackAmbientColor(float r, float g, float b);

    IDirect3DDevice9* GetDevice() const { return device; }
    GeomObject* GetRoot() const { return root; }
    Camera* GetCurrentCamera() const { return currentCamera; }
    void SetCurrentCamera(Camera* camera) { currentCamera = camera; }
    const std::map<std::string, Object*>& GetObjects() const { return objects; }
    const std::map<std::string, Material*>& GetMaterials() const { return materials; }
    const std::vector<Light*>& GetLights() const { return lights; }
    LightList& GetLightList() { return *lightList; }
    OccluderManager& GetOccluderManager() { return *occluderManager; }
    RenderQueue& GetRenderQueue() { return renderQueue; }
    int32_t GetItemTotal() const { return itemTotal; }
    void SetTuning(TuningControl* tuning) { tuningTree = tuning; }
    TuningControl* GetTuning() const { return tuningTree; }

    // Textures loaded for this scene's materials by name and qualifier; released with it.
    std::map<std::pair<std::string, int>, IDirect3DBaseTexture9*> textureCache;

private:
    struct PackLoad;

    // False when the handler stopped the load.
    bool BuildPack(const ScenePack::Scene& pack, CLoadingProgressHandler* handler);
    bool Progress(PackLoad& load);
    bool StopLoad(PackLoad& load);
    void ReadEnvironment(const ScenePack::Scene& pack, PackLoad& load);
    void BuildGeomObject(const ScenePack::GeomObject& message, PackLoad& load);
    void StoreMaterial(const std::string& name, Material* material);
    Object* PickParent(const std::multimap<std::string, Object*>& newObjects,
                       const Object& object) const;
    void Link(const std::multimap<std::string, Object*>& newObjects);
    // False when the name is taken: the object is then not the scene's.
    bool Register(Object* object);
    void RegisterGeomObject(GeomObject* object);
    void RegisterLight(Light* light);

    std::map<std::string, Object*> objects;
    GeomObject* root;
    std::map<std::string, Material*> materials;
    // Materials replaced by a later one of the same name: meshes may still use them.
    std::vector<Material*> replacedMaterials;
    std::vector<std::unique_ptr<Material>> defaultMaterials;
    std::vector<Light*> lights;
    Camera* currentCamera = nullptr;
    IDirect3DDevice9* device;
    std::unique_ptr<LightList> lightList;
    std::unique_ptr<OccluderManager> occluderManager;
    RenderQueue renderQueue;
    std::unordered_map<std::string, std::unique_ptr<ScenePack::Scene>> parsedPacks;
    int32_t itemTotal = 0;
    TuningControl* tuningTree = nullptr;
    // Tags the links to the lights and materials, which go with the scene.
    TuningLinkOwner m_TuningLinks;
    // Objects the scene refused (duplicate names) or a stopped load left unlinked still belong
    // to it.
    std::vector<Object*> refusedObjects;
};
