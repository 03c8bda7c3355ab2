// The adapter memory behind a monitor, as WMI's Win32_VideoController reports it, with the
// display-device lookup and the WMI connection it goes through; the renderer and the settings
// program both ask it.
#pragma once

#include <windows.h>

struct IWbemServices;

const int kDisplayDeviceIdLength = 512;

// The PnP device id ("PCI\VEN_...") of the display device driving the monitor, into a buffer of
// kDisplayDeviceIdLength characters; E_FAIL when DirectDraw or the display device is not found.
HRESULT GetDisplayDeviceId(HMONITOR monitor, WCHAR* deviceId);

// The same query for a known PnP device id: the AdapterRAM of the first of up to 10 video
// controllers whose PNPDeviceID contains deviceId.
HRESULT GetAdapterRamWmiForDevice(const WCHAR* deviceId, INT* bytes);

// The adapter memory that WMI's Win32_VideoController reports for the adapter driving the
// monitor; bytes is written only on success (S_OK), E_FAIL otherwise.
HRESULT GetAdapterRamWmi(HMONITOR monitor, INT* bytes);

// The same answer as unsigned bytes, 0 with E_FAIL when no controller matches or WMI fails.
// COM is initialised and uninitialised around the query.
HRESULT QueryAdapterRam(HMONITOR monitor, UINT* bytes);

// A connection to the local WMI namespace (such as L"\\\\.\\root\\cimv2") with the proxy
// blanket set; null when it cannot be made. COM must be initialised; the caller releases it.
IWbemServices* ConnectToWmi(const WCHAR* space);
