// CopperGlen: the materials -- multi-materials given their effects and colour ramps, and the
// tangent frames that bump-mapped meshes need, made before the first frame.
#include "city/CopperGlen.h"

#include "Graphics/Material.h"
#include "Graphics/MaterialMaps.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Scene/Scene.h"

namespace
{
const char* const kColorRampVariable = "ColorRamp";

// A material that blends a second diffuse map into the first.
bool IsMultiMaterial(const Material* material)
{
    return material && material->technique.GetMaps().IsPresent(kMapDiffuse2);
}

// The artist asked for the mask from the vertex colours; a member that is missing or is no text
// asks for nothing.
bool AsksForVertexColorMask(const nlohmann::json& properties)
{
    if (!properties.is_object())
        return false;
    const auto mode = properties.find("mixShaderMode");
    return mode != properties.end() && mode->is_string() &&
           mode->get<std::string>() == "VERTEXCOLOR_FACTOR";
}

// The multi-material effect the material's maps and properties call for; an effect already of
// that family, or one that takes the mask from the vertex colours, stays.
std::string MultiMaterialEffectName(const Material& material)
{
    const std::string& current = material.technique.GetEffectNameTemplate();
    if (current.find("MultiMaterial") != std::string::npos)
        return current;
    if (material.technique.GetMaps().IsPresent(kMapAlpha))
        return "MultiMaterial.*";
    if (AsksForVertexColorMask(material.userProperties))
        return "MultiMaterial_VertexColor.*";
    if (current.find("VertexColor") != std::string::npos)
        return current;
    return "MultiMaterial_NormalZMask.*";
}

// The multi-materials of every mesh of the scene's geometry objects, in name order.
void CollectMultiMaterials(const Scene& scene, std::set<Material*>& materials)
{
    for (GeomObject* object : scene.FindGeomObjects(".*"))
    {
        for (const auto& mesh : object->meshes)
        {
            if (IsMultiMaterial(mesh->material))
                materials.insert(mesh->material);
        }
    }
}
} // namespace

void CopperGlen::InitMultiMaterials()
{
    if (!m_pMainScene)
        return;
    std::set<Material*> materials;
    for (GeomObject* object : m_pMainScene->FindGeomObjects(".*"))
    {
        for (const auto& mesh : object->meshes)
        {
            Material* material = mesh->material;
            if (!IsMultiMaterial(material))
                continue;
            const std::string effect = MultiMaterialEffectName(*material);
            if (effect != material->technique.GetEffectNameTemplate())
            {
                material->SetEffectNameTemplate(effect);
                material->Prepare();
            }
            materials.insert(material);
        }
    }
    BindColorRamps(materials);
}

void CopperGlen::InitBatchColorRamps()
{
    if (!m_pMainScene)
        return;
    std::set<Material*> materials;
    CollectMultiMaterials(*m_pMainScene, materials);
    for (Material* material : m_BatchList.GetMaterials())
    {
        if (IsMultiMaterial(material))
            materials.insert(material);
    }
    BindColorRamps(materials);
}

void CopperGlen::BindColorRamps(const std::set<Material*>& materials)
{
    for (Material* material : materials)
    {
        if (material->dirty)
            material->Prepare();
        Technique* technique =
            material->technique.IsValid() ? material->technique.GetChosenTechnique() : nullptr;
        if (!technique || !technique->FindVariable(kColorRampVariable))
            continue;
        const std::string key = "MultiMaterials." + material->GetName() + ".ColorRamp.";
        m_ColorRampTuning.GetValue(key + "Min", 0);
        m_ColorRampTuning.GetValue(key + "Max", 1);
        m_ColorRampTuning.AddParameterLink(
            key + "Min", key + "Max",
            [this, material](float minimum, float maximum)
            { SetColorRamp(material, minimum, maximum); },
            m_TuningLinks.Tag(m_ColorRampTuning));
    }
}

void CopperGlen::SetColorRamp(Material* material, float minimum, float maximum)
{
    Technique* technique = material->GetTechnique();
    if (technique && technique->FindVariable(kColorRampVariable))
        technique->SetVariableVector(kColorRampVariable, D3DXVECTOR4(minimum, maximum, 1.0f, 1.0f));
}

void CopperGlen::InitBumpInformation()
{
    if (!m_pMainScene)
        return;
    for (GeomObject* object : m_pMainScene->FindGeomObjects(".*"))
    {
        for (const auto& mesh : object->meshes)
        {
            Material* material = mesh->material;
            if (mesh->tangentsDone || !material)
                continue;
            material->GetTechnique();
            if (material->HasPassWithFlag())
                mesh->ComputeTangents();
        }
    }
}
