// What a crash leaves: the unhandled-exception filter that writes the minidump and hands over to
// the crash callback, and the crash dialog that offers to mail the log and the dump.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

// The process's unhandled-exception filter: 1 when the minidump was written, else 0; the crash
// callback (g_pCrashHook), when set, runs before and ends the process.
LONG WINAPI CrashExceptionFilter(EXCEPTION_POINTERS* exception);

// Called when the user chose to send the report; may be unset.
using ReportSentHook = void (*)();
extern ReportSentHook g_pReportSentHook;

// Shows dialog 199 and, on "Send Error Report", mails the files; ends the process with exit
// code 1 either way.
[[noreturn]] void ShowCrashReportDialog(const std::vector<std::string>& files,
                                        const std::string& senderName);
