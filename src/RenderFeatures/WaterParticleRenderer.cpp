// The water drops' drawing: the buffers, the effect and its variables, and the one indexed draw.
#include "RenderFeatures/WaterParticleRenderer.h"

#include "Graphics/DeviceStateCache.h"
#include "Graphics/EffectLuaState.h"
#include "Graphics/EffectManager.h"
#include "RenderFeatures/ParticleQuads.h"
#include "RenderFeatures/ParticleUpdateThread.h"
#include "RenderFeatures/WaterParticleList.h"

#include <algorithm>
#include <cstring>

// Draws the drops as quads with one effect, from values that tuning links write into the members.
// Each Render creates what is still missing, fills the vertex buffer under the guard's lock,
// passes members and cached device states to the effect, and draws. A vertex buffer that cannot be
// created sets a flag, and while it is set later frames return at once.
const char* const CWaterParticleRenderer::kEffectName = "WaterParticle";

CWaterParticleRenderer::CWaterParticleRenderer(CWaterParticleCollection* particlesIn)
    : particles(particlesIn), m_pStateCache(DeviceStateCache::Instance())
{
}

CWaterParticleRenderer::~CWaterParticleRenderer()
{
    ReleaseDeviceResources();
}

void CWaterParticleRenderer::BindTuning(TuningControl& tuning, const std::string& prefix,
                                        ParticleUpdateThread* guard)
{
    const void* owner = m_TuningLinks.Tag(tuning);
    const std::string grid[3] = {prefix + ".Renderer.NumWidthParticles",
                                 prefix + ".Renderer.NumHeightParticles",
                                 prefix + ".Renderer.NumParticlesOnTexture"};
    for (const std::string& key : grid)
        tuning.GetValue(key, 0);
    tuning.AddParameterLink(
        grid[0], grid[1], grid[2],
        [this, guard](float columns, float rows, float count)
        {
            // Empty without a guard, so the values are then written unlocked. With one, it holds
            // to the end of the callback, and a fill under the same lock cannot meet new columns
            // with old rows.
            std::unique_lock<std::mutex> lock;
            if (guard)
                lock = guard->Lock();
            cellColumns = ParticleGridCount(columns);
            cellRows = ParticleGridCount(rows);
            cellCount = ParticleGridCount(count);
        },
        owner);

    struct ColourKey
    {
        const char* name;
        const char* height;
        float r, g, b, h;
        D3DXVECTOR4* target;
    };
    // Each row names the keys, their defaults and the vector they fill: red, green and blue in x,
    // y and z, the height in w. The first row's defaults make (1, 1, 1, 20000).
    const ColourKey keys[] = {{"Color1", "Height1", 1, 1, 1, 20000, &colorHeight1},
                              {"Color2", "Height2", 0.5f, 0.5f, 0.2f, 12000, &colorHeight2}};
    for (const ColourKey& key : keys)
    {
        const std::string base = prefix + "." + key.name;
        const std::string height = prefix + "." + key.height;
        tuning.GetValue(base + ".r", key.r);
        tuning.GetValue(base + ".g", key.g);
        tuning.GetValue(base + ".b", key.b);
        tuning.GetValue(height, key.h);
        // The table is gone when the link is called, so the callback captures the member's address
        // by value; the links must therefore not outlive the renderer.
        D3DXVECTOR4* target = key.target;
        tuning.AddParameterLink(
            base + ".r", base + ".g", base + ".b", height,
            [target](float r, float g, float b, float h) { *target = D3DXVECTOR4(r, g, b, h); },
            owner);
    }
    tuning.GetValue(prefix + ".Noise.Scale", 0.0004f);
    tuning.GetValue(prefix + ".Noise.Amplitude", 1000);
    tuning.AddParameterLink(
        prefix + ".Noise.Scale", prefix + ".Noise.Amplitude",
        [this](float scale, float amplitude) { noiseParams = D3DXVECTOR4(scale, amplitude, 0, 0); },
        owner);

    // Comes before the tuning variables are bound, since they belong to the effect's technique.
    AcquireEffect();
    tuning.GetValue(prefix + ".Effect.ParticleLengths.Top", 1);
    tuning.GetValue(prefix + ".Effect.ParticleLengths.Bottom", 1);
    // Kept with the prefix so that OnEffectUpdate can bind a reloaded technique to the same keys.
    m_pTuning = &tuning;
    m_EffectPrefix = prefix + ".Effect.";
    if (Technique* technique = m_Effect.GetFirstValidTechnique())
        technique->BindTuningVariables(tuning, m_EffectPrefix);

    tuning.AddParameterLink(
        "Fog.Mode", [this](float mode) { fogMode = mode; }, owner);
}

