// DisplayTable: the usable adapters with their devices and display modes, and the monitors on
// the desktop, built from the start-up readings; the application picks its adapter, mode and
// windows from it.
#pragma once

#include "D3DApplication/DisplayReading.h"

#include <d3d9.h>
#include <functional>
#include <vector>
#include <windows.h>

struct D3DModeInfo
{
    UINT Width;
    UINT Height;
    D3DFORMAT Format;
    DWORD dwBehavior;
    D3DFORMAT DepthStencilFormat;
};

struct D3DDeviceInfo
{
    D3DDEVTYPE DeviceType;
    D3DCAPS9 d3dCaps;
    const char* strDesc;
    BOOL bCanDoWindowed;
    DWORD dwNumModes;
    D3DModeInfo modes[150];
    DWORD dwCurrentMode;
    BOOL bWindowed;
};

struct D3DAdapterInfo
{
    D3DADAPTER_IDENTIFIER9 d3dAdapterIdentifier;
    D3DDISPLAYMODE d3ddmDesktop;
    DWORD dwNumDevices;
    D3DDeviceInfo devices[5];
    DWORD dwCurrentDevice;
};

struct MonitorInfo
{
    char strAdapterDescription[128];
    char strMonitorDescription[128];
    HMONITOR hMonitor;
    RECT rcScreen;
    UINT iAdapter; // DisplayTable::kNoAdapter when no Direct3D adapter drives this monitor
    HWND hWnd;
    UINT nRefreshRate;
};

// What a hardware device must offer before its adapter is listed.
struct DeviceRequirements
{
    int minPixelShaderVersion = 0; // major * 10 + minor
    // Hardware vertex processing only on a device that also runs vertex shaders.
    bool vertexShadersForHardwareTL = true;
    bool depthBuffer = true;
    DWORD minDepthBits = 16;
    DWORD minStencilBits = 0;
};

// The derived application's word on a device's caps, vertex processing and display format; it
// may adjust the caps it is shown.
using ConfirmDeviceFunction = std::function<HRESULT(D3DCAPS9*, DWORD, D3DFORMAT)>;

class DisplayTable
{
public:
    static constexpr UINT kMaxAdapters = 10;
    static constexpr UINT kMaxMonitors = 9;
    static constexpr UINT kNoAdapter = 0xFFFFFFFF;

    // Lists, in ordinal order and at most kMaxAdapters of them, the adapters whose hardware
    // device meets the requirements in at least one mode of 640 x 480 or more; a null confirm
    // accepts every device. The first adapter starts in its desktop mode. False when no adapter
    // is usable.
    bool BuildAdapters(const std::vector<AdapterReading>& readings,
                       const DeviceRequirements& requirements,
                       const ConfirmDeviceFunction& confirm);
    // Lists the monitors on the desktop, at most kMaxMonitors, each with the listed adapter that
    // drives it and the system's handle of its rectangle, and logs each; after BuildAdapters.
    void BuildMonitors(const std::vector<DisplayDeviceReading>& readings);

    DWORD GetAdapterCount() const { return m_nAdapterCount; }
    // Any index below kMaxAdapters: the slots past the count read as the building left them.
    D3DAdapterInfo& GetAdapter(UINT index) { return m_Adapters[index]; }
    const D3DAdapterInfo& GetAdapter(UINT index) const { return m_Adapters[index]; }
    // The current mode of the adapter's current device.
    const D3DModeInfo& GetCurrentMode(UINT adapter) const;
    // Makes the adapter's first device current, in the mode that FindModeIndex finds.
    void SelectMode(UINT adapter, const D3DModeInfo& wanted);
    // The index of the first mode of that size and format in any device of the adapter, or 0.
    UINT FindModeIndex(UINT adapter, const D3DModeInfo& mode) const;

    DWORD GetMonitorCount() const { return m_nMonitorCount; }
    MonitorInfo& GetMonitor(UINT index) { return m_Monitors[index]; }
    const MonitorInfo& GetMonitor(UINT index) const { return m_Monitors[index]; }
    // The monitor description of the adapter's first monitor, "" when it drives none.
    const char* GetMonitorDescription(UINT adapter) const;
    // The window of the adapter's first monitor that has one, null when none has.
    HWND GetWindowOfAdapter(UINT adapter) const;

private:
    bool BuildAdapter(const AdapterReading& reading, const DeviceRequirements& requirements,
                      const ConfirmDeviceFunction& confirm, D3DAdapterInfo& adapter);

    D3DAdapterInfo m_Adapters[kMaxAdapters] = {};
    DWORD m_nAdapterCount = 0;
    MonitorInfo m_Monitors[kMaxMonitors] = {};
    DWORD m_nMonitorCount = 0;
};
