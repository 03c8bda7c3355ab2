// Tests of the pooled vertex and index buffers: placement, growth, partial and full refills,
// dead entries, the release before a reset and failed creations. Each test starts with empty
// pools.
#include "GraphicsTest.h"

#include "Graphics/BufferManager.h"

#include <cstring>

namespace
{
// Checks how logical buffers are packed into shared Direct3D buffers, with one pool for indices
// and one for vertices. CreateBuffer gives a buffer its place in a shared entry and a copy in
// memory. Update then makes or refills the Direct3D buffer for the whole entry, so updating one
// buffer can also upload its neighbours. The pools are singletons, so the fixture deletes them
// around each test. Memory checks compare the statistics with a snapshot taken once the pools are
// gone.
typedef CBufferManager<IB> IndexPool;
typedef CBufferManager<VB> VertexPool;

class BufferManagerTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because the snapshot below reads videoMemory. The pools are
        // deleted before the snapshot, so entries left by earlier code cannot be counted in the
        // baseline.
        GraphicsTest::SetUp();
        IndexPool::DeleteInstance();
        VertexPool::DeleteInstance();
        memoryBefore = videoMemory->GetVideoMemory();
    }
    void TearDown() override
    {
        // The test body's buffer pointers are already destroyed here, so no logical buffer held by
        // the test outlives its pool.
        IndexPool::DeleteInstance();
        VertexPool::DeleteInstance();
    }

    // The count is in indices of two bytes each, so 100 indices ask for 200 bytes. With own set,
    // the buffer begins a shared entry of its own instead of joining an existing one.
    static IndexPool::BufferPtr Indices(UINT count, bool own = false)
    {
        return IndexPool::Instance()->CreateBuffer(count * 2, D3DFMT_INDEX16, D3DUSAGE_WRITEONLY,
                                                   D3DPOOL_DEFAULT, own, "Test");
    }
    // Position-only vertices, 12 bytes each; usage 0 so that the test may read them back.
    static VertexPool::BufferPtr Vertices(UINT count, DWORD usage = 0,
                                          D3DPOOL pool = D3DPOOL_DEFAULT, bool own = false)
    {
        return VertexPool::Instance()->CreateBuffer(count * 12, D3DFVF_XYZ, usage, pool, own,
                                                    "Test");
    }
    static void Fill(const VertexPool::BufferPtr& buffer, BYTE value)
    {
        // Passing true to GetData marks the memory copy as changed, so IsUploaded turns false and
        // the next Update sends it. Readers pass false instead.
        std::memset(buffer->GetData(true), value, buffer->GetSize());
    }
    // The bytes of the Direct3D buffer behind a logical buffer.
    static std::vector<BYTE> DeviceBytes(const VertexPool::BufferPtr& buffer, UINT length)
    {
        // The length counts from the start of the shared Direct3D buffer, not from this logical
        // buffer's offset. Call it after an Update, since the device buffer is null until then. A
        // failed lock gives an empty vector, which no expected block of bytes equals.
        std::vector<BYTE> bytes(length);
        void* data = nullptr;
        if (FAILED(buffer->GetDeviceBuffer()->Lock(0, length, &data, D3DLOCK_READONLY)))
            return {};
        std::memcpy(bytes.data(), data, length);
        buffer->GetDeviceBuffer()->Unlock();
        return bytes;
    }

    static std::vector<BYTE> Slice(const std::vector<BYTE>& bytes, size_t from, size_t to)
    {
        // The range is half open, so 48 to 96 is the second block of 48 bytes. A vector that is
        // too short, such as one from a failed lock, gives an empty result rather than a read past
        // its end.
        if (bytes.size() < to)
            return {};
        return std::vector<BYTE>(bytes.begin() + from, bytes.begin() + to);
    }

    // A copy of the counters, not a reference, so it keeps the starting values while the live
    // statistics change.
    VideoMemoryStatistics::VideoMemory memoryBefore;
};
} // namespace

TEST_F(BufferManagerTest, ShareableIndexBuffersSitOneAfterAnother)
{
    D3DCAPS9 caps;
    device->GetDeviceCaps(&caps);
    ASSERT_TRUE(caps.DevCaps2 & D3DDEVCAPS2_STREAMOFFSET);

    // The declarators run from left to right, so the first buffer is placed before the second and
    // gets the lower offset.
    IndexPool::BufferPtr first = Indices(100), second = Indices(200);
    EXPECT_EQ(first->GetSharedBuffer(), second->GetSharedBuffer());
    EXPECT_EQ(nullptr, first->GetDeviceBuffer()) << "placing sends nothing to the device";

    // Only the second buffer is updated, yet the first gets a device buffer too, because both lie
    // in the same shared entry.
    second->Update();
    ASSERT_NE(nullptr, first->GetDeviceBuffer());
    EXPECT_EQ(first->GetDeviceBuffer(), second->GetDeviceBuffer());
    EXPECT_EQ(0u, first->GetOffset());
    // Offsets are in bytes: the 100 indices before this one take 200 bytes, and dividing by the
    // element size of 2 gives start index 100.
    EXPECT_EQ(200u, second->GetOffset());
    EXPECT_EQ(100u, second->GetOffset() / second->GetElementSize()) << "start index";
    EXPECT_EQ(80000u, first->GetSharedBuffer()->capacity);
    // The statistics count the capacity that was created, 80000 bytes, not the 600 bytes the two
    // buffers use.
    EXPECT_EQ(memoryBefore.indexBuffers + 80000, videoMemory->GetVideoMemory().indexBuffers);
    EXPECT_EQ(memoryBefore.total + 80000, videoMemory->GetVideoMemory().total);
}

