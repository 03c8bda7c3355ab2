// CD3DApplication: the Direct3D application base of the renderer -- the Direct3D object and
// device, the windows of every monitor, the main loop with its frame pacing, and the calls into
// the derived application through its virtual operations. The display table, the testing mode's
// run and the splash fade are parts of their own that it holds.
#pragma once

#include "D3DApplication/DisplayTable.h"
#include "D3DApplication/FrameLimiter.h"
#include "D3DApplication/SplashFade.h"
#include "D3DApplication/TestingModeRun.h"
#include "Utils/Timer.h"

#include <d3d9.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <windows.h>

class GoogleAnalytics4;
struct InputEvent;

// Application error codes shown by ShowErrorMessage.
enum : HRESULT
{
    D3DAPPERR_NODIRECT3D = static_cast<HRESULT>(0x82000001),
    D3DAPPERR_NOCOMPATIBLEDEVICES = static_cast<HRESULT>(0x82000003),
    D3DAPPERR_NOWINDOWABLEDEVICES = static_cast<HRESULT>(0x82000004),
    D3DAPPERR_NOHARDWAREDEVICE = static_cast<HRESULT>(0x82000005),
    D3DAPPERR_HALNOTCOMPATIBLE = static_cast<HRESULT>(0x82000006),
    D3DAPPERR_NOWINDOWEDHAL = static_cast<HRESULT>(0x82000007),
    D3DAPPERR_NODESKTOPHAL = static_cast<HRESULT>(0x82000008),
    D3DAPPERR_NOHALTHISMODE = static_cast<HRESULT>(0x82000009),
    D3DAPPERR_NONZEROREFCOUNT = static_cast<HRESULT>(0x8200000A),
    D3DAPPERR_MEDIANOTFOUND = static_cast<HRESULT>(0x8200000B),
    D3DAPPERR_RESETFAILED = static_cast<HRESULT>(0x8200000C),
    D3DAPPERR_NOWALLPAPERWINDOW = static_cast<HRESULT>(0x8200000D),
};

// Where the start-up failures that end in a crash report go; set by the screensaver application.
// Returns the exit code the run then ends with.
typedef INT (*CrashHook)();
extern CrashHook g_pCrashHook;

class CD3DApplication;
extern CD3DApplication* g_pD3DApp;

// Makes the cursor's bitmaps the device cursor, for full-screen runs that show one.
HRESULT SetDeviceCursorFromIcon(IDirect3DDevice9* device, HCURSOR cursor);

LRESULT CALLBACK WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

class CD3DApplication : private TestingModeRun::Host
{
public:
    static const UINT kMaxSwapChains = 10;

    explicit CD3DApplication(std::string commandLine);
    virtual ~CD3DApplication();

    // Hooks of the derived application, in the order the base calls them.
    virtual void PostFrame() {}
    virtual HRESULT CheckDeviceCaps(D3DAdapterInfo*) { return S_OK; }
    virtual HRESULT ConfirmDevice(D3DCAPS9*, DWORD, D3DFORMAT) { return S_OK; }
    virtual HRESULT PrepareDevice() { return S_OK; }
    virtual HRESULT InitDeviceObjects() { return S_OK; }
    // Resets a device that reports D3DERR_DEVICENOTRESET; a failure is tried again later.
    virtual HRESULT ResetDevice() { return S_OK; }
    virtual HRESULT FrameMove() { return S_OK; }
    virtual HRESULT Render() { return S_OK; }
    virtual HRESULT InvalidateDeviceObjects() { return S_OK; }
    virtual HRESULT DeleteDeviceObjects() { return S_OK; }
    virtual HRESULT FinalCleanup() { return S_OK; }
    virtual bool IsFrameDue();
    virtual bool CanRender();
    virtual void CheckMonitorPower() {}
    virtual void PollEvents() {}
    virtual void SelectDisplayMode(UINT) {}
    virtual HRESULT Create(HINSTANCE hInstance);
    virtual INT Run();
    virtual INT RunTestingMode();
    virtual LRESULT MsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    virtual std::string Translate(const std::string& text) { return text; }
    virtual void OnMonitorPower(bool) {}
    virtual void OnResumeSuspend() {}
    virtual std::string GetProductName() { return "Undefined"; }
    virtual std::string GetProductId() { return "Undefined"; }
    virtual std::string GetVersion() { return "0.0.0"; }
    virtual std::string GetLanguage() { return "en"; }
    virtual std::string GetBuildHash() { return std::string(); }

