// The renderer's entry: one application object on the stack, created, run and torn down.
#include "city/CopperGlen.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR commandLine, int)
{
    INT exitCode = 0;
    CopperGlen app(commandLine ? commandLine : "");
    if (SUCCEEDED(app.Create(hInstance)))
        exitCode = app.Run();
    return app.Finish(exitCode);
}
