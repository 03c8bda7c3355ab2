// The start-up readings of the adapters and the monitors.
#include "D3DApplication/DisplayReading.h"

#include "D3DApplication/DeviceChoice.h"

#include <algorithm>

namespace
{
// Queries Direct3D and the system for display facts and copies them into plain structures,
// choosing nothing. ListAdapters runs ReadAdapter for each ordinal, which collects the modes
// first, derives the distinct formats from them and passes each format to ReadFormat.
// ListDisplayDevices is independent of Direct3D and walks the system's devices until the
// enumeration ends.
FormatReading ReadFormat(IDirect3D9* d3d, UINT ordinal, D3DFORMAT format)
{
    FormatReading reading;
    reading.format = format;
    reading.hardware =
        SUCCEEDED(d3d->CheckDeviceType(ordinal, D3DDEVTYPE_HAL, format, format, FALSE));
    for (const DepthStencilFormat& depth : kDepthStencilFormats)
    {
        const D3DFORMAT candidate = depth.format;
        if (SUCCEEDED(d3d->CheckDeviceFormat(ordinal, D3DDEVTYPE_HAL, format, D3DUSAGE_DEPTHSTENCIL,
                                             D3DRTYPE_SURFACE, candidate)) &&
            SUCCEEDED(
                d3d->CheckDepthStencilMatch(ordinal, D3DDEVTYPE_HAL, format, format, candidate)))
            reading.depthStencil.push_back(candidate);
    }
    return reading;
}

AdapterReading ReadAdapter(IDirect3D9* d3d, UINT ordinal)
{
    AdapterReading adapter;
    d3d->GetAdapterIdentifier(ordinal, 0, &adapter.identifier);
    d3d->GetAdapterDisplayMode(ordinal, &adapter.desktop);
    for (D3DFORMAT format : {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8})
    {
        const UINT count = d3d->GetAdapterModeCount(ordinal, format);
        for (UINT i = 0; i < count; ++i)
        {
            D3DDISPLAYMODE mode;
            if (SUCCEEDED(d3d->EnumAdapterModes(ordinal, format, i, &mode)))
                adapter.modes.push_back(mode);
        }
    }
    d3d->GetDeviceCaps(ordinal, D3DDEVTYPE_HAL, &adapter.caps);
    // The desktop format goes in first, so it is read even when no listed mode has it. The search
    // keeps each format to one reading, however many modes share it.
    std::vector<D3DFORMAT> formats{adapter.desktop.Format};
    for (const D3DDISPLAYMODE& mode : adapter.modes)
    {
        if (std::find(formats.begin(), formats.end(), mode.Format) == formats.end())
            formats.push_back(mode.Format);
    }
    for (D3DFORMAT format : formats)
        adapter.formats.push_back(ReadFormat(d3d, ordinal, format));
    return adapter;
}
} // namespace

// The pointer leads into the formats vector, so it holds only as long as that vector is unchanged.
const FormatReading* AdapterReading::Format(D3DFORMAT format) const
{
    for (const FormatReading& reading : formats)
    {
        if (reading.format == format)
            return &reading;
    }
    return nullptr;
}

std::vector<AdapterReading> ListAdapters(IDirect3D9* d3d)
{
    std::vector<AdapterReading> adapters;
    const UINT count = d3d->GetAdapterCount();
    for (UINT ordinal = 0; ordinal < count; ++ordinal)
        adapters.push_back(ReadAdapter(d3d, ordinal));
    return adapters;
}

std::vector<DisplayDeviceReading> ListDisplayDevices()
{
    std::vector<DisplayDeviceReading> displays;
    DisplayDeviceReading display;
    // The system requires the structure size to be set before the call.
    display.device.cb = sizeof(display.device);
    for (DWORD i = 0; EnumDisplayDevicesA(nullptr, i, &display.device, 0); ++i)
    {
        DISPLAY_DEVICEA screen = {};
        screen.cb = sizeof(screen);
        // With a device name given, index 0 asks for the first monitor on that device; on failure
        // the description stays empty.
        if (EnumDisplayDevicesA(display.device.DeviceName, 0, &screen, 0))
            display.monitorDescription = screen.DeviceString;
        display.settings.dmSize = sizeof(display.settings);
        EnumDisplaySettingsA(display.device.DeviceName, ENUM_CURRENT_SETTINGS, &display.settings);
        displays.push_back(display);
        // A fresh reading keeps this device's monitor description from carrying over to the next
        // one, but it also clears the size, which must be set again.
        display = DisplayDeviceReading();
        display.device.cb = sizeof(display.device);
    }
    return displays;
}
