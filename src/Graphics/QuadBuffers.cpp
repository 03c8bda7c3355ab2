// The pooled buffers of a screen rectangle.
#include "Graphics/QuadBuffers.h"

#include <cstring>

// Keeps one vertex and one index buffer for a four-corner quad, creating both on the first Get and
// again once either has lost its shared buffer; the name is kept as a pointer, so its text must
// outlive the object.
CQuadBuffers::CQuadBuffers(UINT vertexSize, DWORD fvf, bool ownBuffers, const char* name,
                           const WORD (&order)[6])
    : m_nVertexSize(vertexSize), m_dwFVF(fvf), m_bOwnBuffers(ownBuffers), m_strName(name)
{
    std::memcpy(m_Order, order, sizeof(m_Order));
}

void CQuadBuffers::Get(VertexBufferPtr& vertices, IndexBufferPtr& indices)
{
    if (!m_pVertices || !m_pVertices->GetSharedBuffer() || !m_pIndices->GetSharedBuffer())
    {
        m_pVertices = CBufferManager<VB>::Instance()->CreateBuffer(
            4 * m_nVertexSize, m_dwFVF, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT,
            m_bOwnBuffers, m_strName);
        m_pIndices = CBufferManager<IB>::Instance()->CreateBuffer(
            sizeof(m_Order), D3DFMT_INDEX16, D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, m_bOwnBuffers,
            m_strName);
        // Only the indices are written here, once per creation; the corners are left to the
        // caller.
        if (BYTE* data = m_pIndices->GetData(true))
            std::memcpy(data, m_Order, sizeof(m_Order));
    }
    vertices = m_pVertices;
    indices = m_pIndices;
}
