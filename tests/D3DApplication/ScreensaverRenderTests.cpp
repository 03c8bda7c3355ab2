// The screensaver application's frame on the test device: the clear and the scene, the frame
// counter's texts, the tuning overlay's two switches, the frame statistics and the video-memory
// lines after the first frame.
#include "OverlayTestApp.h"

#include "Graphics/VideoMemoryStatistics.h"

namespace
{
class ScreensaverRenderTest : public OverlayTest
{
protected:
    void SetUp() override
    {
        OverlayTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so the failure is
        // tested here before app is used.
        if (HasFatalFailure())
            return;
        app->MakeText();
    }

    SurfacePixels BackBuffer()
    {
        SurfacePixels pixels;
        EXPECT_EQ(S_OK, TestDevice::ReadRenderTarget(app->GetDevice(), pixels));
        return pixels;
    }

    // Whether any pixel of the rectangle differs from the colour.
    static bool AnyPixelDiffers(const SurfacePixels& pixels, RECT rect, D3DCOLOR colour)
    {
        // The right and bottom edges are exclusive, and an empty rectangle gives false. The
        // colour's alpha byte is masked off before the comparison.
        for (LONG y = rect.top; y < rect.bottom; ++y)
            for (LONG x = rect.left; x < rect.right; ++x)
                if (pixels.RgbAt(x, y) != (colour & 0x00FFFFFF))
                    return true;
        return false;
    }

    static size_t Occurrences(const std::string& text, const std::string& part)
    {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }
};
} // namespace

TEST_F(ScreensaverRenderTest, ClearsDrawsTheSceneAndTheFrameCounter)
{
    const RECT counter = {0, 0, 128, 24};
    const D3DCOLOR clear = 0xFF204060;
    app->m_ClearColor = clear;
    app->m_fFontScale = 0.5f;
    const struct
    {
        int showFps;
        bool textDrawn;
    } cases[] = {{0, false}, {1, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.showFps);
        app->m_nShowFPS = c.showFps;
        D3DApplicationTestAccess::SetFrameRate(*app, 24.5f);
        EXPECT_EQ(S_OK, app->Render());
        const SurfacePixels pixels = BackBuffer();
        // (200, 200) lies outside the counter's rectangle, so it shows the clear colour in both
        // rows, with or without the text.
        EXPECT_EQ(clear & 0x00FFFFFF, pixels.RgbAt(200, 200));
        EXPECT_EQ(c.textDrawn, AnyPixelDiffers(pixels, counter, clear));
        EXPECT_TRUE(app->m_pText->GetItems().empty()) << "the batch is cleared after the draw";
    }
    EXPECT_EQ(2, app->scenesRendered);
    EXPECT_TRUE(app->m_bFrameDrawn);
}

TEST_F(ScreensaverRenderTest, TheFrameCounterIsQueuedOverItsShadow)
{
    // 1920 x 1080, with the shipped shift of one unit and the shipped logo colour.
    D3DApplicationTestAccess::SetScreenTextScale(*app, 1920 / 1024.0f, 1080 / 768.0f);
    TuningControl& tuning = app->GetTuningControl();
    tuning.GetValueRef("NamesTextShadowShiftX") = 1;
    tuning.GetValueRef("NamesTextShadowShiftY") = 1;
    tuning.GetValueRef("LogoColorR") = 235;
    tuning.GetValueRef("LogoColorG") = 102;
    tuning.GetValueRef("LogoColorB") = 77;
    app->m_nShowFPS = 1;
    D3DApplicationTestAccess::SetFrameRate(*app, 7.5f);
    app->m_pText->Clear();
    app->DrawFrameCounter();

    const std::vector<CachedText::TextItem>& items = app->m_pText->GetItems();
    ASSERT_EQ(2u, items.size());
    EXPECT_EQ("FPS:  7.5", items[0].text);
    EXPECT_EQ(items[0].text, items[1].text);
    // Queued at (15, 11.25) and (13.125, 9.84375), snapped to pixel centres.
    EXPECT_FLOAT_EQ(15.5f, items[0].x);
    // Snapping takes the whole part and adds a half: 11.25 becomes 11.5, and 9.84375 becomes 9.5,
    // not 10.5.
    EXPECT_FLOAT_EQ(11.5f, items[0].y);
    EXPECT_EQ(D3DXCOLOR(0, 0, 0, 1), items[0].colour);
    EXPECT_FLOAT_EQ(13.5f, items[1].x);
    EXPECT_FLOAT_EQ(9.5f, items[1].y);
    EXPECT_EQ(D3DXCOLOR(235 / 255.0f, 102 / 255.0f, 77 / 255.0f, 1), items[1].colour);
    EXPECT_FLOAT_EQ(app->m_fFontScale, items[1].scale);
}

