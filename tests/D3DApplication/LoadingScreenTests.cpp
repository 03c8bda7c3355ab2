// The loading screen on the test device: its percentage and pacing, the 100% picture in the splash
// target, the logo's file and resource with their placement, and the hot-key help under it.
#include "OverlayTestApp.h"

#include "Support/TempDirectory.h"

#include "Graphics/DXUtil.h"
#include "Graphics/VideoMemoryStatistics.h"

#include <cmath>
#include <d3dx9.h>

namespace
{
// The time is the absolute clock value in seconds, not the gap since the previous step. The
// increment is passed to DrawLoadingScreen() and adds to the running count.
struct Step
{
    float time;
    UINT increment;
    const char* drawn; // the percentage text drawn, or null for none
};

// The steps run in order on one application; the two flags are checked once, after the last step.
struct PacingCase
{
    const char* name;
    UINT total;
    std::vector<Step> steps;
    // Whether the splash target holds a picture at the end. In these cases that goes together with
    // 100% having been drawn.
    bool splashPicture;
    // Whether the logo is still loaded after the last step.
    bool logoKept;
};

// In the first case the steps at 30 and 45 ms are counted but not drawn, so the picture at 60 ms
// jumps from 10% to 40%. In the second, 2 of 1000 is still 0% and draws nothing, while 11 of 1000
// is 1.1% and shows as 1%. In the third, 2 of 2 is drawn only 10 ms after the first picture,
// because reaching the total overrides the pacing. An increment of 100000 marks the last call.
const PacingCase kPacingCases[] = {
    {"steps within 50 ms are not drawn",
     10,
     {{0.0f, 1, "Loading... 10%"},
      {0.030f, 1, nullptr},
      {0.045f, 1, nullptr},
      {0.060f, 1, "Loading... 40%"}},
     false,
     true},
    {"after 50 ms only a new whole percentage is drawn",
     1000,
     {{0.0f, 1, "Loading... 0%"}, {0.2f, 1, nullptr}, {0.4f, 9, "Loading... 1%"}},
     false,
     true},
    {"reaching the total draws 100% at once; the last call only releases the logo",
     2,
     {{0.0f, 1, "Loading... 50%"}, {0.01f, 1, "Loading... 100%"}, {0.02f, 100000, nullptr}},
     true,
     false},
    {"a total never reached: the last call draws 100%",
     100,
     {{0.0f, 1, "Loading... 1%"}, {0.001f, 100000, "Loading... 100%"}},
     true,
     true},
    {"a count past the total before any picture draws nothing",
     0,
     {{0.0f, 1, nullptr}, {0.5f, 100000, nullptr}},
     false,
     false},
};

// Fills a system-memory surface with one grey and saves it as a JPEG.
bool WriteJpeg(IDirect3DDevice9* device, const std::string& path, UINT width, UINT height)
{
    // System memory lets the processor lock and fill the surface directly.
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(device->CreateOffscreenPlainSurface(width, height, D3DFMT_X8R8G8B8,
                                                   D3DPOOL_SYSTEMMEM, &surface, nullptr)))
        return false;
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(surface->LockRect(&locked, nullptr, 0)))
    {
        // The pitch is in bytes and may exceed the width of a row, so the index uses a quarter of
        // it per row rather than the width.
        for (UINT y = 0; y < height; ++y)
            for (UINT x = 0; x < width; ++x)
                static_cast<D3DCOLOR*>(locked.pBits)[y * locked.Pitch / 4 + x] = 0xFFC0C0C0;
        surface->UnlockRect();
    }
    const HRESULT hr = D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_JPG, surface, nullptr, nullptr);
    surface->Release();
    return SUCCEEDED(hr);
}

