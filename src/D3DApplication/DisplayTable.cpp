// DisplayTable: the adapters and monitors, decided from the start-up readings.
#include "D3DApplication/DisplayTable.h"

#include "D3DApplication/DeviceChoice.h"
#include "Utils/Log.h"

#include <algorithm>
#include <iterator>

namespace
{
// Turns the raw readings into fixed arrays of usable adapters and desktop monitors, and answers
// lookups on them. BuildAdapters must run first: BuildAdapter filters and sorts the modes,
// ChooseFormatBehavior settles each format, and the first adapter gets its current mode.
// BuildMonitors then links monitors to adapters by device name, storing indices into the adapter
// array. In both arrays an entry is built in the slot at the count and kept only by raising the
// count. Two modes are the same when size and format agree; behavior and depth format are ignored.
bool SameMode(const D3DModeInfo& m, UINT width, UINT height, D3DFORMAT format)
{
    return m.Width == width && m.Height == height && m.Format == format;
}

// The settings shared by all modes of one display format, worked out once and then copied into
// each of those modes.
struct FormatChoice
{
    D3DFORMAT format;
    DWORD behavior;
    D3DFORMAT depthStencil;
};

// The vertex processing and depth-stencil format of the hardware device in the format; false
// when the device cannot run in it.
bool ChooseFormatBehavior(const FormatReading* reading, D3DCAPS9& caps,
                          const DeviceRequirements& requirements,
                          const ConfirmDeviceFunction& confirm, FormatChoice& choice)
{
    if (!reading || !reading->hardware)
        return false;
    // The callback receives the device's stored caps, so an adjustment it makes stays in the table
    // and is seen by later checks. It may be asked twice for one format, first for hardware and
    // then for software processing.
    auto confirmed = [&](DWORD behavior)
    { return !confirm || SUCCEEDED(confirm(&caps, behavior, choice.format)); };
    const bool hardwareTL = (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
    const bool shadersOk = !requirements.vertexShadersForHardwareTL ||
                           D3DSHADER_VERSION_MAJOR(caps.VertexShaderVersion) != 0;
    // The callback is not asked about hardware processing when the caps or the shader requirement
    // already rule it out. Software processing is the fallback in either case.
    if (hardwareTL && shadersOk && confirmed(D3DCREATE_HARDWARE_VERTEXPROCESSING))
        choice.behavior = D3DCREATE_HARDWARE_VERTEXPROCESSING;
    else if (confirmed(D3DCREATE_SOFTWARE_VERTEXPROCESSING))
        choice.behavior = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    else
        return false;
    auto accepted = [&](D3DFORMAT depth)
    {
        return std::find(reading->depthStencil.begin(), reading->depthStencil.end(), depth) !=
               reading->depthStencil.end();
    };
    // Without a depth buffer requirement the format passes and its depth-stencil format stays
    // D3DFMT_UNKNOWN.
    return !requirements.depthBuffer ||
           ChooseDepthStencilFormat(requirements.minDepthBits, requirements.minStencilBits,
                                    accepted, &choice.depthStencil);
}
} // namespace

// --- Adapters and modes ------------------------------------------------------

bool DisplayTable::BuildAdapters(const std::vector<AdapterReading>& readings,
                                 const DeviceRequirements& requirements,
                                 const ConfirmDeviceFunction& confirm)
{
    m_nAdapterCount = 0;
    for (const AdapterReading& reading : readings)
    {
        if (m_nAdapterCount >= kMaxAdapters)
            break;
        // Built in place: a rejected adapter leaves what it was given in the slot past the count.
        D3DAdapterInfo& adapter = m_Adapters[m_nAdapterCount];
        // Clears what a rejected adapter may have left in this slot.
        adapter = D3DAdapterInfo();
        if (BuildAdapter(reading, requirements, confirm, adapter))
            ++m_nAdapterCount;
    }
    if (m_nAdapterCount == 0)
        return false;
    // Index 0 is the first adapter that passed. If its desktop mode is not among the listed modes,
    // FindModeIndex gives 0 and the smallest mode becomes current. The last two values play no
    // part in the search.
    const D3DDISPLAYMODE& desktop = m_Adapters[0].d3ddmDesktop;
    SelectMode(0, {desktop.Width, desktop.Height, desktop.Format, 0, D3DFMT_UNKNOWN});
    return true;
}

bool DisplayTable::BuildAdapter(const AdapterReading& reading,
                                const DeviceRequirements& requirements,
                                const ConfirmDeviceFunction& confirm, D3DAdapterInfo& adapter)
{
    adapter.d3dAdapterIdentifier = reading.identifier;
    adapter.d3ddmDesktop = reading.desktop;

    // The desktop format is tried even if no mode uses it, because windowed running depends on it.
    std::vector<D3DFORMAT> formats{adapter.d3ddmDesktop.Format};
    std::vector<D3DModeInfo> modes;
    for (const D3DDISPLAYMODE& mode : reading.modes)
    {
        if (mode.Width < 640 || mode.Height < 480)
            continue;
        // Readings that differ only in refresh rate collapse into one entry, as the rate is not
        // kept.
        auto known = std::find_if(modes.begin(), modes.end(),
                                  [&](const D3DModeInfo& m)
                                  { return SameMode(m, mode.Width, mode.Height, mode.Format); });
        if (known != modes.end())
            continue;
        modes.push_back({mode.Width, mode.Height, mode.Format, 0, D3DFMT_UNKNOWN});
        if (std::find(formats.begin(), formats.end(), mode.Format) == formats.end())
            formats.push_back(mode.Format);
    }
    // Sorts by width, then height, then falling format value: at 640 x 480, R5G6B5 (23) comes
    // before X8R8G8B8 (22), and both come before 800 x 600.
    std::sort(modes.begin(), modes.end(),
              [](const D3DModeInfo& a, const D3DModeInfo& b)
              {
                  if (a.Width != b.Width)
                      return a.Width < b.Width;
                  if (a.Height != b.Height)
                      return a.Height < b.Height;
                  return a.Format > b.Format;
              });

    D3DDeviceInfo& device = adapter.devices[0];
    device.DeviceType = D3DDEVTYPE_HAL;
    device.strDesc = "HAL";
    device.d3dCaps = reading.caps;
    // Version 1.4 gives 14 and 2.0 gives 20, so a minimum of 20 refuses the first and accepts the
    // second.
    const int psVersion = D3DSHADER_VERSION_MAJOR(device.d3dCaps.PixelShaderVersion) * 10 +
                          D3DSHADER_VERSION_MINOR(device.d3dCaps.PixelShaderVersion);
    if (psVersion < requirements.minPixelShaderVersion)
        return false;

    // Deciding per format rather than per mode keeps the callback from being asked again for every
    // size.
    std::vector<FormatChoice> usable;
    for (D3DFORMAT format : formats)
    {
        FormatChoice choice = {format, 0, D3DFMT_UNKNOWN};
        if (ChooseFormatBehavior(reading.Format(format), device.d3dCaps, requirements, confirm,
                                 choice))
            usable.push_back(choice);
    }
    for (const D3DModeInfo& mode : modes)
    {
        // The array is filled in sorted order, so the smaller modes take the room first.
        if (device.dwNumModes >= std::size(device.modes))
            break;
        auto choice = std::find_if(usable.begin(), usable.end(),
                                   [&](const FormatChoice& c) { return c.format == mode.Format; });
        if (choice == usable.end())
            continue;
        device.modes[device.dwNumModes++] = {mode.Width, mode.Height, mode.Format, choice->behavior,
                                             choice->depthStencil};
    }
    // A window shares the desktop's format, so windowed running is allowed only when that format
    // proved usable.
    for (const FormatChoice& choice : usable)
    {
        if (choice.format == adapter.d3ddmDesktop.Format)
            device.bCanDoWindowed = device.bWindowed = TRUE;
    }
    // An adapter that could run only in a window is refused as well.
    if (device.dwNumModes == 0)
        return false;
    // Set only on success: a rejected slot keeps a device count of 0, and FindModeIndex searches
    // nothing in it.
    adapter.dwNumDevices = 1;
    return true;
}

// The index is not checked and must be below kMaxAdapters. The reference points into the table, so
// another BuildAdapters changes what it shows.
const D3DModeInfo& DisplayTable::GetCurrentMode(UINT adapter) const
{
    const D3DAdapterInfo& info = m_Adapters[adapter];
    const D3DDeviceInfo& device = info.devices[info.dwCurrentDevice];
    return device.modes[device.dwCurrentMode];
}

void DisplayTable::SelectMode(UINT adapter, const D3DModeInfo& wanted)
{
    D3DAdapterInfo& info = m_Adapters[adapter];
    info.dwCurrentDevice = 0;
    info.devices[0].dwCurrentMode = FindModeIndex(adapter, wanted);
}

// A result of 0 means either the first mode or no match, so a caller that must tell them apart has
// to compare the mode itself. The index counts within the device where it was found; BuildAdapter
// fills only device 0, the one SelectMode makes current.
UINT DisplayTable::FindModeIndex(UINT adapter, const D3DModeInfo& mode) const
{
    if (adapter >= kMaxAdapters)
        return 0;
    const D3DAdapterInfo& info = m_Adapters[adapter];
    const DWORD devices = std::min<DWORD>(info.dwNumDevices, std::size(info.devices));
    for (DWORD d = 0; d < devices; ++d)
    {
        const D3DDeviceInfo& device = info.devices[d];
        const DWORD count = std::min<DWORD>(device.dwNumModes, std::size(device.modes));
        for (DWORD m = 0; m < count; ++m)
        {
            if (SameMode(device.modes[m], mode.Width, mode.Height, mode.Format))
                return m;
        }
    }
    return 0;
}

// --- Monitors ----------------------------------------------------------------

void DisplayTable::BuildMonitors(const std::vector<DisplayDeviceReading>& readings)
{
    m_nMonitorCount = 0;
    for (const DisplayDeviceReading& display : readings)
    {
        if (m_nMonitorCount >= kMaxMonitors)
            break;
        // A mirroring driver is a pseudo device that copies drawing and has no screen of its own.
        if (display.device.StateFlags & DISPLAY_DEVICE_MIRRORING_DRIVER)
            continue;
        MonitorInfo& monitor = m_Monitors[m_nMonitorCount];
        // This also clears the window handle, so a rebuild forgets windows assigned earlier.
        monitor = MonitorInfo();
        // Longer texts are cut to 127 characters and a terminating null.
        lstrcpynA(monitor.strAdapterDescription, display.device.DeviceString,
                  sizeof(monitor.strAdapterDescription));
        lstrcpynA(monitor.strMonitorDescription, display.monitorDescription.c_str(),
                  sizeof(monitor.strMonitorDescription));
        monitor.iAdapter = kNoAdapter;
        for (DWORD a = 0; a < m_nAdapterCount; ++a)
        {
            if (lstrcmpA(m_Adapters[a].d3dAdapterIdentifier.DeviceName,
                         display.device.DeviceName) == 0)
                monitor.iAdapter = a;
        }
        // The count has not been raised yet, so the next device overwrites this slot.
        if (!(display.device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP))
            continue;
        const DEVMODEA& mode = display.settings;
        // The primary monitor defines the origin of the desktop coordinates; others are placed
        // relative to it and may have negative positions.
        const bool primary = (display.device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) != 0;
        monitor.rcScreen.left = primary ? 0 : mode.dmPosition.x;
        monitor.rcScreen.top = primary ? 0 : mode.dmPosition.y;
        // Right and bottom are exclusive: a monitor at x 1920 that is 1920 wide spans 1920 to
        // 3840.
        monitor.rcScreen.right = monitor.rcScreen.left + mode.dmPelsWidth;
        monitor.rcScreen.bottom = monitor.rcScreen.top + mode.dmPelsHeight;
        // Gives null when no monitor meets the rectangle, rather than the nearest one.
        monitor.hMonitor = MonitorFromRect(&monitor.rcScreen, MONITOR_DEFAULTTONULL);
        monitor.nRefreshRate = mode.dmDisplayFrequency;
        g_Log.Print("Monitor %u found. l: %i r: %i t: %i b: %i %u Hz\n",
                    static_cast<unsigned>(m_nMonitorCount), static_cast<int>(monitor.rcScreen.left),
                    static_cast<int>(monitor.rcScreen.right),
                    static_cast<int>(monitor.rcScreen.top),
                    static_cast<int>(monitor.rcScreen.bottom), monitor.nRefreshRate);
        ++m_nMonitorCount;
    }
}

// The text belongs to the table and changes when the monitors are rebuilt.
const char* DisplayTable::GetMonitorDescription(UINT adapter) const
{
    for (DWORD i = 0; i < m_nMonitorCount; ++i)
    {
        if (m_Monitors[i].iAdapter == adapter)
            return m_Monitors[i].strMonitorDescription;
    }
    return "";
}

// Monitors of the adapter without a window are passed over, so the result need not belong to its
// first monitor.
HWND DisplayTable::GetWindowOfAdapter(UINT adapter) const
{
    for (DWORD i = 0; i < m_nMonitorCount; ++i)
    {
        if (m_Monitors[i].iAdapter == adapter && m_Monitors[i].hWnd)
            return m_Monitors[i].hWnd;
    }
    return nullptr;
}
