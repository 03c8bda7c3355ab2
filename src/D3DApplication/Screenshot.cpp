// The screenshot routine: front buffer into a scratch surface, then a JPEG file through D3DX.
#include "D3DApplication/Screenshot.h"

#include <cstdio>
#include <d3dx9.h>
#include <shlobj.h>
#include <stdexcept>

namespace
{
// Copies the front buffer of a Direct3D 9 device into a scratch surface and writes it to disk as a
// JPEG. Screenshot drives the work: it settles the file name, reads the adapter's display mode to
// size the surface, then copies and saves, throwing at the first of its checked steps that fails.
// The helpers supply the search for a free name, the target folder, the mode and the release of
// the surface.
bool FileExists(const std::string& path)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    return true;
}

std::string PicturesFolder()
{
    char folder[MAX_PATH] = {};
    // FALSE asks Windows not to create the folder when it is missing, so the call fails and the
    // drive root is used.
    if (!SHGetSpecialFolderPathA(nullptr, folder, CSIDL_MYPICTURES, FALSE))
        return "C:\\";
    return std::string(folder) + "\\";
}

D3DDISPLAYMODE AdapterMode(IDirect3DDevice9* device, UINT adapter)
{
    D3DDISPLAYMODE mode = {};
    IDirect3D9* d3d = nullptr;
    if (SUCCEEDED(device->GetDirect3D(&d3d)) && d3d)
    {
        d3d->GetAdapterDisplayMode(adapter, &mode);
        // GetDirect3D adds a reference to the interface it hands out, so this one has to be given
        // back.
        d3d->Release();
    }
    return mode;
}

// Releases the surface on every way out of Screenshot, the exceptions included.
class SurfaceHolder
{
public:
    ~SurfaceHolder()
    {
        if (m_pSurface)
            m_pSurface->Release();
    }
    IDirect3DSurface9** Address() { return &m_pSurface; }
    IDirect3DSurface9* Get() const { return m_pSurface; }

private:
    IDirect3DSurface9* m_pSurface = nullptr;
};
} // namespace

std::string MakeScreenshotFileName(const std::string& prefix)
{
    const std::string folder = PicturesFolder();
    std::string name;
    for (int i = 1; i <= 999; ++i)
    {
        char number[32];
        // The number is padded to two digits only: 7 gives "07", 123 gives "123".
        snprintf(number, sizeof(number), " Screenshot %02i.jpg", i);
        name = folder + prefix + number;
        if (!FileExists(name))
            break;
    }
    return name;
}

void Screenshot(UINT adapter, bool multiHead, IDirect3DDevice9* device, const std::string& prefix,
                const char* fileName)
{
    if (!device)
        throw std::invalid_argument("Function \"Screenshot\": LPDIRECT3DDEVICE9 lpDevice is NULL.");
    const std::string file = fileName ? std::string(fileName) : MakeScreenshotFileName(prefix);
    const D3DDISPLAYMODE mode = AdapterMode(device, adapter);
    SurfaceHolder surface;
    // GetFrontBufferData accepts only an A8R8G8B8 surface outside video memory and copies the
    // whole screen, even for a windowed device, so the size comes from the display mode and not
    // from the back buffer.
    if (FAILED(device->CreateOffscreenPlainSurface(mode.Width, mode.Height, D3DFMT_A8R8G8B8,
                                                   D3DPOOL_SCRATCH, surface.Address(), nullptr)))
        throw std::runtime_error(
            "Function \"Screenshot\": IDirect3DDevice8::CreateOffscreenPlainSurface failed.");
    if (FAILED(device->GetFrontBufferData(multiHead ? adapter : 0, surface.Get())))
        throw std::runtime_error(
            "Function \"Screenshot\": IDirect3DDevice8::GetFrontBuffer failed.");
    if (FAILED(D3DXSaveSurfaceToFileA(file.c_str(), D3DXIFF_JPG, surface.Get(), nullptr, nullptr)))
        throw std::runtime_error("Function \"Screenshot\": The file \"" + file +
                                 "\" could not be created.");
}
