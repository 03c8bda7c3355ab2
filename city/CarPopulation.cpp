// The rules by which the city sorts its car models and clone parts.
#include "city/CarPopulation.h"

#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Utils/TuningControl.h"
#include "city/CarSystem.h"

#include <algorithm>
#include <cstdio>

namespace
{
// The second number and the static ending are optional: Sedan_01, Pickup_03_02 and Bus_01_static
// all fit.
const char* const kModelPattern = "(Pickup|Sedan|Police|Bus)_[0-9]+(_[0-9]+)?(_static)?";
const int kWarmUpFrames = 300;
const float kWarmUpElapsed = 0.1f;
// Takes effect only with fixed time updates on, when each warm-up frame makes two motion steps;
// otherwise a frame is one step of 0.1.
const float kWarmUpStep = 0.05f;

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

CarKind MakeKind(const char* name)
{
    CarKind kind;
    kind.name = name;
    return kind;
}

// Null for a missing object, one without a parent, or a parent that is not a geometry object, so
// callers can pass a failed lookup straight in.
GeomObject* GeomParent(Object* object)
{
    Object* parent = object ? object->parent : nullptr;
    return parent && parent->IsGeomObject() ? static_cast<GeomObject*>(parent) : nullptr;
}

// Both values truncated; a negative one counts as none.
uint64_t Truncated(float value)
{
    // The test comes before the cast because converting a negative value or a NaN to an unsigned
    // type is undefined.
    return value > 0 ? static_cast<uint64_t>(value) : 0;
}

// The callback holds the system by reference, so the links must be removed before the system goes.
// The names are copied, since callers pass temporaries.
void LinkVisibleRange(TuningControl& tuning, CarSystem& system, const std::string& prefix,
                      const std::string& kind, const std::string& group, const void* owner)
{
    tuning.AddParameterLink(
        prefix + ".MinVisible", prefix + ".MaxVisible",
        [&system, kind, group](float minimum, float maximum)
        { system.SetParkingLimits(kind, group, Truncated(minimum), Truncated(maximum)); },
        owner);
}
} // namespace

// The kind hangs on how the name begins, and the static ending matters for buses alone:
// Bus_01_static is BusStatic, but Sedan_01_static is General. A single pickup model is the fire
// engine; the other pickups are General.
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
    // The ceiling is applied before the cast, so a huge value cannot overflow the conversion: 30.7
    // gives 30 and 250 gives 100.
    return static_cast<uint64_t>(std::min(value, 100.0f));
}

std::vector<std::pair<std::string, std::vector<GeomObject*>>> FindParkingGroups(const Scene& scene)
{
    std::vector<std::pair<std::string, std::vector<GeomObject*>>> groups;
    // The return below is the only way out. With markers for 01, 02 and 04, group 04 is not found.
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

// The order of the tests decides names that hold several words: "light_glass" is Glass, and
// "light_beam" is Light because the beam is tested last.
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

std::vector<std::string> PopulateCarKinds(Scene& scene, TuningControl& tuning, CarSystem& system,
                                          const void* owner)
{
    CarKind general = MakeKind("General"), bus = MakeKind("Bus"), busStatic = MakeKind("BusStatic"),
            police = MakeKind("Police"), firetruck = MakeKind("Firetruck");
    // Lets the loops below reach the five local kinds by name; they are copied into the system
    // only once complete.
    CarKind* kinds[] = {&general, &bus, &busStatic, &police, &firetruck};
    std::vector<std::string> names;
    for (GeomObject* model : scene.FindGeomObjects(kModelPattern))
    {
        const std::string kind = CarKindOfModel(model->name);
        for (CarKind* k : kinds)
        {
            if (k->name == kind)
                k->models.Add(model->name);
        }
        names.push_back(model->name);
    }
    // Read once, without a link: Init makes this many cars, and a later change of the value adds
    // none.
    general.movingCount = MovingCarCount(*tuning.GetValue("CarSystem.numCars", 30));
    std::vector<std::string> generalKeys;
    for (auto& group : FindParkingGroups(scene))
    {
        general.parkingGroups[group.first].positions = std::move(group.second);
        generalKeys.push_back(group.first);
    }
    // The special kinds have a single group, so their links below can address it with "*".
    busStatic.parkingGroups["01"].positions = scene.FindGeomObjects("Bus_static_position_[0-9]+");
    firetruck.parkingGroups["01"].positions =
        scene.FindGeomObjects("Firetruck_static_position_[0-9]+");
    police.parkingGroups["01"].positions = scene.FindGeomObjects("Police_static_position_[0-9]+");
    // The kinds must be in the system before the links are made, because SetParkingLimits looks
    // them up there by name and passes over a missing one.
    for (CarKind* kind : kinds)
        system.kinds.push_back(*kind);
    // The "Bus" values govern the parked buses.
    LinkVisibleRange(tuning, system, "CarSystem.Bus", "BusStatic", "*", owner);
    LinkVisibleRange(tuning, system, "CarSystem.Firetruck", "Firetruck", "*", owner);
    LinkVisibleRange(tuning, system, "CarSystem.Police", "Police", "*", owner);
    for (const std::string& key : generalKeys)
        LinkVisibleRange(tuning, system, "CarSystem.General_" + key, "General", key, owner);
    return names;
}

void HideCarModels(Scene& scene, const std::vector<std::string>& models)
{
    for (const std::string& model : models)
    {
        // The model's parent is what gets hidden. It must have a parent itself, or a model
        // directly below the scene's root would take the whole scene out of sight.
        GeomObject* parent = GeomParent(scene.GetGeomObject(model));
        if (parent && parent->parent)
            parent->SetVisible(false, true);
    }
}

// While no traffic camera is set, IsInView answers true, so a warm-up before SetCamera sends cars
// out only on routes with an open start.
void WarmUpTraffic(CarSystem& system, Scene& scene)
{
    for (int frame = 0; frame < kWarmUpFrames; ++frame)
    {
        system.Update(kWarmUpElapsed, kWarmUpStep);
        scene.GetRoot()->UpdateTree();
    }
}
