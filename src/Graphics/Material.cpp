// Material: construction from pack materials, copies, the lazy preparation (effect selection,
// diffuse-mix parameters, meta-effect build, technique choice) and the application of a pass.
#include "Graphics/Material.h"

#include "Graphics/DeviceStateCache.h"
#include "Graphics/EffectLuaState.h"
#include "Graphics/EffectManager.h"
#include "ScenePack/Scene.pb.h"
#include "Utils/Log.h"

#include <cstdint>

bool g_DiffuseMixByEffectSet = true;

namespace
{
D3DCOLORVALUE ColourOf(const ScenePack::Color& colour)
{
    return {colour.r(), colour.g(), colour.b(), colour.a()};
}

// Mix modes of the diffuse maps, as the user properties name them.
int DiffuseMixMode(const std::string& mode)
{
    static const std::map<std::string, int> kModes = {
        {"MULTIPLY", 1}, {"OVERLAY", 2}, {"ADD", 3}, {"COLOR", 4}, {"SCREEN", 5}};
    auto it = kModes.find(mode);
    return it == kModes.end() ? 0 : it->second;
}

// A number from an artist's metadata may lie outside what an integer holds.
int32_t ClampedIndex(double value)
{
    if (!(value > INT32_MIN))
        return value != value ? 0 : INT32_MIN;
    if (value >= INT32_MAX)
        return INT32_MAX;
    return static_cast<int32_t>(value);
}

// Each run of the meta text may read names the previous one was not given; a text that keeps
// finding new ones (a name made from the clock) must not hold the renderer for ever.
const int kMaxMetaTextRuns = 32;
} // namespace

Material::Material() : technique(this)
{
    colours.Diffuse = {1, 1, 1, 1};
    colours.Ambient = {1, 1, 1, 1};
}

Material::Material(const ScenePack::Material& message, const TextureImageTable& images,
                   IDirect3DDevice9* device, TextureCache* textures)
    : name(message.name()), twoSided(0), technique(this)
{
    colours.Diffuse = ColourOf(message.diffuse());
    colours.Ambient = ColourOf(message.ambient());
    colours.Specular = ColourOf(message.specular());
    colours.Emissive = ColourOf(message.emissive());
    colours.Power = message.power();
    if (message.has_metadata())
        ReadUserProperties(message.metadata());
    alphaReference = message.has_alpharef() ? message.alpharef() : 0;
    twoSided = message.has_twosided() ? message.twosided() : 0;
    technique.LoadMaps(message, images, device, textures);
    dirty = true;
}

Material::Material(const Material& source, const std::string& newName)
    : EffectUpdateObserver(source), technique(this)
{
    *this = source;
    technique.Prepare();
    name = newName;
    dirty = true;
}

// The copy prepares itself again before it draws and binds its meta variables and its
// technique's variables in its own copy of the effect: the source's bindings are not taken over.
Material& Material::operator=(const Material& other)
{
    if (this == &other)
        return *this;
    colours = other.colours;
    name = other.name;
    twoSided = other.twoSided;
    technique = other.technique;
    technique.SetOwner(this);
    alphaReference = other.alphaReference;
    metaVariables = other.metaVariables;
    // The source's bindings point into the source's technique.
    ReleaseMetaVariableBindings();
    defines = other.defines;
    userProperties = other.userProperties;
    technique.ResetChoice();
    dirty = true;
    return *this;
}

Material::~Material() = default;

// Metadata that is not JSON is logged and treated as absent; an empty text is absent.
void Material::ReadUserProperties(const std::string& metadata)
{
    if (metadata.empty())
        return;
    nlohmann::json parsed = nlohmann::json::parse(metadata, nullptr, false);
    if (parsed.is_discarded())
    {
        g_Log.Error("material \"%s\" has metadata that is not valid JSON\n", name.c_str());
        return;
    }
    userProperties = std::move(parsed);
}

bool Material::HasTransparencyMaps() const
{
    const MaterialMaps& maps = technique.GetMaps();
    return maps.GetMap(kMapAlpha)->HasTextures() || maps.GetMap(kMapDiffuseAlpha)->HasTextures();
}

void Material::SetEffectNameTemplate(const std::string& pattern)
{
    technique.SetEffectNameTemplate(pattern);
    dirty = true;
}

