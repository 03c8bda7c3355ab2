// Tests of the car system: the motion steps a frame takes, its tuning keys, the route picks and
// what they refuse, the camera and the visibility test, the parking limits, the engine pitches,
// the crosswalk set-up and set-up over a scene that lacks the traffic's objects.
#include "TrafficFixture.h"

#include "Scene/Camera.h"
#include "Scripting/UnitController.h"
#include "Scripting/lua_Proxy.h"
#include "Support/LogCapture.h"
#include "Utils/TuningControl.h"
#include "city/CarCollision.h"
#include "city/CarEngineSound.h"
#include "city/Crosswalk.h"
#include "city/TrafficLight.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
// Calls as words: "stop", "hz 12000", "play".
class ListeningSound : public CarEngineSound
{
public:
    // The journal is held by reference and must outlive the sound, so the tests declare it before
    // the car that owns the sound.
    explicit ListeningSound(std::vector<std::string>& journal) : m_Journal(journal) {}

    void Stop() override { m_Journal.push_back("stop"); }
    bool HasBuffer() const override { return hasBuffer; }
    void SetFrequency(uint32_t hertz) override
    {
        m_Journal.push_back("hz " + std::to_string(hertz));
    }
    bool IsPlaying() const override { return playing; }
    bool IsSuspended() const override { return suspended; }
    void PlayLooping() override { m_Journal.push_back("play"); }

    // The answers to the system's questions, set by the test. PlayLooping and Stop leave them
    // alone, so a sound that is not playing still says so in the next frame.
    bool hasBuffer = true;
    bool playing = false;
    bool suspended = false;

private:
    std::vector<std::string>& m_Journal;
};

class CarSystemTest : public RoadSceneTest
{
protected:
    // A route by hand over segments of the system's map, with one point per given position.
    std::shared_ptr<CarPath> AddRoute(const std::vector<CarPathSegment*>& segments,
                                      const std::vector<D3DXVECTOR3>& points)
    {
        // The segments, the line and the start point are filled in by hand; the segment starts and
        // the allowed kinds keep their initial values. The route is added to the system's list,
        // where PickRoute finds it.
        auto route = std::make_shared<CarPath>();
        route->segments = segments;
        for (const D3DXVECTOR3& point : points)
        {
            CSpline::TSplinePoint splinePoint;
            splinePoint.position = point;
            route->spline.GetPoints().push_back(splinePoint);
        }
        // With no points the start point keeps its initial value, as front() on an empty vector is
        // undefined.
        if (!points.empty())
            route->startPoint = points.front();
        m_System.routes.push_back(route);
        return route;
    }
    CarPathSegment* AddSegment(const std::string& name, bool open)
    {
        // The pointer handed out leads into the system's own map, so a test can change the segment
        // later and the system sees it. Asking for the same name again returns the same segment.
        CarPathSegment& segment = m_System.segments[name];
        segment.name = name;
        segment.open = open;
        return &segment;
    }
    // The motion steps of the frames so far.
    int Steps(float step) const
    {
        // The remainder is time that no step has used yet, so the rest of the clock divided by the
        // step length gives the number of steps. The quotient is rounded because the sums are
        // floats and may fall just short of a whole number.
        return static_cast<int>(std::lround((m_System.time - m_System.stepRemainder) / step));
    }

    TuningControl m_Tuning;
};

TEST_F(CarSystemTest, FramesAreCutIntoMotionStepsOfAtLeastOneHundredth)
{
    // Frames shorter than a step add up: five of 0.004 make 0.02, which is two steps of 0.01. The
    // 0.05 passed along has no effect, since fixed time updates are not switched on here.
    for (int frame = 1; frame <= 5; ++frame)
        m_System.Update(0.004f, 0.05f);
    EXPECT_EQ(2, Steps(0.01f));
    EXPECT_NEAR(0.0f, m_System.stepRemainder, 0.0041f);

    // With fixed time updates the given step is used: a frame of 0.1 is two steps of 0.05 and
    // leaves no remainder, and the second frame brings the count to four.
    CarSystem fixed;
    fixed.fixedTimeUpdates = true;
    fixed.Update(0.1f, 0.05f);
    EXPECT_NEAR(0.0f, fixed.stepRemainder, 1e-6f);
    EXPECT_NEAR(0.1f, fixed.time, 1e-6f);
    fixed.Update(0.1f, 0.05f);
    EXPECT_EQ(4, static_cast<int>(std::lround((fixed.time - fixed.stepRemainder) / 0.05f)));
    // A fixed step below the floor is raised to it.
    CarSystem tiny;
    tiny.fixedTimeUpdates = true;
    tiny.Update(0.1f, 0.001f);
    // A frame of 0.1 should give ten steps of 0.01, not a hundred of 0.001. The tolerance of one
    // allows for rounding that leaves the last step in the remainder.
    EXPECT_NEAR(10.0f, (tiny.time - tiny.stepRemainder) / 0.01f, 1.0f);
}

