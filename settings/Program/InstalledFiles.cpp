// The candidate folders of an installed file.
#include "settings/Program/InstalledFiles.h"

#include "Utils/Utils.h"
#include "settings/Program/SettingsRegistry.h"

#include <shlobj.h>
#include <vector>
#include <windows.h>

namespace
{
// Any attributes at all count as existing, so the search does not tell files from directories.
bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadFolderValue(const char* key, const char* valueName, bool use64BitView)
{
    std::string folder;
    RegReadString(HKEY_LOCAL_MACHINE, key, valueName, folder, use64BitView);
    return folder;
}

std::string ReadProgramFolder()
{
    char path[MAX_PATH + 1] = {};
    // A path that does not fit fills the buffer and returns its full size, hence the test for
    // equality as well.
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof(path));
    // A cut path would name some other folder.
    if (length == 0 || length >= sizeof(path))
        return std::string();
    return GetDirectoryPart(std::string(path, length));
}

std::string ReadProgramFilesFolder()
{
    char path[MAX_PATH] = {};
    // FALSE asks only for the path; the folder is not created when it is missing.
    if (!SHGetSpecialFolderPathA(nullptr, path, CSIDL_PROGRAM_FILES, FALSE))
        return std::string();
    return path;
}

std::string ReadCurrentDirectory()
{
    char path[2048] = {};
    const DWORD length = GetCurrentDirectoryA(sizeof(path), path);
    // When the buffer is too small the call returns the size it would need, which is larger than
    // the buffer, and the text must not be used.
    if (length == 0 || length >= sizeof(path))
        return std::string();
    return std::string(path, length);
}

// The folder, a backslash and the name; nothing for an empty folder.
void AddCandidate(std::vector<std::string>& candidates, const std::string& folder,
                  const std::string& name)
{
    if (!folder.empty())
        candidates.push_back(folder + "\\" + name);
}
} // namespace

std::string GetDirectoryPart(const std::string& path)
{
    const size_t slash = path.rfind('\\');
    // The backslash is kept: "C:\App\set.exe" gives "C:\App\".
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

SystemFolders GetSystemFolders()
{
    SystemFolders folders;
    folders.programFolder = ReadProgramFolder();
    folders.programFiles = ReadProgramFilesFolder();
    folders.currentDirectory = ReadCurrentDirectory();
    return folders;
}

std::string FindInstalledFile(const std::string& name)
{
    // The folders are read anew for each search, so a changed current directory takes effect at
    // once.
    return FindInstalledFile(name, GetSystemFolders());
}

std::string FindInstalledFile(const std::string& name, const SystemFolders& folders)
{
    // The order of these entries is the order of preference, with the settings program's own
    // folder first and the current directory last.
    std::vector<std::string> candidates;
    // This folder already ends in a backslash, so the name is joined directly instead of through
    // AddCandidate, which would add a second one.
    if (!folders.programFolder.empty())
        candidates.push_back(folders.programFolder + name);
    AddCandidate(candidates, ReadFolderValue(kSettingsKey, "AppPath", true), name);
    // The installers write their uninstall keys in this program's own registry view.
    AddCandidate(candidates, ReadFolderValue(kUninstallKey, "InstallLocation", false), name);
    AddCandidate(candidates, ReadFolderValue(kWallpaperUninstallKey, "InstallLocation", false),
                 name);
    // The test has to come before the joining: an empty folder plus the title would no longer be
    // empty and would get past AddCandidate.
    if (!folders.programFiles.empty())
        AddCandidate(candidates, folders.programFiles + "\\" + kProductTitle, name);
    AddCandidate(candidates, folders.currentDirectory, name);
    for (const std::string& candidate : candidates)
    {
        // The first hit ends the search, so a copy in a later folder is not noticed.
        if (Exists(candidate))
            return candidate;
    }
    return std::string();
}
