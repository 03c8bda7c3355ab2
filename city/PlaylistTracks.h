// The music tracks that the user's playlist text gives the city: its surviving entries in order,
// each with the engine it asks for.
#pragma once

#include <string>
#include <vector>

struct PlaylistTrack
{
    std::string path;
    // The music player's track kind: an OGG stream or a file for the other engines.
    int kind = 0;
};

// An entry ending in exactly "ogg" (lower case) streams as OGG; anything else, ".OGG" included,
// goes to the other engines.
int PlaylistTrackKind(const std::string& entry);

// The entries of the text that name existing files or directories, in the order of the text.
std::vector<PlaylistTrack> PlaylistTracks(const std::string& text);
