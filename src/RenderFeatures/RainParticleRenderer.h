// CRainParticleRenderer: draws the rain's drops as camera-facing quads in one indexed draw with
// its own copy of the "CG.RainParticle" effect, from one dynamic vertex buffer filled each frame
// and one pooled index buffer of quads.
#pragma once

#include "Graphics/BufferManager.h"
#include "Graphics/DeviceObject.h"
#include "Graphics/Effect.h"
#include "Graphics/EffectUpdateObserver.h"
#include "RenderFeatures/RainParticles.h"
#include "Utils/TuningControl.h"

#include <d3d9.h>
#include <d3dx9math.h>

#include <cstdint>
#include <memory>
#include <string>

class Camera;

class CRainParticleRenderer : public EffectUpdateObserver, public CDeviceObject
{
public:
    explicit CRainParticleRenderer(CRainParticleCollection* particles);
    ~CRainParticleRenderer() override;
    CRainParticleRenderer(const CRainParticleRenderer&) = delete;
    CRainParticleRenderer& operator=(const CRainParticleRenderer&) = delete;

    // The atlas grid and obstacle keys under the prefix, then the effect's tunable constants
    // under prefix + ".Effect.".
    void BindTuning(const std::string& prefix, TuningControl& tuning, const RainLock& lock);
    // Fills the vertex buffer (under the lock given, which the advances hold) and draws.
    void Render(const RainLock& lock = RainLock());
    // False when nothing is to be drawn: failed, no vertex buffer, or no drop written.
    bool PrepareBuffers(const RainLock& lock = RainLock());
    void AcquireEffect();

    // EffectUpdateObserver: a reloaded "RainParticle" (with or without the set's prefix) is taken
    // again.
    void OnEffectUpdate(const std::weak_ptr<Effect>& effect) override;
    // CDeviceObject: the vertex buffer goes; the next draw makes it again.
    void ReleaseDeviceResources() override;

    // Written by tuning under the lock: the advances read the grid for new drops' cells.
    uint64_t GetCellColumns() const { return m_CellColumns; }
    uint64_t GetCellRows() const { return m_CellRows; }
    uint64_t GetCellCount() const { return m_CellCount; }
    bool IsFailed() const { return m_Failed; }
    bool IsEffectAcquired() const { return m_EffectAcquired; }
    int GetNumDrawn() const { return m_NumDrawn; }
    IDirect3DVertexBuffer9* GetVertexBuffer() const { return m_pVertexBuffer; }
    Effect& GetEffect() { return m_Effect; }
    bool GetDrawObstacle() const { return m_DrawObstacle; }
    const D3DXVECTOR4& GetObstacleMin() const { return m_ObstacleMin; }
    const D3DXVECTOR4& GetObstacleMax() const { return m_ObstacleMax; }

    // Set by the owner; not owned.
    Camera* camera = nullptr;
    IDirect3DBaseTexture9* diffuseTexture = nullptr;
    IDirect3DBaseTexture9* lightTexture1 = nullptr;
    IDirect3DBaseTexture9* lightTexture2 = nullptr;
    IDirect3DBaseTexture9* lightTexture3 = nullptr;

    static constexpr DWORD kFvf = kParticleQuadFvf;
    // Looked up with the effect set's prefix first, like every feature effect.
    static const char* const kEffectName;

private:
    void SetVariables();

    CRainParticleCollection* m_pParticles;
    IDirect3DVertexBuffer9* m_pVertexBuffer = nullptr;
    CBufferManager<IB>::BufferPtr m_pIndexBuffer;
    bool m_Failed = false;
    uint64_t m_CellColumns = 1, m_CellRows = 1, m_CellCount = 1;
    // Tuning values only: nothing draws the obstacle.
    bool m_DrawObstacle = false;
    D3DXVECTOR4 m_ObstacleMin = D3DXVECTOR4(0, 0, 0, 0);
    D3DXVECTOR4 m_ObstacleMax = D3DXVECTOR4(0, 0, 0, 0);
    int m_NumDrawn = 0;
    bool m_EffectAcquired = false;
    // Our own copy, so that the variables set here belong to this renderer alone.
    Effect m_Effect;
    TuningLinkOwner m_TuningLinks;
};
