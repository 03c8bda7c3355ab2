// CD3DApplication: the wallpaper without composition -- the frame drawn into a texture, read
// back and written into the DirectDraw overlay that shows where the desktop has the key colour.
#include "D3DApplication/d3dapp.h"

#include "D3DApplication/DesktopComposition.h"
#include "D3DApplication/DesktopRenderer.h"
#include "D3DApplication/DesktopWallpaper.h"
#include "Graphics/DXUtil.h"
#include "Graphics/DeviceStateCache.h"
#include "Utils/DXErrorName.h"
#include "Utils/Log.h"
#include "Utils/Utils.h"
#include "Utils/UIPrompt.h"

#include <d3dx9.h>
#include <string>

namespace
{
// Sets up the desktop output and carries each finished frame to it. With composition only a flag
// is set; without it InitRenderToDesktop makes the textures, the overlay and an optional pixel
// shader. TargetFrameTexture directs drawing into the frame texture. RenderToDesktop then runs the
// shader pass if there is one, reads the current render target back into system memory, hands the
// pixels to the overlay renderer and puts the frame texture back as target. The desktop takes the
// key colour on the second successful copy.
const char kOverlayShader[] = "Overlay.psh";

// Compiler message buffers need not end in a zero.
std::string TextOf(ID3DXBuffer* buffer)
{
    // The explicit size keeps the read inside the buffer, and going through c_str() cuts the text
    // at the first zero, if there is one.
    return std::string(static_cast<const char*>(buffer->GetBufferPointer()),
                       buffer->GetBufferSize())
        .c_str();
}

void LogBuffer(ID3DXBuffer* buffer)
{
    if (buffer)
        g_Log.Print("%s\n", TextOf(buffer).c_str());
}

} // namespace

HRESULT CD3DApplication::SetUpWallpaperOutput()
{
    // With composition the window itself is a child of the desktop's window, so neither overlay
    // nor read-back is needed.
    if (m_bCompositionMode)
    {
        m_bRenderToDesktop = true;
        return S_OK;
    }
    const HRESULT hr = InitRenderToDesktop();
    if (SUCCEEDED(hr))
        return S_OK;
    ShowPrompt(nullptr, "Failed to setup wallpaper", "Error", MB_ICONERROR);
    // The failure is reported twice: as a pending exit for the run and as the returned code for
    // the caller.
    SetPendingExit(0);
    return hr;
}

HRESULT CD3DApplication::InitRenderToDesktop()
{
    // The flag is raised first; the failure paths in CreateDesktopTextures and below take it back.
    m_bRenderToDesktop = true;
    const UINT width = m_d3dsdBackBuffer.Width;
    const UINT height = m_d3dsdBackBuffer.Height;
    HRESULT hr = CreateDesktopTextures(width, height);
    if (FAILED(hr))
        return hr;
    m_pDesktopWallpaper.reset(new DesktopWallpaper());
    if (DesktopComposition::IsOn())
        DesktopComposition::EnableComposition(DesktopComposition::kDisable);
    // The settings are saved before ApplyKeyColour can change the desktop, so they describe the
    // desktop as it was.
    m_pDesktopWallpaper->SaveDesktopSettings();
    hr = m_pDesktopWallpaper->InitOverlayRenderer(width, height);
    if (FAILED(hr))
    {
        m_bRenderToDesktop = false;
        g_Log.Print("Failed to initialize RenderToDesktop object: %s\n", DXErrorName(hr));
        return hr;
    }
    CreateOverlayShader();
    // With the shader, ConvertFrame has already run over the pixels by the time they are read
    // back, so the renderer is told not to convert them again. Without it the raw frame is copied
    // and the renderer keeps its default.
    if (m_pOverlayShader)
        m_pDesktopWallpaper->GetRenderer()->SetPreconverted(true);
    // The desktop's background and wallpaper change with the device objects; the key colour
    // follows the first copied frames.
    return S_OK;
}

HRESULT CD3DApplication::CreateDesktopTextures(UINT width, UINT height)
{
    m_pFrameTexture = new CManagedTexture(width, height, D3DFMT_X8R8G8B8);
    IDirect3DTexture9* readBack = nullptr;
    // GetRenderTargetData needs a system memory surface of the same size and format as the render
    // target. All three textures therefore share width, height and X8R8G8B8; changing one of them
    // alone makes the copy fail.
    const HRESULT hr = m_pd3dDevice->CreateTexture(width, height, 1, 0, D3DFMT_X8R8G8B8,
                                                   D3DPOOL_SYSTEMMEM, &readBack, nullptr);
    if (FAILED(hr))
    {
        m_bRenderToDesktop = false;
        g_Log.Print("Failed to create wallpaper lockable texture: %s\n", DXErrorName(hr));
        return hr;
    }
    m_pReadBackTexture.reset(readBack);
    m_pConvertedTexture = new CManagedTexture(width, height, D3DFMT_X8R8G8B8);
    return S_OK;
}

