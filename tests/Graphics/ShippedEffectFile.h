// The text of a shipped effect file, read from the source tree through Wine's Z: drive, for the
// tests that draw with what the renderer ships.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

inline std::string ReadShippedEffect(const std::string& fileName)
{
    std::string path = "Z:" __FILE__;
    path = path.substr(0, path.rfind("tests/Graphics/")) + "resources/effects/" + fileName;
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}
