// The modes of the screen-saver file.
#include "settings/Program/SettingsProgram.h"

#include "settings/Program/CommandLine.h"

int RunSettingsProgram(const char* commandLine)
{
    // TODO(entry)
    (void)commandLine;
    return 0;
}

void InitializeCom() {}
void RunSettingsMode(HWND) {}
void RunPreviewMode(HWND) {}
void RunChangePassword(HWND) {}
void RunSaver() {}
