// The shipped sounds for the tests: a sound whose name no resource of the test program holds is
// read as a file of the working directory, so while one of these lives that is the source
// tree's sounds folder, read through Wine's Z: drive.
#pragma once

#include <windows.h>

#include <string>

class ShippedSoundsDirectory
{
public:
    ShippedSoundsDirectory()
    {
        GetCurrentDirectoryA(MAX_PATH, m_Previous);
        const std::string here = "Z:" __FILE__;
        const std::string folder =
            here.substr(0, here.rfind("tests/Support/")) + "resources/sounds";
        SetCurrentDirectoryA(folder.c_str());
    }
    ~ShippedSoundsDirectory() { SetCurrentDirectoryA(m_Previous); }
    ShippedSoundsDirectory(const ShippedSoundsDirectory&) = delete;
    ShippedSoundsDirectory& operator=(const ShippedSoundsDirectory&) = delete;

private:
    char m_Previous[MAX_PATH] = {};
};
