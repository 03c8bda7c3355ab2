// The playlist text's rules, shared by the settings program and the renderer.
#include "settings/Shared/Playlist.h"

#include <windows.h>

namespace
{
bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The entry a line stands for, or an empty text when it names nothing that exists.
std::string ResolveLine(const std::string& directory, const std::string& line)
{
    if (line.empty() || line[0] == '#')
        return std::string();
    const std::string joined = directory + line;
    if (Exists(joined))
        return joined;
    if (Exists(line))
        return line;
    return std::string();
}
} // namespace

bool ParsePlaylist(std::vector<std::string>& entries, const std::string& directory,
                   const std::string& text)
{
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string entry = ResolveLine(directory, text.substr(start, end - start));
        if (!entry.empty())
            entries.push_back(std::move(entry));
        start = end + 1;
    }
    return !entries.empty();
}

std::string GetListItem(const std::vector<std::string>& list, size_t index)
{
    return list[index];
}
