// The renderer's entry: one application object on the stack, created, run and torn down.
#include "city/CopperGlen.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR commandLine, int)
{
    INT exitCode = 0;
    CopperGlen app(commandLine ? commandLine : "");
    if (SUCCEEDED(app.Create(hInstance)))
        exitCode = app.Run();
    // A run that ended early ends the process here, as it stood: its window, device and log are
    // left as they were, with no last reset, hiding, releases or destructors.
    if (app.HasPendingExit())
        ExitProcess(app.GetPendingExitCode());
    return app.Finish(exitCode);
}
