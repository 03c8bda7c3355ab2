// Tests of FvfBatchList: which batches draw and how (format, stride, world transform, indices,
// the material's first pass without blending), the materials it yields and the references it
// holds.
#include "Graphics/FvfBatchList.h"
#include "Graphics/GraphicsTest.h"
#include "Graphics/Material.h"
#include "Graphics/MaterialEffectFiles.h"
#include "Support/ProbeDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// A position of three floats and one packed colour make 12 + 4 = 16 bytes a vertex. The size of
// the vertex buffer in SetUp and the stride expected of each draw both rest on this sum.
const DWORD kFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

class FvfBatchListTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        // The effect has two passes, so a count of one material call in the draw test shows that
        // the list stops after the first.
        files.Write("Lit.xml", MaterialEffectFiles::Text("BasicLit", {},
                                                         {MaterialEffectFiles::LitPass(),
                                                          MaterialEffectFiles::LitPass()}));
        device->AddRef();
        probe = new ProbeDevice(device);
        cache->SetDefaultStates(probe);
        ASSERT_EQ(D3D_OK, device->CreateVertexBuffer(4 * 16, 0, kFvf, D3DPOOL_MANAGED,
                                                     &vertexBuffer, nullptr));
    }

    // The cache goes back to the real device before the probe is released, or it would be left
    // with the probe's pointer. The vertex buffer may still be null here, because TearDown also
    // runs after a failed assertion in SetUp.
    void TearDown() override
    {
        cache->SetDefaultStates(device);
        probe->Release();
        if (vertexBuffer)
            vertexBuffer->Release();
        GraphicsTest::TearDown();
    }

    // The indices wrap at four to stay within the four vertices of the shared buffer: a count of 7
    // gives 0, 1, 2, 3, 0, 1, 2. Each index takes two bytes, hence the doubled size.
    static CBufferManager<IB>::BufferPtr Indices(size_t count)
    {
        CBufferManager<IB>::BufferPtr buffer = CBufferManager<IB>::Instance()->CreateBuffer(
            static_cast<UINT>(count * 2), D3DFMT_INDEX16, 0, D3DPOOL_DEFAULT, false, "Batch");
        uint16_t* indices = reinterpret_cast<uint16_t*>(buffer->GetData(true));
        for (size_t i = 0; i < count; ++i)
            indices[i] = static_cast<uint16_t>(i % 4);
        return buffer;
    }

    // Without vertices only the vertex buffer pointer becomes null. The counts, indices and
    // material stay filled in, so a skipped draw can only come from the missing buffer.
    FvfBatch Batch(size_t indexCount, Material* material, bool withVertices = true) const
    {
        FvfBatch batch;
        batch.indexCount = indexCount;
        batch.vertexCount = 4;
        batch.fvf = kFvf;
        batch.vertexBuffer = withVertices ? vertexBuffer : nullptr;
        batch.indexBuffer = Indices(indexCount);
        batch.material = material;
        return batch;
    }

    // Clearing the log first leaves only the draws of this one Render call for the test to count.
    void Draw(FvfBatchList& list)
    {
        probe->ClearLog();
        device->BeginScene();
        list.Render();
        device->EndScene();
    }

    MaterialEffectFiles files;
    ProbeDevice* probe = nullptr;
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
};

TEST_F(FvfBatchListTest, AnEmptyListDrawsNothingAndYieldsNoMaterials)
{
    FvfBatchList list;
    Draw(list);
    EXPECT_TRUE(probe->Draws().empty());
    EXPECT_TRUE(list.GetMaterials().empty());
}

// A batch without vertices is skipped but still yields its material; 7 indices are 2 triangles;
// each batch draws in world coordinates from its own place in the index pool, unblended.
TEST_F(FvfBatchListTest, BatchesWithVerticesDrawInOrderWithTheirOwnIndices)
{
    Material first, skipped;
    FvfBatchList list;
    list.Add(Batch(7, &first));
    list.Add(Batch(6, &skipped, false));
    list.Add(Batch(9, nullptr));
    // The world transform and blending are set to the opposite of what the draws should show, so
    // the identity matrix and the disabled blending seen below must come from the list itself.
    D3DXMATRIX moved;
    D3DXMatrixTranslation(&moved, 5, 6, 7);
    cache->SetTransform(D3DTS_WORLD, moved);
    cache->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    Draw(list);

    const std::vector<ProbeDevice::Draw>& draws = probe->Draws();
    ASSERT_EQ(2u, draws.size());
    const UINT expectedTriangles[] = {2, 3};
    // The batch at index 1 has no vertices, so the second draw belongs to index 2.
    const FvfBatch* drawn[] = {&list.GetBatches()[0], &list.GetBatches()[2]};
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    for (size_t i = 0; i < draws.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(expectedTriangles[i], draws[i].primitives);
        EXPECT_EQ(kFvf, draws[i].fvf);
        EXPECT_EQ(16u, draws[i].stride);
        EXPECT_EQ(vertexBuffer, draws[i].stream0);
        EXPECT_EQ(0u, draws[i].stream0Offset);
        // The pool's offset is in bytes and the draw counts in indices of two bytes: an offset of
        // 48 would be start index 24.
        EXPECT_EQ(drawn[i]->indexBuffer->GetOffset() / 2, draws[i].startIndex);
        EXPECT_EQ(FALSE, draws[i].State(D3DRS_ALPHABLENDENABLE));
        EXPECT_EQ(0, std::memcmp(&identity, &draws[i].world, sizeof(identity)));
    }
    EXPECT_NE(draws[0].startIndex, draws[1].startIndex);
    EXPECT_EQ(1, probe->MaterialCalls()) << "the first pass of the one material";
    EXPECT_EQ((std::vector<Material*>{&first, &skipped, nullptr}), list.GetMaterials());
    // Render must close each cache level it opens and leave the caller's blending as it was.
    EXPECT_EQ(0u, cache->GetLevel());
    EXPECT_EQ(DWORD(TRUE), cache->GetRenderState(D3DRS_ALPHABLENDENABLE));
}

TEST_F(FvfBatchListTest, ClearingDropsTheBatchesAndTheirReferences)
{
    // Release returns the count that remains, so this pair reads the number of references and
    // leaves it unchanged.
    auto references = [this]
    {
        vertexBuffer->AddRef();
        return vertexBuffer->Release();
    };
    const ULONG before = references();
    FvfBatchList list;
    list.Add(Batch(3, nullptr));
    // This copy is a second owner beside the list, so the count goes from 2 to 1 when Clear drops
    // the batch. The temporary batch is already gone and adds nothing.
    CBufferManager<IB>::BufferPtr indices = list.GetBatches()[0].indexBuffer;
    EXPECT_EQ(before + 1, references());
    EXPECT_EQ(2, indices.use_count());
    list.Clear();
    EXPECT_EQ(before, references());
    EXPECT_EQ(1, indices.use_count());
    Draw(list);
    EXPECT_TRUE(probe->Draws().empty());
    EXPECT_TRUE(list.GetMaterials().empty());
}
} // namespace
