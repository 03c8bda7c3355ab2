// The playlist text that the settings program stores and the renderer reads: one file path per
// line, each followed by "\n"; the same rules keep or drop an entry on both sides.
#pragma once

#include <string>
#include <vector>

// Splits at "\n" only (a "\r" stays in its line), skips empty lines and lines that begin with
// "#", and keeps the directory joined with the line when that names an existing file or
// directory, else the line itself when it does, else nothing. Appends the kept entries in
// order; true when the output is non-empty.
bool ParsePlaylist(std::vector<std::string>& entries, const std::string& directory,
                   const std::string& text);

// A copy of the entry at the index, which must be below the count.
std::string GetListItem(const std::vector<std::string>& list, size_t index);
