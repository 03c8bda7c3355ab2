// Program starts and the 32-bit system directory.
#include "Utils/Process.h"

#include <vector>

bool StartProgram(const std::string& path, const std::string& arguments, PROCESS_INFORMATION* info)
{
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    const std::string commandLine = "\"" + path + "\"" + arguments;
    std::vector<char> text(commandLine.begin(), commandLine.end());
    text.push_back('\0');
    return CreateProcessA(nullptr, text.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, info) != FALSE;
}

std::string GetSystemWow64Dir()
{
    char directory[2048] = {};
    UINT n = GetSystemWow64DirectoryA(directory, sizeof(directory));
    // A 32-bit Windows has no WOW64 folder: its system folder is the one the programs share.
    if (n == 0 || n >= sizeof(directory))
        n = GetSystemDirectoryA(directory, sizeof(directory));
    return std::string(directory, n < sizeof(directory) ? n : 0);
}
