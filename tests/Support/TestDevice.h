// A hidden window and a windowed HAL Direct3D 9 device, made once per test program on first use,
// and a read-back of 32-bit render targets for checking what was drawn.
#pragma once

#include <cstdio>
#include <cstring>
#include <d3d9.h>
#include <string>
#include <vector>
#include <windows.h>

// The pixels of a 32-bit surface, read back into system memory.
struct SurfacePixels
{
    UINT width = 0;
    UINT height = 0;
    std::vector<D3DCOLOR> pixels;

    D3DCOLOR At(UINT x, UINT y) const { return pixels[y * width + x]; }
    // Without the alpha byte, for X8R8G8B8 targets.
    D3DCOLOR RgbAt(UINT x, UINT y) const { return At(x, y) & 0x00FFFFFF; }
};

// Whether red, green and blue each differ by 3 at the most: blending rounds either way.
inline bool NearRgb(D3DCOLOR actual, D3DCOLOR expected)
{
    for (int shift = 0; shift < 24; shift += 8)
    {
        const int a = (actual >> shift) & 0xFF, e = (expected >> shift) & 0xFF;
        if (a - e > 3 || e - a > 3)
            return false;
    }
    return true;
}

class TestDevice
{
public:
    static constexpr UINT kWidth = 256;
    static constexpr UINT kHeight = 256;

    // The program's device; its first call makes the window and the device.
    static TestDevice& Get()
    {
        static TestDevice s_Device;
        return s_Device;
    }

    // Null when no device could be made; Error() tells why.
    IDirect3DDevice9* Device() const { return m_pDevice; }
    IDirect3D9* Direct3D() const { return m_pD3D; }
    HWND Window() const { return m_hWnd; }
    const std::string& Error() const { return m_strError; }
    // A copy each time: Reset writes into the parameters it is given.
    D3DPRESENT_PARAMETERS PresentParameters() const { return m_PresentParameters; }

    // Copies a render target (D3DFMT_A8R8G8B8 or D3DFMT_X8R8G8B8) into system memory.
    static HRESULT ReadPixels(IDirect3DDevice9* device, IDirect3DSurface9* renderTarget,
                              SurfacePixels& result)
    {
        D3DSURFACE_DESC desc;
        HRESULT hr = renderTarget->GetDesc(&desc);
        if (FAILED(hr))
            return hr;
        IDirect3DSurface9* copy = nullptr;
        hr = device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                 D3DPOOL_SYSTEMMEM, &copy, nullptr);
        if (FAILED(hr))
            return hr;
        hr = device->GetRenderTargetData(renderTarget, copy);
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(hr))
            hr = copy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
        if (SUCCEEDED(hr))
        {
            result.width = desc.Width;
            result.height = desc.Height;
            result.pixels.resize(desc.Width * desc.Height);
            for (UINT y = 0; y < desc.Height; ++y)
            {
                const BYTE* row = static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch;
                memcpy(&result.pixels[y * desc.Width], row, desc.Width * sizeof(D3DCOLOR));
            }
            copy->UnlockRect();
        }
        copy->Release();
        return hr;
    }

    // Reads back the device's current render target 0.
    static HRESULT ReadRenderTarget(IDirect3DDevice9* device, SurfacePixels& result)
    {
        IDirect3DSurface9* target = nullptr;
        HRESULT hr = device->GetRenderTarget(0, &target);
        if (FAILED(hr))
            return hr;
        hr = ReadPixels(device, target, result);
        target->Release();
        return hr;
    }

private:
    TestDevice()
    {
        if (!CreateTestWindow())
            return;
        m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
        if (!m_pD3D)
        {
            m_strError = "Direct3DCreate9 returned null";
            return;
        }
        D3DDISPLAYMODE mode;
        if (FAILED(m_pD3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode)))
            mode.Format = D3DFMT_X8R8G8B8;

        D3DPRESENT_PARAMETERS& pp = m_PresentParameters;
        pp = {};
        pp.BackBufferWidth = kWidth;
        pp.BackBufferHeight = kHeight;
        pp.BackBufferFormat = mode.Format;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = m_hWnd;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;

        // Hardware vertex processing first, as the renderer asks for it.
        const DWORD behaviours[] = {D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                    D3DCREATE_SOFTWARE_VERTEXPROCESSING};
        HRESULT hr = E_FAIL;
        for (DWORD behaviour : behaviours)
        {
            D3DPRESENT_PARAMETERS attempt = pp;
            hr = m_pD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, m_hWnd, behaviour,
                                      &attempt, &m_pDevice);
            if (SUCCEEDED(hr))
                return;
        }
        m_pDevice = nullptr;
        char text[64];
        snprintf(text, sizeof(text), "CreateDevice failed: 0x%08lX",
                 static_cast<unsigned long>(hr));
        m_strError = text;
    }

    ~TestDevice()
    {
        if (m_pDevice)
            m_pDevice->Release();
        if (m_pD3D)
            m_pD3D->Release();
        if (m_hWnd)
            DestroyWindow(m_hWnd);
    }

    TestDevice(const TestDevice&) = delete;
    TestDevice& operator=(const TestDevice&) = delete;

    bool CreateTestWindow()
    {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "CopperGlenTestDevice";
        RegisterClassA(&windowClass);
        // Never shown: a windowed device draws into its back buffer all the same.
        m_hWnd = CreateWindowA("CopperGlenTestDevice", "Test device", WS_OVERLAPPEDWINDOW, 0, 0,
                               kWidth, kHeight, nullptr, nullptr, windowClass.hInstance, nullptr);
        if (!m_hWnd)
            m_strError = "CreateWindow failed";
        return m_hWnd != nullptr;
    }

    HWND m_hWnd = nullptr;
    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
    D3DPRESENT_PARAMETERS m_PresentParameters = {};
    std::string m_strError;
};
