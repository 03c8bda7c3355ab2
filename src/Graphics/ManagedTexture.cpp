// CManagedTexture: the render target made on demand through the state cache's device.
#include "Graphics/ManagedTexture.h"

#include "Graphics/DeviceStateCache.h"

// Holds only the size and format until GetTexture first needs the texture, then keeps that one
// until ReleaseDeviceResources drops it, which the destructor also calls.
CManagedTexture::CManagedTexture(UINT width, UINT height, D3DFORMAT format)
    : width(width), height(height), format(format)
{
}

CManagedTexture::~CManagedTexture()
{
    ReleaseDeviceResources();
}

IDirect3DTexture9* CManagedTexture::GetTexture()
{
    if (texture)
        return texture;
    IDirect3DDevice9* device = DeviceStateCache::Instance()->GetDevice();
    if (!device)
        return nullptr;
    IDirect3DTexture9* made = nullptr;
    if (FAILED(device->CreateTexture(width, height, levels, usage, format, pool, &made, nullptr)))
        return nullptr;
    texture = made;
    return texture;
}

void CManagedTexture::ReleaseDeviceResources()
{
    if (!texture)
        return;
    texture->Release();
    // Clearing the pointer makes a second release harmless and lets the next GetTexture create a
    // new texture.
    texture = nullptr;
}
