// TrafficLight: the timed cycle that commands its crosswalks and switches the lamps of the
// traffic lights and pedestrian lights; YellowTrafficLight only blinks the yellow lamps and
// leaves its crosswalks to work on demand.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Crosswalk;
class GeomObject;
class Scene;
class TuningControl;

class TrafficLight
{
public:
    struct CarLamps
    {
        GeomObject* red = nullptr;
        GeomObject* yellow = nullptr;
        GeomObject* green = nullptr;
    };
    struct WalkerLamps
    {
        GeomObject* green = nullptr;
        GeomObject* red = nullptr;
    };

    // Every lamp set lightName + "_N" and walkerName + "_N" of the scene, in name order.
    TrafficLight(Scene* scene, const std::string& lightName, const std::string& walkerName);
    virtual ~TrafficLight() = default;

    // branch + ".RedDuration", ".GreenDuration", ".YellowDuration".
    void RegisterTuning(TuningControl& tuning, const std::string& branch, const void* owner);
    virtual void Update(float elapsed);

    // 0 off, 1 green, 2 red, 3 yellow, for the cars.
    uint32_t phase = 1;
    std::vector<std::shared_ptr<Crosswalk>> crosswalks;
    std::vector<CarLamps> carLamps;
    std::vector<WalkerLamps> walkerLamps;
    float timer = 0;
    float greenDuration = 10.0f;
    float redDuration = 5.0f;
    float yellowDuration = 1.0f;

protected:
    // Each lamp set's red, yellow and green after the phase.
    void ShowCarLamps();
};

class YellowTrafficLight : public TrafficLight
{
public:
    using TrafficLight::TrafficLight;
    void Update(float elapsed) override;
};
