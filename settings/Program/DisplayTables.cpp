// Depth-stencil choice, mode order, monitor names and the video-memory query.
#include "settings/Program/DisplayTables.h"

#include "Utils/Utils.h"
#include "settings/Program/SettingsRegistry.h"
#include "settings/Shared/AdapterRam.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ddraw.h>
#include <oleauto.h>
#include <wbemidl.h>

namespace
{
// DirectDraw is loaded at run time, so its interface id is kept here instead of linking dxguid.
const GUID kIIDDirectDraw7 = {
    0x15e65ec0, 0x3b9c, 0x11d2, {0xb9, 0x2f, 0x00, 0x60, 0x97, 0x97, 0xea, 0x5b}};

// WmiMonitorID keeps the friendly name as UTF-16 code units; their low bytes make the text.
const unsigned kMaxFriendlyNameLength = 64;

// The conversion goes into a second variant, so the caller's value is left as it was and still has
// to be cleared by the caller. Whatever does not convert to a 32-bit integer counts as 0.
int VariantInt(VARIANT& value)
{
    VARIANT number;
    VariantInit(&number);
    const int result = SUCCEEDED(VariantChangeType(&number, &value, 0, VT_I4)) ? number.lVal : 0;
    VariantClear(&number);
    return result;
}

std::string VariantText(VARIANT& value)
{
    if (value.vt != VT_BSTR || !value.bstrVal)
        return std::string();
    // The ANSI code page matches the DeviceID text from the ANSI display API, so ids cut from both
    // can be compared byte for byte.
    return WideToMultiByte(value.bstrVal, CP_ACP);
}

// The types accepted here are at most 4 bytes wide; floating-point, text and 64-bit elements are
// refused.
bool IsIntegerType(VARTYPE type)
{
    switch (type)
    {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
        return true;
    default:
        return false;
    }
}

// The low bytes of the first length elements of an integer array, up to the first zero.
std::string LowBytesOfArray(const VARIANT& value, int length)
{
    // Only the array flag is taken off. An array passed by reference keeps its VT_BYREF bit and so
    // fails the type test, since parray would not be the member to read.
    const VARTYPE elementType = static_cast<VARTYPE>(value.vt & ~VT_ARRAY);
    if (!(value.vt & VT_ARRAY) || !IsIntegerType(elementType) || !value.parray || length <= 0)
        return std::string();
    SAFEARRAY* array = value.parray;
    LONG lower = 0, upper = -1;
    // SafeArrayGetElement writes a whole element into the LONGLONG below, so a larger element must
    // be refused before the loop.
    if (SafeArrayGetDim(array) != 1 || SafeArrayGetElemsize(array) > sizeof(LONGLONG) ||
        FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(array, 1, &upper)))
        return std::string();
    // Both bounds are inclusive: 0 to 12 makes 13 elements, and an empty array, whose upper bound
    // lies one below the lower, makes 0.
    const LONG available = upper - lower + 1;
    const LONG count = std::min<LONG>(std::min<LONG>(length, available), kMaxFriendlyNameLength);
    std::string name;
    for (LONG i = 0; i < count; ++i)
    {
        LONG index = lower + i;
        LONGLONG element = 0; // the low byte comes first whatever the element's size
        // A zero element ends the name early, so padding after the text is not copied even when
        // the reported length covers it.
        if (FAILED(SafeArrayGetElement(array, &index, &element)) || (element & 0xFF) == 0)
            break;
        name += static_cast<char>(element & 0xFF);
    }
    return name;
}

