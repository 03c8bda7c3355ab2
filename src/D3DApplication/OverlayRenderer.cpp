// OverlayRenderer: DirectDraw loaded at run time, the overlay made in the first YUV format the
// driver takes, and each frame packed into its back buffer and flipped.
#include "D3DApplication/OverlayRenderer.h"

#include "Utils/Log.h"
#include "Utils/Utils.h"

namespace
{
// GetProcAddress returns an untyped address, so this signature, calling convention included, must
// match the DLL's export exactly.
typedef HRESULT(WINAPI* DirectDrawCreateExFunction)(GUID*, LPVOID*, REFIID, IUnknown*);

const char* TrueOrFalse(bool value)
{
    return value ? "true" : "false";
}

// Two neighbouring pixels in neutral order: each keeps its own luma, both share one u and one v.
// WritePair alone decides the byte order.
struct PackedPair
{
    BYTE u, y0, v, y1;
};

// The overlay shader's output: Cb, Cr, Y, 255; only the chroma is averaged here.
PackedPair PairOfPreconverted(const BYTE* p0, const BYTE* p1)
{
    // The sums are made in int, so 255 + 255 does not overflow before the halving; 100 and 103
    // average to 101, rounded down.
    return {static_cast<BYTE>((p0[0] + p1[0]) >> 1), p0[2], static_cast<BYTE>((p0[1] + p1[1]) >> 1),
            p1[2]};
}

// The 16-235 conversion in integer steps; no term leaves 0..255.
BYTE LumaOfRgb(unsigned b, unsigned g, unsigned r)
{
    // The weights are 13/128, 65/128 and 1/4. Black gives 16; white gives 25 + 129 + 63 + 16 =
    // 233, as each term is rounded down by itself.
    return static_cast<BYTE>(((13 * b) >> 7) + ((65 * g) >> 7) + (r >> 2) + 16);
}

// The negative weights 37 and 19 add up to the positive 56, so greys stay near 128. Pure blue
// gives 128 + 111 = 239 and pure yellow 128 - 73 - 37 = 18, so the unsigned arithmetic never drops
// below zero.
unsigned BlueDifferenceOfRgb(unsigned b, unsigned g, unsigned r)
{
    return 128 + ((56 * b) >> 7) - ((37 * g) >> 7) - ((19 * r) >> 7);
}

// Built like the blue difference, with 47 + 9 = 56: pure red gives 239, pure cyan 128 - 93 - 17 =
// 18.
unsigned RedDifferenceOfRgb(unsigned b, unsigned g, unsigned r)
{
    return 128 + ((56 * r) >> 7) - ((47 * g) >> 7) - ((9 * b) >> 7);
}

PackedPair PairOfRgb(const BYTE* p0, const BYTE* p1)
{
    // Each pixel is converted first and the two results are averaged. The sum stays unsigned until
    // after the shift, so it is not cut to a byte too early.
    const unsigned u =
        (BlueDifferenceOfRgb(p0[0], p0[1], p0[2]) + BlueDifferenceOfRgb(p1[0], p1[1], p1[2])) >> 1;
    const unsigned v =
        (RedDifferenceOfRgb(p0[0], p0[1], p0[2]) + RedDifferenceOfRgb(p1[0], p1[1], p1[2])) >> 1;
    return {static_cast<BYTE>(u), LumaOfRgb(p0[0], p0[1], p0[2]), static_cast<BYTE>(v),
            LumaOfRgb(p1[0], p1[1], p1[2])};
}

// Whatever is not YUY2 is written in UYVY order; CreateOverlay tries no format besides these two.
void WritePair(const PackedPair& pair, DWORD fourCC, BYTE* out)
{
    if (fourCC == kFourCCYUY2)
    {
        out[0] = pair.y0;
        out[1] = pair.u;
        out[2] = pair.y1;
        out[3] = pair.v;
        return;
    }
    out[0] = pair.u;
    out[1] = pair.y0;
    out[2] = pair.v;
    out[3] = pair.y1;
}

} // namespace

void PackOverlayPixels(const BYTE* source, INT sourcePitch, BYTE* destination, INT destinationPitch,
                       INT width, INT height, DWORD fourCC, bool preconverted)
{
    for (INT y = 0; y < height; ++y)
    {
        // Widening before the multiplication keeps the row offset from being computed in 32 bits
        // on a 64-bit build.
        const BYTE* in = source + static_cast<ptrdiff_t>(y) * sourcePitch;
        BYTE* out = destination + static_cast<ptrdiff_t>(y) * destinationPitch;
        // Eight source bytes become four: a row of 1920 pixels makes 960 pairs, read from 7680
        // bytes and written to 3840.
        for (INT pair = 0; pair < width / 2; ++pair)
        {
            const BYTE* p0 = in + 8 * pair;
            const BYTE* p1 = p0 + 4;
            WritePair(preconverted ? PairOfPreconverted(p0, p1) : PairOfRgb(p0, p1), fourCC,
                      out + 4 * pair);
        }
    }
}