// Runs the test with the working directory in a scratch folder.
class WorkingDirectory
{
public:
    WorkingDirectory()
    {
        // m_Directory is declared first, so the scratch folder already exists when this body runs.
        GetCurrentDirectoryA(sizeof(m_Saved), m_Saved);
        SetCurrentDirectoryA(m_Directory.Path().c_str());
    }
    ~WorkingDirectory()
    {
        // The name is relative, so this has to come before the directory is changed back. With no
        // such file the call merely fails.
        DeleteFileA("logo.jpg");
        // Runs before m_Directory is destroyed. Windows does not remove a folder that is still a
        // process's current directory.
        SetCurrentDirectoryA(m_Saved);
    }

private:
    TempDirectory m_Directory;
    char m_Saved[MAX_PATH] = {};
};

class LoadingScreenTest : public OverlayTest
{
protected:
    void SetUp() override
    {
        OverlayTest::SetUp();
        // A failed ASSERT in the base class only returns from the base class's SetUp(), so the
        // failure has to be checked here before the application is used.
        if (HasFatalFailure())
            return;
        app->MakeText();
        app->CreateSplashTarget();
        ASSERT_NE(nullptr, app->m_Splash.GetTarget());
        RECT window;
        GetWindowRect(app->GetMainWindow(), &window);
        // The pixel positions and logo rectangles in these tests are worked out for a window of
        // 256 by 256.
        ASSERT_EQ(256, window.right - window.left);
        ASSERT_EQ(256, window.bottom - window.top);
    }

    // Returns empty pixels if the surface cannot be had, so the caller should check the size
    // before reading any. GetSurfaceLevel adds a reference, which is released here.
    SurfacePixels SplashPixels()
    {
        SurfacePixels pixels;
        IDirect3DSurface9* level = nullptr;
        EXPECT_EQ(S_OK, app->m_Splash.GetTarget()->GetTexture()->GetSurfaceLevel(0, &level));
        if (!level)
            return pixels;
        EXPECT_EQ(S_OK, TestDevice::ReadPixels(app->GetDevice(), level, pixels));
        level->Release();
        return pixels;
    }
};
} // namespace

TEST_F(LoadingScreenTest, PercentageAndPacing)
{
    for (const PacingCase& c : kPacingCases)
    {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh application, since the count of loaded items grows over its
        // steps.
        app.reset(new OverlayTestApp());
        app->MakeText();
        app->CreateSplashTarget();
        // The logo state is reached through Instance() and not through the application, so it is
        // reset separately.
        ResetOverlayState();
        app->m_nLoadingTotal = c.total;
        for (const Step& step : c.steps)
        {
            SCOPED_TRACE(step.time);
            SetTime(step.time);
            // Taken before the call, so that the step can tell a new picture from an earlier one
            // with the same text.
            const size_t pictures = app->loadingPictures.size();
            app->DrawLoadingScreen(step.increment);
            if (!step.drawn)
            {
                EXPECT_EQ(pictures, app->loadingPictures.size());
                continue;
            }
            ASSERT_EQ(pictures + 1, app->loadingPictures.size());
            EXPECT_EQ(step.drawn, app->LastLoadingText());
        }
        EXPECT_EQ(c.splashPicture, app->m_Splash.GetTarget()->HasPicture());
        EXPECT_EQ(c.logoKept, LoadingScreenState::Instance().logo != nullptr);
    }
}

