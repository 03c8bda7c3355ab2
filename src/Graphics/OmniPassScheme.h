// OmniPassScheme: how a technique named "OmniPass" draws -- the passes of an ambient effect
// chosen for the material's maps, then the technique's passes once for every enabled light with
// that light's variables, each pass after the first added with the multipass depth bias.
#pragma once

#include "Graphics/Effect.h"
#include "Graphics/MapBinding.h"
#include "Utils/EmptyOnCopy.h"

#include <d3d9.h>

#include <string>

class MaterialMaps;

class OmniPassScheme
{
public:
    // The light variables of a light pass, in this order.
    enum LightVariable
    {
        kLightPosition,
        kLightMaterialDiffuse,
        kLightMaterialAmbient,
        kLightMaterialSpecular,
        kLightRangeValues,
        kLightAttenuations,
        kLightRange,
        kShaderLightParameters,
        kLightVariableCount
    };
    // The maps an ambient pass samples.
    enum AmbientBinding
    {
        kAmbientDiffuse,
        kAmbientLight,
        kAmbientEnvironment,
        kAmbientBump,
        kAmbientEnvironmentAlpha,
        kAmbientBindingCount
    };

    // Whether the chosen technique draws with this scheme.
    bool IsActive() const { return m_bActive; }
    // Another effect is being chosen; the scheme draws again once Activate binds its technique.
    void Deactivate() { m_bActive = false; }
    // Binds the chosen technique's light variables and selects the ambient effect for the maps;
    // true when an ambient technique was bound.
    bool Activate(Technique& chosen, const MaterialMaps& maps, const std::string& materialName);
    // A technique of another kind was chosen: there are no ambient passes.
    void ClearAmbientTechnique() { m_Bindings->ambientTechnique.Clear(); }

    Technique& GetAmbientTechnique() { return m_Bindings->ambientTechnique; }
    const std::string& GetAmbientEffectName() const { return m_strAmbientEffectName; }

    // The ambient passes, then the chosen technique's passes for every enabled light.
    int GetPassCount(const Technique& chosen) const;
    // The fixed-function light slot a pass lights with, or -1.
    int GetLightForPass(const Technique& chosen, int pass) const;
    // An ambient pass with the ambient maps, or a light pass with its light's variables, lit with
    // the colours the device draws with.
    void ApplyPass(int pass, Technique& chosen, MaterialMaps& maps, const D3DMATERIAL9& colours,
                   const std::string& materialName);
    // The light variables from a fixed-function light slot; nothing outside 0..7.
    void SetLightVariables(int slot, const D3DMATERIAL9& colours);

private:
    // What refers into the chosen technique or the ambient effect: a copy binds again.
    struct Bindings
    {
        EffectVariablePtr lightVariables[kLightVariableCount];
        Technique ambientTechnique;
        MapBinding ambientBindings[kAmbientBindingCount];
        EffectVariablePtr ambientTextureFactor;
    };

    void BindLightVariables(Technique& chosen);
    bool SelectAmbientEffect(const MaterialMaps& maps, const std::string& materialName);
    void BindAmbientVariables(const MaterialMaps& maps);
    void ApplyAmbientBindings(MaterialMaps& maps);

    bool m_bActive = false;
    std::string m_strAmbientEffectNameTemplate = "Basic.*";
    std::string m_strAmbientEffectName;
    EmptyOnCopy<Bindings> m_Bindings;
};
