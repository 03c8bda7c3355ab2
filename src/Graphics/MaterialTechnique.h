// MaterialTechnique: a material's technique state -- its eleven map slots, the effect chosen for
// the set of present maps, the built meta effect, the technique drawn with, the per-light
// multipass scheme of "OmniPass" techniques -- and MapBinding, the effect variables of one map.
#pragma once

#include "Graphics/Effect.h"
#include "Graphics/Map.h"
#include "Utils/Timer.h"

#include <d3d9.h>
#include <d3dx9math.h>

#include <cstdint>
#include <map>
#include <memory>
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

// The six effect variables of one map slot: the texture and, after the slot name,
// "TexCoordIndex", "TransformMatrix", "TransformFlags", "AddressU" and "AddressV".
class MapBinding
{
public:
    enum Item
    {
        kTexture,
        kTexCoordIndex,
        kTransformMatrix,
        kTransformFlags,
        kAddressU,
        kAddressV,
        kItemCount
    };

    // Only names the technique has are bound; the texture only when a pass samples it.
    void Bind(Technique& technique, const std::string& slotName);
    // Still maps are written only when they changed, unless forced.
    void Apply(Map& map, bool force);
    void Clear() { *this = MapBinding(); }

    bool flags[kItemCount] = {};
    EffectVariablePtr variables[kItemCount];
};

// One slot of a material: the name the effects see, its map and whether it has something to
// sample.
struct MapSlotRecord
{
    std::string name;
    Map* map = nullptr;
    bool present = false;
};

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
    // The light variables of an OmniPass light pass, in this order.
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
    // The maps an OmniPass ambient pass samples.
    enum AmbientBinding
    {
        kAmbientDiffuse,
        kAmbientLight,
        kAmbientEnvironment,
        kAmbientBump,
        kAmbientEnvironmentAlpha,
        kAmbientBindingCount
    };

    explicit MaterialTechnique(Material* owner);
    MaterialTechnique(const MaterialTechnique& other);
    // The slot table is rebuilt over this state's own maps.
    MaterialTechnique& operator=(const MaterialTechnique& other);
    ~MaterialTechnique() = default;

    // Writes the slot names and map objects; present flags stay as they are.
    void BuildSlotTable();
    void SetOwner(Material* newOwner) { owner = newOwner; }

    // Takes the device on first use, then selects the effect that fits the present maps.
    void Prepare();
    void SelectEffect();
    int GetPassCount();
    void ApplyPass(int pass);
    // The fixed-function light slot a pass lights with, or -1.
    int GetLightForPass(int pass) const;
    // Loads on the device into the shared cache, or into this state's own cache when there is
    // none.
    void LoadMaps(const ScenePack::Material& message, const TextureImageTable& images,
                  IDirect3DDevice9* loadDevice, TextureCache* textures);

    // The technique drawn with; null until one is chosen.
    Technique* GetChosenTechnique();
    const Technique* GetChosenTechnique() const;
    Map* GetMap(int slot) { return slots[slot].map; }
    const MapSlotRecord& GetSlot(int slot) const { return slots[slot]; }
    bool IsPresent(int slot) const { return slots[slot].present; }
    void SetPresent(int slot, bool present) { slots[slot].present = present; }
    std::vector<std::string> GetPresentSlotNames() const;

    // Shader variables (kept with the variable code).
    void BindMapVariables();
    void ApplyMapVariables(int light);
    void SetObjectVariables(int light);
    void BindLightVariables();
    void SetLightVariables(int slot);
    void BindAmbientVariables();
    void SelectAmbientEffect();
    // Applies the ambient map bindings with force for an ambient pass.
    void ApplyAmbientBindings();

    Effect metaEffect;
    bool effectFound = false;
    bool newSelection = false;
    std::string effectNameTemplate = "Basic.*";
    // Index into the meta effect's techniques, so that copies never point into another state.
    int chosenTechnique = -1;
    IDirect3DDevice9* device = nullptr;
    DeviceStateCache* stateCache = nullptr;
    Material* owner = nullptr;
    CLocalTimer clock;

    DiffuseMap diffuseMap;
    DiffuseMap diffuse2Map;
    DiffuseMap diffuse3Map;
    AlphaMap alphaMap;
    LightMap lightMap;
    EnvironmentMap environmentMap;
    DiffuseAlphaMap diffuseAlphaMap;
    AlphaMap environmentAlphaMap;
    ProjectionMap projectionMap;
    DiffuseMap bumpMap;
    EnvironmentMap specularMap;

    std::vector<MapSlotRecord> slots;
    std::vector<MapBinding> mapBindings;
    ObjectBindingList objectBindings;
    std::map<std::string, int> objectVariableIds;
    bool omniPass = false;
    // The effect manager's own record: only referred to, and only while it is being selected.
    Effect* ambientMetaEffect = nullptr;
    std::string ambientEffectName;
    Technique ambientTechnique;
    EffectVariablePtr lightVariables[kLightVariableCount];
    MapBinding ambientBindings[kAmbientBindingCount];
    EffectVariablePtr ambientTextureFactor;
    std::string ambientEffectNameTemplate = "Basic.*";
    // The light-array variables hold references into these, so they live with the state: one
    // list per variable, as two techniques may have arrays of one name and different sizes.
    std::map<const EffectVariable*, std::vector<D3DXVECTOR4>> lightArrays;
    int passCount = 0;
    bool valid = false;
    bool texCoordChanged = false;
    std::map<int, int32_t> texCoordWatch;

private:
    // Textures of a material made without a scene; released with the last state that uses them.
    std::shared_ptr<TextureCache> ownTextures;

    void LoadSlot(int slot, const ScenePack::TextureMap& textureMap,
                  const TextureImageTable& images, IDirect3DDevice9* loadDevice,
                  TextureCache& cache, const Map* combineWith);
    bool HasSomethingToSample(int slot) const;
    void WriteSingleLightVariables(const EffectVariablePtr& variable, int id, int light);
    void WriteLightArray(const EffectVariablePtr& variable, int id);
};
