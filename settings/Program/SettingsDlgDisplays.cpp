// The settings dialog's adapter and monitor tables: each adapter's usable full-screen modes of
// the HAL device and the monitor behind it, read from the caller's Direct3D object.
#include "settings/Program/SettingsDlg.h"

#include "settings/Program/UsageHit.h"
#include "settings/Shared/AnalyticsRegistry.h"

#include <cstdlib>
#include <cstring>

namespace
{
const UINT kMinModeWidth = 640;
const UINT kMinModeHeight = 480;

// The formats an adapter's modes come in, with what the HAL device can do in each.
struct FormatSupport
{
    D3DFORMAT format;
    bool usable;
    DWORD behavior;
    D3DFORMAT depthStencilFormat;
};

// An adapter's modes of at least 640 x 480, one entry per size and format, and their formats
// with the desktop's first.
struct AdapterScan
{
    ModeInfo modes[kMaxCollectedModes];
    UINT modeCount = 0;
    FormatSupport formats[kMaxAdapterFormats];
    UINT formatCount = 0;

    void AddFormat(D3DFORMAT format)
    {
        for (UINT i = 0; i < formatCount; ++i)
        {
            if (formats[i].format == format)
                return;
        }
        if (formatCount < kMaxAdapterFormats)
            formats[formatCount++] = {format, false, 0, D3DFMT_UNKNOWN};
    }

    bool HasMode(UINT width, UINT height, D3DFORMAT format) const
    {
        for (UINT i = 0; i < modeCount; ++i)
        {
            const ModeInfo& mode = modes[i];
            if (mode.width == width && mode.height == height && mode.format == format)
                return true;
        }
        return false;
    }

    // Refresh rates collapse into one entry per size and format.
    void CollectModes(IDirect3D9* d3d, UINT adapter, D3DFORMAT format)
    {
        const UINT count = d3d->GetAdapterModeCount(adapter, format);
        for (UINT i = 0; i < count; ++i)
        {
            D3DDISPLAYMODE mode = {};
            if (FAILED(d3d->EnumAdapterModes(adapter, format, i, &mode)))
                continue;
            if (mode.Width < kMinModeWidth || mode.Height < kMinModeHeight)
                continue;
            if (HasMode(mode.Width, mode.Height, mode.Format) || modeCount >= kMaxCollectedModes)
                continue;
            modes[modeCount++] = {mode.Width, mode.Height, mode.Format, 0, D3DFMT_UNKNOWN};
            AddFormat(mode.Format);
        }
    }

    void CheckFormats(IDirect3D9* d3d, UINT adapter, const D3DCAPS9& caps)
    {
        const DWORD behavior = (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)
                                   ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                                   : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        for (UINT i = 0; i < formatCount; ++i)
        {
            FormatSupport& support = formats[i];
            if (FAILED(d3d->CheckDeviceType(adapter, D3DDEVTYPE_HAL, support.format, support.format,
                                            FALSE)))
                continue;
            support.behavior = behavior;
            support.usable = ChooseDepthStencilFormat(d3d, adapter, D3DDEVTYPE_HAL, support.format,
                                                      &support.depthStencilFormat);
        }
    }