TEST_F(BufferManagerTest, AShareableIndexBufferJoinsOnlyUpToTheLimit)
{
    // The limit is 1,000,000 elements for one shared buffer: 999,000 + 1,000 just fits, and one
    // index more starts a new entry.
    const struct
    {
        UINT second;
        bool joins;
    } cases[] = {{1000, true}, {1001, false}};
    for (const auto& c : cases)
    {
        IndexPool::DeleteInstance();
        IndexPool::BufferPtr first = Indices(999000), second = Indices(c.second);
        EXPECT_EQ(c.joins, first->GetSharedBuffer() == second->GetSharedBuffer()) << c.second;
    }
    IndexPool::BufferPtr huge = Indices(1000001);
    // An element count equal to the request shows that the oversized buffer has an entry to
    // itself.
    EXPECT_EQ(1000001u, huge->GetSharedBuffer()->elementCount) << "too large is never refused";
}

TEST_F(BufferManagerTest, SharedBuffersGrowToTheNextStepAboveTheirSize)
{
    // Index capacity moves in steps of 40,000 indices, or 80,000 bytes, and ends strictly above
    // the size. So 40,000 indices, which fill one step exactly, already get two.
    const struct
    {
        UINT indices, capacity;
    } cases[] = {{100, 80000}, {40000, 160000}, {40001, 160000}};
    for (const auto& c : cases)
    {
        // Own buffers keep the cases apart: a shareable one could join an earlier entry and add to
        // its size.
        IndexPool::BufferPtr buffer = Indices(c.indices, true);
        buffer->Update();
        EXPECT_EQ(c.capacity, buffer->GetSharedBuffer()->capacity) << c.indices;
    }
    VertexPool::BufferPtr vertices = Vertices(10);
    vertices->Update();
    // The vertex pool steps by 5,000 elements, so the 120 bytes asked for here get 60,000.
    EXPECT_EQ(5000u * 12, vertices->GetSharedBuffer()->capacity);
    EXPECT_EQ(memoryBefore.vertexBuffers + 60000, videoMemory->GetVideoMemory().vertexBuffers);
}

TEST_F(BufferManagerTest, VertexBuffersShareOnlyWithTheSameFormatUsageAndPool)
{
    VertexPool::BufferPtr own = Vertices(4, 0, D3DPOOL_DEFAULT, true);
    VertexPool::BufferPtr joining = Vertices(4);
    VertexPool::BufferPtr otherUsage = Vertices(4, D3DUSAGE_WRITEONLY);
    VertexPool::BufferPtr otherPool = Vertices(4, 0, D3DPOOL_MANAGED);
    // The 64 bytes are four vertices of 16 bytes: a 12-byte position and a 4-byte colour.
    VertexPool::BufferPtr otherFormat = VertexPool::Instance()->CreateBuffer(
        64, D3DFVF_XYZ | D3DFVF_DIFFUSE, 0, D3DPOOL_DEFAULT, false, "Test");

    EXPECT_EQ(own->GetSharedBuffer(), joining->GetSharedBuffer())
        << "a buffer begun by an own buffer takes others";
    EXPECT_NE(own->GetSharedBuffer(), otherUsage->GetSharedBuffer());
    EXPECT_NE(own->GetSharedBuffer(), otherPool->GetSharedBuffer());
    EXPECT_NE(own->GetSharedBuffer(), otherFormat->GetSharedBuffer());
    // The own buffer and the one that joined it make one entry, and each of the other three has
    // its own.
    EXPECT_EQ(4u, VertexPool::Instance()->GetSharedBuffers().size());
}

// A text batch that grows makes new own buffers and drops the old ones: their Direct3D buffer
// must not stay behind.
TEST_F(BufferManagerTest, AnEntryWhoseBuffersAreAllGoneIsFreedByTheNextPlacement)
{
    {
        VertexPool::BufferPtr own = Vertices(1000, 0, D3DPOOL_DEFAULT, true);
        own->Update();
        ASSERT_NE(nullptr, own->GetDeviceBuffer());
    }
    // Dropping the last logical buffer does not free the Direct3D buffer at once; its memory stays
    // counted until the pool places another buffer.
    EXPECT_EQ(memoryBefore.vertexBuffers + 5000u * 12, videoMemory->GetVideoMemory().vertexBuffers);
    VertexPool::BufferPtr next = Vertices(4, 0, D3DPOOL_DEFAULT, true);
    EXPECT_EQ(1u, VertexPool::Instance()->GetSharedBuffers().size());
    // The new buffer has only been placed, not updated, so it has no device memory yet and the
    // count is back at the baseline.
    EXPECT_EQ(memoryBefore.vertexBuffers, videoMemory->GetVideoMemory().vertexBuffers);
}

