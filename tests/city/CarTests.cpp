// Tests of the cars: the clone of a model, placing on a route and taking off the road, the speed
// law alone, behind another car and braking, the rear lights, the closeness of two cars, the end
// of a route, rolling wheels, and placements that stay finite with degenerate models and roads.
#include "city/Car.h"

#include "TrafficFixture.h"
#include "Utils/TuningControl.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
using TrafficFixture::ExpectVectorNear;
using TrafficFixture::WorldPosition;

// A straight road of 200 m along +x and the model "M" with a wheelbase of 2.5.
class CarTest : public TrafficFixture::TrafficTest
{
protected:
    void SetUp() override
    {
        // 21 points at 10 m spacing leave 20 gaps, which gives the 200 m. The tests below count on
        // the road running exactly along +x, so a distance on it equals the x of the front axle.
        AddSegment("Car_path_01", Line({0, 0, 0}, {1, 0, 0}, 10, 21));
        road = MakeRoute({"Car_path_01"});
        AddCarModel("M");
    }

    // A car of "M" on the road at the distance, in the state and at the speed.
    std::shared_ptr<Car> OnRoad(float distance, CarState state, float speed)
    {
        std::shared_ptr<Car> car = MakeCar("M");
        // SetRoute comes first because it sets the car to Stopped, its speed to 0 and its distance
        // to the wheelbase. Assigned before it, the three values below would be lost.
        car->SetRoute(road);
        car->distance = distance;
        car->state = state;
        car->speed = speed;
        return car;
    }

    std::shared_ptr<CarPath> road;
};

TEST_F(CarTest, ClonesTheModelWithItsPartsFound)
{
    const std::shared_ptr<Car> car = MakeCar("M");
    ASSERT_TRUE(car);
    char number[32];
    // Clone names end in the car's id, padded to at least two digits, so id 7 gives
    // "_CarClone_07". Ten characters of prefix and up to ten digits fit well within the 32.
    snprintf(number, sizeof(number), "_CarClone_%02u", static_cast<unsigned>(car->id));
    const std::string suffix = number;
    ASSERT_TRUE(car->frontAxle);
    EXPECT_EQ("M_FA" + suffix, car->frontAxle->name);
    EXPECT_EQ("M_RA" + suffix, car->rearAxle->name);
    EXPECT_EQ("M" + suffix, car->body->name);
    EXPECT_EQ("Car", car->kindName);
    EXPECT_NEAR(2.5f, car->wheelbase, 1e-5f);
    for (const CarWheel& wheel : car->wheels)
        EXPECT_TRUE(wheel.object);
    // An assertion rather than an expectation, since the next check reads element 0.
    ASSERT_EQ(2u, car->rearLights.size());
    EXPECT_EQ("bb2_M_Halo_back_L" + suffix, car->rearLights[0]->name);
    // The top speed is known only as a range here, so tests that need an exact one assign maxSpeed
    // themselves.
    EXPECT_GE(car->maxSpeed, 5.0f);
    EXPECT_LE(car->maxSpeed, 6.0f);
}

TEST_F(CarTest, AParkedCarLeavesItsLightsOut)
{
    const std::shared_ptr<Car> car = MakeCar("M", true);
    ASSERT_TRUE(car);
    // A parked clone carries a different name prefix from a driving one. The number after it is
    // left unchecked.
    EXPECT_NE(std::string::npos, car->frontAxle->name.find("_CarCloneStatic_"));
    EXPECT_TRUE(car->rearLights.empty());
    // Only the body's own geometry stays: no halo and no beam.
    EXPECT_TRUE(car->body->children.empty());
}

TEST_F(CarTest, AModelWithoutItsPartsMakesNoCar)
{
    TrafficFixture::CarModel noRearAxle;
    noRearAxle.withRearAxle = false;
    AddCarModel("NoRA", noRearAxle);
    TrafficFixture::CarModel noBody;
    noBody.withBody = false;
    AddCarModel("NoBody", noBody);
    for (const char* model : {"NoRA", "NoBody", "Missing", ""})
    {
        SCOPED_TRACE(model);
        EXPECT_FALSE(MakeCar(model));
    }
    CarKind kind;
    // "M" is a complete model, so the refusal here comes from the null first argument and not from
    // a lacking part.
    EXPECT_FALSE(Car().Init(nullptr, "M", kind, false));
}