TEST_F(ScreensaverRenderTest, TheTuningOverlayNeedsBothSwitchesFromTheStart)
{
    const struct
    {
        float enableDraw, enableControl;
        bool drawn;
    } cases[] = {{0, 1, false}, {1, 0, false}, {1, 1, true}, {0.5f, 1, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.enableDraw << " " << c.enableControl);
        app.reset(new OverlayTestApp());
        app->MakeText();
        // The overlay state is a singleton that outlives app, so replacing the application does
        // not clear what the last row left in it.
        FrameOverlayState::Instance().Reset();
        TuningControl& tuning = app->GetTuningControl();
        tuning.GetValueRef("Tuning.EnableDraw") = c.enableDraw;
        tuning.GetValueRef("EnableControl") = c.enableControl;
        // The overlay is drawn here outside Render, so the test has to open and close the scene
        // itself.
        app->GetDevice()->BeginScene();
        app->DrawTuningOverlay();
        EXPECT_EQ(c.drawn, !app->m_pText->GetItems().empty());

        // Later changes of the switches are not seen.
        tuning.GetValueRef("Tuning.EnableDraw") = 1 - c.enableDraw;
        app->m_pText->Clear();
        app->DrawTuningOverlay();
        app->GetDevice()->EndScene();
        EXPECT_EQ(c.drawn, !app->m_pText->GetItems().empty());
    }
}

TEST_F(ScreensaverRenderTest, FrameStatisticsKeepTheRatesAboveOne)
{
    for (float rate : {0.5f, 1.0f, 30.0f, 20.0f, 45.0f, 25.0f})
    {
        D3DApplicationTestAccess::SetFrameRate(*app, rate);
        app->Render();
    }
    // All six frames are counted, but 0.5 and 1.0 stay out of the range, which leaves 20 and 45 as
    // its ends. The first rate above one is 30, so both ends have to move afterwards.
    EXPECT_EQ(6u, app->m_dwStatFrames);
    EXPECT_FLOAT_EQ(20.0f, app->m_fMinFPS);
    EXPECT_FLOAT_EQ(45.0f, app->m_fMaxFPS);
}

TEST_F(ScreensaverRenderTest, AFailedFirstFrameStillLogsTheVideoMemoryOnce)
{
    VideoMemoryStatistics::VideoMemory& memory =
        VideoMemoryStatistics::Instance()->GetVideoMemory();
    const VideoMemoryStatistics::VideoMemory saved = memory;
    // In units of 1048576 bytes this is 3.5. The parts add up to only 3.1, so the logged total has
    // to come from its own field. 104858 / 1048576 is just over 0.1.
    memory.total = 3 * 1048576 + 524288;
    memory.vertexBuffers = 1048576;
    memory.indexBuffers = 104858;
    memory.createdTextures = 0;
    memory.loadedTextures = 2 * 1048576;
    SetTime(2.0f);

    // Inside a scene already, the frame's own BeginScene fails.
    app->GetDevice()->BeginScene();
    // Direct3D refuses a nested BeginScene. Render still returns S_OK, draws no scene and counts
    // no frame, yet it records the time of the first frame.
    EXPECT_EQ(S_OK, app->Render());
    app->GetDevice()->EndScene();
    EXPECT_EQ(0u, app->m_dwStatFrames);
    EXPECT_EQ(0, app->scenesRendered);
    EXPECT_FLOAT_EQ(2.0f, app->m_fFirstFrameTime);

    SetTime(3.0f);
    app->Render();
    // The real figures go back before the checks, as the singleton is shared with the rest of the
    // test program.
    memory = saved;
    EXPECT_EQ(1u, app->m_dwStatFrames);
    // The second frame succeeds at 3.0, but the recorded time stays 2.0 and the memory is not
    // listed again.
    EXPECT_FLOAT_EQ(2.0f, app->m_fFirstFrameTime);
    const std::string log = NewLog();
    EXPECT_EQ(1u, Occurrences(log, "Total video memory used"));
    size_t at = 0;
    for (const char* line :
         {"Total video memory used: 3.5\n", " vertex buffers: 1.0\n", " index buffers: 0.1\n",
          " created textures: 0.0\n", " loaded textures: 2.0\n"})
    {
        // Each search starts where the last line was found, so the order is checked too. After a
        // miss, at is npos and the following lines fail as well.
        at = log.find(line, at);
        EXPECT_NE(std::string::npos, at) << line;
    }
}

TEST_F(ScreensaverRenderTest, TheFirstFrameShowsNoneOfTheLoadingTexts)
{
    app->m_nLoadingTotal = 10;
    // One step of ten gives the 10% text whose area is checked below.
    app->DrawLoadingScreen(1);
    ASSERT_EQ(1u, app->loadingPictures.size());
    const D3DCOLOR clear = 0xFF204060;
    app->m_ClearColor = clear;
    app->Render();
    // Where "Loading... 10%" stood, above the bar.
    EXPECT_FALSE(AnyPixelDiffers(BackBuffer(), RECT{0, 150, 256, 256}, clear));
}
