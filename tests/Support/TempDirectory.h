// A scratch directory under the Windows temporary folder, removed with its files at the end.
#pragma once

#include <cstdio>
#include <string>
#include <vector>
#include <windows.h>

class TempDirectory
{
public:
    TempDirectory()
    {
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        static int counter = 0;
        m_Path = std::string(base) + "copperglen_test_" + std::to_string(GetCurrentProcessId()) +
                 "_" + std::to_string(++counter);
        CreateDirectoryA(m_Path.c_str(), nullptr);
    }
    ~TempDirectory()
    {
        for (const std::string& file : m_Files)
            DeleteFileA(file.c_str());
        RemoveDirectoryA(m_Path.c_str());
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::string& Path() const { return m_Path; }

    // Writes the bytes as they are (binary) and returns the file's full path.
    std::string Write(const std::string& name, const std::string& bytes)
    {
        std::string path = m_Path + "\\" + name;
        FILE* f = fopen(path.c_str(), "wb");
        if (f)
        {
            fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
        m_Files.push_back(path);
        return path;
    }

private:
    std::string m_Path;
    std::vector<std::string> m_Files;
};
