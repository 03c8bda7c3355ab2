// OverlayRenderer: the wallpaper's frames written into a DirectDraw overlay over the whole primary
// display, seen where the desktop shows the destination colour key; with the check of the
// driver's overlay capabilities and the packing of frames into the overlay's YUV pairs.
#pragma once

#include "D3DApplication/DesktopRenderer.h"

#include <ddraw.h>
#include <windows.h>

// The overlay's pixel formats, tried in this order.
const DWORD kFourCCUYVY = MAKEFOURCC('U', 'Y', 'V', 'Y');
const DWORD kFourCCYUY2 = MAKEFOURCC('Y', 'U', 'Y', '2');

// Packs width x height source pixels (4 bytes each: B, G, R, unused; or Cb, Cr, Y, 255 when
// preconverted) into pairs of 4 bytes, U Y0 V Y1 for UYVY and Y0 U Y1 V for YUY2. Source and
// destination rows lie their pitches apart; with an odd width the last column is left out.
void PackOverlayPixels(const BYTE* source, INT sourcePitch, BYTE* destination, INT destinationPitch,
                       INT width, INT height, DWORD fourCC, bool preconverted);

// Whether the driver offers what the overlay needs (overlays, stretching them, a destination
// colour key); logs the missing capabilities when it does not.
bool CheckOverlayCaps(const DDCAPS_DX7& caps);

class OverlayRenderer : public DesktopRenderer
{
public:
    OverlayRenderer() = default;
    ~OverlayRenderer() override;
    OverlayRenderer(const OverlayRenderer&) = delete;
    OverlayRenderer& operator=(const OverlayRenderer&) = delete;

    // Loads DirectDraw, takes the primary surface and makes the (hidden) overlay of the frame's
    // size; initialised only when all of it worked.
    HRESULT InitDirectDraw(INT width, INT height);
    HRESULT CreateOverlay();

    HRESULT DrawFrame(const BYTE* pixels, INT pitch) override;
    HRESULT Show(DWORD keyColour) override;
    bool IsInitialized() const override { return m_bInitialized; }
    void SetPreconverted(bool preconverted) override { m_bPreconverted = preconverted; }

    // Releases the DirectDraw object and its surfaces.
    void Release();

private:
    // Restores whichever surface was lost; false when one of them could not be restored.
    bool RestoreLostSurfaces(bool* restored);

    bool m_bInitialized = false;
    bool m_bPreconverted = false;
    INT m_nWidth = 0;
    INT m_nHeight = 0;
    IDirectDraw7* m_pDirectDraw = nullptr;
    IDirectDrawSurface7* m_pPrimary = nullptr;
    IDirectDrawSurface7* m_pOverlay = nullptr;
    IDirectDrawSurface7* m_pBackBuffer = nullptr;
    DDPIXELFORMAT m_OverlayFormat = {};
    DWORD m_dwKeyColour = 0;
};
