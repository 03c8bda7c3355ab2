// The shader variables a material writes before each pass: the per-map variables named after
// the slots, the per-object transforms, eye, fog, ambient, time, clip plane and lights, and the
// process-wide normalization cube map.
#include "Graphics/DeviceStateCache.h"
#include "Graphics/LightSet.h"
#include "Graphics/Material.h"
#include "Graphics/MaterialTechnique.h"
#include "Graphics/ShaderLightValues.h"
#include "Graphics/VideoMemoryStatistics.h"
#include "Utils/DXErrorName.h"
#include "Utils/Log.h"

#include <cmath>
#include <cstring>

namespace
{
using ShaderLightValues::Product4;
using ShaderLightValues::RangeValues;
using ShaderLightValues::SafeInverse;

float BitsAsFloat(DWORD bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// D3DCOLOR keeps alpha in the top byte, then red, green and blue; the vector has red first and
// alpha last, each scaled to 0..1. 0x80FF0000 gives (1, 0, 0, 0.502).
D3DXVECTOR4 ColourVector(D3DCOLOR colour)
{
    return D3DXVECTOR4(((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f,
                       (colour & 0xFF) / 255.0f, ((colour >> 24) & 0xFF) / 255.0f);
}

// Multiplies the three colour channels only. The alphas of both inputs are ignored, and w is
// whatever the caller passes.
D3DXVECTOR4 Product(const D3DCOLORVALUE& a, const D3DCOLORVALUE& b, float w)
{
    return D3DXVECTOR4(a.r * b.r, a.g * b.g, a.b * b.b, w);
}

// The global ambient and the light's own ambient are added before the material scales them, so
// with 0.2 global, 0.1 from the light and a material value of 0.5 a channel becomes 0.15. The sum
// is not clamped, and w stays 0.
D3DXVECTOR4 LightAmbient(D3DCOLOR ambient, const D3DCOLORVALUE& light, const D3DCOLORVALUE& m)
{
    const D3DXVECTOR4 a = ColourVector(ambient);
    return D3DXVECTOR4((a.x + light.r) * m.r, (a.y + light.g) * m.g, (a.z + light.b) * m.b, 0);
}

D3DXVECTOR4 ShaderLightParameters(float range, float smoothness)
{
    // For range 10 and smoothness 2, with plain reciprocals, the ratio is 10 * 0.5 + 1 = 6 and the
    // vector is (-0.1, -0.5, 6, 0.167).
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

// Joins the variable names used in effects to the ids that SetObjectVariables switches on. A new
// variable needs an entry here as well as a case there; a name absent from this table is never
// bound by SetShaderMatrices. The table is built on the first call and shared afterwards.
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

// One cube map serves every material in the process. It is made on first demand, and callers
// receive the bare pointer without a reference of their own.
IDirect3DCubeTexture9* g_pNormalizationCubeMap = nullptr;
// Remembers a failure for the rest of the process, so that materials asking before each pass do
// not repeat the attempt and the log line.
bool g_bNormalizationCubeMapFailed = false;

// +X, -X, +Y, -Y, +Z, -Z: the direction a texel of a face points along.
D3DXVECTOR3 FaceDirection(int face, float s, float t)
{
    // The face numbers follow D3DCUBEMAP_FACES, with face 5 in the default branch. The main axis
    // is fixed at 1 or -1 while s and t run across the face, so the centre of face 0 gives (1, 0,
    // 0). The result is not of unit length away from the centre; the caller normalizes it.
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

// Packs a component from -1..1 into a byte, rounding to nearest: -1 gives 0, 0 gives 128 and 1
// gives 255. Shaders undo this with 2 * value - 1.
DWORD ComponentByte(float c)
{
    const float v = (c + 1) / 2;
    if (v >= 1)
        return 255;
    // Written as a negated comparison so that a NaN also ends here as 0 and never reaches the cast
    // to an integer.
    if (!(v > 0))
        return 0;
    return static_cast<DWORD>(v * 255 + 0.5f);
}

// Writes the top level of all six faces, one lock per face. It stops at the first face that cannot
// be locked, leaving the faces before it filled and unlocked.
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
            // Pitch is the row distance in bytes and may be larger than edge * 4, so each row is
            // found from the byte pointer and not by counting texels.
            DWORD* row = reinterpret_cast<DWORD*>(static_cast<uint8_t*>(locked.pBits) +
                                                  size_t(j) * locked.Pitch);
            for (UINT i = 0; i < edge; ++i)
            {
                // The divisor 128 is half of the 256-texel edge the caller passes: i = 0 gives -1,
                // i = 128 gives 0 and i = 255 gives 0.992. Another edge length needs another
                // divisor, or the directions no longer span the face.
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

void MaterialTechnique::BindMapVariables()
{
    // Everything bound here belongs to the chosen technique, so this must run again whenever
    // another technique is chosen.
    Technique* chosen = GetChosenTechnique();
    std::vector<MapBinding>& bindings = m_Bindings->maps;
    // The list is indexed by slot number, so it gets one entry per slot even for absent maps.
    // Without a chosen technique the entries stay default-made, which also drops bindings to a
    // former technique.
    bindings.assign(kMapSlotCount, MapBinding());
    if (!chosen)
        return;
    for (int slot = 0; slot < kMapSlotCount; ++slot)
        bindings[slot].Bind(*chosen, MaterialMaps::GetSlotName(slot));
    for (int slot = 0; slot < kMapSlotCount; ++slot)
    {
        // Presence is tested before GetMap is dereferenced. Slots without a map keep their binding
        // but have nothing written.
        if (!m_Maps.IsPresent(slot))
            continue;
        Map& map = *m_Maps.GetMap(slot);
        map.Update();
        bindings[slot].Apply(map, true);
    }
}

void MaterialTechnique::ApplyMapVariables(int light)
{
    // In a fresh technique or a copy this list is empty until BindMapVariables has run, which is
    // why the loop is also bounded by its size.
    std::vector<MapBinding>& bindings = m_Bindings->maps;
    for (int slot = 0; slot < kMapSlotCount && slot < static_cast<int>(bindings.size()); ++slot)
    {
        if (!m_Maps.IsPresent(slot))
            continue;
        Map& map = *m_Maps.GetMap(slot);
        // The map is updated before its values are applied, so the pass sees its current state.
        // The flag is false here and true for the first application in BindMapVariables.
        map.Update();
        bindings[slot].Apply(map, false);
    }
    SetObjectVariables(light);
}

// Fills the bindings that SetObjectVariables later walks, keeping only table names the technique
// has, so that absent variables cost nothing per pass. ids is replaced, but list is appended to:
// it must come in empty, or variables are written twice.
void Material::SetShaderMatrices(Technique& technique, std::map<std::string, int>& ids,
                                 ObjectBindingList& list)
{
    ids = ObjectVariableTable();
    for (const auto& entry : ids)
        if (technique.FindVariable(entry.first))
            list.emplace_back(technique.GetVariable(entry.first), entry.second);
}

// ---- Per-object variables -------------------------------------------------------------------

D3DMATERIAL9 MaterialTechnique::GetDrawnColours() const
{
    // The owner's colours are the starting value and the answer when there is no device yet;
    // otherwise the material set on the device replaces them. The owner is read in both cases and
    // must not be null.
    D3DMATERIAL9 m = m_pOwner->colours;
    if (m_pDevice)
        m_pDevice->GetMaterial(&m);
    return m;
}

// Writes one vector per switched-on light. It uses m_pStateCache without a check, relying on
// SetObjectVariables having fetched it.
void MaterialTechnique::WriteLightArray(const EffectVariablePtr& variable, int id)
{
    // Without a current light set the variable keeps what was written to it before.
    const LightSet* current = m_pStateCache->GetCurrentLights();
    if (!current)
        return;
    const std::vector<LightValues>& lights = current->switchedOn;
    const size_t size = static_cast<size_t>(variable->vectorArrayCapacity);
    const size_t count = lights.size();
    const float kFar = 3.402823e38f;
    const D3DMATERIAL9 m = GetDrawnColours();
    const D3DCOLOR ambient = m_pStateCache->GetRenderState(D3DRS_AMBIENT);
    // One list per variable: the variable keeps a pointer into it until its next write.
    std::vector<D3DXVECTOR4>& scratch = m_Bindings->lightArrays[variable.get()];
    size_t length = size;
    D3DXVECTOR4 empty(0, 0, 0, 0);
    // Unused entries get a huge position and range values, and zero for the other variables. With
    // a capacity of 4 and two lights on, entries 2 and 3 of a position array hold this filler.
    if (id == kVarLightPosition || id == kVarLightRangeValues)
        empty = D3DXVECTOR4(kFar, kFar, kFar, 0);
    if (id == kVarLightMaterialAmbient)
        length = count;
    // This list is not padded: capacity 8 with three lights gives three entries, and capacity 2
    // with three lights gives two.
    if (id == kVarShaderLightParameters)
        length = std::min(size, count);
    // Refilling the whole list removes values of lights that were on at the last write and are off
    // now.
    scratch.assign(length, empty);
    // Both bounds are needed, as the list may be longer than the lights (the rest stays filler) or
    // shorter (the surplus lights are left out).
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
    // The assign above may have moved the storage, so the pointer has to be handed over again
    // after every fill.
    variable->SetFloat4Array(scratch.data(), scratch.size());
}

void MaterialTechnique::WriteSingleLightVariables(const EffectVariablePtr& variable, int id,
                                                  int light)
{
    // These three describe the light the pass is for, taken by index from the current set. They
    // are handled before the OmniPass test below, so they are written in OmniPass techniques too.
    if (id == kVarLightRange || id == kVarLightDirection || id == kVarShaderLightParameters)
    {
        const LightSet* current = m_pStateCache->GetCurrentLights();
        // A light of -1, meaning the pass has none, or an index past the set leaves the variable
        // unchanged.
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
    if (m_OmniPass.IsActive())
        return;
    // The remaining variables describe the first enabled of the eight fixed-function slots,
    // whatever light the pass is for.
    const D3DLIGHT9* first = nullptr;
    for (unsigned slot = 0; slot < 8 && !first; ++slot)
        if (m_pStateCache->GetLightSlot(slot).enabled)
            first = &m_pStateCache->GetLightSlot(slot).light;
    // With no light enabled the position is left as it was, unlike the colour and range variables,
    // which are then computed from a zeroed light.
    if (id == kVarLightPosition)
    {
        if (first)
            variable->SetVector(
                D3DXVECTOR4(first->Position.x, first->Position.y, first->Position.z, 0));
        return;
    }
    // A zeroed light makes diffuse and specular colours black, while the ambient variable still
    // carries the global ambient times the material's.
    const D3DLIGHT9 none = {};
    const D3DLIGHT9& l = first ? *first : none;
    const D3DMATERIAL9 m = GetDrawnColours();
    switch (id)
    {
    case kVarLightRangeValues:
        variable->SetVector(RangeValues(l));
        break;
    case kVarLightMaterialAmbient:
        variable->SetVector(
            LightAmbient(m_pStateCache->GetRenderState(D3DRS_AMBIENT), l.Ambient, m.Ambient));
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
    // Fetched on first use. This must stay ahead of the loop, because both light writers called
    // from it use the pointer unchecked.
    if (!m_pStateCache)
        m_pStateCache = DeviceStateCache::Instance();
    DeviceStateCache& cache = *m_pStateCache;
    const D3DXMATRIX& w = cache.GetTransform(D3DTS_WORLD);
    const D3DXMATRIX& v = cache.GetTransform(D3DTS_VIEW);
    const D3DXMATRIX& p = cache.GetTransform(D3DTS_PROJECTION);
    const float fogStart = BitsAsFloat(cache.GetRenderState(D3DRS_FOGSTART));
    const float fogEnd = BitsAsFloat(cache.GetRenderState(D3DRS_FOGEND));
    const float fogDensity = BitsAsFloat(cache.GetRenderState(D3DRS_FOGDENSITY));
    for (const auto& binding : m_Bindings->objects)
    {
        EffectVariable& variable = *binding.first;
        const int id = binding.second;
        switch (id)
        {
        case kVarWorldViewProjection:
            // D3DX matrices transform row vectors, so the product reads world, view, projection
            // from left to right. The transpose then puts each column into one shader register,
            // where a dot product can use it.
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
            // The fourth row of the inverted view matrix is the camera's translation in world
            // space, which is the eye position.
            variable.SetVector(D3DXVECTOR4(eye._41, eye._42, eye._43, 0));
            break;
        }
        case kVarTextureFactor:
            // Only the alpha byte is filled: 128 becomes 0x80000000, with red, green and blue at
            // zero.
            variable.SetDword(static_cast<DWORD>(m_Maps.GetTextureFactorAlpha()) << 24);
            break;
        case kVarInverseTransposeWorld:
            // The inverse transpose would be transposed once more for upload, like the other
            // matrices. The two transposes cancel, so the plain inverse is written; adding a
            // transpose here would break it.
            variable.SetMatrix(Inverted(w));
            break;
        case kVarNormalizationCubeMap:
        {
            // When the cube map cannot be had, the variable is left alone and not set to null.
            IDirect3DCubeTexture9* cube = Material::CreateNormalizationCubeMap(m_pDevice);
            if (cube)
                variable.SetPointer(cube);
            break;
        }
        case kVarMaterialDiffuse:
        {
            const D3DMATERIAL9 m = GetDrawnColours();
            variable.SetVector(D3DXVECTOR4(m.Diffuse.r, m.Diffuse.g, m.Diffuse.b, m.Diffuse.a));
            break;
        }
        case kVarEnvironmentType:
            // 3 tells the effect that the environment slot holds a cube texture, 2 that it does
            // not.
            variable.SetDword(m_Maps.GetCubeTexture(kMapEnvironment) ? 3 : 2);
            break;
        case kVarInverseTransposeWorldView:
            variable.SetMatrix(Inverted(w * v));
            break;
        case kVarSpecularType:
            variable.SetDword(m_Maps.GetCubeTexture(kMapSpecular) ? 3 : 2);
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
            // x and y let a shader compute linear fog as (end - distance) * x. With start 10 and
            // end 60, x is 0.02, and a distance of 35 gives 0.5.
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
            const float t = static_cast<float>(m_Clock.GetTime());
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
            // The default plane gives 1 for any point with w = 1, so a shader testing against it
            // clips nothing.
            float plane[4] = {0, 0, 0, 1};
            // Bit 0 of the render state stands for plane 0, the one plane passed on here.
            if ((cache.GetRenderState(D3DRS_CLIPPLANEENABLE) & 1) && m_pDevice)
                m_pDevice->GetClipPlane(0, plane);
            variable.SetVector(D3DXVECTOR4(plane));
            break;
        }
        case kVarFogParams:
            // Packs the vertex fog mode as a plain number together with density, inverse linear
            // span and end, so one register is enough for any mode.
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

// ---- Normalization cube map -----------------------------------------------------------------

IDirect3DCubeTexture9* Material::CreateNormalizationCubeMap(IDirect3DDevice9* device)
{
    // Tested before the pointer, so a remembered failure wins even if a texture object exists.
    if (g_bNormalizationCubeMapFailed)
        return nullptr;
    if (g_pNormalizationCubeMap)
        return g_pNormalizationCubeMap;
    const UINT kEdge = 256;
    // A missing device takes the same path as a failed creation, including the lasting failure
    // flag. The managed pool allows the faces to be locked and keeps the contents through a device
    // reset, so no refill is needed.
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
    // Six faces of 256 * 256 texels at 4 bytes each come to 1,572,864 bytes; there is just one mip
    // level to count.
    VideoMemoryStatistics::Instance()->AddCreatedTextureMemory(6 * kEdge * kEdge * 4);
    if (!FillNormalizationCubeMap(g_pNormalizationCubeMap, kEdge))
        g_bNormalizationCubeMapFailed = true;
    return g_pNormalizationCubeMap;
}
