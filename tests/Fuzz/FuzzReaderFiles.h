// What the reader targets share: the source tree's shipped files, reached through Wine's Z:
// drive, and the input written as a file of the driver's scratch folder.
#pragma once

#include "FuzzTarget.h"

#include <cstdio>
#include <string>
#include <vector>

namespace Fuzz
{

// A path under the repository root, for readers that take further shipped files beside the
// damaged one (the effects' Lua libraries).
inline std::string RepositoryPath(const std::string& relative)
{
    std::string path = "Z:" __FILE__;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path.substr(0, path.rfind("tests/Fuzz/")) + relative;
}

// The scratch folder as a narrow path, which the storages and the readers take.
inline std::string ScratchPath(FuzzContext& context, const std::string& name)
{
    const std::wstring& folder = context.ScratchFolder();
    std::string narrow(folder.begin(), folder.end());
    return narrow + "\\" + name;
}

// Writes the input as the named file of the scratch folder and returns its path.
inline std::string WriteScratchFile(FuzzContext& context, const std::string& name,
                                    const std::vector<uint8_t>& input)
{
    const std::string path = ScratchPath(context, name);
    FILE* stream = std::fopen(path.c_str(), "wb");
    if (stream)
    {
        if (!input.empty())
            std::fwrite(input.data(), 1, input.size(), stream);
        std::fclose(stream);
    }
    return path;
}

} // namespace Fuzz