TEST_F(CarTest, StandsAtTheStartOfItsRouteHeadingAlongIt)
{
    AddSegment("Car_path_02", Line({10, 10, 0}, {0.6f, 0.8f, 0}, 10, 5));
    const std::shared_ptr<CarPath> diagonal = MakeRoute({"Car_path_02"});
    const std::shared_ptr<Car> car = MakeCar("M");
    // Speed and state start away from their resting values, so the checks below show that SetRoute
    // resets them and that they were not merely untouched.
    car->speed = 3;
    car->state = CarState::Driving;
    car->SetRoute(diagonal);

    EXPECT_EQ(CarState::Stopped, car->state);
    EXPECT_EQ(0, car->speed);
    // The distance of a car is that of its front axle. The rear axle stands on the first point and
    // the front one a wheelbase further: 10 + 2.5 * 0.6 = 11.5 and 10 + 2.5 * 0.8 = 12.
    EXPECT_NEAR(2.5f, car->distance, 1e-6f);
    EXPECT_TRUE(car->frontAxle->visible);
    ExpectVectorNear({10, 10, 0}, WorldPosition(*car->rearAxle), 0.02f, "rear axle");
    ExpectVectorNear({11.5f, 12, 0}, WorldPosition(*car->frontAxle), 0.02f, "front axle");
    // D3DX matrices work on row vectors, so the first row is the object's x axis in the world,
    // which is the way the car points.
    const D3DXMATRIX& world = car->frontAxle->world;
    ExpectVectorNear({0.6f, 0.8f, 0}, {world._11, world._12, world._13}, 1e-3f, "heading");
}

TEST_F(CarTest, OffTheRoadItIsHiddenBelowTheTown)
{
    const std::shared_ptr<Car> car = OnRoad(20, CarState::Driving, 4);
    // Membership in the road's set and a car ahead are both given by hand, so that
    // SetRoute(nullptr) has something to undo: it must leave the set and let go of the car ahead
    // as well as hide the car.
    road->cars.insert(car);
    car->carAhead = MakeCar("M");
    car->SetRoute(nullptr);

    EXPECT_FALSE(car->route);
    EXPECT_TRUE(road->cars.empty());
    EXPECT_FALSE(car->carAhead);
    EXPECT_FALSE(car->frontAxle->visible);
    EXPECT_FALSE(car->body->visible);
    ExpectVectorNear({0, 0, -1000}, WorldPosition(*car->frontAxle), 1e-3f, "front axle");
    // Without a route Move answers false, the same answer as at the end of a route.
    EXPECT_FALSE(car->Move(0.1f));
}

TEST_F(CarTest, ALoneCarAcceleratesToItsTopSpeed)
{
    const std::shared_ptr<Car> car = OnRoad(2.5f, CarState::Driving, 0);
    // Speed grows by 2 a second, 0.2 a step. Even a top speed of 6 is reached at step 30, so 40
    // steps include some at constant speed, and the car covers less than 24 m of the 200.
    for (int step = 1; step <= 40; ++step)
    {
        SCOPED_TRACE(step);
        ASSERT_TRUE(car->Move(0.1f));
        EXPECT_NEAR(std::min(0.2f * step, car->maxSpeed), car->speed, 1e-4f);
        EXPECT_EQ(1.0f, car->speedFactor);
    }
    // Compared exactly: the last step of acceleration must land on the top speed itself, neither
    // just under it nor over it, and the acceleration then reads 0.
    EXPECT_EQ(car->maxSpeed, car->speed);
    EXPECT_EQ(0, car->currentAcceleration);
}

// On a helix of the radius a car turns 1 / radius radians a metre: 15 degrees a metre at 3.82 m
// slows it to a third, a sharper bend no further than to a quarter.
TEST_F(CarTest, BendsLowerTheSpeedFactor)
{
    // The factor falls by 0.67 for every 15 degrees a metre. A radius of 50 m turns 1.146 degrees
    // a metre, giving 1 - 0.67 * 0.0764 = 0.949. A radius of 2 m turns 28.6 degrees and would give
    // -0.28, so the lower limit of 0.25 holds.
    const struct
    {
        const char* name;
        float radius, expected, tolerance;
    } cases[] = {{"Car_path_02", 3.8197186f, 0.33f, 0.03f},
                 {"Car_path_03", 2, 0.25f, 1e-6f},
                 {"Car_path_04", 50, 1 - 0.67f * 3.8197186f / 50, 0.01f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.radius);
        std::vector<D3DXVECTOR3> points;
        // The angle that covers one metre of arc, so the points lie about a metre apart at each
        // radius.
        const float step = 1 / c.radius;
        // Stops after some 40 m of arc. That is more than a full turn at the two small radii, and
        // the rise of 0.01 a point keeps the turns from lying on top of each other.
        for (int i = 0; i * step * c.radius < 40; ++i)
            points.push_back({c.radius * std::cos(i * step), c.radius * std::sin(i * step),
                              0.01f * static_cast<float>(i)});
        AddSegment(c.name, points);
        const std::shared_ptr<Car> car = MakeCar("M");
        car->SetRoute(MakeRoute({c.name}));
        car->state = CarState::Driving;
        car->speed = 1;
        // Well inside the 40 m, so the bend continues both behind and ahead of the car. A step of
        // 0.01 s at speed 1 hardly moves it from there.
        car->distance = 10;
        ASSERT_TRUE(car->Move(0.01f));
        EXPECT_NEAR(c.expected, car->speedFactor, c.tolerance);
    }
}

