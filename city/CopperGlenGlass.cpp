// CopperGlen: the glass list with its reflective effects, and the halos that dim when seen
// from aside.
#include "city/CopperGlen.h"

#include "Graphics/Map.h"
#include "Graphics/Material.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Scene/Scene.h"

#include <set>
#include <string>

namespace
{
const char* const kGlassPattern = ".*_glass.*";
const char* const kGlassEffect = ".*Glass";
const char* const kGlassTuningPrefix = "Glass.";
// The lighthouse lamp's glass sits inside the lighthouse's own: drawn first, it shows through.
const char* const kLampGlassPrefix = "Lighthouse_lamp";
const int32_t kLampGlassPriority = 1;
const float kDegrees = 57.29578f;
const float kRadians = 0.017453292f;

bool IsLampGlass(const std::string& name)
{
    return name.compare(0, std::char_traits<char>::length(kLampGlassPrefix), kLampGlassPrefix) == 0;
}
} // namespace

// Moves the matching objects out of the scene's own queue into m_GlassList, which RenderGlass
// draws later in the frame. The traffic must be set up before this runs: a car's glass is known
// only by its entry in m_CarGlassMaterials, and without that entry it would be prepared here like
// a window.
void CopperGlen::InitGlass()
{
    if (!m_pMainScene)
        return;
    std::set<Material*> treated;
    for (GeomObject* object : m_pMainScene->FindGeomObjects(kGlassPattern))
    {
        // Without meshes there is neither a part to draw nor a material to set up.
        if (object->GetNumMeshes() == 0)
            continue;
        AddToRenderQueue(m_GlassList, *object);
        RemoveFromRenderQueue(m_pMainScene->GetRenderQueue(), *object);
        // Only the first mesh's material is prepared. Objects that share a material all move to
        // the list, but insert() succeeds for the first of them alone, so the material is set up
        // once.
        Material* material = object->GetMesh(0)->GetMaterial();
        // A car's glass keeps the effect and tuning the traffic gave it.
        if (!material || m_CarGlassMaterials.count(material) || !treated.insert(material).second)
            continue;
        PrepareGlassMaterial(material);
    }
    for (RenderQueueObjectPart* entry : m_GlassList)
    {
        auto* part = dynamic_cast<GeomObjectPart*>(entry);
        if (!part || !IsLampGlass(part->owner->name))
            continue;
        part->priority = kLampGlassPriority;
        part->priorityComputed = true;
    }
}

void CopperGlen::PrepareGlassMaterial(Material* material)
{
    // A glass with an environment of its own keeps it.
    if (!material->technique.GetMaps().IsPresent(kMapEnvironment))
        GiveDynamicEnvironment(*material);
    // The effect is named before Prepare and GetTechnique, so that the variables bound below
    // belong to the glass effect. Each material has a tuning branch of its own: one named "Window"
    // reads "Glass.Window.".
    material->SetEffectNameTemplate(kGlassEffect);
    material->Prepare();
    if (Technique* technique = material->GetTechnique())
        technique->BindTuningVariables(GetTuningControl(),
                                       kGlassTuningPrefix + material->GetName() + ".");
}

void CopperGlen::RenderGlass()
{
    DrawRenderQueue(m_GlassList);
}

void CopperGlen::AddAngleFadeObjects(const std::string& group, Scene& scene,
                                     const std::string& pattern)
{
    // The group is made at its first use, and later calls with the same name append to it.
    // RegisterAngleFadeTuning walks only the groups present when it runs, so it has to follow
    // these calls.
    AngleFadeGroup& fade = m_AngleFadeGroups[group];
    for (GeomObject* object : scene.FindGeomObjects(pattern))
    {
        GeomObject* parent = object->parent && object->parent->IsGeomObject()
                                 ? static_cast<GeomObject*>(object->parent)
                                 : nullptr;
        fade.objects.emplace_back(object, parent);
    }
}

void CopperGlen::RegisterAngleFadeTuning(TuningControl& tuning, const std::string& prefix)
{
    for (auto& [name, group] : m_AngleFadeGroups)
    {
        const std::string key = prefix + "." + name + ".";
        const std::string start = key + "StartDisappearAngle";
        const std::string end = key + "EndDisappearAngle";
        // Tuning holds degrees and the group radians: a start angle of 0.5 is offered as about
        // 28.65, and a tuned 90 comes back through the link as about 1.5708.
        tuning.GetValue(start, group.startAngle * kDegrees);
        tuning.GetValue(end, group.endAngle * kDegrees);
        // The link keeps this pointer, so the group must stay in the map as long as the link can
        // be called.
        AngleFadeGroup* fade = &group;
        tuning.AddParameterLink(
            start, end,
            [fade](float startDegrees, float endDegrees)
            {
                fade->startAngle = startDegrees * kRadians;
                fade->endAngle = endDegrees * kRadians;
            },
            m_TuningLinks.Tag(tuning));
    }
}

void CopperGlen::UpdateAngleFade()
{
    for (auto& entry : m_AngleFadeGroups)
        entry.second.Update();
}
