// The device objects' set-up of the screensaver application on the test device: what it
// publishes and links, its hot keys in both modes, the settings it reads (gamma, texture
// quality, frame counter, monitor aspect ratio, the custom frame-rate limit) and the device reset.
#include "OverlayTestApp.h"

#include "Support/MakerValues.h"
#include "Graphics/DebugInfo.h"
#include "Graphics/MultipassDepthBias.h"
#include "Graphics/Map.h"
#include "Scene/CameraReferenceRatio.h"
#include "Scene/MeshDebugVectors.h"
#include "Utils/Utils.h"

namespace
{
// The constructor writes below this key while the clean-up goes through SavedMakerValue, so both
// have to mean the same key or values would outlive their test.
const char kMakerKey[] = "Software\\Vantorelle";

// Sets a value under the maker's key for the test's lifetime; null text: the value is missing.
class MakerValue
{
public:
    // Only the pointer to the name is kept, so the name has to outlive the object; the tests pass
    // string literals.
    MakerValue(const char* name, const char* text) : m_Name(name)
    {
        // Deleting first makes null text mean a missing value even on a machine where it was
        // already set.
        SavedMakerValue::Delete(name);
        if (text)
            RegWriteString(HKEY_LOCAL_MACHINE, kMakerKey, name, text, true);
    }
    // Runs at the end of the scope, so a value made inside a loop is gone before the next case
    // begins.
    ~MakerValue() { SavedMakerValue::Delete(m_Name); }

private:
    const char* m_Name;
};

// Keeps the order of the list, so comparing the result checks the order of registration as well as
// the keys.
std::vector<std::string> KeyNames(const std::vector<HotKey>& hotKeys)
{
    std::vector<std::string> names;
    for (const HotKey& hotKey : hotKeys)
        names.push_back(hotKey.keyName);
    return names;
}

class ScreensaverDeviceTest : public OverlayTest
{
protected:
    // A scene that expects three steps and reports them a tenth of a second apart.
    void LoadThreeSteps(UINT total)
    {
        // Nothing is loaded here: the steps run when the application calls the loader, so this has
        // to come before InitDeviceObjects. The total is captured by value because the parameter
        // is gone by then.
        app->sceneLoader = [this, total]()
        {
            app->m_nLoadingTotal = total;
            // Three steps are reported whatever the total: a total of 3 is met exactly, while a
            // total of 5 leaves the loading two short.
            for (int i = 1; i <= 3; ++i)
            {
                SetTime(0.1f * i);
                app->DrawLoadingScreen(1);
            }
        };
    }
};
} // namespace

TEST_F(ScreensaverDeviceTest, InitDeviceObjectsSetsUpTheRun)
{
    // Without this value F9 is absent from the hot keys checked below.
    MakerValue recording("EnableVideoRecording", nullptr);
    TuningControl& tuning = app->GetTuningControl();
    // Set-up reads the tuning values, so they have to be in place before InitDeviceObjects.
    tuning.GetValueRef("Debug.Console.x") = 500;
    tuning.GetValueRef("Debug.Console.y") = 7;
    tuning.GetValueRef("Debug.Console.LineHeight") = 10;
    tuning.GetValueRef("Debug.VectorsLength") = 0.5f;
    app->SetIntDefault("ShowFPS", 1);
    LoadThreeSteps(3);

    EXPECT_EQ(S_OK, app->InitDeviceObjects());

    EXPECT_EQ(500, CDebugInfo::GetInstance().GetConsoleX());
    EXPECT_EQ(7, CDebugInfo::GetInstance().GetConsoleY());
    EXPECT_EQ(10, CDebugInfo::GetInstance().GetConsoleLineHeight());
    EXPECT_EQ(&CDebugInfo::GetInstance(), GetDebugDraw());
    // No font file in the working directory: the program's own font.
    EXPECT_GT(CDebugInfo::GetInstance().GetLineHeight(), 0);
    EXPECT_EQ(app->m_pFont->GetLineHeight(), CDebugInfo::GetInstance().GetLineHeight());
    EXPECT_FLOAT_EQ(0.5f, GetDebugVectorsLength());
    // This test sets no MultipassDepthBias, so the default appears here.
    EXPECT_FLOAT_EQ(-0.00001f, GetMultipassDepthBias());
    EXPECT_FLOAT_EQ(16.0f / 9.0f, g_ReferenceAspect);
    EXPECT_EQ(256u, app->m_Viewport.Width);
    // The cast gives the address of the base part, which may differ from the address of the whole
    // application object.
    EXPECT_EQ(static_cast<Map::CTextureSizeModifier*>(app.get()), Map::s_pTextureSizeModifier);
    EXPECT_EQ((std::vector<std::string>{"F1", "F", "M", "P", "S"}), KeyNames(app->m_HotKeys));
    EXPECT_EQ("- Take a screenshot to My Pictures", app->m_HotKeys[3].description);
    EXPECT_EQ(1, app->m_nShowFPS);
    // The third step reached 100%; the final call only let the logo go.
    ASSERT_NE(nullptr, app->m_Splash.GetTarget());
    EXPECT_TRUE(app->m_Splash.GetTarget()->HasPicture());
    EXPECT_EQ(3u, app->loadingPictures.size());
    EXPECT_EQ(nullptr, LoadingScreenState::Instance().logo);
    const std::string log = NewLog();
    EXPECT_NE(std::string::npos, log.find("Sound initialization...\n"));
    EXPECT_NE(std::string::npos, log.find("Sound initialization completed\n"));
    // The count line is logged for a mismatch; here 3 of 3 steps arrived.
    EXPECT_EQ(std::string::npos, log.find("Loading index"));
}

