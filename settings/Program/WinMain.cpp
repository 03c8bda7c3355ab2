// The entry point of "Copper Glen 3D Screensaver.scr".
#include "settings/Program/SettingsProgram.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return RunSettingsProgram(GetCommandLineA());
}