TEST_F(BufferManagerTest, AStaticRefillCopiesOnlyTheStaleBuffers)
{
    // Three buffers of 48 bytes share one entry and lie at offsets 0, 48 and 96.
    VertexPool::BufferPtr first = Vertices(4), second = Vertices(4), third = Vertices(4);
    Fill(first, 0x01);
    Fill(second, 0x02);
    Fill(third, 0x03);
    third->Update();
    ASSERT_NE(nullptr, second->GetDeviceBuffer());
    EXPECT_EQ(std::vector<BYTE>(48, 0x02), Slice(DeviceBytes(second, 144), 48, 96));

    // Marks on the device show which bytes the next refill writes.
    void* data = nullptr;
    // This write goes straight to the device, so the pool does not learn of it and still regards
    // its copies as uploaded.
    ASSERT_EQ(S_OK, second->GetDeviceBuffer()->Lock(0, 144, &data, 0));
    std::memset(data, 0xEE, 144);
    second->GetDeviceBuffer()->Unlock();

    Fill(second, 0x22);
    EXPECT_FALSE(second->IsUploaded());
    second->Update();
    EXPECT_TRUE(second->IsUploaded());
    const std::vector<BYTE> bytes = DeviceBytes(second, 144);
    // The neighbours still hold the marks, so the refill wrote bytes 48 to 95 and left the rest
    // alone.
    EXPECT_EQ(std::vector<BYTE>(48, 0xEE), Slice(bytes, 0, 48));
    EXPECT_EQ(std::vector<BYTE>(48, 0x22), Slice(bytes, 48, 96));
    EXPECT_EQ(std::vector<BYTE>(48, 0xEE), Slice(bytes, 96, 144));
}

TEST_F(BufferManagerTest, ADeadBufferMovesTheOnesAfterItDown)
{
    VertexPool::BufferPtr first = Vertices(4), second = Vertices(4);
    Fill(first, 0x01);
    Fill(second, 0x02);
    second->Update();
    EXPECT_EQ(48u, second->GetOffset());

    first.reset();
    Fill(second, 0x22);
    second->Update();
    // Update can move a buffer: its offset fell from 48 to 0 once the one before it was gone. Code
    // that draws must read the offset after Update and not keep an older value.
    EXPECT_EQ(0u, second->GetOffset());
    EXPECT_EQ(48u, second->GetSharedBuffer()->size);
    EXPECT_EQ(1u, second->GetSharedBuffer()->logicalBuffers.size());
    EXPECT_EQ(std::vector<BYTE>(48, 0x22), DeviceBytes(second, 48));
}

TEST_F(BufferManagerTest, ReleaseDropsTheDeviceBuffersAndTheNextUpdateRefills)
{
    VertexPool::BufferPtr vertices = Vertices(4);
    IndexPool::BufferPtr indices = Indices(6);
    Fill(vertices, 0x5A);
    vertices->Update();
    indices->Update();

    // Releasing drops the device buffers and their share of the statistics but leaves the logical
    // buffers valid, so their owners need not create them again.
    VertexPool::Instance()->ReleaseDeviceResources();
    IndexPool::Instance()->ReleaseDeviceResources();
    EXPECT_EQ(nullptr, vertices->GetDeviceBuffer());
    EXPECT_EQ(nullptr, indices->GetDeviceBuffer());
    EXPECT_FALSE(vertices->IsUploaded());
    EXPECT_EQ(memoryBefore.vertexBuffers, videoMemory->GetVideoMemory().vertexBuffers);
    EXPECT_EQ(memoryBefore.indexBuffers, videoMemory->GetVideoMemory().indexBuffers);
    EXPECT_EQ(memoryBefore.total, videoMemory->GetVideoMemory().total);

    vertices->Update();
    ASSERT_NE(nullptr, vertices->GetDeviceBuffer());
    EXPECT_EQ(std::vector<BYTE>(48, 0x5A), DeviceBytes(vertices, 48)) << "from the memory copy";
}

TEST_F(BufferManagerTest, AFailedCreationIsLoggedAtEveryUpdate)
{
    // Direct3D makes no vertex buffer in the scratch pool.
    VertexPool::BufferPtr buffer = Vertices(4, 0, D3DPOOL_SCRATCH);
    buffer->Update();
    buffer->Update();
    EXPECT_FALSE(buffer->IsUploaded());
    EXPECT_EQ(nullptr, buffer->GetDeviceBuffer());
    const std::string line =
        "FAILED to create buffer: CBufferManager<struct IDirect3DVertexBuffer9 "
        "*,unsigned long,4294967295,5000>::TBufferInfo::UpdateManagedBuffers "
        "(D3DERR_INVALIDCALL)\n";
    const std::string log = NewLog();
    // The assertion must come before the second search: if nothing was found, first + 1 would wrap
    // round to 0 and search the whole log again.
    const size_t first = log.find(line);
    ASSERT_NE(std::string::npos, first) << log;
    EXPECT_NE(std::string::npos, log.find(line, first + 1)) << "the second update tries again";
}
