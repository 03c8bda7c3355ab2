// CardEffect: the effect copy, the variables of one draw of cards and the draw itself.
#include "RenderFeatures/CardEffect.h"

#include "Graphics/DeviceStateCache.h"
#include "Graphics/EffectLuaState.h"
#include "Graphics/EffectManager.h"
#include "Utils/Log.h"

#include <cstring>

// Draws cards with a private copy of a named effect, which has to be acquired first. For a draw,
// Begin saves the device states, writes the variables and applies the pass, DrawBuffers issues the
// geometry, and End restores the states, so each Begin needs its End. The variables are looked up
// through the technique of the copy.
bool CardEffect::Acquire(const std::string& name)
{
    Effect* record = EffectManager::Instance()->GetEffect(name);
    if (!record)
        return false;
    MakeMetaEffectWithoutStaticVariables(record);
    // A copy of our own: the values written to its variables reach no other user.
    m_Effect = *record;
    m_bLoaded = true;
    return true;
}

void CardEffect::LogMissing(const char* name) const
{
    g_Log.Error("Can't find variable \"%s\" in effect \"%s\"\n", name, m_Effect.GetName().c_str());
}

void CardEffect::SetMatrix(const char* name, const D3DXMATRIX& matrix)
{
    Technique* technique = GetTechnique();
    EffectVariablePtr variable = technique ? technique->FindVariable(name) : nullptr;
    if (!variable)
        return LogMissing(name);
    // The caller's matrix stays untouched. A translation held in its fourth row reaches the
    // variable in the fourth column.
    D3DXMATRIX transposed;
    D3DXMatrixTranspose(&transposed, &matrix);
    variable->SetMatrix(transposed);
}

void CardEffect::SetVector(const char* name, const D3DXVECTOR4& vector)
{
    Technique* technique = GetTechnique();
    EffectVariablePtr variable = technique ? technique->FindVariable(name) : nullptr;
    if (!variable)
        return LogMissing(name);
    variable->SetVector(vector);
}

// 0x00FF8000 becomes (1, 0.502, 0, 1); the colour's own alpha byte is ignored.
D3DXVECTOR4 CardEffect::UnpackFogColour(D3DCOLOR colour)
{
    return D3DXVECTOR4(((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f,
                       (colour & 0xFF) / 255.0f, 1.0f);
}

void CardEffect::Begin(IDirect3DBaseTexture9* diffuse, const D3DXVECTOR3& eye, bool withFogColour)
{
    DeviceStateCache& cache = *DeviceStateCache::Instance();
    cache.PushStates();
    D3DMATERIAL9 white = {};
    white.Diffuse = white.Ambient = {1, 1, 1, 1};
    white.Power = 1;
    if (IDirect3DDevice9* device = cache.GetDevice())
        device->SetMaterial(&white);

    Technique* technique = GetTechnique();
    EffectVariablePtr texture = technique ? technique->FindVariable("Diffuse") : nullptr;
    if (texture)
        texture->SetPointer(diffuse);
    else
        LogMissing("Diffuse");
    SetMatrix("ViewMatrix", cache.GetTransform(D3DTS_VIEW));
    SetMatrix("ProjectionMatrix", cache.GetTransform(D3DTS_PROJECTION));
    SetVector("EyePosition", D3DXVECTOR4(eye.x, eye.y, eye.z, 1));
    if (withFogColour)
        SetVector("FogColor", UnpackFogColour(cache.GetRenderState(D3DRS_FOGCOLOR)));

    float density = 0;
    const DWORD densityBits = cache.GetRenderState(D3DRS_FOGDENSITY);
    // The render state holds the bits of a float, so they are copied, not converted: 0.5 is stored
    // as 0x3F000000, which a numeric cast would turn into about a billion.
    std::memcpy(&density, &densityBits, sizeof density);
    // Variables tested this way are optional: one the technique doesn't access is passed over
    // without a log entry, unlike those set above.
    const auto accessed = [technique](const char* name)
    { return technique && technique->IsVariableAccessed(name); };
    if (accessed("FogDensity"))
        technique->GetVariable("FogDensity")->SetVector(D3DXVECTOR4(density, 0, 0, 0));
    else
    {
        if (accessed("FogParams"))
            technique->GetVariable("FogParams")->SetVector(D3DXVECTOR4(m_FogMode, density, 0, 0));
        if (accessed("Time"))
        {
            const float t = static_cast<float>(m_Clock.GetTime());
            technique->GetVariable("Time")->SetVector(D3DXVECTOR4(t, t, t, t));
        }
    }
    // Comes after the writes above, so the pass is applied with this draw's values.
    if (technique)
        technique->ApplyPass(0);
}

void CardEffect::End()
{
    DeviceStateCache::Instance()->PopStates();
}

void CardEffect::DrawBuffers(const VertexBufferPtr& vertices, UINT stride,
                             const IndexBufferPtr& indices, UINT vertexCount, UINT triangleCount)
{
    DeviceStateCache& cache = *DeviceStateCache::Instance();
    IDirect3DDevice9* device = cache.GetDevice();
    if (!device || !vertices || !indices || triangleCount == 0)
        return;
    // Both updates come before the device buffers are asked for. If either is still missing,
    // nothing is drawn or counted.
    vertices->Update();
    indices->Update();
    if (!vertices->GetDeviceBuffer() || !indices->GetDeviceBuffer())
        return;
    // The water's clip plane, in the clip space of the pass's vertex shader.
    cache.ApplyClipPlane();
    device->SetStreamSource(0, vertices->GetDeviceBuffer(), vertices->GetOffset(), stride);
    device->SetIndices(indices->GetDeviceBuffer());
    // The draw call wants a position in indices, not bytes: an offset of 600 with 2-byte indices
    // starts at 300. The vertex offset is already in the stream binding, so the base vertex stays
    // 0. An element size of zero avoids the division and starts at 0.
    const UINT startIndex =
        indices->GetElementSize() ? indices->GetOffset() / indices->GetElementSize() : 0;
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertexCount, startIndex, triangleCount);
    cache.CountDrawCall();
}
