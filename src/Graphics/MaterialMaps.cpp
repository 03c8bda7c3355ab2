// MaterialMaps: the slots by index and the maps read from a pack material, with the alpha map
// combined into the diffuse map when the diffuse map asks for it.
#include "Graphics/MaterialMaps.h"

#include "ScenePack/Scene.pb.h"
#include "Utils/Log.h"

namespace
{
// Deleter of the cache a material owns itself: gives back one reference per entry, skipping null
// ones, before the table goes.
void ReleaseTextures(TextureCache* cache)
{
    for (auto& entry : *cache)
        if (entry.second)
            entry.second->Release();
    delete cache;
}
} // namespace

Map* MaterialMaps::GetMap(int slot)
{
    // Forwards to the const overload so the slot switch exists once; the cast only removes the
    // constness added on this line, since the object here is not const.
    return const_cast<Map*>(static_cast<const MaterialMaps*>(this)->GetMap(slot));
}

const Map* MaterialMaps::GetMap(int slot) const
{
    switch (slot)
    {
    case kMapDiffuse:
        return &m_DiffuseMap;
    case kMapDiffuse2:
        return &m_Diffuse2Map;
    case kMapDiffuse3:
        return &m_Diffuse3Map;
    case kMapBump:
        return &m_BumpMap;
    case kMapEnvironment:
        return &m_EnvironmentMap;
    case kMapAlpha:
        return &m_AlphaMap;
    case kMapLight:
        return &m_LightMap;
    case kMapDiffuseAlpha:
        return &m_DiffuseAlphaMap;
    case kMapEnvAlpha:
        return &m_EnvironmentAlphaMap;
    case kMapProjection:
        return &m_ProjectionMap;
    case kMapSpecular:
        return &m_SpecularMap;
    }
    return nullptr;
}

std::vector<std::string> MaterialMaps::GetPresentSlotNames() const
{
    std::vector<std::string> names;
    // Goes by the presence flags, not by the maps' contents. MaterialTechnique selects the effect
    // by these names, so a changed flag takes effect at its next Prepare.
    for (int slot = 0; slot < kMapSlotCount; ++slot)
        if (m_Present[slot])
            names.push_back(GetSlotName(slot));
    return names;
}

IDirect3DCubeTexture9* MaterialMaps::GetCubeTexture(int slot) const
{
    // Does not consult the presence flag; the cube may be null for these two slots as well.
    if (slot == kMapEnvironment)
        return m_EnvironmentMap.cubeTexture;
    if (slot == kMapSpecular)
        return m_SpecularMap.cubeTexture;
    return nullptr;
}

// Starts from the diffuse-alpha map as the fallback. After an alpha map was combined into the
// diffuse one, the diffuse slot is no longer present, so the alpha comes from the combined map
// unless a projection map is present.
uint8_t MaterialMaps::GetTextureFactorAlpha() const
{
    const DiffuseMap* diffuse = &m_DiffuseAlphaMap;
    if (m_Present[kMapDiffuse])
        diffuse = &m_DiffuseMap;
    else if (m_Present[kMapProjection])
        diffuse = &m_ProjectionMap;
    return diffuse->GetAlpha();
}

// The slot must be a valid one: GetMap gives null for others and the result is used unchecked.
bool MaterialMaps::HasSomethingToSample(int slot) const
{
    if (GetMap(slot)->HasTextures())
        return true;
    // A cube texture alone is enough to make the environment slot present.
    return slot == kMapEnvironment && m_EnvironmentMap.cubeTexture;
}

void MaterialMaps::LoadSlot(int slot, const ScenePack::TextureMap& textureMap,
                            const TextureImageTable& images, IDirect3DDevice9* device,
                            TextureCache& cache, const Map* combineWith)
{
    // Only the diffuse-alpha map takes a second map to combine with, so it is called by its
    // member; for other slots combineWith is ignored.
    if (slot == kMapDiffuseAlpha)
        m_DiffuseAlphaMap.LoadTexture(textureMap, images, device, cache, combineWith);
    else
        GetMap(slot)->LoadTexture(textureMap, images, device, cache);
    // Worked out anew after each load, so a map that ended up with no texture stays out of the
    // effect selection.
    m_Present[slot] = HasSomethingToSample(slot);
}

void MaterialMaps::Load(const ScenePack::Material& message, const TextureImageTable& images,
                        IDirect3DDevice9* device, TextureCache* textures,
                        const std::string& ownerName)
{
    // Created once and reused by later loads without a shared cache; a cache passed in takes
    // precedence over it.
    if (!textures && !m_pOwnTextures)
        m_pOwnTextures.reset(new TextureCache(), ReleaseTextures);
    TextureCache& cache = textures ? *textures : *m_pOwnTextures;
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
            LoadSlot(id, textureMap, images, device, cache, nullptr);
            break;
        // Depends on the message's order: the diffuse map must have been loaded before the alpha
        // map to be combined. Address modes of 3 combine (3 & 2 is 2), while 1 leaves the alpha
        // map in its own slot.
        case kMapAlpha:
            // Bit 1 of the diffuse map's address modes asks for one texture with alpha.
            if (m_Present[kMapDiffuse] && (m_DiffuseMap.addressModes & 2))
            {
                LoadSlot(kMapDiffuseAlpha, textureMap, images, device, cache, &m_DiffuseMap);
                // Only the flag is dropped, so the effect is chosen for the one combined slot; the
                // diffuse map's own contents stay.
                m_Present[kMapDiffuse] = false;
            }
            else
            {
                LoadSlot(kMapAlpha, textureMap, images, device, cache, nullptr);
            }
            break;
        case kMapDiffuseAlpha:
            LoadSlot(kMapDiffuseAlpha, textureMap, images, device, cache, nullptr);
            break;
        default:
            // Logging does not end the loop, so the remaining maps still load.
            g_Log.Critical("material %s, unknown map id %s\n", ownerName.c_str(),
                           textureMap.typename_().c_str());
            break;
        }
    }
}
