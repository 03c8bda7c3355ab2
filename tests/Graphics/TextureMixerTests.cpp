// Tests of the texture mixer on the test device: what each mix mode draws into the target (read
// back), that the device's target and states are put back, the need for a target, and the
// scrolling and rebuilding of the quad.
#include "GraphicsTest.h"

#include "Graphics/ManagedTexture.h"
#include "Graphics/TextureMixer.h"

#include <cstdlib>

namespace
{
class TextureMixerTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        red = Solid(0xFFFF0000);
        blue = Solid(0xFF0000FF);
        target = new CManagedTexture(8, 8, D3DFMT_A8R8G8B8);
        target->AddRef();
    }
    void TearDown() override
    {
        target->Release();
        for (IDirect3DTexture9* t : {red, blue})
        {
            if (t)
                t->Release();
        }
    }

    IDirect3DTexture9* Solid(D3DCOLOR colour)
    {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(D3D_OK, device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                &texture, nullptr));
        D3DLOCKED_RECT locked;
        if (texture && SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0)))
        {
            for (int y = 0; y < 4; ++y)
            {
                // Rows are stepped by the pitch, which may be larger than the 16 bytes four pixels
                // take.
                auto* row = reinterpret_cast<D3DCOLOR*>(static_cast<BYTE*>(locked.pBits) +
                                                        y * locked.Pitch);
                std::fill(row, row + 4, colour);
            }
            texture->UnlockRect(0);
        }
        return texture;
    }

    // Renders inside a scene and reads back the middle of the target.
    D3DCOLOR RenderAndRead(TextureMixer& mixer, HRESULT expected = S_OK)
    {
        EXPECT_EQ(D3D_OK, device->BeginScene());
        EXPECT_EQ(expected, mixer.Render(device));
        EXPECT_EQ(D3D_OK, device->EndScene());
        IDirect3DSurface9* level = nullptr;
        if (FAILED(target->GetTexture()->GetSurfaceLevel(0, &level)))
            return 0;
        SurfacePixels pixels;
        EXPECT_EQ(D3D_OK, TestDevice::ReadPixels(device, level, pixels));
        level->Release();
        return pixels.pixels.empty() ? 0 : pixels.At(4, 4);
    }

    // Compares red, green and blue, each within 2, because blending at 128 / 255 may round either
    // way. Alpha is left out.
    static void ExpectRgbNear(D3DCOLOR expected, D3DCOLOR actual)
    {
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(int((expected >> shift) & 0xFF), int((actual >> shift) & 0xFF), 2)
                << std::hex << "expected " << expected << ", drew " << actual;
    }

    IDirect3DTexture9* red = nullptr;
    IDirect3DTexture9* blue = nullptr;
    CManagedTexture* target = nullptr;
};
} // namespace

TEST_F(TextureMixerTest, DrawsNothingUntilItHasATarget)
{
    // Without a target there is no quad, and Render fails even inside a valid scene. Giving the
    // same mixer a target is then enough to make it draw.
    TextureMixer mixer(red, nullptr, nullptr);
    EXPECT_EQ(nullptr, mixer.GetQuad());
    EXPECT_EQ(D3D_OK, device->BeginScene());
    EXPECT_EQ(E_FAIL, mixer.Render(device));
    EXPECT_EQ(D3D_OK, device->EndScene());

    mixer.SetTargetTexture(target->GetTexture());
    // GetRenderTarget hands out a reference with each call, so both before and after are released
    // at the end.
    IDirect3DSurface9* before = nullptr;
    device->GetRenderTarget(0, &before);
    D3DVIEWPORT9 viewportBefore;
    device->GetViewport(&viewportBefore);
    const DWORD cull = cache->GetRenderState(D3DRS_CULLMODE);
    // One source: set-up 1 draws it alone, its alpha the mixer's factor.
    EXPECT_EQ(D3DCOLOR(0x80FF0000), RenderAndRead(mixer));
    EXPECT_EQ(1, mixer.GetSetup());

    IDirect3DSurface9* after = nullptr;
    device->GetRenderTarget(0, &after);
    EXPECT_EQ(before, after);
    D3DVIEWPORT9 viewportAfter;
    device->GetViewport(&viewportAfter);
    EXPECT_EQ(viewportBefore.Width, viewportAfter.Width);
    EXPECT_EQ(viewportBefore.Height, viewportAfter.Height);
    EXPECT_EQ(cull, cache->GetRenderState(D3DRS_CULLMODE));
    EXPECT_EQ(0u, cache->GetLevel());
    before->Release();
    after->Release();
}