TEST_F(CarTest, FollowsTheCarAheadAtNinetyFivePercentOrStops)
{
    // 95 % of 4 is 3.8. For 6 it would be 5.7, which the car's own top speed cuts to 5. Behind a
    // car doing 2 the target is 0 and not 1.9: the follower waits instead of creeping along.
    const struct
    {
        float aheadSpeed, expectedTarget;
    } cases[] = {{4, 3.8f}, {2, 0}, {6, 5}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.aheadSpeed);
        const std::shared_ptr<Car> car = OnRoad(20, CarState::Driving, 3.8f);
        // Fixed because the third case depends on the limit, which otherwise lies anywhere from 5
        // to 6.
        car->maxSpeed = 5;
        car->carAhead = OnRoad(60, CarState::Driving, c.aheadSpeed);
        ASSERT_TRUE(car->Move(0.01f));
        EXPECT_NEAR(c.expectedTarget, car->targetSpeed, 1e-5f);
        EXPECT_EQ(CarState::Driving, car->state);
    }
}

TEST_F(CarTest, BrakesBehindACarThatIsNotDriving)
{
    const std::shared_ptr<Car> car = OnRoad(20, CarState::Driving, 5);
    // With a stopped car 10 m ahead, one Move changes the state itself, whereas behind the slow
    // but driving car of the test above only the target speed dropped.
    car->carAhead = OnRoad(30, CarState::Stopped, 0);
    ASSERT_TRUE(car->Move(0.01f));
    EXPECT_EQ(CarState::Braking, car->state);
}

TEST_F(CarTest, BrakingSlowsAtFiveUntilItStops)
{
    const std::shared_ptr<Car> car = OnRoad(20, CarState::Braking, 3);
    // A deceleration of 5 over 0.1 s takes off 0.5 a step, so a speed of 3 is used up in six
    // steps.
    for (float expected : {2.5f, 2.0f, 1.5f, 1.0f, 0.5f, 0.0f})
    {
        ASSERT_TRUE(car->Move(0.1f));
        EXPECT_NEAR(expected, car->speed, 1e-5f);
        EXPECT_EQ(-5.0f, car->currentAcceleration);
        EXPECT_EQ(CarState::Braking, car->state);
    }
    // Speed 0 was reached in the sixth step with the state still Braking. It takes one more Move
    // to turn that into Stopped, so code waiting for Stopped sees it a step later.
    ASSERT_TRUE(car->Move(0.1f));
    EXPECT_EQ(CarState::Stopped, car->state);
}

TEST_F(CarTest, RearLightsGrowWhileTheCarStandsOrBrakes)
{
    // 0.8 and 1.7 differ from the defaults of 1 and 1.5, so a match proves that the tuned values
    // reached the car.
    const struct
    {
        CarState state;
        float expected;
    } cases[] = {{CarState::Stopped, 1.7f},
                 {CarState::Braking, 1.7f},
                 {CarState::Driving, 0.8f},
                 {CarState::Ending, 0.8f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.state));
        TuningControl tuning;
        const std::shared_ptr<Car> car = OnRoad(20, c.state, 1);
        car->RegisterTuning(tuning, "CarSystem", nullptr);
        tuning.GetValueRef("CarSystem.Cars.RearLights.Scale") = 0.8f;
        tuning.GetValueRef("CarSystem.Cars.RearLights.ScaleStopped") = 1.7f;
        // Writing the values is not enough for the car: the links hand them over, and the Move
        // that follows puts the scale into the matrices of the lights.
        tuning.CallAllLinks();
        ASSERT_TRUE(car->Move(0.01f));
        for (GeomObject* light : car->rearLights)
        {
            D3DXVECTOR3 scale, translation;
            D3DXQUATERNION rotation;
            ASSERT_EQ(D3D_OK, D3DXMatrixDecompose(&scale, &rotation, &translation, &light->local));
            // The tuned scale goes into x and z. The y scale and the place are the same in all
            // four cases, so growing must neither thicken nor shift a light.
            ExpectVectorNear({c.expected, 0.5f, c.expected}, scale, 1e-5f, "scale");
            ExpectVectorNear({-3, 0.5f, 0.2f}, translation, 1e-5f, "place");
        }
    }
}

