// The Direct3D application's state that only its own steps set -- the device's creation, the
// frame counter, the window and the machine's readings -- set by hand, for the fixtures that run
// one part of the application without the steps before it.
#pragma once

#include "D3DApplication/DesktopWallpaper.h"
#include "D3DApplication/d3dapp.h"

class D3DApplicationTestAccess
{
public:
    // A device, window and parameters made by the test program, with the back buffer and the
    // overlay's text scale read from the device as its creation reads them. The device stays
    // the program's: a fixture takes it back with UseDevice(app, nullptr) before it ends.
    static void AttachDevice(CD3DApplication& app, IDirect3DDevice9* device, HWND window,
                             const D3DPRESENT_PARAMETERS& pp)
    {
        app.m_pd3dDevice = device;
        app.m_hWnd = window;
        app.m_bWindowed = pp.Windowed;
        app.m_d3dpp = pp;
        IDirect3DSurface9* backBuffer = nullptr;
        if (device && SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)))
        {
            backBuffer->GetDesc(&app.m_d3dsdBackBuffer);
            backBuffer->Release();
        }
        SetScreenTextScale(app, app.m_d3dsdBackBuffer.Width / 1024.0f,
                           app.m_d3dsdBackBuffer.Height / 768.0f);
    }
    static void UseDevice(CD3DApplication& app, IDirect3DDevice9* device)
    {
        app.m_pd3dDevice = device;
    }
    static void SetWindow(CD3DApplication& app, HWND window) { app.m_hWnd = window; }
    // The window the device is created for, with the client size a windowed device takes.
    static void SetDeviceWindow(CD3DApplication& app, HWND window)
    {
        app.m_hWnd = window;
        app.m_hWndFocus = window;
        GetClientRect(window, &app.m_rcWindowClient);
    }
    static void SetPresentParameters(CD3DApplication& app, const D3DPRESENT_PARAMETERS& pp)
    {
        app.m_d3dpp = pp;
    }
    static const D3DPRESENT_PARAMETERS& PresentParameters(const CD3DApplication& app)
    {
        return app.m_d3dpp;
    }
    static void SetDeviceCaps(CD3DApplication& app, const D3DCAPS9& caps) { app.m_d3dCaps = caps; }
    static void SetDirect3D(CD3DApplication& app, IDirect3D9* d3d) { app.m_pD3D = d3d; }
    static D3DSURFACE_DESC& BackBuffer(CD3DApplication& app) { return app.m_d3dsdBackBuffer; }
    static void SetScreenTextScale(CD3DApplication& app, float x, float y)
    {
        app.m_fScreenTextScaleX = x;
        app.m_fScreenTextScaleY = y;
    }

    // As after the device's set-up, or after a close was asked for.
    static void SetActive(CD3DApplication& app, bool active) { app.m_bActive = active; }
    static void SetFrameRate(CD3DApplication& app, float rate) { app.m_fFPS = rate; }
    static void SetRefreshRate(CD3DApplication& app, float rate) { app.m_fRefreshRate = rate; }
    static void SetVideoMemory(CD3DApplication& app, INT bytes) { app.m_nVideoMemory = bytes; }
    static void SetCompositionMode(CD3DApplication& app, bool on) { app.m_bCompositionMode = on; }
    static void SetRenderToDesktop(CD3DApplication& app, bool on) { app.m_bRenderToDesktop = on; }

    // --- Power
    // The power calls the application makes; the object must outlive the application.
    static void SetPowerApi(CD3DApplication& app, PowerApi* api) { app.m_pPowerApi = api; }
    static void SetReady(CD3DApplication& app, bool ready) { app.m_bReady = ready; }
    static void SetIdleTimeAtStart(CD3DApplication& app, float seconds)
    {
        app.m_fIdleTimeAtStart = seconds;
    }
    static void SetUpPower(CD3DApplication& app) { app.SetUpPower(); }
    static void IdlePass(CD3DApplication& app) { app.IdlePass(); }
    static DWORD MonitorPowerOffTimeOut(const CD3DApplication& app)
    {
        return app.m_dwMonitorPowerOffTimeOut;
    }
    static DWORD SleepTimeOut(const CD3DApplication& app) { return app.m_dwSleepTimeOut; }
    static float& MonitorCountDown(CD3DApplication& app) { return app.m_fMonitorCountDown; }
    static float& SleepCountDown(CD3DApplication& app) { return app.m_fSleepCountDown; }
    static bool MonitorOff(const CD3DApplication& app) { return app.m_bMonitorOff; }
    static bool MonitorOn(const CD3DApplication& app) { return app.m_bMonitorOn; }
    static double PowerStopwatchTime(CD3DApplication& app) { return app.ReadPowerStopwatch(); }
    // --- end of power

    // --- Overlay
    // The overlay wallpaper's device side as its set-up leaves it, without DirectDraw: the
    // textures (and the overlay shader when withShader), render-to-desktop on and the given
    // desktop wallpaper. False when the textures could not be made.
    static bool SetUpDesktopCopy(CD3DApplication& app, std::unique_ptr<DesktopWallpaper> wallpaper,
                                 bool withShader)
    {
        app.m_bWallpaperMode = true;
        app.m_bRenderToDesktop = true;
        if (FAILED(app.CreateDesktopTextures(app.m_d3dsdBackBuffer.Width,
                                             app.m_d3dsdBackBuffer.Height)))
            return false;
        if (withShader)
            app.CreateOverlayShader();
        app.m_pDesktopWallpaper = std::move(wallpaper);
        return true;
    }
    static HRESULT InitRenderToDesktop(CD3DApplication& app)
    {
        app.m_bWallpaperMode = true;
        return app.InitRenderToDesktop();
    }
    static HRESULT RenderToDesktop(CD3DApplication& app) { return app.RenderToDesktop(); }
    static bool HasOverlayShader(const CD3DApplication& app)
    {
        return app.m_pOverlayShader != nullptr;
    }
    static CManagedTexture* FrameTexture(const CD3DApplication& app)
    {
        return app.m_pFrameTexture.get();
    }
    static void ReplaceFrameTexture(CD3DApplication& app, CManagedTexture* texture)
    {
        app.m_pFrameTexture = texture;
    }
    static DesktopWallpaper* Wallpaper(const CD3DApplication& app)
    {
        return app.m_pDesktopWallpaper.get();
    }
    // --- end of the overlay

    // --- Desktop window
    // --- end of the desktop window

    // --- Wallpaper control
    // --- end of the wallpaper control

    // --- Analytics
    static void StartAnalyticsUnlessDisabled(CD3DApplication& app)
    {
        app.StartAnalyticsUnlessDisabled();
    }
    static GoogleAnalytics4* Analytics(const CD3DApplication& app)
    {
        return app.m_pAnalytics.get();
    }
    static const std::string& AnalyticsPage(const CD3DApplication& app)
    {
        return app.m_AnalyticsPage;
    }
    static float& LastAnalyticsTime(CD3DApplication& app) { return app.m_fLastAnalyticsTime; }
    static CMultimediaTimer& RunTimer(CD3DApplication& app) { return *app.m_pRunTimer; }
    // --- end of analytics
};
