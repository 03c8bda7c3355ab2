// DesktopRenderer: what puts the wallpaper's frames on the desktop, seen from the application.
#pragma once

#include <windows.h>

class DesktopRenderer
{
public:
    virtual ~DesktopRenderer() = default;

    // One frame of the renderer's width x height pixels of 4 bytes each (blue, green, red and
    // an ignored byte, or the overlay shader's Cb, Cr, Y, 255 when preconverted); rows start
    // pitch bytes apart, which the read-back surface may make more than width x 4.
    virtual HRESULT DrawFrame(const BYTE* pixels, INT pitch) = 0;
    // Makes the renderer visible where the desktop shows the key colour and remembers the key.
    virtual HRESULT Show(DWORD keyColour) = 0;
    virtual bool IsInitialized() const = 0;
    // Whether the frames handed to DrawFrame already hold YCbCr rather than RGB.
    virtual void SetPreconverted(bool preconverted) = 0;
};
