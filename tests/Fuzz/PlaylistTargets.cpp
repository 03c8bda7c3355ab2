// The playlist text: a damaged text of the playlist value parsed against a scratch folder that
// holds a few of the files it names, with and without that folder as the directory, and every
// kept entry taken back. Built into both drivers: the settings program reads the same text.
#include "FuzzReaderFiles.h"

#include "settings/Shared/Playlist.h"

#include <windows.h>

namespace
{
void ReadPlaylist(Fuzz::FuzzContext& context, const std::vector<uint8_t>& input)
{
    for (const char* name : {"a.ogg", "b.mp3", "C.OGG", "list.m3u"})
        Fuzz::WriteScratchFile(context, name, {});
    CreateDirectoryA(Fuzz::ScratchPath(context, "folder").c_str(), nullptr);
    // The registry hands the text over up to its first NUL.
    const std::string text(input.begin(), input.end());
    const std::string value = text.substr(0, text.find('\0'));
    for (const std::string& directory : {std::string(), Fuzz::ScratchPath(context, "")})
    {
        std::vector<std::string> entries;
        ParsePlaylist(entries, directory, value);
        for (size_t i = 0; i < entries.size(); ++i)
            GetListItem(entries, i);
    }
}
} // namespace

static const bool registered = Fuzz::RegisterTarget(
    {"playlist", {"tests/Fuzz/seeds/playlist"}, "", Fuzz::InputKind::Text, ReadPlaylist});
