// What Direct3D and the display settings tell about the adapters and the monitors, read once at
// start-up and kept as plain data: the display table decides from these readings alone.
#pragma once

#include <d3d9.h>
#include <string>
#include <vector>
#include <windows.h>

// One display format on one adapter: whether the hardware device runs in it, and the
// depth-stencil formats it accepts beside it.
struct FormatReading
{
    D3DFORMAT format = D3DFMT_UNKNOWN;
    bool hardware = false;
    std::vector<D3DFORMAT> depthStencil;
};

struct AdapterReading
{
    D3DADAPTER_IDENTIFIER9 identifier = {};
    D3DDISPLAYMODE desktop = {};
    // As the adapter lists them: the R5G6B5 modes, then the X8R8G8B8 modes.
    std::vector<D3DDISPLAYMODE> modes;
    D3DCAPS9 caps = {};
    // The desktop's format and every format of a listed mode.
    std::vector<FormatReading> formats;

    // Null when the format was not read.
    const FormatReading* Format(D3DFORMAT format) const;
};

// One display device as EnumDisplayDevices lists it, with its first monitor and its current
// settings.
struct DisplayDeviceReading
{
    DISPLAY_DEVICEA device = {};
    std::string monitorDescription;
    DEVMODEA settings = {};
};

// Every adapter of the Direct3D object, in ordinal order.
std::vector<AdapterReading> ListAdapters(IDirect3D9* d3d);
// Every display device of the system, in the system's order.
std::vector<DisplayDeviceReading> ListDisplayDevices();
