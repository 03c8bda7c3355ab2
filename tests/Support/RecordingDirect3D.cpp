// RecordingDirect3D: identity, lifetime and device creation; the queries go straight through.
#include "Support/RecordingDirect3D.h"

#include "Support/RecordingDevice.h"

// Answers for the wrapper's own two interfaces with the wrapper itself and leaves every other one
// to the real object.
HRESULT STDMETHODCALLTYPE RecordingDirect3D::QueryInterface(REFIID riid, void** object)
{
    // This check comes first because the branch below writes through the pointer.
    if (!object)
        return E_POINTER;
    // IUnknown has to give the same pointer as IDirect3D9, since COM compares objects by their
    // IUnknown.
    if (IsEqualGUID(riid, __uuidof(IUnknown)) || IsEqualGUID(riid, __uuidof(IDirect3D9)))
    {
        *object = this;
        // The caller gets a reference of its own and owes one Release for it.
        AddRef();
        return S_OK;
    }
    // A pointer obtained this way comes from the real object, and its reference is not part of
    // m_nReferences.
    return m_pDirect3D->QueryInterface(riid, object);
}

// Counts references to the wrapper alone; the real object's count stays untouched. The interlocked
// step keeps the count right when several threads share the object.
ULONG STDMETHODCALLTYPE RecordingDirect3D::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_nReferences));
}

// The last Release gives up the real object and then destroys the wrapper, so the pointer must not
// be used after a result of 0.
ULONG STDMETHODCALLTYPE RecordingDirect3D::Release()
{
    // The new count is kept in a local because the members are gone once the object is deleted.
    const LONG left = InterlockedDecrement(&m_nReferences);
    if (left == 0)
    {
        // The wrapper holds a single reference to the real object however many callers share the
        // wrapper, so it is released once, and before delete while the member can still be read.
        m_pDirect3D->Release();
        delete this;
    }
    return static_cast<ULONG>(left);
}

// Creates the device on the real object and wraps it, so that the caller's device calls pass
// through a RecordingDevice. This is the one creation call whose result is changed on the way out.
HRESULT STDMETHODCALLTYPE RecordingDirect3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus,
                                                          DWORD behavior,
                                                          D3DPRESENT_PARAMETERS* parameters,
                                                          IDirect3DDevice9** device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    // Starting from null means that a failed call which writes nothing gives the caller a null
    // device. On success the new wrapper is given this pointer along with the reference
    // CreateDevice returned, so there is no Release here.
    IDirect3DDevice9* real = nullptr;
    // The caller's own parameters are passed on, not a copy, so values that Direct3D fills in
    // reach the caller.
    const HRESULT hr = m_pDirect3D->CreateDevice(adapter, type, focus, behavior, parameters, &real);
    *device = SUCCEEDED(hr) && real ? new RecordingDevice(real) : real;
    // The real result is returned unchanged, so success codes other than D3D_OK and failure codes
    // both survive.
    return hr;
}

HRESULT STDMETHODCALLTYPE RecordingDirect3D::RegisterSoftwareDevice(void* pInitializeFunction)
{
    return m_pDirect3D->RegisterSoftwareDevice(pInitializeFunction);
}

// Adapter numbers are not remapped: an index below this count means the same adapter in every
// other query here.
UINT STDMETHODCALLTYPE RecordingDirect3D::GetAdapterCount()
{
    return m_pDirect3D->GetAdapterCount();
}

HRESULT STDMETHODCALLTYPE RecordingDirect3D::GetAdapterIdentifier(
    UINT Adapter, DWORD Flags, D3DADAPTER_IDENTIFIER9* pIdentifier)
{
    return m_pDirect3D->GetAdapterIdentifier(Adapter, Flags, pIdentifier);
}

UINT STDMETHODCALLTYPE RecordingDirect3D::GetAdapterModeCount(UINT Adapter, D3DFORMAT Format)
{
    return m_pDirect3D->GetAdapterModeCount(Adapter, Format);
}

// Mode counts from 0 within one format, so it must stay below what GetAdapterModeCount gives for
// the same adapter and format.
HRESULT STDMETHODCALLTYPE RecordingDirect3D::EnumAdapterModes(UINT Adapter, D3DFORMAT Format,
                                                              UINT Mode, D3DDISPLAYMODE* pMode)
{
    return m_pDirect3D->EnumAdapterModes(Adapter, Format, Mode, pMode);
}

HRESULT STDMETHODCALLTYPE RecordingDirect3D::GetAdapterDisplayMode(UINT Adapter,
                                                                   D3DDISPLAYMODE* pMode)
{
    return m_pDirect3D->GetAdapterDisplayMode(Adapter, pMode);
}

HRESULT STDMETHODCALLTYPE RecordingDirect3D::CheckDeviceType(UINT iAdapter, D3DDEVTYPE DevType,
                                                             D3DFORMAT DisplayFormat,
                                                             D3DFORMAT BackBufferFormat,
                                                             WINBOOL bWindowed)
{
    return m_pDirect3D->CheckDeviceType(iAdapter, DevType, DisplayFormat, BackBufferFormat,
                                        bWindowed);
}

HRESULT STDMETHODCALLTYPE RecordingDirect3D::CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType,
                                                               D3DFORMAT AdapterFormat, DWORD Usage,
                                                               D3DRESOURCETYPE RType,
                                                               D3DFORMAT CheckFormat)
{
    return m_pDirect3D->CheckDeviceFormat(Adapter, DeviceType, AdapterFormat, Usage, RType,
                                          CheckFormat);
}

// The quality count is written by the real object straight into the caller's variable.
HRESULT STDMETHODCALLTYPE RecordingDirect3D::CheckDeviceMultiSampleType(
    UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT SurfaceFormat, WINBOOL Windowed,
    D3DMULTISAMPLE_TYPE MultiSampleType, DWORD* pQualityLevels)
{
    return m_pDirect3D->CheckDeviceMultiSampleType(Adapter, DeviceType, SurfaceFormat, Windowed,
                                                   MultiSampleType, pQualityLevels);
}

HRESULT STDMETHODCALLTYPE RecordingDirect3D::CheckDepthStencilMatch(UINT Adapter,
                                                                    D3DDEVTYPE DeviceType,
                                                                    D3DFORMAT AdapterFormat,
                                                                    D3DFORMAT RenderTargetFormat,
                                                                    D3DFORMAT DepthStencilFormat)
{
    return m_pDirect3D->CheckDepthStencilMatch(Adapter, DeviceType, AdapterFormat,
                                               RenderTargetFormat, DepthStencilFormat);
}

HRESULT STDMETHODCALLTYPE RecordingDirect3D::CheckDeviceFormatConversion(UINT Adapter,
                                                                         D3DDEVTYPE DeviceType,
                                                                         D3DFORMAT SourceFormat,
                                                                         D3DFORMAT TargetFormat)
{
    return m_pDirect3D->CheckDeviceFormatConversion(Adapter, DeviceType, SourceFormat,
                                                    TargetFormat);
}

// The capabilities are those of the real device; the wrapper neither adds nor hides any.
HRESULT STDMETHODCALLTYPE RecordingDirect3D::GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType,
                                                           D3DCAPS9* pCaps)
{
    return m_pDirect3D->GetDeviceCaps(Adapter, DeviceType, pCaps);
}

HMONITOR STDMETHODCALLTYPE RecordingDirect3D::GetAdapterMonitor(UINT Adapter)
{
    return m_pDirect3D->GetAdapterMonitor(Adapter);
}
