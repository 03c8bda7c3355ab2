// Material: how one mesh part is drawn -- the fixed-function colours, back-face culling, the
// alpha-test reference and the user properties of a scene-pack material. Until the effect
// system chooses techniques, a material draws in one fixed-function pass.
#pragma once

#include <d3d9.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>

namespace ScenePack
{
class Material;
class TextureImage;
} // namespace ScenePack
class Scene;

// Texture images of one pack by name; a later image of a name replaces the earlier one.
typedef std::map<std::string, const ScenePack::TextureImage*> TextureImageTable;

class Material
{
public:
    Material();
    Material(const ScenePack::Material& message, const TextureImageTable& images, Scene* scene);
    // A copy under another name; it prepares itself again on first use.
    Material(const Material& source, const std::string& newName);
    Material& operator=(const Material&) = default;
    virtual ~Material() = default;

    std::string GetName() const { return name; }

    // The number of passes to draw, or negative when nothing can be drawn.
    int BeginTechnique();
    // Sets the colours, the alpha reference and the culling of one pass.
    HRESULT ApplyPass(IDirect3DDevice9* device, int pass);
    // True when a pass needs the tangent stream; no fixed-function pass does.
    bool HasPassWithFlag() const { return false; }
    // True when the material carries an alpha or a diffuse-alpha map with a texture name: its
    // parts draw blended, after every opaque part.
    bool HasTransparencyMaps() const { return transparencyMaps; }

    D3DMATERIAL9 colours = {};
    std::string name;
    int32_t twoSided = 1;
    int32_t alphaReference = 0;
    bool dirty = true;
    nlohmann::json userProperties;
    bool transparencyMaps = false;

protected:
    Material(const Material&) = default;

private:
    void ReadUserProperties(const ScenePack::Material& message);
};
