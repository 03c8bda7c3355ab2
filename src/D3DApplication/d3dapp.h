// CD3DApplication: the Direct3D application base of the renderer -- the Direct3D object and
// device, the windows of every monitor, the main loop with its frame pacing, and the calls into
// the derived application through its virtual operations. The display table, the testing mode's
// run and the splash fade are parts of their own that it holds.
#pragma once

#include "D3DApplication/DisplayTable.h"
#include "D3DApplication/FrameLimiter.h"
#include "D3DApplication/PowerManagement.h"
#include "D3DApplication/SplashFade.h"
#include "D3DApplication/TestingModeRun.h"
#include "Graphics/ManagedTexture.h"
#include "Utils/Timer.h"

#include <boost/intrusive_ptr.hpp>
#include <d3d9.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <windows.h>

class GoogleAnalytics4;
class DesktopWallpaper;
struct InputEvent;
struct WindowInputState;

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
    // Follows the monitor device's power state where no notification tells it.
    virtual void CheckMonitorPower();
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

    // Saves the front buffer to fileName, or when it is null to the next numbered screenshot of
    // the product's name; throws as Screenshot does.
    void SaveScreenshot(const char* fileName);

    IDirect3DDevice9* GetDevice() const { return m_pd3dDevice; }
    HWND GetMainWindow() const { return m_hWnd; }
    // The scene's clock: paused from the device's creation until the first frame is drawn.
    CTimer* GetTimer() const { return m_pTimer; }
    const D3DSURFACE_DESC& GetBackBufferDesc() const { return m_d3dsdBackBuffer; }
    const D3DCAPS9& GetDeviceCaps() const { return m_d3dCaps; }
    float GetFrameRate() const { return m_fFPS; }
    float GetFrameRateLimit() const { return m_fFrameRateLimit; }
    void SetFrameRateLimit(float framesPerSecond) { m_fFrameRateLimit = framesPerSecond; }
    bool IsTestingMode() const { return m_TestingMode.IsOn(); }
    bool IsWallpaperMode() const { return m_bWallpaperMode; }
    bool IsWindowed() const { return m_bWindowed != FALSE; }
    bool IsCompositionMode() const { return m_bCompositionMode; }
    // The wallpaper draws behind the desktop icons.
    bool RendersToDesktop() const { return m_bWallpaperMode && m_bRenderToDesktop; }
    bool ShowsCursorWhenFullscreen() const { return m_bShowCursorWhenFullscreen != FALSE; }
    // Frames are drawn: set once the device is set up, cleared by a close request, a stop or the
    // clean-up.
    bool IsActive() const { return m_bActive != FALSE; }
    // Asks the shell's "Progman" window to draw its own desktop again behind the icons, as it
    // must once the wallpaper's window is hidden.
    static void SendProgmanWorkerMessage();

    // Set when a step ended the run before its end; the entry point then ends the process with
    // it at once, as the run left it: no last reset, hiding, releases or destructors follow.
    bool HasPendingExit() const { return m_PendingExitCode.has_value(); }
    INT GetPendingExitCode() const { return m_PendingExitCode.value_or(0); }

