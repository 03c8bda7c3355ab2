// The prompt seam: under the test switch it logs and answers by default; otherwise a real box
// is shown (answered here by a helper thread that cancels it).
#include "Utils/UIPrompt.h"

#include "Utils/Log.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace
{
class PromptSwitch
{
public:
    explicit PromptSwitch(const char* value) { SetEnvironmentVariableA(kName, value); }
    ~PromptSwitch() { SetEnvironmentVariableA(kName, nullptr); }

private:
    static constexpr const char* kName = "COPPERGLEN_PROMPT_LOG";
};

std::string LogSince(size_t start)
{
    return g_Log.GetText().substr(start);
}

// Cancels the box with this caption once it appears (the first box of a process can take
// seconds under Wine); gives up after a minute.
void CancelBoxLater(const char* caption, std::atomic<bool>& found)
{
    for (int i = 0; i < 6000 && !found; ++i)
    {
        if (HWND box = FindWindowA(nullptr, caption))
        {
            found = true;
            PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
        }
        Sleep(10);
    }
}
} // namespace

TEST(UIPromptTest, LogsTheBoxAndReturnsTheDefaultAnswerUnderTheSwitch)
{
    PromptSwitch on("1");
    const size_t start = g_Log.GetText().size();
    EXPECT_EQ(IDOK, ShowPrompt(nullptr, "Line one\nline two 100%", "Caption", MB_ICONERROR));
    EXPECT_EQ(IDNO, ShowPrompt(nullptr, "Really?", "Ask", MB_YESNO, IDNO));
    const std::string log = LogSince(start);
    EXPECT_NE(std::string::npos, log.find("Prompt: Caption: Line one\n"));
    EXPECT_NE(std::string::npos, log.find("line two 100%"));
    EXPECT_NE(std::string::npos, log.find("Prompt: Ask: Really?\n"));
}

TEST(UIPromptTest, ShowsARealBoxWhenTheSwitchIsNotOne)
{
    for (const char* value : {"0", "11"})
    {
        PromptSwitch other(value);
        const size_t start = g_Log.GetText().size();
        std::atomic<bool> found{false};
        std::thread closer(CancelBoxLater, "CopperGlen prompt test", std::ref(found));
        const int answer =
            ShowPrompt(nullptr, "Cancel me", "CopperGlen prompt test", MB_OKCANCEL, IDOK);
        closer.join();
        EXPECT_TRUE(found) << value;
        EXPECT_EQ(IDCANCEL, answer) << value;
        EXPECT_EQ("", LogSince(start)) << value;
    }
}

TEST(UIPromptTest, CollectsPromptsInTheNamedFileToo)
{
    PromptSwitch on("1");
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    const std::string path = std::string(dir) + "copperglen_prompts.txt";
    DeleteFileA(path.c_str());
    SetEnvironmentVariableA("COPPERGLEN_PROMPT_FILE", path.c_str());
    ShowPrompt(nullptr, "First", "One", MB_OK);
    ShowPrompt(nullptr, "Second", "Two", MB_OK);
    SetEnvironmentVariableA("COPPERGLEN_PROMPT_FILE", nullptr);
    FILE* file = fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, file);
    char text[256] = {};
    fread(text, 1, sizeof(text) - 1, file);
    fclose(file);
    DeleteFileA(path.c_str());
    EXPECT_STREQ("Prompt: One: First\nPrompt: Two: Second\n", text);
}
