// The candidate folders of an installed file.
#include "settings/Program/InstalledFiles.h"

std::string GetDirectoryPart(const std::string& path)
{
    const size_t slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FindInstalledFile(const std::string& name)
{
    // TODO(entry)
    (void)name;
    return std::string();
}