TEST_F(LoadingScreenTest, TheFinalPictureGoesIntoTheSplashTarget)
{
    // The target's own clear is white: the black comes from the loading screen's clear, which
    // must work on a target without a depth buffer.
    app->m_Splash.GetTarget()->SetClearColor(D3DXCOLOR(1, 1, 1, 1));
    // One item of one: the first call already reaches 100%, the picture that goes into the splash
    // target.
    app->m_nLoadingTotal = 1;
    app->DrawLoadingScreen(1);
    ASSERT_TRUE(app->m_Splash.GetTarget()->HasPicture());

    const SurfacePixels pixels = SplashPixels();
    ASSERT_EQ(256u, pixels.width);
    // The bar spans 330..470 of 800 window units, one row at 83% of the height; at 100% it is
    // filled in red to its end.
    EXPECT_PRED2(NearRgb, pixels.RgbAt(145, 213), D3DCOLOR(0xF21906));
    // In pixels the bar runs from about 105.6 to 150.4 (330 and 470 times 256 / 800). So 110 and
    // 145 lie on it, and 100 lies just left of it on the black ground.
    EXPECT_PRED2(NearRgb, pixels.RgbAt(110, 213), D3DCOLOR(0xF21906));
    EXPECT_PRED2(NearRgb, pixels.RgbAt(100, 213), D3DCOLOR(0x000000));
    EXPECT_PRED2(NearRgb, pixels.RgbAt(2, 250), D3DCOLOR(0x000000));
}

TEST_F(LoadingScreenTest, AFailedSplashTargetPresentsThePictureInstead)
{
    // With the target gone, the 100% picture must still be drawn, and it is found among the
    // recorded loading pictures.
    app->m_Splash.DeleteTarget();
    app->m_nLoadingTotal = 1;
    app->DrawLoadingScreen(1);
    EXPECT_EQ("Loading... 100%", app->LastLoadingText());
}

TEST_F(LoadingScreenTest, TheProgramsLogoIsCentredOnTheBackBuffer)
{
    // In an empty folder the file search fails, so the logo comes from the program's own resource.
    WorkingDirectory directory; // holds no logo.jpg
    app->m_nLoadingTotal = 10;
    app->DrawLoadingScreen(1);
    const LoadingScreenState& state = LoadingScreenState::Instance();
    ASSERT_NE(nullptr, state.logo);
    // The shipped logo is 1024 x 512; on a 256-pixel-high back buffer it is scaled by 256 / 1080.
    EXPECT_EQ(7, state.logoRect.left);
    // 1024 * 256 / 1080 is 242 whole pixels and 512 * 256 / 1080 is 121. Centred, the left edge is
    // (256 - 242) / 2 = 7 and the top (256 - 121) / 2 = 67, both rounded down.
    EXPECT_EQ(249, state.logoRect.right);
    EXPECT_EQ(67, state.logoRect.top);
    EXPECT_EQ(188, state.logoRect.bottom);
}

TEST_F(LoadingScreenTest, ALogoFileComesFirstAndStaysAboveThreeQuartersOfTheWindow)
{
    // 500 * 256 / 1080 gives 118, placed at (256 - 118) / 2 = 69. 1000 gives 237, placed at 9 with
    // its bottom at 246. Three quarters of 256 is 192, so it moves up by 54, from 9 to -45; a
    // negative top is accepted rather than shrinking the logo.
    const struct
    {
        UINT size;
        RECT expected;
    } cases[] = {
        {500, {69, 69, 187, 187}},  // 118 pixels square, centred
        {1000, {9, -45, 246, 192}}, // centred it would reach 246: moved up, height kept
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.size);
        WorkingDirectory directory;
        // The file has to be in the working directory before the first picture is drawn, as the
        // logo is loaded by that call.
        ASSERT_TRUE(WriteJpeg(app->GetDevice(), "logo.jpg", c.size, c.size));
        ResetOverlayState();
        // The same application serves both sizes, so its count goes back to zero and the second
        // size starts as a first picture.
        app->m_nLoadingCount = 0;
        app->m_nLoadingTotal = 10;
        app->DrawLoadingScreen(1);
        const RECT& rect = LoadingScreenState::Instance().logoRect;
        ASSERT_NE(nullptr, LoadingScreenState::Instance().logo);
        EXPECT_EQ(c.expected.left, rect.left);
        EXPECT_EQ(c.expected.top, rect.top);
        EXPECT_EQ(c.expected.right, rect.right);
        EXPECT_EQ(c.expected.bottom, rect.bottom);
    }
}

