// The foliage groups of "Leaves.txt", read from its lines and the main scene's object names.
#include "city/LeavesGroups.h"

#include "Scene/GeomObject.h"
#include "Scene/Scene.h"

// Collects the scene's objects into named groups in one pass over the lines. A header closes the
// group before it, and since no header follows the last group, it is closed after the loop. A
// header that is too short leaves the current group open.
std::vector<LeavesGroup> ReadLeavesGroups(const std::vector<std::string>& lines, const Scene& scene)
{
    std::vector<LeavesGroup> groups;
    LeavesGroup current;
    const auto close = [&groups, &current]
    {
        if (!current.objects.empty())
            groups.push_back(current);
        current = LeavesGroup();
    };
    for (const std::string& line : lines)
    {
        if (line.empty())
            continue;
        if (line[0] == '[')
        {
            if (line.size() < 3)
                continue;
            close();
            current.name = line.substr(1, line.size() - 2);
            continue;
        }
        for (GeomObject* object : scene.FindGeomObjects(line))
            current.objects.push_back(object);
    }
    close();
    return groups;
}
