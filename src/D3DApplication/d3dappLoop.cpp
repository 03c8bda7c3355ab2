// CD3DApplication: the message loop with its frame pacing, one drawn frame with device-loss
// handling and the splash fade, the application's side of the testing mode's run, and the acting
// on the window's input rules.
#include "D3DApplication/d3dapp.h"

#include "D3DApplication/InputRules.h"
#include "D3DApplication/Screenshot.h"
#include "Utils/DXErrorName.h"
#include "Utils/Log.h"

#include <mmsystem.h>

// Runs the application by alternating between window messages and idle passes, and draws and
// presents each frame as two separate steps. An idle pass draws a frame with RenderFrame, then
// holds it until the frame limiter and CanRender let PresentFrame show it; m_bPresentedLastPass
// carries that state from pass to pass. In testing mode Run hands control to m_TestingMode instead
// of entering the loop. Window messages get default handling while g_pD3DApp is null; after that
// they pass through MsgProc to AnswerWindowInput, where power handling comes before the input
// rules.
LRESULT CALLBACK WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (!g_pD3DApp)
        return DefWindowProcA(hWnd, uMsg, wParam, lParam);
    return g_pD3DApp->MsgProc(hWnd, uMsg, wParam, lParam);
}

bool CD3DApplication::IsFrameDue()
{
    return m_FrameLimiter.IsFrameDue(m_fFrameRateLimit);
}

// Only a wallpaper is ever held back: while its monitor is off, or while a screensaver runs in
// front of it.
bool CD3DApplication::CanRender()
{
    if (!m_bWallpaperMode)
        return true;
    if (!m_bMonitorOn)
        return false;
    BOOL running = FALSE;
    // If the query fails, the wallpaper keeps drawing as though no screensaver were running.
    if (!SystemParametersInfoA(SPI_GETSCREENSAVERRUNNING, 0, &running, 0))
        return true;
    return !running;
}

INT CD3DApplication::Run()
{
    if (HasPendingExit())
        return GetPendingExitCode();
    if (m_TestingMode.IsOn())
        return RunTestingMode();
    MSG msg;
    // Peeking without removing anything makes sure that the thread has a message queue before the
    // loop starts.
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    for (;;)
    {
        // One message is handled per turn, and an idle pass runs only when the queue is empty, so
        // waiting input goes before drawing.
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            // WM_QUIT leaves the loop undispatched because msg.wParam is the exit code returned
            // below; OnClose posts it as 0.
            if (msg.message == WM_QUIT)
                break;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        else
        {
            IdlePass();
        }
        if (m_bMonitorOff)
            PreciseSleep(500);
    }
    return static_cast<INT>(msg.wParam);
}

void CD3DApplication::IdlePass()
{
    PollEvents();
    CheckMonitorPower();
    SendAnalyticsKeepAlive();
    if (m_bActive && m_bReady)
    {
        // The next frame is drawn only after the last one was presented. If a drawn frame is not
        // yet due, the flag turns false, and the following passes sleep 1 ms each and ask again
        // without drawing. Once it is presented, the pass after that draws the next frame.
        if (m_bPresentedLastPass && FAILED(RenderFrame()))
            RequestClose(m_hWnd);
        m_bPresentedLastPass = IsFrameDue() && CanRender();
        if (m_bPresentedLastPass)
            PresentFrame();
        else
            PreciseSleep(1);
        // A time-out of 0 means never. This countdown runs only in active passes, while the sleep
        // countdown below also goes on when drawing has stopped.
        if (m_dwMonitorPowerOffTimeOut != 0)
            CountDownMonitorOff();
    }
    else
    {
        PreciseSleep(100);
    }
    if (m_dwSleepTimeOut != 0)
        CountDownSleep();
}

HRESULT CD3DApplication::RenderFrame()
{
    HRESULT hr = TestCooperativeLevel();
    // A lost device cannot be reset yet, so the pass only waits. S_OK keeps IdlePass from treating
    // the loss as a failure and closing the window.
    if (hr == D3DERR_DEVICELOST)
    {
        m_pTimer->Pause();
        PreciseSleep(100);
        return S_OK;
    }
    // The device can be reset now. Drawing waits for a later pass, and so does another attempt if
    // the reset fails.
    if (hr == D3DERR_DEVICENOTRESET)
    {
        ResetDeviceOrPause();
        return S_OK;
    }
    if (FAILED(hr))
    {
        g_Log.Print("TestCooperativeLevel FAILED: %s\n", DXErrorName(hr));
        return hr;
    }

    // From here on the whole frame sees one scene time.
    m_pTimer->Update();
    // With the scene stopped, a single step moves it once; the request is cleared only after
    // FrameMove succeeds.
    if (m_bFrameMoving || m_bSingleStep)
    {
        hr = FrameMove();
        if (FAILED(hr))
            return hr;
        m_bSingleStep = FALSE;
    }
    TargetFrameTexture();
    hr = Render();
    if (FAILED(hr))
        return hr;
    // Drawn after Render so that the splash lies over the scene.
    m_Splash.Draw(m_pd3dDevice, m_d3dsdBackBuffer.Width, m_d3dsdBackBuffer.Height);
    PostFrame();
    CountFrame();
    // The run timer is set to 0 once the first frame is drawn, so the time spent before it does
    // not count.
    if (m_bFirstFramePending)
    {
        m_bFirstFramePending = false;
        m_pTimer->Resume();
        m_pRunTimer->SetTime(0);
    }
    return S_OK;
}

