// CScreensaverApp's input and window messages: closing a screensaver on input or loss of
// activation, the hot keys, the wallpaper's menu commands, the sound switch and settings reload.
#include "D3DApplication/ScreensaverAppInclude.h"

#include "D3DApplication/Screenshot.h"
#include "Utils/Log.h"

#include <optional>
#include <stdexcept>

namespace
{
const UINT kShellMessage = 0x052C;

const WORD kCommandExit = 1001;
const WORD kCommandOpenSettings = 1004;

// Clearing the active flag first stops further frames while the close is pending.
void RequestClose(CD3DApplication& app, HWND hWnd)
{
    app.m_bActive = FALSE;
    PostMessageA(hWnd, WM_CLOSE, 0, 0);
}

bool RendersToDesktop(const CD3DApplication& app)
{
    return app.m_bWallpaperMode && app.m_bRenderToDesktop;
}

bool CtrlHeld()
{
    return (GetKeyState(VK_LCONTROL) & 0x8000) || (GetKeyState(VK_RCONTROL) & 0x8000);
}

// The wallpaper cannot draw behind the icons once composition changes: stop it and let the
// shell bring back its own desktop.
void StopForCompositionChange(CD3DApplication& app)
{
    g_Log.Print("WM_DWMCOMPOSITIONCHANGED\n");
    app.m_bActive = FALSE;
    ShowWindow(app.m_hWnd, SW_HIDE);
    if (HWND shell = FindWindowA("Progman", "Program Manager"))
        SendMessageA(shell, kShellMessage, 13, 1);
}

void LogNewForegroundWindow()
{
    HWND foreground = GetForegroundWindow();
    if (!foreground)
        return;
    char title[2048] = {};
    if (GetWindowTextA(foreground, title, 2047) > 0)
        g_Log.Print("WM_ACTIVATE received. New foreground window: %s\n", title);
}

bool IsClosingSysCommand(WPARAM wParam)
{
    // The low four bits are the system's own.
    const WPARAM command = wParam & 0xFFF0;
    return command == SC_CLOSE || command == SC_SCREENSAVE;
}

// A failed screenshot is logged; it must not end the run.
void TakeScreenshot(CScreensaverApp& app)
{
    // The scene must not move on while the front buffer is read.
    CTimer* clock = GetGlobalTimer();
    clock->Pause();
    try
    {
        Screenshot(app.m_dwAdapter, app.m_bMultiHead != FALSE, app.m_pd3dDevice,
                   app.GetProductName(), nullptr);
    }
    catch (const std::exception& e)
    {
        g_Log.Print("Screenshot failed: %s\n", e.what());
    }
    clock->Resume();
}

// The messages a window that is not composed answers or acts on; an answer ends the message.
std::optional<LRESULT> HandleWindowMessage(CScreensaverApp& app, HWND hWnd, UINT uMsg,
                                           WPARAM wParam, LPARAM lParam)
{
    const bool screensaver = !app.m_bWallpaperMode;
    switch (uMsg)
    {
    case WM_DESTROY:
        RequestClose(app, hWnd);
        break;
    case WM_ACTIVATEAPP:
        if (wParam == 0 && !RendersToDesktop(app))
        {
            LogNewForegroundWindow();
            RequestClose(app, hWnd);
        }
        break;
    case WM_SETCURSOR:
        if (screensaver && !app.m_bWindowed && !app.m_bShowCursorWhenFullscreen)
            SetCursor(nullptr);
        return TRUE;
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        if (screensaver)
            app.OnKeyDown(hWnd, uMsg, wParam, lParam);
        break;
    case WM_MOUSEMOVE:
        if (screensaver)
            app.OnMouseMove(hWnd, uMsg, wParam, lParam);
        break;
    case WM_USER:
        app.OnUserMessage(hWnd, uMsg, wParam, lParam);
        break;
    case WM_SYSCOMMAND:
        if (IsClosingSysCommand(wParam))
            return 0;
        break;
    }
    return std::nullopt;
}
} // namespace

