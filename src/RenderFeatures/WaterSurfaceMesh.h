// WaterSurfaceMesh: the water object's first mesh copied once into pooled buffers with its
// positions already in world space, which the pond draws with the water effect.
#pragma once

#include "Graphics/BufferManager.h"

#include <d3d9.h>
#include <d3dx9math.h>

#include <cstdint>

class DeviceStateCache;
class GeomObject;

class WaterSurfaceMesh
{
public:
    WaterSurfaceMesh() = default;
    ~WaterSurfaceMesh();
    WaterSurfaceMesh(const WaterSurfaceMesh&) = delete;
    WaterSurfaceMesh& operator=(const WaterSurfaceMesh&) = delete;

    // E_FAIL (logged) without a device, or for an object without meshes or vertices: nothing is
    // drawn then. Moving the object later does not move the surface.
    HRESULT Build(GeomObject* object);
    // Vertex format, shaders and states are the caller's.
    void Draw();

    DWORD GetFVF() const { return m_FVF; }
    const D3DXVECTOR3& GetPosition() const { return m_Position; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint32_t GetTriangleCount() const { return m_TriangleCount; }
    // The world-space vertices as built (positions in the first three floats), for the tests.
    const BYTE* GetVertexData() const;
    uint32_t GetStride() const { return m_Stride; }

private:
    DeviceStateCache* m_pStateCache = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
    CBufferManager<VB>::BufferPtr m_VertexBuffer;
    CBufferManager<IB>::BufferPtr m_IndexBuffer;
    uint32_t m_Stride = 0;
    uint32_t m_VertexCount = 0;
    uint32_t m_TriangleCount = 0;
    DWORD m_FVF = 0;
    D3DXVECTOR3 m_Position = D3DXVECTOR3(0, 0, 0);
};
