// The switches Windows gives a screen-saver file, read into one mode and its window.
#pragma once

#include <cstdint>

enum class CommandLineMode
{
    Settings,       // no switch, or c
    Preview,        // p
    ChangePassword, // a
    Nothing,        // t
    Run             // any other letter (s in practice)
};

struct CommandLine
{
    CommandLineMode mode = CommandLineMode::Settings;
    // The owner (Settings, ChangePassword) or parent (Preview) window; 0 when none.
    uint32_t window = 0;
};

// Reads the raw process command line, program path included.
CommandLine ParseCommandLine(const char* commandLine);