TEST_F(CarTest, RearLightScalesDefaultToTheCarsOwnValues)
{
    TuningControl tuning;
    const std::shared_ptr<Car> car = MakeCar("M");
    car->RegisterTuning(tuning, "CarSystem", nullptr);
    EXPECT_EQ(1.0f, *tuning.GetValue("CarSystem.Cars.RearLights.Scale", 0));
    EXPECT_EQ(1.5f, *tuning.GetValue("CarSystem.Cars.RearLights.ScaleStopped", 0));
    EXPECT_EQ(1.5f, car->rearLightScaleStopped);
}

// Margin, the other's wheelbase, both half widths and margin again: 2.7 plus the other's
// wheelbase with the default sizes.
TEST_F(CarTest, DistanceCountsTheMarginsAndTheOtherCarsLength)
{
    const std::shared_ptr<Car> car = OnRoad(20, CarState::Driving, 0);
    const struct
    {
        float otherDistance, otherWheelbase, expected;
    } cases[] = {{20, 2.5f, 5.2f}, {20, 4, 6.7f}, {30, 2.5f, 15.2f}, {10, 2.5f, 15.2f}};
    // The gap along the route counts without its sign: 10 m ahead and 10 m behind both give 10 +
    // 2.7 + 2.5 = 15.2. Telling which car is in front is left to the caller.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.otherDistance);
        const std::shared_ptr<Car> other = OnRoad(c.otherDistance, CarState::Driving, 0);
        other->wheelbase = c.otherWheelbase;
        EXPECT_NEAR(c.expected, car->DistanceTo(*other), 1e-4f);
    }
    // A car without a route is infinitely far for practical purposes, whichever of the two is
    // asked, so it never passes a test for being closer than some limit.
    Car idle;
    EXPECT_EQ(FLT_MAX, car->DistanceTo(idle));
    EXPECT_EQ(FLT_MAX, idle.DistanceTo(*car));
}

TEST_F(CarTest, MoveAnswersFalseAtTheEndOfTheRoute)
{
    // A step of 0.1 s at 5 would end near 200.4. The distance is held at the road's length of 200,
    // and a further Move answers false again.
    const std::shared_ptr<Car> car = OnRoad(199.9f, CarState::Driving, 5);
    EXPECT_FALSE(car->Move(0.1f));
    EXPECT_NEAR(200, car->distance, 1e-3f);
    ExpectVectorNear({200, 0, 0}, WorldPosition(*car->frontAxle), 1e-2f, "front axle");
    EXPECT_FALSE(car->Move(0.1f));
}

TEST_F(CarTest, WheelsRollWithTheDistanceTravelled)
{
    const std::shared_ptr<Car> car = OnRoad(20, CarState::Driving, 4);
    // Equal to the starting speed, so the car neither accelerates nor brakes and each step covers
    // 0.4 m.
    car->maxSpeed = 4;
    ASSERT_TRUE(car->Move(0.1f));
    float before[4];
    D3DXVECTOR3 from[4];
    for (size_t i = 0; i < 4; ++i)
    {
        before[i] = car->wheels[i].roll;
        from[i] = car->wheels[i].lastPosition;
    }
    ASSERT_TRUE(car->Move(0.1f));
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        // 0.4 m on a wheel of diameter 0.6 makes a turn of 0.4 * 2 / 0.6 = 1.33 radians. The
        // measured length is used below, so small errors of placement do not count against the
        // roll.
        const D3DXVECTOR3 travelled = car->wheels[i].lastPosition - from[i];
        ExpectVectorNear({0.4f, 0, 0}, travelled, 1e-3f, "travelled");
        // Forward along the wheel's x axis turns it the negative way, by distance over radius.
        EXPECT_NEAR(before[i] - D3DXVec3Length(&travelled) * 2 / 0.6f, car->wheels[i].roll, 1e-4f);
    }
}

