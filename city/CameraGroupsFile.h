// CameraGroupsFile: what the camera-groups file says of the camera groups -- which may start,
// which run back and forth, stand still, keep running or fade, and which may not follow which.
#pragma once

#include <set>
#include <string>
#include <vector>

// Group numbers are counted from 1, as the camera names give them.
struct CameraGroupsFile
{
    std::vector<int> startGroups;
    std::set<int> reversiveGroups;
    std::set<int> staticGroups;
    std::set<int> cycledGroups;
    std::set<int> fadeGroups;
    // Each line's numbers, in the line's order: none of them may directly follow another.
    std::vector<std::vector<int>> blockLines;

    // A CameraInfo kind: a group in more than one kind section is static before reversive
    // before cycled; one in none is ordinary.
    int KindOf(int group) const;
};

// The numbers of a text: its maximal runs of decimal digits, whatever separates them. A run too
// long for an int reads as the largest int.
std::vector<int> ReadDigitRuns(const std::string& text);

// The file's lines as LoadStringsFile gives them. A comment has "#" as its very first character;
// a section line starts with its keyword exactly; every other line is a block line.
CameraGroupsFile ParseCameraGroups(const std::vector<std::string>& lines);
