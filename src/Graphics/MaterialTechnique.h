// MaterialTechnique: a material's technique state -- its maps, the effect chosen for the set of
// present maps, the built meta effect and the technique drawn with -- and the shader variables
// bound in that technique, which a copy binds anew in its own copy of the effect.
#pragma once

#include "Graphics/Effect.h"
#include "Graphics/MapBinding.h"
#include "Graphics/MaterialMaps.h"
#include "Graphics/OmniPassScheme.h"
#include "Utils/EmptyOnCopy.h"
#include "Utils/Timer.h"

#include <d3d9.h>
#include <d3dx9math.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ScenePack
{
class Material;
}
class DeviceStateCache;
class Material;

// On at process start: a material with a mix mode then looks among the "MatDiffMix" effects.
// The city scene switches it off before it makes its scene.
extern bool g_DiffuseMixByEffectSet;

// Ids of the per-object variables a technique may have.
enum ObjectVariableId
{
    kVarWorldViewProjection = 0,
    kVarViewProjection = 1,
    kVarWorldView = 2,
    kVarWorld = 3,
    kVarInverseWorld = 4,
    kVarEyePosition = 5,
    kVarTextureFactor = 6,
    kVarInverseTransposeWorld = 7,
    kVarNormalizationCubeMap = 8,
    kVarLightPosition = 9,
    kVarLightRangeValues = 10,
    kVarLightMaterialAmbient = 11,
    kVarLightMaterialDiffuse = 12,
    kVarLightMaterialSpecular = 13,
    kVarMaterialDiffuse = 14,
    kVarEnvironmentType = 15,
    kVarInverseTransposeWorldView = 16,
    kVarSpecularType = 17,
    kVarInverseTransposeView = 18,
    kVarFogColor = 20,
    kVarFogDensity = 21,
    kVarFogLinearParameters = 22,
    kVarAmbient = 23,
    kVarAmbientColor = 24,
    kVarLightRange = 25,
    kVarLightDirection = 26,
    kVarShaderLightParameters = 27,
    kVarTime = 28,
    kVarProjection = 29,
    kVarView = 30,
    kVarDepthBias = 31,
    kVarClipPlane = 32,
    kVarFogParams = 33,
};

typedef std::vector<std::pair<EffectVariablePtr, int>> ObjectBindingList;

class MaterialTechnique
{
public:
    explicit MaterialTechnique(Material* owner) : m_pOwner(owner) {}
    // A copy carries the maps, the templates, the selected effect and the choice; its variable
    // bindings start empty and are made in its own copy of the effect when it chooses.
    MaterialTechnique(const MaterialTechnique&) = default;
    MaterialTechnique& operator=(const MaterialTechnique&) = default;
    ~MaterialTechnique() = default;

    void SetOwner(Material* owner) { m_pOwner = owner; }

    // Loads on the device into the shared cache, or into the maps' own cache when there is none.
    void LoadMaps(const ScenePack::Material& message, const TextureImageTable& images,
                  IDirect3DDevice9* loadDevice, TextureCache* textures);
    MaterialMaps& GetMaps() { return m_Maps; }
    const MaterialMaps& GetMaps() const { return m_Maps; }

    const std::string& GetEffectNameTemplate() const { return m_strEffectNameTemplate; }
    void SetEffectNameTemplate(const std::string& pattern) { m_strEffectNameTemplate = pattern; }
    // Takes the device on first use, then selects the effect that fits the present maps.
    void Prepare();
    void SelectEffect();
    // The selected effect, a copy of the effect manager's; a meta effect is built in place.
    Effect& GetEffect() { return m_MetaEffect; }
    const Effect& GetEffect() const { return m_MetaEffect; }
    // True when the selected effect or the OmniPass ambient effect has that name.
    bool UsesEffect(const std::string& name) const;
    // True once after each selection that found an effect.
    bool TakeNewSelection();

    // Chooses the selected effect's first valid technique, binds its variables and applies its
    // passes once inside a push of the states.
    void ChooseTechnique();
    // A technique is chosen and bound.
    bool IsValid() const { return m_bValid; }
    // The effect was built again: its technique is chosen again.
    void Invalidate() { m_bValid = false; }
    // Nothing is chosen until the next choice.
    void ResetChoice();
    // The technique drawn with; null until one is chosen.
    Technique* GetChosenTechnique();
    const Technique* GetChosenTechnique() const;
    bool IsOmniPass() const { return m_OmniPass.IsActive(); }
    const std::string& GetAmbientEffectName() const { return m_OmniPass.GetAmbientEffectName(); }

    int GetPassCount();
    void ApplyPass(int pass);
    // The fixed-function light slot a pass lights with, or -1.
    int GetLightForPass(int pass) const;

    // The meta effect was built for the slot's coordinate set: a pass that finds another set
    // reports a change once.
    void WatchTexCoordIndex(int slot);
    // The coordinate set the slot is watched at; null when it is not watched.
    const int32_t* FindWatchedTexCoordIndex(int slot) const;
    bool TakeTexCoordChange();

private:
    // What refers into the chosen technique's variables.
    struct Bindings
    {
        std::vector<MapBinding> maps;
        ObjectBindingList objects;
        std::map<std::string, int> objectVariableIds;
        // The light-array variables hold references into these: one list per variable, as two
        // techniques may have arrays of one name and different sizes.
        std::map<const EffectVariable*, std::vector<D3DXVECTOR4>> lightArrays;
    };

    std::string GetOwnerName() const;
    // The owner's colours as the device has them.
    D3DMATERIAL9 GetDrawnColours() const;

    // Shader variables (kept with the variable code).
    void BindMapVariables();
    void ApplyMapVariables(int light);
    void SetObjectVariables(int light);
    void WriteSingleLightVariables(const EffectVariablePtr& variable, int id, int light);
    void WriteLightArray(const EffectVariablePtr& variable, int id);

    MaterialMaps m_Maps;
    std::string m_strEffectNameTemplate = "Basic.*";
    Effect m_MetaEffect;
    bool m_bEffectFound = false;
    bool m_bNewSelection = false;
    // Index into the meta effect's techniques, so that copies never point into another state.
    int m_nChosenTechnique = -1;
    bool m_bValid = false;
    int m_nPassCount = 0;
    OmniPassScheme m_OmniPass;
    std::map<int, int32_t> m_TexCoordWatch;
    bool m_bTexCoordChanged = false;
    IDirect3DDevice9* m_pDevice = nullptr;
    DeviceStateCache* m_pStateCache = nullptr;
    Material* m_pOwner = nullptr;
    CLocalTimer m_Clock;
    EmptyOnCopy<Bindings> m_Bindings;
};
