// CRainParticleRenderer: the buffers made on first draw, the fill, the effect's variables and
// the one indexed draw of all drops, and the renderer's tuning links.
#include "RenderFeatures/RainParticleRenderer.h"

#include "Graphics/DeviceStateCache.h"
#include "Graphics/EffectManager.h"
#include "RenderFeatures/ParticleQuads.h"
#include "Scene/Camera.h"

// Draws a collection's live drops as textured quads with one indexed draw call. Render calls
// PrepareBuffers, which makes the buffers and takes the effect when they are lacking, then has the
// collection write its drops under the rain lock. That lock is released before any device state is
// touched, so the draw works only from the filled buffer and m_NumDrawn. BindTuning links the
// atlas grid, which the emitter and the vertex writer read back through the getters.
const char* const CRainParticleRenderer::kEffectName = "RainParticle";

namespace
{
// Both buffers are sized for the most drops a fill may write, so they need no regrowing as the
// rain thickens.
const uint32_t kQuads = CRainParticleCollection::kMaxDrawnParticles;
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
                // New drops read the grid during an advance, possibly on the update thread, so the
                // count is written under the lock.
                auto guard = HoldRainLock(lock);
                this->*count = ParticleGridCount(value);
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
        // The link runs after this helper has returned, so it holds the address of the member
        // itself, which is good for as long as the renderer lives.
        D3DXVECTOR4* stored = &target;
        tuning.AddParameterLink(
            base + "x", base + "y", base + "z",
            [stored](float x, float y, float z) { *stored = D3DXVECTOR4(x, y, z, 0); }, owner);
    };
    corner("MinCorner", D3DXVECTOR3(-100, -100, 0), m_ObstacleMin);
    corner("MaxCorner", D3DXVECTOR3(100, 100, 200), m_ObstacleMax);
    // The effect's constants are reached through a technique, so the effect is fetched here
    // instead of waiting for the first draw. With no valid technique those keys stay unbound.
    if (!m_EffectAcquired)
        AcquireEffect();
    if (Technique* technique = m_Effect.GetFirstValidTechnique())
        technique->BindTuningVariables(tuning, p + "Effect.");
}

void CRainParticleRenderer::AcquireEffect()
{
    Effect* effect = EffectManager::Instance()->GetEffect(kEffectName);
    // Flag and copy stay as they were: a first fetch is tried again by the next PrepareBuffers,
    // and a reload that finds nothing keeps the earlier effect.
    if (!effect)
        return;
    m_Effect = *effect;
    m_EffectAcquired = true;
}

void CRainParticleRenderer::OnEffectUpdate(const std::weak_ptr<Effect>& effect)
{
    if (IsReloadOf(effect, kEffectName))
        AcquireEffect();
}

void CRainParticleRenderer::ReleaseDeviceResources()
{
    if (m_pVertexBuffer)
        m_pVertexBuffer->Release();
    // Cleared so that a second call, such as the destructor's, does not release the buffer twice,
    // and so that PrepareBuffers sees it must make a new one.
    m_pVertexBuffer = nullptr;
}

bool CRainParticleRenderer::PrepareBuffers(const RainLock& lock)
{
    if (m_Failed)
        return false;
    IDirect3DDevice9* device = DeviceStateCache::Instance()->GetDevice();
    // A missing device is not recorded as a failure, so the next frame tries again.
    if (!device)
        return false;
    if (!m_pIndexBuffer)
        m_pIndexBuffer = CreateParticleQuadIndices(kQuads);
    if (!m_pVertexBuffer &&
        (FAILED(CreateParticleVertexBuffer(device, kQuads, kFvf, &m_pVertexBuffer)) ||
         !m_pVertexBuffer))
    {
        m_pVertexBuffer = nullptr;
        // This failure is final: nothing in the class clears the flag, and Render returns at once
        // from then on.
        m_Failed = true;
    }
    if (m_Failed || !m_pVertexBuffer)
        return false;
    if (!m_EffectAcquired)
        AcquireEffect();
    // An advance may change or reallocate the drop array, so the fill must not overlap one.
    auto guard = HoldRainLock(lock);
    m_NumDrawn = m_pParticles->FillVertexBuffer(m_pVertexBuffer);
    return m_NumDrawn > 0;
}

void CRainParticleRenderer::SetVariables()
{
    ParticleEffectVariables variables(m_Effect, kEffectName);
    variables.SetTexture("Diffuse", diffuseTexture);
    if (variables.IsAccessed("Light1"))
    {
        variables.SetTexture("Light1", lightTexture1);
        variables.SetTexture("Light2", lightTexture2);
        variables.SetTexture("Light3", lightTexture3);
    }
    variables.SetViewVariables(camera);
}

void CRainParticleRenderer::Render(const RainLock& lock)
{
    if (!m_pParticles || m_Failed)
        return;
    if (!PrepareBuffers(lock))
        return;
    DeviceStateCache& cache = *DeviceStateCache::Instance();
    IDirect3DDevice9* device = cache.GetDevice();
    // Every path from here must reach PopStates. A missing index buffer therefore skips only the
    // draw and does not return.
    cache.PushStates();
    SetWhiteMaterial(device);
    SetVariables();
    if (Technique* technique = m_Effect.GetFirstValidTechnique())
        technique->ApplyPass(0);
    else
    {
        // Without the effect the draw still goes out, through the fixed function.
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        device->SetFVF(kFvf);
    }
    device->SetStreamSource(0, m_pVertexBuffer, 0, sizeof(ParticleQuadVertex));
    m_pIndexBuffer->Update();
    if (m_pIndexBuffer->GetDeviceBuffer())
    {
        device->SetIndices(m_pIndexBuffer->GetDeviceBuffer());
        // The start index counts indices, so the offset is divided by the 4 bytes of a 32-bit
        // index. Full buffers need that width, as 65535 quads number their vertices up to 262139.
        // For 100 drops this draws 400 vertices as 200 triangles.
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4 * m_NumDrawn,
                                     m_pIndexBuffer->GetOffset() / 4, 2 * m_NumDrawn);
        cache.CountDrawCall();
    }
    cache.PopStates();
}