    HRESULT Cleanup();
    HRESULT ShowErrorMessage(HRESULT hr);
    // The end of WinMain: the last reset, the shell's redraw, the releases and the window.
    INT Finish(INT exitCode);

    // Device and windows.
    HRESULT InitDevice();
    HRESULT CopyToOtherMonitors();
    UINT LogTextureFormats(DWORD usage, D3DFORMAT adapterFormat);
    UINT LogDepthFormats(D3DFORMAT adapterFormat);

    // The frame.
    HRESULT RenderFrame();
    HRESULT PresentFrame();

    // The start-up report.
    void LogSystemInformation();
    void LogAdapterInfo(const D3DADAPTER_IDENTIFIER9& identifier);
    void LogDeviceCaps(const D3DCAPS9& caps);
    UINT GetFreeVideoMemory();

    IDirect3DDevice9* GetDevice() const { return m_pd3dDevice; }
    HWND GetMainWindow() const { return m_hWnd; }
    float GetFrameRate() const { return m_fFPS; }
    float GetFrameRateLimit() const { return m_fFrameRateLimit; }
    bool IsTestingMode() const { return m_TestingMode.IsOn(); }

    // Set when a step ended the run before its end; the entry point then ends the process with
    // it at once, as the run left it: no last reset, hiding, releases or destructors follow.
    bool HasPendingExit() const { return m_PendingExitCode.has_value(); }
    INT GetPendingExitCode() const { return m_PendingExitCode.value_or(0); }

protected:
    // Ends the run where it stands (the first ending counts); Create and Run return at once,
    // with nothing more drawn, shown or logged.
    void SetPendingExit(INT exitCode);
    // The frame's question to the device; a real device cannot be made to lose itself on
    // demand, so the device-loss handling is driven through this.
    virtual HRESULT TestCooperativeLevel() { return m_pd3dDevice->TestCooperativeLevel(); }
    void ReleaseDirect3D();
    void MeasureIdleTime();
    void ReportNoUsableDevice();
    void ChooseWallpaperComposition();
    void HandleDeviceCreationFailure(HRESULT hr);
    // Sleeps with the timer period raised, so a 1 ms sleep is close to 1 ms.
    void PreciseSleep(DWORD milliseconds);
    // The reset hook for a device that is ready to be reset; after a failure it waits half a
    // second, so that the caller's next try does not spin on the driver.
    HRESULT ResetDeviceOrPause();
    HRESULT CreateWindows();
    void CreateFurtherMonitorWindows();
    HWND WindowOfAdapter(UINT adapter) const;
    // The requirements the display table lists adapters by.
    DeviceRequirements GetDeviceRequirements() const;
    // The display table's index of the chosen adapter: the last listed one past the list.
    UINT ListedAdapter() const;
    void FillPresentParameters(const D3DModeInfo& mode, const D3DAdapterInfo& adapter);
    void ChooseMultisampling(const D3DAdapterInfo& adapter);
    HRESULT CreateDeviceWithFallbacks(UINT ordinal, D3DDEVTYPE type, DWORD behavior);
    HRESULT CreateSingleDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior);
    HRESULT CreateMultiHeadDevice(D3DDEVTYPE type, DWORD behavior);
    HRESULT CreateFallbackWithSwapChains(D3DDEVTYPE type, DWORD behavior, HRESULT failure);
    HRESULT CreateSmallestDevice(UINT ordinal, D3DDEVTYPE type, DWORD behavior, HRESULT failure);
    HRESULT LogCreateFailure(HRESULT hr);
    HRESULT FinishDeviceSetUp(D3DAdapterInfo& adapter);
    HRESULT SetUpMultiHeadTargets();
    void IdlePass();
    void CountFrame();
    // The testing mode's run, through TestingModeRun::Host.
    bool PumpTestingMessages() override;
    void RunTestingFrame() override;
    void PresentTestingFrame() override;
    void SaveTestingScreenshot(const std::string& fileName) override;
    // The window's input rules on the event of the message, acted on and answered.
    LRESULT AnswerWindowInput(const InputEvent& event, HWND hWnd, UINT uMsg, WPARAM wParam,
                              LPARAM lParam);
    LRESULT OnClose(HWND hWnd);
    HRESULT CopyToHead(IDirect3DSwapChain9* chain, IDirect3DSurface9* source,
                       const D3DSURFACE_DESC& sourceDesc, D3DTEXTUREFILTERTYPE filter,
                       bool present);