void CD3DApplication::CreateOverlayShader()
{
    // A file in the current directory comes before the shader the program carries.
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    HRESULT hr = D3DXAssembleShaderFromFileA(kOverlayShader, nullptr, nullptr, 0, &code, &errors);
    if (FAILED(hr))
    {
        // The second attempt writes to the same two pointers, so whatever the first one returned
        // has to be released before it.
        ReleaseComPtr(code);
        ReleaseComPtr(errors);
        hr = D3DXAssembleShaderFromResourceA(m_hInstance, kOverlayShader, nullptr, nullptr, 0,
                                             &code, &errors);
        if (FAILED(hr))
        {
            ReleaseComPtr(code);
            LogBuffer(errors);
        }
    }
    // A missing shader is no error for the caller: m_pOverlayShader stays as it was, and while it
    // is empty RenderToDesktop leaves out the conversion pass.
    if (!code)
    {
        g_Log.Print("Failed to assemble overlay shader.\n");
        LogBuffer(errors);
        ReleaseComPtr(errors);
        return;
    }
    ReleaseComPtr(errors);
    IDirect3DPixelShader9* shader = nullptr;
    if (FAILED(m_pd3dDevice->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()),
                                               &shader)))
        g_Log.Print("Failed to create pixel shader.\n");
    else
        m_pOverlayShader.reset(shader);
    // The shader object no longer needs the byte code, so the buffer goes whether or not the
    // creation succeeded.
    code->Release();
}

void CD3DApplication::TargetFrameTexture()
{
    if (!CopiesToDesktop())
        return;
    IDirect3DTexture9* texture = m_pFrameTexture ? m_pFrameTexture->GetTexture() : nullptr;
    IDirect3DSurface9* surface = nullptr;
    // A missing texture is turned into an error code so that every failure reaches the one exit at
    // the end.
    HRESULT hr = texture ? texture->GetSurfaceLevel(0, &surface) : E_OUTOFMEMORY;
    if (SUCCEEDED(hr))
        hr = m_pd3dDevice->SetRenderTarget(0, surface);
    // The device keeps its own reference to a bound target, so the local one can be dropped at
    // once.
    ReleaseComPtr(surface);
    IDirect3DSurface9* depth = nullptr;
    // The depth surface that is already bound is fetched and bound again for the new target.
    // GetDepthStencilSurface fails when none is bound, so this path needs a device with a depth
    // buffer.
    if (SUCCEEDED(hr))
        hr = m_pd3dDevice->GetDepthStencilSurface(&depth);
    if (SUCCEEDED(hr))
        hr = m_pd3dDevice->SetDepthStencilSurface(depth);
    ReleaseComPtr(depth);
    if (SUCCEEDED(hr))
        return;
    // The frames are presented to the hidden window from now on.
    m_bRenderToDesktop = false;
    g_Log.Print("Failed to set render target: %s\n", DXErrorName(hr));
}

HRESULT CD3DApplication::DesktopRenderError(HRESULT hr, const char* message)
{
    // Only the first failure is logged, since a lasting one would otherwise write a line for each
    // frame. The code is passed through unchanged, so callers can return the result directly.
    if (m_bRenderErrorLogged)
        return hr;
    m_bRenderErrorLogged = true;
    g_Log.Print("Wallpaper render error: %s.\n", message);
    return hr;
}

HRESULT CD3DApplication::RenderToDesktop()
{
    // A lost device is caught here, before any surface is touched.
    HRESULT hr = TestCooperativeLevel();
    if (FAILED(hr))
        return DesktopRenderError(hr, "failed to test cooperative level");
    if (!m_pDesktopWallpaper->IsActive())
        return DesktopRenderError(E_FAIL, "render to desktop is not initialized");
    IDirect3DSurface9* readBack = nullptr;
    hr = m_pReadBackTexture ? m_pReadBackTexture->GetSurfaceLevel(0, &readBack) : E_FAIL;
    if (FAILED(hr))
        return DesktopRenderError(hr, "failed to lock wallpaper lockable texture");

    // Decided once, so that ConvertFrame and RestoreFrameTarget run as a pair within the frame.
    const bool shaderPass = m_pConvertedTexture && m_pOverlayShader;
    // This method owns the depth reference: ConvertFrame fills it, RestoreFrameTarget binds it
    // again, and it is released at the end on success and failure alike.
    IDirect3DSurface9* depth = nullptr;
    if (shaderPass)
        hr = ConvertFrame(&depth);
    // The copy reads whichever target is bound: the converted texture after a shader pass, the
    // frame texture otherwise.
    if (SUCCEEDED(hr))
        hr = CopyFrameToOverlay(readBack);
    ReleaseComPtr(readBack);
    if (SUCCEEDED(hr))
        ApplyKeyColourOnSecondCopy();
    if (SUCCEEDED(hr) && shaderPass)
        hr = RestoreFrameTarget(depth);
    ReleaseComPtr(depth);
    return hr;
}

