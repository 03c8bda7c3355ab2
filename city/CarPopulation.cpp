// The rules by which the city sorts its car models and clone parts.
#include "city/CarPopulation.h"

#include "Scene/Scene.h"

#include <algorithm>
#include <cstdio>

namespace
{
bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}
} // namespace

std::string CarKindOfModel(const std::string& modelName)
{
    if (modelName.compare(0, 3, "Bus") == 0)
        return Contains(modelName, "static") ? "BusStatic" : "Bus";
    if (modelName.compare(0, 6, "Police") == 0)
        return "Police";
    if (modelName == "Pickup_03_02")
        return "Firetruck";
    return "General";
}

uint64_t MovingCarCount(float value)
{
    // Also a NaN from a broken tuning line gives no cars rather than an undefined count.
    if (!(value > 0))
        return 0;
    return static_cast<uint64_t>(std::min(value, 100.0f));
}

std::vector<std::pair<std::string, std::vector<GeomObject*>>> FindParkingGroups(const Scene& scene)
{
    std::vector<std::pair<std::string, std::vector<GeomObject*>>> groups;
    for (unsigned long n = 1;; ++n)
    {
        char key[24];
        std::snprintf(key, sizeof(key), "%02lu", n);
        std::vector<GeomObject*> found =
            scene.FindGeomObjects(std::string("Car_static_position_") + key + "_[0-9]+");
        if (found.empty())
            return groups;
        groups.emplace_back(key, std::move(found));
    }
}

CarClonePart ClassifyCarClonePart(const std::string& name)
{
    if (Contains(name, "bb2_"))
        return CarClonePart::Lamp;
    if (Contains(name, "shadow"))
        return CarClonePart::Shadow;
    if (Contains(name, "glass"))
        return CarClonePart::Glass;
    if (Contains(name, "light"))
        return CarClonePart::Light;
    if (!Contains(name, "beam"))
        return CarClonePart::Body;
    return CarClonePart::Beam;
}
