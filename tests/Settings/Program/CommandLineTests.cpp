// The switches Windows passes a screen-saver file.
#include "settings/Program/CommandLine.h"

#include <gtest/gtest.h>

namespace
{
struct LineCase
{
    const char* line;
    CommandLineMode mode;
    uint32_t window;
};

const char kScr[] = "\"C:\\Program Files\\Copper Glen 3D Screensaver.scr\"";

std::string WithScr(const char* arguments)
{
    return std::string(kScr) + arguments;
}
} // namespace

TEST(CommandLineTest, SwitchesGiveTheirModeAndWindow)
{
    const LineCase cases[] = {
        {"", CommandLineMode::Settings, 0},
        {" /c", CommandLineMode::Settings, 0},
        {" /C:5678", CommandLineMode::Settings, 5678},
        {" -c 5678", CommandLineMode::Settings, 5678},
        {" /c:1234", CommandLineMode::Settings, 1234},
        {" /s", CommandLineMode::Run, 0},
        {" /S", CommandLineMode::Run, 0},
        {" /x", CommandLineMode::Run, 0},
        {" /", CommandLineMode::Run, 0},
        {" /9", CommandLineMode::Run, 0},
        {" /s 1234", CommandLineMode::Run, 0},
        {" /p 1234", CommandLineMode::Preview, 1234},
        {" -P 1234", CommandLineMode::Preview, 1234},
        {" /p", CommandLineMode::Preview, 0},
        {" /a 1234", CommandLineMode::ChangePassword, 1234},
        {" /t", CommandLineMode::Nothing, 0},
        {" /t 1234", CommandLineMode::Nothing, 0},
        {" 1234", CommandLineMode::Settings, 0},
        {" settings", CommandLineMode::Settings, 0},
        // The number is read where the digits start, like atoi.
        {" /p x7y8", CommandLineMode::Preview, 7},
        {" /p 00042", CommandLineMode::Preview, 42},
        // The largest window number, and one past it.
        {" /p 4294967295", CommandLineMode::Preview, 4294967295u},
        {" /p 4294967296", CommandLineMode::Preview, 0},
        {" /c:123456789012345678901234567890", CommandLineMode::Settings, 0},
    };
    for (const LineCase& c : cases)
    {
        SCOPED_TRACE(c.line);
        const CommandLine line = ParseCommandLine(WithScr(c.line).c_str());
        EXPECT_EQ(c.mode, line.mode);
        EXPECT_EQ(c.window, line.window);
    }
}

TEST(CommandLineTest, TheProgramPathIsSkippedWhole)
{
    const LineCase cases[] = {
        // A '-' inside the quoted path is part of the path.
        {"\"C:\\My-Saver Folder\\Copper Glen-3D.scr\"", CommandLineMode::Settings, 0},
        {"\"C:\\My-Saver Folder\\Copper Glen-3D.scr\" /p 77", CommandLineMode::Preview, 77},
        // No blank is skipped after the closing quote.
        {"\"C:\\a b\\x.scr\"/s", CommandLineMode::Run, 0},
        // Unquoted, the path ends at its first blank.
        {"C:\\Saver-Files\\CG.scr", CommandLineMode::Settings, 0},
        {"C:\\Saver-Files\\CG.scr /p 12", CommandLineMode::Preview, 12},
        {"C:\\Saver-Files\\CG.scr  -a 9", CommandLineMode::ChangePassword, 9},
        // An unclosed quote leaves nothing after the path.
        {"\"C:\\Saver -s.scr", CommandLineMode::Settings, 0},
        {"", CommandLineMode::Settings, 0},
    };
    for (const LineCase& c : cases)
    {
        SCOPED_TRACE(c.line);
        const CommandLine line = ParseCommandLine(c.line);
        EXPECT_EQ(c.mode, line.mode);
        EXPECT_EQ(c.window, line.window);
    }
}

TEST(CommandLineTest, NoLineOpensTheSettings)
{
    const CommandLine line = ParseCommandLine(nullptr);
    EXPECT_EQ(CommandLineMode::Settings, line.mode);
    EXPECT_EQ(0u, line.window);
}
