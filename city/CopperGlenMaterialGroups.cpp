// CopperGlen: the material adjustments after the load -- vertex-colour materials, the
// environment of EnvAlpha materials, the material groups and their tuning.
#include "city/CopperGlen.h"

#include "Graphics/Map.h"
#include "Graphics/Material.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Scene/Scene.h"

#include <regex>

namespace
{
const char* const kVertexColorEffects = "VertexColor.*";
const char* const kGroupTuning = "Materials.";

// A material whose mix mode already weighs the vertex colour keeps the effect it has.
bool MixesVertexColor(const Material& material)
{
    const nlohmann::json& properties = material.userProperties;
    if (!properties.is_object())
        return false;
    const auto mode = properties.find("mixShaderMode");
    return mode != properties.end() && mode->is_string() &&
           mode->get<std::string>() == "VERTEXCOLOR_FACTOR";
}
} // namespace

void CopperGlen::InitVertexColorMaterials()
{
    std::set<Material*> handled;
    for (GeomObject* object : m_pMainScene->FindGeomObjects(".*"))
    {
        for (uint32_t i = 0; i < object->GetNumMeshes(); ++i)
        {
            const Mesh* mesh = object->GetMesh(i);
            Material* material = mesh->GetMaterial();
            if (!(mesh->fvf & D3DFVF_DIFFUSE) || !material || MixesVertexColor(*material))
                continue;
            if (!handled.insert(material).second)
                continue;
            material->SetEffectNameTemplate(kVertexColorEffects);
            material->dirty = true;
            material->Prepare();
        }
    }
}

void CopperGlen::GiveDynamicEnvironment(Material& material)
{
    MaterialMaps& maps = material.technique.GetMaps();
    auto* environment = static_cast<EnvironmentMap*>(maps.GetMap(kMapEnvironment));
    // A cube that failed to load is given as none, which holds no reference.
    environment->SetCubeTexture(m_pDynamicEnvironmentTexture);
    environment->cubeComplete = true;
    if (maps.IsPresent(kMapEnvironment))
        return;
    maps.SetPresent(kMapEnvironment, true);
    material.dirty = true;
}

void CopperGlen::InitMaterialGroups()
{
    // The group is the name's first word: "Road curve 2" joins Road, "Road_curve 1" Road_curve.
    const std::regex firstWord("(.*?) (.*)");
    std::set<Material*> grouped;
    for (const auto& entry : m_pMainScene->GetMaterials())
    {
        Material* material = entry.second;
        const MaterialMaps& maps = material->technique.GetMaps();
        if (maps.IsPresent(kMapEnvAlpha) && !maps.IsPresent(kMapEnvironment))
            GiveDynamicEnvironment(*material);
        std::smatch match;
        if (grouped.count(material) || !std::regex_match(material->name, match, firstWord))
            continue;
        m_MaterialGroups[match[1].str()].insert(material);
        grouped.insert(material);
    }
}

void CopperGlen::BindMaterialGroupsTuning()
{
    TuningControl& tuning = GetTuningControl();
    for (const auto& group : m_MaterialGroups)
    {
        const std::string prefix = kGroupTuning + group.first + ".";
        for (Material* material : group.second)
        {
            if (material->dirty)
                material->Prepare();
            if (!material->technique.IsValid())
                continue;
            if (Technique* chosen = material->technique.GetChosenTechnique())
                chosen->SetVariablesFromTuning(tuning, prefix);
        }
    }
}