Material::MetaVariable& Material::AccessMetaVariable(const std::string& variableName)
{
    MetaVariable& variable = metaVariables[variableName];
    variable.accessed = true;
    return variable;
}

void Material::SetMetaVariable(const std::string& variableName, int32_t value)
{
    MetaVariable& variable = metaVariables[variableName];
    const int32_t previous = variable.value;
    variable.value = value;
    if (!variable.accessed || previous == value)
        return;
    dirty = true;
    if (!variable.variable)
        variable.variable = std::make_shared<EffectVariable>();
}

void Material::BindTuning(TuningControl& tuning, const std::string& prefix, const void* owner)
{
    Technique* chosen = GetTechnique();
    if (chosen)
        chosen->BindMaterialTuningVariables(this, tuning, prefix, owner);
}

void Material::OnEffectUpdate(const std::weak_ptr<Effect>& effect)
{
    std::shared_ptr<Effect> changed = effect.lock();
    if (!changed)
        return;
    if (!technique.UsesEffect(changed->GetName()))
        return;
    dirty = true;
    ReleaseMetaVariableBindings();
}

// Values and flags stay; the next pass binds each variable to the technique it draws with.
void Material::ReleaseMetaVariableBindings()
{
    for (auto& entry : metaVariables)
        entry.second.variable.reset();
}

// ---- Preparation --------------------------------------------------------------------------

// Dirty is cleared whatever the outcome: a material without an effect stays without one until
// something marks it dirty again.
void Material::Prepare()
{
    technique.Prepare();
    UpdateDiffuseMixDefines();
    UpdateMetaEffect();
    if (!technique.IsValid())
        technique.ChooseTechnique();
    // A preparation copies the effect anew, with variables of its own: bindings to the
    // previous copy would no longer reach the technique that draws.
    ReleaseMetaVariableBindings();
    dirty = false;
}

int Material::BeginTechnique()
{
    if (dirty)
        Prepare();
    return technique.IsValid() ? technique.GetPassCount() : 0;
}

Technique* Material::GetTechnique()
{
    if (dirty)
        Prepare();
    return technique.IsValid() ? technique.GetChosenTechnique() : nullptr;
}

bool Material::ReadsTangents() const
{
    const Technique* chosen = technique.IsValid() ? technique.GetChosenTechnique() : nullptr;
    if (!chosen)
        return false;
    for (int i = 0; i < chosen->GetPassCount(); ++i)
        if (chosen->GetPass(i).UsesVertexElement(EffectPass::kElementTangent))
            return true;
    return false;
}

// User properties come from the pack's artists: a mode that is not a string or an index that is
// neither a number nor a boolean is logged and read as absent.
void Material::UpdateDiffuseMixDefines()
{
    if (userProperties.is_null())
        return;
    const bool hasMode = userProperties.is_object() && userProperties.contains("diffuseMixMode");
    if (!hasMode)
    {
        if (g_DiffuseMixByEffectSet)
            return;
        AccessMetaVariable("MatDiffMixType");
        AccessMetaVariable("MatDiffMixIndex");
        SetMetaVariable("MatDiffMixType", 1);
        SetMetaVariable("MatDiffMixIndex", 0);
        return;
    }
    if (g_DiffuseMixByEffectSet &&
        technique.GetEffect().GetName().find("MatDiffMix") == std::string::npos)
    {
        technique.SetEffectNameTemplate("MatDiffMix.*");
        technique.Prepare();
    }
    AccessMetaVariable("MatDiffMixType");
    AccessMetaVariable("MatDiffMixIndex");

    const nlohmann::json& mode = userProperties["diffuseMixMode"];
    int modeValue = 1;
    if (!mode.is_string())
    {
        g_Log.Error("diffuseMixMode of material %s is not a string; MULTIPLY is used.\n",
                    name.c_str());
    }
    else
    {
        const std::string text = mode.get<std::string>();
        modeValue = DiffuseMixMode(text);
        if (!modeValue)
        {
            g_Log.Error("Unknown color mix mode: %s in material %s.\n", text.c_str(), name.c_str());
            modeValue = 1;
        }
    }
    SetMetaVariable("MatDiffMixType", modeValue);

    int32_t index = 0;
    if (userProperties.contains("diffuseMixIndex"))
    {
        const nlohmann::json& value = userProperties["diffuseMixIndex"];
        if (value.is_boolean())
            index = value.get<bool>() ? 1 : 0;
        else if (value.is_number())
            index = ClampedIndex(value.get<double>());
        else
            g_Log.Error("diffuseMixIndex of material %s is neither a number nor a "
                        "boolean; 0 is used.\n",
                        name.c_str());
    }
    SetMetaVariable("MatDiffMixIndex", index);
}

