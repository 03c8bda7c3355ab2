// A Direct3D 9 object that answers from a table of adapters the test writes: their modes, the
// formats the HAL device accepts, the depth-stencil formats and the monitor of each.
#pragma once

#include <d3d9.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// Keeps all device state in plain data, so code that enumerates adapters can run without graphics
// hardware. A test fills the public adapter list, and each query reads that list again when
// called, so changes show up in the next answer. An adapter's number is its position in the list.
// Per-adapter queries check that number before indexing, and mode queries go through one filter by
// format. Creating a device is refused, so only the enumeration side can be exercised.
struct FakeMode
{
    UINT width;
    UINT height;
    UINT refreshRate;
    D3DFORMAT format;
};

struct FakeAdapter
{
    std::string description = "Fake Adapter";
    // Reported as it stands and not looked up in modes: with modes left empty, the mode count is 0
    // but the adapter still has a 1280 x 1024 desktop.
    D3DDISPLAYMODE desktop = {1280, 1024, 60, D3DFMT_X8R8G8B8};
    std::vector<FakeMode> modes;
    // Display formats CheckDeviceType refuses.
    std::vector<D3DFORMAT> refusedFormats;
    // Depth-stencil formats CheckDeviceFormat accepts, and those CheckDepthStencilMatch accepts.
    std::vector<D3DFORMAT> depthFormats = {D3DFMT_D24S8};
    // Kept apart from depthFormats so that a test can let a format pass CheckDeviceFormat and
    // still fail the match, for instance by emptying only this list.
    std::vector<D3DFORMAT> matchingDepthFormats = {D3DFMT_D24S8};
    DWORD devCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    DWORD pixelShaderVersion = D3DPS_VERSION(3, 0);
    HMONITOR monitor = nullptr;
};

