// The shell's desktop windows for a wallpaper without the real shell: "Progman" ("Program
// Manager") with its icon view "SHELLDLL_DefView", answering 0x052C as the shell does -- the icon
// view moves into a new top-level "WorkerW" and an empty "WorkerW" follows it in the z-order.
// The fake shell program and the wallpaper's benchmark make them in their own processes.
#pragma once

#include <windows.h>

#include <cstdio>

class FakeShellWindows
{
public:
    static const UINT kShellMessage = 0x052C;

    // With makeWorker false the message is answered but no worker window made; each message
    // is logged when log is given.
    static void Create(bool makeWorker, FILE* log)
    {
        s_bMakeWorker = makeWorker;
        s_pLog = log;
        Register("Progman", ShellProc, GRAY_BRUSH);
        Register("SHELLDLL_DefView", DefWindowProcA, WHITE_BRUSH);
        Register("WorkerW", DefWindowProcA, DKGRAY_BRUSH);
        HWND shell =
            CreateWindowExA(WS_EX_TOOLWINDOW, "Progman", "Program Manager", WS_POPUP | WS_VISIBLE,
                            0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                            nullptr, nullptr, nullptr, nullptr);
        s_hIconView = CreateWindowExA(0, "SHELLDLL_DefView", "", WS_CHILD | WS_VISIBLE, 0, 0, 32,
                                      32, shell, nullptr, nullptr, nullptr);
        ToBottom(shell);
    }

private:
    static void Register(const char* name, WNDPROC proc, int brush)
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = proc;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(brush));
        wc.lpszClassName = name;
        RegisterClassA(&wc);
    }

    static void ToBottom(HWND window)
    {
        SetWindowPos(window, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }

    static void MakeWorkers(HWND shell)
    {
        if (!s_bMakeWorker || s_hIconWorker)
            return;
        // Made before the icons' worker, the empty worker lies right behind it in the z-order,
        // as windows are made on top.
        CreateWindowExA(WS_EX_TOOLWINDOW, "WorkerW", "", WS_POPUP | WS_VISIBLE, 0, 0,
                        GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr,
                        nullptr, nullptr, nullptr);
        // The icons' worker stays small, so that a capture of the screen sees the wallpaper.
        s_hIconWorker = CreateWindowExA(WS_EX_TOOLWINDOW, "WorkerW", "", WS_POPUP | WS_VISIBLE, 0,
                                        0, 32, 32, nullptr, nullptr, nullptr, nullptr);
        SetParent(s_hIconView, s_hIconWorker);
        ToBottom(shell);
    }

    static LRESULT CALLBACK ShellProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message != kShellMessage)
            return DefWindowProcA(hWnd, message, wParam, lParam);
        if (s_pLog)
        {
            fprintf(s_pLog, "0x052C %u,%u\n", static_cast<unsigned>(wParam),
                    static_cast<unsigned>(lParam));
            fflush(s_pLog);
        }
        MakeWorkers(hWnd);
        return 0;
    }

    static inline bool s_bMakeWorker = true;
    static inline FILE* s_pLog = nullptr;
    static inline HWND s_hIconView = nullptr;
    static inline HWND s_hIconWorker = nullptr;
};
