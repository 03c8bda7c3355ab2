// What a crash leaves: the unhandled-exception filter that writes the minidump and hands over to
// the crash callback, and the crash dialog that offers to mail the log and the dump.
#pragma once

#include "D3DApplication/CrashMail.h"

#include <optional>
#include <string>
#include <vector>

#include <windows.h>

// The process's unhandled-exception filter: 1 when the minidump was written, else 0; the crash
// callback (g_pCrashHook), when set, runs before and ends the process.
LONG WINAPI CrashExceptionFilter(EXCEPTION_POINTERS* exception);

// DbgHelp from the program's own directory, else by the system's search order; never freed.
HMODULE LoadDbgHelp();
// The dump's path: the temporary directory (".\" without one) and "minidump.dmp".
std::string CrashDumpPath();
// The filter's steps but its end: the dump through the DbgHelp that loadDbgHelp gives, then the
// crash callback, whose exit code goes to callbackExit. Returns the filter's result.
LONG RunCrashFilter(EXCEPTION_POINTERS* exception, HMODULE (*loadDbgHelp)(),
                    std::optional<INT>* callbackExit);

// Called when the server accepted the report; may be unset.
using ReportSentHook = void (*)();
extern ReportSentHook g_pReportSentHook;

// Dialog 199's procedure: centred on the screen at its start; "Don't send", Esc and the close box
// end it with 200, "Send Error Report" with 202.
INT_PTR CALLBACK CrashDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

enum class CrashReportOutcome
{
    NotSent,    // the user chose not to send
    Sent,       // the server accepted the mail
    SendFailed, // the user chose to send, the mail did not get through
};
using CrashMailSender = bool (*)(CrashMail& mail, const CrashMailSettings& settings);
// Dialog 199 and, on "Send Error Report", the mail of the files through send; the report-sent
// hook runs only when the server accepted it.
CrashReportOutcome OfferCrashReport(const std::vector<std::string>& files,
                                    const std::string& senderName,
                                    const CrashMailSettings& settings, CrashMailSender send);

// Shows dialog 199 and, on "Send Error Report", mails the files; ends the process with exit
// code 1 either way.
[[noreturn]] void ShowCrashReportDialog(const std::vector<std::string>& files,
                                        const std::string& senderName);
