// The rules by which the city sorts its car models and clone parts: a model's kind from its name,
// the moving-car count from its tuning value, the numbered parking groups of the general cars,
// and what a clone part is from its name.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CarSystem;
class GeomObject;
class Scene;
class TuningControl;

// "Bus", "BusStatic", "Police", "Firetruck" or "General".
std::string CarKindOfModel(const std::string& modelName);

// The tuning value clamped to 0..100 and truncated.
uint64_t MovingCarCount(float value);

// The groups "01", "02", ... of "Car_static_position_NN_k" markers in name order; the numbering
// ends at the first group that has no marker.
std::vector<std::pair<std::string, std::vector<GeomObject*>>> FindParkingGroups(const Scene& scene);

// What a part of a car clone is, by the first test of its name that holds.
enum class CarClonePart
{
    Lamp,   // "bb2_": the halos, faded by the view angle
    Shadow, // "shadow": the blob under the car
    Glass,  // "glass"
    Light,  // "light": the lit lamp glass
    Body,   // anything else without "beam": the body, wheels and axles
    Beam,   // "beam": the headlight beam
};
CarClonePart ClassifyCarClonePart(const std::string& name);

// The car system's kinds from the scene's models -- "General", "Bus", "BusStatic", "Police",
// "Firetruck" -- with their parking groups, and tuning links that keep each group's visible range;
// the models' names in name order.
std::vector<std::string> PopulateCarKinds(Scene& scene, TuningControl& tuning, CarSystem& system,
                                          const void* owner);
// Each model's tree below its root, out of sight: the clones show instead.
void HideCarModels(Scene& scene, const std::vector<std::string>& models);
// 30 simulated seconds in fixed steps, the scene's tree updated after each frame, so that the
// first picture shows traffic under way.
void WarmUpTraffic(CarSystem& system, Scene& scene);