TEST_F(CarSystemTest, TuningKeysTakeTheirDefaultsAndActAtOnce)
{
    // The clock is set ahead to show that the spawn time is counted from now: 20 plus a random
    // wait from 1 up to 3 gives 21 to 23.
    m_System.time = 20;
    m_System.RegisterTuning(&m_Tuning, "CarSystem");
    // The -1 would come back if the key had not been made by RegisterTuning, so these lines check
    // both that the key exists and what its default is.
    EXPECT_EQ(1.0f, *m_Tuning.GetValue("CarSystem.TimeToSpawnACarMin", -1));
    EXPECT_EQ(3.0f, *m_Tuning.GetValue("CarSystem.TimeToSpawnACarMax", -1));
    EXPECT_EQ(0.0f, *m_Tuning.GetValue("CarSystem.FixedTimeUpdates", -1));
    EXPECT_GE(m_System.nextSpawnTime, 21.0f);
    EXPECT_LT(m_System.nextSpawnTime, 23.0f);
    // No light: its keys stay away.
    EXPECT_FALSE(m_Tuning.Exists("CarSystem.TrafficLight.RedDuration"));

    // Both values are changed but just one link is called: the link of either bound reads the two
    // together. Equal bounds leave a single possible wait, so the next spawn falls at exactly 20 +
    // 60 = 80.
    m_Tuning.GetValueRef("CarSystem.TimeToSpawnACarMin") = 60;
    m_Tuning.GetValueRef("CarSystem.TimeToSpawnACarMax") = 60;
    m_Tuning.CallLinks("CarSystem.TimeToSpawnACarMax");
    EXPECT_EQ(60.0f, m_System.spawnIntervalMin);
    EXPECT_EQ(80.0f, m_System.nextSpawnTime);
    // The switch is stored as a number, and 0.6 counts as on.
    m_Tuning.GetValueRef("CarSystem.FixedTimeUpdates") = 0.6f;
    m_Tuning.CallLinks("CarSystem.FixedTimeUpdates");
    EXPECT_TRUE(m_System.fixedTimeUpdates);
}

TEST_F(CarSystemTest, FileValuesWinAndNoTreeKeepsOnlyTheBranch)
{
    // These keys exist before registration, as they would after a file was read, so RegisterTuning
    // takes their values instead of its defaults. Both bounds are 5 and the clock is at 0, which
    // fixes the next spawn at 5.
    m_Tuning.GetValue("Traffic.TimeToSpawnACarMin", 5);
    m_Tuning.GetValue("Traffic.TimeToSpawnACarMax", 5);
    m_Tuning.GetValue("Traffic.FixedTimeUpdates", 1);
    m_System.RegisterTuning(&m_Tuning, "Traffic");
    EXPECT_EQ(5.0f, m_System.spawnIntervalMax);
    EXPECT_EQ(5.0f, m_System.nextSpawnTime);
    EXPECT_TRUE(m_System.fixedTimeUpdates);

    // Without a tree the branch name is still remembered, but no spawn time is drawn, so it stays
    // at 0, and the wait keeps its built-in minimum.
    CarSystem untuned;
    untuned.RegisterTuning(nullptr, "CarSystem");
    EXPECT_EQ("CarSystem", untuned.tuningBranch);
    EXPECT_EQ(nullptr, untuned.tuning);
    EXPECT_EQ(1.0f, untuned.spawnIntervalMin);
    EXPECT_EQ(0.0f, untuned.nextSpawnTime);
}

class CarSystemCrosswalkTest : public CarSystemTest
{
protected:
    void SetUp() override
    {
        CarSystemTest::SetUp();
        // Crosswalks listen through the controller's proxy, so it has to be in place before
        // InitCrosswalks is called.
        m_Controller.m_pProxy = &m_Proxy;
        // One lane, on the second of the four crosswalks, is all the scene offers, together with a
        // light that has a yellow lamp.
        AddObject("Crosswalk_02_01_in");
        AddObject("Crosswalk_02_01_out");
        AddObject("Traffic_light_01");
        AddObject("Traffic_light_01_yellow");
    }
    void TearDown() override
    {
        // The crosswalks leave the proxy's list before the proxy goes.
        m_System.crosswalks.clear();
        // The light has its own list of the first two crosswalks, so it is dropped along with the
        // system's list.
        m_System.trafficLight.reset();
        CarSystemTest::TearDown();
    }

    // As members of this class, the proxy and the controller are destroyed before m_System in the
    // base class. That is why TearDown has to empty the system first.
    lua_Proxy m_Proxy{nullptr};
    UnitController m_Controller;
};

