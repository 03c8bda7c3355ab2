// CRenderToTexture: an off-screen render target texture with an optional depth-stencil surface
// shared through a process-wide cache by size and format; a device object, so its default-pool
// resources are released before a device reset and made again after it.
#pragma once

#include "Graphics/DeviceObject.h"

#include <d3d9.h>
#include <d3dx9.h>

class CRenderToTexture : public CDeviceObject
{
public:
    CRenderToTexture();
    ~CRenderToTexture() override;
    CRenderToTexture(const CRenderToTexture&) = delete;
    CRenderToTexture& operator=(const CRenderToTexture&) = delete;

    // Width, height 0: the size of render target 0; format D3DFMT_UNKNOWN: its format.
    HRESULT Create(IDirect3DDevice9* device, bool wantDepth, UINT width = 0, UINT height = 0,
                   D3DFORMAT format = D3DFMT_UNKNOWN);
    // Makes the target current (saving render target 0, depth surface and viewport); paired
    // with EndRender, never nested.
    HRESULT BeginRender(bool clear);
    HRESULT EndRender();
    // No reference is taken for the caller; fetch it again after a device reset.
    IDirect3DTexture9* GetTexture();
    void SetClearColor(const D3DXCOLOR& colour) { m_ClearColor = colour; }

    HRESULT GetDepthBuffer(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface9** surface);
    HRESULT CreateRenderTarget();
    void ReleaseTargets();

    void ReleaseDeviceResources() override;
    void RestoreDeviceResources() override;

    bool IsCreated() const { return m_bCreated; }
    // A picture was rendered into the texture since it was last made.
    bool HasPicture() const { return m_bHasPicture; }
    UINT GetWidth() const { return m_nWidth; }
    UINT GetHeight() const { return m_nHeight; }
    D3DFORMAT GetFormat() const { return m_Format; }
    IDirect3DSurface9* GetDepthSurface() const { return m_pDepthSurface; }
    bool HasStencil() const { return m_bDepthHasStencil; }

    // 2 to the power of log2(size) rounded half up, with the logarithm in single precision.
    static UINT NearestPowerOfTwo(UINT size, bool* isPowerOfTwo = nullptr);

private:
    struct DepthRequest
    {
        UINT width = 0;
        UINT height = 0;
        D3DFORMAT format = D3DFMT_UNKNOWN;
    };

    HRESULT CreateDepthBuffer(D3DFORMAT requestedFormat);
    void ReleaseSaved();
    void PutBackSaved();
    HRESULT FailBegin(HRESULT hr, unsigned line);

    bool m_bCreated = false;
    bool m_bWantDepth = false;
    bool m_bDepthHasStencil = false;
    bool m_bCapsRead = false;
    bool m_bPow2Required = false;
    bool m_bHasPicture = false;
    UINT m_nWidth = 0;
    UINT m_nHeight = 0;
    D3DFORMAT m_Format = D3DFMT_UNKNOWN;
    D3DSURFACE_DESC m_BackBufferDesc = {};
    IDirect3DTexture9* m_pTexture = nullptr;
    IDirect3DSurface9* m_pSavedRenderTarget = nullptr;
    IDirect3DSurface9* m_pSavedDepthSurface = nullptr;
    IDirect3DSurface9* m_pDepthSurface = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
    DepthRequest m_CacheRequest;
    D3DVIEWPORT9 m_SavedViewport = {};
    D3DVIEWPORT9 m_Viewport = {};
    D3DXCOLOR m_ClearColor = D3DXCOLOR(0.0f, 0.0f, 0.0f, 1.0f);
};
