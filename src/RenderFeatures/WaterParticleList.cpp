// The water drops' array: births into dead records, the advance, the atlas table and the fill.
#include "RenderFeatures/WaterParticleList.h"

#include "RenderFeatures/WaterParticleEmitter.h"
#include "RenderFeatures/WaterParticleRenderer.h"

#include <algorithm>

// Keeps the drops in one array that grows but does not shrink, and writes them out as quads.
// Update asks the emitter for births and ages the records; FillVertexBuffer then writes the first
// records up to the renderer's capacity, taking texture corners from a table rebuilt when the grid
// changes. The emitter, settings and renderer are held but not deleted here.
CWaterParticleSimpleList::CWaterParticleSimpleList(CWaterParticleEmitter* emitter,
                                                   CWaterParticleSettings* settings,
                                                   CWaterParticleRenderer* renderer)
    : m_pEmitter(emitter), m_pSettings(settings), m_pRenderer(renderer)
{
}

void CWaterParticleSimpleList::Update(float dt)
{
    // While the emitter cannot emit, its timing is not advanced either.
    int n = m_pEmitter->CanEmit() ? m_pEmitter->CountNewParticles(dt) : 0;
    for (CWaterParticle& particle : m_Particles)
    {
        if (particle.dead && n > 0)
        {
            m_pEmitter->CreateParticle(particle);
            --n;
            continue;
        }
        particle.Advance(dt);
    }
    for (; n > 0; --n)
    {
        // Growing may move the array, so it waits until the loop over references into it has
        // ended.
        m_Particles.emplace_back();
        m_pEmitter->CreateParticle(m_Particles.back());
    }
}

void CWaterParticleSimpleList::UpdateAtlasTable()
{
    const int columns = static_cast<int>(m_pRenderer->cellColumns);
    const int rows = static_cast<int>(m_pRenderer->cellRows);
    if (columns != m_TableColumns || rows != m_TableRows)
        m_AtlasTable.clear();
    m_TableColumns = columns;
    m_TableRows = rows;
    // A grid without cells leaves the table empty, and the fill then uses (0, 0) for the corners.
    if (!m_AtlasTable.empty() || columns < 1 || rows < 1)
        return;
    const float du = 1.0f / static_cast<float>(columns);
    const float dv = 1.0f / static_cast<float>(rows);
    m_AtlasTable.resize(static_cast<size_t>(columns) * rows * 4);
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
        {
            // In a grid of 4 columns and 2 rows, cell (1, 1) starts at entry (1 x 2 + 1) x 4 = 12
            // and spans u 0.25 to 0.5, v 0.5 to 1.
            D3DXVECTOR2* corner = &m_AtlasTable[(static_cast<size_t>(c) * rows + r) * 4];
            corner[0] = D3DXVECTOR2(c * du, r * dv);
            corner[1] = D3DXVECTOR2((c + 1) * du, r * dv);
            corner[2] = D3DXVECTOR2((c + 1) * du, (r + 1) * dv);
            corner[3] = D3DXVECTOR2(c * du, (r + 1) * dv);
        }
}

HRESULT CWaterParticleSimpleList::FillVertexBuffer(IDirect3DVertexBuffer9* vertexBuffer)
{
    UpdateAtlasTable();
    const size_t drawn =
        std::min<size_t>(m_Particles.size(), CWaterParticleRenderer::kMaxParticles);
    void* data = nullptr;
    // Discarding gives up the old contents, so each drawn record must be written again, dead ones
    // too.
    const HRESULT locked = vertexBuffer->Lock(
        0, static_cast<UINT>(drawn * 4 * sizeof(ParticleQuadVertex)), &data, D3DLOCK_DISCARD);
    if (FAILED(locked) || !data)
        return FAILED(locked) ? locked : E_FAIL;
    ParticleQuadVertex* out = static_cast<ParticleQuadVertex*>(data);
    for (size_t i = 0; i < drawn; ++i, out += 4)
    {
        const CWaterParticle& particle = m_Particles[i];
        if (particle.dead)
        {
            for (int k = 0; k < 4; ++k)
                out[k].size = 0;
            continue;
        }
        // The stride is the row count the table was built with, so index and table agree.
        const size_t cell =
            static_cast<size_t>(particle.cellColumn * m_TableRows + particle.cellRow) * 4;
        D3DXVECTOR2 uv[4];
        // A drop born under a larger grid can point past the present table; its corners then fall
        // back to (0, 0).
        for (size_t k = 0; k < 4; ++k)
            uv[k] = cell + k < m_AtlasTable.size() ? m_AtlasTable[cell + k] : D3DXVECTOR2(0, 0);
        WriteParticleQuad(out, particle.drawPosition, particle.alpha, particle.angle, particle.size,
                          uv);
    }
    return vertexBuffer->Unlock();
}
