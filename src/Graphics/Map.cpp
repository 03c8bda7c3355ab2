// The Map family's own behaviour: defaults, the slot table and map ids, frame animation, the
// animated texture transform and the environment map's camera-space matrices. Texture creation
// lives in TextureLoading.cpp.
#include "Graphics/Map.h"

#include "Graphics/DeviceStateCache.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Builds maps from slot numbers and turns two clocks into what a map shows: frameClock selects the
// current texture, transformClock drives the matrix that Update rebuilds. Writers of the matrix or
// the texture list set changed, while the getters leave it alone. An environment map overrides the
// matrix, flags and texture choice according to whether it has a cube. It counts its own reference
// on that cube, whereas the texture list holds bare pointers.
Map::CTextureSizeModifier* Map::s_pTextureSizeModifier = nullptr;
int Map::s_MipLevels[Map::MIP_KIND_COUNT] = {1, 1, 1, 1};

void Map::SetAllMipLevels(int levels)
{
    for (int& l : s_MipLevels)
        l = levels;
}

// Rows stand in MapId order, so a map id also serves as the slot index: kMapEnvAlpha, 8, is the
// EnvironmentAlpha row.
const MapSlotInfo kMapSlots[kMapSlotCount] = {
    {"Diffuse", MapKind::Diffuse, "Diffuse"},
    {"Diffuse2", MapKind::Diffuse, "Diffuse2"},
    {"Diffuse3", MapKind::Diffuse, "Diffuse3"},
    {"Bump", MapKind::Diffuse, "Bump"},
    {"Environment", MapKind::Environment, "Environment"},
    {"Alpha", MapKind::Alpha, "Alpha"},
    {"Light", MapKind::Light, "Light"},
    // Looks to the effects exactly like a plain diffuse map.
    {"Diffuse", MapKind::DiffuseAlpha, "DiffuseAlpha"},
    {"EnvironmentAlpha", MapKind::Alpha, "EnvAlpha"},
    {"Projection", MapKind::Projection, nullptr},
    {"Specular", MapKind::Environment, nullptr},
};

int GetMapId(const std::string& typeName)
{
    // The position found is the id returned, so the order must follow MapId. Projection and
    // Specular are matched here although their typeName in kMapSlots is null.
    static const char* const kNames[kMapUnknown] = {
        "Diffuse", "Diffuse2",     "Diffuse3", "Bump",       "Environment", "Alpha",
        "Light",   "DiffuseAlpha", "EnvAlpha", "Projection", "Specular"};
    for (int id = 0; id < kMapUnknown; ++id)
    {
        if (typeName == kNames[id])
            return id;
    }
    return kMapUnknown;
}

std::unique_ptr<Map> MakeSlotMap(int slot)
{
    if (slot < 0 || slot >= kMapSlotCount)
        return nullptr;
    switch (kMapSlots[slot].kind)
    {
    case MapKind::Diffuse:
        return std::make_unique<DiffuseMap>();
    case MapKind::DiffuseAlpha:
        return std::make_unique<DiffuseAlphaMap>();
    case MapKind::Alpha:
        // Slots 5 and 8 both get this id, so the map of the EnvironmentAlpha slot reports
        // kMapAlpha, not kMapEnvAlpha.
        return std::make_unique<AlphaMap>(kMapAlpha);
    case MapKind::Light:
        return std::make_unique<LightMap>();
    case MapKind::Environment:
        return std::make_unique<EnvironmentMap>();
    case MapKind::Projection:
        return std::make_unique<ProjectionMap>();
    }
    return nullptr;
}

int32_t ComputeMipSkip(int32_t packWidth, UINT width)
{
    if (packWidth <= 0 || width == 0)
        return 0;
    // Integer halvings, so that a quotient of exactly 2 or 4 can never round down to one less.
    UINT quotient = static_cast<UINT>(packWidth) / width;
    int32_t skip = 0;
    // 1024 over 256 gives 4, then 2, then 1: skip 2. 1024 over 300 gives 3, then 1: skip 1. A
    // width above the pack's gives 0 and no halving.
    while (quotient > 1)
    {
        quotient >>= 1;
        ++skip;
    }
    return skip;
}

