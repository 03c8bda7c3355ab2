// WaterSurfaceMesh: the water object's first mesh copied into pooled buffers with world-space
// positions, and its draw with whatever format, shaders and states the caller set.
#include "RenderFeatures/WaterSurfaceMesh.h"

#include "Graphics/DeviceStateCache.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Utils/Log.h"

#include <algorithm>
#include <cstring>

WaterSurfaceMesh::~WaterSurfaceMesh() = default;

HRESULT WaterSurfaceMesh::Build(GeomObject* object)
{
    // Everything from an earlier build goes first. A build that fails below then leaves no buffers
    // and a triangle count of 0, which makes Draw return at once.
    m_VertexBuffer.reset();
    m_IndexBuffer.reset();
    m_VertexCount = m_TriangleCount = m_Stride = 0;
    if (!object)
    {
        g_Log.Error("Can't build the water surface: no water object\n");
        return E_FAIL;
    }
    const float* position = object->GetWorldPosition();
    m_Position = D3DXVECTOR3(position[0], position[1], position[2]);

    m_pStateCache = DeviceStateCache::Instance();
    m_pDevice = m_pStateCache->GetDevice();
    if (!m_pDevice)
    {
        g_Log.Error("Can't build the water surface: no device\n");
        return E_FAIL;
    }
    // Nothing is drawn from an object that has nothing to copy.
    const Mesh* mesh = object->GetNumMeshes() ? object->GetMesh(0) : nullptr;
    // The stride must not be 0 also because the position loop below advances by it and would never
    // end.
    if (!mesh || !mesh->vertexCount || !mesh->stride)
    {
        g_Log.Error("Can't build the water surface: object %s has no vertices\n",
                    object->GetName().c_str());
        return E_FAIL;
    }

    m_VertexCount = mesh->vertexCount;
    m_Stride = mesh->stride;
    m_TriangleCount = mesh->triangleCount;
    m_FVF = mesh->fvf;
    m_VertexBuffer = CBufferManager<VB>::Instance()->CreateBuffer(
        m_Stride * m_VertexCount, m_FVF, D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, false,
        "WaterSurfaceObject_Vertices");
    // Three 16-bit indices make 6 bytes per triangle, so 100 triangles take 600 bytes.
    m_IndexBuffer = CBufferManager<IB>::Instance()->CreateBuffer(
        m_TriangleCount * 6, D3DFMT_INDEX16, D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, false,
        "WaterSurfaceObject_Indices");

    BYTE* vertices = m_VertexBuffer->GetData(true);
    // The copy is limited to the smaller of the buffer and the source, so neither is overrun when
    // the mesh's counts and its data disagree.
    const size_t vertexBytes =
        std::min<size_t>(m_VertexBuffer->GetSize(), mesh->vertexData->size());
    if (vertexBytes)
        std::memcpy(vertices, mesh->vertexData->data(), vertexBytes);
    // The surface stays where the object was at set-up.
    for (size_t offset = 0; offset + sizeof(D3DXVECTOR3) <= vertexBytes; offset += m_Stride)
    {
        // The position is taken to be the first three floats of each vertex and is transformed in
        // place; the other vertex data stays as copied. The loop's test skips a cut-off last
        // vertex: with a stride of 32 and 70 bytes, the vertices at 0 and 32 are moved, but the
        // one at 64 would need 76 bytes.
        D3DXVECTOR3* p = reinterpret_cast<D3DXVECTOR3*>(vertices + offset);
        D3DXVec3TransformCoord(p, p, &object->world);
    }
    // The source holds 16-bit indices, so its element count is turned into bytes before the two
    // sizes are compared.
    const size_t indexBytes =
        std::min<size_t>(m_IndexBuffer->GetSize(), mesh->indexData->size() * sizeof(uint16_t));
    if (indexBytes)
        std::memcpy(m_IndexBuffer->GetData(true), mesh->indexData->data(), indexBytes);
    return S_OK;
}

void WaterSurfaceMesh::Draw()
{
    // Covers a surface never built, a failed build, and a mesh with vertices but no triangles,
    // which Build accepts.
    if (!m_pDevice || !m_VertexBuffer || !m_IndexBuffer || !m_TriangleCount)
        return;
    // Both buffers are brought up to date before their device buffers are asked for; if either has
    // none, the draw is skipped.
    m_VertexBuffer->Update();
    m_IndexBuffer->Update();
    if (!m_VertexBuffer->GetDeviceBuffer() || !m_IndexBuffer->GetDeviceBuffer())
        return;
    // The vertex buffer's place in the pool is given here as a byte offset, so the base vertex of
    // the draw stays 0 and the indices count from the mesh's own first vertex.
    m_pDevice->SetStreamSource(0, m_VertexBuffer->GetDeviceBuffer(), m_VertexBuffer->GetOffset(),
                               m_Stride);
    m_pDevice->SetIndices(m_IndexBuffer->GetDeviceBuffer());
    // SetIndices takes no offset, so the place in the pool becomes a first index: a byte offset of
    // 1200 with 2-byte elements starts at index 600.
    const UINT startIndex = m_IndexBuffer->GetOffset() / m_IndexBuffer->GetElementSize();
    m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, m_VertexCount, startIndex,
                                    m_TriangleCount);
    m_pStateCache->CountDrawCall();
}

const BYTE* WaterSurfaceMesh::GetVertexData() const
{
    return m_VertexBuffer ? m_VertexBuffer->GetData(false) : nullptr;
}
