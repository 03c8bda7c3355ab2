// The texture loader: a damaged DDS, PNG or JPEG file as a pack image, loaded as a diffuse map
// (and a reduced one for DDS), a diffuse map with alpha combined from it and an environment map,
// with the cache and the named cubes emptied after every input.
#include "FuzzReaderFiles.h"

#include "Graphics/Map.h"
#include "ScenePack/Scene.pb.h"

#include <cstring>
#include <initializer_list>

namespace
{
// The extension that the image's own bytes call for: it picks the loader's format rules.
std::string ExtensionOf(const std::vector<uint8_t>& input)
{
    const auto startsWith = [&input](const char* magic, size_t length)
    { return input.size() >= length && std::memcmp(input.data(), magic, length) == 0; };
    if (startsWith("DDS ", 4))
        return ".dds";
    if (startsWith("\x89PNG", 4))
        return ".png";
    if (startsWith("\xFF\xD8", 2))
        return ".jpg";
    return ".tga";
}

ScenePack::TextureMap PackMap(const std::string& name, int frames, int size)
{
    ScenePack::TextureMap map;
    map.set_typename_("Fuzz");
    map.set_width(size);
    map.set_height(size);
    for (int i = 0; i < frames; ++i)
        map.add_texture(name);
    return map;
}

// The graphics-quality hook at its lowest setting: every texture at a quarter of its size.
class QuarterSize : public Map::CTextureSizeModifier
{
public:
    void ModifySize(const std::string&, UINT& width, UINT& height) override
    {
        width >>= 2;
        height >>= 2;
    }
};

void LoadTextureFile(Fuzz::FuzzContext& context, const std::vector<uint8_t>& input)
{
    IDirect3DDevice9* device = context.Device();
    if (!device)
        return;
    const std::string extension = ExtensionOf(input);
    const std::string name = "Fuzz" + extension;
    ScenePack::TextureImage image;
    image.set_name(name);
    image.set_data(input.data(), input.size());
    const TextureImageTable images = {{name, &image}};
    TextureCache cache;

    DiffuseMap diffuse;
    diffuse.LoadTexture(PackMap(name, 1, 0), images, device, cache);
    // Only a DXT image has its first levels cut when it is made smaller.
    if (extension == ".dds")
    {
        QuarterSize quarter;
        Map::s_pTextureSizeModifier = &quarter;
        DiffuseMap reduced;
        reduced.LoadTexture(PackMap(name, 1, 1024), images, device, cache, "reduced/");
        Map::s_pTextureSizeModifier = nullptr;
    }
    DiffuseAlphaMap alpha;
    alpha.addressModes = 1;
    alpha.LoadTexture(PackMap(name, 1, 0), images, device, cache, &diffuse);
    // A DDS is read as a whole cube; another image as the sphere-map picture and a face.
    EnvironmentMap environment;
    environment.LoadTexture(PackMap(name, 1, 64), images, device, cache);

    for (auto& entry : cache)
        if (entry.second)
            entry.second->Release();
    ClearNamedCubeTextures();
}
} // namespace

static const bool registered = Fuzz::RegisterTarget(
    {"textures",
     {"resources/scenes/Bricks.dds", "resources/scenes/Fence.dds", "resources/scenes/Sky.dds",
      "resources/scenes/BricksNormal.png", "resources/scenes/Checker.png",
      "resources/scenes/LightMap.png", "resources/scenes/Pane.png", "resources/Logo.jpg"},
     "",
     Fuzz::InputKind::Binary,
     LoadTextureFile});
