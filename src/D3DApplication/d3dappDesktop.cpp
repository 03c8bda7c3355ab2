// CD3DApplication: the wallpaper without composition -- the frame drawn into a texture, read
// back and written into the DirectDraw overlay that shows where the desktop has the key colour.
#include "D3DApplication/d3dapp.h"

#include "D3DApplication/DesktopWallpaper.h"

HRESULT CD3DApplication::InitRenderToDesktop()
{
    return E_NOTIMPL;
}

HRESULT CD3DApplication::RenderToDesktop()
{
    return E_NOTIMPL;
}