TEST_F(LoadingScreenTest, TheLogoIsCountedInTheTextureMemory)
{
    VideoMemoryStatistics::VideoMemory& memory =
        VideoMemoryStatistics::Instance()->GetVideoMemory();
    // The statistics are shared by the whole process, so the test checks the growth and not the
    // total.
    const uint32_t before = memory.loadedTextures;
    app->m_nLoadingTotal = 10;
    app->DrawLoadingScreen(1);
    ASSERT_NE(nullptr, LoadingScreenState::Instance().logo);
    EXPECT_EQ(before + DXUtil::GetTextureMemorySize(LoadingScreenState::Instance().logo),
              memory.loadedTextures);
}

TEST_F(LoadingScreenTest, TheHotKeyHelpIsShownInTheScreensaverOnly)
{
    app->AddTestHotKey(VK_F1, "F1", "- Help");
    app->AddTestHotKey('M', "M", "- Mute");
    app->m_nLoadingTotal = 10;
    app->DrawLoadingScreen(1);
    ASSERT_EQ(1u, app->loadingPictures.size());
    EXPECT_EQ((std::vector<std::string>{"Loading... 10%", "F1", "- Help", "M", "- Mute"}),
              app->loadingPictures.back());

    // The hot keys stay registered; wallpaper mode alone must take the help off the next picture.
    app->m_bWallpaperMode = true;
    // Well past the 50 ms pacing, and the count rises from 1 to 2 of 10, so a second picture is
    // due.
    SetTime(1.0f);
    app->DrawLoadingScreen(1);
    ASSERT_EQ(2u, app->loadingPictures.size());
    EXPECT_EQ(std::vector<std::string>{"Loading... 20%"}, app->loadingPictures.back());
}

TEST_F(LoadingScreenTest, HotKeyHelpColumnsAndLines)
{
    app->UseLayoutSizedScreen();
    app->m_fFontScale = 0.5f;
    app->AddTestHotKey(VK_F1, "F1", "- Help");
    app->AddTestHotKey('X', "X", ""); // takes no line
    app->AddTestHotKey('M', "M", "- Mute");
    app->m_pText->Clear();
    // The arguments are the colour, the left edge, the bottom of the first line and the line step.
    // The old text is cleared first, so the items below are the help's alone.
    app->DrawHotKeyHelp(0xFF2E5E93, 37, 645, 15);

    const std::vector<CachedText::TextItem>& items = app->m_pText->GetItems();
    // Two visible hot keys with a name and a description each. X has an empty description, so it
    // adds neither an item nor a gap.
    ASSERT_EQ(4u, items.size());
    // Bottom-aligned on the line; the line step is 15 units plus twice the small-screen 1.2.
    const float up = app->m_pText->GetLineHeight() * 0.5f;
    // The description column starts 20 units right of the name, at 57. The second line is at 645 +
    // 15 + 2 * 1.2 = 662.4, entered here as 662.
    const struct
    {
        const char* text;
        float x, y;
    } expected[] = {{"F1", 37, 645}, {"- Help", 57, 645}, {"M", 37, 662}, {"- Mute", 57, 662}};
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(expected[i].text, items[i].text);
        EXPECT_FLOAT_EQ(expected[i].x + 0.5f, items[i].x);
        // The vertical position is rounded down to a whole pixel and then moved by half a pixel,
        // in that order.
        EXPECT_FLOAT_EQ(std::floor(expected[i].y - up) + 0.5f, items[i].y);
        // The colour is packed as alpha, red, green and blue, so 0x93 is its lowest byte and the
        // alpha 0xFF becomes 1.
        EXPECT_FLOAT_EQ(0x93 / 255.0f, items[i].colour.b);
        EXPECT_FLOAT_EQ(1.0f, items[i].colour.a);
        EXPECT_FLOAT_EQ(0.5f, items[i].scale);
    }
}
