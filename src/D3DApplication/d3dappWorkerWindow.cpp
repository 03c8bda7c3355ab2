// CD3DApplication: the wallpaper's window behind the desktop icons -- the shell's worker window
// it becomes a child of, or the "Progman" window with the wallpaper layered behind the icon view.
#include "D3DApplication/d3dapp.h"

#include <versionhelpers.h>

namespace
{
const UINT kShellMessage = 0x052C;
const DWORD kWorkerSearchMilliseconds = 5000;

HWND FindShellWindow()
{
    return FindWindowA("Progman", "Program Manager");
}

HWND FindIconView(HWND parent)
{
    return FindWindowExA(parent, nullptr, "SHELLDLL_DefView", nullptr);
}

bool IsWindows8OrLater()
{
    OSVERSIONINFOEXW info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    info.dwMajorVersion = 6;
    info.dwMinorVersion = 2;
    info.wServicePackMajor = 0;
    DWORDLONG condition = 0;
    condition = VerSetConditionMask(condition, VER_MAJORVERSION, VER_GREATER_EQUAL);
    condition = VerSetConditionMask(condition, VER_MINORVERSION, VER_GREATER_EQUAL);
    condition = VerSetConditionMask(condition, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR,
                              condition) != FALSE;
}
} // namespace

void CD3DApplication::FindDesktopWorkerWindow(bool useLayeredChild)
{
    m_bLayeredChild = m_bLayeredChild || useLayeredChild;
    HWND shell = FindShellWindow();
    if (!shell)
        return;
    // Asks the shell to put its icon view into a worker window of its own, with an empty worker
    // window behind it that the wallpaper can draw in.
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(shell, kShellMessage, 13, 0, SMTO_NORMAL, 1000, &ignored);
    SendMessageTimeoutA(shell, kShellMessage, 13, 1, SMTO_NORMAL, 1000, &ignored);
    if (m_bLayeredChild)
    {
        m_hDesktopParent = shell;
        return;
    }

    HWND worker = nullptr;
    HWND iconView = nullptr;
    HWND candidate = nullptr;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start <= kWorkerSearchMilliseconds)
    {
        PreciseSleep(10);
        // Past the last worker window the walk starts over.
        worker = FindWindowExA(nullptr, worker, "WorkerW", nullptr);
        if (!worker)
            continue;
        iconView = FindIconView(worker);
        if (!iconView)
            continue;
        candidate = FindWindowExA(nullptr, worker, "WorkerW", nullptr);
        if (candidate)
            break;
    }

    if (iconView)
    {
        if (IsWindows8OrLater())
        {
            m_hDesktopParent = candidate;
        }
        else
        {
            // Before Windows 8 the shell draws its desktop into that worker window, over the
            // wallpaper's; hidden, the "Progman" window shows the wallpaper.
            if (candidate)
                ShowWindow(candidate, SW_HIDE);
            m_hDesktopParent = shell;
        }
    }
    if (!m_hDesktopParent && !m_bLayeredChild)
        FindDesktopWorkerWindow(true);
}

void CD3DApplication::PlaceLayeredChild()
{
    SetLayeredWindowAttributes(m_hWnd, 0, 255, LWA_ALPHA);
    HWND iconView = FindIconView(m_hDesktopParent);
    SetWindowPos(m_hWnd, iconView, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    RedrawWindow(nullptr, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW |
                     RDW_FRAME);
}
