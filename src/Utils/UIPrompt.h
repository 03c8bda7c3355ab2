// The one way the programs show a modal message box, so that an unattended test run can answer
// it: with COPPERGLEN_PROMPT_LOG=1 the box is logged instead and the default answer returned.
#pragma once

#include <string>
#include <windows.h>

// MessageBoxA(owner, text, caption, type) and its answer; under the test switch logs
// "Prompt: <caption>: <text>\n" and returns defaultAnswer without showing anything.
int ShowPrompt(HWND owner, const std::string& text, const std::string& caption, UINT type,
               int defaultAnswer = IDOK);

// The same with MessageBoxW, for texts in any language; the log line is in UTF-8.
int ShowPrompt(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type,
               int defaultAnswer = IDOK);

// Whether the environment variable COPPERGLEN_PROMPT_LOG reads exactly "1".
bool IsPromptLogged();

// --- the shell's open under the test switch
// Logs "Open: <address>\n" where the prompts go, for a test run that opens no browser.
void LogShellOpen(const std::string& address);
