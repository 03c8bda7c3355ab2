// Car: one vehicle of the traffic -- a clone of a model's object tree placed by the distance of
// its front axle along its route -- with its speed law, towed-axle heading, body tilt, steered
// and rolling wheels, rear lights, its one-second look-ahead at other cars, and the replaceable
// hook through which every car is shown and hidden.
#pragma once

#include "city/CarPath.h"

#include <d3dx9math.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CarCollision;
class CarEngineSound;
class Crosswalk;
class GeomObject;
class Scene;
class TuningControl;
struct CarKind;

enum class CarState : uint32_t
{
    Stopped = 0,
    Driving = 1,
    Braking = 2,
    Ending = 3,
};

// Steps toward a target at a rate and smooths the steps: current moves by a tenth of the rate,
// value follows current by a tenth.
struct CarSmoother
{
    void Step(float target, float rate);

    float value = 0;
    float current = 0;
};

struct CarWheel
{
    D3DXMATRIX restLocal;
    D3DXVECTOR3 lastPosition{0, 0, 0};
    GeomObject* object = nullptr;
    float roll = 0;
};

// Shows or hides a car's object tree; the city replaces it so that its light groups follow. When
// empty, SetObjectVisibleDefault applies.
using SetObjectVisibleFunction = std::function<void(GeomObject*, bool)>;
extern SetObjectVisibleFunction g_SetObjectVisible;
// The object and, recursively, its geometry children.
void SetObjectVisibleDefault(GeomObject* object, bool visible);
// Through g_SetObjectVisible, or the default when it is empty.
void SetCarObjectVisible(GeomObject* object, bool visible);

class Car : public std::enable_shared_from_this<Car>
{
public:
    static constexpr size_t kFrontLeft = 0, kFrontRight = 1, kRearLeft = 2, kRearRight = 3;

    Car();
    ~Car();
    Car(const Car&) = delete;
    Car& operator=(const Car&) = delete;

    // Clones the model's tree into the scene; false without the front axle, rear axle or body.
    bool Init(Scene* scene, const std::string& model, const CarKind& kind, bool parked);
    // The rear-light scales under branch + ".Cars.", one link per car.
    void RegisterTuning(TuningControl& tuning, const std::string& branch, const void* owner);
    // At the route's start, Stopped; none takes the car off the road.
    void SetRoute(const std::shared_ptr<CarPath>& newRoute);
    // Off its route's car set and out of sight, below the town.
    void Hide();
    // One motion step; false without a route or once the front axle reached the route's end.
    bool Move(float dt);
    void StartBraking() { state = CarState::Braking; }
    void SetCrosswalk(const std::shared_ptr<Crosswalk>& stopFor) { crosswalk = stopFor; }
    // How close two cars stand, margins and the other's length included; the largest float when
    // either has no route.
    float DistanceTo(const Car& other) const;
    // The route's point at the distance clamped to the route; zero without a route.
    CarPathPoint PointAt(float routeDistance) const;
    float RouteLength() const;
    // Standing, or too slow to count as moving.
    bool IsStill() const { return state == CarState::Stopped || speed < 0.01f; }
    // Driving, or still braking from some speed.
    bool IsMoving() const
    {
        return state == CarState::Driving || (state == CarState::Braking && speed > 0.01f);
    }
    // The braking distance at the current speed with the stopping deceleration; 0 for a car
    // that cannot brake.
    float BrakingDistance() const;
    // Places the root: its local transform, its state cleared, its world and subtree updated.
    void PlaceFrontAxle(const D3DXMATRIX& transform);

    // c's one-second look-ahead against o: true when their sample points come closer than their
    // half widths.
    static bool WillCollide(const Car& c, const Car& o);
    // Whether c, braking now, keeps clear of o for two seconds.
    static bool CanAvoidByBraking(const Car& c, const Car& o);
    // The route segments just before, at and just after the car; empty without a route.
    static std::vector<CarPathSegment*> GetSegmentWindow(const Car& car);
    void RemoveCollision(const CarCollision* record);

    uint64_t id;
    GeomObject* frontAxle = nullptr;
    GeomObject* rearAxle = nullptr;
    GeomObject* body = nullptr;
    std::vector<GeomObject*> rearLights;
    D3DXMATRIX bodyRestLocal;
    CarSmoother pitchTilt;
    CarSmoother rollTilt;
    float steer = 0;
    CarWheel wheels[4];
    std::shared_ptr<CarPath> route;
    float wheelbase = 0;
    float speed = 0;
    float maxSpeed;
    float targetSpeed = 0;
    float acceleration = 2.0f;
    float comfortDeceleration = 3.0f;
    float deceleration = 5.0f;
    float distance = 0;
    float rearLightScale = 1.0f;
    float rearLightScaleStopped = 1.5f;
    CarState state = CarState::Stopped;
    float speedFactor = 1.0f;
    float currentAcceleration = 0;
    float halfWidth = 0.85f;
    float margin = 0.5f;
    std::shared_ptr<Car> carAhead;
    std::shared_ptr<Crosswalk> crosswalk;
    std::vector<CarCollision*> collisions;
    std::unique_ptr<CarEngineSound> engineSound;
    float pitchMinimum = 10000;
    float pitchRange = 10000;
    std::function<void()> horn;
    std::string kindName;

private:
    void UpdateSpeedFactor();
    void UpdateSpeed(float dt);
    void ScaleRearLights();
    bool Advance(float dt);
    void UpdateWheels();
};
