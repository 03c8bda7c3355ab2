// CRainParticleRenderer: the buffers made on first draw, the fill, the effect's variables and
// the one indexed draw of all drops, and the renderer's tuning links.
#include "RenderFeatures/RainParticleRenderer.h"

#include "Graphics/DeviceStateCache.h"
#include "Graphics/EffectManager.h"
#include "Scene/Camera.h"
#include "Utils/Log.h"

#include <algorithm>

const char* const CRainParticleRenderer::kEffectName = "RainParticle";

namespace
{
const UINT kVertexBytes = CRainParticleCollection::kMaxDrawnParticles * 4 * 32;
const UINT kIndexBytes = CRainParticleCollection::kMaxDrawnParticles * 6 * 4;
const DWORD kBufferUsage = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;
} // namespace

CRainParticleRenderer::CRainParticleRenderer(CRainParticleCollection* particles)
    : m_pParticles(particles)
{
}

CRainParticleRenderer::~CRainParticleRenderer()
{
    ReleaseDeviceResources();
}

void CRainParticleRenderer::BindTuning(const std::string& prefix, TuningControl& tuning,
                                       const RainLock& lock)
{
    const std::string p = prefix + ".";
    const void* owner = m_TuningLinks.Tag(tuning);
    auto grid = [&](const char* key, uint64_t CRainParticleRenderer::*count)
    {
        tuning.GetValue(p + key, 0);
        tuning.AddParameterLink(
            p + key,
            [this, lock, count](float value)
            {
                auto guard = HoldRainLock(lock);
                this->*count = RainGridCount(value);
            },
            owner);
    };
    grid("Renderer.NumWidthParticles", &CRainParticleRenderer::m_CellColumns);
    grid("Renderer.NumHeightParticles", &CRainParticleRenderer::m_CellRows);
    grid("Renderer.NumParticlesOnTexture", &CRainParticleRenderer::m_CellCount);
    tuning.GetValue(p + "Obstacle.Draw", 0);
    tuning.AddParameterLink(
        p + "Obstacle.Draw", [this](float value) { m_DrawObstacle = value > 0.01f; }, owner);
    auto corner = [&](const char* name, const D3DXVECTOR3& initial, D3DXVECTOR4& target)
    {
        const std::string base = p + "Obstacle." + name + ".";
        tuning.GetValue(base + "x", initial.x);
        tuning.GetValue(base + "y", initial.y);
        tuning.GetValue(base + "z", initial.z);
        D3DXVECTOR4* stored = &target;
        tuning.AddParameterLink(
            base + "x", base + "y", base + "z",
            [stored](float x, float y, float z) { *stored = D3DXVECTOR4(x, y, z, 0); }, owner);
    };
    corner("MinCorner", D3DXVECTOR3(-100, -100, 0), m_ObstacleMin);
    corner("MaxCorner", D3DXVECTOR3(100, 100, 200), m_ObstacleMax);
    if (!m_EffectAcquired)
        AcquireEffect();
    if (Technique* technique = m_Effect.GetFirstValidTechnique())
        technique->BindTuningVariables(tuning, p + "Effect.");
}

void CRainParticleRenderer::AcquireEffect()
{
    Effect* effect = EffectManager::Instance()->GetEffect(kEffectName);
    if (!effect)
        return;
    m_Effect = *effect;
    m_EffectAcquired = true;
}

void CRainParticleRenderer::OnEffectUpdate(const std::weak_ptr<Effect>& effect)
{
    const std::shared_ptr<Effect> updated = effect.lock();
    if (updated && updated->GetName() == kEffectName)
        AcquireEffect();
}

void CRainParticleRenderer::ReleaseDeviceResources()
{
    if (m_pVertexBuffer)
        m_pVertexBuffer->Release();
    m_pVertexBuffer = nullptr;
}