// The friendly name of one WmiMonitorID instance when its hardware id is the key.
bool ReadFriendlyName(IWbemClassObject* monitor, const std::string& key, std::string& name)
{
    // One variant serves three reads. It is cleared after each, as Get would otherwise overwrite a
    // string or array that nobody frees.
    VARIANT value;
    VariantInit(&value);
    if (FAILED(monitor->Get(L"InstanceName", 0, &value, nullptr, nullptr)))
        return false;
    // Both sides are reduced to the second part of their path, because the parts around it may
    // differ between WMI and the display API.
    const bool matches = ExtractHardwareId(VariantText(value)) == key;
    VariantClear(&value);
    if (!matches)
        return false;
    int length = 0;
    // A null length counts as 0, which makes LowBytesOfArray return an empty name.
    if (SUCCEEDED(monitor->Get(L"UserFriendlyNameLength", 0, &value, nullptr, nullptr)))
        length = value.vt == VT_NULL ? 0 : VariantInt(value);
    VariantClear(&value);
    name.clear();
    if (SUCCEEDED(monitor->Get(L"UserFriendlyName", 0, &value, nullptr, nullptr)))
        name = LowBytesOfArray(value, length);
    VariantClear(&value);
    // True means that the monitor matched, not that it has a name; the name may be empty here.
    return true;
}

std::string FindFriendlyName(IWbemServices* services, const std::string& key)
{
    IEnumWbemClassObject* monitors = nullptr;
    // WMI takes its strings as BSTR, which carry a length prefix, so plain wide literals will not
    // do. If one allocation fails the query is skipped, and SysFreeString accepts the null.
    BSTR language = SysAllocString(L"WQL");
    BSTR query = SysAllocString(L"SELECT * FROM WmiMonitorID");
    const HRESULT hr =
        language && query
            ? services->ExecQuery(language, query,
                                  WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                  &monitors)
            : E_OUTOFMEMORY;
    SysFreeString(language);
    SysFreeString(query);
    if (FAILED(hr) || !monitors)
        return std::string();
    std::string name;
    for (;;)
    {
        IWbemClassObject* monitor = nullptr;
        ULONG returned = 0;
        // Each call waits without limit for one object. The end of the list and an error both
        // leave the loop, and the name found up to then is kept.
        if (monitors->Next(WBEM_INFINITE, 1, &monitor, &returned) != WBEM_S_NO_ERROR ||
            returned == 0)
            break;
        // A later instance of the same monitor replaces the name of an earlier one.
        std::string found;
        // A matching instance with an empty name also replaces an earlier one, since only the
        // match is tested.
        if (ReadFriendlyName(monitor, key, found))
            name = found;
        monitor->Release();
    }
    monitors->Release();
    return name;
}

UINT DirectDrawVideoMemory()
{
    // A system without the library, or without the entry point looked up below, gives 0, which
    // GetVideoMemory returns as unknown.
    HMODULE ddraw = LoadLibraryA("DDRAW.DLL");
    if (!ddraw)
        return 0;
    typedef HRESULT(WINAPI * DirectDrawCreateExProc)(GUID*, LPVOID*, REFIID, IUnknown*);
    auto create = reinterpret_cast<DirectDrawCreateExProc>(
        reinterpret_cast<void*>(GetProcAddress(ddraw, "DirectDrawCreateEx")));
    IDirectDraw7* directDraw = nullptr;
    DWORD total = 0;
    if (create && SUCCEEDED(create(nullptr, reinterpret_cast<LPVOID*>(&directDraw), kIIDDirectDraw7,
                                   nullptr)))
    {
        DDSCAPS2 caps = {};
        caps.dwCaps = DDSCAPS_VIDEOMEMORY;
        DWORD available = 0;
        // A failed query may have left anything in total, so it is set back to the value for
        // unknown.
        if (FAILED(directDraw->GetAvailableVidMem(&caps, &total, &available)))
            total = 0;
        directDraw->Release();
    }
    // The library may go only after the interface is released, because the code of Release lives
    // in it.
    FreeLibrary(ddraw);
    // The total is returned, not the free part, so the result does not depend on what other
    // programs use at the moment.
    return total;
}
} // namespace

