// The monitor's display device through DirectDraw's enumeration, and its adapter memory through
// WMI's video controllers.
#include "settings/Shared/AdapterRam.h"

#include <ddraw.h>
#include <oleauto.h>
#include <wbemidl.h>

namespace
{
// A function of a library that older systems may lack; null when it is missing.
template <typename Proc> Proc LibraryProc(HMODULE library, const char* name)
{
    // The step through void* avoids compiler warnings about casting between unlike function types;
    // Proc must match the real signature, as nothing checks it.
    return reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// Carries the wanted monitor into the DirectDraw callback and the driver name back out. driverName
// means something only once found is true.
struct DriverSearch
{
    HMONITOR monitor;
    char driverName[MAX_PATH];
    bool found;
};

// DirectDraw calls this once per display device. TRUE asks for the next one and FALSE ends the
// enumeration, so the first entry with the wanted monitor wins.
BOOL WINAPI FindMonitorDriver(GUID*, LPSTR, LPSTR driverName, LPVOID context, HMONITOR monitor)
{
    DriverSearch* search = static_cast<DriverSearch*>(context);
    if (monitor != search->monitor || !driverName)
        return TRUE;
    // The name belongs to the enumeration, so it is copied; lstrcpynA cuts at MAX_PATH and always
    // terminates the copy.
    lstrcpynA(search->driverName, driverName, MAX_PATH);
    search->found = true;
    return FALSE;
}

// Links the two APIs by name: DirectDraw's driver name, such as "\\.\DISPLAY1", is compared
// without case to the DeviceName of each adapter. deviceId must have room for
// kDisplayDeviceIdLength characters.
bool FindDisplayDeviceId(const char* driverName, WCHAR* deviceId)
{
    DISPLAY_DEVICEA device = {};
    device.cb = sizeof(device);
    // With a null device name the call lists adapters rather than monitors, and it returns 0 once
    // the index is past the last one.
    for (DWORD i = 0; EnumDisplayDevicesA(nullptr, i, &device, 0); ++i)
    {
        // Mirroring drivers and adapters outside the desktop are passed over even when their name
        // matches.
        const bool usable = !(device.StateFlags & DISPLAY_DEVICE_MIRRORING_DRIVER) &&
                            (device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP);
        if (usable && lstrcmpiA(device.DeviceName, driverName) == 0)
        {
            // Terminating at both ends leaves a valid text whatever the conversion does; if it
            // writes nothing, the id is empty and GetAdapterRamWmiForDevice turns it down.
            deviceId[0] = 0;
            MultiByteToWideChar(CP_ACP, 0, device.DeviceID, -1, deviceId, kDisplayDeviceIdLength);
            deviceId[kDisplayDeviceIdLength - 1] = 0;
            return true;
        }
        // The structure is cleared for the next round, and cb must be set again because the call
        // needs the size each time.
        device = {};
        device.cb = sizeof(device);
    }
    return false;
}

void SetWmiProxyBlanket(IUnknown* services)
{
    typedef HRESULT(WINAPI * CoSetProxyBlanketProc)(IUnknown*, DWORD, DWORD, OLECHAR*, DWORD, DWORD,
                                                    RPC_AUTH_IDENTITY_HANDLE, DWORD);
    auto setBlanket =
        LibraryProc<CoSetProxyBlanketProc>(GetModuleHandleA("ole32.dll"), "CoSetProxyBlanket");
    // A local WMI connection still answers without the blanket, so its failure is not fatal.
    if (setBlanket)
        setBlanket(services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                   RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
}

// False means "try the next controller": either the id does not match or the memory size is not a
// 32-bit integer. bytes is written only on true.
bool ReadAdapterRam(IWbemClassObject* controller, const WCHAR* deviceId, INT* bytes)
{
    VARIANT value;
    VariantInit(&value);
    // A substring test is used because WMI's id goes on with an instance part after the hardware
    // id that deviceId holds.
    bool matches = SUCCEEDED(controller->Get(L"PNPDeviceID", 0, &value, nullptr, nullptr)) &&
                   value.vt == VT_BSTR && value.bstrVal && wcsstr(value.bstrVal, deviceId);
    // Frees the id's BSTR and empties the variant, so that the second Get can use it again.
    VariantClear(&value);
    if (!matches)
        return false;
    if (FAILED(controller->Get(L"AdapterRAM", 0, &value, nullptr, nullptr)))
        return false;
    const bool known = value.vt == VT_I4 || value.vt == VT_UI4;
    // lVal shares its 32 bits with the unsigned member, so both types can be read through it; 3
    // GB, 0xC0000000, comes out as -1073741824 until QueryAdapterRam casts it back.
    if (known)
        *bytes = value.lVal;
    VariantClear(&value);
    return known;
}

HRESULT FindAdapterRam(IWbemServices* services, const WCHAR* deviceId, INT* bytes)
{
    IEnumWbemClassObject* controllers = nullptr;
    BSTR className = SysAllocString(L"Win32_VideoController");
    HRESULT hr = className ? services->CreateInstanceEnum(className, 0, nullptr, &controllers)
                           : E_OUTOFMEMORY;
    // Runs on success and failure alike; SysFreeString accepts the null of a failed allocation.
    SysFreeString(className);
    if (FAILED(hr))
        return E_FAIL;
    controllers->Reset();
    IWbemClassObject* objects[10] = {};
    ULONG returned = 0;
    // Waits at most 5 seconds. Fewer than 10 controllers is the normal case, so the count in
    // returned decides how many entries are used, not the result code.
    controllers->Next(5000, 10, objects, &returned);
    hr = E_FAIL;
    for (ULONG i = 0; i < returned && i < 10; ++i)
    {
        // Once a match has set hr to S_OK no further controller is read, but the loop runs on
        // because each returned object must be released.
        if (hr == E_FAIL && ReadAdapterRam(objects[i], deviceId, bytes))
            hr = S_OK;
        objects[i]->Release();
    }
    controllers->Release();
    return hr;
}
} // namespace

IWbemServices* ConnectToWmi(const WCHAR* space)
{
    IWbemLocator* locator = nullptr;
    if (FAILED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                reinterpret_cast<void**>(&locator))))
        return nullptr;
    IWbemServices* services = nullptr;
    BSTR spaceText = SysAllocString(space);
    HRESULT hr = spaceText ? locator->ConnectServer(spaceText, nullptr, nullptr, nullptr, 0,
                                                    nullptr, nullptr, &services)
                           : E_OUTOFMEMORY;
    SysFreeString(spaceText);
    // The services pointer holds its own reference, so the locator is not needed after the
    // connection attempt, whether it worked or not.
    locator->Release();
    if (FAILED(hr))
        return nullptr;
    SetWmiProxyBlanket(services);
    return services;
}

