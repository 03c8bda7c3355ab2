// VideoMemoryStatistics: the process-wide byte counts of what the renderer placed in video
// memory, for the statistics, and the render-target creation that counts itself.
#pragma once

#include <d3d9.h>
#include <cstdint>

class VideoMemoryStatistics
{
public:
    // Byte counts for the statistics; only the pooled buffers ever subtract.
    struct VideoMemory
    {
        uint32_t total = 0;
        uint32_t vertexBuffers = 0;
        uint32_t indexBuffers = 0;
        uint32_t createdTextures = 0; // render targets and textures made empty
        uint32_t loadedTextures = 0;  // textures made from image files
    };

    static VideoMemoryStatistics* Instance();

    VideoMemory& GetVideoMemory() { return m_VideoMemory; }
    void AddCreatedTextureMemory(uint32_t bytes);
    void AddLoadedTextureMemory(uint32_t bytes);

    // A one-level default-pool render-target texture, counted as a created texture.
    HRESULT CreateTexture(IDirect3DDevice9* device, UINT width, UINT height, D3DFORMAT format,
                          IDirect3DTexture9** texture);

private:
    VideoMemoryStatistics() = default;
    VideoMemoryStatistics(const VideoMemoryStatistics&) = delete;
    VideoMemoryStatistics& operator=(const VideoMemoryStatistics&) = delete;

    VideoMemory m_VideoMemory;
};
