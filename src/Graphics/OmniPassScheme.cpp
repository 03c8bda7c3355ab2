// OmniPassScheme: the ambient effect's selection and build for the present maps, the passes
// counted and applied per enabled light, and the light variables of a light pass.
#include "Graphics/OmniPassScheme.h"

#include "Graphics/DeviceStateCache.h"
#include "Graphics/EffectManager.h"
#include "Graphics/MaterialMaps.h"
#include "Graphics/MultipassDepthBias.h"
#include "Graphics/ShaderLightValues.h"
#include "Graphics/StateValues.h"
#include "Utils/Log.h"

#include <cstdint>
#include <cstring>

// Draws a material in two stages: the passes of an ambient effect picked from the maps the
// material has, then the chosen technique's passes repeated for each enabled light. Activate comes
// first, since it fills m_Bindings with the technique's light variables and with a copy of the
// ambient technique and its map bindings. After that GetPassCount gives the number of passes, and
// ApplyPass turns a pass number into an ambient pass, or into a light and one pass of the
// technique. Both read the enabled lights from the device state cache, so the lights must not
// change between counting and drawing.
bool OmniPassScheme::Activate(Technique& chosen, const MaterialMaps& maps,
                              const std::string& materialName)
{
    m_bActive = true;
    BindLightVariables(chosen);
    return SelectAmbientEffect(maps, materialName);
}

// ---- The ambient effect ---------------------------------------------------------------------

bool OmniPassScheme::SelectAmbientEffect(const MaterialMaps& maps, const std::string& materialName)
{
    std::vector<std::string> names;
    if (maps.IsPresent(kMapDiffuse) || maps.IsPresent(kMapDiffuseAlpha))
        names.push_back("Diffuse");
    if (maps.IsPresent(kMapLight))
        names.push_back("Light");
    if (maps.IsPresent(kMapEnvironment))
    {
        // Bump and environment alpha count only beside an environment map. BindAmbientVariables
        // and ApplyAmbientBindings nest their tests the same way, and the three must stay in step.
        names.push_back("Environment");
        if (maps.IsPresent(kMapBump))
            names.push_back("Bump");
        if (maps.IsPresent(kMapEnvAlpha))
            names.push_back("EnvironmentAlpha");
    }
    // The effect manager's own record: only referred to while it is being selected.
    Effect* found = EffectManager::Instance()->FindMaterialEffect(
        names, m_strAmbientEffectNameTemplate, "ambient effect ", materialName);
    if (!found)
        return false;
    m_strAmbientEffectName = found->GetName();
    if (found->IsMetaEffect())
    {
        CLuaMetaText& text = found->GetMetaText();
        // The record is shared, so text generated for another material's coordinate indices is
        // dropped before Update runs with this one's.
        text.outputText.clear();
        text.updated = false;
        // The three maps are read whether or not they are present, so GetMap must return an object
        // for each of them.
        const int32_t bump = static_cast<int32_t>(maps.GetMap(kMapBump)->GetTexCoordIndex());
        const int32_t light = static_cast<int32_t>(maps.GetMap(kMapLight)->GetTexCoordIndex());
        const int32_t alpha = static_cast<int32_t>(maps.GetMap(kMapEnvAlpha)->GetTexCoordIndex());
        // The map holds pointers to the three locals above, so it must not be used after this
        // block.
        const CLuaMetaText::VariableMap defines = {{"BumpTexCoordIndex", &bump},
                                                   {"LightTexCoordIndex", &light},
                                                   {"EnvironmentAlphaTexCoordIndex", &alpha}};
        text.Update(defines);
        // The compiled mark is taken off before the build, because the text has just been
        // regenerated.
        found->SetCompiled(false);
        EffectManager::Instance()->BuildMetaEffect(*found,
                                                   {{"BumpTexCoordIndex", bump},
                                                    {"LightTexCoordIndex", light},
                                                    {"EnvironmentAlphaTexCoordIndex", alpha}});
    }
    // A reference to the stored technique: the assignment below replaces it, and it comes after
    // the build so that it takes the techniques as built.
    Technique& ambient = m_Bindings->ambientTechnique;
    if (found->GetTechniques().empty())
        ambient.Clear();
    else
        ambient = found->GetTechniques()[0];
    BindAmbientVariables(maps);
    return true;
}