TEST_F(CarSystemCrosswalkTest, FourCrosswalksListenAndTheLightCommandsTheFirstTwo)
{
    // Scene and controller are both required. A call that lacks either one leaves the system as it
    // was, without crosswalks and without a light.
    m_System.InitCrosswalks(&m_Controller);
    EXPECT_TRUE(m_System.crosswalks.empty()) << "no scene yet";
    m_System.scene = &m_Scene;
    m_System.InitCrosswalks(nullptr);
    EXPECT_TRUE(m_System.crosswalks.empty()) << "no controller";
    EXPECT_EQ(nullptr, m_System.trafficLight);

    m_System.InitCrosswalks(&m_Controller);
    ASSERT_EQ(4u, m_System.crosswalks.size());
    EXPECT_EQ("Crosswalk_04", m_System.crosswalks[3]->name);
    EXPECT_EQ(1u, m_System.crosswalks[1]->lanes.size());
    // One listener for each of the four crosswalks: the two refused calls above must not have left
    // any behind.
    EXPECT_EQ(4u, m_Proxy.m_Listeners.size());
    ASSERT_NE(nullptr, dynamic_cast<YellowTrafficLight*>(m_System.trafficLight.get()));
    ASSERT_EQ(2u, m_System.trafficLight->crosswalks.size());
    EXPECT_EQ(m_System.crosswalks[1], m_System.trafficLight->crosswalks[1]);

    // The yellow phase lasts 1 by default. At 0.5 the yellow lamp is on, and at 1.5 the phase is
    // over and the lamp is off.
    m_System.Update(0.5f, 0.05f);
    EXPECT_TRUE(m_Scene.GetGeomObject("Traffic_light_01_yellow")->IsVisible());
    m_System.Update(1.0f, 0.05f);
    EXPECT_FALSE(m_Scene.GetGeomObject("Traffic_light_01_yellow")->IsVisible());
    // The signal step: a claimed lane shows its walk signal.
    std::string message = "Crosswalk occupied: Crosswalk_02_01_in";
    m_System.crosswalks[1]->rawState = 3;
    // The message names the lane by its entry object, while the walk signal appears on the lane's
    // exit object in the next Update.
    m_System.crosswalks[1]->OnMessage(message);
    m_System.Update(0.01f, 0.05f);
    EXPECT_TRUE(m_Scene.GetGeomObject("Crosswalk_02_01_out")->IsVisible());
}

TEST_F(CarSystemCrosswalkTest, TheLightsKeysComeOnlyWithALightAndResetItsTimer)
{
    m_System.scene = &m_Scene;
    m_System.InitCrosswalks(&m_Controller);
    // This value is there before registration and wins over the default, while the red and yellow
    // keys are made with theirs, 5 and 1.
    m_Tuning.GetValue("CarSystem.TrafficLight.GreenDuration", 8);
    m_System.RegisterTuning(&m_Tuning, "CarSystem");
    TrafficLight& light = *m_System.trafficLight;
    EXPECT_EQ(8.0f, light.greenDuration);
    EXPECT_EQ(5.0f, *m_Tuning.GetValue("CarSystem.TrafficLight.RedDuration", -1));
    EXPECT_EQ(1.0f, *m_Tuning.GetValue("CarSystem.TrafficLight.YellowDuration", -1));

    // A new duration restarts the light's timer, so the time already spent, 4 here, is not
    // measured against the changed phases.
    light.timer = 4;
    m_Tuning.GetValueRef("CarSystem.TrafficLight.YellowDuration") = 2;
    m_Tuning.CallLinks("CarSystem.TrafficLight.YellowDuration");
    EXPECT_EQ(2.0f, light.yellowDuration);
    EXPECT_EQ(0.0f, light.timer);

    // A light made again follows the keys; the old one's link went with it.
    m_System.InitCrosswalks(&m_Controller);
    m_Tuning.GetValueRef("CarSystem.TrafficLight.RedDuration") = 7;
    m_Tuning.CallLinks("CarSystem.TrafficLight.RedDuration");
    EXPECT_EQ(7.0f, m_System.trafficLight->redDuration);
}

