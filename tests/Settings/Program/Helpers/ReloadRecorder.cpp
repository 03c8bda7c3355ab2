// Test helper that stands in for a running renderer: a top-level window of the renderer's class
// "Direct3D Window" that appends every reload message it gets to a file.
// Usage: ReloadRecorder.exe FILE [EVENT]  records until the named event EVENT (by default
//                                         "CopperGlenReloadRecorderStop") is set or WM_CLOSE
//        ReloadRecorder.exe --stop [EVENT] sets the event and exits
// FILE gets "ready" once the window exists, then "reload WPARAM LPARAM" per message. Exits 0,
// or 1 when the window or the event cannot be made.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace
{

const char kDefaultEvent[] = "CopperGlenReloadRecorderStop";
UINT g_ReloadMessage = 0;
FILE* g_pFile = nullptr;

void Record(const char* line)
{
    fputs(line, g_pFile);
    fflush(g_pFile);
}

LRESULT CALLBACK RecorderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == g_ReloadMessage)
    {
        char line[64];
        snprintf(line, sizeof(line), "reload %lu %ld\n", static_cast<unsigned long>(wParam),
                 static_cast<long>(lParam));
        Record(line);
        return 0;
    }
    if (message == WM_DESTROY)
        PostQuitMessage(0);
    return DefWindowProcA(window, message, wParam, lParam);
}

int Stop(const char* eventName)
{
    HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, eventName);
    if (!event)
        return 1;
    SetEvent(event);
    CloseHandle(event);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 1;
    if (strcmp(argv[1], "--stop") == 0)
        return Stop(argc > 2 ? argv[2] : kDefaultEvent);
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, argc > 2 ? argv[2] : kDefaultEvent);
    g_pFile = fopen(argv[1], "ab");
    if (!stop || !g_pFile)
        return 1;
    g_ReloadMessage = RegisterWindowMessageA("VantorelleReloadRegInfoMessage");
    WNDCLASSA wc = {};
    wc.lpfnWndProc = RecorderProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "Direct3D Window";
    // Never shown: it must not cover the dialog in the screenshots.
    HWND window = RegisterClassA(&wc)
                      ? CreateWindowExA(0, wc.lpszClassName, "Reload recorder", WS_POPUP, 0, 0, 16,
                                        16, nullptr, nullptr, wc.hInstance, nullptr)
                      : nullptr;
    if (!window)
        return 1;
    Record("ready\n");
    for (;;)
    {
        const DWORD woke = MsgWaitForMultipleObjects(1, &stop, FALSE, INFINITE, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0)
            break;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            if (msg.message == WM_QUIT)
            {
                fclose(g_pFile);
                return 0;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    DestroyWindow(window);
    fclose(g_pFile);
    return 0;
}