bool CheckOverlayCaps(const DDCAPS_DX7& caps)
{
    const bool enabled = (caps.dwCaps & DDCAPS_OVERLAY) != 0;
    const bool stretch = (caps.dwCaps & DDCAPS_OVERLAYSTRETCH) != 0;
    const bool destinationKey = (caps.dwCKeyCaps & DDCKEYCAPS_DESTOVERLAY) != 0;
    // All three are needed by Show: it spreads the frame over the whole primary, which takes
    // stretching when the sizes differ, and reveals it only where the key colour lies.
    if (enabled && stretch && destinationKey)
        return true;
    g_Log.Print("Bad overlay caps.\n");
    g_Log.Print("Overlay.Enabled (%s).\n", TrueOrFalse(enabled));
    g_Log.Print("Overlay.Stretch(%s).\n", TrueOrFalse(stretch));
    g_Log.Print("Overlay.DestCKey(%s).\n", TrueOrFalse(destinationKey));
    return false;
}

OverlayRenderer::~OverlayRenderer()
{
    Release();
}

// Goes in the reverse order of creation: the surfaces before the DirectDraw object that made them,
// the back buffer before its overlay.
void OverlayRenderer::Release()
{
    m_bInitialized = false;
    ReleaseComPtr(m_pBackBuffer);
    ReleaseComPtr(m_pOverlay);
    ReleaseComPtr(m_pPrimary);
    ReleaseComPtr(m_pDirectDraw);
}

// Each step depends on the one before. A failure returns at once with m_bInitialized false and
// leaves what was already obtained in the members, for Release to let go.
HRESULT OverlayRenderer::InitDirectDraw(INT width, INT height)
{
    g_Log.Print("Initializing overlay desktop renderer.\n");
    m_nWidth = width;
    m_nHeight = height;
    m_bInitialized = false;
    // Kept loaded for the rest of the process.
    HMODULE library = LoadLibraryA("DDRAW.DLL");
    if (!library)
    {
        g_Log.Print("Error at COverlay::InitDirectDraw failed to load DDRAW.DLL\n");
        return E_FAIL;
    }
    auto create = reinterpret_cast<DirectDrawCreateExFunction>(
        reinterpret_cast<void*>(GetProcAddress(library, "DirectDrawCreateEx")));
    if (!create)
    {
        g_Log.Print("Error failed to load function DirectDrawCreateEx from dll.\n");
        return E_FAIL;
    }
    HRESULT hr =
        create(nullptr, reinterpret_cast<LPVOID*>(&m_pDirectDraw), IID_IDirectDraw7, nullptr);
    if (FAILED(hr))
    {
        // The pointer is cleared so that Release does not act on a value left by the failed call.
        m_pDirectDraw = nullptr;
        g_Log.Print("Error failed to creat IID_IDirectDraw7.\n");
        return hr;
    }
    // A cooperative level has to be set before surfaces can be created. The normal level claims no
    // exclusive use of the display, so other programs keep drawing.
    hr = m_pDirectDraw->SetCooperativeLevel(GetDesktopWindow(), DDSCL_NORMAL);
    if (FAILED(hr))
    {
        g_Log.Print("Error failed to set cooperative level to DDSCL_NORMAL.\n");
        return hr;
    }
    // DirectDraw checks dwSize, so it must be set in each structure passed. The primary takes its
    // size and format from the display mode, which is why only the capabilities are given.
    DDSURFACEDESC2 primary = {};
    primary.dwSize = sizeof(primary);
    primary.dwFlags = DDSD_CAPS;
    primary.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    hr = m_pDirectDraw->CreateSurface(&primary, &m_pPrimary, nullptr);
    if (FAILED(hr))
    {
        m_pPrimary = nullptr;
        g_Log.Print("Failed to creat surface.\n");
        return hr;
    }
    DDPIXELFORMAT format = {};
    format.dwSize = sizeof(format);
    // Only the success of the query matters; the format itself is not used afterwards.
    hr = m_pPrimary->GetPixelFormat(&format);
    if (FAILED(hr))
    {
        g_Log.Print("Failed to get pixel format from surface.\n");
        return hr;
    }
    g_Log.Print("Direct draw initialized correctly.\n");
    hr = CreateOverlay();
    if (FAILED(hr))
        return hr;
    g_Log.Print("Overlay initialized correctly.\n");
    m_bInitialized = true;
    return S_OK;
}

