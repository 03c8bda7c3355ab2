// Finding the shell's desktop windows and a running renderer, and telling the renderer to read
// its settings again.
#pragma once

#include <windows.h>

struct DesktopWindows
{
    HWND programManager = nullptr; // "Progman"
    HWND desktopView = nullptr;    // the "SHELLDLL_DefView" holding the desktop's list view
    HWND listView = nullptr;       // its "SysListView32"
    HWND renderer = nullptr;       // a "Direct3D Window", top-level or a desktop child
};

DesktopWindows FindDesktopWindows();

// Posts "VantorelleReloadRegInfoMessage" to the renderer's window, or broadcasts it when no
// renderer runs; nothing waits for an answer.
void PostReloadSettingsMessage();
