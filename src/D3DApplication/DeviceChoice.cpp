// The pure decisions behind the windows and the device.
#include "D3DApplication/DeviceChoice.h"

#include "Utils/Log.h"

#include <algorithm>

// Turns display and device facts into settings without touching a device itself: what the hardware
// supports is asked through the callbacks passed in. The two choosing functions walk from the
// preferred option to lesser ones and stop at the first accepted, while the others compute their
// answer from the arguments alone.
float FrameRateLimitForRefresh(UINT refreshRate)
{
    // 75 Hz gives 25 and 60 Hz gives 30; a reported 0 gives 25, a reported 1 gives 30.
    return refreshRate % 25 == 0 ? 25.0f : 30.0f;
}

const DepthStencilFormat kDepthStencilFormats[6] = {
    {D3DFMT_D32, 32, 0},     {D3DFMT_D24X8, 24, 0}, {D3DFMT_D24S8, 24, 8},
    {D3DFMT_D24X4S4, 24, 4}, {D3DFMT_D16, 16, 0},   {D3DFMT_D15S1, 15, 1},
};

bool ChooseDepthStencilFormat(DWORD d, DWORD s, const std::function<bool(D3DFORMAT)>& accepted,
                              D3DFORMAT* chosen)
{
    for (const DepthStencilFormat& c : kDepthStencilFormats)
    {
        // The device is asked last, only about formats with enough bits. For 24 depth and 8
        // stencil bits, D32 and D24X8 drop out on stencil and D24S8 is the first one asked about.
        if (d > c.depthBits || s > c.stencilBits || !accepted(c.format))
            continue;
        *chosen = c.format;
        return true;
    }
    return false;
}

D3DMULTISAMPLE_TYPE SamplesOfAntialiasingLevel(int level)
{
    if (level <= 0)
        return D3DMULTISAMPLE_NONE;
    return level == 1   ? D3DMULTISAMPLE_2_SAMPLES
           : level == 2 ? D3DMULTISAMPLE_4_SAMPLES
                        : D3DMULTISAMPLE_8_SAMPLES;
}

int ChooseAntialiasingLevel(int asked, const std::function<bool(D3DMULTISAMPLE_TYPE)>& supported)
{
    // Asked 5 without 8-sample support, the loop goes to min(5, 3) - 1 = 2, then 1, then 0, where
    // it ends without asking.
    int used = asked;
    // Every level from 3 up asks for 8 samples: the next count down is level 2's.
    while (used > 0 && !supported(SamplesOfAntialiasingLevel(used)))
        used = std::min(used, 3) - 1;
    if (used != asked)
        g_Log.Warning("Antialiasing level %i is not supported by the device, using level %i\n",
                      asked, used);
    return used;
}

RECT AspectFitRect(UINT sw, UINT sh, UINT dw, UINT dh)
{
    RECT r = {0, 0, static_cast<LONG>(dw), static_cast<LONG>(dh)};
    if (sw == 0 || sh == 0)
        return r;
    // The width the picture would have at full destination height. A 1600x800 source on 800x600
    // gives 1200, too wide, so the full width is used instead: height 400, top 100, bottom 500.
    float e = static_cast<float>(dh) / sh * sw;
    if (dw > e)
    {
        r.left = static_cast<LONG>((dw - e) * 0.5f);
        r.right = static_cast<LONG>(r.left + e);
        return r;
    }
    float h = static_cast<float>(dw) / sw * sh;
    r.top = static_cast<LONG>((dh - h) * 0.5f);
    r.bottom = static_cast<LONG>(r.top + h);
    return r;
}

std::string DescribeDevice(D3DDEVTYPE type, DWORD behavior, const char* adapterDescription)
{
    std::string text = type == D3DDEVTYPE_REF ? "REF" : type == D3DDEVTYPE_HAL ? "HAL" : "SW";
    const bool hal = type == D3DDEVTYPE_HAL;
    const bool hardware = (behavior & D3DCREATE_HARDWARE_VERTEXPROCESSING) != 0;
    // Tested before plain hardware processing, since a pure device has that flag set as well.
    if (hardware && (behavior & D3DCREATE_PUREDEVICE))
        text += hal ? " (pure hw vp)" : " (simulated pure hw vp)";
    else if (hardware)
        text += hal ? " (hw vp)" : " (simulated hw vp)";
    else if (behavior & D3DCREATE_MIXED_VERTEXPROCESSING)
        text += hal ? " (mixed vp)" : " (simulated mixed vp)";
    else if (behavior & D3DCREATE_SOFTWARE_VERTEXPROCESSING)
        text += " (sw vp)";
    if (hal && adapterDescription)
    {
        text += ": ";
        text += adapterDescription;
    }
    return text.substr(0, 89);
}
