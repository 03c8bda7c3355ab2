// Tests of the managed render-target texture: made on first use, dropped before a device reset
// (which then succeeds) and made again on the next use, and freed by its last holder.
#include "GraphicsTest.h"

#include "Graphics/ManagedTexture.h"

#include <algorithm>

namespace
{
class ManagedTextureTest : public GraphicsTest
{
protected:
    bool Listed(CDeviceObject* object) const
    {
        const auto& objects = registry->GetDeviceObjects();
        return std::find(objects.begin(), objects.end(), object) != objects.end();
    }
};
} // namespace

TEST_F(ManagedTextureTest, IsMadeOnFirstUseAndAgainAfterAReset)
{
    CManagedTexture* managed = new CManagedTexture(32, 16, D3DFMT_A8R8G8B8);
    managed->AddRef();
    EXPECT_TRUE(Listed(managed));
    EXPECT_FALSE(managed->HasTexture());

    IDirect3DTexture9* texture = managed->GetTexture();
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(texture, managed->GetTexture());
    D3DSURFACE_DESC desc;
    ASSERT_EQ(D3D_OK, texture->GetLevelDesc(0, &desc));
    EXPECT_EQ(32u, desc.Width);
    EXPECT_EQ(16u, desc.Height);
    EXPECT_EQ(D3DFMT_A8R8G8B8, desc.Format);
    EXPECT_EQ(DWORD(D3DUSAGE_RENDERTARGET), desc.Usage);
    EXPECT_EQ(D3DPOOL_DEFAULT, desc.Pool);
    EXPECT_EQ(1u, texture->GetLevelCount());

    managed->ReleaseDeviceResources();
    EXPECT_FALSE(managed->HasTexture());
    ASSERT_NE(nullptr, managed->GetTexture());

    // A reset fails while any default-pool texture is alive: the device-object round drops it.
    EXPECT_EQ(D3D_OK, ResetDevice()) << NewLog();
    EXPECT_FALSE(managed->HasTexture());
    EXPECT_NE(nullptr, managed->GetTexture());

    managed->Release();
    EXPECT_FALSE(Listed(managed));
}

TEST_F(ManagedTextureTest, AFailedCreationIsTriedAgainOnTheNextUse)
{
    CManagedTexture impossible(0, 0, D3DFMT_A8R8G8B8);
    EXPECT_EQ(nullptr, impossible.GetTexture());
    EXPECT_FALSE(impossible.HasTexture());
    EXPECT_EQ(nullptr, impossible.GetTexture());
    EXPECT_EQ("", NewLog());
}
