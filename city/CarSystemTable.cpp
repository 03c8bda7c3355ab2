// The road table of the town's traffic: the 48 lane segments with their successors, flags and
// allowed kinds, the linked closed ends and the crossings, and the segment map and routes built
// from it over the main scene's lane objects.
#include "city/CarSystem.h"

#include "Scene/GeomObject.h"
#include "Scene/Scene.h"

#include <cstdio>

// Holds the road network as constant tables and turns it into the segments and routes that traffic
// runs on. BuildSegmentTable first fills the segment map from the rows whose lane objects the
// scene has, then follows the successors from each starting segment and makes a CarPath of every
// chain that reaches an end. LinkSegments and AddCrossing look segments up in that map, so they
// have an effect only once it is filled. Links and crossings are plain pointers to map entries: a
// std::map keeps those addresses as it grows, but erasing an entry would leave them dangling.
const std::vector<CarSegmentRow>& CarSegmentTable()
{
    // number, successors, can start, can end, open, the one allowed kind.
    // clang-format off
    static const std::vector<CarSegmentRow> rows = {
        {1, {10, 43}, true, false, true, nullptr},
        {2, {3}, false, false, false, nullptr},
        {3, {4, 28}, false, false, false, nullptr},
        {4, {23}, false, false, false, nullptr},
        {5, {39}, false, false, false, nullptr},
        {6, {27, 29}, true, false, true, nullptr},
        {7, {8, 35}, true, false, false, nullptr},
        {8, {3}, false, false, false, nullptr},
        {9, {5, 2}, false, false, false, nullptr},
        {10, {37}, false, false, false, nullptr},
        {11, {12, 20}, false, false, false, nullptr},
        {12, {17}, false, false, false, nullptr},
        {13, {19, 21}, true, false, true, nullptr},
        {14, {}, false, true, true, nullptr},
        {15, {18, 16}, false, false, true, nullptr},
        {16, {22}, false, false, false, nullptr},
        {17, {}, false, true, true, nullptr},
        {18, {17}, false, false, false, nullptr},
        {19, {45}, false, false, false, nullptr},
        {20, {45}, false, false, false, nullptr},
        {21, {22}, false, false, false, nullptr},
        {22, {24, 25}, false, false, false, nullptr},
        {23, {}, false, true, true, nullptr},
        {24, {23}, false, false, false, nullptr},
        {25, {26}, false, false, false, nullptr},
        {26, {30, 31}, false, false, false, nullptr},
        {27, {11}, false, false, false, nullptr},
        {28, {11}, false, false, false, nullptr},
        {29, {26}, false, false, false, nullptr},
        {30, {33, 32}, false, false, false, nullptr},
        {31, {}, false, true, false, nullptr},
        {32, {34}, false, false, false, nullptr},
        {33, {39}, false, false, false, nullptr},
        {34, {36, 38}, false, false, false, nullptr},
        {35, {34}, false, false, false, nullptr},
        {36, {41}, false, false, false, nullptr},
        {37, {}, false, true, false, nullptr},
        {38, {37}, false, false, false, nullptr},
        {39, {}, false, true, false, nullptr},
        {40, {42, 44}, true, false, false, nullptr},
        {41, {}, false, true, true, nullptr},
        {42, {41}, false, false, false, nullptr},
        {43, {9}, false, false, false, nullptr},
        {44, {9}, false, false, false, nullptr},
        {45, {14, 46}, false, false, false, nullptr},
        {46, {}, false, true, false, "Bus"},
        {47, {15, 48}, true, false, true, nullptr},
        {48, {}, false, true, false, "Firetruck"},
    };
    // clang-format on
    return rows;
}

// Each pair joins a segment where routes end to one where they start: 39 ends and 7 starts, 37
// ends and 40 starts. None of the four is open.
const std::vector<std::pair<int, int>>& CarLinkedSegments()
{
    static const std::vector<std::pair<int, int>> pairs = {{7, 39}, {37, 40}};
    return pairs;
}

