// RecordingDirect3D: a Direct3D 9 object that forwards every call to the real one and hands out
// its devices wrapped in a RecordingDevice.
#pragma once

#include <d3d9.h>

// Stands in for an IDirect3D9 wherever one is expected. It keeps its own reference count, apart
// from the real object's, and holds one reference to the real object until its own count reaches
// zero. Queries pass through unchanged, while CreateDevice swaps the new device for a wrapper,
// which is how recording gets between a program and its device. Create it with new and end it with
// Release.
class RecordingDirect3D final : public IDirect3D9
{
public:
    // Takes over the caller's reference to the object.
    explicit RecordingDirect3D(IDirect3D9* direct3D) : m_pDirect3D(direct3D) {}
    // A copy would share the one reference held in m_pDirect3D, and both objects would release it.
    RecordingDirect3D(const RecordingDirect3D&) = delete;
    RecordingDirect3D& operator=(const RecordingDirect3D&) = delete;

    // Gives back this wrapper for IUnknown and IDirect3D9, so asking again does not lead around
    // it.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    // Deletes the object when the count reaches zero.
    ULONG STDMETHODCALLTYPE Release() override;
    // From here to GetAdapterMonitor the methods keep no state and return the real object's
    // answer.
    HRESULT STDMETHODCALLTYPE RegisterSoftwareDevice(void* pInitializeFunction) override;
    UINT STDMETHODCALLTYPE GetAdapterCount() override;
    HRESULT STDMETHODCALLTYPE GetAdapterIdentifier(UINT Adapter, DWORD Flags,
                                                   D3DADAPTER_IDENTIFIER9* pIdentifier) override;
    UINT STDMETHODCALLTYPE GetAdapterModeCount(UINT Adapter, D3DFORMAT Format) override;
    HRESULT STDMETHODCALLTYPE EnumAdapterModes(UINT Adapter, D3DFORMAT Format, UINT Mode,
                                               D3DDISPLAYMODE* pMode) override;
    HRESULT STDMETHODCALLTYPE GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode) override;
    HRESULT STDMETHODCALLTYPE CheckDeviceType(UINT iAdapter, D3DDEVTYPE DevType,
                                              D3DFORMAT DisplayFormat, D3DFORMAT BackBufferFormat,
                                              WINBOOL bWindowed) override;
    HRESULT STDMETHODCALLTYPE CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType,
                                                D3DFORMAT AdapterFormat, DWORD Usage,
                                                D3DRESOURCETYPE RType,
                                                D3DFORMAT CheckFormat) override;
    HRESULT STDMETHODCALLTYPE CheckDeviceMultiSampleType(UINT Adapter, D3DDEVTYPE DeviceType,
                                                         D3DFORMAT SurfaceFormat, WINBOOL Windowed,
                                                         D3DMULTISAMPLE_TYPE MultiSampleType,
                                                         DWORD* pQualityLevels) override;
    HRESULT STDMETHODCALLTYPE CheckDepthStencilMatch(UINT Adapter, D3DDEVTYPE DeviceType,
                                                     D3DFORMAT AdapterFormat,
                                                     D3DFORMAT RenderTargetFormat,
                                                     D3DFORMAT DepthStencilFormat) override;
    HRESULT STDMETHODCALLTYPE CheckDeviceFormatConversion(UINT Adapter, D3DDEVTYPE DeviceType,
                                                          D3DFORMAT SourceFormat,
                                                          D3DFORMAT TargetFormat) override;
    HRESULT STDMETHODCALLTYPE GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType,
                                            D3DCAPS9* pCaps) override;
    HMONITOR STDMETHODCALLTYPE GetAdapterMonitor(UINT Adapter) override;
    // On failure the real object's error code comes back and no wrapper is made.
    HRESULT STDMETHODCALLTYPE CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow,
                                           DWORD BehaviorFlags,
                                           D3DPRESENT_PARAMETERS* pPresentationParameters,
                                           IDirect3DDevice9** ppReturnedDeviceInterface) override;

private:
    // Being private, it rules out stack objects and a delete from outside, leaving Release as the
    // way to end the object.
    ~RecordingDirect3D() = default;

    // Must not be null: the forwarding methods use it without a check.
    IDirect3D9* m_pDirect3D;
    // Starts at 1 for the creator, who therefore owes one Release without having called AddRef. It
    // is a LONG because the interlocked functions work on that type.
    LONG m_nReferences = 1;
};
