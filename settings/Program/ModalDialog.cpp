// The dialog procedure that hands each message to its dialog object.
#include "settings/Program/ModalDialog.h"

// The object travels as the creation parameter and comes back in WM_INITDIALOG. The call blocks
// until the dialog ends, so an object on the caller's stack lives long enough.
INT_PTR CModalDialog::DoModal(HWND parent, int resourceId)
{
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resourceId), parent,
                           &CModalDialog::DialogProc, reinterpret_cast<LPARAM>(this));
}

// This returns while the window lives on, so the object must outlast the window, which holds a
// plain pointer to it.
HWND CModalDialog::CreateModeless(HWND parent, int resourceId)
{
    return CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resourceId), parent,
                              &CModalDialog::DialogProc, reinterpret_cast<LPARAM>(this));
}

void CModalDialog::EndDialog(INT_PTR code)
{
    ::EndDialog(m_hWnd, code);
}

INT_PTR CALLBACK CModalDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
    {
        // Both links are set before the handler runs, so its WM_INITDIALOG code can already use
        // m_hWnd and GetItem.
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        reinterpret_cast<CModalDialog*>(lParam)->m_hWnd = window;
    }
    auto* dialog = reinterpret_cast<CModalDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    // Messages that come before WM_INITDIALOG (WM_SETFONT) find no object yet.
    if (!dialog)
        return FALSE;
    INT_PTR result = 0;
    const bool handled = dialog->HandleMessage(message, wParam, lParam, result);
    // This is the last message a window gets. The handler has seen it with m_hWnd still valid;
    // only then are the links cut.
    if (message == WM_NCDESTROY)
    {
        SetWindowLongPtrW(window, DWLP_USER, 0);
        dialog->m_hWnd = nullptr;
    }
    if (!handled)
        return FALSE;
    // For this message the system reads the return value itself; for the others it takes the
    // answer from DWLP_MSGRESULT.
    if (message == WM_INITDIALOG)
        return result;
    SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
    return TRUE;
}