protected:
    // Ends the run where it stands (the first ending counts); Create and Run return at once,
    // with nothing more drawn, shown or logged.
    void SetPendingExit(INT exitCode);
    // Stops the frames and posts the window a close: clearing the active flag first stops
    // further frames while the close is pending.
    void RequestClose(HWND hWnd);
    // Stops the frames, leaving the window as it is.
    void StopDrawing() { m_bActive = FALSE; }
    // Frames are drawn again after a stop.
    void StartDrawing() { m_bActive = TRUE; }
    IDirect3D9* GetDirect3D() const { return m_pD3D; }
    // What a reset of the device is given: the multi-head heads' or the single device's.
    D3DPRESENT_PARAMETERS* GetPresentParameters()
    {
        return m_pPresentParameters ? m_pPresentParameters : &m_d3dpp;
    }
    float GetRefreshRate() const { return m_fRefreshRate; }
    // The overlay's scale of a 1024 x 768 layout to the back buffer.
    float GetScreenTextScaleX() const { return m_fScreenTextScaleX; }
    float GetScreenTextScaleY() const { return m_fScreenTextScaleY; }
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
    // Whether the back buffer and the depth-stencil buffer of the present parameters take that
    // many samples, windowed or full screen as the parameters are.
    bool SupportsMultisampling(D3DMULTISAMPLE_TYPE samples) const;
    HRESULT CreateDeviceWithFallbacks(UINT ordinal, D3DDEVTYPE type, DWORD behavior);
    HRESULT CreateSingleDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior);
    HRESULT CreateMultiHeadDevice(D3DDEVTYPE type, DWORD behavior);
    HRESULT CreateFallbackWithSwapChains(D3DDEVTYPE type, DWORD behavior, HRESULT failure);
    // The try before the smallest mode: the same parameters without multisampling.
    HRESULT CreateWithoutMultisampling(UINT ordinal, D3DDEVTYPE type, DWORD behavior,
                                       HRESULT failure);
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
    WindowInputState GetWindowInputState() const;
    HRESULT CopyToHead(IDirect3DSwapChain9* chain, IDirect3DSurface9* source,
                       const D3DSURFACE_DESC& sourceDesc, D3DTEXTUREFILTERTYPE filter,
                       bool present);

    // --- Power: the monitor's power-off and the system's sleep count-downs
    // At the end of the creation: a screensaver reads the power policy's time-outs, a wallpaper
    // asks to be told the monitor's state; both start the power stopwatch.
    void SetUpPower();
    void SetUpScreensaverPower();
    void ReadPowerPolicies();
    void SetUpWallpaperPower();
    // In an active pass: switches the monitor off once its count-down runs out.
    void CountDownMonitorOff();
    void SwitchMonitorOff();
    void PresentBlackFrame();
    // In every idle pass: puts the system to sleep once its count-down runs out.
    void CountDownSleep();
    void Suspend();
    // The power side of a window message: an answer when it is answered here, else none and the
    // message goes on to the window's rules.
    std::optional<LRESULT> AnswerPowerMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
    // A key, a button or a move to a new position; the first move only records its position.
    bool IsPowerInput(UINT uMsg, LPARAM lParam);
    void OnPowerInput();
    std::optional<LRESULT> OnPowerBroadcast(WPARAM wParam, LPARAM lParam);
    void OnMonitorPowerSetting(const POWERBROADCAST_SETTING& setting);
    // The monitor's state as the system reports it: no drawing and the clock paused while off.
    void FollowMonitorOff();
    void FollowMonitorOn();
    double ReadPowerStopwatch()
    {
        return m_PowerStopwatch.GetTime(m_pPowerApi->ReadStopwatchClock());
    }
    // --- end of power

    // --- Analytics
    // What the user properties read of the system; a lookup that fails leaves its text unset
    // and its property out.
    struct AnalyticsSystemReading
    {
        std::optional<std::string> osVersion;  // "major.minor.build"
        std::optional<std::string> country;    // ISO 3166 two-letter code
        std::optional<std::string> osLanguage; // ISO 639 name of the UI language
    };
    // At the end of the creation: the start of analytics unless the opt-out switch is set.
    void StartAnalyticsUnlessDisabled();
    // The client, its user properties and the start-up hits; no client when no client id can be
    // had.
    void StartAnalytics();
    // In every idle pass: a keep-alive after 300 seconds, a page view after 1800.
    void SendAnalyticsKeepAlive();
    // The system's own answers unless a test puts others in.
    virtual AnalyticsSystemReading ReadAnalyticsSystem();
    // --- end of analytics

    // --- The wallpaper drawn to the desktop through the DirectDraw overlay
    // The frame texture, its read-back copy, the overlay and the overlay shader; on failure
    // render-to-desktop is off again.
    HRESULT InitRenderToDesktop();
    // Converts the frame drawn into the frame texture, reads it back and hands it to the overlay;
    // only its first failure in a run is logged.
    HRESULT RenderToDesktop();
    // Null outside the overlay mode.
    DesktopWallpaper* GetDesktopWallpaper() const { return m_pDesktopWallpaper.get(); }
    // The frames go to the desktop's overlay rather than to Present.
    bool CopiesToDesktop() const { return RendersToDesktop() && m_pDesktopWallpaper; }
    // The device's last set-up step in wallpaper mode: composition mode only switches
    // render-to-desktop on; the overlay's failure is shown and ends the run with exit code 0.
    HRESULT SetUpWallpaperOutput();
    // The frame is drawn into the frame texture, over the device's depth-stencil surface.
    void TargetFrameTexture();
    HRESULT CreateDesktopTextures(UINT width, UINT height);
    void CreateOverlayShader();
    // The shader pass into the converted texture, which it leaves as the render target.
    HRESULT ConvertFrame(IDirect3DSurface9** depth);
    HRESULT CopyFrameToOverlay(IDirect3DSurface9* readBack);
    HRESULT RestoreFrameTarget(IDirect3DSurface9* depth);
    void ApplyKeyColourOnSecondCopy();
    HRESULT DesktopRenderError(HRESULT hr, const char* message);
    struct ComRelease
    {
        void operator()(IUnknown* object) const { object->Release(); }
    };
    // --- end of the overlay

    // --- The wallpaper's window behind the desktop icons
    // Finds the shell's window that the wallpaper's window becomes a child of; it stays null
    // when there is none.
    void FindDesktopWorkerWindow(bool useLayeredChild);
    // The smallest left and top over the monitors.
    POINT DesktopOrigin() const;
    // Makes the layered child opaque and puts it right behind the shell's icon view.
    void PlaceLayeredChild();
    // --- end of the desktop window

