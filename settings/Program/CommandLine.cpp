// Reading the screen-saver switches from the raw command line.
#include "settings/Program/CommandLine.h"

#include <cctype>

namespace
{
// Past the program path: a quoted path ends after its closing quote, an unquoted one after the
// first blank, so that a '-' inside either is never taken for a switch.
const char* SkipProgramPath(const char* line)
{
    if (*line == '"')
    {
        const char* end = line + 1;
        while (*end && *end != '"')
            ++end;
        return *end ? end + 1 : end;
    }
    while (*line && *line != ' ')
        ++line;
    return *line ? line + 1 : line;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The first decimal number from here on, as an unsigned 32-bit window number; 0 when there is
// no digit or the number does not fit.
uint32_t ReadWindowNumber(const char* text)
{
    while (*text && !IsDigit(*text))
        ++text;
    uint64_t value = 0;
    for (; IsDigit(*text); ++text)
    {
        value = value * 10 + static_cast<unsigned>(*text - '0');
        if (value > UINT32_MAX)
            return 0;
    }
    return static_cast<uint32_t>(value);
}
} // namespace

CommandLine ParseCommandLine(const char* commandLine)
{
    CommandLine result;
    if (!commandLine)
        return result;
    const char* rest = SkipProgramPath(commandLine);
    while (*rest && *rest != '/' && *rest != '-')
        ++rest;
    if (!*rest)
        return result;
    const char letter = static_cast<char>(tolower(static_cast<unsigned char>(rest[1])));
    switch (letter)
    {
    case 'c':
        result.mode = CommandLineMode::Settings;
        break;
    case 'p':
        result.mode = CommandLineMode::Preview;
        break;
    case 'a':
        result.mode = CommandLineMode::ChangePassword;
        break;
    case 't':
        result.mode = CommandLineMode::Nothing;
        return result;
    default:
        result.mode = CommandLineMode::Run;
        return result;
    }
    result.window = ReadWindowNumber(rest + 2);
    return result;
}
