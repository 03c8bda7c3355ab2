// ShowPrompt: the message box, or its log line when a test run asked for no modal UI.
#include "Utils/UIPrompt.h"

#include "Utils/Log.h"

bool IsPromptLogged()
{
    char value[8] = {};
    const DWORD length = GetEnvironmentVariableA("COPPERGLEN_PROMPT_LOG", value, sizeof(value));
    return length == 1 && value[0] == '1';
}

int ShowPrompt(HWND owner, const std::string& text, const std::string& caption, UINT type,
               int defaultAnswer)
{
    if (!IsPromptLogged())
        return MessageBoxA(owner, text.c_str(), caption.c_str(), type);
    g_Log.Print("Prompt: %s: %s\n", caption.c_str(), text.c_str());
    return defaultAnswer;
}