protected:
    // Chosen by the derived application: its mode, window, monitors, device and the settings
    // program it opens after the loop; the device's fall-backs may change the monitors and the
    // windowed state.
    bool m_bWallpaperMode = false;
    std::string m_strWindowTitle = "D3D9 Application";
    DWORD m_dwCreationWidth = 400;
    DWORD m_dwCreationHeight = 300;
    DWORD m_dwAdapter = 0;
    BOOL m_bMultiMonitorMode = TRUE;
    BOOL m_bMultiHead = FALSE;
    BOOL m_bWindowed = FALSE;
    bool m_bVSync = true;
    int m_nAntialiasingMode = 0;
    int m_nAntialiasingQuality = 0;
    DWORD m_dwMinDepthBits = 16;
    DWORD m_dwMinStencilBits = 0;
    bool m_bOpenWindowOnExit = false;
    // The setting DisableMonitorSleep: the screensaver never switches the monitor off.
    int m_nNoMonitorSleep = 0;

    // The adapters and monitors, read at start-up.
    DisplayTable m_Display;
    // Its level is the derived application's to set.
    SplashFade m_Splash;

private:
    friend class D3DApplicationTestAccess;

    // Mode.
    bool m_bRenderToDesktop = false;
    bool m_bCompositionMode = false;

    // Clocks and pacing.
    CTimer* m_pTimer = nullptr;
    CMultimediaTimer* m_pRunTimer = nullptr;
    DWORD m_dwFrameCount = 0;
    float m_fRefreshRate = 30.0f;
    float m_fFrameRateLimit = 100000.0f;
    float m_fFPS = 0;
    CFrameLimiter m_FrameLimiter;
    bool m_bPresentedLastPass = true;
    bool m_bFirstFramePending = true;
    std::unique_ptr<CMultimediaTimer> m_pRateClock;
    DWORD m_dwFramesSinceRate = 0;
    float m_fLastRateTime = 0;
    UINT m_nTimerResolution = 0;

    // Device.
    int m_nMinPixelShaderVersion = 0;
    BOOL m_bUseVertexShadersForHWTL = TRUE;
    BOOL m_bUseDepthBuffer = TRUE;
    BOOL m_bShowCursorWhenFullscreen = FALSE;
    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pd3dDevice = nullptr;
    D3DPRESENT_PARAMETERS m_d3dpp = {};
    D3DPRESENT_PARAMETERS* m_pPresentParameters = nullptr;
    std::vector<D3DPRESENT_PARAMETERS> m_MultiHeadParameters;
    D3DCAPS9 m_d3dCaps = {};
    DWORD m_dwCreateFlags = 0;
    IDirect3DSwapChain9* m_pSwapChains[kMaxSwapChains] = {};
    WORD m_nSwapChains = 0;
    char m_strDeviceStats[90] = {};
    D3DSURFACE_DESC m_d3dsdBackBuffer = {};
    float m_fScreenTextScaleX = 1, m_fScreenTextScaleY = 1;
    INT m_nVideoMemory = -1;

    // Frame state.
    BOOL m_bFrameMoving = TRUE;
    BOOL m_bSingleStep = FALSE;
    BOOL m_bActive = FALSE;
    BOOL m_bReady = FALSE;

    // Power: the outside manager program's events (null when it is absent), the monitor's
    // notification or device, and the monitor's state: off when this program switched it off,
    // on as the system reports it to a wallpaper.
    HANDLE m_hMonitorPowerTimerStopEvent = nullptr;
    HANDLE m_hMonitorPowerTimerStartEvent = nullptr;
    HANDLE m_hMonitorPowerTimerRestartEvent = nullptr;
    HANDLE m_hMonitorPowerOffEvent = nullptr;
    HANDLE m_hPowerNotify = nullptr;
    HANDLE m_hMonitorDevice = nullptr;
    bool m_bMonitorOff = false;
    bool m_bMonitorOn = true;
    float m_fIdleTimeAtStart = 0;
    // --- Power members
    // The system's calls unless a test put its own in.
    PowerApi* m_pPowerApi = &GetSystemPowerApi();
    PowerStopwatch m_PowerStopwatch;
    // Seconds; 0 is never.
    DWORD m_dwMonitorPowerOffTimeOut = 0;
    float m_fMonitorCountDown = 0;
    DWORD m_dwSleepTimeOut = 0;
    float m_fSleepCountDown = 0;
    // The previous readings of the count-downs' clocks; none before the first.
    std::optional<float> m_LastPowerStopwatchReading;
    std::optional<DWORD> m_LastSleepPassTime;
    std::optional<POINT> m_LastMousePosition;
    // Whether a wallpaper drew when the monitor went off, so that it draws again when it comes on.
    bool m_bActiveBeforeMonitorOff = false;
    // --- end of the power members

    // --- Analytics members
    // Null while analytics is off; its last owner sends "end".
    std::shared_ptr<GoogleAnalytics4> m_pAnalytics;
    std::string m_AnalyticsPage;
    float m_fLastAnalyticsTime = 0;
    // --- end of the analytics members

    // --- Overlay members
    std::unique_ptr<DesktopWallpaper> m_pDesktopWallpaper;
    // Back-buffer sized, X8R8G8B8: the frame is drawn into the first and read back through the
    // system-memory copy; the overlay shader writes its YCbCr into the converted texture.
    boost::intrusive_ptr<CManagedTexture> m_pFrameTexture;
    std::unique_ptr<IDirect3DTexture9, ComRelease> m_pReadBackTexture;
    boost::intrusive_ptr<CManagedTexture> m_pConvertedTexture;
    // Null when it could not be assembled or made: the overlay then converts on the processor.
    std::unique_ptr<IDirect3DPixelShader9, ComRelease> m_pOverlayShader;
    bool m_bRenderErrorLogged = false;
    bool m_bKeyColourApplied = false;
    bool m_bFirstCopyPending = true;
    // --- end of the overlay members

    // --- Desktop window members
    bool m_bLayeredChild = false;
    HWND m_hDesktopParent = nullptr;
    // --- end of the desktop window members

    // Windows.
    HINSTANCE m_hInstance = nullptr;
    HWND m_hWnd = nullptr;
    HWND m_hWndFocus = nullptr;
    DWORD m_dwWindowStyle = 0;
    RECT m_rcWindowBounds = {};
    RECT m_rcWindowClient = {};
    RECT m_rcMainMonitor = {};

    // Off unless the command line asks for it.
    TestingModeRun m_TestingMode;
    std::optional<INT> m_PendingExitCode;
};
