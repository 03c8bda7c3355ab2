// MaterialTechnique: the map slots read from a pack, the effect chosen for the present maps and
// the effect name template, the ambient effect of OmniPass techniques, and the pass scheme that
// draws an ambient pass and then the light passes once for every enabled light.
#include "Graphics/MaterialTechnique.h"

#include "Graphics/DeviceStateCache.h"
#include "Graphics/EffectManager.h"
#include "Graphics/Material.h"
#include "ScenePack/Scene.pb.h"
#include "Utils/Log.h"

namespace
{
void ReleaseTextures(TextureCache* cache)
{
    for (auto& entry : *cache)
        if (entry.second)
            entry.second->Release();
    delete cache;
}

void LogMissingEffect(const char* what, const std::string& owner, const std::string& pattern,
                      const std::vector<std::string>& names)
{
    g_Log.Print("%s: FAILED to find suitable %s\"%s\" with maps:", owner.c_str(), what,
                pattern.c_str());
    for (const std::string& name : names)
        g_Log.Print(" %s", name.c_str());
    g_Log.Print("\n");
}
} // namespace

MaterialTechnique::MaterialTechnique(Material* owner) : owner(owner)
{
    BuildSlotTable();
}

MaterialTechnique::MaterialTechnique(const MaterialTechnique& other) : MaterialTechnique(nullptr)
{
    *this = other;
}

MaterialTechnique& MaterialTechnique::operator=(const MaterialTechnique& other)
{
    if (this == &other)
        return *this;
    metaEffect = other.metaEffect;
    effectFound = other.effectFound;
    newSelection = other.newSelection;
    effectNameTemplate = other.effectNameTemplate;
    chosenTechnique = other.chosenTechnique;
    device = other.device;
    stateCache = other.stateCache;
    owner = other.owner;
    clock = other.clock;
    diffuseMap = other.diffuseMap;
    diffuse2Map = other.diffuse2Map;
    diffuse3Map = other.diffuse3Map;
    alphaMap = other.alphaMap;
    lightMap = other.lightMap;
    environmentMap = other.environmentMap;
    diffuseAlphaMap = other.diffuseAlphaMap;
    environmentAlphaMap = other.environmentAlphaMap;
    projectionMap = other.projectionMap;
    bumpMap = other.bumpMap;
    specularMap = other.specularMap;
    slots = other.slots;
    BuildSlotTable();
    mapBindings = other.mapBindings;
    objectBindings = other.objectBindings;
    objectVariableIds = other.objectVariableIds;
    omniPass = other.omniPass;
    ambientMetaEffect = other.ambientMetaEffect;
    ambientEffectName = other.ambientEffectName;
    ambientTechnique = other.ambientTechnique;
    for (int i = 0; i < kLightVariableCount; ++i)
        lightVariables[i] = other.lightVariables[i];
    for (int i = 0; i < kAmbientBindingCount; ++i)
        ambientBindings[i] = other.ambientBindings[i];
    ambientTextureFactor = other.ambientTextureFactor;
    ambientEffectNameTemplate = other.ambientEffectNameTemplate;
    // The copy's variables are written from lists of its own at its next pass.
    lightArrays.clear();
    passCount = other.passCount;
    valid = other.valid;
    texCoordChanged = other.texCoordChanged;
    texCoordWatch = other.texCoordWatch;
    ownTextures = other.ownTextures;
    return *this;
}

void MaterialTechnique::BuildSlotTable()
{
    Map* const maps[kMapSlotCount] = {&diffuseMap,    &diffuse2Map,     &diffuse3Map,
                                      &bumpMap,       &environmentMap,  &alphaMap,
                                      &lightMap,      &diffuseAlphaMap, &environmentAlphaMap,
                                      &projectionMap, &specularMap};
    slots.resize(kMapSlotCount);
    for (int i = 0; i < kMapSlotCount; ++i)
    {
        slots[i].name = kMapSlots[i].name;
        slots[i].map = maps[i];
    }
}