// Must run after the ambient technique is replaced, because the bindings are looked up in it by
// variable name.
void OmniPassScheme::BindAmbientVariables(const MaterialMaps& maps)
{
    Bindings& bindings = *m_Bindings;
    // Every binding is cleared first, so that a map missing this time keeps no binding into the
    // previous technique.
    for (MapBinding& binding : bindings.ambientBindings)
        binding.Clear();
    bindings.ambientTextureFactor.reset();
    Technique& ambient = bindings.ambientTechnique;
    if (maps.IsPresent(kMapDiffuse) || maps.IsPresent(kMapDiffuseAlpha))
        bindings.ambientBindings[kAmbientDiffuse].Bind(ambient, "Diffuse");
    if (maps.IsPresent(kMapLight))
        bindings.ambientBindings[kAmbientLight].Bind(ambient, "Light");
    if (maps.IsPresent(kMapEnvironment))
    {
        bindings.ambientBindings[kAmbientEnvironment].Bind(ambient, "Environment");
        if (maps.IsPresent(kMapBump))
            bindings.ambientBindings[kAmbientBump].Bind(ambient, "Bump");
        if (maps.IsPresent(kMapEnvAlpha))
            bindings.ambientBindings[kAmbientEnvironmentAlpha].Bind(ambient, "EnvironmentAlpha");
    }
    // The texture factor is optional: without the variable the pointer stays empty, and ApplyPass
    // tests for that.
    if (ambient.FindVariable("TextureFactor"))
        bindings.ambientTextureFactor = ambient.GetVariable("TextureFactor");
}

// Forced: the light passes' bindings take the maps' change marks.
void OmniPassScheme::ApplyAmbientBindings(MaterialMaps& maps)
{
    MapBinding* bindings = m_Bindings->ambientBindings;
    // Both diffuse kinds feed the one "Diffuse" variable, and the diffuse alpha map wins when both
    // have textures.
    Map& diffuseAlpha = *maps.GetMap(kMapDiffuseAlpha);
    Map& diffuse = *maps.GetMap(kMapDiffuse);
    if (diffuseAlpha.HasTextures())
        bindings[kAmbientDiffuse].Apply(diffuseAlpha, true);
    else if (diffuse.HasTextures())
        bindings[kAmbientDiffuse].Apply(diffuse, true);
    if (maps.IsPresent(kMapLight))
        bindings[kAmbientLight].Apply(*maps.GetMap(kMapLight), true);
    if (!maps.IsPresent(kMapEnvironment))
        return;
    bindings[kAmbientEnvironment].Apply(*maps.GetMap(kMapEnvironment), true);
    if (maps.IsPresent(kMapBump))
        bindings[kAmbientBump].Apply(*maps.GetMap(kMapBump), true);
    if (maps.IsPresent(kMapEnvAlpha))
        bindings[kAmbientEnvironmentAlpha].Apply(*maps.GetMap(kMapEnvAlpha), true);
}

// ---- Passes ---------------------------------------------------------------------------------

int OmniPassScheme::GetPassCount(const Technique& chosen) const
{
    // With 1 ambient pass, a technique of 2 passes and 3 enabled lights this gives 2 * 3 + 1 = 7.
    return chosen.GetPassCount() * DeviceStateCache::Instance()->GetEnabledLightCount() +
           m_Bindings->ambientTechnique.GetPassCount();
}

// Light passes are grouped by light: all the technique's passes for the first enabled light, then
// all for the next.
int OmniPassScheme::GetLightForPass(const Technique& chosen, int pass) const
{
    if (chosen.GetPassCount() == 0)
        return -1;
    // n counts enabled lights, not slots. With 1 ambient pass and 2 technique passes, pass 4 gives
    // (4 - 1) / 2 = 1, the second enabled light; if slots 0 and 3 are enabled, the result is slot
    // 3.
    const int n = (pass - m_Bindings->ambientTechnique.GetPassCount()) / chosen.GetPassCount();
    if (n < 0)
        return -1;
    DeviceStateCache& cache = *DeviceStateCache::Instance();
    int seen = 0;
    for (unsigned slot = 0; slot < 8; ++slot)
    {
        if (!cache.GetLightSlot(slot).enabled)
            continue;
        if (seen++ == n)
            return static_cast<int>(slot);
    }
    return -1;
}

