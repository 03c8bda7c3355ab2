// FvfBatchList: ready-made triangle batches in fixed-function vertex formats, each with its
// index buffer and material, drawn in world coordinates with the material's first pass.
#pragma once

#include "Graphics/BufferManager.h"

#include <d3d9.h>

#include <cstdint>
#include <vector>

class Material;

struct FvfBatch
{
    uint64_t indexCount = 0; // a triangle list
    uint32_t vertexCount = 0;
    uint32_t fvf = 0;
    // A batch without one (or without an index buffer) is not drawn. The list holds a reference of
    // its own; give a buffer of the managed pool, which outlives a device reset.
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    CBufferManager<IB>::BufferPtr indexBuffer;
    Material* material = nullptr; // not owned
};

class FvfBatchList
{
public:
    FvfBatchList() = default;
    ~FvfBatchList();
    FvfBatchList(const FvfBatchList&) = delete;
    FvfBatchList& operator=(const FvfBatchList&) = delete;

    // Appends the batch, drawn after those added before it.
    void Add(const FvfBatch& batch);
    // Each batch: identity world transform, its format, its material's first pass, no alpha
    // blending; the states are put back after each.
    void Render();
    // The material of every batch in order, null ones included.
    std::vector<Material*> GetMaterials() const;
    // Drops every batch with its references.
    void Clear();

    const std::vector<FvfBatch>& GetBatches() const { return m_Batches; }

private:
    std::vector<FvfBatch> m_Batches;
};
