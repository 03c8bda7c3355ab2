// CD3DApplication: the device requirements of the adapters, the windows, the Direct3D device
// with its fall-backs, and the copy of each frame to the other monitors.
#include "D3DApplication/d3dapp.h"

#include "D3DApplication/DeviceChoice.h"
#include "D3DApplication/DirectInputMouse.h"
#include "D3DApplication/SystemInfo.h"
#include "Graphics/DeviceStateCache.h"
#include "Utils/DXErrorName.h"
#include "Utils/Log.h"

#include <algorithm>
#include <vector>

namespace
{
// Reads a bitmap as 32-bit rows, bottom row first as GDI keeps them.
std::vector<DWORD> ReadBitmapRows(HBITMAP bitmap, int width, int rows)
{
    // The cast comes before the multiplication, so the product is computed as size_t. Rows of
    // 32-bit pixels need no padding, so a row is exactly width entries long.
    std::vector<DWORD> pixels(static_cast<size_t>(width) * rows);
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
    bmi.bmiHeader.biWidth = width;
    // A positive height asks GDI for bottom-up rows; a negative one would reverse the order that
    // FillCursorSurface counts on.
    bmi.bmiHeader.biHeight = rows;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    HDC dc = GetDC(nullptr);
    // GDI converts to 32 bits on the way: a set bit of a monochrome mask arrives as white, a clear
    // one as black.
    GetDIBits(dc, bitmap, 0, rows, pixels.data(), &bmi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    return pixels;
}

HRESULT FillCursorSurface(IDirect3DSurface9* surface, const ICONINFO& info, int width, int height)
{
    // A cursor without a colour bitmap keeps both masks in one bitmap of double height: a 32 by 32
    // cursor has 64 mask rows.
    const int maskRows = info.hbmColor ? height : height * 2;
    std::vector<DWORD> mask = ReadBitmapRows(info.hbmMask, width, maskRows);
    std::vector<DWORD> colour =
        info.hbmColor ? ReadBitmapRows(info.hbmColor, width, height) : std::vector<DWORD>();
    D3DLOCKED_RECT locked;
    HRESULT hr = surface->LockRect(&locked, nullptr, 0);
    if (FAILED(hr))
        return hr;
    for (int y = 0; y < height; ++y)
    {
        // GDI rows run bottom-up; with both masks in one bitmap the AND mask is the upper half.
        const int andRow = maskRows - 1 - y;
        // For a monochrome cursor 32 rows high, output row 0 takes AND row 63 and XOR row 31, and
        // output row 31 takes rows 32 and 0. With a colour bitmap both indexes are height - 1 - y.
        const DWORD* andMask = &mask[static_cast<size_t>(andRow) * width];
        const DWORD* pixels = info.hbmColor ? &colour[static_cast<size_t>(height - 1 - y) * width]
                                            : &mask[static_cast<size_t>(height - 1 - y) * width];
        // The pitch counts bytes, so the row is found through a BYTE pointer before the cast to
        // pixels.
        DWORD* out = reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
        // A white AND pixel becomes fully transparent. Any other takes the picture's colour with
        // alpha forced to 255, so 0x00FF0000 is stored as 0xFFFF0000.
        for (int x = 0; x < width; ++x)
            out[x] = (andMask[x] & 0x00FFFFFF) ? 0 : (pixels[x] | 0xFF000000);
    }
    surface->UnlockRect();
    return S_OK;
}

void DispatchWaitingMessages()
{
    MSG msg;
    // This empties the queue of the calling thread for all its windows and returns as soon as
    // nothing is waiting.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}
} // namespace

// --- Adapters ----------------------------------------------------------------

DeviceRequirements CD3DApplication::GetDeviceRequirements() const
{
    DeviceRequirements requirements;
    requirements.minPixelShaderVersion = m_nMinPixelShaderVersion;
    // The settings are Windows BOOLs, in which any nonzero value counts as true; the comparison
    // turns them into a proper bool.
    requirements.vertexShadersForHardwareTL = m_bUseVertexShadersForHWTL != FALSE;
    requirements.depthBuffer = m_bUseDepthBuffer != FALSE;
    requirements.minDepthBits = m_dwMinDepthBits;
    requirements.minStencilBits = m_dwMinStencilBits;
    return requirements;
}

UINT CD3DApplication::ListedAdapter() const
{
    // Brings the chosen adapter into the range of the table: adapter 3 with two listed gives 1.
    // The table must hold at least one adapter, because the count is unsigned and 0 - 1 would
    // wrap.
    return std::min<DWORD>(m_dwAdapter, m_Display.GetAdapterCount() - 1);
}

// --- Windows -----------------------------------------------------------------

POINT CD3DApplication::DesktopOrigin() const
{
    // LONG_MAX marks that no monitor has been seen yet. Monitors to the left of or above the
    // primary one have negative coordinates, so lefts of 0 and -1920 give -1920.
    POINT origin = {LONG_MAX, LONG_MAX};
    for (DWORD i = 0; i < m_Display.GetMonitorCount(); ++i)
    {
        const MonitorInfo& monitor = m_Display.GetMonitor(i);
        if (!monitor.hMonitor)
            continue;
        origin.x = std::min(origin.x, monitor.rcScreen.left);
        origin.y = std::min(origin.y, monitor.rcScreen.top);
    }
    // With no usable monitor the origin falls back to 0, 0, so that the marker is never used as an
    // offset.
    return origin.x == LONG_MAX ? POINT{0, 0} : origin;
}

HRESULT CD3DApplication::CreateWindows()
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = m_hInstance;
    wc.hIcon = LoadIconA(m_hInstance, MAKEINTRESOURCEA(100));
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = "Direct3D Window";
    // The class has to be registered before the first CreateWindowExA; CreateFurtherMonitorWindows
    // relies on it as well.
    RegisterClassA(&wc);

    m_dwWindowStyle = WS_POPUP;
    // In wallpaper mode without composition the picture appears through the overlay, so the window
    // stays hidden.
    if (!(m_bWallpaperMode && !m_bCompositionMode))
        m_dwWindowStyle |= WS_VISIBLE;
    RECT frame = {0, 0, static_cast<LONG>(m_dwCreationWidth),
                  static_cast<LONG>(m_dwCreationHeight)};
    // Turns the wanted client size into the outer size that CreateWindowExA expects.
    AdjustWindowRect(&frame, m_dwWindowStyle, FALSE);

    // A child's position counts from its parent, which covers the whole virtual desktop.
    const POINT desktopOrigin = m_bCompositionMode ? DesktopOrigin() : POINT{0, 0};
    for (DWORD i = 0; i < m_Display.GetMonitorCount(); ++i)
    {
        MonitorInfo& monitor = m_Display.GetMonitor(i);
        // Only monitors of the chosen adapter get their window here. CreateFurtherMonitorWindows
        // serves the others once m_hWnd is known.
        if (!monitor.hMonitor || monitor.iAdapter != m_dwAdapter)
            continue;
        RECT rc = monitor.rcScreen;
        // A plain window on the first adapter keeps the requested size at the monitor's top left
        // corner; otherwise the window covers the whole monitor.
        if (m_bWindowed && m_dwAdapter == 0 && !m_bWallpaperMode)
            rc = {monitor.rcScreen.left, monitor.rcScreen.top,
                  monitor.rcScreen.left + (frame.right - frame.left),
                  monitor.rcScreen.top + (frame.bottom - frame.top)};
        m_fFrameRateLimit = FrameRateLimitForRefresh(monitor.nRefreshRate);
        m_fRefreshRate = static_cast<float>(monitor.nRefreshRate);

        // These are the values for a top-level window; the composition branch below replaces them
        // for a child.
        DWORD exStyle = WS_EX_TOPMOST;
        HWND parent = nullptr;
        if (m_bWindowed && m_bCompositionMode)
        {
            // The window behind the desktop icons is a child of the shell's window there.
            FindDesktopWorkerWindow(false);
            if (!m_hDesktopParent)
            {
                ShowErrorMessage(D3DAPPERR_NOWALLPAPERWINDOW);
                return E_FAIL;
            }
            parent = m_hDesktopParent;
            m_dwWindowStyle = WS_CHILD | WS_VISIBLE;
            exStyle = m_bLayeredChild ? WS_EX_LAYERED : 0;
            // Screen coordinates become parent coordinates: with a desktop origin of -1920, a
            // monitor that starts at 0 gets its child at 1920.
            OffsetRect(&rc, -desktopOrigin.x, -desktopOrigin.y);
        }
        HWND hWnd = CreateWindowExA(exStyle, "Direct3D Window", m_strWindowTitle.c_str(),
                                    m_dwWindowStyle, rc.left, rc.top, rc.right - rc.left,
                                    rc.bottom - rc.top, parent, nullptr, m_hInstance, nullptr);
        // The handle is kept in the table, where WindowOfAdapter looks windows up, and in m_hWnd
        // as the main window.
        monitor.hWnd = hWnd;
        m_hWnd = hWnd;
        m_rcMainMonitor = monitor.rcScreen;
        if (hWnd && m_bLayeredChild)
            PlaceLayeredChild();
        SendMessageA(hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(wc.hIcon));
        INT memory = -1;
        // The memory size is stored only if the query succeeds; a failure leaves m_nVideoMemory as
        // it was.
        if (SUCCEEDED(GetAdapterRamWmi(monitor.hMonitor, &memory)))
            m_nVideoMemory = memory;
    }
    return S_OK;
}

void CD3DApplication::CreateFurtherMonitorWindows()
{
    if (!m_bMultiMonitorMode && !m_bMultiHead)
        return;
    for (DWORD i = 0; i < m_Display.GetMonitorCount(); ++i)
    {
        MonitorInfo& monitor = m_Display.GetMonitor(i);
        // The main window already exists, so its monitor is skipped, as are table entries without
        // a monitor.
        if (!monitor.hMonitor || monitor.hWnd == m_hWnd)
            continue;
        const RECT& rc = monitor.rcScreen;
        monitor.hWnd = CreateWindowExA(WS_EX_TOPMOST, "Direct3D Window", m_strWindowTitle.c_str(),
                                       m_dwWindowStyle, rc.left, rc.top, rc.right - rc.left,
                                       rc.bottom - rc.top, nullptr, nullptr, m_hInstance, nullptr);
    }
}

HWND CD3DApplication::WindowOfAdapter(UINT adapter) const
{
    // An adapter without a window of its own falls back to the main window, so the result is null
    // only if that one is missing too.
    HWND window = m_Display.GetWindowOfAdapter(adapter);
    return window ? window : m_hWnd;
}

// --- The device --------------------------------------------------------------

void CD3DApplication::FillPresentParameters(const D3DModeInfo& mode, const D3DAdapterInfo& adapter)
{
    // Clearing the structure sets what is not assigned below to zero: no multisampling, no flags,
    // and the refresh rate of 0 that windowed mode requires.
    m_d3dpp = D3DPRESENT_PARAMETERS();
    m_d3dpp.BackBufferCount = 1;
    m_d3dpp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    m_d3dpp.Windowed = m_bWindowed;
    m_d3dpp.hDeviceWindow = m_hWnd;
    // With several heads the automatic depth buffer stays off, because SetUpMultiHeadTargets
    // creates the depth surface itself.
    m_d3dpp.EnableAutoDepthStencil = m_bUseDepthBuffer && !m_bMultiHead;
    m_d3dpp.AutoDepthStencilFormat = mode.DepthStencilFormat;
    m_d3dpp.PresentationInterval =
        m_bVSync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
    // The overlay or desktop child shows the whole screen, so the back buffer takes the desktop's
    // size and format whatever mode was chosen.
    if (m_bWallpaperMode && m_bRenderToDesktop)
    {
        m_d3dpp.BackBufferWidth = adapter.d3ddmDesktop.Width;
        m_d3dpp.BackBufferHeight = adapter.d3ddmDesktop.Height;
        m_d3dpp.BackBufferFormat = adapter.d3ddmDesktop.Format;
    }
    else if (m_bWindowed)
    {
        // In a window the back buffer matches the client area, so presenting does not stretch the
        // picture.
        m_d3dpp.BackBufferWidth = m_rcWindowClient.right - m_rcWindowClient.left;
        m_d3dpp.BackBufferHeight = m_rcWindowClient.bottom - m_rcWindowClient.top;
        m_d3dpp.BackBufferFormat = adapter.d3ddmDesktop.Format;
    }
    else
    {
        m_d3dpp.BackBufferWidth = mode.Width;
        m_d3dpp.BackBufferHeight = mode.Height;
        m_d3dpp.BackBufferFormat = mode.Format;
        m_d3dpp.FullScreen_RefreshRateInHz = D3DPRESENT_RATE_DEFAULT;
    }
    // The sample count is checked against the formats chosen above.
    ChooseMultisampling(adapter);
}

void CD3DApplication::ChooseMultisampling(const D3DAdapterInfo& adapter)
{
    // Mode 1 asks for the non-maskable type, where quality runs from 0 to levels - 1: with 4
    // levels a requested quality of 6 becomes 3.
    if (m_nAntialiasingMode == 1)
    {
        DWORD levels = 0;
        m_pD3D->CheckDeviceMultiSampleType(m_dwAdapter, D3DDEVTYPE_HAL, adapter.d3ddmDesktop.Format,
                                           m_bWindowed, D3DMULTISAMPLE_NONMASKABLE, &levels);
        m_d3dpp.MultiSampleType = D3DMULTISAMPLE_NONMASKABLE;
        // Unsigned on purpose: a device with no levels keeps the quality asked for.
        m_d3dpp.MultiSampleQuality =
            std::min(static_cast<DWORD>(m_nAntialiasingQuality), levels - 1);
        return;
    }
    // Mode 2 picks a real sample count that the device supports. In other modes, or with a quality
    // below 1, the cleared parameters leave multisampling off.
    if (m_nAntialiasingMode == 2 && m_nAntialiasingQuality >= 1)
    {
        const int level =
            ChooseAntialiasingLevel(m_nAntialiasingQuality, [this](D3DMULTISAMPLE_TYPE samples)
                                    { return SupportsMultisampling(samples); });
        m_d3dpp.MultiSampleType = SamplesOfAntialiasingLevel(level);
    }
}

bool CD3DApplication::SupportsMultisampling(D3DMULTISAMPLE_TYPE samples) const
{
    // The back buffer and the depth buffer must use the same sample type, so a count is accepted
    // only if both formats support it. The formats are read from m_d3dpp, which must be filled
    // before the first call.
    auto supports = [&](D3DFORMAT format)
    {
        return SUCCEEDED(m_pD3D->CheckDeviceMultiSampleType(m_dwAdapter, D3DDEVTYPE_HAL, format,
                                                            m_d3dpp.Windowed, samples, nullptr));
    };
    // The multi-head depth surface takes the present parameters' format and samples as well.
    return supports(m_d3dpp.BackBufferFormat) &&
           (!m_bUseDepthBuffer || supports(m_d3dpp.AutoDepthStencilFormat));
}

HRESULT CD3DApplication::InitDevice()
{
    // This index is for the table only; the device itself is created on m_dwAdapter, which may lie
    // beyond the listed adapters.
    const UINT used = ListedAdapter();
    D3DAdapterInfo& adapter = m_Display.GetAdapter(used);
    const D3DDeviceInfo& device = adapter.devices[adapter.dwCurrentDevice];
    const D3DModeInfo& mode = m_Display.GetCurrentMode(used);
    CheckDeviceCaps(&adapter);
    // Must come before FillPresentParameters, which derives the presentation interval from this
    // flag.
    if (m_bMultiHead)
        m_bVSync = false;
    FillPresentParameters(mode, adapter);

    D3DDEVTYPE type = device.DeviceType;
    UINT ordinal = m_dwAdapter;
    for (UINT a = 0; a < m_pD3D->GetAdapterCount(); ++a)
    {
        // An adapter that names itself PerfHUD takes over and is opened as a reference device. The
        // loop does not stop at a match, so the last one counts.
        D3DADAPTER_IDENTIFIER9 id = {};
        if (SUCCEEDED(m_pD3D->GetAdapterIdentifier(a, 0, &id)) && strstr(id.Description, "PerfHUD"))
        {
            ordinal = a;
            type = D3DDEVTYPE_REF;
        }
    }
    // A reference device is given hardware vertex processing in place of the behaviour stored with
    // the mode.
    const DWORD behavior =
        type == D3DDEVTYPE_REF ? D3DCREATE_HARDWARE_VERTEXPROCESSING : mode.dwBehavior;
    // The windows must exist before the device, because multi-head creation and the swap chains
    // name one window for each adapter.
    CreateFurtherMonitorWindows();

    HRESULT hr = CreateDeviceWithFallbacks(ordinal, type, behavior);
    if (FAILED(hr))
        return hr;
    // The further windows were created without a device to draw in them; they are maximized only
    // now that it exists.
    for (DWORD i = 0; i < m_Display.GetMonitorCount(); ++i)
    {
        const HWND window = m_Display.GetMonitor(i).hWnd;
        if (window && window != m_hWnd)
            ShowWindow(window, SW_SHOWMAXIMIZED);
    }
    return FinishDeviceSetUp(adapter);
}

// Tries one set-up after another, each giving up something more: multi-head, swap chains, a single
// device, windowed mode, no antialiasing, and finally 640x480 with 16 bits. Changes made for one
// attempt stay in m_d3dpp and carry over to the following ones. D3DERR_DEVICELOST from any attempt
// before the last ends the series at once, since other parameters would not cure a lost device.
HRESULT CD3DApplication::CreateDeviceWithFallbacks(UINT ordinal, D3DDEVTYPE type, DWORD behavior)
{
    HRESULT hr = E_FAIL;
    if (m_bMultiHead)
    {
        hr = CreateMultiHeadDevice(type, behavior);
        if (hr == D3DERR_DEVICELOST)
            return LogCreateFailure(hr);
        // The second multi-head attempt uses one windowed device with an additional swap chain for
        // each other adapter.
        if (FAILED(hr))
            hr = CreateFallbackWithSwapChains(type, behavior, hr);
        if (hr == D3DERR_DEVICELOST)
            return LogCreateFailure(hr);
        if (FAILED(hr))
        {
            g_Log.Critical("Failed to create device in multi head mode: %s\n", DXErrorName(hr));
            g_Log.Print("       Trying to create device when multi head mode is disabled\n");
            // The flag goes off so that FinishDeviceSetUp skips the multi-head targets. The swap
            // chain attempt has already switched m_d3dpp to windowed mode with an automatic depth
            // buffer, so the single device still gets one.
            m_bMultiHead = FALSE;
            hr = CreateSingleDevice(ordinal, type, m_hWndFocus, behavior);
        }
    }
    else
    {
        hr = CreateSingleDevice(ordinal, type, m_hWndFocus, behavior);
    }
    if (hr == D3DERR_DEVICELOST)
        return LogCreateFailure(hr);
    // Only a full-screen attempt gets here. After the swap chain fall-back the parameters are
    // already windowed, and the same call would just be repeated.
    if (FAILED(hr) && !m_d3dpp.Windowed)
    {
        g_Log.Critical("Failed to create device %s\n", DXErrorName(hr));
        g_Log.Print("       Trying to create device in windowed mode\n");
        m_d3dpp.Windowed = TRUE;
        m_bWindowed = TRUE;
        hr = CreateSingleDevice(ordinal, type, m_hWndFocus, behavior);
        if (hr == D3DERR_DEVICELOST)
            return LogCreateFailure(hr);
    }
    // This step makes sense only if multisampling was asked for; without it the series goes
    // straight to the smallest mode.
    if (FAILED(hr) && m_d3dpp.MultiSampleType != D3DMULTISAMPLE_NONE)
    {
        hr = CreateWithoutMultisampling(ordinal, type, behavior, hr);
        if (hr == D3DERR_DEVICELOST)
            return LogCreateFailure(hr);
    }
    if (FAILED(hr))
        hr = CreateSmallestDevice(ordinal, type, behavior, hr);
    return hr;
}

HRESULT CD3DApplication::CreateWithoutMultisampling(UINT ordinal, D3DDEVTYPE type, DWORD behavior,
                                                    HRESULT failure)
{
    g_Log.Critical("Failed to create device %s\n", DXErrorName(failure));
    g_Log.Print("       Trying to create device without antialiasing\n");
    // Type and quality are cleared together, because a quality above 0 is not valid without
    // multisampling. The change stays, so the smallest device is tried without antialiasing as
    // well.
    m_d3dpp.MultiSampleType = D3DMULTISAMPLE_NONE;
    m_d3dpp.MultiSampleQuality = 0;
    return CreateSingleDevice(ordinal, type, m_hWndFocus, behavior);
}

HRESULT CD3DApplication::LogCreateFailure(HRESULT hr)
{
    g_Log.Print("Can't CreateDevice: %s!\n", DXErrorName(hr));
    // The code is handed back so that callers can log and return in one statement.
    return hr;
}

HRESULT CD3DApplication::CreateSingleDevice(UINT adapter, D3DDEVTYPE type, HWND focus,
                                            DWORD behavior)
{
    // Without D3DCREATE_FPU_PRESERVE Direct3D 9 may switch the thread's floating-point unit to
    // single precision, which would also reduce the accuracy of calculations with double.
    m_dwCreateFlags = behavior | D3DCREATE_FPU_PRESERVE;
    // Points at the parameters used for the latest attempt: m_d3dpp here, the array of heads in
    // CreateMultiHeadDevice.
    m_pPresentParameters = &m_d3dpp;
    return m_pD3D->CreateDevice(adapter, type, focus, m_dwCreateFlags, &m_d3dpp, &m_pd3dDevice);
}

HRESULT CD3DApplication::CreateMultiHeadDevice(D3DDEVTYPE type, DWORD behavior)
{
    // The device capabilities must have been read before this; a count of 0 is raised to 1 so that
    // element 0 exists.
    const UINT heads = std::max<UINT>(1, m_d3dCaps.NumberOfAdaptersInGroup);
    // An adapter group device reads one parameter set for each head in the group, so the array has
    // that length and starts out as copies of m_d3dpp.
    m_MultiHeadParameters.assign(heads, m_d3dpp);
    for (UINT head = 0; head < heads; ++head)
    {
        // The main adapter keeps the copied settings, and so do heads that the table does not
        // list, as there is no mode to look up for them.
        if (head == m_dwAdapter || head >= m_Display.GetAdapterCount())
            continue;
        // The mode must be selected first, since GetCurrentMode on the next line reads that
        // selection.
        SelectDisplayMode(head);
        const D3DModeInfo& mode = m_Display.GetCurrentMode(head);
        D3DPRESENT_PARAMETERS& pp = m_MultiHeadParameters[head];
        pp.hDeviceWindow = WindowOfAdapter(head);
        pp.BackBufferWidth = mode.Width;
        pp.BackBufferHeight = mode.Height;
        pp.BackBufferFormat = mode.Format;
    }
    // The loop skips the main adapter, so if that is 0 its entry still holds m_hWnd. Setting it
    // here makes the device window of head 0 the same as the focus window passed below.
    m_MultiHeadParameters[0].hDeviceWindow = WindowOfAdapter(0);
    m_pPresentParameters = m_MultiHeadParameters.data();
    m_dwCreateFlags = behavior | D3DCREATE_ADAPTERGROUP_DEVICE | D3DCREATE_FPU_PRESERVE;
    // A group device is created on the group's master adapter, here 0, whichever adapter shows the
    // main picture; SetUpMultiHeadTargets redirects drawing afterwards.
    return m_pD3D->CreateDevice(0, type, WindowOfAdapter(0), m_dwCreateFlags,
                                m_MultiHeadParameters.data(), &m_pd3dDevice);
}

HRESULT CD3DApplication::CreateFallbackWithSwapChains(D3DDEVTYPE type, DWORD behavior,
                                                      HRESULT failure)
{
    g_Log.Critical("Failed to create multihead device %s\n", DXErrorName(failure));
    m_bWindowed = TRUE;
    // Messages left by the failed full-screen attempt are handled before the windows are resized.
    DispatchWaitingMessages();
    const UINT adapters = std::min<UINT>(m_pD3D->GetAdapterCount(), DisplayTable::kMaxAdapters);
    // The array only grows: with 2 heads from the first attempt and 3 adapters it gets a third
    // entry copied from m_d3dpp, while the first two keep theirs and are adjusted below.
    m_MultiHeadParameters.resize(std::max<size_t>(m_MultiHeadParameters.size(), adapters), m_d3dpp);
    for (UINT a = 0; a < adapters; ++a)
    {
        D3DDISPLAYMODE mode;
        m_pD3D->GetAdapterDisplayMode(a, &mode);
        D3DPRESENT_PARAMETERS& pp = m_MultiHeadParameters[a];
        pp.hDeviceWindow = WindowOfAdapter(a);
        // Each window takes the current size of its adapter's desktop; its position and its place
        // among the other windows stay the same.
        SetWindowPos(pp.hDeviceWindow, nullptr, 0, 0, mode.Width, mode.Height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE | SWP_NOOWNERZORDER |
                         SWP_NOSENDCHANGING);
        pp.Windowed = TRUE;
        pp.BackBufferWidth = mode.Width;
        pp.BackBufferHeight = mode.Height;
        pp.BackBufferFormat = mode.Format;
        pp.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    }
    // The device's own chain belongs to the main window, so m_d3dpp takes the client size and the
    // desktop format. Multisampling is dropped here as well.
    m_d3dpp.Windowed = TRUE;
    m_d3dpp.BackBufferWidth = m_rcWindowClient.right - m_rcWindowClient.left;
    m_d3dpp.BackBufferHeight = m_rcWindowClient.bottom - m_rcWindowClient.top;
    m_d3dpp.BackBufferFormat = m_Display.GetAdapter(0).d3ddmDesktop.Format;
    m_d3dpp.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    m_d3dpp.MultiSampleType = D3DMULTISAMPLE_NONE;
    m_d3dpp.MultiSampleQuality = 0;
    // FillPresentParameters left this off for multi-head; it is turned on here for the windowed
    // device and for any single device tried after it.
    m_d3dpp.EnableAutoDepthStencil = m_bUseDepthBuffer;

    HRESULT hr = CreateSingleDevice(m_dwAdapter, type, WindowOfAdapter(m_dwAdapter), behavior);
    if (FAILED(hr))
        return hr;
    // A count above 0 later tells SetUpMultiHeadTargets and CopyToOtherMonitors that the other
    // monitors are served by additional chains and not by heads of a group.
    m_nSwapChains = 0;
    for (UINT a = 0; a < adapters && m_nSwapChains < kMaxSwapChains; ++a)
    {
        // The main adapter is shown by the device's own chain and takes no slot. With three
        // adapters and main adapter 1, slots 0 and 1 belong to adapters 0 and 2.
        if (a == m_dwAdapter)
            continue;
        hr = m_pd3dDevice->CreateAdditionalSwapChain(&m_MultiHeadParameters[a],
                                                     &m_pSwapChains[m_nSwapChains]);
        if (FAILED(hr))
        {
            g_Log.Critical("Failed to create additional swap chain\n");
            // One failure gives up the chains altogether: with the count at 0 the rest of the code
            // no longer uses them.
            m_nSwapChains = 0;
            break;
        }
        ++m_nSwapChains;
    }
    return hr;
}

HRESULT CD3DApplication::CreateSmallestDevice(UINT ordinal, D3DDEVTYPE type, DWORD behavior,
                                              HRESULT failure)
{
    g_Log.Critical("Failed to create device %s\n", DXErrorName(failure));
    g_Log.Print("       Trying to create device in 640x480x16 mode\n");
    // Only size, format and swap effect change here; windowed mode and the depth buffer settings
    // stay as earlier attempts left them.
    m_d3dpp.BackBufferWidth = 640;
    m_d3dpp.BackBufferHeight = 480;
    m_d3dpp.BackBufferFormat = D3DFMT_R5G6B5;
    // The copy swap effect allows exactly one back buffer, which is what FillPresentParameters has
    // set.
    m_d3dpp.SwapEffect = D3DSWAPEFFECT_COPY;
    m_dwCreateFlags = behavior;
    m_pPresentParameters = &m_d3dpp;
    HRESULT hr =
        m_pD3D->CreateDevice(ordinal, type, m_hWndFocus, behavior, &m_d3dpp, &m_pd3dDevice);
    if (FAILED(hr))
        return LogCreateFailure(hr);
    // The table is brought in line with the device, so that later reads of the current mode do not
    // return the one that failed.
    m_Display.SelectMode(ListedAdapter(), {640, 480, D3DFMT_R5G6B5, 0, D3DFMT_UNKNOWN});
    return hr;
}

// Runs once a device exists, in an order that later steps depend on: default states, capabilities,
// back buffer description and multi-head targets all come before InitDeviceObjects, where the
// scene loads.
HRESULT CD3DApplication::FinishDeviceSetUp(D3DAdapterInfo& adapter)
{
    if (!DeviceStateCache::Instance())
        return E_FAIL;
    DeviceStateCache::Instance()->SetDefaultStates(m_pd3dDevice);
    // Held acquired for the run; nothing reads it.
    DirectInputMouse::Instance()->Acquire();

    // Read again from the created device, which may differ from the one checked earlier;
    // CopyToOtherMonitors takes its filter and head count from here.
    m_pd3dDevice->GetDeviceCaps(&m_d3dCaps);
    // Text is laid out for 1024 by 768: a back buffer of 1920 by 1080 gives factors of 1.875 and
    // 1.40625.
    m_fScreenTextScaleX = m_d3dpp.BackBufferWidth / 1024.0f;
    m_fScreenTextScaleY = m_d3dpp.BackBufferHeight / 768.0f;
    D3DDEVICE_CREATION_PARAMETERS creation = {};
    // Asks the device for its type, because PerfHUD may have replaced the type listed for the
    // adapter.
    m_pd3dDevice->GetCreationParameters(&creation);
    const std::string description = ::DescribeDevice(creation.DeviceType, m_dwCreateFlags,
                                                     adapter.d3dAdapterIdentifier.Description);
    // The copy is cut to the size of the array and always ends in a zero.
    lstrcpynA(m_strDeviceStats, description.c_str(), sizeof(m_strDeviceStats));
    g_Log.Print("Using device: %s\n", m_strDeviceStats);
    g_Log.Print("Available texture memory: %.2f MB\n",
                m_pd3dDevice->GetAvailableTextureMem() / 1048576.0);
    g_Log.Print("\n");

    IDirect3DSurface9* backBuffer = nullptr;
    if (SUCCEEDED(m_pd3dDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)))
    {
        // The real size is taken from the surface; the overlay textures and the analytics both
        // read it from this member.
        backBuffer->GetDesc(&m_d3dsdBackBuffer);
        backBuffer->Release();
    }
    if (m_bMultiHead)
        SetUpMultiHeadTargets();
    // Without the multi-head depth surface the run has ended.
    if (HasPendingExit())
        return E_ABORT;
    if (m_bWallpaperMode && m_bCompositionMode)
        m_bRenderToDesktop = true;
    // The device draws its own cursor in full-screen mode; in a window the one from Windows is
    // used.
    if (m_bShowCursorWhenFullscreen && !m_bWindowed)
    {
        SetDeviceCursorFromIcon(m_pd3dDevice, LoadCursorA(nullptr, IDC_ARROW));
        m_pd3dDevice->ShowCursor(TRUE);
    }

