// Material: how one mesh part is drawn -- the fixed-function colours, back-face culling, the
// alpha-test reference, the texture maps and the effect technique chosen for exactly that set of
// maps, with the material's integer parameters of its meta effect. Every change that can alter
// the choice only marks the material dirty; the next use prepares it again.
#pragma once

#include "Graphics/EffectUpdateObserver.h"
#include "Graphics/MaterialTechnique.h"

#include <d3d9.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>

namespace ScenePack
{
class Material;
class TextureImage;
} // namespace ScenePack
class TuningControl;

class Material : public EffectUpdateObserver
{
public:
    // One integer parameter of the meta effect, with the effect variable it is sent through.
    struct MetaVariable
    {
        EffectVariablePtr variable;
        bool accessed = false;
        int32_t value = 0;
    };
    // What a define refers to when the meta effect is built: a meta variable's value, or the
    // texture-coordinate watch entry of a map slot.
    struct Define
    {
        int watchedSlot = -1; // -1: the meta variable of the define's name
    };

    Material();
    // The maps load on the device into the shared cache; without one the material keeps a cache
    // of its own.
    Material(const ScenePack::Material& message, const TextureImageTable& images,
             IDirect3DDevice9* device, TextureCache* textures = nullptr);
    // A copy under another name; it chooses its effect again on first use.
    Material(const Material& source, const std::string& newName);
    Material& operator=(const Material& other);
    ~Material() override;

    std::string GetName() const { return name; }

    // The number of passes to draw; 0 when the material has no technique.
    int BeginTechnique();
    // E_FAIL, changing nothing, when the material has no technique.
    HRESULT ApplyPass(IDirect3DDevice9* device, int pass);
    // Null when the material has no technique.
    Technique* GetTechnique();
    // A pass of the chosen technique reads tangents; does not prepare.
    bool ReadsTangents() const;
    // The same question by the flag a pass keeps for its tangent stream: false until a technique
    // is chosen.
    bool HasPassWithFlag() const { return ReadsTangents(); }
    // An alpha or diffuse-alpha map holding a texture: the parts draw blended, after the opaque.
    bool HasTransparencyMaps() const;
    Map* GetMap(int slot) { return technique.GetMaps().GetMap(slot); }

    void SetEffectNameTemplate(const std::string& pattern);
    void SetMetaVariable(const std::string& variableName, int32_t value);
    // Links the chosen technique's variables under the prefix; the links carry the owner tag.
    void BindTuning(TuningControl& tuning, const std::string& prefix, const void* owner = nullptr);
    void OnEffectUpdate(const std::weak_ptr<Effect>& effect) override;

    // The steps of the preparation, in this order; the technique's choice follows.
    void Prepare();
    void UpdateDiffuseMixDefines();
    void UpdateMetaEffect();

    // Appends the per-object variables the technique has, in name order.
    static void SetShaderMatrices(Technique& technique, std::map<std::string, int>& ids,
                                  ObjectBindingList& list);
    // The process-wide cube of unit directions; null once its creation failed.
    static IDirect3DCubeTexture9* CreateNormalizationCubeMap(IDirect3DDevice9* device);

    D3DMATERIAL9 colours = {};
    std::string name;
    int32_t twoSided = 1;
    MaterialTechnique technique;
    int32_t alphaReference = 0;
    std::map<std::string, MetaVariable> metaVariables;
    std::map<std::string, Define> defines;
    bool dirty = true;
    nlohmann::json userProperties;

private:
    void ReadUserProperties(const std::string& metadata);
    MetaVariable& AccessMetaVariable(const std::string& variableName);
    void EvaluateMetaText();
    CLuaMetaText::VariableMap DefineValues() const;
    const int32_t* DefineTarget(const std::string& defineName, const Define& define) const;
    void BindMetaVariables();
    void ReleaseMetaVariableBindings();
};
