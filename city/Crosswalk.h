// Crosswalk: one pedestrian crossing of the road -- its walker lanes, the units' messages that
// claim and release them, and the one answer the cars need: may they pass (state 2) or must they
// stop.
#pragma once

#include "Scripting/lua_Proxy.h"

#include <cstdint>
#include <string>
#include <vector>

class GeomObject;
class Scene;
class UnitController;

struct CrosswalkLane
{
    GeomObject* entry = nullptr;
    GeomObject* exit = nullptr;
    bool occupied = false;
    bool pending = false;
};

class Crosswalk : public lua_Proxy::MessageListener
{
public:
    // The lanes name + "_01_in"/"_01_out", "_02_...", up to the first missing one; a controller's
    // proxy hears the units' messages for it.
    Crosswalk(Scene* scene, UnitController* controller, const std::string& name);
    ~Crosswalk();
    Crosswalk(const Crosswalk&) = delete;
    Crosswalk& operator=(const Crosswalk&) = delete;

    // "Crosswalk occupied: " or "Crosswalk released: " and a lane's entry name.
    void OnMessage(std::string& message) override;
    bool IsOccupied() const;
    // 2: cars pass; 3: pedestrians cross; 0: nobody goes.
    uint32_t GetState() const;
    // Pending lanes become occupied once pedestrians may cross; the exits show the walk signal.
    void UpdateSignals();

    std::string name;
    // The light's command: 0 nobody, 1 on demand, 2 cars, 3 pedestrians.
    uint32_t rawState = 1;
    std::vector<CrosswalkLane> lanes;
    lua_Proxy* listenerOwner = nullptr;
};
