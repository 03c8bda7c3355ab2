// Tests of the render-to-texture target: drawing into it and reading it back, the device reset,
// the shared depth buffers and the power-of-two rounding.
#include "GraphicsTest.h"

#include "Graphics/RenderToTexture.h"

#include <memory>

namespace
{
// Adds two helpers to the shared device fixture and no state of its own, so each test creates and
// owns its targets.
class RenderToTextureTest : public GraphicsTest
{
protected:
    // Clears the target to the colour and reads back its texture's top-left pixel.
    D3DCOLOR ClearAndRead(CRenderToTexture& target, const D3DXCOLOR& colour)
    {
        // Nothing is drawn between begin and end, so the pixel read back comes from the clear
        // alone. If the surface or its pixels cannot be read the result is 0, which differs from
        // every colour the tests expect.
        target.SetClearColor(colour);
        EXPECT_EQ(S_OK, target.BeginRender(true));
        EXPECT_EQ(S_OK, target.EndRender());
        IDirect3DSurface9* level = nullptr;
        if (FAILED(target.GetTexture()->GetSurfaceLevel(0, &level)))
            return 0;
        SurfacePixels pixels;
        EXPECT_EQ(S_OK, TestDevice::ReadPixels(device, level, pixels));
        // GetSurfaceLevel added a reference, and one left behind would keep the texture's memory
        // in use and make a later device reset fail.
        level->Release();
        return pixels.pixels.empty() ? 0 : pixels.At(0, 0);
    }

    // The search goes on one character after each match, so overlapping matches count as well:
    // "aa" is found twice in "aaa". The part must not be empty, as that would match at every
    // position.
    size_t Count(const std::string& text, const std::string& part) const
    {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }
};
} // namespace

TEST_F(RenderToTextureTest, RendersTheClearColourIntoItsTexture)
{
    CRenderToTexture target;
    ASSERT_EQ(S_OK, target.Create(device, false, 64, 32, D3DFMT_A8R8G8B8));
    EXPECT_TRUE(target.IsCreated());
    EXPECT_FALSE(target.HasPicture());

    IDirect3DSurface9* backBuffer = nullptr;
    device->GetRenderTarget(0, &backBuffer);
    // The float channels are scaled to 0..255 and rounded: alpha 0.5 gives 80, red 1.0 gives FF,
    // green 0.25 gives 40 and blue 0 gives 00.
    EXPECT_EQ(D3DCOLOR(0x80FF4000), ClearAndRead(target, D3DXCOLOR(1.0f, 0.25f, 0.0f, 0.5f)));
    EXPECT_TRUE(target.HasPicture());

    // The device is back on its own target and viewport.
    IDirect3DSurface9* current = nullptr;
    // GetRenderTarget adds a reference on each call, so both pointers are released even though
    // they are the same surface.
    device->GetRenderTarget(0, &current);
    EXPECT_EQ(backBuffer, current);
    current->Release();
    backBuffer->Release();
    D3DVIEWPORT9 viewport;
    device->GetViewport(&viewport);
    EXPECT_EQ(TestDevice::kWidth, viewport.Width);
}

TEST_F(RenderToTextureTest, DefaultsToTheBackBufferSizeAndFormat)
{
    CRenderToTexture target;
    ASSERT_EQ(S_OK, target.Create(device, false));
    EXPECT_EQ(TestDevice::kWidth, target.GetWidth());
    EXPECT_EQ(TestDevice::kHeight, target.GetHeight());
    EXPECT_EQ(TestDevice::Get().PresentParameters().BackBufferFormat, target.GetFormat());
    // Alpha is masked out because the target takes the back buffer's format, which may not store
    // it.
    EXPECT_EQ(D3DCOLOR(0x0000FF00), ClearAndRead(target, D3DXCOLOR(0, 1, 0, 1)) & 0x00FFFFFF);
}

TEST_F(RenderToTextureTest, SurvivesADeviceResetWithANewTexture)
{
    CRenderToTexture target;
    ASSERT_EQ(S_OK, target.Create(device, true, 32, 32, D3DFMT_A8R8G8B8));
    // Gives the target a picture first, so that the check after the reset shows the flag being
    // cleared.
    ClearAndRead(target, D3DXCOLOR(1, 0, 0, 1));
    // Direct3D 9 refuses a reset while any default-pool resource is alive, and render targets can
    // only live in that pool. Success therefore shows that the target let go of its surfaces.
    ASSERT_EQ(D3D_OK, ResetDevice())
        << "the target kept a default-pool resource through the release";

    EXPECT_FALSE(target.HasPicture()) << "the picture was lost with the old texture";
    ASSERT_NE(nullptr, target.GetTexture());
    EXPECT_NE(nullptr, target.GetDepthSurface());
    EXPECT_EQ(D3DCOLOR(0xFF0000FF), ClearAndRead(target, D3DXCOLOR(0, 0, 1, 1)));
}

