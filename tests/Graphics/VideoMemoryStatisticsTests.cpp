// Tests of the video-memory statistics on the real device: the counted render-target creation.
#include "GraphicsTest.h"

namespace
{
// Creates one texture through the statistics object on the real device, then checks both what
// Direct3D made and how far the counters moved.
class VideoMemoryTest : public GraphicsTest
{
};
} // namespace

TEST_F(VideoMemoryTest, CreatedTexturesAreCounted)
{
    // A copy, not a reference, so the baseline stays fixed while the counters grow.
    const VideoMemoryStatistics::VideoMemory before = videoMemory->GetVideoMemory();
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(S_OK, videoMemory->CreateTexture(device, 64, 32, D3DFMT_A8R8G8B8, &texture));
    D3DSURFACE_DESC desc;
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(D3DPOOL_DEFAULT, desc.Pool);
    EXPECT_EQ(DWORD(D3DUSAGE_RENDERTARGET), desc.Usage);
    EXPECT_EQ(1u, texture->GetLevelCount());
    texture->Release();

    const VideoMemoryStatistics::VideoMemory& after = videoMemory->GetVideoMemory();
    // One level of 64 x 32 pixels at 4 bytes each adds 8192.
    EXPECT_EQ(before.total + 64 * 32 * 4, after.total);
    EXPECT_EQ(before.createdTextures + 64 * 32 * 4, after.createdTextures);
    EXPECT_EQ(before.loadedTextures, after.loadedTextures);
}