public:
    // Mode.
    bool m_bWallpaperMode = false;
    bool m_bRenderToDesktop = false;
    bool m_bCompositionMode = false;
    bool m_bLayeredChild = false;
    HWND m_hDesktopParent = nullptr;

    // Clocks and pacing.
    CTimer* m_pTimer = nullptr;
    CMultimediaTimer* m_pRunTimer = nullptr;
    DWORD m_dwFrameCount = 0;
    float m_fRefreshRate = 30.0f;
    float m_fFrameRateLimit = 100000.0f;
    bool m_bVSync = true;
    float m_fFPS = 0;
    CFrameLimiter m_FrameLimiter;
    bool m_bPresentedLastPass = true;
    bool m_bFirstFramePending = true;
    std::unique_ptr<CMultimediaTimer> m_pRateClock;
    DWORD m_dwFramesSinceRate = 0;
    float m_fLastRateTime = 0;

    // Device.
    int m_nMinPixelShaderVersion = 0;
    int m_nAntialiasingMode = 0;
    int m_nAntialiasingQuality = 0;
    BOOL m_bUseVertexShadersForHWTL = TRUE;
    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pd3dDevice = nullptr;
    D3DPRESENT_PARAMETERS m_d3dpp = {};
    D3DPRESENT_PARAMETERS* m_pPresentParameters = nullptr;
    std::vector<D3DPRESENT_PARAMETERS> m_MultiHeadParameters;
    D3DCAPS9 m_d3dCaps = {};
    DWORD m_dwCreateFlags = 0;
    DWORD m_dwWindowStyle = 0;
    RECT m_rcWindowBounds = {};
    RECT m_rcWindowClient = {};
    IDirect3DSwapChain9* m_pSwapChains[kMaxSwapChains] = {};
    WORD m_nSwapChains = 0;
    char m_strDeviceStats[90] = {};
    D3DSURFACE_DESC m_d3dsdBackBuffer = {};
    float m_fScreenTextScaleX = 1, m_fScreenTextScaleY = 1;

    // Adapters and monitors.
    DWORD m_dwAdapter = 0;
    BOOL m_bMultiMonitorMode = TRUE;
    BOOL m_bMultiHead = FALSE;
    INT m_nVideoMemory = -1;
    RECT m_rcMainMonitor = {};

    // Frame state.
    BOOL m_bFrameMoving = TRUE;
    BOOL m_bSingleStep = FALSE;
    BOOL m_bActive = FALSE;
    BOOL m_bReady = FALSE;
    BOOL m_bWindowed = FALSE;

    // Power (the outside manager program's events are null when it is absent).
    HANDLE m_hMonitorPowerTimerStopEvent = nullptr;
    HANDLE m_hMonitorPowerTimerStartEvent = nullptr;
    HANDLE m_hMonitorPowerTimerRestartEvent = nullptr;
    HANDLE m_hMonitorPowerOffEvent = nullptr;
    float m_fMonitorPowerOffTimeout = 0;
    float m_fMonitorCountdown = 0;
    bool m_bMonitorOff = false;
    bool m_bMonitorOn = true;
    float m_fSleepTimeout = 0;
    float m_fSleepCountdown = 0;
    HANDLE m_hPowerNotify = nullptr;
    HANDLE m_hMonitorDevice = nullptr;
    float m_fIdleTimeAtStart = 0;
    int m_nNoMonitorSleep = 0;

    bool m_bOpenWindowOnExit = false;
    UINT m_nTimerResolution = 0;

    // Windows.
    HINSTANCE m_hInstance = nullptr;
    HWND m_hWnd = nullptr;
    HWND m_hWndFocus = nullptr;
    DWORD m_dwCreationWidth = 400;
    DWORD m_dwCreationHeight = 300;
    std::string m_strWindowTitle = "D3D9 Application";

    // Depth buffer.
    BOOL m_bUseDepthBuffer = TRUE;
    DWORD m_dwMinDepthBits = 16;
    DWORD m_dwMinStencilBits = 0;
    BOOL m_bShowCursorWhenFullscreen = FALSE;

    // Analytics.
    std::shared_ptr<GoogleAnalytics4> m_pAnalytics;
    float m_fLastAnalyticsTime = 0;
    std::string m_AnalyticsPage;

protected:
    // The adapters and monitors, read at start-up.
    DisplayTable m_Display;
    // Off unless the command line asks for it.
    TestingModeRun m_TestingMode;
    // Its level is the derived application's to set.
    SplashFade m_Splash;

private:
    std::optional<INT> m_PendingExitCode;
};
