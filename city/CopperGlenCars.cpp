// CopperGlen: the traffic's set-up -- the car models sorted into kinds, their parking groups and
// visible ranges, the car system started, the clones' materials, lighting and drawing lists, the
// show-and-hide hook, the warm-up that puts cars on the roads before the first picture -- and the
// traffic's frame steps.
#include "city/CopperGlen.h"

#include "Graphics/DeviceStateCache.h"
#include "Graphics/Map.h"
#include "Graphics/Material.h"
#include "Graphics/MaterialTechnique.h"
#include "Graphics/StateValues.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Scene/Scene.h"
#include "Utils/Timer.h"
#include "city/CarPopulation.h"

#include <algorithm>

namespace
{
const char* const kBranch = "CarSystem";
const char* const kModelPattern = "(Pickup|Sedan|Police|Bus)_[0-9]+(_[0-9]+)?(_static)?";
const char* const kClonePattern = ".*_CarClone(Static)?_[0-9]+";
const char* const kDepthBias = "Car.Shadows.DepthBias";
// Drawn first, under the cars' blob shadows.
const char* const kGroundObjects[] = {"Road_01", "Snow_square_tile_02", "Road_crosswalk_01",
                                      "Walk_path_01", "Hatch_01"};
// 30 simulated seconds, in the fixed steps of the frame's fixed-step mode.
const int kWarmUpFrames = 300;
const float kWarmUpElapsed = 0.1f;
const float kWarmUpStep = 0.05f;

GeomObject* GeomParent(Object* object)
{
    Object* parent = object ? object->parent : nullptr;
    return parent && parent->IsGeomObject() ? static_cast<GeomObject*>(parent) : nullptr;
}

// Names the effect a material draws with; it chooses its technique again at its next use.
void SetEffect(Material* material, const char* effect)
{
    material->SetEffectNameTemplate(effect);
    material->dirty = true;
}

void BindVariables(Material* material, TuningControl& tuning, const char* prefix)
{
    if (Technique* technique = material->GetTechnique())
        technique->BindTuningVariables(tuning, prefix);
}

Material* FirstMaterial(GeomObject* object)
{
    return object->GetNumMeshes() > 0 ? object->GetMesh(0)->GetMaterial() : nullptr;
}

// Gives the material the environment cube and the mark that it has one.
void GiveEnvironment(Material* material, IDirect3DCubeTexture9* cube)
{
    MaterialMaps& maps = material->technique.GetMaps();
    if (auto* environment = static_cast<EnvironmentMap*>(maps.GetMap(kMapEnvironment)))
        environment->SetCubeTexture(cube);
    if (!maps.IsPresent(kMapEnvironment))
        material->dirty = true;
    maps.SetPresent(kMapEnvironment, true);
}
} // namespace

void CopperGlen::InitCars()
{
    TuningControl& tuning = GetTuningControl();
    const std::vector<std::string> models = SortCarModels();
    const std::vector<std::string> generalGroups = GatherParkingGroups();
    BindParkingLimits(generalGroups);
    m_pCarSystem->Init(m_pMainScene);
    if (m_pUnitController)
        m_pCarSystem->InitCrosswalks(m_pUnitController.get());
    m_pCarSystem->RegisterTuning(&tuning, kBranch);
    // The clones were made visible; the models stay out of sight.
    for (const std::string& model : models)
    {
        GeomObject* parent = GeomParent(m_pMainScene->GetGeomObject(model));
        if (parent && parent->parent)
            parent->SetVisible(false, true);
    }
    AddAngleFadeObjects("CarLights",
                        m_pMainScene->FindGeomObjects("bb2_.*_CarClone(Static)?_[0-9]+"));
    tuning.GetValue(kDepthBias, -0.0008f);
    for (GeomObject* part : m_pMainScene->FindGeomObjects(kClonePattern))
        PrepareCarClonePart(part);
    g_SetObjectVisible = [this](GeomObject* object, bool visible)
    { SetCarVisible(object, visible); };
    for (const char* name : kGroundObjects)
    {
        GeomObject* ground = m_pMainScene->GetGeomObject(name);
        if (!ground)
            continue;
        RemoveFromRenderQueue(m_pMainScene->GetRenderQueue(), *ground);
        m_GroundObjects.push_back(ground);
    }
    for (int frame = 0; frame < kWarmUpFrames; ++frame)
    {
        m_pCarSystem->Update(kWarmUpElapsed, kWarmUpStep);
        m_pMainScene->GetRoot()->UpdateTree();
    }
    // The glass is bound again after the warm-up.
    for (GeomObject* part : m_pMainScene->FindGeomObjects(kClonePattern))
    {
        Material* material = FirstMaterial(part);
        if (!material || ClassifyCarClonePart(part->name) != CarClonePart::Glass)
            continue;
        BindVariables(material, tuning, "Car.Glass.");
        m_CarGlassMaterials.insert(material);
    }
    InitCarSounds();
}

