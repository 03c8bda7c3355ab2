// The screensaver application acting on its input rules through its window procedure: a hot
// key that takes a press or declines it, a close posted, the first mouse position carried, the
// sound switch, the settings reload, the tray and the wallpaper's stop; and what the hot keys do.
// The rules themselves are tested over tables in InputRulesTests.cpp.
#include "D3DApplication/ScreensaverApp.h"
#include "D3DApplicationTestAccess.h"

#include "Support/TestDevice.h"
#include "Utils/Timer.h"
#include "WindowMessages.h"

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
    // The class is registered before CreateWindowA names it. The device is borrowed rather than
    // created, and the active and frame-drawn flags are set by hand, so a test starts as if the
    // application were already running; input before a drawn frame would be swallowed.
    InputTestApp() : CScreensaverApp("")
    {
        RegisterApplicationWindowClass(kWindowClass);
        D3DApplicationTestAccess::SetWindow(
            *this, CreateWindowA(kWindowClass, "Input test", WS_POPUP, 0, 0, 64, 64, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr));
        D3DApplicationTestAccess::UseDevice(*this, TestDevice::Get().Device());
        // Windows gives the same number for the same string throughout a session. It is known only
        // at run time, so it is kept in a member for the reload test to send.
        m_uReloadMessage = RegisterWindowMessageA("VantorelleReloadRegInfoMessage");
        D3DApplicationTestAccess::SetActive(*this, true);
        m_bFrameDrawn = true;
        m_bFpsKeyLocked = false;
        // Each key's code travels as the hot key's data pointer, and the lambda casts it back for
        // OnHotKey. 'A' is not registered, which makes it the key that no hot key takes.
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
        D3DApplicationTestAccess::UseDevice(*this, nullptr);
        DestroyWindow(GetMainWindow());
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
        return SendToApplication(*this, message, wParam, lParam);
    }
    // The leading :: picks the free helper; without it the name would find this member, which
    // takes no argument.
    bool TakeCloseRequest() { return ::TakeCloseRequest(*this); }

    void DrainMessages()
    {
        MSG msg;
        while (PeekMessageA(&msg, GetMainWindow(), 0, 0, PM_REMOVE))
        {
        }
    }

    using CScreensaverApp::m_bFpsKeyLocked;
    using CScreensaverApp::m_bFrameDrawn;
    using CScreensaverApp::m_bOpenSettingsOnExit;
    using CScreensaverApp::m_bOpenWindowOnExit;
    using CScreensaverApp::m_bShowFPSChanged;
    using CScreensaverApp::m_bWallpaperMode;
    using CScreensaverApp::m_nShowFPS;
    using CScreensaverApp::m_uReloadMessage;

    int helpShown = 0;
    int settingsRead = 0;
    std::vector<std::pair<int, bool>> volumes;
};

// Holds both Ctrl keys down in the thread's keyboard state while it lives.
class CtrlHeld
{
public:
    // The state is saved even when held is false, because the destructor restores it in both
    // cases.
    explicit CtrlHeld(bool held)
    {
        GetKeyboardState(m_Saved);
        if (!held)
            return;
        BYTE state[256];
        memcpy(state, m_Saved, sizeof(state));
        // The high bit marks a key as down. The general code and both sided codes are set, so a
        // check of any of the three finds Ctrl held.
        state[VK_CONTROL] = state[VK_LCONTROL] = state[VK_RCONTROL] = 0x80;
        SetKeyboardState(state);
    }
    ~CtrlHeld() { SetKeyboardState(m_Saved); }

private:
    BYTE m_Saved[256] = {};
};

// x goes in the low word and y in the high word: (100, 200) becomes 200 * 65536 + 100 = 13107300.
// The casts keep the low 16 bits, which also carry a negative coordinate.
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
        // Assigning the new application alone would construct it before the old one was destroyed,
        // leaving two alive for a moment.
        m_App.reset();
        m_App = std::make_unique<InputTestApp>();
        ASSERT_NE(nullptr, m_App->GetMainWindow());
    }

    void SetWallpaper(bool renderToDesktop)
    {
        m_App->m_bWallpaperMode = true;
        D3DApplicationTestAccess::SetRenderToDesktop(*m_App, renderToDesktop);
    }

    std::unique_ptr<InputTestApp> m_App;
};

struct HotKeyCase
{
    const char* name;
    int key;
    bool fpsKeyLocked;
    bool takes;
    int showFps;
    bool openSettings;
    int helpShown;
};

