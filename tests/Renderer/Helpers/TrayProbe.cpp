// Test helper for the wallpaper's tray control, from outside the renderer:
//   TrayProbe.exe --send NAME             sends the wallpaper's window the registered message
//                                         NAME (exit 1 without the window)
//   TrayProbe.exe --menu OUT-FILE         waits up to 20 s for a popup menu window ("#32768"),
//                                         writes what it reads of the menu, presses Esc and
//                                         writes whether the menu closed (exit 1: no menu)
#include "WallpaperWindow.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <windows.h>

namespace
{
const UINT kGetMenuHandle = 0x01E1; // MN_GETHMENU

HWND FindVisibleMenu()
{
    for (HWND w = FindWindowA("#32768", nullptr); w;
         w = FindWindowExA(nullptr, w, "#32768", nullptr))
    {
        if (IsWindowVisible(w))
            return w;
    }
    return nullptr;
}

int Send(const char* name)
{
    HWND window = FindWallpaperWindow();
    if (!window)
        return 1;
    DWORD_PTR result = 0;
    SendMessageTimeoutA(window, RegisterWindowMessageA(name), 0, 0, SMTO_ABORTIFHUNG, 10000,
                        &result);
    return 0;
}

// The items as "item=ID|STATE|TEXT" lines; another process's menu may not be readable.
void WriteItems(FILE* out, HMENU menu)
{
    const int count = menu ? GetMenuItemCount(menu) : -1;
    fprintf(out, "count=%d\n", count);
    for (int i = 0; i < count; ++i)
    {
        char text[256] = {};
        MENUITEMINFOA info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_ID | MIIM_STATE | MIIM_FTYPE | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = sizeof(text) - 1;
        if (!GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info))
            continue;
        fprintf(out, "item=%u|%04X|%s|%s\n", info.wID, info.fState,
                (info.fType & MFT_SEPARATOR) ? "separator" : "string", text);
    }
}

int Menu(const char* outFile)
{
    HWND menuWindow = nullptr;
    for (int i = 0; i < 200 && !menuWindow; ++i)
    {
        menuWindow = FindVisibleMenu();
        if (!menuWindow)
            Sleep(100);
    }
    if (!menuWindow)
        return 1;
    FILE* out = fopen(outFile, "w");
    if (!out)
        return 2;
    fprintf(out, "menu=1\n");
    HMENU menu = reinterpret_cast<HMENU>(SendMessageA(menuWindow, kGetMenuHandle, 0, 0));
    WriteItems(out, IsMenu(menu) ? menu : nullptr);
    PostMessageA(menuWindow, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    bool closed = false;
    for (int i = 0; i < 100 && !closed; ++i)
    {
        Sleep(100);
        closed = !IsWindow(menuWindow) || !IsWindowVisible(menuWindow);
    }
    fprintf(out, "closed=%d\n", closed ? 1 : 0);
    fclose(out);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    if (strcmp(argv[1], "--send") == 0)
        return Send(argv[2]);
    if (strcmp(argv[1], "--menu") == 0)
        return Menu(argv[2]);
    return 2;
}
