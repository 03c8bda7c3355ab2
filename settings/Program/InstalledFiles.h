// Where the product's installed files are looked for: beside the settings program, in the
// installer's folders, under Program Files and in the current directory.
#pragma once

#include <string>

// The path up to and including its last backslash; empty without one.
std::string GetDirectoryPart(const std::string& path);

// The first existing candidate for the file (a directory of that name counts), or empty.
std::string FindInstalledFile(const std::string& name);
