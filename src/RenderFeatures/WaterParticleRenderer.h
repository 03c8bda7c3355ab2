// CWaterParticleRenderer: draws a water particle system's drops as camera-facing quads, one cell
// of a texture atlas each, in one indexed draw with its own copy of the "WaterParticle" effect.
#pragma once

#include "Graphics/BufferManager.h"
#include "Graphics/DeviceObject.h"
#include "Graphics/Effect.h"
#include "Graphics/EffectUpdateObserver.h"
#include "RenderFeatures/ParticleQuads.h"
#include "Utils/Timer.h"
#include "Utils/TuningControl.h"

#include <d3d9.h>
#include <d3dx9math.h>

#include <cstdint>
#include <string>

class CWaterParticleCollection;
class DeviceStateCache;
class Object;
class ParticleUpdateThread;

class CWaterParticleRenderer : public EffectUpdateObserver, public CDeviceObject
{
public:
    // What the vertex buffer and the index pattern hold; more records are neither filled nor
    // drawn.
    static constexpr uint32_t kMaxParticles = 30000;
    static constexpr UINT kStride = sizeof(ParticleQuadVertex);
    static const char* const kEffectName;

    explicit CWaterParticleRenderer(CWaterParticleCollection* particles);
    ~CWaterParticleRenderer() override;
    CWaterParticleRenderer(const CWaterParticleRenderer&) = delete;
    CWaterParticleRenderer& operator=(const CWaterParticleRenderer&) = delete;

    // The atlas grid, the colour keys, the noise, the effect's tunable constants under
    // prefix + ".Effect." and the shared "Fog.Mode". The grid's callback takes the guard's lock,
    // since births on the update thread read it.
    void BindTuning(TuningControl& tuning, const std::string& prefix, ParticleUpdateThread* guard);
    // The fill and the count hold the guard's lock (when one is set), so that the draw never
    // sees the update thread's half-written drops.
    void SetFillGuard(ParticleUpdateThread* guard) { m_pGuard = guard; }
    void Render();
    // False when nothing can be drawn (the buffers are refused or the fill failed); else the
    // drops filled in drawCount.
    bool PrepareBuffers(uint64_t& drawCount);
    void AcquireEffect();

    // EffectUpdateObserver: a reloaded "WaterParticle" is taken again.
    void OnEffectUpdate(const std::weak_ptr<Effect>& effect) override;
    // CDeviceObject: the dynamic vertex buffer goes; the next draw makes it again.
    void ReleaseDeviceResources() override;

    IDirect3DVertexBuffer9* GetVertexBuffer() const { return m_pVertexBuffer; }
    Effect& GetEffect() { return m_Effect; }
    bool IsEffectAcquired() const { return m_bEffectAcquired; }

    CWaterParticleCollection* particles;
    // Set by the city before each frame; not owned.
    const Object* camera = nullptr;
    // The vertex buffer was refused: nothing is drawn any more.
    bool failed = false;
    uint64_t cellColumns = 0, cellRows = 0, cellCount = 0;
    // (red, green, blue, height) of the lower and the upper colour key.
    D3DXVECTOR4 colorHeight1 = D3DXVECTOR4(0, 0, 0, 0), colorHeight2 = D3DXVECTOR4(0, 0, 0, 0);
    // (noise scale, noise amplitude, 0, 0).
    D3DXVECTOR4 noiseParams = D3DXVECTOR4(0, 0, 0, 0);
    DWORD fvf = kParticleQuadFvf;
    // Set by the city; not owned.
    IDirect3DBaseTexture9* diffuseTexture = nullptr;
    CLocalTimer clock;
    // The Direct3D fog mode number of "Fog.Mode".
    float fogMode = 0;

private:
    void SetEffectVariables();

    IDirect3DVertexBuffer9* m_pVertexBuffer = nullptr;
    CBufferManager<IB>::BufferPtr m_pIndexBuffer;
    DeviceStateCache* m_pStateCache;
    ParticleUpdateThread* m_pGuard = nullptr;
    bool m_bEffectAcquired = false;
    Effect m_Effect;
    // Where the effect's constants were bound, to bind a reloaded effect again.
    TuningControl* m_pTuning = nullptr;
    std::string m_EffectPrefix;
    TuningLinkOwner m_TuningLinks;
};