// Lives on the test's stack: the references are counted but never free it.
class FakeDirect3D final : public IDirect3D9
{
public:
    std::vector<FakeAdapter> adapters;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_nReferences; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_nReferences; }
    HRESULT STDMETHODCALLTYPE RegisterSoftwareDevice(void*) override { return E_NOTIMPL; }
    UINT STDMETHODCALLTYPE GetAdapterCount() override { return static_cast<UINT>(adapters.size()); }
    HRESULT STDMETHODCALLTYPE GetAdapterIdentifier(UINT adapter, DWORD,
                                                   D3DADAPTER_IDENTIFIER9* identifier) override
    {
        if (!Has(adapter))
            return D3DERR_INVALIDCALL;
        *identifier = {};
        // The structure was zeroed just before and the copy stops one byte short of the buffer, so
        // a longer description is cut but still ends in a null.
        strncpy(identifier->Description, adapters[adapter].description.c_str(),
                sizeof(identifier->Description) - 1);
        return S_OK;
    }
    UINT STDMETHODCALLTYPE GetAdapterModeCount(UINT adapter, D3DFORMAT format) override
    {
        return static_cast<UINT>(ModesOf(adapter, format).size());
    }
    HRESULT STDMETHODCALLTYPE EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index,
                                               D3DDISPLAYMODE* mode) override
    {
        // The index counts only modes of the requested format. With X8R8G8B8, R5G6B5 and X8R8G8B8
        // entries in the table, index 1 for X8R8G8B8 is the third entry. An unknown adapter gives
        // an empty list, so index 0 already fails.
        const std::vector<FakeMode> modes = ModesOf(adapter, format);
        if (index >= modes.size())
            return D3DERR_INVALIDCALL;
        const FakeMode& m = modes[index];
        *mode = {m.width, m.height, m.refreshRate, m.format};
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override
    {
        if (!Has(adapter))
            return D3DERR_INVALIDCALL;
        *mode = adapters[adapter].desktop;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display,
                                              D3DFORMAT backBuffer, WINBOOL windowed) override
    {
        // Only full-screen HAL queries with equal formats pass: an X8R8G8B8 display with an
        // A8R8G8B8 back buffer is refused. The display format need not appear among the adapter's
        // modes.
        if (!Has(adapter) || type != D3DDEVTYPE_HAL || display != backBuffer || windowed)
            return D3DERR_NOTAVAILABLE;
        return Holds(adapters[adapter].refusedFormats, display) ? D3DERR_NOTAVAILABLE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE CheckDeviceFormat(UINT adapter, D3DDEVTYPE, D3DFORMAT, DWORD usage,
                                                D3DRESOURCETYPE resourceType,
                                                D3DFORMAT format) override
    {
        // Answers only for depth-stencil surfaces; the device type and display format are ignored.
        if (!Has(adapter) || usage != D3DUSAGE_DEPTHSTENCIL || resourceType != D3DRTYPE_SURFACE)
            return D3DERR_NOTAVAILABLE;
        return Holds(adapters[adapter].depthFormats, format) ? S_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT STDMETHODCALLTYPE CheckDeviceMultiSampleType(UINT, D3DDEVTYPE, D3DFORMAT, WINBOOL,
                                                         D3DMULTISAMPLE_TYPE, DWORD*) override
    {
        return D3DERR_NOTAVAILABLE;
    }
    HRESULT STDMETHODCALLTYPE CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE,
                                                     D3DFORMAT adapterFormat,
                                                     D3DFORMAT renderTarget,
                                                     D3DFORMAT depthStencil) override
    {
        if (!Has(adapter) || adapterFormat != renderTarget)
            return D3DERR_NOTAVAILABLE;
        return Holds(adapters[adapter].matchingDepthFormats, depthStencil) ? S_OK
                                                                           : D3DERR_NOTAVAILABLE;
    }
    HRESULT STDMETHODCALLTYPE CheckDeviceFormatConversion(UINT, D3DDEVTYPE, D3DFORMAT,
                                                          D3DFORMAT) override
    {
        return D3DERR_NOTAVAILABLE;
    }
    HRESULT STDMETHODCALLTYPE GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override
    {
        // Capabilities not set below stay zero, so a caller testing any other field sees it as
        // unsupported.
        if (!Has(adapter) || type != D3DDEVTYPE_HAL)
            return D3DERR_INVALIDCALL;
        *caps = {};
        caps->AdapterOrdinal = adapter;
        caps->DeviceType = type;
        caps->DevCaps = adapters[adapter].devCaps;
        caps->PixelShaderVersion = adapters[adapter].pixelShaderVersion;
        // Each adapter is its own group of one, not a further head of a multi-head card.
        caps->NumberOfAdaptersInGroup = 1;
        return S_OK;
    }
    HMONITOR STDMETHODCALLTYPE GetAdapterMonitor(UINT adapter) override
    {
        // A null result can mean an unknown adapter or one whose monitor the test left unset.
        return Has(adapter) ? adapters[adapter].monitor : nullptr;
    }
    HRESULT STDMETHODCALLTYPE CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*,
                                           IDirect3DDevice9** device) override
    {
        *device = nullptr;
        return D3DERR_NOTAVAILABLE;
    }

private:
    // With an empty table even adapter 0, the default one, is rejected.
    bool Has(UINT adapter) const { return adapter < adapters.size(); }
    static bool Holds(const std::vector<D3DFORMAT>& formats, D3DFORMAT format)
    {
        return std::find(formats.begin(), formats.end(), format) != formats.end();
    }
    std::vector<FakeMode> ModesOf(UINT adapter, D3DFORMAT format) const
    {
        std::vector<FakeMode> modes;
        if (Has(adapter))
        {
            for (const FakeMode& mode : adapters[adapter].modes)
            {
                if (mode.format == format)
                    modes.push_back(mode);
            }
        }
        return modes;
    }

    // Starts at one, the reference a creator would hold, so a single Release returns 0.
    ULONG m_nReferences = 1;
};
