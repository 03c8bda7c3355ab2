// Where the product's installed files are looked for: beside the settings program, in the
// installer's folders, under Program Files and in the current directory.
#pragma once

#include <string>

// The path up to and including its last backslash; empty without one.
std::string GetDirectoryPart(const std::string& path);

// The folders the search asks the system for; an empty one is left out.
struct SystemFolders
{
    std::string programFolder;    // the settings program's own folder, with its backslash
    std::string programFiles;     // Program Files (for a 32-bit program, that of 32-bit programs)
    std::string currentDirectory; // the process's current directory
};

// The folders of this process as the system reports them.
SystemFolders GetSystemFolders();

// The first existing candidate for the file (a directory of that name counts), or empty.
std::string FindInstalledFile(const std::string& name);
// The same search over the given folders instead of the system's.
std::string FindInstalledFile(const std::string& name, const SystemFolders& folders);