bool ChooseDepthStencilFormat(IDirect3D9* d3d, UINT adapter, D3DDEVTYPE deviceType,
                              D3DFORMAT adapterFormat, D3DFORMAT* depthStencilFormat)
{
    // The order is the preference: the first format to pass both checks below wins.
    static const D3DFORMAT kCandidates[] = {D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4,
                                            D3DFMT_D16};
    if (!d3d || !depthStencilFormat)
        return false;
    for (D3DFORMAT candidate : kCandidates)
    {
        if (FAILED(d3d->CheckDeviceFormat(adapter, deviceType, adapterFormat, D3DUSAGE_DEPTHSTENCIL,
                                          D3DRTYPE_SURFACE, candidate)))
            continue;
        // The first check only says that the format exists as a depth-stencil surface. This one
        // asks whether it works together with a render target, which is taken to have the
        // adapter's own format.
        if (FAILED(d3d->CheckDepthStencilMatch(adapter, deviceType, adapterFormat, adapterFormat,
                                               candidate)))
            continue;
        *depthStencilFormat = candidate;
        return true;
    }
    // Nothing has been written to the caller's variable in this case.
    return false;
}

int CompareDisplayModes(const void* a, const void* b)
{
    const ModeInfo& first = *static_cast<const ModeInfo*>(a);
    const ModeInfo& second = *static_cast<const ModeInfo*>(b);
    // The sizes are unsigned, so a subtraction could wrap; they are compared instead. A negative
    // answer sorts first: 1600x1200 comes before 1600x900, and both before 1280x1024.
    if (first.width != second.width)
        return first.width > second.width ? -1 : 1;
    if (first.height != second.height)
        return first.height > second.height ? -1 : 1;
    const int firstFormat = static_cast<int>(first.format);
    const int secondFormat = static_cast<int>(second.format);
    if (firstFormat != secondFormat)
        return firstFormat < secondFormat ? -1 : 1;
    // Modes equal in size and format count as the same here, whatever their behavior and depth
    // format.
    return 0;
}

std::string ExtractHardwareId(const std::string& path)
{
    const size_t first = path.find('\\');
    if (first == std::string::npos)
        return std::string();
    // In "MONITOR\ABC1234\{...}" the backslashes stand at 7 and 15, so 15 - 7 - 1 = 7 characters
    // are taken from position 8. Without a second backslash the rest of the text is the id.
    const size_t second = path.find('\\', first + 1);
    return path.substr(first + 1,
                       second == std::string::npos ? std::string::npos : second - first - 1);
}

std::string QueryMonitorNames(const DISPLAY_DEVICEA& monitorDevice)
{
    // DeviceID is a fixed array, so the length is bounded by its size in case no NUL ends it.
    const std::string deviceId(monitorDevice.DeviceID,
                               strnlen(monitorDevice.DeviceID, sizeof(monitorDevice.DeviceID)));
    const std::string key = ExtractHardwareId(deviceId);
    IWbemServices* services = ConnectToWmi(L"ROOT\\WMI");
    if (!services)
        return std::string();
    const std::string name = FindFriendlyName(services, key);
    services->Release();
    return name;
}

UINT AdapterOfStoredMonitor(const std::string& rawCurMonitor, UINT adapterCount)
{
    // Two characters are enough for the pointer below to stay inside the text; at exactly two it
    // points at the closing NUL and the number reads as 0.
    if (rawCurMonitor.size() < 2)
        return 0;
    // The number after the type prefix "2: ", read the way atoi reads it, without its overflow.
    const long number = std::strtol(rawCurMonitor.c_str() + 2, nullptr, 10);
    // Too large a number comes back from strtol as the largest long, fails this test and falls to
    // adapter 0 like any other number out of range. With two adapters "2: 1" gives 1 and "2: 5"
    // gives 0.
    if (number < 0 || static_cast<unsigned long>(number) >= adapterCount)
        return 0;
    return static_cast<UINT>(number);
}

UINT GetVideoMemory()
{
    if (IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION))
    {
        std::string stored;
        RegReadString(HKEY_LOCAL_MACHINE, kSettingsKey, "CurMonitor", stored, true);
        const UINT adapter = AdapterOfStoredMonitor(stored, d3d->GetAdapterCount());
        // The query's own result is not looked at: bytes still being 0 afterwards is the sign of
        // failure.
        UINT bytes = 0;
        QueryAdapterRam(d3d->GetAdapterMonitor(adapter), &bytes);
        d3d->Release();
        if (bytes != 0)
            return bytes;
    }
    // DirectDraw is asked without a device, so this figure belongs to the active display driver
    // and takes no account of the stored monitor.
    return DirectDrawVideoMemory();
}
