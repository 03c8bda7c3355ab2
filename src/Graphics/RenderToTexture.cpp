// The render-to-texture target and the process-wide depth-buffer cache behind it.
#include "Graphics/RenderToTexture.h"

#include "Graphics/DXUtil.h"
#include "Graphics/VideoMemoryStatistics.h"
#include "Utils/DXErrorName.h"
#include "Utils/FormatName.h"
#include "Utils/Log.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Depth-stencil surfaces by creation order. The list holds a reference of its own so that a
// lookup never reaches a freed surface, and is a device object itself so that nothing it holds
// outlives a reset's release round even when no target is left to empty it.
class DepthBufferList : public CDeviceObject
{
public:
    // Inside the destructor the virtual call runs this class's own version, so the references
    // still held are given back when the static list is destroyed.
    ~DepthBufferList() override { ReleaseDeviceResources(); }
    void ReleaseDeviceResources() override
    {
        for (IDirect3DSurface9* surface : surfaces)
            surface->Release();
        // Cleared after the releases, so a second call finds nothing and cannot release a surface
        // twice.
        surfaces.clear();
    }
    // Each pointer stands for one reference, taken in AddToDepthBufferCache and given back by
    // ReleaseDeviceResources or ReleaseDepthSurface.
    std::vector<IDirect3DSurface9*> surfaces;
};

// Built on first use, so the list exists whenever a target first needs it, whatever the order of
// static initialisation.
DepthBufferList& DepthBuffers()
{
    static DepthBufferList s_List;
    return s_List;
}

std::vector<IDirect3DSurface9*>& DepthBufferCache()
{
    return DepthBuffers().surfaces;
}

// Adds the list's reference to the one the caller already owns, so a newly created surface ends up
// with two.
void AddToDepthBufferCache(IDirect3DSurface9* surface)
{
    surface->AddRef();
    DepthBufferCache().push_back(surface);
}

// Drops only the list's references. Targets that still hold a surface keep it alive until their
// own release, but later lookups no longer find it.
void EmptyDepthBufferCache()
{
    DepthBuffers().ReleaseDeviceResources();
}

// A surface that only the list still holds is dropped from it at once.
void ReleaseDepthSurface(IDirect3DSurface9*& surface)
{
    if (!surface)
        return;
    // The returned count shows who is left. With one target the count goes from 2 to 1, and that 1
    // is the list's; with two targets sharing the surface it goes from 3 to 2, and the surface
    // stays cached.
    const ULONG left = surface->Release();
    std::vector<IDirect3DSurface9*>& cache = DepthBufferCache();
    // Compares addresses only and never touches the surface, which may already be freed if the
    // list was emptied earlier.
    auto it = std::find(cache.begin(), cache.end(), surface);
    if (it != cache.end() && left == 1)
    {
        surface->Release();
        cache.erase(it);
    }
    surface = nullptr;
}

template <class T> void ReleaseAndNull(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

// Maps 0 to 1 onto 0 to 255 with rounding: 0.25 gives 63.75 + 0.5 = 64.25, stored as 64. Values
// outside the range are clamped first, because converting a float that does not fit a BYTE is
// undefined.
BYTE ColourChannel(float value)
{
    if (value >= 1.0f)
        return 255;
    if (value <= 0.0f)
        return 0;
    return BYTE(value * 255.0f + 0.5f);
}

// Decides whether BeginRender may ask for a stencil clear; Direct3D fails the whole Clear call
// when that flag is given for a surface without stencil bits.
bool IsStencilFormat(D3DFORMAT format)
{
    return format == D3DFMT_D24S8 || format == D3DFMT_D24X4S4 || format == D3DFMT_D24FS8;
}
} // namespace

CRenderToTexture::CRenderToTexture() = default;

CRenderToTexture::~CRenderToTexture()
{
    // Whatever a half-finished Create or an unpaired BeginRender left is released as well.
    ReleaseSaved();
    // A depth surface shared with another target stays in the list; one that only this target used
    // is dropped with it.
    ReleaseTargets();
    ReleaseAndNull(m_pDevice);
}

