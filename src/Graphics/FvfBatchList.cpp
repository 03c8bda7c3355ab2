// FvfBatchList: keeping the batches and drawing them.
#include "Graphics/FvfBatchList.h"

#include "Graphics/DeviceStateCache.h"
#include "Graphics/Material.h"

#include <d3dx9.h>

// Keeps ready-made batches in the order they were added and replays them on the cache's device,
// one state level per batch. Each batch holds a reference on its vertex buffer from the moment it
// is added until the list is cleared, which destruction also does. Drawing mixes calls through the
// state cache with calls on the raw device, and skips a batch that lacks a buffer.
FvfBatchList::~FvfBatchList()
{
    Clear();
}

void FvfBatchList::Add(const FvfBatch& batch)
{
    // Stored before the reference is taken, so a push_back that throws leaks none.
    m_Batches.push_back(batch);
    if (batch.vertexBuffer)
        batch.vertexBuffer->AddRef();
}

void FvfBatchList::Render()
{
    DeviceStateCache& cache = *DeviceStateCache::Instance();
    IDirect3DDevice9* device = cache.GetDevice();
    if (!device)
        return;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    for (FvfBatch& batch : m_Batches)
    {
        // Without indices there is nothing to draw either.
        if (!batch.vertexBuffer || !batch.indexBuffer)
            continue;
        const UINT stride = D3DXGetFVFVertexSize(batch.fvf);
        cache.PushStates();
        cache.SetTransform(D3DTS_WORLD, identity);
        device->SetFVF(batch.fvf);
        // Without a material the batch draws with the states already in force.
        if (batch.material)
            batch.material->ApplyPass(device, 0);
        // Comes after the material, whose pass could otherwise switch blending on.
        cache.SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        batch.indexBuffer->Update();
        device->SetIndices(batch.indexBuffer->GetDeviceBuffer());
        device->SetStreamSource(0, batch.vertexBuffer, 0, stride);
        // An index buffer that could not be made was logged by its pool.
        if (batch.indexBuffer->GetDeviceBuffer())
        {
            // Bytes to indices: offset 600 with 2-byte indices starts at 300.
            const UINT startIndex =
                batch.indexBuffer->GetOffset() / batch.indexBuffer->GetElementSize();
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, batch.vertexCount, startIndex,
                                         static_cast<UINT>(batch.indexCount / 3));
            cache.CountDrawCall();
        }
        cache.PopStates();
    }
}

std::vector<Material*> FvfBatchList::GetMaterials() const
{
    std::vector<Material*> materials;
    materials.reserve(m_Batches.size());
    for (const FvfBatch& batch : m_Batches)
        materials.push_back(batch.material);
    return materials;
}

void FvfBatchList::Clear()
{
    for (FvfBatch& batch : m_Batches)
        if (batch.vertexBuffer)
            batch.vertexBuffer->Release();
    // The swap also frees the storage and drops the index buffer pointers.
    std::vector<FvfBatch>().swap(m_Batches);
}
