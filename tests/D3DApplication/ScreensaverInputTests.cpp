// The screensaver application's window messages and input: which keys, buttons and mouse moves
// close a screensaver, the hot keys, loss of activation, the sound switch, the settings reload
// and the wallpaper's own messages.
#include "D3DApplication/ScreensaverAppInclude.h"

#include "Support/TestDevice.h"
#include "Utils/Timer.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace
{
const char kWindowClass[] = "ScreensaverInputTest";
const UINT kShellMessage = 0x052C;

// A screensaver application on the shared test device with a hidden window of its own, its
// hot keys registered as at start-up, and records of the calls that leave the application.
class InputTestApp : public CScreensaverApp
{
public:
    InputTestApp() : CScreensaverApp("")
    {
        RegisterWindowClass();
        m_hWnd = CreateWindowA(kWindowClass, "Input test", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
        m_pd3dDevice = TestDevice::Get().Device();
        m_uReloadMessage = RegisterWindowMessageA("VantorelleReloadRegInfoMessage");
        m_bActive = TRUE;
        m_bFrameDrawn = true;
        m_bFpsKeyLocked = false;
        for (int key : {VK_F1, int('F'), int('M'), int('S')})
            AddHotKey(
                key, 0, WM_KEYDOWN, "", "",
                [this](void* data)
                { return OnHotKey(static_cast<int>(reinterpret_cast<intptr_t>(data))); },
                reinterpret_cast<void*>(static_cast<intptr_t>(key)));
    }

    ~InputTestApp() override
    {
        // The device is the test program's; destroying the window must not reach the handlers.
        m_pd3dDevice = nullptr;
        DestroyWindow(m_hWnd);
        DrainMessages();
    }

    void InitScene() override {}
    void ReleaseScene() override {}
    void RenderScene() override {}
    void ShowHotKeyHelp() override { ++helpShown; }
    int ReadSettings() override { return ++settingsRead; }
    void SetSoundsVolume(int percent, bool positionedOnly) override
    {
        volumes.emplace_back(percent, positionedOnly);
    }

    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return MsgProc(m_hWnd, message, wParam, lParam);
    }

    // True when a close was asked for: drawing stopped and WM_CLOSE waiting in the queue. The
    // message is taken out, never dispatched: its handler would clean the application up.
    bool TakeCloseRequest()
    {
        MSG msg;
        const bool posted = PeekMessageA(&msg, m_hWnd, WM_CLOSE, WM_CLOSE, PM_REMOVE) != FALSE;
        return posted && !m_bActive;
    }

    void DrainMessages()
    {
        MSG msg;
        while (PeekMessageA(&msg, m_hWnd, 0, 0, PM_REMOVE))
        {
        }
    }

    using CScreensaverApp::m_bFpsKeyLocked;
    using CScreensaverApp::m_bFrameDrawn;
    using CScreensaverApp::m_bOpenSettingsOnExit;
    using CScreensaverApp::m_bShowFPSChanged;
    using CScreensaverApp::m_nShowFPS;
    using CScreensaverApp::m_uReloadMessage;

    int helpShown = 0;
    int settingsRead = 0;
    std::vector<std::pair<int, bool>> volumes;

private:
    static void RegisterWindowClass()
    {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = WndProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = kWindowClass;
        RegisterClassA(&windowClass);
    }
};

// Holds both Ctrl keys down in the thread's keyboard state while it lives.
class CtrlHeld
{
public:
    explicit CtrlHeld(bool held)
    {
        GetKeyboardState(m_Saved);
        if (!held)
            return;
        BYTE state[256];
        memcpy(state, m_Saved, sizeof(state));
        state[VK_CONTROL] = state[VK_LCONTROL] = state[VK_RCONTROL] = 0x80;
        SetKeyboardState(state);
    }
    ~CtrlHeld() { SetKeyboardState(m_Saved); }

private:
    BYTE m_Saved[256] = {};
};

LPARAM Position(int x, int y)
{
    return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
}

class ScreensaverInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, TestDevice::Get().Device()) << TestDevice::Get().Error();
        MakeApp();
    }

    // A fresh application. The old one goes first: there is one application per process, and
    // its window's last messages must not reach the new one.
    void MakeApp()
    {
        m_App.reset();
        m_App = std::make_unique<InputTestApp>();
        ASSERT_NE(nullptr, m_App->m_hWnd);
    }

    void SetWallpaper(bool renderToDesktop)
    {
        m_App->m_bWallpaperMode = true;
        m_App->m_bRenderToDesktop = renderToDesktop;
    }

    std::unique_ptr<InputTestApp> m_App;
};

struct KeyCase
{
    const char* name;
    UINT message;
    WPARAM wParam;
    bool ctrl;
    bool fpsKeyLocked;
    bool frameDrawn;
    bool closes;
    int showFps;
    bool openSettings;
};

