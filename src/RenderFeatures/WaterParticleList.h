// The water drops' container: CWaterParticleCollection (what a system advances and draws) and
// CWaterParticleSimpleList, a growing array whose dead records are reused and drawn as empty
// quads.
#pragma once

#include "RenderFeatures/ParticleQuads.h"
#include "RenderFeatures/WaterParticle.h"

#include <d3d9.h>

#include <cstdint>
#include <vector>

class CWaterParticleEmitter;
class CWaterParticleRenderer;
class CWaterParticleSettings;

class CWaterParticleCollection
{
public:
    virtual ~CWaterParticleCollection() = default;
    virtual void Update(float dt) = 0;
    // Writes the drops drawn (at most the renderer's capacity) into the buffer; the lock's
    // failure, else the unlock's result.
    virtual HRESULT FillVertexBuffer(IDirect3DVertexBuffer9* vertexBuffer) = 0;
    // Every record, dead ones included.
    virtual uint64_t GetNumParticles() = 0;
};

class CWaterParticleSimpleList : public CWaterParticleCollection
{
public:
    CWaterParticleSimpleList(CWaterParticleEmitter* emitter, CWaterParticleSettings* settings,
                             CWaterParticleRenderer* renderer);

    // Births go into dead records first, then to the end; every record already there, dead
    // ones included, is advanced, the new ones not.
    void Update(float dt) override;
    HRESULT FillVertexBuffer(IDirect3DVertexBuffer9* vertexBuffer) override;
    uint64_t GetNumParticles() override { return m_Particles.size(); }

    const std::vector<CWaterParticle>& GetParticles() const { return m_Particles; }
    // The corner k of the cell (column, row) lies at entry (column x rows + row) x 4 + k.
    const std::vector<D3DXVECTOR2>& GetAtlasTable() const { return m_AtlasTable; }

private:
    void UpdateAtlasTable();

    CWaterParticleEmitter* m_pEmitter;
    CWaterParticleSettings* m_pSettings;
    CWaterParticleRenderer* m_pRenderer;
    std::vector<CWaterParticle> m_Particles;
    int m_TableColumns = 0, m_TableRows = 0;
    std::vector<D3DXVECTOR2> m_AtlasTable;
};
