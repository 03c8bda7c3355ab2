// The particle systems' shared pieces: quality divisor, fades, quad buffers, white material, the
// reload match and the standard effect variables.
#include "RenderFeatures/ParticleQuads.h"

#include "Graphics/DeviceStateCache.h"
#include "Graphics/Effect.h"
#include "Scene/Object.h"
#include "Utils/Log.h"

#include <algorithm>

float ParticleQualityDivisor(int graphicsQuality)
{
    // Quality 1 gives 4, quality 4 gives 1, and 5 would give 0 but is held at 1, so the result can
    // be divided by.
    return static_cast<float>(std::max(1, 4 - graphicsQuality + 1));
}

uint64_t ParticleGridCount(float value)
{
    // Far more cells than any texture holds; the cap keeps columns x rows within 64 bits.
    const float kLargest = 2147483648.0f;
    // Written as a negated comparison so that not a number, which fails every comparison, also
    // gives 1.
    if (!(value >= 1.0f))
        return 1;
    // Two counts at the cap multiply to 2^62, which still fits; 3.7 gives 3.
    return static_cast<uint64_t>(std::min(value, kLargest));
}

// With a lifetime of 10, a fade-in of 2 and a fade-out of 4, age 1 gives 0.5, age 5 gives 1 and
// age 8 gives 0.5. Where the two fades overlap, the fade-in wins. A fade-in of 0 never divides for
// ages from 0 up.
float ParticleFadeAlpha(float age, float lifetime, float fadeInTime, float fadeOutTime)
{
    if (age < fadeInTime)
        return age / fadeInTime;
    if (age > lifetime - fadeOutTime)
        return (lifetime - age) / fadeOutTime;
    return 1;
}

void WriteParticleQuad(ParticleQuadVertex* quad, const D3DXVECTOR3& position, float alpha,
                       float angle, float size, const D3DXVECTOR2 (&uv)[4])
{
    // An alpha of 0.5 gives 127 and the colour 0x7FFFFFFF. Past its lifetime a particle's fade
    // turns negative, which is held at 0 here.
    const float level = std::min(std::max(alpha * 255.0f, 0.0f), 255.0f);
    const D3DCOLOR colour = (static_cast<D3DCOLOR>(level) << 24) | 0xFFFFFF;
    // All four corners get the same position; they differ only in angle, by a quarter turn in
    // radians, and in texture coordinates.
    for (int k = 0; k < 4; ++k)
        quad[k] = {position, colour, angle + k * 1.5707964f, size, uv[k].x, uv[k].y};
}

HRESULT CreateParticleVertexBuffer(IDirect3DDevice9* device, uint32_t quads, DWORD fvf,
                                   IDirect3DVertexBuffer9** buffer)
{
    // Each quad takes 128 bytes. Direct3D 9 requires default-pool buffers to be released before a
    // device reset and created again afterwards.
    return device->CreateVertexBuffer(quads * 4 * sizeof(ParticleQuadVertex),
                                      D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, fvf, D3DPOOL_DEFAULT,
                                      buffer, nullptr);
}

void WriteParticleQuadIndices(uint32_t* indices, uint32_t quads)
{
    for (uint32_t q = 0; q < quads; ++q)
    {
        const uint32_t v = 4 * q;
        uint32_t* out = indices + 6 * q;
        // Quad 1 gives 4, 7, 5 and 5, 7, 6: both triangles share the edge between corners 1 and 3
        // and wind the same way, so culling treats them alike.
        out[0] = v;
        out[1] = v + 3;
        out[2] = v + 1;
        out[3] = v + 1;
        out[4] = v + 3;
        out[5] = v + 2;
    }
}

CBufferManager<IB>::BufferPtr CreateParticleQuadIndices(uint32_t quads)
{
    // Six 4-byte indices make 24 bytes a quad; 32 bits also reach past the 16384 quads that 16-bit
    // indices could address.
    CBufferManager<IB>::BufferPtr buffer = CBufferManager<IB>::Instance()->CreateBuffer(
        quads * 6 * sizeof(uint32_t), D3DFMT_INDEX32, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
        D3DPOOL_DEFAULT, false, "Particles");
    WriteParticleQuadIndices(reinterpret_cast<uint32_t*>(buffer->GetData(true)), quads);
    return buffer;
}

bool IsReloadOf(const std::weak_ptr<Effect>& effect, const char* name)
{
    // Locking keeps the effect alive during the comparison; one that is already gone matches no
    // name.
    const std::shared_ptr<Effect> updated = effect.lock();
    if (!updated)
        return false;
    const std::string& full = updated->GetName();
    // No dot: rfind's npos + 1 is 0, the whole name.
    return full.compare(full.rfind('.') + 1, std::string::npos, name) == 0;
}

void SetWhiteMaterial(IDirect3DDevice9* device)
{
    if (!device)
        return;
    D3DMATERIAL9 material = {};
    material.Diffuse = {1, 1, 1, 1};
    material.Ambient = {1, 1, 1, 1};
    material.Power = 1;
    device->SetMaterial(&material);
}

// The effect is held by reference and must outlive this object, while the fallback name is copied.
ParticleEffectVariables::ParticleEffectVariables(Effect& effect, const std::string& fallbackName)
    : m_Effect(effect), m_FallbackName(fallbackName)
{
}

EffectVariable* ParticleEffectVariables::Find(const char* name)
{
    // Looked up on each call, so no technique is kept between calls; an effect without a valid one
    // is logged like a missing variable.
    Technique* technique = m_Effect.GetFirstValidTechnique();
    EffectVariablePtr variable = technique ? technique->FindVariable(name) : nullptr;
    if (!variable)
    {
        const std::string& effectName =
            m_Effect.GetName().empty() ? m_FallbackName : m_Effect.GetName();
        g_Log.Error("Can't find variable \"%s\" in effect \"%s\"\n", name, effectName.c_str());
    }
    return variable.get();
}

bool ParticleEffectVariables::IsAccessed(const char* name) const
{
    // Unlike Find this logs nothing, so a caller can ask first about a variable that an effect may
    // lack.
    Technique* technique = m_Effect.GetFirstValidTechnique();
    return technique && technique->IsVariableAccessed(name);
}

void ParticleEffectVariables::SetTexture(const char* name, IDirect3DBaseTexture9* texture)
{
    if (EffectVariable* variable = Find(name))
        variable->SetPointer(texture);
}

void ParticleEffectVariables::SetVector(const char* name, const D3DXVECTOR4& value)
{
    if (EffectVariable* variable = Find(name))
        variable->SetVector(value);
}

void ParticleEffectVariables::SetTransposedMatrix(const char* name, const D3DXMATRIX& matrix)
{
    if (EffectVariable* variable = Find(name))
    {
        D3DXMATRIX transposed;
        D3DXMatrixTranspose(&transposed, &matrix);
        variable->SetMatrix(transposed);
    }
}

void ParticleEffectVariables::SetViewVariables(const Object* camera)
{
    // The matrices are those in the cache at this moment, so the view and projection must be set
    // before this call.
    const DeviceStateCache& cache = *DeviceStateCache::Instance();
    SetTransposedMatrix("ViewMatrix", cache.GetTransform(D3DTS_VIEW));
    SetTransposedMatrix("ProjectionMatrix", cache.GetTransform(D3DTS_PROJECTION));
    D3DXVECTOR4 eye(0, 0, 0, 0);
    if (camera)
    {
        const float* p = camera->GetWorldPosition();
        eye = D3DXVECTOR4(p[0], p[1], p[2], 0);
    }
    SetVector("EyePosition", eye);
}