bool CRainParticleRenderer::PrepareBuffers(const RainLock& lock)
{
    if (m_Failed)
        return false;
    IDirect3DDevice9* device = DeviceStateCache::Instance()->GetDevice();
    if (!device)
        return false;
    if (!m_pIndexBuffer)
    {
        m_pIndexBuffer = CBufferManager<IB>::Instance()->CreateBuffer(
            kIndexBytes, D3DFMT_INDEX32, kBufferUsage, D3DPOOL_DEFAULT, false, "Particles");
        uint32_t* indices = reinterpret_cast<uint32_t*>(m_pIndexBuffer->GetData(true));
        for (uint32_t q = 0; q < static_cast<uint32_t>(CRainParticleCollection::kMaxDrawnParticles);
             ++q)
        {
            const uint32_t v = 4 * q;
            const uint32_t quad[6] = {v, v + 3, v + 1, v + 1, v + 3, v + 2};
            std::copy(quad, quad + 6, indices + 6 * q);
        }
    }
    if (!m_pVertexBuffer &&
        (FAILED(device->CreateVertexBuffer(kVertexBytes, kBufferUsage, kFvf, D3DPOOL_DEFAULT,
                                           &m_pVertexBuffer, nullptr)) ||
         !m_pVertexBuffer))
    {
        m_pVertexBuffer = nullptr;
        m_Failed = true;
    }
    if (m_Failed || !m_pVertexBuffer)
        return false;
    if (!m_EffectAcquired)
        AcquireEffect();
    auto guard = HoldRainLock(lock);
    m_NumDrawn = m_pParticles->FillVertexBuffer(m_pVertexBuffer);
    return m_NumDrawn > 0;
}

void CRainParticleRenderer::SetVariables(Technique* technique)
{
    const std::string& effectName = technique ? technique->GetEffectName() : std::string();
    auto find = [&](const char* name) -> EffectVariablePtr
    {
        EffectVariablePtr variable = technique ? technique->FindVariable(name) : nullptr;
        if (!variable)
            g_Log.Error("Can't find variable \"%s\" in effect \"%s\"\n", name,
                        technique ? effectName.c_str() : kEffectName);
        return variable;
    };
    if (EffectVariablePtr diffuse = find("Diffuse"))
        diffuse->SetPointer(diffuseTexture);
    if (technique && technique->IsVariableAccessed("Light1"))
    {
        technique->SetVariablePointer("Light1", lightTexture1);
        technique->SetVariablePointer("Light2", lightTexture2);
        technique->SetVariablePointer("Light3", lightTexture3);
    }
    DeviceStateCache& cache = *DeviceStateCache::Instance();
    D3DXMATRIX transposed;
    if (EffectVariablePtr view = find("ViewMatrix"))
        view->SetMatrix(*D3DXMatrixTranspose(&transposed, &cache.GetTransform(D3DTS_VIEW)));
    if (EffectVariablePtr projection = find("ProjectionMatrix"))
        projection->SetMatrix(
            *D3DXMatrixTranspose(&transposed, &cache.GetTransform(D3DTS_PROJECTION)));
    if (EffectVariablePtr eye = find("EyePosition"))
    {
        D3DXVECTOR4 position(0, 0, 0, 0);
        if (camera)
        {
            const float* p = camera->GetPosition();
            position = D3DXVECTOR4(p[0], p[1], p[2], 0);
        }
        eye->SetVector(position);
    }
}

void CRainParticleRenderer::Render(const RainLock& lock)
{
    if (!m_pParticles || m_Failed)
        return;
    if (!PrepareBuffers(lock))
        return;
    DeviceStateCache& cache = *DeviceStateCache::Instance();
    IDirect3DDevice9* device = cache.GetDevice();
    cache.PushStates();
    D3DMATERIAL9 white = {};
    white.Diffuse = white.Ambient = D3DXCOLOR(1, 1, 1, 1);
    white.Power = 1;
    device->SetMaterial(&white);

    Technique* technique = m_Effect.GetFirstValidTechnique();
    SetVariables(technique);
    if (technique)
        technique->ApplyPass(0);
    else
    {
        // Without the effect the draw still goes out, through the fixed function.
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        device->SetFVF(kFvf);
    }
    device->SetStreamSource(0, m_pVertexBuffer, 0, sizeof(CRainParticle::Vertex));
    m_pIndexBuffer->Update();
    if (m_pIndexBuffer->GetDeviceBuffer())
    {
        device->SetIndices(m_pIndexBuffer->GetDeviceBuffer());
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4 * m_NumDrawn,
                                     m_pIndexBuffer->GetOffset() / 4, 2 * m_NumDrawn);
        cache.CountDrawCall();
    }
    cache.PopStates();
}
