// MaterialMaps: the eleven map slots of a material -- one map of the slot's kind each and
// whether it has something to sample -- and the loading of a pack material's maps into them.
#pragma once

#include "Graphics/Map.h"

#include <d3d9.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ScenePack
{
class Material;
}

class MaterialMaps
{
public:
    // Looked up by slot, so that a copy's slots are always its own maps; null outside 0..10.
    Map* GetMap(int slot);
    const Map* GetMap(int slot) const;
    // The name the effects see the slot by.
    static const char* GetSlotName(int slot) { return kMapSlots[slot].name; }
    bool IsPresent(int slot) const { return m_Present[slot]; }
    void SetPresent(int slot, bool present) { m_Present[slot] = present; }
    // The names of the present slots, in slot order.
    std::vector<std::string> GetPresentSlotNames() const;
    // The cube of an environment-kind slot (Environment, Specular); null for the others.
    IDirect3DCubeTexture9* GetCubeTexture(int slot) const;
    // The alpha the effects receive as the texture factor: the diffuse map's when present,
    // else the projection map's when present, else the diffuse-alpha map's.
    uint8_t GetTextureFactorAlpha() const;

    // Loads on the device into the shared cache, or into these maps' own cache when there is
    // none; unknown map types are logged under the owner's name.
    void Load(const ScenePack::Material& message, const TextureImageTable& images,
              IDirect3DDevice9* device, TextureCache* textures, const std::string& ownerName);

private:
    void LoadSlot(int slot, const ScenePack::TextureMap& textureMap,
                  const TextureImageTable& images, IDirect3DDevice9* device, TextureCache& cache,
                  const Map* combineWith);
    bool HasSomethingToSample(int slot) const;

    DiffuseMap m_DiffuseMap;
    DiffuseMap m_Diffuse2Map;
    DiffuseMap m_Diffuse3Map;
    DiffuseMap m_BumpMap;
    EnvironmentMap m_EnvironmentMap;
    AlphaMap m_AlphaMap;
    LightMap m_LightMap;
    DiffuseAlphaMap m_DiffuseAlphaMap;
    AlphaMap m_EnvironmentAlphaMap;
    ProjectionMap m_ProjectionMap;
    EnvironmentMap m_SpecularMap;
    bool m_Present[kMapSlotCount] = {};
    // Textures of a material made without a scene; released with the last copy that uses them.
    std::shared_ptr<TextureCache> m_pOwnTextures;
};
