// The splash fade on the test device: black or the splash picture over a white frame at the
// fade's opacity, the target deleted once the scene shows alone, and a target that cannot be
// made.
#include "D3DApplication/SplashFade.h"

#include "OverlayTestApp.h"

#include <string>

namespace
{
// The screensaver fixture's device and state cache, with a fade of the test's own.
class SplashFadeTest : public OverlayTest
{
protected:
    void SetUp() override
    {
        OverlayTest::SetUp();
        device = TestDevice::Get().Device();
    }

    // Clears the frame to white, draws the fade over it at the level and reads the frame back.
    SurfacePixels DrawOverWhite(float level)
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
        fade.SetLevel(level);
        fade.Draw(device, TestDevice::kWidth, TestDevice::kHeight);
        SurfacePixels pixels;
        EXPECT_EQ(S_OK, TestDevice::ReadRenderTarget(device, pixels));
        return pixels;
    }

    IDirect3DDevice9* device = nullptr;
    SplashFade fade;
};
} // namespace

TEST_F(SplashFadeTest, WithoutAPictureTheFrameFadesInFromBlack)
{
    const struct
    {
        float level;
        D3DCOLOR expected;
    } cases[] = {{0.0f, 0x000000},
                 {0.25f, 0x404040},
                 {0.75f, 0xBFBFBF},
                 {253.0f / 255, 0xFDFDFD},
                 {254.0f / 255, 0xFFFFFF}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.level);
        const SurfacePixels pixels = DrawOverWhite(c.level);
        ASSERT_EQ(TestDevice::kWidth, pixels.width);
        for (UINT xy : {0u, 128u, TestDevice::kWidth - 1})
            EXPECT_PRED2(NearRgb, pixels.RgbAt(xy, xy), c.expected) << xy;
    }
}

TEST_F(SplashFadeTest, TheSplashPictureFadesIntoTheFrame)
{
    fade.CreateTarget(device, TestDevice::kWidth, TestDevice::kHeight);
    ASSERT_NE(nullptr, fade.GetTarget());
    fade.GetTarget()->SetClearColor(D3DXCOLOR(1, 0, 0, 1));
    ASSERT_TRUE(fade.BeginPicture());
    fade.EndPicture();
    ASSERT_TRUE(fade.GetTarget()->HasPicture());

    const SurfacePixels pixels = DrawOverWhite(0.5f);
    EXPECT_PRED2(NearRgb, pixels.RgbAt(128, 128), D3DCOLOR(0xFF8080));
    EXPECT_PRED2(NearRgb, pixels.RgbAt(1, 254), D3DCOLOR(0xFF8080));
    EXPECT_NE(nullptr, fade.GetTarget());
}

TEST_F(SplashFadeTest, OnceTheSceneShowsAloneTheTargetIsDeletedWithOneLogLine)
{
    const struct
    {
        float level;
        bool deleted;
    } cases[] = {{253.0f / 255, false}, {254.0f / 255, true}, {1.0f, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.level);
        fade.CreateTarget(device, TestDevice::kWidth, TestDevice::kHeight);
        for (bool first : {true, false})
        {
            const size_t logMark = g_Log.GetText().size();
            DrawOverWhite(c.level);
            EXPECT_EQ(c.deleted, fade.GetTarget() == nullptr);
            EXPECT_EQ(c.deleted && first, g_Log.GetText().find("Deleting splash screen\n",
                                                               logMark) != std::string::npos)
                << (first ? "first" : "second") << " frame";
        }
    }
}

TEST_F(SplashFadeTest, ATargetThatCannotBeMadeIsLoggedAndLeftOut)
{
    fade.CreateTarget(device, TestDevice::kWidth, TestDevice::kHeight);
    fade.CreateTarget(nullptr, TestDevice::kWidth, TestDevice::kHeight);
    // The line is the one the renderer has always written.
    EXPECT_NE(std::string::npos,
              NewLog().find("Splash screen: render target creation FAILED: D3DERR_INVALIDCALL\n"));
    EXPECT_EQ(nullptr, fade.GetTarget());
    EXPECT_FALSE(fade.BeginPicture());
    EXPECT_PRED2(NearRgb, DrawOverWhite(0.5f).RgbAt(128, 128), D3DCOLOR(0x7F7F7F));
}
