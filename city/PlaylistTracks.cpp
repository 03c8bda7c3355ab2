// The playlist text turned into the city's music tracks.
#include "city/PlaylistTracks.h"

#include "D3DApplication/MusicPlayer.h"
#include "settings/Shared/Playlist.h"

// Splits the playlist text into entries and labels each with the kind of player it needs. The kind
// comes from the last three characters alone, without looking for a dot; the length test comes
// first because n - 3 would wrap around for shorter entries.
int PlaylistTrackKind(const std::string& entry)
{
    const size_t n = entry.size();
    if (n >= 3 && entry.compare(n - 3, 3, "ogg") == 0)
        return CMusicPlayer::kOggTrack;
    return CMusicPlayer::kOtherTrack;
}

std::vector<PlaylistTrack> PlaylistTracks(const std::string& text)
{
    std::vector<std::string> entries;
    ParsePlaylist(entries, std::string(), text);
    std::vector<PlaylistTrack> tracks;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        PlaylistTrack track;
        track.path = GetListItem(entries, i);
        track.kind = PlaylistTrackKind(track.path);
        tracks.push_back(std::move(track));
    }
    return tracks;
}