// Degenerate models and roads: every matrix of the car stays a number.
TEST_F(CarTest, DegenerateShapesAndRoadsPlaceNoNaN)
{
    // Straight up, so the heading has no horizontal part to take a direction from.
    AddSegment("Car_path_02", Line({0, 50, 0}, {0, 0, 1}, 5, 5));
    const std::shared_ptr<CarPath> upward = MakeRoute({"Car_path_02"});
    // The second and third points coincide, which makes a piece of length zero with no direction
    // of its own.
    AddSegment("Car_path_03", {{0, 80, 0}, {10, 80, 0}, {10, 80, 0}, {20, 80, 0}, {30, 80, 0}});
    const std::shared_ptr<CarPath> repeated = MakeRoute({"Car_path_03"});
    TrafficFixture::CarModel zeroWheelbase;
    // Both axles fall on the same point, so the line between them gives no heading.
    zeroWheelbase.wheelbase = 0;
    AddCarModel("Zero", zeroWheelbase);
    TrafficFixture::CarModel flatWheels;
    // The roll is distance over radius, and here the radius is 0. Such wheels are expected to stay
    // at roll 0.
    flatWheels.wheelDiameter = 0;
    AddCarModel("Flat", flatWheels);
    TrafficFixture::CarModel bareWheels;
    bareWheels.wheelDiameter = -1;
    AddCarModel("Bare", bareWheels);

    const struct
    {
        const char* model;
        std::shared_ptr<CarPath> route;
        bool rolls;
    } cases[] = {{"Zero", road, true}, {"Flat", road, false}, {"Bare", road, false},
                 {"M", upward, true},  {"M", repeated, true}, {"Zero", upward, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.model + std::string(c.route == road ? " on the road" : " elsewhere"));
        const std::shared_ptr<Car> car = MakeCar(c.model);
        ASSERT_TRUE(car);
        car->SetRoute(c.route);
        car->state = CarState::Driving;
        // Ends early if Move reports the end of the route, which is no failure here.
        for (int step = 0; step < 40 && car->Move(0.1f); ++step)
        {
        }
        EXPECT_TRUE(std::isfinite(car->steer));
        EXPECT_TRUE(std::isfinite(car->pitchTilt.value));
        EXPECT_TRUE(std::isfinite(car->rollTilt.value));
        EXPECT_TRUE(std::isfinite(car->speedFactor));
        EXPECT_TRUE(TrafficFixture::IsFinite(car->frontAxle->world));
        car->frontAxle->ForEachDescendant(
            [](Object* object)
            {
                EXPECT_TRUE(TrafficFixture::IsFinite(object->local)) << object->name;
                EXPECT_TRUE(TrafficFixture::IsFinite(object->world)) << object->name;
            });
        for (const CarWheel& wheel : car->wheels)
            EXPECT_EQ(c.rolls, wheel.roll != 0) << wheel.object->name;
        // A car starts at its wheelbase, 0 or 2.5, so passing 5 shows that it really drove and the
        // checks above did not pass on a car standing still.
        EXPECT_GT(car->distance, 5.0f);
    }
}

TEST(CarSmootherTest, StepsTowardTheTargetAndSmoothsTheSteps)
{
    CarSmoother smoother;
    // The second argument is a rate: current moves by a tenth of it, 0.2, toward the target, and
    // value then covers a tenth of its gap to current, 0.02.
    smoother.Step(1, 2);
    EXPECT_NEAR(0.2f, smoother.current, 1e-6f);
    EXPECT_NEAR(0.02f, smoother.value, 1e-6f);
    // Current is back at 0 while value trails behind: 0.02 + 0.1 * (0 - 0.02) = 0.018.
    smoother.Step(0, 2);
    EXPECT_NEAR(0.0f, smoother.current, 1e-6f);
    EXPECT_NEAR(0.018f, smoother.value, 1e-6f);
    // Without clamping the step may carry past the target.
    smoother.Step(0.05f, 1);
    EXPECT_NEAR(0.1f, smoother.current, 1e-6f);
}

TEST(CarVisibilityTest, TheReplaceableHookShowsAndHidesCars)
{
    GeomObject root("Root");
    GeomObject* child = new GeomObject("Child");
    Object::AddChild(&root, child);
    SetCarObjectVisible(&root, false);
    EXPECT_FALSE(root.visible);
    EXPECT_FALSE(child->visible);

    std::vector<bool> calls;
    // With a hook set, SetCarObjectVisible calls it once for the object passed in and leaves the
    // visible flags alone, which is why root is still hidden at the end.
    g_SetObjectVisible = [&calls](GeomObject*, bool visible) { calls.push_back(visible); };
    SetCarObjectVisible(&root, true);
    // The hook is global and its lambda refers to the local vector, so it must be cleared before
    // this test returns or later tests would call into a dead reference.
    g_SetObjectVisible = nullptr;
    EXPECT_EQ(std::vector<bool>{true}, calls);
    EXPECT_FALSE(root.visible);
    // The child is detached before it is deleted, so root keeps no pointer to freed memory when it
    // is destroyed in turn.
    root.RemoveChild(child);
    delete child;
}
} // namespace
