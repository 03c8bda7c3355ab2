// The shader variables a material writes before each pass: the per-map variables named after
// the slots, the per-object transforms, eye, fog, ambient, time, clip plane and lights, the
// OmniPass light variables and the process-wide normalization cube map.
#include "Graphics/DeviceStateCache.h"
#include "Graphics/Material.h"
#include "Graphics/MaterialTechnique.h"
#include "Graphics/VideoMemoryStatistics.h"
#include "Utils/DXErrorName.h"
#include "Utils/Log.h"

#include <cmath>
#include <cstring>

namespace
{
const char* const kBindingSuffixes[MapBinding::kItemCount] = {
    "", "TexCoordIndex", "TransformMatrix", "TransformFlags", "AddressU", "AddressV"};

// Shaders take no infinities: a zero divisor gives 0.
float SafeInverse(float value)
{
    return value != 0 ? 1.0f / value : 0.0f;
}

float BitsAsFloat(DWORD bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

D3DXVECTOR4 ColourVector(D3DCOLOR colour)
{
    return D3DXVECTOR4(((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f,
                       (colour & 0xFF) / 255.0f, ((colour >> 24) & 0xFF) / 255.0f);
}

D3DXVECTOR4 Product(const D3DCOLORVALUE& a, const D3DCOLORVALUE& b, float w)
{
    return D3DXVECTOR4(a.r * b.r, a.g * b.g, a.b * b.b, w);
}

D3DXVECTOR4 Product4(const D3DCOLORVALUE& a, const D3DCOLORVALUE& b, float scale = 1.0f)
{
    return D3DXVECTOR4(a.r * b.r * scale, a.g * b.g * scale, a.b * b.b * scale, a.a * b.a * scale);
}

D3DXVECTOR4 RangeValues(const D3DLIGHT9& light)
{
    return D3DXVECTOR4(light.Attenuation0, light.Attenuation1, light.Attenuation2,
                       0.04f * SafeInverse(light.Attenuation1));
}

D3DXVECTOR4 LightAmbient(D3DCOLOR ambient, const D3DCOLORVALUE& light, const D3DCOLORVALUE& m)
{
    const D3DXVECTOR4 a = ColourVector(ambient);
    return D3DXVECTOR4((a.x + light.r) * m.r, (a.y + light.g) * m.g, (a.z + light.b) * m.b, 0);
}

D3DXVECTOR4 ShaderLightParameters(float range, float smoothness)
{
    const float ratio = range * SafeInverse(smoothness) + 1;
    return D3DXVECTOR4(-SafeInverse(range), -SafeInverse(smoothness), ratio, SafeInverse(ratio));
}

D3DXMATRIX Transposed(const D3DXMATRIX& m)
{
    D3DXMATRIX t;
    D3DXMatrixTranspose(&t, &m);
    return t;
}

// A singular matrix has no inverse: zero is written rather than garbage.
D3DXMATRIX Inverted(const D3DXMATRIX& m)
{
    D3DXMATRIX inverse;
    if (!D3DXMatrixInverse(&inverse, nullptr, &m))
        inverse = D3DXMATRIX(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    return inverse;
}

const std::map<std::string, int>& ObjectVariableTable()
{
    static const std::map<std::string, int> kTable = {
        {"WorldViewProjectionMatrix", kVarWorldViewProjection},
        {"ViewProjectionMatrix", kVarViewProjection},
        {"WorldViewMatrix", kVarWorldView},
        {"WorldMatrix", kVarWorld},
        {"InverseWorldMatrix", kVarInverseWorld},
        {"EyePosition", kVarEyePosition},
        {"TextureFactor", kVarTextureFactor},
        {"InverseTransposeWorldMatrix", kVarInverseTransposeWorld},
        {"NormalizationCubeMap", kVarNormalizationCubeMap},
        {"LightPosition", kVarLightPosition},
        {"LightRangeValues", kVarLightRangeValues},
        {"LightMaterialAmbient", kVarLightMaterialAmbient},
        {"LightMaterialDiffuse", kVarLightMaterialDiffuse},
        {"LightMaterialSpecular", kVarLightMaterialSpecular},
        {"MaterialDiffuse", kVarMaterialDiffuse},
        {"EnvironmentType", kVarEnvironmentType},
        {"InverseTransposeWorldViewMatrix", kVarInverseTransposeWorldView},
        {"SpecularType", kVarSpecularType},
        {"InverseTransposeViewMatrix", kVarInverseTransposeView},
        {"FogColor", kVarFogColor},
        {"FogDensity", kVarFogDensity},
        {"FogLinearParameters", kVarFogLinearParameters},
        {"Ambient", kVarAmbient},
        {"AmbientColor", kVarAmbientColor},
        {"LightRange", kVarLightRange},
        {"LightDirection", kVarLightDirection},
        {"ShaderLightParameters", kVarShaderLightParameters},
        {"Time", kVarTime},
        {"ProjectionMatrix", kVarProjection},
        {"ViewMatrix", kVarView},
        {"DepthBias", kVarDepthBias},
        {"ClipPlane", kVarClipPlane},
        {"FogParams", kVarFogParams},
    };
    return kTable;
}

IDirect3DCubeTexture9* g_pNormalizationCubeMap = nullptr;
bool g_bNormalizationCubeMapFailed = false;

// +X, -X, +Y, -Y, +Z, -Z: the direction a texel of a face points along.
D3DXVECTOR3 FaceDirection(int face, float s, float t)
{
    switch (face)
    {
    case 0:
        return D3DXVECTOR3(1, -t, -s);
    case 1:
        return D3DXVECTOR3(-1, -t, s);
    case 2:
        return D3DXVECTOR3(s, 1, t);
    case 3:
        return D3DXVECTOR3(s, -1, -t);
    case 4:
        return D3DXVECTOR3(s, -t, 1);
    default:
        return D3DXVECTOR3(-s, -t, -1);
    }
}

DWORD ComponentByte(float c)
{
    const float v = (c + 1) / 2;
    if (v >= 1)
        return 255;
    if (!(v > 0))
        return 0;
    return static_cast<DWORD>(v * 255 + 0.5f);
}

bool FillNormalizationCubeMap(IDirect3DCubeTexture9* cube, UINT edge)
{
    for (int face = 0; face < 6; ++face)
    {
        D3DLOCKED_RECT locked;
        const HRESULT hr =
            cube->LockRect(static_cast<D3DCUBEMAP_FACES>(face), 0, &locked, nullptr, 0);
        if (FAILED(hr))
        {
            g_Log.Print("Failed to lock normalization cube map surface: %s\n", DXErrorName(hr));
            return false;
        }
        for (UINT j = 0; j < edge; ++j)
        {
            DWORD* row = reinterpret_cast<DWORD*>(static_cast<uint8_t*>(locked.pBits) +
                                                  size_t(j) * locked.Pitch);
            for (UINT i = 0; i < edge; ++i)
            {
                D3DXVECTOR3 d = FaceDirection(face, i / 128.0f - 1, j / 128.0f - 1);
                D3DXVec3Normalize(&d, &d);
                row[i] = D3DCOLOR_XRGB(ComponentByte(d.x), ComponentByte(d.y), ComponentByte(d.z));
            }
        }
        cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), 0);
    }
    return true;
}
} // namespace

// ---- Per-map variables ----------------------------------------------------------------------

void MapBinding::Bind(Technique& technique, const std::string& slotName)
{
    Clear();
    flags[kTexture] = technique.IsVariableAccessed(slotName);
    if (flags[kTexture])
        variables[kTexture] = technique.GetVariable(slotName);
    for (int item = kTexCoordIndex; item < kItemCount; ++item)
    {
        const std::string variableName = slotName + kBindingSuffixes[item];
        flags[item] = technique.FindVariable(variableName) != nullptr;
        if (flags[item])
            variables[item] = technique.GetVariable(variableName);
    }
}

// Animated frames change without marking the map, so they are written on every pass.
void MapBinding::Apply(Map& map, bool force)
{
    const bool animated = map.HasTextures() && (map.frameRate > 0 || map.fixedFrame >= 0);
    if (!animated)
    {
        const bool changed = map.changed;
        map.changed = false;
        if (!changed && !force)
            return;
    }
    if (flags[kTexture])
        variables[kTexture]->SetPointer(map.GetTexture());
    if (flags[kTexCoordIndex])
        variables[kTexCoordIndex]->SetDword(map.GetTexCoordIndex());
    if (flags[kTransformMatrix])
        variables[kTransformMatrix]->SetMatrix(map.textureMatrix);
    if (flags[kTransformFlags])
        variables[kTransformFlags]->SetDword(map.GetTransformFlags());
    if (flags[kAddressU])
        variables[kAddressU]->SetDword(static_cast<DWORD>(map.addressU));
    if (flags[kAddressV])
        variables[kAddressV]->SetDword(static_cast<DWORD>(map.addressV));
}

void MaterialTechnique::BindMapVariables()
{
    Technique* chosen = GetChosenTechnique();
    mapBindings.assign(slots.size(), MapBinding());
    if (!chosen)
        return;
    for (size_t i = 0; i < slots.size(); ++i)
        mapBindings[i].Bind(*chosen, slots[i].name);
    for (size_t i = 0; i < slots.size(); ++i)
    {
        if (!slots[i].present)
            continue;
        slots[i].map->Update();
        mapBindings[i].Apply(*slots[i].map, true);
    }
}

void MaterialTechnique::ApplyMapVariables(int light)
{
    for (size_t i = 0; i < slots.size() && i < mapBindings.size(); ++i)
    {
        if (!slots[i].present)
            continue;
        slots[i].map->Update();
        mapBindings[i].Apply(*slots[i].map, false);
    }
    SetObjectVariables(light);
}

void Material::SetShaderMatrices(Technique& technique, std::map<std::string, int>& ids,
                                 ObjectBindingList& list)
{
    ids = ObjectVariableTable();
    for (const auto& entry : ids)
        if (technique.FindVariable(entry.first))
            list.emplace_back(technique.GetVariable(entry.first), entry.second);
}

// ---- Per-object variables -------------------------------------------------------------------

void MaterialTechnique::WriteLightArray(const EffectVariablePtr& variable, int id)
{
    const LightSet* current = stateCache->GetCurrentLights();
    if (!current)
        return;
    const std::vector<LightValues>& lights = current->switchedOn;
    const size_t size = static_cast<size_t>(variable->vectorArrayCapacity);
    const size_t count = lights.size();
    const float kFar = 3.402823e38f;
    D3DMATERIAL9 m = owner->colours;
    if (device)
        device->GetMaterial(&m);
    const D3DCOLOR ambient = stateCache->GetRenderState(D3DRS_AMBIENT);
    // One list per variable: the variable keeps a pointer into it until its next write.
    std::vector<D3DXVECTOR4>& scratch = lightArrays[variable.get()];
    size_t length = size;
    D3DXVECTOR4 empty(0, 0, 0, 0);
    if (id == kVarLightPosition || id == kVarLightRangeValues)
        empty = D3DXVECTOR4(kFar, kFar, kFar, 0);
    if (id == kVarLightMaterialAmbient)
        length = count;
    if (id == kVarShaderLightParameters)
        length = std::min(size, count);
    scratch.assign(length, empty);
    for (size_t i = 0; i < length && i < count; ++i)
    {
        const LightValues& light = lights[i];
        const D3DLIGHT9& l = light.light;
        switch (id)
        {
        case kVarLightPosition:
            scratch[i] = light.worldPosition;
            break;
        case kVarLightRangeValues:
            scratch[i] = RangeValues(l);
            break;
        case kVarLightMaterialAmbient:
            scratch[i] = LightAmbient(ambient, l.Ambient, m.Ambient);
            break;
        case kVarLightMaterialDiffuse:
            scratch[i] = Product(m.Diffuse, l.Diffuse, 1);
            break;
        case kVarLightMaterialSpecular:
            scratch[i] = Product4(m.Specular, l.Specular);
            break;
        case kVarLightRange:
            scratch[i] = D3DXVECTOR4(light.range, light.range, light.range, 0);
            break;
        case kVarLightDirection:
            scratch[i] = D3DXVECTOR4(l.Direction.x, l.Direction.y, l.Direction.z, 0);
            break;
        case kVarShaderLightParameters:
            scratch[i] = ShaderLightParameters(light.range, light.shaderAttenuationSmoothness);
            break;
        }
    }
    variable->SetFloat4Array(scratch.data(), scratch.size());
}

void MaterialTechnique::WriteSingleLightVariables(const EffectVariablePtr& variable, int id,
                                                  int light)
{
    if (id == kVarLightRange || id == kVarLightDirection || id == kVarShaderLightParameters)
    {
        const LightSet* current = stateCache->GetCurrentLights();
        if (light < 0 || !current || light >= static_cast<int>(current->switchedOn.size()))
            return;
        const LightValues& l = current->switchedOn[light];
        if (id == kVarLightRange)
            variable->SetVector(D3DXVECTOR4(l.range, l.range, l.range, l.range));
        else if (id == kVarLightDirection)
            variable->SetVector(
                D3DXVECTOR4(l.light.Direction.x, l.light.Direction.y, l.light.Direction.z, 0));
        else
            variable->SetVector(ShaderLightParameters(l.range, l.shaderAttenuationSmoothness));
        return;
    }
    // The OmniPass light passes write these from the light they are for.
    if (omniPass)
        return;
    const D3DLIGHT9* first = nullptr;
    for (unsigned slot = 0; slot < 8 && !first; ++slot)
        if (stateCache->GetLightSlot(slot).enabled)
            first = &stateCache->GetLightSlot(slot).light;
    if (id == kVarLightPosition)
    {
        if (first)
            variable->SetVector(
                D3DXVECTOR4(first->Position.x, first->Position.y, first->Position.z, 0));
        return;
    }
    const D3DLIGHT9 none = {};
    const D3DLIGHT9& l = first ? *first : none;
    D3DMATERIAL9 m = owner->colours;
    if (device)
        device->GetMaterial(&m);
    switch (id)
    {
    case kVarLightRangeValues:
        variable->SetVector(RangeValues(l));
        break;
    case kVarLightMaterialAmbient:
        variable->SetVector(
            LightAmbient(stateCache->GetRenderState(D3DRS_AMBIENT), l.Ambient, m.Ambient));
        break;
    case kVarLightMaterialDiffuse:
        variable->SetVector(Product(m.Diffuse, l.Diffuse, 1));
        break;
    case kVarLightMaterialSpecular:
        variable->SetVector(Product4(m.Specular, l.Specular, 3.3f));
        break;
    }
}

void MaterialTechnique::SetObjectVariables(int light)
{
    if (!stateCache)
        stateCache = DeviceStateCache::Instance();
    DeviceStateCache& cache = *stateCache;
    const D3DXMATRIX& w = cache.GetTransform(D3DTS_WORLD);
    const D3DXMATRIX& v = cache.GetTransform(D3DTS_VIEW);
    const D3DXMATRIX& p = cache.GetTransform(D3DTS_PROJECTION);
    const float fogStart = BitsAsFloat(cache.GetRenderState(D3DRS_FOGSTART));
    const float fogEnd = BitsAsFloat(cache.GetRenderState(D3DRS_FOGEND));
    const float fogDensity = BitsAsFloat(cache.GetRenderState(D3DRS_FOGDENSITY));
    for (const auto& binding : objectBindings)
    {
        EffectVariable& variable = *binding.first;
        const int id = binding.second;
        switch (id)
        {
        case kVarWorldViewProjection:
            variable.SetMatrix(Transposed(w * v * p));
            break;
        case kVarViewProjection:
            variable.SetMatrix(Transposed(v * p));
            break;
        case kVarWorldView:
            variable.SetMatrix(Transposed(w * v));
            break;
        case kVarWorld:
            variable.SetMatrix(Transposed(w));
            break;
        case kVarInverseWorld:
            variable.SetMatrix(Transposed(Inverted(w)));
            break;
        case kVarEyePosition:
        {
            // The camera that was applied last put its view into the cache; the default view
            // places the eye at the origin.
            const D3DXMATRIX eye = Inverted(v);
            variable.SetVector(D3DXVECTOR4(eye._41, eye._42, eye._43, 0));
            break;
        }
        case kVarTextureFactor:
        {
            const DiffuseMap* diffuse = &diffuseAlphaMap;
            if (slots[kMapDiffuse].present)
                diffuse = &diffuseMap;
            else if (slots[kMapProjection].present)
                diffuse = &projectionMap;
            variable.SetDword(static_cast<DWORD>(diffuse->GetAlpha()) << 24);
            break;
        }
        case kVarInverseTransposeWorld:
            variable.SetMatrix(Inverted(w));
            break;
        case kVarNormalizationCubeMap:
        {
            IDirect3DCubeTexture9* cube = Material::CreateNormalizationCubeMap(device);
            if (cube)
                variable.SetPointer(cube);
            break;
        }
        case kVarMaterialDiffuse:
        {
            D3DMATERIAL9 m = owner->colours;
            if (device)
                device->GetMaterial(&m);
            variable.SetVector(D3DXVECTOR4(m.Diffuse.r, m.Diffuse.g, m.Diffuse.b, m.Diffuse.a));
            break;
        }
        case kVarEnvironmentType:
            variable.SetDword(environmentMap.cubeTexture ? 3 : 2);
            break;
        case kVarInverseTransposeWorldView:
            variable.SetMatrix(Inverted(w * v));
            break;
        case kVarSpecularType:
            variable.SetDword(specularMap.cubeTexture ? 3 : 2);
            break;
        case kVarInverseTransposeView:
            variable.SetMatrix(Inverted(v));
            break;
        case kVarFogColor:
            variable.SetVector(ColourVector(cache.GetRenderState(D3DRS_FOGCOLOR)));
            break;
        case kVarFogDensity:
            variable.SetVector(D3DXVECTOR4(fogDensity, fogDensity, fogDensity, fogDensity));
            break;
        case kVarFogLinearParameters:
            variable.SetVector(D3DXVECTOR4(SafeInverse(fogEnd - fogStart), fogEnd, 0, 0));
            break;
        case kVarAmbient:
            variable.SetDword(cache.GetRenderState(D3DRS_AMBIENT));
            break;
        case kVarAmbientColor:
            variable.SetVector(ColourVector(cache.GetRenderState(D3DRS_AMBIENT)));
            break;
        case kVarTime:
        {
            const float t = static_cast<float>(clock.GetTime());
            variable.SetVector(D3DXVECTOR4(t, t, t, t));
            break;
        }
        case kVarProjection:
            variable.SetMatrix(Transposed(p));
            break;
        case kVarView:
            variable.SetMatrix(Transposed(v));
            break;
        case kVarDepthBias:
            variable.SetVector(
                D3DXVECTOR4(BitsAsFloat(cache.GetRenderState(D3DRS_DEPTHBIAS)), 0, 0, 0));
            break;
        case kVarClipPlane:
        {
            float plane[4] = {0, 0, 0, 1};
            if ((cache.GetRenderState(D3DRS_CLIPPLANEENABLE) & 1) && device)
                device->GetClipPlane(0, plane);
            variable.SetVector(D3DXVECTOR4(plane));
            break;
        }
        case kVarFogParams:
            variable.SetVector(
                D3DXVECTOR4(static_cast<float>(cache.GetRenderState(D3DRS_FOGVERTEXMODE)),
                            fogDensity, SafeInverse(fogEnd - fogStart), fogEnd));
            break;
        default:
            // The light variables.
            if (variable.GetKind() == EffectVariable::VectorArray)
                WriteLightArray(binding.first, id);
            else
                WriteSingleLightVariables(binding.first, id, light);
            break;
        }
    }
}

// ---- OmniPass lights ------------------------------------------------------------------------

void MaterialTechnique::BindLightVariables()
{
    static const char* const kNames[kLightVariableCount] = {
        "LightPosition",        "LightMaterialDiffuse",
        "LightMaterialAmbient", "LightMaterialSpecular",
        "LightRangeValues",     "LightAttenuations",
        "LightRange",           "ShaderLightParameters"};
    Technique* chosen = GetChosenTechnique();
    for (int i = 0; i < kLightVariableCount; ++i)
        lightVariables[i] = chosen ? chosen->GetVariable(kNames[i]) : nullptr;
}

void MaterialTechnique::SetLightVariables(int slot)
{
    if (slot < 0 || slot >= 8)
        return;
    if (!stateCache)
        stateCache = DeviceStateCache::Instance();
    const D3DLIGHT9& l = stateCache->GetLightSlot(static_cast<unsigned>(slot)).light;
    D3DMATERIAL9 m = owner->colours;
    if (device)
        device->GetMaterial(&m);
    const D3DXVECTOR4 values[6] = {
        D3DXVECTOR4(l.Position.x, l.Position.y, l.Position.z, 0),
        Product4(m.Diffuse, l.Diffuse),
        Product4(m.Ambient, l.Ambient),
        Product4(m.Specular, l.Specular),
        RangeValues(l),
        D3DXVECTOR4(l.Attenuation0, l.Attenuation1, l.Attenuation2, 0),
    };
    for (int i = 0; i <= kLightAttenuations; ++i)
        if (lightVariables[i])
            lightVariables[i]->SetVector(values[i]);
}

void MaterialTechnique::BindAmbientVariables()
{
    for (MapBinding& binding : ambientBindings)
        binding.Clear();
    ambientTextureFactor.reset();
    if (slots[kMapDiffuse].present || slots[kMapDiffuseAlpha].present)
        ambientBindings[kAmbientDiffuse].Bind(ambientTechnique, "Diffuse");
    if (slots[kMapLight].present)
        ambientBindings[kAmbientLight].Bind(ambientTechnique, "Light");
    if (slots[kMapEnvironment].present)
    {
        ambientBindings[kAmbientEnvironment].Bind(ambientTechnique, "Environment");
        if (slots[kMapBump].present)
            ambientBindings[kAmbientBump].Bind(ambientTechnique, "Bump");
        if (slots[kMapEnvAlpha].present)
            ambientBindings[kAmbientEnvironmentAlpha].Bind(ambientTechnique, "EnvironmentAlpha");
    }
    if (ambientTechnique.FindVariable("TextureFactor"))
        ambientTextureFactor = ambientTechnique.GetVariable("TextureFactor");
    Material::SetShaderMatrices(ambientTechnique, objectVariableIds, objectBindings);
}

void MaterialTechnique::ApplyAmbientBindings()
{
    if (diffuseAlphaMap.HasTextures())
        ambientBindings[kAmbientDiffuse].Apply(diffuseAlphaMap, true);
    else if (diffuseMap.HasTextures())
        ambientBindings[kAmbientDiffuse].Apply(diffuseMap, true);
    if (slots[kMapLight].present)
        ambientBindings[kAmbientLight].Apply(lightMap, true);
    if (!slots[kMapEnvironment].present)
        return;
    ambientBindings[kAmbientEnvironment].Apply(environmentMap, true);
    if (slots[kMapBump].present)
        ambientBindings[kAmbientBump].Apply(bumpMap, true);
    if (slots[kMapEnvAlpha].present)
        ambientBindings[kAmbientEnvironmentAlpha].Apply(environmentAlphaMap, true);
}

// ---- Normalization cube map -----------------------------------------------------------------

IDirect3DCubeTexture9* Material::CreateNormalizationCubeMap(IDirect3DDevice9* device)
{
    if (g_bNormalizationCubeMapFailed)
        return nullptr;
    if (g_pNormalizationCubeMap)
        return g_pNormalizationCubeMap;
    const UINT kEdge = 256;
    HRESULT hr = device ? device->CreateCubeTexture(kEdge, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED,
                                                    &g_pNormalizationCubeMap, nullptr)
                        : D3DERR_INVALIDCALL;
    if (FAILED(hr))
    {
        g_Log.Print("Failed to create normalization cube map: %s\n", DXErrorName(hr));
        g_pNormalizationCubeMap = nullptr;
        g_bNormalizationCubeMapFailed = true;
        return nullptr;
    }
    VideoMemoryStatistics::Instance()->AddCreatedTextureMemory(6 * kEdge * kEdge * 4);
    if (!FillNormalizationCubeMap(g_pNormalizationCubeMap, kEdge))
        g_bNormalizationCubeMapFailed = true;
    return g_pNormalizationCubeMap;
}
