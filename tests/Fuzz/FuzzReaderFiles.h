// What the reader targets share: the source tree's shipped files, reached through Wine's Z:
// drive, and the input written as a file of the driver's scratch folder.
#pragma once

#include "FuzzTarget.h"

#include "Utils/Storage.h"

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

// A folder in front of the main storage while one input is read, so that the readers that
// open their files by name through the storages find the scratch file first.
class ScratchStorage
{
public:
    explicit ScratchStorage(const std::string& folder)
    {
        m_Storage.SetRootDirectory(folder);
        Storage::CMainStorage::GetInstance().AddStorage(&m_Storage, true);
    }
    ~ScratchStorage() { Storage::CMainStorage::GetInstance().RemoveStorage(&m_Storage); }
    ScratchStorage(const ScratchStorage&) = delete;
    ScratchStorage& operator=(const ScratchStorage&) = delete;

private:
    Storage::CDiskStorage m_Storage;
};

} // namespace Fuzz
