// The playlist text's rules, shared by the settings program and the renderer.
#include "settings/Shared/Playlist.h"

bool ParsePlaylist(std::vector<std::string>&, const std::string&, const std::string&)
{
    return false;
}

std::string GetListItem(const std::vector<std::string>& list, size_t index)
{
    return list[index];
}
