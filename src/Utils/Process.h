// Starting other programs the one way the product does it, and the system folder that holds
// the screen-saver files.
#pragma once

#include <string>
#include <windows.h>

// Starts the program at path (quoted on the command line, arguments after it), shown normally,
// with nothing inherited. The caller closes the handles in info.
bool StartProgram(const std::string& path, const std::string& arguments, PROCESS_INFORMATION* info);

// The 32-bit system directory (where screen-saver files live), without a trailing backslash.
std::string GetSystemWow64Dir();