std::vector<std::string> CopperGlen::SortCarModels()
{
    // In the order of the car system's own list once handed over.
    CarKind bus, busStatic, police, firetruck, general;
    bus.name = "Bus";
    busStatic.name = "BusStatic";
    police.name = "Police";
    firetruck.name = "Firetruck";
    general.name = "General";
    CarKind* byName[] = {&bus, &busStatic, &police, &firetruck, &general};
    std::vector<std::string> names;
    for (GeomObject* model : m_pMainScene->FindGeomObjects(kModelPattern))
    {
        const std::string kind = CarKindOfModel(model->name);
        for (CarKind* k : byName)
        {
            if (k->name == kind)
                k->models.Add(model->name);
        }
        names.push_back(model->name);
        GeomObject* parent = GeomParent(model);
        if (!parent)
            continue;
        parent->SetVisible(false, true);
        PrepareCarModelTangents(parent);
    }
    general.movingCount = MovingCarCount(*GetTuningControl().GetValue("CarSystem.numCars", 30));
    FindParkingMarkers(busStatic, "Bus_static_position_[0-9]+");
    FindParkingMarkers(firetruck, "Firetruck_static_position_[0-9]+");
    FindParkingMarkers(police, "Police_static_position_[0-9]+");
    m_pCarSystem->kinds = {general, bus, busStatic, police, firetruck};
    return names;
}

void CopperGlen::FindParkingMarkers(CarKind& kind, const char* pattern)
{
    kind.parkingGroups["01"].positions = m_pMainScene->FindGeomObjects(pattern);
}

std::vector<std::string> CopperGlen::GatherParkingGroups()
{
    std::vector<std::string> keys;
    for (auto& group : FindParkingGroups(*m_pMainScene))
    {
        for (CarKind& kind : m_pCarSystem->kinds)
        {
            if (kind.name == "General")
                kind.parkingGroups[group.first].positions = group.second;
        }
        keys.push_back(group.first);
    }
    return keys;
}

void CopperGlen::BindParkingLimits(const std::vector<std::string>& generalGroups)
{
    TuningControl& tuning = GetTuningControl();
    const void* owner = m_TuningLinks.Tag(tuning);
    auto link = [&](const std::string& prefix, const std::string& kind, const std::string& group)
    {
        tuning.AddParameterLink(
            prefix + ".MinVisible", prefix + ".MaxVisible",
            [this, kind, group](float minimum, float maximum)
            {
                m_pCarSystem->SetParkingLimits(kind, group, MovingCarCount(minimum),
                                               static_cast<uint64_t>(std::max(maximum, 0.0f)));
            },
            owner);
    };
    link("CarSystem.Bus", "BusStatic", "*");
    link("CarSystem.Firetruck", "Firetruck", "*");
    link("CarSystem.Police", "Police", "*");
    for (const std::string& key : generalGroups)
        link("CarSystem.General_" + key, "General", key);
}

void CopperGlen::PrepareCarModelTangents(GeomObject* parent)
{
    parent->ForEachDescendant(
        [](Object* object)
        {
            if (!object->IsGeomObject())
                return;
            auto* geom = static_cast<GeomObject*>(object);
            for (uint32_t i = 0; i < geom->GetNumMeshes(); ++i)
            {
                Mesh* mesh = geom->GetMesh(i);
                Material* material = mesh->GetMaterial();
                if (mesh->tangentsDone || !material)
                    continue;
                material->GetTechnique();
                if (material->ReadsTangents())
                    mesh->ComputeTangents();
            }
        });
}