HRESULT GetDisplayDeviceId(HMONITOR monitor, WCHAR* deviceId)
{
    HMODULE ddraw = LoadLibraryA("ddraw.dll");
    if (!ddraw)
        return E_FAIL;
    auto enumerate = LibraryProc<LPDIRECTDRAWENUMERATEEXA>(ddraw, "DirectDrawEnumerateExA");
    // The search starts with found false, so a missing DirectDrawEnumerateExA ends in E_FAIL just
    // as an unmatched monitor does.
    DriverSearch search = {monitor, {}, false};
    if (enumerate)
        enumerate(FindMonitorDriver, &search, DDENUM_ATTACHEDSECONDARYDEVICES);
    // The enumeration's callback is done with, so the library is not kept on either path.
    const bool found = search.found && FindDisplayDeviceId(search.driverName, deviceId);
    FreeLibrary(ddraw);
    return found ? S_OK : E_FAIL;
}

HRESULT GetAdapterRamWmiForDevice(const WCHAR* deviceId, INT* bytes)
{
    // An empty id would match every controller, and another adapter's memory with it.
    if (!bytes || !deviceId || !deviceId[0])
        return E_FAIL;
    const HRESULT initialized = CoInitialize(nullptr);
    HRESULT hr = E_FAIL;
    if (IWbemServices* services = ConnectToWmi(L"\\\\.\\root\\cimv2"))
    {
        hr = FindAdapterRam(services, deviceId, bytes);
        // The WMI pointer must be released before CoUninitialize closes COM on this thread.
        services->Release();
    }
    // S_FALSE, for COM already initialised, counts as success and needs its matching uninitialise.
    // A failure, as when the thread uses another threading model, must not be balanced, yet the
    // query can still run on the existing COM.
    if (SUCCEEDED(initialized))
        CoUninitialize();
    return hr;
}

HRESULT GetAdapterRamWmi(HMONITOR monitor, INT* bytes)
{
    WCHAR deviceId[kDisplayDeviceIdLength] = {};
    if (FAILED(GetDisplayDeviceId(monitor, deviceId)))
        return E_FAIL;
    return GetAdapterRamWmiForDevice(deviceId, bytes);
}

HRESULT QueryAdapterRam(HMONITOR monitor, UINT* bytes)
{
    if (!bytes)
        return E_FAIL;
    *bytes = 0;
    INT ram = 0;
    if (FAILED(GetAdapterRamWmi(monitor, &ram)))
        return E_FAIL;
    // AdapterRAM is an unsigned 32-bit count that WMI hands over in a signed variant.
    *bytes = static_cast<UINT>(ram);
    return S_OK;
}
