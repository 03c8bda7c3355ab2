// The desktop-window search and the reload message.
#include "settings/Program/DesktopWindows.h"

#include <cstring>

namespace
{
const char kRendererClass[] = "Direct3D Window";
const char kListViewClass[] = "SysListView32";
const char kDesktopViewClass[] = "SHELLDLL_DefView";
const int kClassNameLength = 1024;

// A null window simply has no class, so the result of GetParent can be passed in directly.
bool HasClass(HWND window, const char* className)
{
    char name[kClassNameLength] = {};
    if (!window || GetClassNameA(window, name, kClassNameLength) == 0)
        return false;
    return strcmp(name, className) == 0;
}

// A wallpaper renderer lives among the desktop's windows, next to the shell's list view.
BOOL CALLBACK EnumChildWindow(HWND window, LPARAM param)
{
    DesktopWindows& found = *reinterpret_cast<DesktopWindows*>(param);
    if (HasClass(window, kListViewClass))
    {
        const HWND parent = GetParent(window);
        // List views are a common control used by many programs; only one whose parent is the
        // shell's view counts, and the search goes on past the others.
        if (!HasClass(parent, kDesktopViewClass))
            return TRUE;
        found.desktopView = parent;
        found.listView = window;
        // FALSE stops the enumeration, so it is given only once the other half has been found too.
        return found.renderer ? FALSE : TRUE;
    }
    if (HasClass(window, kRendererClass))
    {
        found.renderer = window;
        return found.listView ? FALSE : TRUE;
    }
    return TRUE;
}

// A screensaver renderer is a top-level window of its own.
BOOL CALLBACK EnumTopWindow(HWND window, LPARAM param)
{
    DesktopWindows& found = *reinterpret_cast<DesktopWindows*>(param);
    if (HasClass(window, kRendererClass))
    {
        found.renderer = window;
        return found.desktopView && found.listView ? FALSE : TRUE;
    }
    // This visits descendants at every depth, so the shell's view is found whichever top-level
    // window holds it. A FALSE from the callback ends only this inner enumeration, which is why
    // the next line tests again to end the outer one.
    EnumChildWindows(window, EnumChildWindow, param);
    return found.desktopView && found.listView && found.renderer ? FALSE : TRUE;
}
} // namespace

DesktopWindows FindDesktopWindows()
{
    DesktopWindows found;
    found.programManager = FindWindowA("Progman", nullptr);
    // EnumWindows returns only after the last callback, so handing out the address of a local is
    // sound. Handles that were not found stay null.
    EnumWindows(EnumTopWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

void PostReloadSettingsMessage()
{
    const DesktopWindows found = FindDesktopWindows();
    // Every process that registers this text gets the same message number, which is how the
    // renderer can recognise it.
    const UINT message = RegisterWindowMessageA("VantorelleReloadRegInfoMessage");
    if (message == 0)
        return;
    PostMessageA(found.renderer ? found.renderer : HWND_BROADCAST, message, 0, 0);
}
