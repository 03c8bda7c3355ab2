// The crash report: the unhandled-exception filter that writes the minidump and hands over to
// the crash callback, and dialog 199 with its choice to mail the log and the dump.
#include "D3DApplication/CrashReport.h"

#include "D3DApplication/CrashDialogIds.h"
#include "D3DApplication/d3dapp.h"
#include "Utils/UIPrompt.h"

#include <dbghelp.h>

ReportSentHook g_pReportSentHook = nullptr;

namespace
{
using MiniDumpWriteDumpFunction = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                                PMINIDUMP_EXCEPTION_INFORMATION,
                                                PMINIDUMP_USER_STREAM_INFORMATION,
                                                PMINIDUMP_CALLBACK_INFORMATION);

bool WriteMiniDump(MiniDumpWriteDumpFunction writeDump, EXCEPTION_POINTERS* exception)
{
    HANDLE file = CreateFileA(CrashDumpPath().c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    MINIDUMP_EXCEPTION_INFORMATION information = {};
    information.ThreadId = GetCurrentThreadId();
    information.ExceptionPointers = exception;
    information.ClientPointers = FALSE;
    const BOOL written = writeDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal,
                                   &information, nullptr, nullptr);
    CloseHandle(file);
    return written != FALSE;
}

void CentreOnScreen(HWND dialog)
{
    RECT rect = {};
    GetWindowRect(dialog, &rect);
    const int x =
        static_cast<int>(GetSystemMetrics(SM_CXSCREEN) * 0.5 - (rect.right - rect.left) / 2);
    const int y =
        static_cast<int>(GetSystemMetrics(SM_CYSCREEN) * 0.5 - (rect.bottom - rect.top) / 2);
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// A run that asked for no modal UI gets the offer as a prompt line, declined: a crash in an
// unattended run ends instead of waiting on a dialog nobody answers.
INT_PTR ChooseCrashReport()
{
    if (IsPromptLogged())
        return ShowPrompt(nullptr,
                          "This 3D screensaver has encountered a problem and needs to close.",
                          "Error", MB_OK, IDC_CRASH_DONT_SEND);
    return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_CRASH_REPORT), nullptr,
                           &CrashDialogProc, 0);
}
} // namespace

// --- The exception filter ------------------------------------------------------

HMODULE LoadDbgHelp()
{
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof(path));
    if (n > 0 && n < sizeof(path))
    {
        std::string beside(path, n);
        beside.erase(beside.find_last_of('\\') + 1);
        if (HMODULE own = LoadLibraryA((beside + "DBGHELP.DLL").c_str()))
            return own;
    }
    return LoadLibraryA("DBGHELP.DLL");
}

std::string CrashDumpPath()
{
    char temp[260] = {};
    const DWORD n = GetTempPathA(sizeof(temp), temp);
    const std::string directory = n > 0 && n < sizeof(temp) ? std::string(temp, n) : ".\\";
    return directory + "minidump" + ".dmp";
}

LONG RunCrashFilter(EXCEPTION_POINTERS* exception, HMODULE (*loadDbgHelp)(),
                    std::optional<INT>* callbackExit)
{
    LONG result = EXCEPTION_CONTINUE_SEARCH;
    HMODULE dbgHelp = loadDbgHelp();
    auto writeDump = dbgHelp ? reinterpret_cast<MiniDumpWriteDumpFunction>(reinterpret_cast<void*>(
                                   GetProcAddress(dbgHelp, "MiniDumpWriteDump")))
                             : nullptr;
    if (writeDump && WriteMiniDump(writeDump, exception))
        result = EXCEPTION_EXECUTE_HANDLER;
    if (g_pCrashHook)
        *callbackExit = g_pCrashHook();
    return result;
}

LONG WINAPI CrashExceptionFilter(EXCEPTION_POINTERS* exception)
{
    std::optional<INT> exitCode;
    const LONG result = RunCrashFilter(exception, &LoadDbgHelp, &exitCode);
    // The crashed thread may hold any lock of the process: it ends without the usual detaching.
    if (exitCode)
        TerminateProcess(GetCurrentProcess(), static_cast<UINT>(*exitCode));
    return result;
}

// --- The crash dialog ----------------------------------------------------------

INT_PTR CALLBACK CrashDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message)
    {
    case WM_INITDIALOG:
        CentreOnScreen(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam))
        {
        case IDCANCEL:
        case IDC_CRASH_DONT_SEND:
            EndDialog(dialog, IDC_CRASH_DONT_SEND);
            return TRUE;
        case IDC_CRASH_SEND:
            EndDialog(dialog, IDC_CRASH_SEND);
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        EndDialog(dialog, IDC_CRASH_DONT_SEND);
        return TRUE;
    }
    return FALSE;
}

CrashReportOutcome OfferCrashReport(const std::vector<std::string>& files,
                                    const std::string& senderName,
                                    const CrashMailSettings& settings, CrashMailSender send)
{
    if (ChooseCrashReport() != IDC_CRASH_SEND)
        return CrashReportOutcome::NotSent;
    CrashMail mail;
    ComposeCrashReport(mail, files, senderName, settings);
    // Only a report the server took counts as the day's: a failed one is offered again.
    if (!send(mail, settings))
        return CrashReportOutcome::SendFailed;
    if (g_pReportSentHook)
        g_pReportSentHook();
    return CrashReportOutcome::Sent;
}

void ShowCrashReportDialog(const std::vector<std::string>& files, const std::string& senderName)
{
    OfferCrashReport(files, senderName, ReadCrashMailSettings(), &SendCrashMail);
    // Also reached on the thread that crashed, which may hold any lock of the process.
    TerminateProcess(GetCurrentProcess(), 1);
    ExitProcess(1);
}