TEST_F(RenderToTextureTest, TargetsOfOneSizeShareTheirDepthBuffer)
{
    // The first two differ only in colour format and must still share, while the third differs in
    // size and must not.
    CRenderToTexture first, second, other;
    ASSERT_EQ(S_OK, first.Create(device, true, 128, 128, D3DFMT_A8R8G8B8));
    ASSERT_EQ(S_OK, second.Create(device, true, 128, 128, D3DFMT_X8R8G8B8));
    ASSERT_EQ(S_OK, other.Create(device, true, 64, 64, D3DFMT_A8R8G8B8));
    ASSERT_NE(nullptr, first.GetDepthSurface());
    EXPECT_EQ(first.GetDepthSurface(), second.GetDepthSurface());
    EXPECT_NE(first.GetDepthSurface(), other.GetDepthSurface());
    // Exactly one hit, from the second target. The first and the third each had to make a buffer.
    EXPECT_EQ(1u, Count(NewLog(), "found in cache\n"));
    EXPECT_TRUE(first.HasStencil()) << "the device's own depth format, D24S8, is asked for";

    ASSERT_EQ(D3D_OK, ResetDevice());
    EXPECT_NE(nullptr, first.GetDepthSurface());
    EXPECT_EQ(first.GetDepthSurface(), second.GetDepthSurface()) << "shared again after a reset";
    EXPECT_EQ(S_OK, second.BeginRender(true));
    EXPECT_EQ(S_OK, second.EndRender());
}

TEST_F(RenderToTextureTest, ASharedDepthBufferOutlivesOneOfItsTargets)
{
    // Held by pointer so that the test can choose when each target is destroyed.
    auto first = std::make_unique<CRenderToTexture>();
    auto second = std::make_unique<CRenderToTexture>();
    ASSERT_EQ(S_OK, first->Create(device, true, 96, 96, D3DFMT_A8R8G8B8));
    ASSERT_EQ(S_OK, second->Create(device, true, 96, 96, D3DFMT_A8R8G8B8));
    first.reset();
    EXPECT_EQ(S_OK, second->BeginRender(true));
    EXPECT_EQ(S_OK, second->EndRender());

    CRenderToTexture third;
    ASSERT_EQ(S_OK, third.Create(device, true, 96, 96, D3DFMT_A8R8G8B8));
    EXPECT_EQ(second->GetDepthSurface(), third.GetDepthSurface());

    // Once no target holds it, it is gone from the cache: the next target makes its own.
    second.reset();
    // This target object stays alive but gives up its surfaces, so the buffer loses its last
    // holder without a destructor running.
    third.ReleaseTargets();
    const size_t before = Count(NewLog(), "found in cache\n");
    CRenderToTexture fourth;
    ASSERT_EQ(S_OK, fourth.Create(device, true, 96, 96, D3DFMT_A8R8G8B8));
    // An unchanged count means that the fourth Create logged no hit, although its size is the one
    // used before.
    EXPECT_EQ(before, Count(NewLog(), "found in cache\n"));
}

TEST_F(RenderToTextureTest, RefusesToRenderBeforeCreate)
{
    CRenderToTexture target;
    EXPECT_EQ(E_FAIL, target.BeginRender(true));
    EXPECT_NE(std::string::npos, NewLog().find("Error in ")) << NewLog();
    // No begin succeeded, so the matching end has to fail too instead of touching the device.
    EXPECT_EQ(E_FAIL, target.EndRender());
}

// The limit between two powers is their geometric mean, not the midpoint. Between 512 and 1024 it
// is about 724.08, so 724 goes down and 725 goes up, where the midpoint would be 768. For 3 the
// logarithm is about 1.58, which rounds to 2 and gives 4. No device is needed, so the fixture is
// not used.
TEST(RenderToTextureRounding, NearestPowerOfTwoRoundsTheLogarithmHalfUp)
{
    const struct
    {
        UINT size, expected;
    } cases[] = {{600, 512},   {724, 512},   {725, 1024}, {1024, 1024},
                 {1448, 1024}, {1920, 2048}, {1, 1},      {3, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, CRenderToTexture::NearestPowerOfTwo(c.size)) << c.size;
}
