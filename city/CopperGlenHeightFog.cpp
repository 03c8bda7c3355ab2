// CopperGlen: the exponential height fog, its variables written into every effect that
// declares them.
#include "city/CopperGlen.h"

#include "Graphics/DeviceStateCache.h"
#include "Graphics/Effect.h"
#include "Graphics/Material.h"
#include "Graphics/StateValues.h"
#include "RenderFeatures/WaterParticleSystem.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Scene/Scene.h"
#include "Utils/Log.h"

namespace
{
const char kBranch[] = "Fog.ExpHeightFog.";
const char kFogParams2[] = "FogParams2";

// A dirty material is prepared first: its effect may declare the fog only once it is chosen.
Effect* HeightFogEffectOf(Material* material)
{
    if (!material || !material->GetTechnique())
        return nullptr;
    Effect& effect = material->technique.GetEffect();
    // This one variable decides whether an effect takes part in the height fog at all; an effect
    // without it receives none of the other fog values either.
    return effect.FindVariable(kFogParams2) ? &effect : nullptr;
}

float HeightFogValue(TuningControl& tuning, const char* key)
{
    // A key without a value reads as 0, so InitExpHeightFog asks for its non-zero defaults before
    // anything is read through here.
    return *tuning.GetValue(std::string(kBranch) + key, 0);
}

// (Opacity, Density, HeightMin, HeightMax): "FogParams2", which the switch also writes.
D3DXVECTOR4 HeightFogParams2(TuningControl& tuning)
{
    return D3DXVECTOR4(HeightFogValue(tuning, "Opacity"), HeightFogValue(tuning, "Density"),
                       HeightFogValue(tuning, "HeightMin"), HeightFogValue(tuning, "HeightMax"));
}

void AddWhenFogged(std::set<Effect*>& effects, Effect& effect)
{
    if (effect.FindVariable(kFogParams2))
        effects.insert(&effect);
}
} // namespace

void CopperGlen::InitExpHeightFog()
{
    TuningControl& tuning = GetTuningControl();
    const std::pair<const char*, float> defaults[] = {
        {"HeightMax", 10.0f}, {"Density", 0.01f}, {"Opacity", 1.0f}, {"FogFalloff", 0.3f}};
    for (const auto& entry : defaults)
        tuning.GetValue(std::string(kBranch) + entry.first, entry.second);
    if (m_pMainScene)
        CollectHeightFogMaterials(*m_pMainScene);
    if (m_pSkyboxScene)
        CollectHeightFogMaterials(*m_pSkyboxScene);
    // The first write comes after both scenes are searched, because it reaches the scenes' effects
    // only through the materials gathered above.
    ApplyExpHeightFog();
}

// Keeps materials rather than effects, so a material that later changes its effect is still
// followed. A material enters the set only if its effect declares the fog at the time of this
// call.
void CopperGlen::CollectHeightFogMaterials(Scene& scene)
{
    for (GeomObject* object : scene.FindGeomObjects(".*"))
    {
        for (const auto& mesh : object->meshes)
        {
            Material* material = mesh->material;
            if (!material || m_HeightFogMaterials.count(material))
                continue;
            if (HeightFogEffectOf(material))
                m_HeightFogMaterials.insert(material);
        }
    }
}

// Builds the set afresh at each call from the gathered materials, the halo cards, the water
// particles and the impostors. Ten materials that share an effect give one entry, so each effect
// is written once per pass. The pointers are used at once by the callers and not stored.
std::set<Effect*> CopperGlen::CollectHeightFogEffects()
{
    std::set<Effect*> effects;
    for (Material* material : m_HeightFogMaterials)
    {
        if (Effect* effect = HeightFogEffectOf(material))
            effects.insert(effect);
    }
    AddWhenFogged(effects, m_Halos.GetCardEffect().GetEffect());
    for (const auto& system : m_WaterParticleSystems)
    {
        if (system)
            AddWhenFogged(effects, system->GetRenderer().GetEffect());
    }
    for (Effect* effect : m_Impostors.GetEffects())
    {
        if (effect)
            AddWhenFogged(effects, *effect);
    }
    return effects;
}

// A variable the effect lacks is logged and skipped, so the remaining vectors are still written.
void CopperGlen::WriteHeightFogVector(Effect& effect, const char* name, const D3DXVECTOR4& value)
{
    const EffectVariablePtr variable = effect.FindVariable(name);
    if (!variable)
    {
        g_Log.Print("Error: Can't find variable \"%s\" in effect \"%s\"\n", name,
                    effect.GetName().c_str());
        return;
    }
    variable->SetVector(value);
}

// Reads the tuning anew at each call and writes the full fog, whether or not SwitchExpHeightFog
// last turned it off. The vectors are built before the loop, so all effects receive the same
// numbers.
void CopperGlen::ApplyExpHeightFog()
{
    TuningControl& tuning = GetTuningControl();
    const auto value = [&tuning](const char* key) { return HeightFogValue(tuning, key); };
    const std::pair<const char*, D3DXVECTOR4> vectors[] = {
        {kFogParams2, HeightFogParams2(tuning)},
        {"FogParams3",
         D3DXVECTOR4(value("UseFogMapHeight"), value("FogFalloff"), value("UseFogMapColor"), 0)},
        {"Wave1Params", D3DXVECTOR4(value("Wave1.Speed.x"), value("Wave1.Speed.y"),
                                    value("Wave1.Height"), value("Wave1.Scale"))},
        {"Wave2Params", D3DXVECTOR4(value("Wave2.Speed.x"), value("Wave2.Speed.y"),
                                    value("Wave2.Height"), value("Wave2.Scale"))},
        // The fog map's rows run against the world's y.
        {"SceneSizeFog", D3DXVECTOR4(value("SceneSize.x"), -value("SceneSize.y"),
                                     value("SceneDispl.x"), value("SceneDispl.y"))},
    };
    for (Effect* effect : CollectHeightFogEffects())
    {
        for (const auto& entry : vectors)
            WriteHeightFogVector(*effect, entry.first, entry.second);
        // The map is optional: an effect without it is passed over with no line in the log, unlike
        // the vectors above.
        if (effect->FindVariable("FogMap"))
            effect->GetVariable("FogMap")->SetPointer(m_FogMapTexture);
    }
}

// RenderScene turns the fog off around the waterfall and water texture passes and on again before
// the main view. Each call must be paired that way, since the effects keep the last value written.
void CopperGlen::SwitchExpHeightFog(bool on)
{
    // The values to restore are read at the first call and kept, so switching does not look them
    // up in the tuning again.
    if (!m_bHeightFogSwitchRead)
    {
        TuningControl& tuning = GetTuningControl();
        m_HeightFogDensity = *tuning.GetValue("Fog.Density", 0);
        m_HeightFogParams = HeightFogParams2(tuning);
        m_bHeightFogSwitchRead = true;
    }
    DeviceStateCache::Instance()->SetRenderState(D3DRS_FOGDENSITY,
                                                 FloatStateValue(on ? m_HeightFogDensity : 0.0f));
    // Only FogParams2 changes; the waves, falloff and scene size stay as ApplyExpHeightFog wrote
    // them. With opacity 1, density 0.01 and heights 0 to 10, on writes (1, 0.01, 0, 10) and off
    // writes four zeros.
    const D3DXVECTOR4 params = on ? m_HeightFogParams : D3DXVECTOR4(0, 0, 0, 0);
    for (Effect* effect : CollectHeightFogEffects())
        WriteHeightFogVector(*effect, kFogParams2, params);
}
