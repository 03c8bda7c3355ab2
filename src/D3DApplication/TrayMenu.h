// The wallpaper's tray menu: its items as a table built from the wallpaper's states, and the
// thread that shows the menu at the cursor and hands the choice back as a posted WM_COMMAND.
#pragma once

#include <functional>
#include <string>
#include <vector>
#include <windows.h>

// The menu's command ids, as WM_COMMAND carries them.
enum TrayCommand : UINT
{
    kTrayExit = 1001,
    kTrayStart = 1002,
    kTrayStop = 1003,
    kTraySettings = 1004,
    kTrayRunAtStartup = 1006,
    kTrayRestart = 1007,
    kTraySounds = 1008,
    kTrayMusic = 1009,
};

// The icon's callback message.
const UINT kTrayCallbackMessage = 2024;

// What the menu shows, read on the main thread when the icon is right-clicked.
struct TrayMenuStates
{
    bool active = false;
    bool sounds = false; // SoundsInWallpaper above 0
    bool music = false;  // MusicInWallpaper above 0
    bool runAtStartup = false;
};

// One item: a separator has MF_SEPARATOR, id 0 and no text.
struct TrayMenuItem
{
    std::string text;
    UINT id = 0;
    UINT flags = MF_STRING;
};

// The thirteen items in menu order, each text passed through translate.
std::vector<TrayMenuItem>
BuildTrayMenuItems(const TrayMenuStates& states,
                   const std::function<std::string(const std::string&)>& translate);

// Everything the menu thread needs, owned by it: the thread never reaches into the application,
// which may change its state or end while the menu is open.
struct TrayMenuRequest
{
    HWND target = nullptr; // the window the chosen command is posted to
    std::vector<TrayMenuItem> items;
};

// The thread procedure; takes a TrayMenuRequest made with new and deletes it. Returns 0.
DWORD WINAPI TrayMenuThread(LPVOID request);