    HRESULT hr = InitDeviceObjects();
    // A close while the scene loaded ended the run.
    if (HasPendingExit())
        return E_ABORT;
    // The timer goes back to zero and is paused, so loading time does not count as running time.
    m_pTimer->SetTime(0);
    m_pTimer->Pause();
    g_Log.Print("Available texture memory: %.2f MB\n",
                m_pd3dDevice->GetAvailableTextureMem() / 1048576.0);
    if (SUCCEEDED(hr))
    {
        m_bActive = TRUE;
        return S_OK;
    }
    g_Log.Write("Error: InitDeviceObjects FAILED!\n");
    // The objects are released before the device, since they were created from it. Clearing the
    // pointer afterwards keeps later code from using a released device.
    InvalidateDeviceObjects();
    DeleteDeviceObjects();
    m_pd3dDevice->Release();
    m_pd3dDevice = nullptr;
    return hr;
}

HRESULT CD3DApplication::SetUpMultiHeadTargets()
{
    const D3DDeviceInfo& device = m_Display.GetAdapter(m_dwAdapter).devices[0];
    const D3DModeInfo& mode = device.modes[device.dwCurrentMode];
    if (m_bUseDepthBuffer)
    {
        IDirect3DSurface9* depth = nullptr;
        // The surface covers the main monitor and repeats the multisample settings of the present
        // parameters, because a depth surface must match the samples of its render target.
        HRESULT hr = m_pd3dDevice->CreateDepthStencilSurface(
            m_rcMainMonitor.right - m_rcMainMonitor.left,
            m_rcMainMonitor.bottom - m_rcMainMonitor.top, mode.DepthStencilFormat,
            m_d3dpp.MultiSampleType, m_d3dpp.MultiSampleQuality, TRUE, &depth, nullptr);
        if (FAILED(hr))
        {
            g_Log.Critical("Failed to create depth stencil surface: %s\n", DXErrorName(hr));
            // FinishDeviceSetUp does not look at the return value; it learns of this failure
            // through the pending exit.
            SetPendingExit(0);
            return hr;
        }
        m_pd3dDevice->SetDepthStencilSurface(depth);
        depth->Release();
    }
    // A new device already draws to the back buffer of its first chain, so main adapter 0 needs no
    // redirection.
    if (m_dwAdapter == 0)
        return S_OK;
    IDirect3DSwapChain9* chain = nullptr;
    // With additional chains the main picture is in the device's own chain, number 0. In a group
    // device the chains are numbered by head, so the main adapter's number is used.
    HRESULT hr = m_nSwapChains ? m_pd3dDevice->GetSwapChain(0, &chain)
                               : m_pd3dDevice->GetSwapChain(m_dwAdapter, &chain);
    if (FAILED(hr))
    {
        g_Log.Critical("Failed to get main swap chain: %s\n", DXErrorName(hr));
        return hr;
    }
    IDirect3DSurface9* backBuffer = nullptr;
    hr = chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    chain->Release();
    if (FAILED(hr))
    {
        g_Log.Critical("Failed to get main swap chain back buffer: %s\n", DXErrorName(hr));
        return hr;
    }
    // From here on, drawing goes to the back buffer of the main adapter's head instead of head 0.
    hr = m_pd3dDevice->SetRenderTarget(0, backBuffer);
    backBuffer->Release();
    if (FAILED(hr))
        g_Log.Critical("Failed to set render target for main chain: %s\n", DXErrorName(hr));
    return hr;
}

