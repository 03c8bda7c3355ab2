// The Map family: one texture map of a material -- its frames, texture-coordinate source,
// address modes and animated texture transform -- in the kinds a material's eleven slots hold,
// with the slot table, the map ids of pack type names and the texture loader's process-wide
// settings (size modifier, mip levels per kind, format choice, the named cube textures).
#pragma once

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
class TextureMap;
class TextureImage;
} // namespace ScenePack

// Texture images of one pack by name.
typedef std::map<std::string, const ScenePack::TextureImage*> TextureImageTable;
// A scene's loaded textures by (key name, map type id); the scene releases them.
typedef std::map<std::pair<std::string, int>, IDirect3DBaseTexture9*> TextureCache;

// The map ids of the pack's type names; also the type ids the kinds report.
enum MapId
{
    kMapDiffuse = 0,
    kMapDiffuse2 = 1,
    kMapDiffuse3 = 2,
    kMapBump = 3,
    kMapEnvironment = 4,
    kMapAlpha = 5,
    kMapLight = 6,
    kMapDiffuseAlpha = 7,
    kMapEnvAlpha = 8,
    kMapProjection = 9,
    kMapSpecular = 10,
    kMapUnknown = 11
};

// Exact, case-sensitive; kMapUnknown for any other name.
int GetMapId(const std::string& typeName);

class Map;

enum class MapKind
{
    Diffuse,
    DiffuseAlpha,
    Alpha,
    Light,
    Environment,
    Projection
};

// One slot of a material: the name the effects see, the kind of its map and the pack type
// name that fills it (null: filled by code only).
struct MapSlotInfo
{
    const char* name;
    MapKind kind;
    const char* typeName;
};

constexpr int kMapSlotCount = 11;
extern const MapSlotInfo kMapSlots[kMapSlotCount];

// A new map of the slot's kind with its defaults; null outside 0..10.
std::unique_ptr<Map> MakeSlotMap(int slot);

// One frame to create: the size after the texture-size modifier, the image name, the frame's
// place in the map's list and the number of DXT mip levels to drop from the file.
struct TextureRequest
{
    UINT width = 0;
    UINT height = 0;
    std::string name;
    int32_t frameCount = 0;
    int32_t frameIndex = 0;
    int32_t mipSkip = 0;
};

// How many times the pack width was halved to reach the width: log2 of the integer quotient,
// rounded down; 0 when the size was not reduced or either width is 0.
int32_t ComputeMipSkip(int32_t packWidth, UINT width);

// The transform animation: rotation speed (radians a second), rotation centre, scroll speed
// (units a second) and scale.
struct MapTransformParameters
{
    float rotationSpeed = 0;
    float centreU = 0;
    float centreV = 0;
    float scrollU = 0;
    float scrollV = 0;
    float scaleU = 1;
    float scaleV = 1;
};

// What the last transform update computed.
struct MapTransformState
{
    float angle = 0;
    float centreU = 0;
    float centreV = 0;
    float offsetU = 0;
    float offsetV = 0;
    float scaleU = 1;
    float scaleV = 1;
};

// Checked against adapter 0 in its display format; refresh fetches the adapter and the display
// mode again first.
bool IsTextureFormatSupported(D3DFORMAT format, bool refresh);
// The first supported format for the display, or D3DFMT_UNKNOWN.
D3DFORMAT ChooseAlphaTextureFormat();
D3DFORMAT ChooseOpaqueTextureFormat();
// Every level's alpha from the brightness of its colour; with threshold, fully transparent
// below brightness 5 and opaque above.
void MakeAlphaFromColor(IDirect3DTexture9* texture, bool threshold);
// The source's colour into the destination, keeping the destination's alpha; true when every
// level was copied.
bool CopyTextureColour(IDirect3DTexture9* destination, IDirect3DTexture9* source);

