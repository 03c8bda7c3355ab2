// The settings dialog's picture of the machine: the Direct3D 9 adapters with their usable
// full-screen modes and the monitor behind each, with the helpers that build it.
#pragma once

#include <d3d9.h>
#include <string>
#include <windows.h>

const unsigned kMaxAdapters = 9;
const unsigned kMaxDevicesPerAdapter = 5;
const unsigned kMaxModesPerDevice = 150;
// Modes of one adapter collected before their formats are checked.
const unsigned kMaxCollectedModes = 100;
const unsigned kMaxAdapterFormats = 20;
const unsigned kMonitorTextLength = 128; // 127 characters and the NUL

struct ModeInfo
{
    UINT width;
    UINT height;
    D3DFORMAT format;
    // D3DCREATE_HARDWARE_VERTEXPROCESSING or D3DCREATE_SOFTWARE_VERTEXPROCESSING.
    DWORD behavior;
    D3DFORMAT depthStencilFormat;
};

struct DeviceInfo
{
    D3DDEVTYPE deviceType; // always D3DDEVTYPE_HAL
    D3DCAPS9 caps;
    const char* description; // "HAL"
    BOOL canRenderWindowed;
    UINT modeCount;
    ModeInfo modes[kMaxModesPerDevice];
    UINT currentMode;
    BOOL windowed;
    D3DMULTISAMPLE_TYPE multisampleType;
};

struct AdapterInfo
{
    D3DADAPTER_IDENTIFIER9 identifier;
    D3DDISPLAYMODE desktopMode;
    UINT deviceCount; // 0 or 1: only the HAL device is examined
    DeviceInfo devices[kMaxDevicesPerAdapter];
    UINT currentDevice;
};

struct MonitorEntry
{
    char adapterDescription[kMonitorTextLength];
    char displayName[kMonitorTextLength];
    HMONITOR monitor;
    RECT rect; // rcMonitor, in virtual-screen coordinates
};

// The first of D32, D24X8, D24S8, D24X4S4, D16 that the adapter offers as a depth-stencil
// surface matching the format; false when none does.
bool ChooseDepthStencilFormat(IDirect3D9* d3d, UINT adapter, D3DDEVTYPE deviceType,
                              D3DFORMAT adapterFormat, D3DFORMAT* depthStencilFormat);

// qsort order of ModeInfo: wider first, then higher, then the smaller format code.
int CompareDisplayModes(const void* a, const void* b);

// The second part of a backslash-separated device path ("MONITOR\ABC1234\{...}" gives
// "ABC1234"); empty when there is none.
std::string ExtractHardwareId(const std::string& path);

// The monitor's friendly name from WMI's WmiMonitorID, or empty. COM must be initialised.
std::string QueryMonitorNames(const DISPLAY_DEVICEA& monitorDevice);

// The adapter a raw "CurMonitor" text names: the number from its third character on ("2: 1"
// gives 1), or 0 when the text is shorter than 2 characters or names no adapter below the count.
UINT AdapterOfStoredMonitor(const std::string& rawCurMonitor, UINT adapterCount);

// Bytes of video memory of the card behind the stored "CurMonitor"; 0 when neither WMI nor
// DirectDraw gives a number.
UINT GetVideoMemory();