TEST_F(ScreensaverDeviceTest, AnExistingDepthBiasAndAShortLoadingAreKept)
{
    app->GetTuningControl().GetValueRef("MultipassDepthBias") = 0.25f;
    LoadThreeSteps(5);
    app->InitDeviceObjects();
    EXPECT_FLOAT_EQ(0.25f, GetMultipassDepthBias());
    // The difference is steps done minus steps expected: 3 - 5 = -2.
    EXPECT_NE(std::string::npos, NewLog().find("Loading index: 3 of 5 (diff. -2)\n"));
    // Three pictures come from the steps and a fourth from the final call, which brings the
    // unfinished bar to 100%.
    EXPECT_EQ(4u, app->loadingPictures.size());
    EXPECT_EQ("Loading... 100%", app->LastLoadingText());
}

TEST_F(ScreensaverDeviceTest, TheWallpaperHasNoSettingsKeyAndNoCustomLimit)
{
    // Present on purpose: the limit of 25 set below has to survive although the registry says 45.
    MakerValue limit("CustomFPSLimit", "45");
    MakerValue recording("EnableVideoRecording", "1");
    app->m_bWallpaperMode = true;
    app->SetFrameRateLimit(25);
    app->InitDeviceObjects();
    // S is left out in wallpaper mode, and F9 is there because recording is switched on above.
    EXPECT_EQ((std::vector<std::string>{"F1", "F", "M", "P", "F9"}), KeyNames(app->m_HotKeys));
    EXPECT_FLOAT_EQ(25.0f, app->GetFrameRateLimit());
}

TEST_F(ScreensaverDeviceTest, ALockedFrameCounterKeyIsNotRegisteredAndShowsNoCounter)
{
    app->m_bFpsKeyLocked = true;
    // The setting asks for the counter, so the 0 expected below comes from the lock.
    app->SetIntDefault("ShowFPS", 1);
    app->InitDeviceObjects();
    EXPECT_EQ((std::vector<std::string>{"F1", "M", "P", "S"}), KeyNames(app->m_HotKeys));
    EXPECT_EQ(0, app->m_nShowFPS);
}