Map::Map()
{
    D3DXMatrixIdentity(&textureMatrix);
    // Six draws of the C runtime sequence, in this order, so that seeded runs repeat exactly.
    static const int kRandomOrder[6] = {4, 7, 5, 8, 6, 9};
    for (int index : kRandomOrder)
    {
        const float value = static_cast<float>(std::rand()) * 0.03051851f;
        // The block is an array of integers, so the float's bits are copied in unconverted.
        std::memcpy(&secondaryBlock[index], &value, sizeof(value));
    }
}

void Map::Update()
{
    if (textures.empty() || !transformAnimated)
        return;
    const float t = static_cast<float>(transformClock.GetTime());
    const MapTransformParameters& p = transformParameters;
    transformState.angle = t * p.rotationSpeed;
    transformState.centreU = p.centreU;
    transformState.centreV = p.centreV;
    transformState.offsetU = t * p.scrollU;
    transformState.offsetV = t * p.scrollV;
    transformState.scaleU = p.scaleU;
    transformState.scaleV = p.scaleV;

    const D3DXVECTOR3 scaling(scaleFactor[0] * p.scaleU, scaleFactor[1] * p.scaleV, 0);
    const D3DXVECTOR3 centre(p.centreU, p.centreV, 0);
    // A quaternion holds half the angle: a turn of pi/2 gives z and w of about 0.707 each.
    const float half = transformState.angle * 0.5f;
    const D3DXQUATERNION rotation(0, 0, std::sin(half), std::cos(half));
    const D3DXVECTOR3 translation(baseOffset[0] + transformState.offsetU,
                                  baseOffset[1] + transformState.offsetV, 0);
    // With both scaling arguments null, scaling is about the origin; only the rotation uses the
    // centre.
    D3DXMatrixTransformation(&textureMatrix, nullptr, nullptr, &scaling, &centre, &rotation,
                             &translation);
    // Two-component coordinates are transformed as (u, v, 1): the third row must translate.
    textureMatrix._31 = textureMatrix._41;
    textureMatrix._32 = textureMatrix._42;
    changed = true;
}

int Map::GetFrameIndex()
{
    if (fixedFrame >= 0)
        return fixedFrame;
    // The empty test also keeps the modulo below from dividing by zero.
    if (!(frameRate > 0) || textures.empty())
        return 0;
    // At 10 frames a second with 3 textures, 0.75 s gives 7.5, cut to 7, and 7 % 3 is frame 1. A
    // negative clock can give a negative index, which GetTexture answers with null.
    const double position = frameOffset + frameClock.GetTime() * frameRate;
    const int64_t frame = static_cast<int64_t>(position);
    return static_cast<int>(frame % static_cast<int64_t>(textures.size()));
}

void Map::StartFrameAnimation(float rate)
{
    frameOffset = 0;
    frameClock.SetTime(0);
    frameRate = rate;
}

void Map::SetFrameTime(float seconds)
{
    // Must follow StartFrameAnimation, which sets the clock back to 0 and would undo the delay.
    frameClock.SetTime(-seconds);
}

void Map::SetTransformAnimation(const MapTransformParameters& parameters, float start)
{
    transformAnimated = true;
    transformClock.SetTime(start);
    transformParameters = parameters;
    // State and matrix return to their defaults here; the start time shows in them only after the
    // next Update.
    transformState = MapTransformState();
    D3DXMatrixIdentity(&textureMatrix);
    changed = true;
}

void Map::SetSecondaryParameters(const void* block)
{
    secondarySet = true;
    // Replaces all eleven words, including the random ones from the constructor, so the caller's
    // block must have 44 readable bytes.
    std::memcpy(secondaryBlock, block, sizeof(secondaryBlock));
}

void Map::AddTexture(IDirect3DBaseTexture9* texture)
{
    // No reference is taken, so the texture must outlive its place in this list and in copies of
    // the map.
    textures.push_back(texture);
    changed = true;
}