// --- Other monitors ----------------------------------------------------------

HRESULT CD3DApplication::CopyToOtherMonitors()
{
    IDirect3DSwapChain9* mainChain = nullptr;
    // The same choice of chain as in SetUpMultiHeadTargets; the two must agree, or the copies
    // would not show the picture that was drawn.
    HRESULT hr = m_nSwapChains ? m_pd3dDevice->GetSwapChain(0, &mainChain)
                               : m_pd3dDevice->GetSwapChain(m_dwAdapter, &mainChain);
    if (FAILED(hr))
    {
        g_Log.Print("m_pd3dDevice->GetSwapChain FAILED: \n");
        return hr;
    }
    IDirect3DSurface9* source = nullptr;
    hr = mainChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &source);
    // The back buffer has a reference of its own, so the chain can be released while source is
    // still in use.
    mainChain->Release();
    if (FAILED(hr))
    {
        g_Log.Print("pMainSwapChain->GetBackBuffer FAILED: \n");
        return hr;
    }
    D3DSURFACE_DESC sourceDesc;
    source->GetDesc(&sourceDesc);
    const DWORD linear = D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFLINEAR;
    // Another monitor may be smaller or larger than the main one, so linear filtering needs
    // support in both directions; otherwise point sampling is used.
    const D3DTEXTUREFILTERTYPE filter =
        (m_d3dCaps.StretchRectFilterCaps & linear) == linear ? D3DTEXF_LINEAR : D3DTEXF_POINT;

    // The number of adapters is limited in the same way as when the chains were created, so the
    // loop visits them in the same order.
    const UINT heads = m_nSwapChains
                           ? std::min<UINT>(m_pD3D->GetAdapterCount(), DisplayTable::kMaxAdapters)
                           : m_d3dCaps.NumberOfAdaptersInGroup;
    // Counted separately from head, because the main adapter has no slot. With main adapter 0,
    // head 1 uses slot 0.
    UINT nextChain = 0;
    for (UINT head = 0; head < heads; ++head)
    {
        if (head == m_dwAdapter)
            continue;
        IDirect3DSwapChain9* chain = nullptr;
        if (m_nSwapChains)
        {
            // There can be fewer chains than adapters because of kMaxSwapChains; the monitors
            // beyond that get no copy.
            if (nextChain >= m_nSwapChains)
                break;
            chain = m_pSwapChains[nextChain++];
            // GetSwapChain returns a reference of its own. Adding one here lets the Release below
            // serve both cases without giving up the stored chain.
            chain->AddRef();
        }
        else if (FAILED(m_pd3dDevice->GetSwapChain(head, &chain)))
            continue;
        // Additional chains are not covered by the device's Present, so CopyToHead presents them
        // itself. A failure does not stop the loop, and hr ends up as the result of the last copy.
        hr = CopyToHead(chain, source, sourceDesc, filter, m_nSwapChains != 0);
        chain->Release();
    }
    source->Release();
    return hr;
}