TEST_F(TextureMixerTest, EachMixModeBlendsTheTwoSourcesItsWay)
{
    // The mixed colours follow from alpha 128: blue laid over red leaves red at 255 * 127 / 255 =
    // 127 and blue at 255 * 128 / 255 = 128, hence 0x7F0080. Mode 2 swaps the two.
    const struct
    {
        int32_t mode;
        int32_t setup;
        D3DCOLOR rgb;
    } cases[] = {
        // Source 1 modulated by source 2: red times blue is black.
        {0, 1, 0x000000},
        // Source 2 laid over source 1 at its factor alpha of 128, and the other way round.
        {1, 4, 0x7F0080},
        {2, 5, 0x80007F},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        TextureMixer mixer(red, blue, target->GetTexture());
        mixer.SetMixMode(c.mode);
        ExpectRgbNear(c.rgb, RenderAndRead(mixer));
        EXPECT_EQ(c.setup, mixer.GetSetup());
    }
    EXPECT_EQ(std::string::npos, NewLog().find("TextureMixer")) << NewLog();
}

TEST_F(TextureMixerTest, ScrollingStaysNearZero)
{
    TextureMixer mixer(red, nullptr, target->GetTexture());
    mixer.SetMoveSpeed1(0.5f, 0);
    // Each step adds 0.5 to u, so nine bring the left edge from 0 to 4.5 and the right from 1 to
    // 5.5. The tenth would reach 5 and 6, but both go back to 0 and 1, a whole number of repeats,
    // so the edges stay one apart. v has no speed and stays at 1.
    for (int frame = 0; frame < 9; ++frame)
        mixer.Scroll(1.0f);
    EXPECT_FLOAT_EQ(5.5f, mixer.GetQuad()[1].uA);
    EXPECT_FLOAT_EQ(4.5f, mixer.GetQuad()[0].uA);
    mixer.Scroll(1.0f);
    EXPECT_FLOAT_EQ(1.0f, mixer.GetQuad()[1].uA);
    EXPECT_FLOAT_EQ(0.0f, mixer.GetQuad()[0].uA);
    EXPECT_FLOAT_EQ(1.0f, mixer.GetQuad()[2].vA);
}

TEST_F(TextureMixerTest, OnlyATargetOfAnotherSizeRebuildsTheQuad)
{
    // Declared before the mixer, so both extra targets are destroyed after it.
    CManagedTexture sameSize(8, 8, D3DFMT_A8R8G8B8);
    CManagedTexture wider(16, 8, D3DFMT_A8R8G8B8);
    TextureMixer mixer(red, blue, target->GetTexture());
    mixer.SetMoveSpeed2(0.25f, 0.5f);
    mixer.Scroll(1.0f);

    // Scrolling moved the coordinates from 1 to 1.25 and 1.5. A target of the same size must leave
    // them so, or the picture would jump.
    mixer.SetTargetTexture(sameSize.GetTexture());
    EXPECT_FLOAT_EQ(1.25f, mixer.GetQuad()[1].uB);
    EXPECT_FLOAT_EQ(1.5f, mixer.GetQuad()[3].vB);

    // A wider target needs new corner positions, and the rebuilt quad starts again from unscrolled
    // coordinates.
    mixer.SetTargetTexture(wider.GetTexture());
    const TextureMixer::Vertex* quad = mixer.GetQuad();
    EXPECT_FLOAT_EQ(16.0f, quad[1].x);
    EXPECT_FLOAT_EQ(8.0f, quad[2].y);
    EXPECT_FLOAT_EQ(1.0f, quad[1].uB);
    EXPECT_FLOAT_EQ(1.0f, quad[3].vB);
    EXPECT_FLOAT_EQ(1.0f, quad[0].rhw);
    EXPECT_EQ(D3DCOLOR(0xFFFFFFFF), quad[0].diffuse);

    // Taking the target away drops the quad as well, as in a mixer made without one.
    mixer.SetTargetTexture(nullptr);
    EXPECT_EQ(nullptr, mixer.GetQuad());
}