const KeyCase kKeyCases[] = {
    {"F toggles the frame counter", WM_KEYDOWN, 'F', false, false, true, false, 1, false},
    {"Ctrl+F closes instead", WM_KEYDOWN, 'F', true, false, true, true, 0, false},
    {"a locked F closes", WM_KEYDOWN, 'F', false, true, true, true, 0, false},
    {"S opens the settings and closes", WM_KEYDOWN, 'S', false, false, true, true, 0, true},
    {"Ctrl+S only closes", WM_KEYDOWN, 'S', true, false, true, true, 0, false},
    {"M is kept", WM_KEYDOWN, 'M', false, false, true, false, 0, false},
    {"another key closes", WM_KEYDOWN, 'A', false, false, true, true, 0, false},
    {"a left button closes", WM_LBUTTONDOWN, MK_LBUTTON, false, false, true, true, 0, false},
    {"a right button closes", WM_RBUTTONDOWN, MK_RBUTTON, false, false, true, true, 0, false},
    {"a middle button closes", WM_MBUTTONDOWN, MK_MBUTTON, false, false, true, true, 0, false},
    {"Print Screen is kept", WM_KEYDOWN, VK_SNAPSHOT, false, false, true, false, 0, false},
    {"a key while loading is swallowed", WM_KEYDOWN, 'A', false, false, false, false, 0, false},
    {"F still works while loading", WM_KEYDOWN, 'F', false, false, false, false, 1, false},
};

TEST_F(ScreensaverInputTest, KeysAndButtons)
{
    for (const KeyCase& c : kKeyCases)
    {
        SCOPED_TRACE(c.name);
        MakeApp();
        m_App->m_bFpsKeyLocked = c.fpsKeyLocked;
        m_App->m_bFrameDrawn = c.frameDrawn;
        {
            CtrlHeld ctrl(c.ctrl);
            m_App->Send(c.message, c.wParam);
        }
        EXPECT_EQ(c.closes, m_App->TakeCloseRequest());
        EXPECT_EQ(c.showFps, m_App->m_nShowFPS);
        EXPECT_EQ(c.showFps != 0, m_App->m_bShowFPSChanged);
        EXPECT_EQ(c.openSettings, m_App->m_bOpenSettingsOnExit);
        EXPECT_EQ(c.openSettings, m_App->m_bOpenWindowOnExit);
    }
}

TEST_F(ScreensaverInputTest, F1ShowsTheHelpWithoutClosing)
{
    m_App->Send(WM_KEYDOWN, VK_F1);
    EXPECT_EQ(1, m_App->helpShown);
    EXPECT_FALSE(m_App->TakeCloseRequest());
}

TEST_F(ScreensaverInputTest, NothingHappensWithoutADevice)
{
    m_App->m_pd3dDevice = nullptr;
    m_App->Send(WM_KEYDOWN, 'A');
    m_App->Send(WM_ACTIVATEAPP, FALSE);
    EXPECT_FALSE(m_App->TakeCloseRequest());
    EXPECT_TRUE(m_App->m_bActive);
}

TEST_F(ScreensaverInputTest, AFailedScreenshotIsLoggedAndTheClockRunsOn)
{
    m_App->m_pd3dDevice = nullptr;
    EXPECT_TRUE(m_App->OnHotKey('P'));
    CTimer* clock = GetGlobalTimer();
    const double before = clock->GetTime();
    Sleep(30);
    clock->Update();
    EXPECT_GT(clock->GetTime(), before);
}

struct MouseCase
{
    const char* name;
    int disableOnMouseActivate;
    bool wallpaper;
    POINT second;
    bool closes;
};

TEST_F(ScreensaverInputTest, MouseMovesAgainstTheFirstPosition)
{
    const MouseCase cases[] = {
        {"the same position is kept", 0, false, {100, 200}, false},
        {"one pixel right closes", 0, false, {101, 200}, true},
        {"one pixel up closes", 0, false, {100, 199}, true},
        {"DisableOnMouseActivate keeps it", 1, false, {300, 10}, false},
        {"a wallpaper keeps it", 0, true, {300, 10}, false},
    };
    for (const MouseCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeApp();
        m_App->SetIntDefault("DisableOnMouseActivate", c.disableOnMouseActivate);
        if (c.wallpaper)
            SetWallpaper(true);
        m_App->Send(WM_MOUSEMOVE, 0, Position(100, 200));
        EXPECT_FALSE(m_App->TakeCloseRequest());
        m_App->Send(WM_MOUSEMOVE, 0, Position(c.second.x, c.second.y));
        EXPECT_EQ(c.closes, m_App->TakeCloseRequest());
    }
}