std::vector<std::string> MaterialTechnique::GetPresentSlotNames() const
{
    std::vector<std::string> names;
    for (const MapSlotRecord& slot : slots)
        if (slot.present)
            names.push_back(slot.name);
    return names;
}

Technique* MaterialTechnique::GetChosenTechnique()
{
    std::vector<Technique>& techniques = metaEffect.GetTechniques();
    if (chosenTechnique < 0 || chosenTechnique >= static_cast<int>(techniques.size()))
        return nullptr;
    return &techniques[chosenTechnique];
}

const Technique* MaterialTechnique::GetChosenTechnique() const
{
    return const_cast<MaterialTechnique*>(this)->GetChosenTechnique();
}

// ---- Maps from the pack ---------------------------------------------------------------------

bool MaterialTechnique::HasSomethingToSample(int slot) const
{
    if (slots[slot].map->HasTextures())
        return true;
    return slot == kMapEnvironment && environmentMap.cubeTexture;
}

void MaterialTechnique::LoadSlot(int slot, const ScenePack::TextureMap& textureMap,
                                 const TextureImageTable& images, IDirect3DDevice9* loadDevice,
                                 TextureCache& cache, const Map* combineWith)
{
    if (slot == kMapDiffuseAlpha)
        diffuseAlphaMap.LoadTexture(textureMap, images, loadDevice, cache, combineWith);
    else
        slots[slot].map->LoadTexture(textureMap, images, loadDevice, cache);
    slots[slot].present = HasSomethingToSample(slot);
}

void MaterialTechnique::LoadMaps(const ScenePack::Material& message,
                                 const TextureImageTable& images, IDirect3DDevice9* loadDevice,
                                 TextureCache* textures)
{
    if (!textures && !ownTextures)
        ownTextures.reset(new TextureCache(), ReleaseTextures);
    TextureCache& cache = textures ? *textures : *ownTextures;
    const std::string ownerName = owner ? owner->GetName() : message.name();
    for (const ScenePack::TextureMap& textureMap : message.texturemap())
    {
        const int id = GetMapId(textureMap.typename_());
        switch (id)
        {
        case kMapDiffuse:
        case kMapDiffuse2:
        case kMapDiffuse3:
        case kMapBump:
        case kMapEnvironment:
        case kMapLight:
        case kMapEnvAlpha:
            LoadSlot(id, textureMap, images, loadDevice, cache, nullptr);
            break;
        case kMapAlpha:
            // Bit 1 of the diffuse map's address modes asks for one texture with alpha.
            if (slots[kMapDiffuse].present && (diffuseMap.addressModes & 2))
            {
                LoadSlot(kMapDiffuseAlpha, textureMap, images, loadDevice, cache, &diffuseMap);
                slots[kMapDiffuse].present = false;
            }
            else
            {
                LoadSlot(kMapAlpha, textureMap, images, loadDevice, cache, nullptr);
            }
            break;
        case kMapDiffuseAlpha:
            LoadSlot(kMapDiffuseAlpha, textureMap, images, loadDevice, cache, nullptr);
            break;
        default:
            g_Log.Print("ERROR: material %s, unknown map id %s\n", ownerName.c_str(),
                        textureMap.typename_().c_str());
            break;
        }
    }
}

// ---- Effect selection -----------------------------------------------------------------------

void MaterialTechnique::Prepare()
{
    if (!stateCache)
        stateCache = DeviceStateCache::Instance();
    if (!device)
        device = stateCache->GetDevice();
    SelectEffect();
}

// A failed selection keeps the effect an earlier one found.
void MaterialTechnique::SelectEffect()
{
    omniPass = false;
    const std::vector<std::string> names = GetPresentSlotNames();
    Effect* found = EffectManager::Instance()->FindEffect(names, effectNameTemplate);
    if (found)
    {
        effectFound = true;
        newSelection = true;
        metaEffect = *found;
        if (metaEffect.IsMetaEffect())
        {
            CLuaMetaText& text = metaEffect.GetMetaText();
            text.SplitBlocks();
            text.outputText.clear();
            text.updated = false;
        }
    }
    else
    {
        LogMissingEffect("effect ", owner ? owner->GetName() : std::string(), effectNameTemplate,
                         names);
    }
    valid = false;
}

