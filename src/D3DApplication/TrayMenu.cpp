// The wallpaper's tray menu: its table and the thread that tracks it.
#include "D3DApplication/TrayMenu.h"

#include <memory>

namespace
{
const UINT kGreyed = MF_GRAYED | MF_DISABLED;

TrayMenuItem Separator()
{
    TrayMenuItem item;
    item.flags = MF_SEPARATOR;
    return item;
}

TrayMenuItem Item(const std::string& text, UINT id, UINT flags)
{
    TrayMenuItem item;
    item.text = text;
    item.id = id;
    item.flags = MF_STRING | flags;
    return item;
}

HMENU CreateMenuOf(const std::vector<TrayMenuItem>& items)
{
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return nullptr;
    for (const TrayMenuItem& item : items)
    {
        if (item.flags & MF_SEPARATOR)
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        else
            AppendMenuA(menu, item.flags, item.id, item.text.c_str());
    }
    return menu;
}

// Tracks the menu at the cursor and posts the choice, 0 when none was made; nothing is posted
// when the cursor cannot be read or the owner cannot take the foreground, without which the
// menu would not close on a click elsewhere.
void TrackAndPost(HMENU menu, HWND owner, HWND target)
{
    POINT cursor = {};
    if (!GetCursorPos(&cursor) || !SetForegroundWindow(owner))
        return;
    const UINT chosen =
        static_cast<UINT>(TrackPopupMenu(menu, TPM_RIGHTALIGN | TPM_NONOTIFY | TPM_RETURNCMD,
                                         cursor.x, cursor.y, 0, owner, nullptr));
    // The owner must see a message after the menu, or the next menu may not open at once.
    PostMessageA(owner, WM_NULL, 0, 0);
    PostMessageA(target, WM_COMMAND, chosen, 0);
}
} // namespace

std::vector<TrayMenuItem>
BuildTrayMenuItems(const TrayMenuStates& states,
                   const std::function<std::string(const std::string&)>& translate)
{
    return {
        Item(translate("Start"), kTrayStart, states.active ? kGreyed : 0),
        Item(translate("Stop"), kTrayStop, states.active ? 0 : kGreyed),
        Separator(),
        Item(translate("Restart"), kTrayRestart, 0),
        Separator(),
        Item(translate("Enable sounds"), kTraySounds, states.sounds ? MF_CHECKED : 0),
        Item(translate("Enable music"), kTrayMusic, states.music ? MF_CHECKED : 0),
        Separator(),
        Item(translate("Settings..."), kTraySettings, 0),
        Separator(),
        Item(translate("Run at Windows startup"), kTrayRunAtStartup,
             states.runAtStartup ? MF_CHECKED : 0),
        Separator(),
        Item(translate("Exit"), kTrayExit, 0),
    };
}

DWORD WINAPI TrayMenuThread(LPVOID parameter)
{
    std::unique_ptr<TrayMenuRequest> request(static_cast<TrayMenuRequest*>(parameter));
    HWND owner =
        CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr);
    HMENU menu = CreateMenuOf(request->items);
    if (!menu)
    {
        DestroyWindow(owner);
        return 0;
    }
    TrackAndPost(menu, owner, request->target);
    DestroyMenu(menu);
    DestroyWindow(owner);
    return 0;
}
