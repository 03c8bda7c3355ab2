// The town's traffic run headless on the generated packs with fixed seeds and the testing-mode
// clock: the routes the road table gives, ten minutes of traffic in which every car keeps to its
// lane and its kind's routes and cars hardly ever touch near a crossing, and cars that stop for
// the crosswalks' pedestrians under both kinds of light.
#include "HeadlessTraffic.h"
#include "Scripting/UnitController.h"
#include "city/Crosswalk.h"
#include "city/TrafficLight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace
{
using TrafficGeometry::Dot;

// Distance from the point to the route's polyline of path points.
float DistanceToRoute(CarPath& route, const D3DXVECTOR3& p)
{
    float best = 3.4e38f;
    const auto& points = route.spline.GetPoints();
    for (size_t i = 1; i < points.size(); ++i)
    {
        const D3DXVECTOR3 a = points[i - 1].position, b = points[i].position;
        const D3DXVECTOR3 ab = b - a, ap = p - a;
        const float len2 = D3DXVec3Dot(&ab, &ab);
        const float t = len2 > 0 ? std::clamp(D3DXVec3Dot(&ap, &ab) / len2, 0.0f, 1.0f) : 0.0f;
        const D3DXVECTOR3 off = ap - ab * t;
        best = std::min(best, D3DXVec3Length(&off));
    }
    return best;
}

bool RouteAllowsOnly(const CarPath& route, const char* kind)
{
    return route.allowedKinds.size() == 1 && route.allowedKinds.count(kind) == 1;
}

bool IsDriving(const Car& car)
{
    return car.route && car.state == CarState::Driving;
}
} // namespace

TEST(TrafficSimulation, TheRoutesAreTheTablesWithPointsOneToFourMetresApart)
{
    HeadlessTraffic traffic;
    ASSERT_TRUE(traffic.Start());
    ASSERT_EQ(39u, traffic.system->routes.size());
    for (const auto& route : traffic.system->routes)
    {
        const auto& points = route->spline.GetPoints();
        ASSERT_GE(points.size(), 2u);
        for (size_t i = 1; i < points.size(); ++i)
        {
            const D3DXVECTOR3 step = points[i].position - points[i - 1].position;
            const float length = D3DXVec3Length(&step);
            EXPECT_GE(length, 1.0f) << route->segments.front()->name << " point " << i;
            EXPECT_LE(length, 4.0f) << route->segments.front()->name << " point " << i;
        }
    }
}

// Ten minutes at 25 frames a second after the warm-up.
TEST(TrafficSimulation, TenMinutesOfTrafficKeepToTheirLanesAndKindsAndHardlyTouch)
{
    HeadlessTraffic traffic;
    ASSERT_TRUE(traffic.Start());
    traffic.WarmUp();
    CarSystem& system = *traffic.system;
    int driving = 0;
    for (const auto& car : system.cars)
        driving += IsDriving(*car) ? 1 : 0;
    EXPECT_GT(driving, 0) << "no car drives after the warm-up";

    const std::vector<D3DXVECTOR2> crossings = TrafficGeometry::CrossingPoints(system);
    ASSERT_FALSE(crossings.empty());
    int contactFrames = 0;
    int offLane = 0, wrongKind = 0, maxDriving = 0;
    std::set<const CarPath*> driven;
    for (int frame = 0; frame < 25 * 600; ++frame)
    {
        traffic.Frame();
        int drivingNow = 0;
        for (size_t i = 0; i < system.cars.size(); ++i)
        {
            Car& car = *system.cars[i];
            if (!car.route)
                continue;
            driven.insert(car.route.get());
            if (car.kindName == "General" &&
                (RouteAllowsOnly(*car.route, "Bus") || RouteAllowsOnly(*car.route, "Firetruck")))
                ++wrongKind;
            if (IsDriving(car))
            {
                ++drivingNow;
                const D3DXVECTOR3 front(car.frontAxle->GetWorldPosition());
                const CarPathPoint onRoute = car.PointAt(car.distance);
                const float* x = &car.frontAxle->world._11;
                const D3DXVECTOR2 heading(x[0], x[1]),
                    direction(onRoute.direction.x, onRoute.direction.y);
                const float cosine =
                    Dot(heading, direction) /
                    std::max(D3DXVec2Length(&heading) * D3DXVec2Length(&direction), 1e-6f);
                if (DistanceToRoute(*car.route, front) > 0.5f || cosine < std::cos(D3DX_PI / 6))
                {
                    if (offLane++ < 5)
                        ADD_FAILURE() << "car " << i << " off its lane at frame " << frame;
                }
            }
        }
        maxDriving = std::max(maxDriving, drivingNow);
        contactFrames += TrafficGeometry::CountContacts(system, crossings) > 0 ? 1 : 0;
    }
    EXPECT_EQ(0, offLane);
    // The look-ahead samples each car at its two ends, so a car may still graze another's side
    // for a frame or a few; a layout or a give-way rule that lets cars drive through each other
    // shows as many more.
    EXPECT_LE(contactFrames, 15);
    EXPECT_EQ(0, wrongKind);
    EXPECT_GT(maxDriving, 3);
    // Most of the town's routes see a car in ten minutes.
    EXPECT_GT(driven.size(), 20u);
}