void MaterialTechnique::SelectAmbientEffect()
{
    std::vector<std::string> names;
    if (slots[kMapDiffuse].present || slots[kMapDiffuseAlpha].present)
        names.push_back("Diffuse");
    if (slots[kMapLight].present)
        names.push_back("Light");
    if (slots[kMapEnvironment].present)
    {
        names.push_back("Environment");
        if (slots[kMapBump].present)
            names.push_back("Bump");
        if (slots[kMapEnvAlpha].present)
            names.push_back("EnvironmentAlpha");
    }
    Effect* found = EffectManager::Instance()->FindEffect(names, ambientEffectNameTemplate);
    if (!found)
    {
        LogMissingEffect("ambient effect ", owner ? owner->GetName() : std::string(),
                         ambientEffectNameTemplate, names);
        return;
    }
    ambientMetaEffect = found;
    ambientEffectName = found->GetName();
    if (found->IsMetaEffect())
    {
        CLuaMetaText& text = found->GetMetaText();
        text.outputText.clear();
        text.updated = false;
        const int32_t bump = static_cast<int32_t>(bumpMap.GetTexCoordIndex());
        const int32_t light = static_cast<int32_t>(lightMap.GetTexCoordIndex());
        const int32_t alpha = static_cast<int32_t>(environmentAlphaMap.GetTexCoordIndex());
        const CLuaMetaText::VariableMap defines = {{"BumpTexCoordIndex", &bump},
                                                   {"LightTexCoordIndex", &light},
                                                   {"EnvironmentAlphaTexCoordIndex", &alpha}};
        text.Update(defines);
        found->SetCompiled(false);
        EffectManager::Instance()->BuildMetaEffect(*found,
                                                   {{"BumpTexCoordIndex", bump},
                                                    {"LightTexCoordIndex", light},
                                                    {"EnvironmentAlphaTexCoordIndex", alpha}});
    }
    Technique* first = found->GetTechniques().empty() ? nullptr : &found->GetTechniques()[0];
    if (first)
        ambientTechnique = *first;
    else
        ambientTechnique.Clear();
    BindAmbientVariables();
}

// ---- Passes ---------------------------------------------------------------------------------

int MaterialTechnique::GetPassCount()
{
    const Technique* chosen = GetChosenTechnique();
    if (!chosen)
        passCount = 1;
    else if (!omniPass)
        passCount = chosen->GetPassCount();
    else
        passCount = chosen->GetPassCount() * DeviceStateCache::Instance()->GetEnabledLightCount() +
                    ambientTechnique.GetPassCount();
    return passCount;
}

int MaterialTechnique::GetLightForPass(int pass) const
{
    const Technique* chosen = GetChosenTechnique();
    if (!chosen || chosen->GetPassCount() == 0)
        return -1;
    const int n = (pass - ambientTechnique.GetPassCount()) / chosen->GetPassCount();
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

void MaterialTechnique::ApplyPass(int pass)
{
    Technique* chosen = GetChosenTechnique();
    if (!chosen)
        return;
    const int ambientPasses = ambientTechnique.GetPassCount();
    int p = pass;
    if (omniPass && pass >= ambientPasses)
        p = (pass - ambientPasses) % chosen->GetPassCount();
    for (auto& watched : texCoordWatch)
    {
        const int32_t now = static_cast<int32_t>(slots[watched.first].map->GetTexCoordIndex());
        if (now != watched.second)
            texCoordChanged = true;
        watched.second = now;
    }
    ApplyMapVariables(GetLightForPass(pass));
    if (omniPass)
        owner->SetupAdvancedLighting(pass);
    else
        chosen->ApplyPass(p);
}
