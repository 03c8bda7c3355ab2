// The format look-ups that the display-mode selection logs with.
#include "Utils/FormatName.h"

#include "D3DApplication/d3dapp.h"
#include "Utils/Log.h"

namespace
{
// The order here is the order of the log lines. The array's size is deduced by
// LogSupportedFormats, so a new entry needs no count changed elsewhere.
const D3DFORMAT kTextureFormats[] = {
    D3DFMT_R8G8B8,   D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,   D3DFMT_X1R5G5B5,
    D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_R3G3B2,   D3DFMT_A8,       D3DFMT_A8R3G3B2,
    D3DFMT_X4R4G4B4, D3DFMT_A8P8,     D3DFMT_P8,       D3DFMT_L8,       D3DFMT_A8L8,
    D3DFMT_A4L4,     D3DFMT_V8U8,     D3DFMT_L6V5U5,   D3DFMT_X8L8V8U8, D3DFMT_Q8W8V8U8,
    D3DFMT_V16U16,   D3DFMT_UYVY,     D3DFMT_YUY2,     D3DFMT_DXT1,     D3DFMT_DXT2,
    D3DFMT_DXT3,     D3DFMT_DXT4,     D3DFMT_DXT5,
};

const D3DFORMAT kDepthFormats[] = {
    D3DFMT_D16_LOCKABLE, D3DFMT_D32,     D3DFMT_D15S1,         D3DFMT_D24S8,  D3DFMT_D16,
    D3DFMT_D24X8,        D3DFMT_D24X4S4, D3DFMT_D32F_LOCKABLE, D3DFMT_D24FS8,
};

// Logs the name of each format that the hardware device of adapter 0 accepts; returns how many.
template <size_t N>
UINT LogSupportedFormats(IDirect3D9* d3d, D3DFORMAT adapterFormat, DWORD usage,
                         D3DRESOURCETYPE type, const D3DFORMAT (&formats)[N])
{
    // Without a Direct3D object the answer is 0, the same as when the device accepts none of the
    // formats.
    if (!d3d)
        return 0;
    UINT supported = 0;
    for (D3DFORMAT format : formats)
    {
        // The device judges a format together with the adapter format and the usage, so one table
        // can give different counts for different arguments. A refused format is skipped without a
        // log line.
        if (FAILED(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, adapterFormat, usage, type, format)))
            continue;
        g_Log.Print("%s\n", FormatName(format));
        ++supported;
    }
    return supported;
}
} // namespace

UINT CD3DApplication::LogTextureFormats(DWORD usage, D3DFORMAT adapterFormat)
{
    return LogSupportedFormats(m_pD3D, adapterFormat, usage, D3DRTYPE_TEXTURE, kTextureFormats);
}

// Depth formats are asked for as surfaces with depth-stencil usage. Acceptance here does not say
// that a format fits a particular render target; Direct3D has CheckDepthStencilMatch for that.
UINT CD3DApplication::LogDepthFormats(D3DFORMAT adapterFormat)
{
    return LogSupportedFormats(m_pD3D, adapterFormat, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                               kDepthFormats);
}