TEST_F(CarSystemTest, ARouteNeedsALineAndClosedEndsThatAreFreeAndUnseen)
{
    CarPathSegment* open = AddSegment("Car_path_01", true);
    CarPathSegment* closedEnd = AddSegment("Car_path_37", false);
    CarPathSegment* linked = AddSegment("Car_path_40", false);
    // The two closed segments are linked both ways, the way LinkSegments leaves them, so that
    // either one being held must block the other.
    closedEnd->linked = {linked};
    linked->linked = {closedEnd};
    const D3DXVECTOR3 a(0, 0, -100), b(10, 0, -100);

    // These three routes stay in the list during the checks below, so a pick that accepted one of
    // them would show up where null is expected.
    AddRoute({}, {a, b});
    AddRoute({open}, {});
    AddRoute({open}, {a});
    EXPECT_EQ(nullptr, m_System.PickRoute()) << "no segments, no points, one point";

    std::shared_ptr<CarPath> toGarage = AddRoute({open, closedEnd}, {a, b});
    EXPECT_EQ(toGarage, m_System.PickRoute());
    // The route's own end is free here; the link alone rules it out. The flag is put back after
    // each refusal so that every check has a single cause.
    linked->free = false;
    EXPECT_EQ(nullptr, m_System.PickRoute()) << "linked segment occupied";
    linked->free = true;
    toGarage->cars.insert(std::make_shared<Car>());
    EXPECT_EQ(nullptr, m_System.PickRoute()) << "a car on the route";
    toGarage->cars.clear();
    closedEnd->free = false;
    EXPECT_EQ(nullptr, m_System.PickRoute()) << "the end is held";
    closedEnd->free = true;

    // A closed start: only out of sight, and never without a camera.
    std::shared_ptr<CarPath> fromGarage = AddRoute({linked, open}, {a, b});
    // The list is replaced so that the open start of the earlier route cannot satisfy the pick.
    m_System.routes = {fromGarage};
    // With no camera set, every place counts as seen, so a car could not appear at a closed start
    // without being noticed.
    EXPECT_EQ(nullptr, m_System.PickRoute());
    Camera camera("Eye");
    camera.UpdateView();
    m_System.SetCamera(&camera, false);
    EXPECT_EQ(nullptr, m_System.PickRoute()) << "in view";
    // The camera stands at the origin and looks down -z. Moving the start point from z = -100 to z
    // = 100 puts it behind the camera, and the route becomes eligible.
    fromGarage->startPoint = D3DXVECTOR3(0, 0, 100);
    EXPECT_EQ(fromGarage, m_System.PickRoute());
    // This route starts at the linked segment, so a hold on its partner blocks the start just as
    // it blocked the end before.
    closedEnd->free = false;
    EXPECT_EQ(nullptr, m_System.PickRoute()) << "the linked end is held";
}

TEST_F(CarSystemTest, PicksSpreadOverEveryEligibleRoute)
{
    CarPathSegment* open = AddSegment("Car_path_01", true);
    std::set<CarPath*> picked;
    for (int i = 0; i < 3; ++i)
        AddRoute({open}, {{0, 0, 0}, {1, 0, 0}});
    // Picking alone does not hold anything, so all three routes stay eligible throughout. With
    // equal chances, 60 picks miss one of them less than once in a billion runs.
    for (int i = 0; i < 60; ++i)
        picked.insert(m_System.PickRoute().get());
    EXPECT_EQ(3u, picked.size());
}

TEST_F(CarSystemTest, VisibilityAsksForOneCornerInsideTheCamerasFrustum)
{
    // No camera is set at this point, and then every place counts as in view. Callers thus treat a
    // place as seen unless a camera shows otherwise.
    EXPECT_TRUE(CarSystem::IsInView({0, 0, 100}, 1));
    Camera camera("Eye");
    camera.UpdateView();
    m_System.SetCamera(&camera, false);
    EXPECT_EQ(&camera, CarSystem::GetTrafficCamera());
    EXPECT_TRUE(CarSystem::IsInView({0, 0, -100}, 1));
    EXPECT_FALSE(CarSystem::IsInView({0, 0, 100}, 1)) << "behind";
    EXPECT_FALSE(CarSystem::IsInView({0, 0, -5}, 1)) << "before the near plane";
    // Only a corner of a big cube reaches the frustum.
    EXPECT_FALSE(CarSystem::IsInView({300, 0, -100}, 1));
    EXPECT_TRUE(CarSystem::IsInView({300, 0, -100}, 210));
}

TEST_F(CarSystemTest, TheSameCameraAgainChangesNothing)
{
    Camera first("First"), second("Second");
    m_System.SetCamera(&first, false);
    // The cut flag makes no difference when the camera is the one already set.
    m_System.SetCamera(&first, true);
    EXPECT_EQ(&first, CarSystem::GetTrafficCamera());
    m_System.SetCamera(&second, true);
    EXPECT_EQ(&second, CarSystem::GetTrafficCamera());
}

TEST_F(CarSystemTest, ParkingLimitsReachTheNamedGroupOrEveryGroupOfTheKind)
{
    // Two kinds share the name "Sedan", so the limits must reach both and not stop at the first
    // match.
    for (const char* name : {"Sedan", "Van", "Sedan"})
    {
        CarKind kind;
        kind.name = name;
        // Indexing adds the group under this name with its initial limits and no positions.
        kind.parkingGroups["North"];
        kind.parkingGroups["South"];
        m_System.kinds.push_back(kind);
    }
    m_System.SetParkingLimits("Sedan", "North", 1, 2);
    m_System.SetParkingLimits("Van", "*", 3, 4);
    // Neither the group "West" nor the kind "Bus" exists. Both calls pass without effect, and the
    // 9s turn up in no group.
    m_System.SetParkingLimits("Sedan", "West", 9, 9);
    m_System.SetParkingLimits("Bus", "*", 9, 9);
    for (const CarKind& kind : m_System.kinds)
    {
        SCOPED_TRACE(kind.name);
        const ParkingGroup& north = kind.parkingGroups.at("North");
        const ParkingGroup& south = kind.parkingGroups.at("South");
        if (kind.name == "Sedan")
        {
            EXPECT_EQ(1u, north.minVisible);
            EXPECT_EQ(2u, north.maxVisible);
            EXPECT_EQ(0u, south.maxVisible);
        }
        else
        {
            EXPECT_EQ(3u, north.minVisible);
            EXPECT_EQ(4u, south.maxVisible);
        }
    }
}

