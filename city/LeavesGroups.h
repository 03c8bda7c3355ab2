// The foliage groups of the city's "Leaves.txt": a line "[name]" opens a group, every other line
// is an object-name pattern whose matches join the group being collected.
#pragma once

#include <string>
#include <vector>

class GeomObject;
class Scene;

struct LeavesGroup
{
    std::string name;
    // The scene's objects, in line order and each line's matches in name order; an object two
    // lines name comes twice.
    std::vector<GeomObject*> objects;
};

// A line of three or more characters that begins with "[" opens a group named by the line less
// its first and last character; shorter ones are ignored, as are empty lines. Objects before the
// first header form a group with an empty name. Groups without objects are dropped. A pattern
// that is not a valid expression is logged and matches nothing.
std::vector<LeavesGroup> ReadLeavesGroups(const std::vector<std::string>& lines,
                                          const Scene& scene);
