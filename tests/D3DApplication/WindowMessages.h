// The test applications' windows and messages: a window class whose messages reach the
// application, one message handed straight to its message procedure, and the close request the
// application posted, taken out of the queue.
#pragma once

#include "D3DApplication/d3dapp.h"

inline void RegisterApplicationWindowClass(const char* name)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = WndProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = name;
    RegisterClassA(&windowClass);
}

inline LRESULT SendToApplication(CD3DApplication& app, UINT message, WPARAM wParam, LPARAM lParam)
{
    return app.MsgProc(app.GetMainWindow(), message, wParam, lParam);
}

// True when a close was asked for: drawing stopped and WM_CLOSE waiting in the queue. The
// message is taken out, never dispatched: its handler would clean the application up.
inline bool TakeCloseRequest(const CD3DApplication& app)
{
    MSG msg;
    const bool posted =
        PeekMessageA(&msg, app.GetMainWindow(), WM_CLOSE, WM_CLOSE, PM_REMOVE) != FALSE;
    return posted && !app.IsActive();
}