// When the manager or the effect is missing, the current effect and the flag stay untouched, so
// PrepareBuffers tries again in the next frame.
void CWaterParticleRenderer::AcquireEffect()
{
    EffectManager* manager = EffectManager::Instance();
    Effect* effect = manager ? manager->GetEffect(kEffectName) : nullptr;
    if (!effect)
        return;
    if (effect->IsMetaEffect())
        MakeMetaEffectWithoutStaticVariables(effect);
    // Emptied first, so the old techniques' tuning links go with them.
    m_Effect = Effect();
    m_Effect = *effect;
    m_bEffectAcquired = true;
}

// A reload brings new techniques, so their tuning variables have to be bound again.
void CWaterParticleRenderer::OnEffectUpdate(const std::weak_ptr<Effect>& effect)
{
    if (!IsReloadOf(effect, kEffectName))
        return;
    AcquireEffect();
    Technique* technique = m_Effect.GetFirstValidTechnique();
    if (technique && m_pTuning)
    {
        technique->BindTuningVariables(*m_pTuning, m_EffectPrefix);
    }
}

// Clearing the pointer lets PrepareBuffers create the buffer anew and makes a second call
// harmless. The index buffer is not touched here.
void CWaterParticleRenderer::ReleaseDeviceResources()
{
    if (m_pVertexBuffer)
        m_pVertexBuffer->Release();
    m_pVertexBuffer = nullptr;
}

// The count is zeroed first, so each failing return leaves nothing to draw. A missing device
// returns false without setting the failure flag, and the next frame tries again.
bool CWaterParticleRenderer::PrepareBuffers(uint64_t& drawCount)
{
    drawCount = 0;
    if (failed)
        return false;
    // Made once for the largest number of drops; a smaller draw uses its beginning.
    if (!m_pIndexBuffer)
        m_pIndexBuffer = CreateParticleQuadIndices(kMaxParticles);
    IDirect3DDevice9* device = m_pStateCache->GetDevice();
    if (!m_pVertexBuffer && device &&
        FAILED(CreateParticleVertexBuffer(device, kMaxParticles, fvf, &m_pVertexBuffer)))
    {
        m_pVertexBuffer = nullptr;
        failed = true;
    }
    if (failed || !m_pVertexBuffer)
        return false;
    if (!m_bEffectAcquired)
        AcquireEffect();
    // Held over both the fill and the count below: a birth between the two would make the draw
    // reach vertices that were not written.
    std::unique_lock<std::mutex> lock;
    if (m_pGuard)
        lock = m_pGuard->Lock();
    // A failed lock leaves the buffer's contents undefined: nothing of it is drawn.
    if (FAILED(particles->FillVertexBuffer(m_pVertexBuffer)))
        return false;
    // The same limit as the list's fill. Dead records count too, as they occupy quads.
    drawCount = std::min<uint64_t>(particles->GetNumParticles(), kMaxParticles);
    return true;
}

