// The sound set-up inside the device objects' set-up: the scene sounds' loading steps count on
// the loading screen like the scene's items, and the wallpaper starts silent unless its settings
// let the sounds play.
#include "OverlayTestApp.h"

#include "D3DApplication/SoundDevice.h"
#include "D3DApplication/SoundObject.h"

namespace
{
class SoundSetUpTest : public OverlayTest
{
protected:
    void SetUp() override
    {
        OverlayTest::SetUp();
        if (HasFatalFailure())
            return;
        app->MakeText();
        app->CreateSplashTarget();
        app->SetIntDefault("DisableMusic", 1);
    }
};
} // namespace

TEST_F(SoundSetUpTest, SoundLoadingStepsCountLikeTheScenesItems)
{
    app->sceneLoader = [this]()
    {
        app->m_nLoadingTotal = 4;
        app->DrawLoadingScreen(1);
        // A sound that loads in three requests while the scene loads.
        SoundObject::CLoadingProgressHandler* handler = SoundObject::GetProgressHandler();
        ASSERT_EQ(static_cast<SoundObject::CLoadingProgressHandler*>(app.get()), handler);
        for (int i = 1; i <= 3; ++i)
        {
            SetTime(0.1f * i);
            handler->OnSoundLoadingStep();
        }
    };
    EXPECT_EQ(S_OK, app->InitDeviceObjects());
    EXPECT_EQ(std::string::npos, NewLog().find("Loading index")) << NewLog();
    EXPECT_EQ("Loading... 100%", app->LastLoadingText());
}

TEST_F(SoundSetUpTest, WallpaperMutesTheSoundsUnlessItsSettingLetsThemPlay)
{
    const struct
    {
        bool wallpaper;
        int soundsInWallpaper;
        int muted;
    } cases[] = {{true, 0, 1}, {true, 1, 0}, {false, 0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.wallpaper << " " << c.soundsInWallpaper);
        app.reset(new OverlayTestApp());
        app->MakeText();
        app->CreateSplashTarget();
        app->SetIntDefault("DisableMusic", 1);
        app->m_bWallpaperMode = c.wallpaper;
        app->SetIntDefault("SoundsInWallpaper", c.soundsInWallpaper);
        SoundObject sound;
        app->InitDeviceObjects();
        if (!g_pDS)
            GTEST_SKIP() << "no sound device";
        EXPECT_EQ(c.muted, sound.m_bMuted);
    }
}
