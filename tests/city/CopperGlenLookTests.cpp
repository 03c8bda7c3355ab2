// The city's look-around set-up: which mode's settings enable the control, where the cursor
// goes, and the axes of a disabled control; and the frame's fog colour from the main camera.
#include "city/CopperGlen.h"

#include "D3DApplication/D3DApplicationTestAccess.h"
#include "Graphics/DeviceStateCache.h"
#include "Scene/Camera.h"
#include "Scene/Scene.h"
#include "Support/TestDevice.h"
#include "city/ScriptedCursor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Runs the city class with a scripted cursor at (50, 60) over a 640 by 480 window, so the
// look-around set-up does not depend on the real mouse or desktop.
class LookTestApp : public CopperGlen
{
public:
    explicit LookTestApp(bool wallpaper) : CopperGlen("")
    {
        m_bWallpaperMode = wallpaper;
        auto fixed = std::make_unique<ScriptedCursor>();
        fixed->cursor = {50, 60};
        fixed->window = {0, 0, 640, 480};
        // The raw pointer is taken before the move, because afterwards the unique_ptr is empty.
        // The camera control owns the cursor from then on, and this pointer only observes it.
        cursor = fixed.get();
        m_InteractiveCamera.SetCursorInput(std::move(fixed));
    }

    using CopperGlen::InitInteractiveCamera;
    using CopperGlen::m_InteractiveCamera;
    ScriptedCursor* cursor = nullptr;
};

// Marks a setting that the loop leaves undefined, which is a different case from a setting defined
// as 0.
const int kMissing = -999;

// A screensaver obeys only LookAround and a wallpaper only FollowCursor; any non-zero value
// enables, even -2, and an undefined setting counts as off.
TEST(CopperGlenLookTest, TheActiveModeSettingEnablesTheControl)
{
    const struct
    {
        const char* name;
        bool wallpaper;
        int lookAround, followCursor;
        bool enabled;
    } cases[] = {
        {"screensaver, LookAround", false, 1, 0, true},
        {"screensaver, any non-zero value", false, -2, 0, true},
        {"screensaver, FollowCursor only", false, 0, 1, false},
        {"screensaver, no setting", false, kMissing, kMissing, false},
        {"wallpaper, FollowCursor", true, 0, 1, true},
        {"wallpaper, LookAround only", true, 1, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LookTestApp app(c.wallpaper);
        // A made-up handle, used only to check that the control receives the application's window.
        const HWND window = reinterpret_cast<HWND>(0x1234);
        D3DApplicationTestAccess::SetWindow(app, window);
        if (c.lookAround != kMissing)
            app.SetIntDefault("LookAround", c.lookAround);
        if (c.followCursor != kMissing)
            app.SetIntDefault("FollowCursor", c.followCursor);
        // The two modes get different overshoots so that reading the wrong one shows: 12 degrees
        // is about 0.209 radians and 40 degrees about 0.698.
        app.GetTuningControl().GetValueRef("InteractiveMode.Wallpaper.HorizontalOvershoot") = 12;
        app.GetTuningControl().GetValueRef("InteractiveMode.Screensaver.HorizontalOvershoot") = 40;
        InteractiveCameraControl& control = app.m_InteractiveCamera;
        // Non-zero offsets make the reset visible: a disabled control must bring them to 0, an
        // enabled one must leave them.
        control.horizontal.offset = 0.5f;
        control.vertical.offset = 0.5f;

        app.InitInteractiveCamera();

        EXPECT_EQ(c.enabled, control.enabled);
        EXPECT_EQ(c.wallpaper, control.wallpaperMode);
        EXPECT_EQ(window, control.window);
        // The active mode's triple, in radians.
        EXPECT_NEAR((c.wallpaper ? 12 : 40) * 0.017453292f, control.horizontal.overshoot, 1e-6f);
        EXPECT_TRUE(app.GetTuningControl().Exists("InteractiveMode.MoveThreshold"));
        // Only an enabled screensaver moves the cursor, once, to the window's middle: 640 / 2 =
        // 320 and 480 / 2 = 240. A wallpaper leaves it at (50, 60) and takes that as its last
        // position.
        const bool centred = c.enabled && !c.wallpaper;
        ASSERT_EQ(centred ? 1u : 0u, app.cursor->moves.size());
        if (c.enabled)
        {
            const POINT expected = centred ? POINT{320, 240} : POINT{50, 60};
            EXPECT_EQ(expected.x, control.lastPosition.x);
            EXPECT_EQ(expected.y, control.lastPosition.y);
            EXPECT_EQ(0.5f, control.horizontal.offset);
        }
        else
        {
            EXPECT_EQ(0, control.horizontal.offset);
            EXPECT_EQ(0, control.vertical.offset);
            EXPECT_GT(control.horizontal.returnTimer.GetTime(), 1);
            EXPECT_GT(control.vertical.returnTimer.GetTime(), 1);
        }
    }
}

class FogTestApp : public CopperGlen
{
public:
    // The scene gets no device, as the fog test uses it just to hold the current camera.
    FogTestApp() : CopperGlen("") { m_pMainScene = new Scene(nullptr); }
    ~FogTestApp() override
    {
        // The scene belongs to this class. The pointer is cleared after the delete because the
        // base destructor still runs afterwards and must not find a dangling one.
        delete m_pMainScene;
        m_pMainScene = nullptr;
    }

    using CopperGlen::ApplyFog;
    using CopperGlen::InitFogController;
    using CopperGlen::m_pMainScene;
};

TEST(CopperGlenFogTest, TheFogTakesTheColourTheMainCameraLooksAt)
{
    IDirect3DDevice9* device = TestDevice::Get().Device();
    ASSERT_NE(nullptr, device) << TestDevice::Get().Error();
    // The cache gets its device and default states before ApplyFog, since the result is read back
    // from the cache at the end.
    DeviceStateCache::Instance()->SetDefaultStates(device);
    FogTestApp app;
    // Looking along +y: a yaw of 270 degrees, the key of that direction alone.
    TuningControl& tuning = app.GetTuningControl();
    tuning.GetValueRef("Fog.Controller.Points.270.R") = 1;
    tuning.GetValueRef("Fog.Controller.Points.270.G") = 0.5f;
    Camera camera("Camera_01_01");
    // The matrix's third row now points along -y, and the camera looks opposite to it, along +y.
    camera.world._22 = 0, camera.world._23 = 1;
    camera.world._32 = -1, camera.world._33 = 0;
    app.m_pMainScene->SetCurrentCamera(&camera);
    app.InitFogController();
    app.ApplyFog();
    // Green 0.5 is 127.5 of 255 and comes out as 128, so the fog colour is rounded, unlike the
    // clear colour, which truncates to 127. Blue was never set and stays 0.
    EXPECT_EQ(D3DCOLOR_ARGB(255, 255, 128, 0),
              DeviceStateCache::Instance()->GetRenderState(D3DRS_FOGCOLOR));
}
} // namespace