void OmniPassScheme::ApplyPass(int pass, Technique& chosen, MaterialMaps& maps,
                               const D3DMATERIAL9& colours, const std::string& materialName)
{
    DeviceStateCache& cache = *DeviceStateCache::Instance();
    Technique& ambient = m_Bindings->ambientTechnique;
    const int ambientPasses = ambient.GetPassCount();
    if (pass < ambientPasses)
    {
        ApplyAmbientBindings(maps);
        // Read from the cache at each ambient pass, so a changed ambient colour shows without
        // selecting the effect again.
        if (m_Bindings->ambientTextureFactor)
            m_Bindings->ambientTextureFactor->SetDword(cache.GetRenderState(D3DRS_AMBIENT));
        ambient.ApplyPass(pass);
        // Set after the pass is applied, so that these two values stand whatever the pass itself
        // set.
        cache.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
        cache.SetRenderState(D3DRS_LIGHTING, 0);
    }
    else
    {
        const int light = GetLightForPass(chosen, pass);
        // Without a light the pass is still applied after the message, with the light variables as
        // they were last set.
        if (light < 0)
            g_Log.Failed("to setup advanced lighting technique: can't find any light source "
                         "for material %s.\n",
                         materialName.c_str());
        else
            SetLightVariables(light, colours);
        // The remainder picks the pass within the technique: in the example of 1 ambient and 2
        // technique passes, pass 4 gives (4 - 1) % 2 = 1.
        chosen.ApplyPass((pass - ambientPasses) % chosen.GetPassCount());
    }
    // Later passes add light onto the depth the first one laid down.
    cache.SetRenderState(D3DRS_ZWRITEENABLE, pass == 0 ? 1 : 0);
    // The state takes the bits of a float, hence the conversion; a plain 0 already has the bits of
    // 0.0f. Pass 0 is the first light pass when there are no ambient passes.
    cache.SetRenderState(D3DRS_DEPTHBIAS, pass == 0 ? 0 : FloatStateValue(GetMultipassDepthBias()));
}

// ---- Light variables ------------------------------------------------------------------------

void OmniPassScheme::BindLightVariables(Technique& chosen)
{
    // The names follow the order of LightVariable, which indexes both this table and
    // lightVariables; change them together.
    static const char* const kNames[kLightVariableCount] = {
        "LightPosition",        "LightMaterialDiffuse",
        "LightMaterialAmbient", "LightMaterialSpecular",
        "LightRangeValues",     "LightAttenuations",
        "LightRange",           "ShaderLightParameters"};
    for (int i = 0; i < kLightVariableCount; ++i)
        m_Bindings->lightVariables[i] = chosen.GetVariable(kNames[i]);
}

void OmniPassScheme::SetLightVariables(int slot, const D3DMATERIAL9& colours)
{
    using namespace ShaderLightValues;
    if (slot < 0 || slot >= 8)
        return;
    // Disabled slots are not refused here; GetLightForPass is what picks enabled ones.
    const D3DLIGHT9& l =
        DeviceStateCache::Instance()->GetLightSlot(static_cast<unsigned>(slot)).light;
    const D3DMATERIAL9& m = colours;
    const D3DXVECTOR4 values[6] = {
        D3DXVECTOR4(l.Position.x, l.Position.y, l.Position.z, 0),
        Product4(m.Diffuse, l.Diffuse),
        Product4(m.Ambient, l.Ambient),
        Product4(m.Specular, l.Specular),
        RangeValues(l),
        D3DXVECTOR4(l.Attenuation0, l.Attenuation1, l.Attenuation2, 0),
    };
    // values holds one vector for each enum entry up to kLightAttenuations, so going further would
    // read past its end. Variables the technique lacks are skipped.
    for (int i = 0; i <= kLightAttenuations; ++i)
        if (m_Bindings->lightVariables[i])
            m_Bindings->lightVariables[i]->SetVector(values[i]);
}
