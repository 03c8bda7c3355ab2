// The video-memory counts and the counted render-target creation.
#include "Graphics/VideoMemoryStatistics.h"

#include "Graphics/DXUtil.h"

#include <d3dx9.h>

// Keeps one process-wide set of byte counts. Both Add methods raise the grand total together with
// one texture count, so the two grow in step, and CreateTexture feeds the created count by itself.
VideoMemoryStatistics* VideoMemoryStatistics::Instance()
{
    // Never destroyed: buffers let go during the process's static destruction still count.
    static VideoMemoryStatistics* s_pStatistics = new VideoMemoryStatistics();
    return s_pStatistics;
}

void VideoMemoryStatistics::AddCreatedTextureMemory(uint32_t bytes)
{
    m_VideoMemory.total += bytes;
    m_VideoMemory.createdTextures += bytes;
}

void VideoMemoryStatistics::AddLoadedTextureMemory(uint32_t bytes)
{
    m_VideoMemory.total += bytes;
    m_VideoMemory.loadedTextures += bytes;
}

HRESULT VideoMemoryStatistics::CreateTexture(IDirect3DDevice9* device, UINT width, UINT height,
                                             D3DFORMAT format, IDirect3DTexture9** texture)
{
    HRESULT hr = D3DXCreateTexture(device, width, height, 1, D3DUSAGE_RENDERTARGET, format,
                                   D3DPOOL_DEFAULT, texture);
    // Only a texture that really exists is measured. A failed creation leaves the counts alone,
    // and the caller gets the HRESULT either way.
    if (SUCCEEDED(hr) && *texture)
        AddCreatedTextureMemory(DXUtil::GetTextureMemorySize(*texture));
    return hr;
}