// The process-wide named cube textures that environment maps share; each entry holds its own
// reference.
IDirect3DCubeTexture9* GetNamedCubeTexture(const std::string& name);
void RegisterNamedCubeTexture(const std::string& name, IDirect3DCubeTexture9* cube);
// Releases every entry (process clean-up and tests).
void ClearNamedCubeTextures();

class Map
{
public:
    // The application's graphics-quality hook: may shrink a texture before it is made.
    class CTextureSizeModifier
    {
    public:
        virtual ~CTextureSizeModifier() = default;
        virtual void ModifySize(const std::string& name, UINT& width, UINT& height) = 0;
    };

    static CTextureSizeModifier* s_pTextureSizeModifier;

    // Mip levels each kind of map asks for when it loads a texture (0: a full chain).
    enum MipKind
    {
        MIP_DIFFUSE,
        MIP_DIFFUSE_ALPHA,
        MIP_ALPHA,
        MIP_LIGHT,
        MIP_KIND_COUNT
    };
    static int s_MipLevels[MIP_KIND_COUNT];
    static void SetAllMipLevels(int levels);

    Map();
    Map(const Map&) = default;
    Map& operator=(const Map&) = default;
    virtual ~Map() = default;

    // Recomputes the texture matrix from the transform animation.
    virtual void Update();
    // Makes the texture of one frame from image bytes, in the format that suits the kind.
    virtual IDirect3DBaseTexture9* CreateTexture(IDirect3DDevice9* device, const void* bytes,
                                                 UINT length, const TextureRequest& request) = 0;
    virtual int GetTypeId() const = 0;
    virtual int GetFrameIndex();
    virtual void StartFrameAnimation(float rate);
    // The animation reaches frame 0 after that many seconds.
    virtual void SetFrameTime(float seconds);
    virtual void SetTransformAnimation(const MapTransformParameters& parameters, float start);
    virtual MapTransformParameters GetTransformAnimation() const { return transformParameters; }
    virtual MapTransformState GetTransformState() const { return transformState; }
    // Stores 44 bytes.
    virtual void SetSecondaryParameters(const void* block);
    virtual void AddTexture(IDirect3DBaseTexture9* texture);
    virtual DWORD GetTexCoordIndex() const { return texCoordIndex; }
    virtual DWORD GetTransformFlags() const;
    // The frame to sample now, or null.
    virtual IDirect3DBaseTexture9* GetTexture();

    // Reads a pack texture map: name, address modes, coordinate set, and one frame per image
    // name, each taken from the cache or made from the pack's image or a storage file. The key
    // prefix goes before every image name in the cache key.
    void LoadTexture(const ScenePack::TextureMap& textureMap, const TextureImageTable& images,
                     IDirect3DDevice9* device, TextureCache& cache,
                     const std::string& keyPrefix = std::string());
    // The common creation from image bytes, dropping DXT mip levels when the request asks.
    IDirect3DTexture9* LoadDdsTexture(IDirect3DDevice9* device, const void* bytes, UINT length,
                                      const TextureRequest& request, int mipLevels,
                                      D3DFORMAT format);
    // Copies the diffuse map's colours into this map's frames, frame by frame.
    void CombineTextures(const Map* diffuse);

    bool HasTextures() const { return !textures.empty(); }

    std::string name;
    uint16_t texCoordIndex = 0;
    std::vector<IDirect3DBaseTexture9*> textures;
    CLocalTimer frameClock;
    float frameRate = 0;
    // The pack's value as read; bit 1 on a diffuse map asks for the alpha map to be combined.
    uint16_t addressModes = 0;
    D3DTEXTUREADDRESS addressU = D3DTADDRESS_WRAP;
    D3DTEXTUREADDRESS addressV = D3DTADDRESS_WRAP;
    CLocalTimer transformClock;
    bool transformAnimated = false;
    bool secondarySet = false;
    MapTransformParameters transformParameters;
    uint32_t secondaryBlock[11] = {};
    MapTransformState transformState;
    float baseOffset[2] = {0, 0};
    float scaleFactor[2] = {1, 1};
    D3DXMATRIX textureMatrix;
    // True when the last frame loaded was made now, false when it came from the cache.
    bool loadedNow = false;
    // The map's effect variables must be written again.
    bool changed = false;
    float frameOffset = 0;
    int32_t fixedFrame = -1;

protected:
    // Environment kinds take a registered cube in place of loading their further names.
    virtual bool AdoptNamedCube(const std::string& /*key*/) { return false; }
};

