// CManagedTexture: a render-target texture in the default pool, shared by reference count, made
// on first use, dropped before a device reset and made again on the next use.
#pragma once

#include "Graphics/DeviceObject.h"
#include "Utils/RefCounter.h"

#include <d3d9.h>

class CManagedTexture : public CDeviceObject, public RefCounter
{
public:
    CManagedTexture(UINT width, UINT height, D3DFORMAT format);
    ~CManagedTexture() override;
    CManagedTexture(const CManagedTexture&) = delete;
    CManagedTexture& operator=(const CManagedTexture&) = delete;

    // Makes the texture when there is none; null while that fails (the next call tries again).
    // No reference is taken for the caller, and the texture is a new one after every reset.
    IDirect3DTexture9* GetTexture();
    void ReleaseDeviceResources() override;

    bool HasTexture() const { return texture != nullptr; }
    UINT GetWidth() const { return width; }
    UINT GetHeight() const { return height; }
    D3DFORMAT GetFormat() const { return format; }

private:
    IDirect3DTexture9* texture = nullptr;
    UINT width;
    UINT height;
    UINT levels = 1;
    D3DFORMAT format;
    DWORD usage = D3DUSAGE_RENDERTARGET;
    D3DPOOL pool = D3DPOOL_DEFAULT;
};
