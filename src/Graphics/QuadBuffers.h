// The pair of pooled buffers behind a screen rectangle drawn every frame: four vertices and the
// six indices of its two triangles, kept for the process and made again when the pools were.
#pragma once

#include "Graphics/BufferManager.h"

class CQuadBuffers
{
public:
    typedef CBufferManager<VB>::BufferPtr VertexBufferPtr;
    typedef CBufferManager<IB>::BufferPtr IndexBufferPtr;

    // vertexSize and fvf describe one corner; order is the two triangles over corners 0 to 3.
    CQuadBuffers(UINT vertexSize, DWORD fvf, bool ownBuffers, const char* name,
                 const WORD (&order)[6]);

    // The buffers, made on first use; made again when their pools were deleted and made anew,
    // since buffers of a deleted pool can no longer upload.
    void Get(VertexBufferPtr& vertices, IndexBufferPtr& indices);

private:
    UINT m_nVertexSize;
    DWORD m_dwFVF;
    bool m_bOwnBuffers;
    const char* m_strName;
    WORD m_Order[6];
    VertexBufferPtr m_pVertices;
    IndexBufferPtr m_pIndices;
};