class DiffuseMap : public Map
{
public:
    IDirect3DBaseTexture9* CreateTexture(IDirect3DDevice9* device, const void* bytes, UINT length,
                                         const TextureRequest& request) override;
    int GetTypeId() const override { return kMapDiffuse; }
    // The alpha the effects receive as the texture factor.
    virtual void SetAlpha(uint8_t value) { alpha = value; }
    virtual uint8_t GetAlpha() const { return alpha; }

    uint8_t alpha = 255;
};

class DiffuseAlphaMap : public DiffuseMap
{
public:
    IDirect3DBaseTexture9* CreateTexture(IDirect3DDevice9* device, const void* bytes, UINT length,
                                         const TextureRequest& request) override;
    int GetTypeId() const override { return kMapDiffuseAlpha; }
    using Map::LoadTexture;
    // With a diffuse map: loaded under the diffuse map's name as key prefix, and frames made
    // now get the diffuse colours copied in.
    void LoadTexture(const ScenePack::TextureMap& textureMap, const TextureImageTable& images,
                     IDirect3DDevice9* device, TextureCache& cache, const Map* diffuse);
};

class AlphaMap : public Map
{
public:
    explicit AlphaMap(int id = kMapAlpha) : typeId(id) {}
    IDirect3DBaseTexture9* CreateTexture(IDirect3DDevice9* device, const void* bytes, UINT length,
                                         const TextureRequest& request) override;
    int GetTypeId() const override { return typeId; }

    int32_t typeId;
};

class LightMap : public Map
{
public:
    IDirect3DBaseTexture9* CreateTexture(IDirect3DDevice9* device, const void* bytes, UINT length,
                                         const TextureRequest& request) override;
    int GetTypeId() const override { return kMapLight; }
};

// A cube environment map (from one DDS or six face images) with its first image as a 2-D
// sphere-map fallback.
class EnvironmentMap : public Map
{
public:
    EnvironmentMap() = default;
    EnvironmentMap(const EnvironmentMap& other);
    EnvironmentMap& operator=(const EnvironmentMap& other);
    ~EnvironmentMap() override;

    void Update() override;
    IDirect3DBaseTexture9* CreateTexture(IDirect3DDevice9* device, const void* bytes, UINT length,
                                         const TextureRequest& request) override;
    int GetTypeId() const override { return kMapEnvironment; }
    DWORD GetTexCoordIndex() const override;
    DWORD GetTransformFlags() const override;
    IDirect3DBaseTexture9* GetTexture() override;

    // Replaces the cube, taking a reference of its own.
    void SetCubeTexture(IDirect3DCubeTexture9* cube);

    IDirect3DCubeTexture9* cubeTexture = nullptr;
    // No further face is loaded: the cube is whole, or it could not be made.
    bool cubeComplete = false;

protected:
    bool AdoptNamedCube(const std::string& key) override;

private:
    IDirect3DBaseTexture9* CreateFaceTexture(IDirect3DDevice9* device, const void* bytes,
                                             UINT length, const TextureRequest& request);
    IDirect3DTexture9* CreatePicture(IDirect3DDevice9* device, const void* bytes, UINT length,
                                     const TextureRequest& request, D3DFORMAT format);
    bool CreateEmptyCube(IDirect3DDevice9* device, UINT edge, D3DFORMAT format);
    void LoadFace(const void* bytes, UINT length, int face);
};

class ProjectionMap : public DiffuseMap
{
public:
    int GetTypeId() const override { return kMapProjection; }

    float width = 1024.0f;
    float height = 768.0f;
};