DWORD Map::GetTransformFlags() const
{
    if (textures.empty() || !transformAnimated)
        return D3DTTFF_DISABLE;
    return D3DTTFF_COUNT2;
}

IDirect3DBaseTexture9* Map::GetTexture()
{
    const int index = GetFrameIndex();
    // fixedFrame is returned unchecked by GetFrameIndex, so the upper bound matters as well as the
    // lower.
    if (index < 0 || index >= static_cast<int>(textures.size()))
        return nullptr;
    return textures[index];
}

EnvironmentMap::EnvironmentMap(const EnvironmentMap& other)
    : Map(other), cubeTexture(other.cubeTexture), cubeComplete(other.cubeComplete)
{
    // The copied pointer needs its own count because each map's destructor releases its cube.
    if (cubeTexture)
        cubeTexture->AddRef();
}

EnvironmentMap& EnvironmentMap::operator=(const EnvironmentMap& other)
{
    if (this == &other)
        return *this;
    Map::operator=(other);
    SetCubeTexture(other.cubeTexture);
    cubeComplete = other.cubeComplete;
    return *this;
}

EnvironmentMap::~EnvironmentMap()
{
    SetCubeTexture(nullptr);
}

void EnvironmentMap::SetCubeTexture(IDirect3DCubeTexture9* cube)
{
    if (cube == cubeTexture)
        return;
    // The new cube is counted before the old one is released, so it cannot be lost if only the old
    // one kept it alive.
    if (cube)
        cube->AddRef();
    if (cubeTexture)
        cubeTexture->Release();
    cubeTexture = cube;
}

bool EnvironmentMap::AdoptNamedCube(const std::string& key)
{
    IDirect3DCubeTexture9* cube = GetNamedCubeTexture(key);
    // On a miss the present cube and cubeComplete stay as they were.
    if (!cube)
        return false;
    SetCubeTexture(cube);
    cubeComplete = true;
    return true;
}

void EnvironmentMap::Update()
{
    Map::Update();
    // Without a cube, x and y from -1..1 become u and v from 0..1 with v flipped: a normal with x
    // 0 and y 1 lands at u 0.5, v 0.
    if (!cubeTexture)
    {
        // Camera-space normals onto a 2-D environment picture.
        textureMatrix = D3DXMATRIX(0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1);
        changed = true;
        return;
    }
    // Built once; together the two steps swap y and z, so (1, 2, 3) becomes (1, 3, 2) but for
    // rounding.
    static const D3DXMATRIX s_Fixed = []
    {
        D3DXMATRIX rotation, flip;
        D3DXMatrixRotationX(&rotation, -D3DX_PI / 2);
        D3DXMatrixScaling(&flip, 1, 1, -1);
        return D3DXMATRIX(rotation * flip);
    }();
    // The current rendering camera put its view into the state cache when it was applied.
    D3DXMATRIX view = DeviceStateCache::Instance()->GetTransform(D3DTS_VIEW);
    // Reflection vectors are directions, so the camera's position must not shift them; only the
    // view's rotation is inverted, taking them back to world space.
    view._41 = view._42 = view._43 = 0;
    view._44 = 1;
    D3DXMATRIX inverse;
    // If the view has no inverse, the matrix stays as Map::Update left it.
    if (D3DXMatrixInverse(&inverse, nullptr, &view))
        textureMatrix = inverse * s_Fixed;
    changed = true;
}

DWORD EnvironmentMap::GetTexCoordIndex() const
{
    return cubeTexture ? D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR : D3DTSS_TCI_CAMERASPACENORMAL;
}

DWORD EnvironmentMap::GetTransformFlags() const
{
    // A cube is looked up by a three-part direction, a picture by u and v. Unlike the base, this
    // never disables the transform, since the generated coordinates need the matrix even without
    // an animation.
    return cubeTexture ? D3DTTFF_COUNT3 : D3DTTFF_COUNT2;
}

IDirect3DBaseTexture9* EnvironmentMap::GetTexture()
{
    if (cubeTexture)
        return cubeTexture;
    // Only the first image serves as the fallback; frame animation and fixedFrame are ignored
    // here.
    return textures.empty() ? nullptr : textures[0];
}
