// The test helpers' way to the renderer's window from outside: a top-level window, or, as a
// composed wallpaper, a child of a top-level one.
#pragma once

#include <windows.h>

inline HWND FindWallpaperWindow()
{
    const char* const windowClass = "Direct3D Window";
    if (HWND top = FindWindowA(windowClass, nullptr))
        return top;
    for (HWND top = GetTopWindow(nullptr); top; top = GetWindow(top, GW_HWNDNEXT))
    {
        if (HWND child = FindWindowExA(top, nullptr, windowClass, nullptr))
            return child;
    }
    return nullptr;
}
