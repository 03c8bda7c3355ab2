// A small modal-dialog layer over DialogBoxParamW: the dialog object rides in the window's
// DWLP_USER slot and one virtual handler sees every message.
#pragma once

#include <windows.h>

class CModalDialog
{
public:
    CModalDialog() = default;
    virtual ~CModalDialog() = default;
    CModalDialog(const CModalDialog&) = delete;
    CModalDialog& operator=(const CModalDialog&) = delete;

    // Runs the program's dialog resource modally over the parent (none when null) and returns
    // the code EndDialog was given, or -1 when the dialog could not be made.
    INT_PTR DoModal(HWND parent, int resourceId);

    HWND GetHwnd() const { return m_hWnd; }
    HWND GetItem(int id) const { return GetDlgItem(m_hWnd, id); }

protected:
    // True when the message was handled; result is then the dialog procedure's answer
    // (WM_INITDIALOG: whether the system sets the focus).
    virtual bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) = 0;

    void EndDialog(INT_PTR code);
    // The same dialog as a modeless window over the same handler, for tests that look at its
    // controls while it lives; null when it could not be made. DestroyWindow ends it.
    HWND CreateModeless(HWND parent, int resourceId);

    HWND m_hWnd = nullptr;

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};
