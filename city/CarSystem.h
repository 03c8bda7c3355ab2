// CarSystem: the town's traffic -- the road table and its routes, the pool of moving cars and the
// parked cars of every kind, the crosswalks and their light, the collision records -- run once a
// frame in fixed motion steps; and the traffic's own random generator and camera.
#pragma once

#include "Utils/RandomSelector.h"
#include "Utils/TuningControl.h"
#include "city/Car.h"
#include "city/CarPath.h"

#include <d3dx9math.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

class Camera;
class CarCollision;
class Crosswalk;
class GeomObject;
class Scene;
class TrafficLight;
class UnitController;

// The parking places of one group of a kind, and how many of them show cars.
struct ParkingGroup
{
    // A null place hides the car given to it.
    std::vector<GeomObject*> positions;
    uint64_t minVisible = 0;
    uint64_t maxVisible = 0;
};

// One vehicle kind: routes may be kept to it by name.
struct CarKind
{
    std::string name;
    CRandomSelector<std::string> models;
    uint64_t movingCount = 0;
    std::map<std::string, ParkingGroup> parkingGroups;
    std::vector<std::shared_ptr<Car>> parkedCars;
};

// One row of the road table: segment "Car_path_NN".
struct CarSegmentRow
{
    int number;
    std::vector<int> successors;
    bool canStart;
    bool canEnd;
    bool open;
    // The one kind allowed on routes that begin or end here; empty: every kind.
    const char* allowedKind;
};
const std::vector<CarSegmentRow>& CarSegmentTable();
// The pairs of segments whose closed ends share one place.
const std::vector<std::pair<int, int>>& CarLinkedSegments();
// (a, b): cars on b have the right of way over cars on a; in the order they are recorded.
const std::vector<std::pair<int, int>>& CarCrossingTable();
// "Car_path_" and two digits.
std::string CarSegmentName(int number);

// The traffic's own generator, seeded once from the system's random device; tests reseed it.
extern std::mt19937 g_TrafficRandom;
// [0, 1) from the generator's top 24 bits.
float TrafficUniform();

class CarSystem
{
public:
    CarSystem();
    ~CarSystem();
    CarSystem(const CarSystem&) = delete;
    CarSystem& operator=(const CarSystem&) = delete;

    // The road table, its routes and every car of the kinds.
    void Init(Scene* mainScene);
    // The four crosswalks and their light, placed on every route; only with a scene and a
    // controller.
    void InitCrosswalks(UnitController* controller);
    // Without a tree only the branch is kept and the defaults stay.
    void RegisterTuning(TuningControl* tree, const std::string& branch);
    // Group "*": every group of every kind of that name. Parked cars follow at the next refresh.
    void SetParkingLimits(const std::string& kindName, const std::string& group, uint64_t minimum,
                          uint64_t maximum);
    // One frame of traffic, in seconds.
    void Update(float elapsed, float fixedStep);
    // The camera visibility is tested against; a cut to another camera sends the waiting cars
    // of every collision record off the road.
    void SetCamera(Camera* camera, bool refreshParkedCars);
    void RefreshParkedCars();
    // Whether a corner of the cube round the point lies inside the traffic camera's frustum;
    // true without a camera.
    static bool IsInView(const D3DXVECTOR3& point, float halfSize);
    static Camera* GetTrafficCamera();

    // The road table.
    void BuildSegmentTable();
    void LinkSegments(const std::string& a, const std::string& b);
    void AddCrossing(const std::string& a, const std::string& b);
    void BuildCrossings();
    // Every chain of segment names from the segment to an end, depth first.
    std::vector<std::vector<std::string>> EnumerateRoutes(const std::string& name) const;

    std::shared_ptr<Car> CreateCar(CarKind& kind, bool parked);
    std::shared_ptr<Car> PickIdleCar();
    std::shared_ptr<CarPath> PickRoute();
    // The nearest car ahead within braking distance on the stretch the car is about to use.
    std::shared_ptr<Car> FindLeader(const Car& car);
    // One motion step of one car of the pool.
    void StepCar(const std::shared_ptr<Car>& car, float step);

    Scene* scene = nullptr;
    std::map<std::string, CarPathSegment> segments;
    std::vector<std::shared_ptr<CarPath>> routes;
    std::vector<std::shared_ptr<Car>> cars;
    std::vector<CarKind> kinds;
    float time = 0;
    float stepRemainder = 0;
    float nextSpawnTime = 0;
    float spawnIntervalMin = 1.0f;
    float spawnIntervalMax = 3.0f;
    bool fixedTimeUpdates = false;
    std::vector<std::shared_ptr<Crosswalk>> crosswalks;
    std::unique_ptr<TrafficLight> trafficLight;
    std::vector<std::shared_ptr<CarCollision>> collisions;
    TuningControl* tuning = nullptr;
    std::string tuningBranch;
    // The sound device's secondary-buffer sample-rate range, which engine pitches keep within.
    uint32_t minFrequency = 100;
    uint32_t maxFrequency = 200000;

private:
    void SpawnCar();
    void UpdateCollisions();
    void UpdateEngineSounds();
    void DriveCar(const std::shared_ptr<Car>& car, float step, float brake);
    void LookForCollisions(const std::shared_ptr<Car>& car);
    void DrawNextSpawnTime();
    void RegisterLightTuning();
    bool IsEligible(CarPath& route) const;
    void Park(Car& car, GeomObject* position);

    TuningLinkOwner m_TuningLinks;
    // The light's own links, which go with the light when it is replaced.
    TuningLinkOwner m_LightTuningLinks;
};
