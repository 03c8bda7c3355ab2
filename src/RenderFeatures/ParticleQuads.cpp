// The particle systems' shared pieces: quality divisor, quad indices, white material and the
// standard effect variables.
#include "RenderFeatures/ParticleQuads.h"

#include "Graphics/DeviceStateCache.h"
#include "Graphics/Effect.h"
#include "Scene/Object.h"
#include "Utils/Log.h"

#include <algorithm>

float ParticleQualityDivisor(int graphicsQuality)
{
    return static_cast<float>(std::max(1, 4 - graphicsQuality + 1));
}

void WriteParticleQuadIndices(uint32_t* indices, uint32_t quads)
{
    for (uint32_t q = 0; q < quads; ++q)
    {
        const uint32_t v = 4 * q;
        uint32_t* out = indices + 6 * q;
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
    CBufferManager<IB>::BufferPtr buffer = CBufferManager<IB>::Instance()->CreateBuffer(
        quads * 6 * sizeof(uint32_t), D3DFMT_INDEX32, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
        D3DPOOL_DEFAULT, false, "Particles");
    WriteParticleQuadIndices(reinterpret_cast<uint32_t*>(buffer->GetData(true)), quads);
    return buffer;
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

ParticleEffectVariables::ParticleEffectVariables(Effect& effect, const std::string& fallbackName)
    : m_Effect(effect), m_FallbackName(fallbackName)
{
}

EffectVariable* ParticleEffectVariables::Find(const char* name)
{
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