HRESULT CD3DApplication::ConvertFrame(IDirect3DSurface9** depth)
{
    IDirect3DTexture9* converted = m_pConvertedTexture->GetTexture();
    IDirect3DSurface9* target = nullptr;
    HRESULT hr = converted ? converted->GetSurfaceLevel(0, &target) : E_OUTOFMEMORY;
    if (FAILED(hr))
        return DesktopRenderError(hr, "filed to get overlay render target surface");
    // On success the caller receives a reference that it must release.
    hr = m_pd3dDevice->GetDepthStencilSurface(depth);
    if (FAILED(hr))
    {
        *depth = nullptr;
        target->Release();
        return DesktopRenderError(hr, "failed to get depth stencil surface");
    }
    hr = m_pd3dDevice->SetRenderTarget(0, target);
    // The frame's depth surface stays in use with the converted target; both have the size of the
    // back buffer.
    if (SUCCEEDED(hr))
        hr = m_pd3dDevice->SetDepthStencilSurface(*depth);
    target->Release();
    if (FAILED(hr))
        return DesktopRenderError(hr, "failed to set render target or set depth stencil surface");

    DeviceStateCache* cache = DeviceStateCache::Instance();
    // The states changed for the full-screen rectangle are put back by PopStates, so the next
    // frame finds the ones it expects.
    cache->PushStates();
    m_pd3dDevice->BeginScene();
    // Left set: every draw of the next frame sets its own shader.
    m_pd3dDevice->SetPixelShader(m_pOverlayShader.get());
    DXUtil::DrwaRect(m_pd3dDevice, m_d3dsdBackBuffer.Width, m_d3dsdBackBuffer.Height,
                     m_pFrameTexture->GetTexture());
    m_pd3dDevice->EndScene();
    cache->PopStates();
    return S_OK;
}

HRESULT CD3DApplication::CopyFrameToOverlay(IDirect3DSurface9* readBack)
{
    IDirect3DSurface9* target = nullptr;
    HRESULT hr = m_pd3dDevice->GetRenderTarget(0, &target);
    if (FAILED(hr))
        return DesktopRenderError(hr, "failed to get render target");
    // This copies from video memory to system memory and has to wait until the device has finished
    // drawing the frame.
    hr = m_pd3dDevice->GetRenderTargetData(target, readBack);
    target->Release();
    if (FAILED(hr))
        return DesktopRenderError(hr, "failed to get render target data");
    D3DLOCKED_RECT locked;
    // The whole surface is locked for reading only. Rows may be further apart than width times 4
    // bytes, which is why the pitch goes to the renderer along with the pixels.
    hr = readBack->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    if (FAILED(hr))
        return DesktopRenderError(hr, "failed to lock rect");
    DesktopRenderer* renderer = m_pDesktopWallpaper->GetRenderer();
    // A dropped frame is no error: the next one tries again.
    if (renderer && m_pDesktopWallpaper->IsActive())
        renderer->DrawFrame(static_cast<const BYTE*>(locked.pBits), locked.Pitch);
    // The result of unlocking is the result of the copy, so RenderToDesktop also stops when this
    // step fails.
    return readBack->UnlockRect();
}

void CD3DApplication::ApplyKeyColourOnSecondCopy()
{
    // RenderToDesktop calls this only after a successful copy. The first call clears the pending
    // flag, the second applies the colour, and later ones return here.
    if (m_bKeyColourApplied)
        return;
    // The first copy only fills the overlay: the desktop turns to the key colour once the
    // overlay holds a picture.
    if (m_bFirstCopyPending)
    {
        m_bFirstCopyPending = false;
        return;
    }
    m_pDesktopWallpaper->ApplyKeyColour();
    m_bKeyColourApplied = true;
}

HRESULT CD3DApplication::RestoreFrameTarget(IDirect3DSurface9* depth)
{
    IDirect3DTexture9* texture = m_pFrameTexture->GetTexture();
    IDirect3DSurface9* surface = nullptr;
    HRESULT hr = texture ? texture->GetSurfaceLevel(0, &surface) : E_OUTOFMEMORY;
    if (FAILED(hr))
        return DesktopRenderError(hr, "failed to get wallpaper render texture surface");
    // Without this the next frame would be drawn into the converted texture, which the shader pass
    // uses as its output.
    hr = m_pd3dDevice->SetRenderTarget(0, surface);
    surface->Release();
    if (SUCCEEDED(hr))
        hr = m_pd3dDevice->SetDepthStencilSurface(depth);
    if (FAILED(hr))
        return DesktopRenderError(hr, "failed to restore render target or depth stencil surface");
    return hr;
}