// The pairs are one-way and do not form a ranking: 28 yields to 29, 29 to 24, and 24 to 28.
const std::vector<std::pair<int, int>>& CarCrossingTable()
{
    // clang-format off
    static const std::vector<std::pair<int, int>> pairs = {
        {10, 36},
        {42, 36},
        {44, 36}, {44, 43},
        {8, 2},
        {33, 2},
        {35, 2}, {35, 32},
        {28, 29}, {28, 27},
        {29, 24}, {29, 25},
        {24, 28}, {24, 4},
        {20, 19}, {20, 21},
        {21, 16}, {21, 18},
        {18, 12}, {18, 20},
    };
    // clang-format on
    return pairs;
}

// The zero padding turns 7 into "Car_path_07", so the segment map, sorted by name, is also in
// number order.
std::string CarSegmentName(int number)
{
    char name[32];
    snprintf(name, sizeof(name), "Car_path_%02d", number);
    return name;
}

// Run this once for each CarSystem: a second run would append the same successors and routes
// again.
void CarSystem::BuildSegmentTable()
{
    if (!scene)
        return;
    for (const CarSegmentRow& row : CarSegmentTable())
    {
        const std::string name = CarSegmentName(row.number);
        char pattern[64];
        snprintf(pattern, sizeof(pattern), "Instance[0-9]+#%s", name.c_str());
        std::vector<GeomObject*> objects = scene->FindGeomObjects(pattern);
        // A row without lane objects gets no map entry. Routes through it then disappear, because
        // EnumerateRoutes returns nothing for its name, while other branches remain.
        if (objects.empty())
            continue;
        CarPathSegment& segment = segments[name];
        segment.name = name;
        segment.objects = std::move(objects);
        segment.canStart = row.canStart;
        segment.canEnd = row.canEnd;
        segment.open = row.open;
        segment.free = true;
        if (row.allowedKind)
            segment.allowedKinds.insert(row.allowedKind);
        for (int successor : row.successors)
            segment.successors.push_back(CarSegmentName(successor));
    }
    // Routes wait until the map is complete: before that, a successor not yet entered would look
    // like a dead end and its routes would be lost.
    for (auto& [name, segment] : segments)
    {
        if (!segment.canStart)
            continue;
        for (const std::vector<std::string>& names : EnumerateRoutes(name))
        {
            std::vector<CarPathSegment*> found;
            for (const std::string& routeName : names)
            {
                auto it = segments.find(routeName);
                if (it != segments.end())
                    found.push_back(&it->second);
            }
            auto route = std::make_shared<CarPath>();
            route->Init(found);
            routes.push_back(route);
        }
    }
}

// The link is recorded on both segments, so the order of the names does not matter; if either is
// absent, neither is changed.
void CarSystem::LinkSegments(const std::string& a, const std::string& b)
{
    auto first = segments.find(a);
    auto second = segments.find(b);
    if (first == segments.end() || second == segments.end())
        return;
    first->second.linked.push_back(&second->second);
    second->second.linked.push_back(&first->second);
}

void CarSystem::AddCrossing(const std::string& a, const std::string& b)
{
    auto yields = segments.find(a);
    auto goes = segments.find(b);
    if (yields == segments.end() || goes == segments.end())
        return;
    // Only the yielding segment records the crossing. Appending keeps the table's order, so 44
    // lists 36 before 43.
    yields->second.crossings.push_back(&goes->second);
}

void CarSystem::BuildCrossings()
{
    for (const auto& [a, b] : CarCrossingTable())
        AddCrossing(CarSegmentName(a), CarSegmentName(b));
}

// Puts its own name in front of every chain its successors return. From 19, the call for 45
// returns {45, 14} and {45, 46}, so the result is {19, 45, 14} and {19, 45, 46}. Visited segments
// are not tracked, so the successors must never form a loop, or the recursion would not end.
std::vector<std::vector<std::string>> CarSystem::EnumerateRoutes(const std::string& name) const
{
    std::vector<std::vector<std::string>> result;
    auto it = segments.find(name);
    if (it == segments.end())
        return result;
    const CarPathSegment& segment = it->second;
    // An end does not stop the walk: a segment with both an end and successors would give its
    // short route first, then the longer ones.
    if (segment.canEnd)
        result.push_back({name});
    for (const std::string& successor : segment.successors)
    {
        for (std::vector<std::string>& rest : EnumerateRoutes(successor))
        {
            rest.insert(rest.begin(), name);
            result.push_back(std::move(rest));
        }
    }
    return result;
}