    void FillDevice(DeviceInfo& device) const
    {
        for (UINT m = 0; m < modeCount && device.modeCount < kMaxModesPerDevice; ++m)
        {
            for (UINT f = 0; f < formatCount && device.modeCount < kMaxModesPerDevice; ++f)
            {
                const FormatSupport& support = formats[f];
                if (!support.usable || support.format != modes[m].format)
                    continue;
                ModeInfo& kept = device.modes[device.modeCount++];
                kept = modes[m];
                kept.behavior = support.behavior;
                kept.depthStencilFormat = support.depthStencilFormat;
            }
        }
        device.canRenderWindowed = device.windowed = formatCount > 0 && formats[0].usable;
    }
};

// Fills the adapter entry from the ordinal; true when its HAL device has a usable mode.
bool ScanAdapter(IDirect3D9* d3d, UINT ordinal, AdapterInfo& adapter)
{
    adapter = {};
    d3d->GetAdapterIdentifier(ordinal, 0, &adapter.identifier);
    d3d->GetAdapterDisplayMode(ordinal, &adapter.desktopMode);

    AdapterScan scan;
    scan.AddFormat(adapter.desktopMode.Format);
    scan.CollectModes(d3d, ordinal, D3DFMT_X8R8G8B8);
    if (scan.modeCount == 0)
        scan.CollectModes(d3d, ordinal, D3DFMT_R5G6B5);
    std::qsort(scan.modes, scan.modeCount, sizeof(ModeInfo), CompareDisplayModes);

    DeviceInfo& device = adapter.devices[0];
    device.deviceType = D3DDEVTYPE_HAL;
    d3d->GetDeviceCaps(ordinal, D3DDEVTYPE_HAL, &device.caps);
    device.description = "HAL";
    device.multisampleType = D3DMULTISAMPLE_NONE;
    scan.CheckFormats(d3d, ordinal, device.caps);
    scan.FillDevice(device);
    return device.modeCount > 0;
}

// The readable name of the display device's first active monitor: its friendly name, else its
// device text; the display device's own name when no monitor is active.
std::string MonitorDisplayName(const char* displayDevice)
{
    DISPLAY_DEVICEA monitor = {};
    monitor.cb = sizeof(monitor);
    for (DWORD i = 0; EnumDisplayDevicesA(displayDevice, i, &monitor, 0); ++i)
    {
        if (monitor.StateFlags & DISPLAY_DEVICE_ACTIVE)
        {
            const std::string name = QueryMonitorNames(monitor);
            if (!name.empty())
                return name;
            return std::string(monitor.DeviceString,
                               strnlen(monitor.DeviceString, sizeof(monitor.DeviceString)));
        }
        monitor = {};
        monitor.cb = sizeof(monitor);
    }
    return displayDevice;
}

void FillMonitorEntry(IDirect3D9* d3d, UINT ordinal, const AdapterInfo& adapter,
                      MonitorEntry& entry)
{
    entry = {};
    lstrcpynA(entry.adapterDescription, adapter.identifier.Description, kMonitorTextLength);
    entry.monitor = d3d->GetAdapterMonitor(ordinal);
    MONITORINFOEXA info = {};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoA(entry.monitor, &info))
        return;
    entry.rect = info.rcMonitor;
    lstrcpynA(entry.displayName, MonitorDisplayName(info.szDevice).c_str(), kMonitorTextLength);
}

// An int entry of the tree, 0 when it is missing or of another type; creates nothing.
int TreeInt(Node& tree, const char* name)
{
    return tree.Exists(name, Node::Int) ? tree.Get(name).GetInt() : 0;
}
} // namespace

HRESULT CSettingsDlg::EnumerateDisplayModes(IDirect3D9* d3d)
{
    m_nAdapterCount = 0;
    m_nMonitorCount = 0;
    if (!d3d)
        return E_FAIL;
    d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &m_PrimaryCaps);

    // The tables hold nine adapters: further ones are not looked at.
    const UINT adapterCount = d3d->GetAdapterCount();
    for (UINT ordinal = 0; ordinal < adapterCount && m_nAdapterCount < kMaxAdapters; ++ordinal)
    {
        AdapterInfo& adapter = m_Adapters[m_nAdapterCount];
        // An adapter without a usable mode is not listed: the next one takes its entry.
        if (!ScanAdapter(d3d, ordinal, adapter))
            continue;
        adapter.deviceCount = 1;
        adapter.devices[0].currentMode =
            FindModeIndex(static_cast<UINT>(TreeInt(m_Settings, "CurMonitor")),
                          static_cast<UINT>(TreeInt(m_Settings, "ModeWidth")),
                          static_cast<UINT>(TreeInt(m_Settings, "ModeHeight")),
                          static_cast<D3DFORMAT>(TreeInt(m_Settings, "ModeFormat")));
        FillMonitorEntry(d3d, ordinal, adapter, m_Monitors[m_nMonitorCount]);
        ++m_nAdapterCount;
        ++m_nMonitorCount;
    }
    if (m_nAdapterCount == 0)
        return E_FAIL;

    // A negative or stale monitor number selects the first monitor.
    if (static_cast<UINT>(TreeInt(m_Settings, "CurMonitor")) >= m_nMonitorCount)
        m_Settings.Get("CurMonitor") = Node::Value(0);

    if (!IsAnalyticsDisabled())
        SendUsageHit(m_Monitors, m_nMonitorCount);
    return S_OK;
}

UINT CSettingsDlg::FindModeIndex(UINT adapterIndex, UINT width, UINT height, D3DFORMAT format) const
{
    if (adapterIndex >= m_nAdapterCount)
        return 0;
    const AdapterInfo& adapter = m_Adapters[adapterIndex];
    for (UINT d = 0; d < adapter.deviceCount && d < kMaxDevicesPerAdapter; ++d)
    {
        const DeviceInfo& device = adapter.devices[d];
        for (UINT m = 0; m < device.modeCount; ++m)
        {
            const ModeInfo& mode = device.modes[m];
            if (mode.width == width && mode.height == height && mode.format == format)
                return m;
        }
    }
    return 0;
}