// Rounds on the logarithmic scale, so the turning point between 512 and 1024 is about 724 and not
// 768. Size 640 has a base-2 logarithm near 9.32 and gives 512; 800 has one near 9.64 and gives
// 1024. Zero gives 1 and is reported as not a power of two.
UINT CRenderToTexture::NearestPowerOfTwo(UINT size, bool* isPowerOfTwo)
{
    if (isPowerOfTwo)
        *isPowerOfTwo = false;
    if (size == 0)
        return 1;
    // The factor is 1 / ln 2, which turns the natural logarithm into base 2.
    const float logarithm = std::log(float(size)) * 1.442695f;
    const float whole = std::floor(logarithm);
    const float fraction = logarithm - whole;
    if (isPowerOfTwo)
        *isPowerOfTwo = fraction < 0.000001f;
    const unsigned exponent = unsigned(whole) + (fraction >= 0.5f ? 1 : 0);
    return 1u << exponent;
}

HRESULT CRenderToTexture::Create(IDirect3DDevice9* device, bool wantDepth, UINT width, UINT height,
                                 D3DFORMAT format)
{
    // Lowered before anything can fail, so that BeginRender and EndRender refuse to work after an
    // unsuccessful Create.
    m_bCreated = false;
    m_bCapsRead = false;
    m_bPow2Required = false;
    m_bHasPicture = false;
    if (!device)
        return D3DERR_INVALIDCALL;

    D3DCAPS9 caps;
    // Read before the target is created, because CreateRenderTarget rounds the size by these
    // flags. If the caps cannot be read, the size is left as asked.
    if (SUCCEEDED(device->GetDeviceCaps(&caps)))
    {
        m_bCapsRead = true;
        m_bPow2Required = (caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0;
    }

    // A second Create starts over: what the first one made is released.
    ReleaseSaved();
    ReleaseTargets();
    ReleaseAndNull(m_pDevice);
    m_bWantDepth = wantDepth;
    m_bDepthHasStencil = false;
    m_pDevice = device;
    m_pDevice->AddRef();

    HRESULT hr = device->GetViewport(&m_SavedViewport);
    if (FAILED(hr))
        return hr;

    IDirect3DSurface9* backBuffer = nullptr;
    hr = device->GetRenderTarget(0, &backBuffer);
    if (FAILED(hr))
        return hr;
    hr = backBuffer->GetDesc(&m_BackBufferDesc);
    backBuffer->Release();
    if (FAILED(hr))
        return hr;
    // D3DFMT_UNKNOWN asks for the format of the render target bound at this moment; a zero width
    // or height below takes its size in the same way.
    m_Format = format != D3DFMT_UNKNOWN ? format : m_BackBufferDesc.Format;

    IDirect3DSurface9* currentDepth = nullptr;
    // Direct3D reports an error when no depth surface is bound, so Create needs one on the device
    // even if the target itself wants no depth.
    hr = device->GetDepthStencilSurface(&currentDepth);
    if (FAILED(hr))
        return hr;

    m_nWidth = width ? width : m_BackBufferDesc.Width;
    m_nHeight = height ? height : m_BackBufferDesc.Height;

    hr = CreateRenderTarget();
    if (FAILED(hr))
    {
        currentDepth->Release();
        return hr;
    }

    // The device's own depth format is the one asked for; an unreadable one falls back to D16.
    D3DSURFACE_DESC depthDesc = {};
    depthDesc.Format = D3DFMT_UNKNOWN;
    currentDepth->GetDesc(&depthDesc);
    currentDepth->Release();

    if (m_bWantDepth)
    {
        // Comes after CreateRenderTarget, which may have changed the size; the depth buffer has to
        // match the final one.
        hr = CreateDepthBuffer(depthDesc.Format);
        if (FAILED(hr))
            return hr;
    }

    m_Viewport = {0, 0, m_nWidth, m_nHeight, 0.0f, 1.0f};
    m_bCreated = true;
    return S_OK;
}

HRESULT CRenderToTexture::CreateDepthBuffer(D3DFORMAT requestedFormat)
{
    HRESULT hr = GetDepthBuffer(m_nWidth, m_nHeight, requestedFormat, &m_pDepthSurface);
    // The second request overwrites m_CacheRequest, so later rebuilds ask directly for the format
    // that worked.
    if (FAILED(hr))
        hr = GetDepthBuffer(m_nWidth, m_nHeight, D3DFMT_D16, &m_pDepthSurface);
    if (FAILED(hr))
    {
        m_bCreated = false;
        LOG_ERROR_LINE();
        ReleaseAndNull(m_pTexture);
        return hr;
    }
    D3DSURFACE_DESC desc;
    m_bDepthHasStencil = SUCCEEDED(m_pDepthSurface->GetDesc(&desc)) && IsStencilFormat(desc.Format);
    return S_OK;
}

HRESULT CRenderToTexture::GetDepthBuffer(UINT width, UINT height, D3DFORMAT format,
                                         IDirect3DSurface9** surface)
{
    g_Log.Print(" RenderToTexture:  creating depth buffer %u x %u x %s... ", width, height,
                FormatName(format));
    // Remembered before the lookup, so that BeginRender and RestoreDeviceResources can ask for the
    // same buffer again after a release.
    m_CacheRequest = {width, height, format};

    for (IDirect3DSurface9* cached : DepthBufferCache())
    {
        D3DSURFACE_DESC desc;
        if (FAILED(cached->GetDesc(&desc)))
            continue;
        if (desc.Width != width || desc.Height != height || desc.Format != format)
            continue;
        g_Log.Print("found in cache\n");
        // The target gets a reference of its own besides the list's, which is what the count in
        // ReleaseDepthSurface relies on.
        cached->AddRef();
        *surface = cached;
        return S_OK;
    }

    HRESULT hr =
        m_pDevice ? m_pDevice->CreateDepthStencilSurface(width, height, format, D3DMULTISAMPLE_NONE,
                                                         0, TRUE, surface, nullptr)
                  : D3DERR_INVALIDCALL;
    if (FAILED(hr))
    {
        g_Log.Print("error %x\n", unsigned(hr));
        return hr;
    }
    // Counted only for a surface really created, not for one found in the list. At 4 bytes a
    // pixel, 512 x 512 adds 1048576 bytes.
    VideoMemoryStatistics::Instance()->AddCreatedTextureMemory(width * height *
                                                               DXUtil::GetBytesPerPixel(format));
    D3DSURFACE_DESC desc = {};
    (*surface)->GetDesc(&desc);
    g_Log.Print("real params %u x %u\n", desc.Width, desc.Height);
    AddToDepthBufferCache(*surface);
    return S_OK;
}

HRESULT CRenderToTexture::CreateRenderTarget()
{
    bool widthIsPower = false, heightIsPower = false;
    const UINT powerWidth = NearestPowerOfTwo(m_nWidth, &widthIsPower);
    const UINT powerHeight = NearestPowerOfTwo(m_nHeight, &heightIsPower);
    // One side that is not a power of two changes both to their rounded values; a side that
    // already is one keeps its size, so 640 x 512 becomes 512 x 512.
    if (m_bCapsRead && m_bPow2Required && (!widthIsPower || !heightIsPower))
    {
        m_nWidth = powerWidth;
        m_nHeight = powerHeight;
    }
    ReleaseAndNull(m_pTexture);

    VideoMemoryStatistics* memory = VideoMemoryStatistics::Instance();
    g_Log.Print(" RenderToTexture: Creating render target %u x %u x %s... ", m_nWidth, m_nHeight,
                FormatName(m_Format));
    HRESULT hr = memory->CreateTexture(m_pDevice, m_nWidth, m_nHeight, m_Format, &m_pTexture);
    if (FAILED(hr))
    {
        m_bCreated = false;
        m_pTexture = nullptr;
        g_Log.Print("error %x - %s\n", unsigned(hr), DXErrorName(hr));
        LOG_ERROR_LINE();
        return hr;
    }
    D3DSURFACE_DESC desc = {};
    m_pTexture->GetLevelDesc(0, &desc);
    g_Log.Print("real params %u x %u\n", desc.Width, desc.Height);

    // A driver that gives neither the size asked for nor its power of two gets one more try.
    const bool widthOff = desc.Width != m_nWidth && desc.Width != powerWidth;
    const bool heightOff = desc.Height != m_nHeight && desc.Height != powerHeight;
    if (widthOff || heightOff)
    {
        m_nWidth = powerWidth;
        m_nHeight = powerHeight;
        ReleaseAndNull(m_pTexture);
        g_Log.Print(" RenderToTexture:  adjusting params to %u x %u x %s... ", m_nWidth, m_nHeight,
                    FormatName(m_Format));
        hr = memory->CreateTexture(m_pDevice, m_nWidth, m_nHeight, m_Format, &m_pTexture);
        if (FAILED(hr))
        {
            m_bCreated = false;
            m_pTexture = nullptr;
            g_Log.Print("error %x\n", unsigned(hr));
            LOG_ERROR_LINE();
            return hr;
        }
        m_pTexture->GetLevelDesc(0, &desc);
        g_Log.Print("real params %u x %u\n", desc.Width, desc.Height);
    }

    // The size the driver really gave is kept, so the viewport and a depth buffer made later
    // follow the texture and not the request.
    m_nWidth = desc.Width;
    m_nHeight = desc.Height;
    m_Viewport.Width = m_nWidth;
    m_Viewport.Height = m_nHeight;
    m_bHasPicture = false;
    return S_OK;
}

HRESULT CRenderToTexture::BeginRender(bool clear)
{
    if (!m_bCreated)
    {
        LOG_ERROR_LINE();
        return E_FAIL;
    }
    HRESULT hr = S_OK;
    if (!m_pTexture && FAILED(hr = CreateRenderTarget()))
        return hr;

    // The device's settings are saved before the first change, so the failures up to
    // SetRenderTarget have nothing to put back.
    if (FAILED(hr = m_pDevice->GetViewport(&m_SavedViewport)))
        return FailBegin(hr, __LINE__);
    if (FAILED(hr = m_pDevice->GetRenderTarget(0, &m_pSavedRenderTarget)))
        return FailBegin(hr, __LINE__);
    if (FAILED(hr = m_pDevice->GetDepthStencilSurface(&m_pSavedDepthSurface)))
        return FailBegin(hr, __LINE__);

    IDirect3DSurface9* level = nullptr;
    if (FAILED(hr = m_pTexture->GetSurfaceLevel(0, &level)))
        return FailBegin(hr, __LINE__);
    if (m_bWantDepth && !m_pDepthSurface &&
        FAILED(hr = GetDepthBuffer(m_CacheRequest.width, m_CacheRequest.height,
                                   m_CacheRequest.format, &m_pDepthSurface)))
    {
        level->Release();
        return FailBegin(hr, __LINE__);
    }

    hr = m_pDevice->SetRenderTarget(0, level);
    // The device holds its own reference to a bound target, so the local one can go at once,
    // whether or not the call succeeded.
    level->Release();
    if (FAILED(hr))
    {
        PutBackSaved();
        return FailBegin(hr, __LINE__);
    }
    // Null unbinds the caller's depth buffer, so drawing into a target without depth cannot write
    // into it.
    if (FAILED(hr = m_pDevice->SetDepthStencilSurface(m_bWantDepth ? m_pDepthSurface : nullptr)))
    {
        PutBackSaved();
        return FailBegin(hr, __LINE__);
    }
    // Must follow SetRenderTarget, which resets the viewport to the full size of the new target.
    if (FAILED(hr = m_pDevice->SetViewport(&m_Viewport)))
    {
        PutBackSaved();
        return FailBegin(hr, __LINE__);
    }

    if (clear)
    {
        DWORD flags = D3DCLEAR_TARGET;
        if (m_bWantDepth)
            flags |= D3DCLEAR_ZBUFFER;
        if (m_bDepthHasStencil)
            flags |= D3DCLEAR_STENCIL;
        const D3DCOLOR colour =
            D3DCOLOR_ARGB(ColourChannel(m_ClearColor.a), ColourChannel(m_ClearColor.r),
                          ColourChannel(m_ClearColor.g), ColourChannel(m_ClearColor.b));
        m_pDevice->Clear(0, nullptr, flags, colour, 1.0f, 0);
    }
    return hr;
}

// Ends the failed start. Callers that have already changed the device call PutBackSaved first,
// because the saved surfaces are released here. With m_bCreated lowered, the target stays unusable
// until another Create.
HRESULT CRenderToTexture::FailBegin(HRESULT hr, unsigned line)
{
    LOG_ERROR_AT(line);
    m_bCreated = false;
    ReleaseSaved();
    return hr;
}

void CRenderToTexture::PutBackSaved()
{
    if (m_pSavedRenderTarget)
        m_pDevice->SetRenderTarget(0, m_pSavedRenderTarget);
    m_pDevice->SetDepthStencilSurface(m_pSavedDepthSurface);
    // Last, since setting the render target above replaces the viewport.
    m_pDevice->SetViewport(&m_SavedViewport);
}

void CRenderToTexture::ReleaseSaved()
{
    ReleaseAndNull(m_pSavedRenderTarget);
    ReleaseAndNull(m_pSavedDepthSurface);
}

// Gives the device back what BeginRender saved. After a failed BeginRender m_bCreated is down, so
// this returns without touching the device.
HRESULT CRenderToTexture::EndRender()
{
    if (!m_bCreated)
        return E_FAIL;
    HRESULT hr = m_pDevice->SetRenderTarget(0, m_pSavedRenderTarget);
    if (SUCCEEDED(hr))
        hr = m_pDevice->SetDepthStencilSurface(m_pSavedDepthSurface);
    // Released before the result is checked, so that the failure path drops the references too.
    ReleaseSaved();
    if (FAILED(hr))
    {
        LOG_ERROR_LINE();
        m_bCreated = false;
        return hr;
    }
    if (FAILED(hr = m_pDevice->SetViewport(&m_SavedViewport)))
    {
        LOG_ERROR_LINE();
        m_bCreated = false;
        return hr;
    }
    // Set only once everything is restored; releasing or recreating the texture lowers it again.
    m_bHasPicture = true;
    return hr;
}

// Rebuilds a released texture on demand, empty until the next BeginRender and EndRender. No
// reference is added for the caller, and the result is null if there is nothing to build from or
// the creation fails.
IDirect3DTexture9* CRenderToTexture::GetTexture()
{
    if (!m_pTexture && m_pDevice && m_nWidth && m_nHeight)
        CreateRenderTarget();
    return m_pTexture;
}

// Size, format and m_CacheRequest are kept, which is what allows the surfaces to be rebuilt later.
void CRenderToTexture::ReleaseTargets()
{
    ReleaseAndNull(m_pTexture);
    ReleaseDepthSurface(m_pDepthSurface);
    m_bHasPicture = false;
}

void CRenderToTexture::ReleaseDeviceResources()
{
    // A reset fails while anyone holds the back buffer, so an unpaired BeginRender lets go too.
    ReleaseSaved();
    ReleaseTargets();
    EmptyDepthBufferCache();
}

// Rebuilds after a reset only what is missing, and only for a target that was usable. Results are
// not checked here: a failed texture lowers m_bCreated, and a missing depth buffer is asked for
// again in BeginRender.
void CRenderToTexture::RestoreDeviceResources()
{
    if (!m_bCreated)
        return;
    if (!m_pTexture)
        CreateRenderTarget();
    if (m_bWantDepth && !m_pDepthSurface)
        GetDepthBuffer(m_CacheRequest.width, m_CacheRequest.height, m_CacheRequest.format,
                       &m_pDepthSurface);
}