TEST_F(ScreensaverInputTest, MovesWhileLoadingFixNoPosition)
{
    m_App->m_bFrameDrawn = false;
    m_App->Send(WM_MOUSEMOVE, 0, Position(5, 5));
    m_App->m_bFrameDrawn = true;
    m_App->Send(WM_MOUSEMOVE, 0, Position(40, 50));
    EXPECT_FALSE(m_App->TakeCloseRequest());
    m_App->Send(WM_MOUSEMOVE, 0, Position(40, 51));
    EXPECT_TRUE(m_App->TakeCloseRequest());
}

TEST_F(ScreensaverInputTest, AWallpaperNeverClosesOnInput)
{
    for (bool renderToDesktop : {false, true})
    {
        SCOPED_TRACE(renderToDesktop ? "render to desktop" : "own window");
        MakeApp();
        SetWallpaper(renderToDesktop);
        m_App->Send(WM_KEYDOWN, 'A');
        m_App->Send(WM_LBUTTONDOWN, MK_LBUTTON);
        m_App->Send(WM_MOUSEMOVE, 0, Position(1, 1));
        m_App->Send(WM_MOUSEMOVE, 0, Position(9, 9));
        EXPECT_FALSE(m_App->TakeCloseRequest());
    }
}

TEST_F(ScreensaverInputTest, LosingActivationCloses)
{
    const struct
    {
        const char* name;
        bool wallpaper;
        bool renderToDesktop;
        WPARAM activated;
        bool closes;
    } cases[] = {
        {"screensaver loses activation", false, false, FALSE, true},
        {"screensaver gains activation", false, false, TRUE, false},
        {"wallpaper window loses activation", true, false, FALSE, true},
        {"wallpaper on the desktop loses activation", true, true, FALSE, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeApp();
        if (c.wallpaper)
            SetWallpaper(c.renderToDesktop);
        m_App->Send(WM_ACTIVATEAPP, c.activated);
        EXPECT_EQ(c.closes, m_App->TakeCloseRequest());
    }
}

TEST_F(ScreensaverInputTest, TheSystemCloseCommandIsSwallowed)
{
    EXPECT_EQ(0, m_App->Send(WM_SYSCOMMAND, SC_CLOSE));
    EXPECT_TRUE(IsWindow(m_App->m_hWnd));
    EXPECT_TRUE(m_App->m_bActive);
}

TEST_F(ScreensaverInputTest, TheSoundSwitchSilencesAndRestoresFully)
{
    m_App->Send(WM_USER, 1);
    m_App->Send(WM_USER, 0);
    const std::vector<std::pair<int, bool>> expected = {{0, false}, {100, false}};
    EXPECT_EQ(expected, m_App->volumes);
    EXPECT_FALSE(m_App->TakeCloseRequest());
}

TEST_F(ScreensaverInputTest, TheReloadMessageRereadsTheSettingsInEveryMode)
{
    for (int mode = 0; mode < 3; ++mode)
    {
        SCOPED_TRACE(mode);
        MakeApp();
        if (mode > 0)
            SetWallpaper(mode == 2);
        m_App->Send(m_App->m_uReloadMessage);
        EXPECT_EQ(1, m_App->settingsRead);
    }
}

TEST_F(ScreensaverInputTest, TheTrayExitCommandClosesTheWallpaper)
{
    SetWallpaper(true);
    EXPECT_EQ(0, m_App->Send(WM_COMMAND, 1005));
    EXPECT_FALSE(m_App->TakeCloseRequest());
    EXPECT_EQ(0, m_App->Send(WM_COMMAND, 1001));
    EXPECT_TRUE(m_App->TakeCloseRequest());
}

// Stands in for the shell's desktop window and records what it is sent.
LRESULT CALLBACK FakeShellProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kShellMessage)
        SetPropA(hWnd, "Asked", reinterpret_cast<HANDLE>(wParam * 16 + lParam));
    return DefWindowProcA(hWnd, message, wParam, lParam);
}

TEST_F(ScreensaverInputTest, ACompositionChangeStopsTheWallpaperAndAsksTheShellToRedraw)
{
    WNDCLASSA shellClass = {};
    shellClass.lpfnWndProc = FakeShellProc;
    shellClass.hInstance = GetModuleHandleA(nullptr);
    shellClass.lpszClassName = "Progman";
    RegisterClassA(&shellClass);
    HWND shell = CreateWindowA("Progman", "Program Manager", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                               shellClass.hInstance, nullptr);
    ASSERT_NE(nullptr, shell);
    SetWallpaper(true);
    ShowWindow(m_App->m_hWnd, SW_SHOWNOACTIVATE);

    m_App->Send(WM_DWMCOMPOSITIONCHANGED);

    EXPECT_FALSE(m_App->m_bActive);
    EXPECT_FALSE(IsWindowVisible(m_App->m_hWnd));
    EXPECT_EQ(13 * 16 + 1, reinterpret_cast<intptr_t>(GetPropA(shell, "Asked")));
    EXPECT_FALSE(m_App->TakeCloseRequest());
    RemovePropA(shell, "Asked");
    DestroyWindow(shell);
}
} // namespace