// OnHotKey is called directly here, so its result and the flags are seen without the close that
// follows a declined press. Each row gets a fresh application, since the flags would carry over.
TEST_F(ScreensaverInputTest, TheHotKeysTakeTheirPressOrDeclineIt)
{
    const HotKeyCase cases[] = {
        {"F toggles the frame counter", 'F', false, true, 1, false, 0},
        {"a locked F declines", 'F', true, false, 0, false, 0},
        {"S asks for the settings and declines", 'S', false, false, 0, true, 0},
        {"M takes it", 'M', false, true, 0, false, 0},
        {"F1 shows the help", VK_F1, false, true, 0, false, 1},
        {"another key declines", 'A', false, false, 0, false, 0},
    };
    for (const HotKeyCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeApp();
        m_App->m_bFpsKeyLocked = c.fpsKeyLocked;
        EXPECT_EQ(c.takes, m_App->OnHotKey(c.key));
        EXPECT_EQ(c.showFps, m_App->m_nShowFPS);
        EXPECT_EQ(c.showFps != 0, m_App->m_bShowFPSChanged);
        EXPECT_EQ(c.openSettings, m_App->m_bOpenSettingsOnExit);
        EXPECT_EQ(c.openSettings, m_App->m_bOpenWindowOnExit);
        EXPECT_EQ(c.helpShown, m_App->helpShown);
    }
}

struct KeyCase
{
    const char* name;
    UINT message;
    WPARAM wParam;
    bool ctrl;
    bool frameDrawn;
    bool closes;
    int showFps;
    bool openSettings;
};

// Here the keys go through the window procedure. S shows the order: its handler sets the settings
// flag and declines, and the declined press then asks for the close.
TEST_F(ScreensaverInputTest, APressGoesToItsHotKeyAndClosesWhenNoneTakesIt)
{
    const KeyCase cases[] = {
        {"F is taken", WM_KEYDOWN, 'F', false, true, false, 1, false},
        {"Ctrl held at the press skips F", WM_KEYDOWN, 'F', true, true, true, 0, false},
        {"S is declined and then closes", WM_KEYDOWN, 'S', false, true, true, 0, true},
        {"another key closes", WM_KEYDOWN, 'A', false, true, true, 0, false},
        {"a button closes", WM_LBUTTONDOWN, MK_LBUTTON, false, true, true, 0, false},
        {"a key while loading is swallowed", WM_KEYDOWN, 'A', false, false, false, 0, false},
    };
    for (const KeyCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeApp();
        m_App->m_bFrameDrawn = c.frameDrawn;
        {
            // The inner block ends right after Send, so the keyboard state is restored before the
            // checks and the next row.
            CtrlHeld ctrl(c.ctrl);
            m_App->Send(c.message, c.wParam);
        }
        EXPECT_EQ(c.closes, m_App->TakeCloseRequest());
        EXPECT_EQ(c.showFps, m_App->m_nShowFPS);
        EXPECT_EQ(c.openSettings, m_App->m_bOpenSettingsOnExit);
    }
}

// Both messages ask for a close when a device is present; without one they change neither the
// close request nor the active flag.
TEST_F(ScreensaverInputTest, NothingHappensWithoutADevice)
{
    D3DApplicationTestAccess::UseDevice(*m_App, nullptr);
    m_App->Send(WM_KEYDOWN, 'A');
    m_App->Send(WM_ACTIVATEAPP, FALSE);
    EXPECT_FALSE(m_App->TakeCloseRequest());
    EXPECT_TRUE(m_App->IsActive());
}

TEST_F(ScreensaverInputTest, AFailedScreenshotIsLoggedAndTheClockRunsOn)
{
    D3DApplicationTestAccess::UseDevice(*m_App, nullptr);
    // 'P' is not among the keys registered here, so the handler is called directly. It takes the
    // press even though there is no device to picture.
    EXPECT_TRUE(m_App->OnHotKey('P'));
    CTimer* clock = GetGlobalTimer();
    const double before = clock->GetTime();
    // A clock left stopped by the failed screenshot would show the same time after Update; the 30
    // ms give a running one time to advance.
    Sleep(30);
    clock->Update();
    EXPECT_GT(clock->GetTime(), before);
}