TEST_F(ScreensaverDeviceTest, SettingsReadAtSetUp)
{
    // Gamma runs linearly from 0.5 at 0 to 1.5 at 100, so 50 gives 0.5 + 50 / 100 = 1.0. When a
    // graphics quality is present it decides the texture quality, and the last two rows set the
    // texture switch to the opposite value to prove it.
    const struct
    {
        const char* name;
        int gammaControl;
        int graphicsQuality; // -1: missing
        int highQualityTextures;
        float gamma;
        int highQuality;
    } cases[] = {
        {"defaults", 50, -1, 1, 1.0f, 1},
        {"darkest gamma, low-quality textures", 0, -1, 0, 0.5f, 0},
        {"brightest gamma", 100, -1, 1, 1.5f, 1},
        {"graphics quality 2 overrides the texture switch", 50, 2, 0, 1.0f, 1},
        {"graphics quality 1 asks for low-quality textures", 50, 1, 1, 1.0f, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new application for each case, so that a GraphicsQuality set by one row cannot reach
        // the next.
        app.reset(new OverlayTestApp());
        app->SetIntDefault("GammaControl", c.gammaControl);
        app->SetIntDefault("HighQualityTextures", c.highQualityTextures);
        if (c.graphicsQuality >= 0)
            app->SetIntDefault("GraphicsQuality", c.graphicsQuality);
        app->InitDeviceObjects();
        EXPECT_FLOAT_EQ(c.gamma, app->m_fGamma);
        EXPECT_EQ(c.highQuality, app->m_nHighQualityTextures);
    }
}

TEST_F(ScreensaverDeviceTest, LowQualityTexturesAreHalved)
{
    // Halving is an integer division: 127 becomes 63, not 64.
    const struct
    {
        int highQuality;
        UINT width, height;
    } cases[] = {{0, 256, 63}, {1, 512, 127}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.highQuality);
        app->m_nHighQualityTextures = c.highQuality;
        // ModifySize changes both sizes in place, so they start afresh for each case.
        UINT width = 512, height = 127;
        static_cast<Map::CTextureSizeModifier&>(*app).ModifySize("any.dds", width, height);
        EXPECT_EQ(c.width, width);
        EXPECT_EQ(c.height, height);
    }
}

TEST_F(ScreensaverDeviceTest, MonitorAspectRatioSetting)
{
    // A missing setting and 0 both give 1.25. The 1920 by 1200 desktop set below has a ratio of
    // 1.6, the same as the result for 3 and 4. Values outside the known range, 7 and -7, leave the
    // earlier ratio alone.
    const struct
    {
        int value; // -1: missing
        float ratio;
    } cases[] = {{-1, 1.25f}, {0, 1.25f},      {1, 1.3333334f}, {2, 1.7777778f}, {3, 1.6f},
                 {4, 1.6f},   {5, 2.3333333f}, {7, 0.5f},       {-7, 0.5f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        app.reset(new OverlayTestApp());
        app->m_Display.GetAdapter(0).d3ddmDesktop.Width = 1920;
        app->m_Display.GetAdapter(0).d3ddmDesktop.Height = 1200;
        // No valid setting yields 0.5, so finding it afterwards shows that the ratio was kept.
        app->m_fMonitorAspectRatio = 0.5f;
        // An empty value replaces whatever the settings hold; -1 itself is never stored.
        if (c.value == -1)
            app->GetSettings().Get("MonitorAspectRatio") = Node::Value();
        else
            app->SetIntDefault("MonitorAspectRatio", c.value);
        EXPECT_FLOAT_EQ(c.ratio, app->GetMonitorAspectRatio());
    }
}

TEST_F(ScreensaverDeviceTest, CustomFrameRateLimit)
{
    // Leading space, a plus sign and trailing letters are tolerated, so " +12fps" gives 12. Zero
    // or less selects the refresh rate. Text without a number, or a number too large for a 32-bit
    // integer, keeps the limit of 30.
    const struct
    {
        const char* text; // null: missing
        float refreshRate;
        float limit;
    } cases[] = {
        {nullptr, 60, 30},       {"45", 60, 45}, {" +12fps", 60, 12},
        {"0", 60, 60},           {"-5", 60, 60}, {"fast", 60, 30},
        {"99999999999", 60, 30}, {"0", 0, 30}, // an unknown refresh rate keeps the limit
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text ? c.text : "(missing)");
        MakerValue limit("CustomFPSLimit", c.text);
        D3DApplicationTestAccess::SetRefreshRate(*app, c.refreshRate);
        // Differs from the refresh rate of 60, so a kept limit can be told from one taken from the
        // display.
        app->SetFrameRateLimit(30);
        app->ApplyCustomFrameRateLimit();
        EXPECT_FLOAT_EQ(c.limit, app->GetFrameRateLimit());
    }
}

TEST_F(ScreensaverDeviceTest, ResetDeviceRestoresTheDefaultStates)
{
    DeviceStateCache* cache = DeviceStateCache::Instance();
    // Fills the cache before the reset, so the device and the cache start from known states.
    cache->SetDefaultStates(app->GetDevice());
    EXPECT_EQ(S_OK, app->ResetDevice());
    // The application's own defaults are set again after the reset.
    EXPECT_EQ(static_cast<DWORD>(D3DCMP_GREATER), cache->GetRenderState(D3DRS_ALPHAFUNC));
    EXPECT_EQ(D3D_OK, app->GetDevice()->TestCooperativeLevel());
}