namespace
{
// Each car that has the crosswalk on its route, with where its route meets it.
std::vector<std::pair<std::shared_ptr<Car>, float>> ApproachingCars(const CarSystem& system,
                                                                    const Crosswalk* crosswalk)
{
    std::vector<std::pair<std::shared_ptr<Car>, float>> found;
    for (const auto& car : system.cars)
    {
        if (!car->route)
            continue;
        for (const auto& place : car->route->crosswalks)
        {
            if (place.crosswalk.get() == crosswalk)
                found.emplace_back(car, place.distance);
        }
    }
    return found;
}

// The stopping distance the car system brakes by.
float BrakingDistance(const Car& car)
{
    return 1.05f * car.BrakingDistance();
}

struct CrosswalkTraffic : HeadlessTraffic
{
    bool StartWithCrosswalks()
    {
        if (!Start())
            return false;
        system->InitCrosswalks(&controller);
        WarmUp();
        return system->crosswalks.size() == 4 && !system->crosswalks[0]->lanes.empty();
    }

    UnitController controller;
};
} // namespace

// Under the full cycle, a car that could still stop when the pedestrians' phase begins waits
// for the phase to end; in the cars' green they cross.
TEST(TrafficSimulation, UnderTheFullCycleCarsWaitForThePedestriansAndCrossInGreen)
{
    CrosswalkTraffic traffic;
    ASSERT_TRUE(traffic.StartWithCrosswalks());
    CarSystem& system = *traffic.system;
    auto light =
        std::make_unique<TrafficLight>(&traffic.scene, "Traffic_light", "Pedestrian_light");
    light->crosswalks = {system.crosswalks[0], system.crosswalks[1]};
    system.trafficLight = std::move(light);
    int crossedInGreen = 0, crossedInRed = 0, heldBack = 0;
    // The cars that could still stop when the pedestrians' phase began, by crosswalk.
    std::set<std::pair<const Car*, int>> mustWait;
    std::map<const Car*, float> last;
    uint32_t previous = 2;
    for (int frame = 0; frame < 25 * 240; ++frame)
    {
        traffic.Frame();
        const uint32_t state = system.crosswalks[0]->GetState();
        if (state != 3)
            mustWait.clear();
        for (int c = 0; c < 2; ++c)
        {
            for (const auto& entry : ApproachingCars(system, system.crosswalks[c].get()))
            {
                const Car* car = entry.first.get();
                const float before = last.count(car) ? last[car] : car->distance;
                const bool crossed = before < entry.second && car->distance >= entry.second;
                const auto key = std::make_pair(car, c);
                if (state == 3 && previous != 3 &&
                    entry.second - car->distance > BrakingDistance(*car) + 3)
                    mustWait.insert(key);
                if (crossed && state == 2)
                    ++crossedInGreen;
                if (crossed && mustWait.count(key))
                    ++crossedInRed;
                if (mustWait.count(key))
                    ++heldBack;
            }
        }
        previous = state;
        for (const auto& car : system.cars)
            last[car.get()] = car->distance;
    }
    EXPECT_EQ(0, crossedInRed);
    EXPECT_GT(crossedInGreen, 0);
    EXPECT_GT(heldBack, 0);
}

// Under the yellow light a walker's visible entry claims the crosswalk: cars stop before it until
// the entry is hidden again.
TEST(TrafficSimulation, UnderTheYellowLightAVisibleEntryStopsCarsAndHidingItReleasesThem)
{
    CrosswalkTraffic traffic;
    ASSERT_TRUE(traffic.StartWithCrosswalks());
    CarSystem& system = *traffic.system;
    const Crosswalk* crosswalk = system.crosswalks[0].get();
    GeomObject* entry = system.crosswalks[0]->lanes[0].entry;
    std::map<const Car*, float> last;
    auto crossings = [&](bool counting)
    {
        int crossed = 0;
        for (const auto& approach : ApproachingCars(system, crosswalk))
        {
            const Car* car = approach.first.get();
            const float before = last.count(car) ? last[car] : car->distance;
            if (counting && before < approach.second && car->distance >= approach.second)
                ++crossed;
        }
        for (const auto& car : system.cars)
            last[car.get()] = car->distance;
        return crossed;
    };
    entry->SetVisible(true, true);
    EXPECT_EQ(3u, crosswalk->GetState());
    // Cars already within their braking distance may still pass in the first seconds.
    for (int frame = 0; frame < 25 * 10; ++frame)
    {
        traffic.Frame();
        crossings(false);
    }
    int whileClaimed = 0;
    for (int frame = 0; frame < 25 * 60; ++frame)
    {
        traffic.Frame();
        whileClaimed += crossings(true);
    }
    EXPECT_EQ(0, whileClaimed);
    entry->SetVisible(false, true);
    EXPECT_EQ(2u, crosswalk->GetState());
    int released = 0;
    for (int frame = 0; frame < 25 * 60; ++frame)
    {
        traffic.Frame();
        released += crossings(true);
    }
    EXPECT_GT(released, 0);
}
