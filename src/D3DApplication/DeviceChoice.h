// The pure decisions behind the windows and the device: the frame-rate limit of a refresh
// rate, the depth-stencil format for the wanted bits, the antialiasing level the device can give,
// the letter-boxed copy to another monitor and the device description text.
#pragma once

#include <d3d9.h>
#include <functional>
#include <string>
#include <windows.h>

// 25 frames a second on a monitor whose refresh rate is a multiple of 25 Hz, else 30. Drivers
// that report 0 or 1 ("default") land on one of the two as well.
float FrameRateLimitForRefresh(UINT refreshRate);

struct DepthStencilFormat
{
    D3DFORMAT format;
    DWORD depthBits;
    DWORD stencilBits;
};
// The depth-stencil formats in order of preference, with the most bits each gives.
extern const DepthStencilFormat kDepthStencilFormats[6];

// The first depth-stencil format, in order of preference, that satisfies the wanted bits and
// that the device accepts; false when none does.
bool ChooseDepthStencilFormat(DWORD minDepthBits, DWORD minStencilBits,
                              const std::function<bool(D3DFORMAT)>& accepted, D3DFORMAT* chosen);

// The sample count of an antialiasing level of the settings: none for 0, 2, 4 and 8 samples for
// 1, 2 and 3 or more.
D3DMULTISAMPLE_TYPE SamplesOfAntialiasingLevel(int level);

// The asked antialiasing level when the device supports its sample count, else the highest
// level below it that the device supports, down to 0 (no multisampling); a step down is logged
// with both levels. A level the device lacks would fail every device creation.
int ChooseAntialiasingLevel(int asked, const std::function<bool(D3DMULTISAMPLE_TYPE)>& supported);

// Where a picture of the source size lands on the destination, keeping its aspect ratio.
RECT AspectFitRect(UINT sourceWidth, UINT sourceHeight, UINT destWidth, UINT destHeight);

// "HAL (hw vp): adapter" and its kin, cut to fit the device-description member.
std::string DescribeDevice(D3DDEVTYPE type, DWORD behavior, const char* adapterDescription);
