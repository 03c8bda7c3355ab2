// Test helper: a stand-in "dwmapi.dll" beside the renderer (loaded with the override
// dwmapi=n,b), for Wine, which reports desktop composition off. It reports composition on until
// it is switched off, and appends each call it gets to the file named by COPPERGLEN_DWM_LOG, or
// "dwmapi.log" in the current directory.
#include <windows.h>

#include <cstdio>

namespace
{
BOOL g_Composition = TRUE;

void LogCall(const char* text)
{
    char path[MAX_PATH] = "dwmapi.log";
    GetEnvironmentVariableA("COPPERGLEN_DWM_LOG", path, sizeof(path));
    if (FILE* log = fopen(path, "a"))
    {
        fprintf(log, "%s\n", text);
        fclose(log);
    }
}
} // namespace

extern "C" __declspec(dllexport) HRESULT WINAPI DwmIsCompositionEnabled(BOOL* enabled)
{
    LogCall(g_Composition ? "DwmIsCompositionEnabled on" : "DwmIsCompositionEnabled off");
    if (!enabled)
        return E_INVALIDARG;
    *enabled = g_Composition;
    return S_OK;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DwmEnableComposition(UINT action)
{
    LogCall(action ? "DwmEnableComposition 1" : "DwmEnableComposition 0");
    g_Composition = action ? TRUE : FALSE;
    return S_OK;
}
