// ShowPrompt: the message box, or its log line when a test run asked for no modal UI.
#include "Utils/UIPrompt.h"

#include "Utils/Log.h"
#include "Utils/Utils.h"

#include <cstdio>

namespace
{
std::string EnvironmentText(const char* name)
{
    char value[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof(value));
    if (length == 0 || length >= sizeof(value))
        return std::string();
    return std::string(value, length);
}

// A test can collect the prompts of a process that writes no log file of its own.
void AppendToPromptFile(const std::string& line)
{
    const std::string path = EnvironmentText("COPPERGLEN_PROMPT_FILE");
    if (path.empty())
        return;
    FILE* file = fopen(path.c_str(), "ab");
    if (!file)
        return;
    fwrite(line.data(), 1, line.size(), file);
    fclose(file);
}
void LogPrompt(const std::string& text, const std::string& caption)
{
    g_Log.Print("Prompt: %s: %s\n", caption.c_str(), text.c_str());
    AppendToPromptFile("Prompt: " + caption + ": " + text + "\n");
}
} // namespace

bool IsPromptLogged()
{
    return EnvironmentText("COPPERGLEN_PROMPT_LOG") == "1";
}

int ShowPrompt(HWND owner, const std::string& text, const std::string& caption, UINT type,
               int defaultAnswer)
{
    if (!IsPromptLogged())
        return MessageBoxA(owner, text.c_str(), caption.c_str(), type);
    LogPrompt(text, caption);
    return defaultAnswer;
}

int ShowPrompt(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type,
               int defaultAnswer)
{
    if (!IsPromptLogged())
        return MessageBoxW(owner, text.c_str(), caption.c_str(), type);
    LogPrompt(WideToMultiByte(text, CP_UTF8), WideToMultiByte(caption, CP_UTF8));
    return defaultAnswer;
}

// --- the shell's open under the test switch
void LogShellOpen(const std::string& address)
{
    g_Log.Print("Open: %s\n", address.c_str());
    AppendToPromptFile("Open: " + address + "\n");
}