void CopperGlen::PrepareCarClonePart(GeomObject* part)
{
    TuningControl& tuning = GetTuningControl();
    Material* first = FirstMaterial(part);
    switch (ClassifyCarClonePart(part->name))
    {
    case CarClonePart::Lamp:
        return;
    case CarClonePart::Shadow:
        if (first)
        {
            SetEffect(first, "BlobShadow");
            BindVariables(first, tuning, "Car.Shadows.");
        }
        MoveToCarShadows(part);
        return;
    case CarClonePart::Glass:
        if (first)
        {
            GiveEnvironment(first, m_pDynamicEnvironmentTexture);
            SetEffect(first, "SpecularGlass");
            BindVariables(first, tuning, "Car.Glass.");
            m_CarGlassMaterials.insert(first);
        }
        JoinLightGroup("CarGlass", part);
        return;
    case CarClonePart::Light:
        part->ambientColor = 0xFFFFFFFF;
        part->EnableAmbient(true, false);
        JoinLightGroup("Car", part);
        return;
    case CarClonePart::Body:
        PrepareCarBody(part);
        JoinLightGroup("Car", part);
        return;
    case CarClonePart::Beam:
        if (first)
        {
            SetEffect(first, "CarBeam");
            BindVariables(first, tuning, "Car.Beam.");
        }
        MoveToCarShadows(part);
        return;
    }
}

void CopperGlen::PrepareCarBody(GeomObject* part)
{
    for (uint32_t i = 0; i < part->GetNumMeshes(); ++i)
    {
        // The car's own lamps light it, not the scene's ambient colour.
        part->EnableAmbient(false, true);
        Material* material = part->GetMesh(i)->GetMaterial();
        if (!material)
            continue;
        MaterialMaps& maps = material->technique.GetMaps();
        if (maps.IsPresent(kMapEnvAlpha))
        {
            maps.SetPresent(kMapEnvAlpha, false);
            material->dirty = true;
        }
        if (!maps.IsPresent(kMapEnvironment))
            GiveEnvironment(material, m_pDynamicEnvironmentTexture);
        SetEffect(material, "CarBody");
        BindVariables(material, GetTuningControl(), "Car.Body.");
    }
}

void CopperGlen::MoveToCarShadows(GeomObject* part)
{
    RemoveFromRenderQueue(m_pMainScene->GetRenderQueue(), *part);
    AddToRenderQueue(m_CarShadowQueue, *part);
    TuningControl& tuning = GetTuningControl();
    tuning.AddParameterLink(
        kDepthBias,
        [part](float bias)
        {
            part->renderStateOverrides.depthBias = FloatStateValue(bias);
            part->renderStateOverrides.depthBiasSet = true;
        },
        m_TuningLinks.Tag(tuning));
}

void CopperGlen::SetCarVisible(GeomObject* object, bool visible)
{
    object->SetVisible(visible, true);
    object->ForEachDescendant(
        [&](Object* descendant)
        {
            if (!descendant->IsGeomObject())
                return;
            auto* geom = static_cast<GeomObject*>(descendant);
            // Umbrellas below a car are never lit by its light groups.
            SetLightGroupFlag(geom, geom->name.find("umbrella") == std::string::npos && visible);
        });
}

void CopperGlen::UpdateCars()
{
    m_pCarSystem->Update(GetTimer()->GetElapsedTime(), GetGlobalTimer()->GetSpeed() * 0.01f);
}

void CopperGlen::RenderGroundObjects()
{
    DeviceStateCache& cache = *DeviceStateCache::Instance();
    for (GeomObject* object : m_GroundObjects)
    {
        for (uint32_t mesh = 0; mesh < object->GetNumMeshes(); ++mesh)
            object->RenderMesh(cache, mesh);
    }
}

void CopperGlen::RenderCarShadows()
{
    for (RenderQueueObjectPart* part : m_CarShadowQueue)
        part->Draw();
}

void CopperGlen::SetTrafficCamera(Camera* camera)
{
    m_pCarSystem->SetCamera(camera, false);
    const int interval = std::max(GetFrameTuning().staticsUpdateInterval, 1);
    const bool refresh = m_CameraSelector.GetShotCount() % interval == 0;
    m_pCarSystem->SetCamera(m_pMainScene->GetCurrentCamera(), refresh);
}
