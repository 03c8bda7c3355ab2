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
const char* const kClonePattern = ".*_CarClone(Static)?_[0-9]+";
const char* const kDepthBias = "Car.Shadows.DepthBias";
// Drawn first, under the cars' blob shadows.
const char* const kGroundObjects[] = {"Road_01", "Snow_square_tile_02", "Road_crosswalk_01",
                                      "Walk_path_01", "Hatch_01"};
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
    const std::vector<std::string> models =
        PopulateCarKinds(*m_pMainScene, tuning, *m_pCarSystem, m_TuningLinks.Tag(tuning));
    HideCarModels(*m_pMainScene, models);
    // Before the clones are made, so that they share the frames.
    for (const std::string& model : models)
    {
        GeomObject* object = m_pMainScene->GetGeomObject(model);
        if (object && object->parent && object->parent->IsGeomObject())
            PrepareCarModelTangents(static_cast<GeomObject*>(object->parent));
    }
    m_pCarSystem->Init(m_pMainScene);
    if (m_pUnitController)
        m_pCarSystem->InitCrosswalks(m_pUnitController.get());
    m_pCarSystem->RegisterTuning(&tuning, kBranch);
    // The clones were made visible; the models stay out of sight.
    HideCarModels(*m_pMainScene, models);
    AddAngleFadeObjects("CarLights", *m_pMainScene, "bb2_.*_CarClone(Static)?_[0-9]+");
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
    // The warm-up looks through the packs' camera: without one every place counts as seen, so no
    // car would leave a garage or the rest at a closed end. The parked cars stand in place before
    // the first picture.
    m_pCarSystem->SetCamera(m_pMainScene->GetCurrentCamera(), false);
    WarmUpTraffic(*m_pCarSystem, *m_pMainScene);
    m_pCarSystem->RefreshParkedCars();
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
        MoveToCarShadows(part, "BlobShadow", "Car.Shadows.");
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
        MoveToCarShadows(part, "CarBeam", "Car.Beam.");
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

void CopperGlen::MoveToCarShadows(GeomObject* part, const char* effect, const char* prefix)
{
    if (Material* first = FirstMaterial(part))
    {
        SetEffect(first, effect);
        BindVariables(first, GetTuningControl(), prefix);
    }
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