const int32_t* Material::DefineTarget(const std::string& defineName, const Define& define) const
{
    if (define.watchedSlot >= 0)
        return technique.FindWatchedTexCoordIndex(define.watchedSlot);
    auto variable = metaVariables.find(defineName);
    return variable == metaVariables.end() ? nullptr : &variable->second.value;
}

CLuaMetaText::VariableMap Material::DefineValues() const
{
    CLuaMetaText::VariableMap values;
    for (const auto& entry : defines)
        values[entry.first] = DefineTarget(entry.first, entry.second);
    return values;
}

// Runs the Lua blocks until they read no name they were not given: every name read becomes a
// define, so the last run sees all of them.
void Material::EvaluateMetaText()
{
    Effect& effect = technique.GetEffect();
    effect.SetCompiled(false);
    EffectLua::SetOwnerName(effect.GetFileName());
    for (int run = 0;; ++run)
    {
        const std::set<std::string> names = effect.GetMetaText().Update(DefineValues());
        if (names.empty())
            return;
        if (run == kMaxMetaTextRuns)
        {
            g_Log.Error("the meta effect %s of material %s reads new variables on every "
                        "run; it is built with the ones read so far.\n",
                        effect.GetFileName().c_str(), name.c_str());
            return;
        }
        for (const std::string& variableName : names)
        {
            MetaVariable& variable = AccessMetaVariable(variableName);
            Define define;
            for (int slot = 0; slot < kMapSlotCount; ++slot)
            {
                if (!technique.GetMaps().IsPresent(slot) ||
                    variableName != std::string(MaterialMaps::GetSlotName(slot)) + "TexCoordIndex")
                    continue;
                define.watchedSlot = slot;
                technique.WatchTexCoordIndex(slot);
                break;
            }
            if (define.watchedSlot < 0 && variable.variable &&
                variable.variable->GetKind() == EffectVariable::Unset)
                variable.variable->SetDword(3);
            defines[variableName] = define;
        }
    }
}

void Material::UpdateMetaEffect()
{
    Effect& effect = technique.GetEffect();
    if (!effect.IsMetaEffect())
    {
        metaVariables.clear();
        return;
    }
    if (technique.TakeNewSelection())
    {
        defines.clear();
        for (auto& entry : metaVariables)
            entry.second.accessed = false;
    }
    if (!effect.GetMetaText().updated)
        EvaluateMetaText();
    if (effect.IsCompiled())
        return;
    EffectManager::MetaVariableValues values;
    for (const auto& entry : defines)
    {
        const int32_t* target = DefineTarget(entry.first, entry.second);
        if (target)
            values[entry.first] = *target;
    }
    EffectManager::Instance()->BuildMetaEffect(effect, values);
    technique.Invalidate();
}

// ---- Drawing --------------------------------------------------------------------------------

// Meta variables reach the technique's variable of the same name as integers.
void Material::BindMetaVariables()
{
    Technique* chosen = GetTechnique();
    for (auto& entry : metaVariables)
    {
        MetaVariable& variable = entry.second;
        if (!variable.variable && chosen)
            variable.variable = chosen->GetVariable(entry.first);
        if (variable.variable)
            variable.variable->SetDword(static_cast<DWORD>(variable.value));
    }
}

HRESULT Material::ApplyPass(IDirect3DDevice9* device, int pass)
{
    if (dirty)
        Prepare();
    if (!technique.IsValid() || !technique.GetChosenTechnique())
        return E_FAIL;
    if (device)
        device->SetMaterial(&colours);
    DeviceStateCache& cache = *DeviceStateCache::Instance();
    cache.SetRenderState(D3DRS_ALPHAREF, static_cast<DWORD>(alphaReference));
    cache.SetRenderState(D3DRS_CULLMODE, twoSided ? D3DCULL_NONE : D3DCULL_CCW);
    BindMetaVariables();
    technique.ApplyPass(pass);
    if (technique.TakeTexCoordChange())
    {
        // The meta effect was built for the old coordinate set: build it again.
        technique.GetEffect().GetMetaText().updated = false;
        dirty = true;
    }
    return S_OK;
}