// Needs the DirectDraw object and the frame size that InitDirectDraw stores beforehand.
HRESULT OverlayRenderer::CreateOverlay()
{
    DDCAPS_DX7 caps = {};
    caps.dwSize = sizeof(caps);
    // The first argument receives the driver's own capabilities; those of the software emulation
    // are not asked for.
    HRESULT hr = m_pDirectDraw->GetCaps(reinterpret_cast<LPDDCAPS>(&caps), nullptr);
    if (FAILED(hr))
    {
        g_Log.Print("Failed to get overlay caps.\n");
        return hr;
    }
    if (!CheckOverlayCaps(caps))
        return E_FAIL;
    // The first format the driver accepts ends the search. A refusal merely moves on to the next,
    // and only when both are refused is an error logged.
    for (DWORD fourCC : {kFourCCUYVY, kFourCCYUY2})
    {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags =
            DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_BACKBUFFERCOUNT | DDSD_PIXELFORMAT;
        desc.dwHeight = m_nHeight;
        desc.dwWidth = m_nWidth;
        // One back buffer beside the visible surface makes a chain of two, which DrawFrame fills
        // and flips; the flip and complex capabilities below go with it.
        desc.dwBackBufferCount = 1;
        desc.ddsCaps.dwCaps =
            DDSCAPS_OVERLAY | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY;
        desc.ddpfPixelFormat.dwSize = sizeof(desc.ddpfPixelFormat);
        desc.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
        desc.ddpfPixelFormat.dwFourCC = fourCC;
        if (m_pDirectDraw->CreateSurface(&desc, &m_pOverlay, nullptr) != DD_OK)
        {
            m_pOverlay = nullptr;
            continue;
        }
        DDBLTFX fill = {};
        fill.dwSize = sizeof(fill);
        fill.dwFillColor = 0;
        m_pOverlay->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fill);
        // DrawFrame reads the FourCC from here to choose the byte order, so it must be the format
        // that was accepted.
        m_OverlayFormat = desc.ddpfPixelFormat;
        DDSCAPS2 backCaps = {};
        backCaps.dwCaps = DDSCAPS_BACKBUFFER;
        // The attached surface comes with a reference of its own, hence its separate release.
        // Failure here is returned without trying the other format.
        hr = m_pOverlay->GetAttachedSurface(&backCaps, &m_pBackBuffer);
        if (FAILED(hr))
            m_pBackBuffer = nullptr;
        return hr;
    }
    g_Log.Print("Error while creating overlay no overlay formats support.\n");
    g_Log.Print("Failed to create overaly.\n");
    return E_FAIL;
}

HRESULT OverlayRenderer::Show(DWORD keyColour)
{
    // Stored before the checks, so DrawFrame can show the overlay again with the same key after a
    // restore.
    m_dwKeyColour = keyColour;
    if (!m_pOverlay || !m_pPrimary)
        return E_FAIL;
    // The source is the whole frame; the null destination rectangle below stands for the whole
    // primary surface.
    RECT source = {0, 0, m_nWidth, m_nHeight};
    DDOVERLAYFX fx = {};
    fx.dwSize = sizeof(fx);
    // Equal low and high values make the key a single colour rather than a range.
    fx.dckDestColorkey.dwColorSpaceLowValue = keyColour;
    fx.dckDestColorkey.dwColorSpaceHighValue = keyColour;
    // The override flag takes the key from fx instead of one attached to the primary surface.
    return m_pOverlay->UpdateOverlay(&source, m_pPrimary, nullptr,
                                     DDOVER_SHOW | DDOVER_KEYDESTOVERRIDE, &fx);
}

// The caller must have checked all three pointers. It stops at the first surface that cannot be
// restored, though restored may already be true from an earlier one.
bool OverlayRenderer::RestoreLostSurfaces(bool* restored)
{
    *restored = false;
    for (IDirectDrawSurface7* surface : {m_pPrimary, m_pOverlay, m_pBackBuffer})
    {
        if (surface->IsLost() != DDERR_SURFACELOST)
            continue;
        if (FAILED(surface->Restore()))
            return false;
        *restored = true;
    }
    return true;
}

HRESULT OverlayRenderer::DrawFrame(const BYTE* pixels, INT pitch)
{
    if (!m_pPrimary || !m_pOverlay || !m_pBackBuffer)
        return E_FAIL;
    bool restored = false;
    if (!RestoreLostSurfaces(&restored))
        return E_FAIL;
    // Restoring gives a surface its memory back but not its place on the screen, so the overlay
    // must be shown again.
    if (restored)
        Show(m_dwKeyColour);
    // Without waiting: a busy surface drops this frame rather than stalling the loop.
    DDSURFACEDESC2 locked = {};
    locked.dwSize = sizeof(locked);
    if (FAILED(m_pBackBuffer->Lock(nullptr, &locked, DDLOCK_WRITEONLY, nullptr)))
        return E_FAIL;
    // The driver chooses the row distance: 1366 pixels fill 2732 bytes, but lPitch may be larger,
    // so rows must be stepped by it.
    PackOverlayPixels(pixels, pitch, static_cast<BYTE*>(locked.lpSurface), locked.lPitch, m_nWidth,
                      m_nHeight, m_OverlayFormat.dwFourCC, m_bPreconverted);
    // The surface has to be unlocked before the flip, which fails on a locked one.
    m_pBackBuffer->Unlock(nullptr);
    // The flip exchanges the memory behind the two surfaces, so m_pBackBuffer stays valid and
    // refers to the hidden one for the next frame.
    m_pOverlay->Flip(nullptr, DDFLIP_WAIT);
    return S_OK;
}