TEST_F(CarSystemTest, EnginePitchFollowsTheSpeedWithinTheDevicesRange)
{
    // The pitch runs from 10000 at rest to 20000 at top speed: 2.5 of 5 gives 15000. Speeds beyond
    // either end are clamped, and a top speed of 0 gives the lowest pitch instead of a division by
    // zero. Play follows if the sound is not playing or has no buffer, unless it is suspended. A
    // car off the road is just stopped.
    struct Case
    {
        float speed;
        float maxSpeed;
        bool onRoad;
        bool hasBuffer;
        bool playing;
        bool suspended;
        std::vector<std::string> calls;
    } cases[] = {
        {2.5f, 5, true, true, false, false, {"hz 15000", "play"}},
        {9, 5, true, true, true, false, {"hz 20000"}},
        {-1, 5, true, true, false, true, {"hz 10000"}},
        {0, 0, true, false, true, false, {"hz 10000", "play"}},
        {1, 5, false, true, true, false, {"stop"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << " of " << c.maxSpeed);
        std::vector<std::string> journal;
        CarSystem system;
        auto car = std::make_shared<Car>();
        car->speed = c.speed;
        car->maxSpeed = c.maxSpeed;
        if (c.onRoad)
            car->route = std::make_shared<CarPath>();
        auto sound = std::make_unique<ListeningSound>(journal);
        sound->hasBuffer = c.hasBuffer;
        sound->playing = c.playing;
        sound->suspended = c.suspended;
        car->engineSound = std::move(sound);
        system.cars.push_back(car);
        // The next spawn is put far ahead so that the short frame does nothing but set the sound.
        system.nextSpawnTime = 1000;
        // Too short a frame for a motion step: only the pitch is set.
        system.Update(0.001f, 0.05f);
        EXPECT_EQ(c.calls, journal);
        car->route.reset();
    }
}

TEST_F(CarSystemTest, PitchesOutsideTheDevicesRangeAreClamped)
{
    std::vector<std::string> journal;
    auto car = std::make_shared<Car>();
    car->route = std::make_shared<CarPath>();
    car->maxSpeed = 5;
    car->engineSound = std::make_unique<ListeningSound>(journal);
    // At rest the pitch is 50 and is raised to 100. At full speed it is about 1e10 and is lowered
    // to 100000. The clamp has to come before the conversion to uint32_t, since 1e10 is more than
    // that type can hold.
    car->pitchMinimum = 50;
    car->pitchRange = 1e10f;
    m_System.cars.push_back(car);
    m_System.nextSpawnTime = 1000;
    m_System.minFrequency = 100;
    m_System.maxFrequency = 100000;
    m_System.Update(0.001f, 0.05f);
    car->speed = 5;
    m_System.Update(0.001f, 0.05f);
    // Play is recorded twice because the listening sound goes on saying that it is not playing.
    EXPECT_EQ((std::vector<std::string>{"hz 100", "play", "hz 100000", "play"}), journal);
    car->route.reset();
}

TEST_F(CarSystemTest, ASceneWithoutTrafficObjectsGivesNoRoutesNoCarsAndNoLog)
{
    // One kind names a model the scene lacks and has a null parking place; the other has no models
    // at all. Both ask for moving cars, so Init must skip them at each stage.
    CarKind kind;
    kind.name = "Sedan";
    kind.models.Add("Missing_model");
    kind.movingCount = 3;
    kind.parkingGroups["North"].positions = {AddObject("Parking_01"), nullptr};
    CarKind nameless;
    nameless.name = "Van";
    nameless.movingCount = 2;
    m_System.kinds = {kind, nameless};
    LogCapture log;
    m_System.Init(&m_Scene);
    m_System.Update(0.1f, 0.05f);
    // What is missing is passed over without a message, so a scene with no traffic does not fill
    // the log.
    EXPECT_EQ("", log.Take());
    EXPECT_TRUE(m_System.segments.empty());
    EXPECT_TRUE(m_System.routes.empty());
    EXPECT_TRUE(m_System.cars.empty());
    EXPECT_TRUE(m_System.kinds[0].parkedCars.empty());
    EXPECT_EQ(nullptr, m_System.PickIdleCar());
}

// The city's other choices come from the C runtime's random numbers: a kind without models takes
// none of them.
TEST_F(CarSystemTest, AKindWithoutModelsDrawsNoRandomNumbers)
{
    CarKind nameless;
    nameless.name = "Van";
    nameless.movingCount = 5;
    m_System.kinds = {nameless};
    // The same seed gives the same sequence, so the first number after Init matches the expected
    // one only if Init drew none. A single draw would shift the later choices made from the shared
    // generator.
    std::srand(3);
    const int expected = std::rand();
    std::srand(3);
    m_System.Init(&m_Scene);
    EXPECT_EQ(expected, std::rand());
    EXPECT_TRUE(m_System.cars.empty());
}
// The cars themselves, cloned from hand-made models.
class CarSystemCarsTest : public CarSystemTest
{
protected:
    // Five parking places in one group of a kind "Sedan", three of them shown.
    void SetUpParking()
    {
        CarKind& kind = AddKind("Sedan", 0);
        ParkingGroup& lot = kind.parkingGroups["Lot"];
        for (int i = 1; i <= 5; ++i)
            lot.positions.push_back(AddObject("Parking_0" + std::to_string(i), {10.0f * i, 5, 0}));
        // The number shown is drawn between the two limits; making them equal fixes it at 3. Init
        // comes last because it makes the parked cars from the places, one for each.
        lot.minVisible = lot.maxVisible = 3;
        m_System.Init(&m_Scene);
    }
    // The parked cars shown, each checked to stand at a parking place of its own.
    size_t ShownParkedCars()
    {
        // The places differ in x, from 10 to 50, and share y = 5, so x alone identifies a place.
        // In the matrix _41 is the x and _42 the y of the translation. A failed insert means two
        // cars stand in the same place.
        std::set<float> places;
        for (const std::shared_ptr<Car>& car : m_System.kinds[0].parkedCars)
        {
            if (!car->frontAxle->IsVisible())
                continue;
            EXPECT_EQ(CarState::Ending, car->state);
            EXPECT_EQ(5.0f, car->frontAxle->world._42);
            EXPECT_TRUE(places.insert(car->frontAxle->world._41).second) << "a place twice";
        }
        return places.size();
    }
};

TEST_F(CarSystemCarsTest, ParkedCarsShowBetweenTheGroupsLimits)
{
    SetUpParking();
    ASSERT_EQ(5u, m_System.kinds[0].parkedCars.size());
    EXPECT_TRUE(m_System.cars.empty());
    // Init makes the parked cars hidden; they appear with the first refresh.
    EXPECT_EQ(0u, ShownParkedCars());
    // Each refresh starts over: if cars shown earlier were kept, the count would climb above 3 in
    // later rounds.
    for (int round = 0; round < 5; ++round)
    {
        m_System.RefreshParkedCars();
        EXPECT_EQ(3u, ShownParkedCars());
    }
    // With two cars left for a limit of three, both are shown and the missing one is not an error.
    m_System.kinds[0].parkedCars.resize(2);
    m_System.RefreshParkedCars();
    EXPECT_EQ(2u, ShownParkedCars());
    m_System.SetParkingLimits("Sedan", "*", 0, 0);
    m_System.RefreshParkedCars();
    EXPECT_EQ(0u, ShownParkedCars());
}

TEST_F(CarSystemCarsTest, ANullParkingPlaceHidesItsCar)
{
    CarKind& kind = AddKind("Sedan", 0);
    ParkingGroup& lot = kind.parkingGroups["Lot"];
    // Both places are null, yet the limits ask for two cars. A car drawn for such a place has
    // nowhere to stand and stays hidden.
    lot.positions = {nullptr, nullptr};
    lot.minVisible = lot.maxVisible = 2;
    m_System.Init(&m_Scene);
    m_System.RefreshParkedCars();
    for (const std::shared_ptr<Car>& car : m_System.kinds[0].parkedCars)
        EXPECT_FALSE(car->frontAxle->IsVisible());
}

TEST_F(CarSystemCarsTest, OnlyACutToAnotherCameraRefreshesTheParkedCars)
{
    SetUpParking();
    Camera first("First"), second("Second");
    m_System.SetCamera(&first, true);
    EXPECT_EQ(3u, ShownParkedCars());
    // The cars are hidden by hand, so that any car shown afterwards must come from a new refresh.
    for (const std::shared_ptr<Car>& car : m_System.kinds[0].parkedCars)
        car->Hide();
    m_System.SetCamera(&first, true);
    EXPECT_EQ(0u, ShownParkedCars());
    // The camera changes but the cut flag is not set, so nothing is refreshed. The next call has
    // both a different camera and the flag, and the cars return.
    m_System.SetCamera(&second, false);
    EXPECT_EQ(0u, ShownParkedCars());
    m_System.SetCamera(&first, true);
    EXPECT_EQ(3u, ShownParkedCars());
}

// A record the way the look-ahead leaves one.
class HeldRecord : public CarCollision
{
public:
    HeldRecord(const std::shared_ptr<Car>& waits, const std::shared_ptr<Car>& goes,
               const float* clock)
        : CarCollision(waits, goes, clock)
    {
        // Both cars get a plain pointer to the record, while the system's list owns it. When the
        // record goes, the pointers must leave both cars' lists, or the cars would point to a
        // destroyed object.
        waits->collisions.push_back(this);
        goes->collisions.push_back(this);
    }
};

TEST_F(CarSystemCarsTest, ACutTakesTheWaitingCarsOffTheRoad)
{
    AddLaneObjects();
    AddKind("Sedan", 2);
    m_System.Init(&m_Scene);
    ASSERT_EQ(2u, m_System.cars.size());
    const std::shared_ptr<Car> waits = m_System.cars[0], goes = m_System.cars[1];
    waits->SetRoute(m_System.routes[0]);
    goes->SetRoute(m_System.routes[1]);
    // The record reads the system's clock through a pointer, so it must not outlive the system.
    m_System.collisions.push_back(std::make_shared<HeldRecord>(waits, goes, &m_System.time));

    Camera first("First"), second("Second");
    m_System.SetCamera(&first, false);
    EXPECT_EQ(1u, m_System.collisions.size()) << "the first camera is no cut";
    // Changing from one camera to another clears the jam even though the flag is false. The
    // waiting car gives up its route, and the car it waited for drives on along its own.
    m_System.SetCamera(&second, false);
    EXPECT_TRUE(m_System.collisions.empty());
    EXPECT_EQ(nullptr, waits->route);
    EXPECT_TRUE(waits->collisions.empty());
    EXPECT_EQ(m_System.routes[1], goes->route);
    EXPECT_TRUE(goes->collisions.empty());
}

TEST_F(CarSystemCarsTest, ABusOnlyRouteNeverTakesAnotherKind)
{
    // All rows of the table are skipped except four, which leave exactly one route, ending at the
    // bus stop. The three sedans thus have no route they may take.
    std::set<int> skipped;
    for (const CarSegmentRow& row : CarSegmentTable())
        skipped.insert(row.number);
    for (int kept : {13, 19, 45, 46})
        skipped.erase(kept);
    AddLaneObjects(skipped);
    AddKind("Sedan", 3);
    AddKind("Bus", 1);
    m_System.Init(&m_Scene);
    ASSERT_EQ(1u, m_System.routes.size());
    const std::shared_ptr<CarPath> route = m_System.routes[0];
    EXPECT_EQ((std::set<std::string>{"Bus"}), route->allowedKinds);
    ASSERT_EQ(4u, m_System.cars.size());

    bool busSent = false;
    // Without a camera the stop counts as seen, so the bus, once sent, keeps its route. The flag
    // guards against passing because no car was sent at all.
    for (int frame = 0; frame < 200; ++frame)
    {
        m_System.Update(0.1f, 0.05f);
        for (const std::shared_ptr<Car>& car : m_System.cars)
        {
            if (!car->route)
                continue;
            EXPECT_EQ("Bus", car->kindName) << "frame " << frame;
            busSent = true;
        }
    }
    EXPECT_TRUE(busSent);
    // The bus rests at its stop, which stays held while it is there.
    EXPECT_EQ(1u, route->cars.size());
    EXPECT_FALSE(m_System.segments.at("Car_path_46").free);
    // The only route ends at the held stop, so there is nothing left to pick.
    EXPECT_EQ(nullptr, m_System.PickRoute());
}

TEST_F(CarSystemCarsTest, ASpawnSendsACarAndDrawsTheNextTime)
{
    AddLaneObjects();
    AddKind("Sedan", 2);
    m_System.Init(&m_Scene);
    ASSERT_EQ(39u, m_System.routes.size());
    // The first frame brings the clock to 10.01, short of 10.05, and nothing is sent. The second
    // brings it to 10.06 and the spawn takes place.
    m_System.time = 10;
    m_System.nextSpawnTime = 10.05f;
    m_System.Update(0.01f, 0.05f);
    EXPECT_EQ(10.05f, m_System.nextSpawnTime) << "not yet";
    m_System.Update(0.05f, 0.05f);
    std::shared_ptr<Car> sent;
    for (const std::shared_ptr<Car>& car : m_System.cars)
        if (car->route)
            sent = car;
    ASSERT_NE(nullptr, sent);
    EXPECT_EQ(1u, sent->route->cars.count(sent));
    EXPECT_TRUE(sent->frontAxle->IsVisible());
    // The next wait is drawn from the current clock and not from the planned time, again from 1 up
    // to 3.
    EXPECT_GE(m_System.nextSpawnTime, m_System.time + 1.0f);
    EXPECT_LT(m_System.nextSpawnTime, m_System.time + 3.0f);
    CarPathSegment* last = sent->route->LastSegment();
    // A closed end is held as soon as the car is sent, while an open end stays free, so the two
    // flags must agree whichever route was picked.
    EXPECT_EQ(last->open, last->free);
}

TEST_F(CarSystemCarsTest, EveryPoolCarFollowsTheRearLightKeys)
{
    AddKind("Sedan", 2);
    m_System.Init(&m_Scene);
    m_System.RegisterTuning(&m_Tuning, "CarSystem");
    m_Tuning.GetValueRef("CarSystem.Cars.RearLights.Scale") = 2;
    // One call of the link has to reach the whole pool, including cars that are idle.
    m_Tuning.CallLinks("CarSystem.Cars.RearLights.Scale");
    ASSERT_EQ(2u, m_System.cars.size());
    for (const std::shared_ptr<Car>& car : m_System.cars)
        EXPECT_EQ(2.0f, car->rearLightScale);
}
TEST_F(CarSystemCrosswalkTest, ACarStopsBeforeAClaimedCrosswalkAndLeavesAtTheOpenEnd)
{
    AddStraightRoad({13, 19, 45, 14});
    AddObject("Crosswalk_01_01_in", {50, -5, 0});
    AddObject("Crosswalk_01_01_out", {50, 5, 0});
    AddKind("Sedan", 1);
    m_System.Init(&m_Scene);
    m_System.InitCrosswalks(&m_Controller);
    ASSERT_EQ(1u, m_System.routes.size());
    const std::shared_ptr<CarPath> route = m_System.routes[0];
    ASSERT_EQ(1u, route->crosswalks.size());
    // The crosswalk's lane crosses the road at x = 50, and the road runs straight along x, so its
    // distance on the route is about 50.
    EXPECT_NEAR(50.0f, route->crosswalks[0].distance, 0.5f);
    ASSERT_EQ(1u, m_System.cars.size());
    const std::shared_ptr<Car> car = m_System.cars[0];

    // A walker waits at the kerb.
    m_Scene.GetGeomObject("Crosswalk_01_01_in")->SetVisible(true, true);
    for (int frame = 0; frame < 300; ++frame)
        m_System.Update(0.1f, 0.05f);
    ASSERT_EQ(route, car->route);
    // The car halts between 3 and 10 before the crosswalk at 50 and keeps its route while it
    // waits. The walk signal is on by then.
    EXPECT_GT(car->distance, 40.0f);
    EXPECT_LT(car->distance, 47.0f);
    EXPECT_LT(car->speed, 0.01f);
    EXPECT_TRUE(m_Scene.GetGeomObject("Crosswalk_01_01_out")->IsVisible()) << "walk signal";

    m_Scene.GetGeomObject("Crosswalk_01_01_in")->SetVisible(false, true);
    // The spawn is put off so that the car is not sent out again once it has left. The loop ends
    // as soon as it loses its route.
    m_System.nextSpawnTime = 1e9f;
    for (int frame = 0; frame < 300 && car->route; ++frame)
        m_System.Update(0.1f, 0.05f);
    // At an open end the car leaves at once, although without a camera every place counts as seen;
    // the visibility rule applies to closed ends.
    EXPECT_EQ(nullptr, car->route);
    EXPECT_TRUE(route->cars.empty());
    EXPECT_FALSE(car->frontAxle->IsVisible());
}

TEST_F(CarSystemCarsTest, ACarRestsAtAClosedEndUntilNobodySeesIt)
{
    AddStraightRoad({13, 19, 45, 46});
    AddKind("Bus", 1);
    m_System.Init(&m_Scene);
    ASSERT_EQ(1u, m_System.routes.size());
    const std::shared_ptr<CarPath> route = m_System.routes[0];
    const std::shared_ptr<Car> bus = m_System.cars.at(0);
    for (int frame = 0; frame < 400; ++frame)
        m_System.Update(0.1f, 0.05f);
    ASSERT_EQ(route, bus->route) << "no camera: everything is in view";
    EXPECT_EQ(CarState::Ending, bus->state);
    EXPECT_LT(bus->speed, 0.01f);
    // The bus stops within the last 5 of the route and short of its very end, and goes on holding
    // the closed segment.
    EXPECT_LT(bus->distance, route->GetLength());
    EXPECT_GT(bus->distance, route->GetLength() - 5.0f);
    EXPECT_FALSE(m_System.segments.at("Car_path_46").free);

    // A camera at the origin looking down -z sees nothing of the road.
    Camera camera("Away");
    camera.UpdateView();
    m_System.SetCamera(&camera, false);
    // Without this the single Update could send the bus off again right after taking it from the
    // road, and the empty route would not be seen.
    m_System.nextSpawnTime = 1e9f;
    m_System.Update(0.1f, 0.05f);
    EXPECT_EQ(nullptr, bus->route);
    EXPECT_TRUE(route->cars.empty());
    EXPECT_TRUE(m_System.segments.at("Car_path_46").free);
}
} // namespace