LRESULT CScreensaverApp::MsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (!m_pd3dDevice)
        return DefWindowProcA(hWnd, uMsg, wParam, lParam);
    if (RendersToDesktop(*this))
    {
        if (uMsg == WM_DWMCOMPOSITIONCHANGED)
            StopForCompositionChange(*this);
        if (uMsg == WM_COMMAND && HIWORD(wParam) == 0)
        {
            switch (LOWORD(wParam))
            {
            case kCommandExit:
                RequestClose(*this, m_hWnd);
                break;
            case kCommandOpenSettings:
                OpenSettingsProgram();
                break;
            }
            return 0;
        }
    }
    if (m_bCompositionMode)
    {
        if (uMsg == WM_DESTROY)
            RequestClose(*this, hWnd);
    }
    else if (const auto answer = HandleWindowMessage(*this, hWnd, uMsg, wParam, lParam))
    {
        return *answer;
    }
    if (m_uReloadMessage != 0 && uMsg == m_uReloadMessage)
        ReadSettings();
    return CD3DApplication::MsgProc(hWnd, uMsg, wParam, lParam);
}

bool CScreensaverApp::OnKeyDown(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM)
{
    if (!CtrlHeld())
    {
        for (const HotKey& hotKey : m_HotKeys)
        {
            const bool matches = static_cast<WPARAM>(hotKey.key) == wParam &&
                                 static_cast<UINT>(hotKey.message) == uMsg;
            if (matches && hotKey.handler && hotKey.handler(hotKey.data))
                return true;
        }
    }
    // Keys pressed while loading must not end the run before anything was shown.
    if (!m_bFrameDrawn)
        return true;
    if (uMsg == WM_KEYDOWN && wParam == VK_SNAPSHOT)
        return false;
    if (!RendersToDesktop(*this))
        RequestClose(*this, hWnd);
    return false;
}

bool CScreensaverApp::OnMouseMove(HWND hWnd, UINT, WPARAM, LPARAM lParam)
{
    // Windows sends a move when the window appears; only moves after the first frame count.
    if (!m_bFrameDrawn)
        return true;
    if (GetIntSetting("DisableOnMouseActivate") != 0 || RendersToDesktop(*this))
        return false;
    const int x = static_cast<short>(LOWORD(lParam));
    const int y = static_cast<short>(HIWORD(lParam));
    if (m_nFirstMouseX == -1)
        m_nFirstMouseX = x;
    if (m_nFirstMouseY == -1)
        m_nFirstMouseY = y;
    if (x != m_nFirstMouseX || y != m_nFirstMouseY)
        RequestClose(*this, hWnd);
    return false;
}

bool CScreensaverApp::OnUserMessage(HWND, UINT, WPARAM wParam, LPARAM)
{
    SetSoundsVolume(wParam != 0 ? 0 : 100, false);
    return false;
}

bool CScreensaverApp::OnHotKey(int key)
{
    switch (key)
    {
    case VK_F1:
        ShowHotKeyHelp();
        return true;
    case 'F':
        if (m_bFpsKeyLocked)
            return false;
        m_nShowFPS = m_nShowFPS ? 0 : 1;
        m_bShowFPSChanged = true;
        return true;
    case 'M':
        return true;
    case 'P':
        TakeScreenshot(*this);
        return true;
    case 'S':
        // Not consumed: the same key press then closes the screensaver.
        m_bOpenWindowOnExit = true;
        m_bOpenSettingsOnExit = true;
        return false;
    case VK_F9:
        return true;
    }
    return false;
}

void CScreensaverApp::AddHotKey(int key, int, UINT message, const std::string& keyName,
                                const std::string& description, std::function<bool(void*)> handler,
                                void* data)
{
    HotKey hotKey;
    hotKey.key = key;
    hotKey.message = static_cast<int>(message);
    hotKey.handler = std::move(handler);
    hotKey.keyName = keyName;
    hotKey.description = description;
    hotKey.data = data;
    m_HotKeys.push_back(std::move(hotKey));
}
