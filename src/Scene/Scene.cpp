// Scene: loading packs, registering objects, the per-frame update.
#include "Scene/Scene.h"

#include "Graphics/Material.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.pb.h"

Scene::Scene(IDirect3DDevice9* device)
    : root(new GeomObject("SceneRoot")), device(device), lightList(new LightList()),
      occluderManager(new OccluderManager())
{
}
Scene::~Scene()
{
    delete root;
}
int32_t Scene::PreloadSceneFile(const std::string&)
{
    return 0;
}
void Scene::Load(const std::string&, CLoadingProgressHandler*) {}
void Scene::AddObject(Object*) {}
void Scene::RemoveObject(Object*) {}
Object* Scene::GetObject(const std::string&, ObjectType) const
{
    return nullptr;
}
GeomObject* Scene::GetGeomObject(const std::string& name) const
{
    return static_cast<GeomObject*>(GetObject(name, ObjectType::GeomObject));
}
Material* Scene::GetMaterial(const std::string&) const
{
    return nullptr;
}
void Scene::AddMaterial(Material*) {}
Material* Scene::MakeDefaultMaterial(const std::string& name)
{
    defaultMaterials.emplace_back(new Material());
    defaultMaterials.back()->name = name;
    return defaultMaterials.back().get();
}
void Scene::Update() {}
void Scene::Link(const std::multimap<std::string, Object*>&) {}
