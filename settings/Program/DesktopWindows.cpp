// The desktop-window search and the reload message.
#include "settings/Program/DesktopWindows.h"

DesktopWindows FindDesktopWindows()
{
    // TODO(store)
    return DesktopWindows();
}

void PostReloadSettingsMessage()
{
    // TODO(store)
}