HRESULT CD3DApplication::ResetDeviceOrPause()
{
    const HRESULT hr = ResetDevice();
    if (FAILED(hr))
        PreciseSleep(500);
    return hr;
}

// Averages the rate over a little more than one second: 90 frames in 1.5 seconds give 60. Until
// the second has passed, m_fFPS keeps its earlier value.
void CD3DApplication::CountFrame()
{
    ++m_dwFrameCount;
    ++m_dwFramesSinceRate;
    if (!m_pRateClock)
        m_pRateClock.reset(new CMultimediaTimer());
    const float now = static_cast<float>(m_pRateClock->GetTime());
    const float elapsed = now - m_fLastRateTime;
    if (elapsed <= 1.0f)
        return;
    m_fFPS = m_dwFramesSinceRate / elapsed;
    m_dwFramesSinceRate = 0;
    m_fLastRateTime = now;
}

HRESULT CD3DApplication::PresentFrame()
{
    if (CopiesToDesktop())
    {
        // The result is not looked at: the next frame tries again.
        RenderToDesktop();
        return S_OK;
    }
    if (m_bMultiHead)
        CopyToOtherMonitors();
    // The finer timer resolution is requested only around Present. Each timeBeginPeriod needs a
    // timeEndPeriod with the same value.
    if (m_nTimerResolution)
        timeBeginPeriod(m_nTimerResolution);
    // A lost device shows at the next cooperative-level test.
    m_pd3dDevice->Present(nullptr, nullptr, nullptr, nullptr);
    if (m_nTimerResolution)
        timeEndPeriod(m_nTimerResolution);
    return S_OK;
}

// Empties the whole queue in one call, unlike Run, and returns false as soon as it takes out
// WM_QUIT.
bool CD3DApplication::PumpTestingMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        if (msg.message == WM_QUIT)
            return false;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return true;
}

// Draws and presents at once, without asking the frame limiter or CanRender.
void CD3DApplication::RunTestingFrame()
{
    RenderFrame();
    PresentFrame();
}

void CD3DApplication::PresentTestingFrame()
{
    m_pd3dDevice->Present(nullptr, nullptr, nullptr, nullptr);
}

void CD3DApplication::SaveTestingScreenshot(const std::string& fileName)
{
    SaveScreenshot(fileName.c_str());
}

void CD3DApplication::SaveScreenshot(const char* fileName)
{
    Screenshot(m_dwAdapter, m_bMultiHead != FALSE, m_pd3dDevice, GetProductName(), fileName);
}

INT CD3DApplication::RunTestingMode()
{
    m_pTimer->SetSpeed(TestingModeRun::kSecondsPerFrame);
    if (!m_TestingMode.Run(*this, GetProductName()))
        return 1;
    Cleanup();
    return 0;
}

WindowInputState CD3DApplication::GetWindowInputState() const
{
    WindowInputState state;
    state.compositionMode = m_bCompositionMode;
    state.wallpaper = m_bWallpaperMode;
    state.windowed = m_bWindowed != FALSE;
    state.drawing = m_bActive && m_bReady;
    state.showCursorWhenFullscreen = m_bShowCursorWhenFullscreen != FALSE;
    return state;
}

LRESULT CD3DApplication::AnswerWindowInput(const InputEvent& event, HWND hWnd, UINT uMsg,
                                           WPARAM wParam, LPARAM lParam)
{
    // The composed wallpaper's window answers no power message.
    if (!m_bCompositionMode)
    {
        // An empty answer does not mean the message was ignored: a key press can restart the power
        // countdowns here and still go on to the input rules.
        if (const std::optional<LRESULT> answer = AnswerPowerMessage(uMsg, wParam, lParam))
            return *answer;
    }
    const WindowDecision decision = DecideWindowInput(event, GetWindowInputState());
    switch (decision.action)
    {
    case WindowAction::None:
        break;
    case WindowAction::HideCursor:
        SetCursor(nullptr);
        break;
    case WindowAction::ValidateWindow:
        ValidateRect(hWnd, nullptr);
        break;
    case WindowAction::KeepZOrderAndActivation:
        // Changes the caller's structure in place, so this action suits only messages whose lParam
        // points to a WINDOWPOS.
        reinterpret_cast<WINDOWPOS*>(lParam)->flags |= SWP_NOZORDER | SWP_NOACTIVATE;
        break;
    case WindowAction::CloseWindow:
        return OnClose(hWnd);
    }
    // Action and answer are independent. Without an answer the default procedure still gets the
    // message, including flags changed above.
    if (decision.answer)
        return *decision.answer;
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

// Cleanup runs while the window still exists; the posted quit message then ends Run's loop with
// exit code 0.
LRESULT CD3DApplication::OnClose(HWND hWnd)
{
    Cleanup();
    DestroyWindow(hWnd);
    PostQuitMessage(0);
    return 0;
}

LRESULT CD3DApplication::MsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return AnswerWindowInput(ReadInputEvent(uMsg, wParam, lParam, 0), hWnd, uMsg, wParam, lParam);
}