TEST_F(ScreensaverInputTest, AMouseMoveClosesOnceItLeavesTheFirstPositionSeen)
{
    for (int disableOnMouseActivate : {0, 1})
    {
        SCOPED_TRACE(disableOnMouseActivate ? "DisableOnMouseActivate" : "closing on moves");
        MakeApp();
        m_App->SetIntDefault("DisableOnMouseActivate", disableOnMouseActivate);
        // A move while loading fixes no position.
        m_App->m_bFrameDrawn = false;
        // Had this move fixed (5, 5), the next one to (100, 200) would count as leaving it and
        // close.
        m_App->Send(WM_MOUSEMOVE, 0, Position(5, 5));
        m_App->m_bFrameDrawn = true;
        m_App->Send(WM_MOUSEMOVE, 0, Position(100, 200));
        m_App->Send(WM_MOUSEMOVE, 0, Position(100, 200));
        EXPECT_FALSE(m_App->TakeCloseRequest());
        // One pixel is enough: x goes from 100 to 101. With DisableOnMouseActivate at 1 the same
        // step closes nothing.
        m_App->Send(WM_MOUSEMOVE, 0, Position(101, 200));
        EXPECT_EQ(disableOnMouseActivate == 0, m_App->TakeCloseRequest());
    }
}

TEST_F(ScreensaverInputTest, LosingActivationCloses)
{
    m_App->Send(WM_ACTIVATEAPP, TRUE);
    EXPECT_FALSE(m_App->TakeCloseRequest());
    m_App->Send(WM_ACTIVATEAPP, FALSE);
    EXPECT_TRUE(m_App->TakeCloseRequest());
}

TEST_F(ScreensaverInputTest, TheSystemCloseCommandIsSwallowed)
{
    // DefWindowProc would answer SC_CLOSE with WM_CLOSE, whose default destroys the window, so the
    // command has to stop in the application's own handler.
    EXPECT_EQ(0, m_App->Send(WM_SYSCOMMAND, SC_CLOSE));
    EXPECT_TRUE(IsWindow(m_App->GetMainWindow()));
    EXPECT_TRUE(m_App->IsActive());
}

TEST_F(ScreensaverInputTest, TheSoundSwitchSilencesAndRestoresFully)
{
    m_App->Send(WM_USER, 1);
    m_App->Send(WM_USER, 0);
    // wParam 1 silences to 0 percent and wParam 0 brings back 100; false in both pairs means the
    // change is not limited to positioned sounds.
    const std::vector<std::pair<int, bool>> expected = {{0, false}, {100, false}};
    EXPECT_EQ(expected, m_App->volumes);
    EXPECT_FALSE(m_App->TakeCloseRequest());
}

TEST_F(ScreensaverInputTest, TheReloadMessageRereadsTheSettings)
{
    m_App->Send(m_App->m_uReloadMessage);
    EXPECT_EQ(1, m_App->settingsRead);
}

TEST_F(ScreensaverInputTest, TheTrayExitCommandClosesTheWallpaper)
{
    SetWallpaper(true);
    // 1005 is answered with 0 too but asks for no close, so the result alone does not tell the two
    // commands apart.
    EXPECT_EQ(0, m_App->Send(WM_COMMAND, 1005));
    EXPECT_FALSE(m_App->TakeCloseRequest());
    EXPECT_EQ(0, m_App->Send(WM_COMMAND, 1001));
    EXPECT_TRUE(m_App->TakeCloseRequest());
}

// Stands in for the shell's desktop window and records what it is sent.
LRESULT CALLBACK FakeShellProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // wParam and lParam are packed into one window property, which outlasts the call and can be
    // read back by the test: 13 and 1 give 13 * 16 + 1 = 209.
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
    // Without this the window would be hidden from the start and the later visibility check would
    // prove nothing.
    ShowWindow(m_App->GetMainWindow(), SW_SHOWNOACTIVATE);

    m_App->Send(WM_DWMCOMPOSITIONCHANGED);

    EXPECT_FALSE(m_App->IsActive());
    EXPECT_FALSE(IsWindowVisible(m_App->GetMainWindow()));
    EXPECT_EQ(13 * 16 + 1, reinterpret_cast<intptr_t>(GetPropA(shell, "Asked")));
    EXPECT_FALSE(m_App->TakeCloseRequest());
    RemovePropA(shell, "Asked");
    DestroyWindow(shell);
}
TEST_F(ScreensaverInputTest, AComposedWindowKeepsItsPlaceWhenMoved)
{
    SetWallpaper(true);
    D3DApplicationTestAccess::SetCompositionMode(*m_App, true);
    // flags starts at 0, so both bits found afterwards were added by the handler, which edits the
    // structure through the pointer in lParam.
    WINDOWPOS position = {};
    EXPECT_EQ(0, m_App->Send(WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&position)));
    EXPECT_EQ(static_cast<UINT>(SWP_NOZORDER | SWP_NOACTIVATE), position.flags);
}
} // namespace
