// Material: the fixed-function colours and states of a scene-pack material.
#include "Graphics/Material.h"

#include "Graphics/DeviceStateCache.h"
#include "Scene/Scene.pb.h"
#include "Utils/DXErrorName.h"
#include "Utils/Log.h"

namespace
{
D3DCOLORVALUE ColourOf(const ScenePack::Color& colour)
{
    return {colour.r(), colour.g(), colour.b(), colour.a()};
}

// Alpha and diffuse-alpha maps blend the part with what lies behind it.
bool IsTransparencyMap(const ScenePack::TextureMap& map)
{
    return (map.typename_() == "Alpha" || map.typename_() == "DiffuseAlpha") &&
           map.texture_size() > 0;
}
} // namespace

Material::Material()
{
    colours.Diffuse = {1, 1, 1, 1};
    colours.Ambient = {1, 1, 1, 1};
}

Material::Material(const ScenePack::Material& message, const TextureImageTable&, Scene*)
    : name(message.name())
{
    colours.Diffuse = ColourOf(message.diffuse());
    colours.Ambient = ColourOf(message.ambient());
    colours.Specular = ColourOf(message.specular());
    colours.Emissive = ColourOf(message.emissive());
    colours.Power = message.power();
    ReadUserProperties(message);
    alphaReference = message.has_alpharef() ? message.alpharef() : 0;
    twoSided = message.has_twosided() ? message.twosided() : 0;
    for (const ScenePack::TextureMap& map : message.texturemap())
        transparencyMaps = transparencyMaps || IsTransparencyMap(map);
}

// Metadata that is not JSON is logged and treated as absent; an empty text is absent.
void Material::ReadUserProperties(const ScenePack::Material& message)
{
    if (!message.has_metadata() || message.metadata().empty())
        return;
    nlohmann::json parsed = nlohmann::json::parse(message.metadata(), nullptr, false);
    if (parsed.is_discarded())
    {
        g_Log.Print("Error: material \"%s\" has metadata that is not valid JSON\n",
                    message.name().c_str());
        return;
    }
    userProperties = std::move(parsed);
}

Material::Material(const Material& source, const std::string& newName) : Material(source)
{
    name = newName;
    dirty = true;
}

int Material::BeginTechnique()
{
    dirty = false;
    return 1;
}

HRESULT Material::ApplyPass(IDirect3DDevice9* device, int)
{
    dirty = false;
    const HRESULT hr = device ? device->SetMaterial(&colours) : E_POINTER;
    if (FAILED(hr))
    {
        g_Log.Print("FAILED to set material \"%s\": %s\n", name.c_str(), DXErrorName(hr));
        return hr;
    }
    DeviceStateCache& cache = *DeviceStateCache::Instance();
    cache.SetRenderState(D3DRS_ALPHAREF, static_cast<DWORD>(alphaReference));
    cache.SetRenderState(D3DRS_CULLMODE, twoSided ? D3DCULL_NONE : D3DCULL_CCW);
    // The fixed-function pass samples no map: whatever an earlier draw left in stage 0 (the
    // loading screen's logo) must not tint the colours.
    device->SetTexture(0, nullptr);
    return S_OK;
}