HRESULT CD3DApplication::CopyToHead(IDirect3DSwapChain9* chain, IDirect3DSurface9* source,
                                    const D3DSURFACE_DESC& sourceDesc, D3DTEXTUREFILTERTYPE filter,
                                    bool present)
{
    IDirect3DSurface9* target = nullptr;
    HRESULT hr = chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &target);
    if (FAILED(hr))
    {
        g_Log.Print("pSwapChain->GetBackBuffer FAILED: \n");
        return hr;
    }
    D3DSURFACE_DESC targetDesc;
    target->GetDesc(&targetDesc);
    RECT rc =
        AspectFitRect(sourceDesc.Width, sourceDesc.Height, targetDesc.Width, targetDesc.Height);
    // The whole source goes into rc alone; the rest of the target is not written by this call.
    hr = m_pd3dDevice->StretchRect(source, nullptr, target, &rc, filter);
    if (FAILED(hr))
        g_Log.Print("m_pd3dDevice->StretchRect FAILED: \n");
    target->Release();
    // When the chain is presented here, the result is that of Present; a failed stretch then shows
    // only in the log.
    if (present)
        hr = chain->Present(nullptr, nullptr, nullptr, nullptr, 0);
    return hr;
}

// --- Device cursor -----------------------------------------------------------