void CWaterParticleRenderer::SetEffectVariables()
{
    ParticleEffectVariables variables(m_Effect, kEffectName);
    variables.SetTexture("Diffuse", diffuseTexture);
    variables.SetViewVariables(camera);
    const D3DXMATRIX& view = m_pStateCache->GetTransform(D3DTS_VIEW);
    D3DXMATRIX inverse;
    // D3DX returns null for a matrix without an inverse; the identity then takes its place.
    if (!D3DXMatrixInverse(&inverse, nullptr, &view))
        D3DXMatrixIdentity(&inverse);
    variables.SetTransposedMatrix("InverseViewMatrix", inverse);
    variables.SetVector("ColorHeight1", colorHeight1);
    variables.SetVector("ColorHeight2", colorHeight2);
    variables.SetVector("NoiseParams", noiseParams);
    const DWORD fog = m_pStateCache->GetRenderState(D3DRS_FOGCOLOR);
    const float kByte = 0.003921569f;
    // The state packs alpha, red, green and blue from the top byte down, while the vector wants
    // red first: 0xFF804020 becomes about (0.50, 0.25, 0.13, 1).
    variables.SetVector("FogColor",
                        D3DXVECTOR4(((fog >> 16) & 0xFF) * kByte, ((fog >> 8) & 0xFF) * kByte,
                                    (fog & 0xFF) * kByte, ((fog >> 24) & 0xFF) * kByte));
    const DWORD densityBits = m_pStateCache->GetRenderState(D3DRS_FOGDENSITY);
    float density;
    static_assert(sizeof(density) == sizeof(densityBits), "a float state");
    // The state holds the bits of a float, so they are copied, not converted.
    std::memcpy(&density, &densityBits, sizeof(density));
    // An effect that reads FogDensity gets neither FogParams nor Time from here.
    if (variables.IsAccessed("FogDensity"))
    {
        variables.SetVector("FogDensity", D3DXVECTOR4(density, 0, 0, 0));
        return;
    }
    if (variables.IsAccessed("FogParams"))
        variables.SetVector("FogParams", D3DXVECTOR4(fogMode, density, 0, 0));
    if (variables.IsAccessed("Time"))
    {
        const float t = static_cast<float>(clock.GetTime());
        variables.SetVector("Time", D3DXVECTOR4(t, t, t, t));
    }
}

void CWaterParticleRenderer::Render()
{
    if (!particles || failed)
        return;
    uint64_t n = 0;
    if (!PrepareBuffers(n) || n < 1)
        return;
    IDirect3DDevice9* device = m_pStateCache->GetDevice();
    // Pushed after the early returns, so each push meets its pop at the end.
    m_pStateCache->PushStates();
    SetWhiteMaterial(device);
    // Before ApplyPass, so that the pass finds this frame's values.
    SetEffectVariables();
    device->SetFVF(fvf);
    if (Technique* technique = m_Effect.GetFirstValidTechnique())
        technique->ApplyPass(0);
    device->SetStreamSource(0, m_pVertexBuffer, 0, kStride);
    m_pIndexBuffer->Update();
    device->SetIndices(m_pIndexBuffer->GetDeviceBuffer());
    const UINT vertices = static_cast<UINT>(4 * n);
    // The offset is in bytes and an index takes four of them: offset 48 is index 12.
    const UINT startIndex = m_pIndexBuffer->GetOffset() / 4;
    // A clip plane given in world space reaches a shader draw only in clip space: the cache
    // sends it converted, which takes one draw to settle.
    if (m_pStateCache->ApplyClipPlane())
    {
        // One triangle is enough to settle the plane; it is the first of those the full draw
        // covers again.
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertices, startIndex, 1);
        m_pStateCache->CountDrawCall();
        m_pStateCache->ApplyClipPlane();
    }
    // Two triangles and four vertices for each record: 3 records make 6 triangles over 12
    // vertices.
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertices, startIndex,
                                 static_cast<UINT>(2 * n));
    m_pStateCache->CountDrawCall();
    // Null shaders return the device to the fixed pipeline, so later draws without shaders do not
    // run through this effect's.
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    m_pStateCache->PopStates();
}
