// CopperGlen: the rails lit by the station's and the tunnel's lamps, reflecting the environment
// where their EnvAlpha map lets them.
#include "city/CopperGlen.h"

#include "Graphics/Map.h"
#include "Graphics/Material.h"
#include "Scene/GeomObject.h"
#include "Scene/Light.h"
#include "Scene/Mesh.h"
#include "Scene/Scene.h"

namespace
{
const char* const kRailway = "Railway_01";
const char* const kRailsGroup = "Rails";
const char* const kRailsTuning = "Rails.";
const char* const kRailsLights[] = {
    "Light_Unit_walk_station_01_02", "Light_Unit_walk_station_01_03",
    "Light_Unit_walk_station_01_10", "Light_train_tunnel_01",
    "Light_train_tunnel_03",         "Light_train_tunnel_09",
    "Light_train_tunnel_11",
};
} // namespace

void CopperGlen::InitRailwayLights()
{
    m_pRailway = m_pMainScene->GetGeomObject(kRailway);
    if (!m_pRailway)
        return;
    for (const char* name : kRailsLights)
    {
        // A lamp the town lacks is left out.
        Object* light = m_pMainScene->GetObject(name, ObjectType::Light);
        if (light)
            JoinLightGroup(kRailsGroup, static_cast<Light*>(light));
    }
    JoinLightGroup(kRailsGroup, m_pSunLight);
    JoinLightGroup(kRailsGroup, m_pRailway);
    m_LightGroups[kRailsGroup].cameraMode = true;
    for (uint32_t i = 0; i < m_pRailway->GetNumMeshes(); ++i)
    {
        Material* material = m_pRailway->GetMesh(i)->GetMaterial();
        if (material && material->technique.GetMaps().IsPresent(kMapEnvAlpha))
            MakeRailsMaterial(*material);
    }
}

void CopperGlen::MakeRailsMaterial(Material& material)
{
    GiveDynamicEnvironment(material);
    material.SetEffectNameTemplate(kRailsGroup);
    material.dirty = true;
    TuningControl& tuning = GetTuningControl();
    // The links go with the technique; the tuning keeps them while the scene lives.
    if (Technique* technique = material.GetTechnique())
        technique->BindTuningVariables(tuning, kRailsTuning);
}