HRESULT SetDeviceCursorFromIcon(IDirect3DDevice9* device, HCURSOR cursor)
{
    ICONINFO info = {};
    // GetIconInfo hands over new bitmaps that belong to the caller, so each path after this one
    // must reach the DeleteObject calls at the end.
    if (!GetIconInfo(cursor, &info))
        return E_FAIL;
    BITMAP mask = {};
    // The size is read from the mask because a monochrome cursor has no colour bitmap to ask.
    GetObjectA(info.hbmMask, sizeof(mask), &mask);
    const int width = mask.bmWidth;
    // Without a colour bitmap the AND and XOR masks stand one above the other.
    const int height = info.hbmColor ? mask.bmHeight : mask.bmHeight / 2;
    IDirect3DSurface9* surface = nullptr;
    // SetCursorProperties takes its picture as A8R8G8B8, and a scratch surface can be locked and
    // filled directly.
    HRESULT hr = device->CreateOffscreenPlainSurface(width, height, D3DFMT_A8R8G8B8,
                                                     D3DPOOL_SCRATCH, &surface, nullptr);
    if (SUCCEEDED(hr))
        hr = FillCursorSurface(surface, info, width, height);
    // The hot spot comes from the icon, so the point that clicks is the same as with the normal
    // cursor.
    if (SUCCEEDED(hr))
        hr = device->SetCursorProperties(info.xHotspot, info.yHotspot, surface);
    // The device keeps its own copy of the picture, so the surface is no longer needed.
    if (surface)
        surface->Release();
    DeleteObject(info.hbmMask);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    return hr;
}
