// The switches Windows passes a screen-saver file.
#include "settings/Program/CommandLine.h"

#include <gtest/gtest.h>

TEST(CommandLineTest, NoArgumentOpensTheSettings)
{
    const CommandLine line = ParseCommandLine("\"C:\\Copper Glen 3D Screensaver.scr\"");
    EXPECT_EQ(CommandLineMode::Settings, line.mode);
    EXPECT_EQ(0u, line.window);
}
