// Test helper: the shell's desktop windows for a wallpaper run under Wine, which has none. It
// makes "Progman" ("Program Manager") with its icon view "SHELLDLL_DefView" and answers 0x052C
// as the shell does: the icon view moves into a new top-level "WorkerW" and an empty "WorkerW"
// follows it. Each message it gets is logged.
// Usage:
//   FakeShell.exe LOG-FILE STOP-FILE [--no-worker]   runs until STOP-FILE exists; with
//                                                    --no-worker 0x052C makes no worker window
//   FakeShell.exe --inspect OUT-FILE                 writes what the wallpaper's window is a
//                                                    child of, its styles and its neighbours
//   FakeShell.exe --post MESSAGE WPARAM LPARAM       posts a message to the wallpaper's window
// Exits 0, 1 when the wallpaper's window is not found, 2 on bad arguments.
#include "FakeShellWindows.h"
#include "WallpaperWindow.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

int RunShell(const char* logFile, const char* stopFile, bool makeWorker)
{
    FILE* log = fopen(logFile, "w");
    if (!log)
        return 2;
    FakeShellWindows::Create(makeWorker, log);
    fprintf(log, "ready\n");
    fflush(log);
    for (;;)
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        if (GetFileAttributesA(stopFile) != INVALID_FILE_ATTRIBUTES)
            break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    fclose(log);
    return 0;
}

std::string ClassOf(HWND window)
{
    char name[256] = {};
    if (!window || !GetClassNameA(window, name, sizeof(name)))
        return "none";
    return name;
}

// Which top-level "WorkerW" in z-order the window is, counting from 1; 0 for none.
int WorkerIndex(HWND window)
{
    int index = 0;
    for (HWND worker = FindWindowExA(nullptr, nullptr, "WorkerW", nullptr); worker;
         worker = FindWindowExA(nullptr, worker, "WorkerW", nullptr))
    {
        ++index;
        if (worker == window)
            return index;
    }
    return 0;
}

int Inspect(const char* outFile)
{
    HWND window = FindWallpaperWindow();
    if (!window)
        return 1;
    FILE* out = fopen(outFile, "w");
    if (!out)
        return 2;
    HWND parent = GetAncestor(window, GA_PARENT);
    if (parent == GetDesktopWindow())
        parent = nullptr;
    RECT rc = {};
    GetWindowRect(window, &rc);
    fprintf(out, "parent=%s\n", ClassOf(parent).c_str());
    fprintf(out, "parent_worker=%d\n", WorkerIndex(parent));
    fprintf(out, "style=%08lX\n", static_cast<unsigned long>(GetWindowLongA(window, GWL_STYLE)));
    fprintf(out, "exstyle=%08lX\n",
            static_cast<unsigned long>(GetWindowLongA(window, GWL_EXSTYLE)));
    fprintf(out, "visible=%d\n", IsWindowVisible(window) ? 1 : 0);
    fprintf(out, "rect=%ld,%ld,%ld,%ld\n", rc.left, rc.top, rc.right, rc.bottom);
    // The sibling right above it in the z-order.
    fprintf(out, "above=%s\n", ClassOf(GetWindow(window, GW_HWNDPREV)).c_str());
    int worker = 0;
    for (HWND w = FindWindowExA(nullptr, nullptr, "WorkerW", nullptr); w;
         w = FindWindowExA(nullptr, w, "WorkerW", nullptr))
    {
        ++worker;
        fprintf(out, "worker%d_visible=%d\n", worker, IsWindowVisible(w) ? 1 : 0);
        fprintf(out, "worker%d_icons=%d\n", worker,
                FindWindowExA(w, nullptr, "SHELLDLL_DefView", nullptr) ? 1 : 0);
    }
    // The top-level windows from the top of the z-order down, for a failure's message.
    std::string order;
    for (HWND top = GetTopWindow(nullptr); top; top = GetWindow(top, GW_HWNDNEXT))
        order += (order.empty() ? "" : " ") + ClassOf(top);
    fprintf(out, "order=%s\n", order.c_str());
    fclose(out);
    return 0;
}

int Post(const char* message, const char* wParam, const char* lParam)
{
    HWND window = FindWallpaperWindow();
    if (!window)
        return 1;
    const UINT id = static_cast<UINT>(strtoul(message, nullptr, 0));
    return PostMessageA(window, id, strtoull(wParam, nullptr, 0), strtoll(lParam, nullptr, 0)) ? 0
                                                                                               : 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && strcmp(argv[1], "--inspect") == 0)
        return Inspect(argv[2]);
    if (argc == 5 && strcmp(argv[1], "--post") == 0)
        return Post(argv[2], argv[3], argv[4]);
    const bool noWorker = argc == 4 && strcmp(argv[3], "--no-worker") == 0;
    if (argc != 3 && !noWorker)
        return 2;
    return RunShell(argv[1], argv[2], !noWorker);
}
