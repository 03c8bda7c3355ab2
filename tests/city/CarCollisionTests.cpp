// Tests of the collision records: the one-second look-ahead, who waits by the crossing table, the
// yielding car's braking, horns, role swaps, the end of a record once the way is clear, and the
// cars let go.
#include "city/CarCollision.h"

#include "TrafficFixture.h"
#include "city/Car.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// "Car_path_10" runs along +x and "Car_path_36" along +y, 100 m each, crossing at their middles
// (distance 50); cars on 36 have the right of way over cars on 10. "Car_path_01" and
// "Car_path_02" lie where 10 and 36 lie, without a crossing entry. "Car_path_24" runs from
// (10, 7.5) down and to the left across 10, at 37 degrees to it, through the crossing at its
// distance 12.5.
class CarCollisionTest : public TrafficFixture::TrafficTest
{
protected:
    void SetUp() override
    {
        for (const char* name : {"Car_path_10", "Car_path_01"})
            AddSegment(name, Line({-50, 0, 0}, {1, 0, 0}, 10, 11));
        for (const char* name : {"Car_path_36", "Car_path_02"})
            AddSegment(name, Line({0, -50, 0}, {0, 1, 0}, 10, 11));
        AddSegment("Car_path_24", Line({10, 7.5f, 0}, {-0.8f, -0.6f, 0}, 10, 3));
        segments["Car_path_10"].crossings.push_back(&segments["Car_path_36"]);
        for (const char* name :
             {"Car_path_10", "Car_path_36", "Car_path_01", "Car_path_02", "Car_path_24"})
            routes[name] = MakeRoute({name});
    }

    // A car without objects on the route: its front sample lies 0.5 ahead of the distance, its
    // rear one 3 behind.
    std::shared_ptr<Car> Place(const std::string& route, float distance, CarState state,
                               float speed)
    {
        auto car = std::make_shared<Car>();
        car->route = routes[route];
        car->wheelbase = 2.5f;
        car->distance = distance;
        car->state = state;
        car->speed = speed;
        return car;
    }

    std::map<std::string, std::shared_ptr<CarPath>> routes;
    float clock = 0;
};

TEST_F(CarCollisionTest, TheCarInFrontDoesNotRunIntoTheOneBehind)
{
    const std::shared_ptr<Car> front = Place("Car_path_10", 60, CarState::Driving, 3);
    const std::shared_ptr<Car> rear = Place("Car_path_10", 56, CarState::Driving, 5);
    EXPECT_FALSE(Car::WillCollide(*front, *rear));
    EXPECT_TRUE(Car::WillCollide(*rear, *front));
    EXPECT_FALSE(Car::WillCollide(*rear, *rear));
    EXPECT_FALSE(Car::WillCollide(*rear, Car()));
}

// The other car crosses at an angle: its front already lies behind the looking car's front, seen
// along its heading, but its tail is still in its way.
TEST_F(CarCollisionTest, ATailStillInTheWayIsSeen)
{
    const std::shared_ptr<Car> c = Place("Car_path_10", 47, CarState::Driving, 5);
    const std::shared_ptr<Car> o = Place("Car_path_24", 15.5f, CarState::Driving, 5);
    EXPECT_TRUE(Car::WillCollide(*c, *o));
    // Once the tail is past too, the way is clear.
    o->distance = 19.5f;
    EXPECT_FALSE(Car::WillCollide(*c, *o));
}

// The other car's front starts 3 m before the crossing, 0.5 m behind the looking car's front.
TEST_F(CarCollisionTest, AStandingCarIsTestedWhereItStands)
{
    const struct
    {
        CarState state;
        float speed;
        bool expected;
    } cases[] = {{CarState::Stopped, 5, false},
                 {CarState::Ending, 5, false},
                 {CarState::Braking, 0.005f, false},
                 {CarState::Braking, 5, true},
                 {CarState::Driving, 5, true}};
    const std::shared_ptr<Car> c = Place("Car_path_10", 46, CarState::Driving, 5);
    for (const auto& k : cases)
    {
        SCOPED_TRACE(static_cast<int>(k.state));
        const std::shared_ptr<Car> o = Place("Car_path_36", 46.5f, k.state, k.speed);
        EXPECT_EQ(k.expected, Car::WillCollide(*c, *o));
    }
}

TEST_F(CarCollisionTest, TheCrossingTableDecidesWhoWaits)
{
    const struct
    {
        const char* finder;
        const char* found;
        bool finderWaits;
        bool onIntersection;
    } cases[] = {{"Car_path_10", "Car_path_36", true, true},
                 {"Car_path_36", "Car_path_10", false, true},
                 {"Car_path_01", "Car_path_02", true, false},
                 {"Car_path_02", "Car_path_01", true, false}};
    for (const auto& k : cases)
    {
        SCOPED_TRACE(std::string(k.finder) + " finds " + k.found);
        const std::shared_ptr<Car> c = Place(k.finder, 40, CarState::Driving, 5);
        const std::shared_ptr<Car> o = Place(k.found, 40, CarState::Driving, 5);
        const std::shared_ptr<CarCollision> record = CarCollision::Create(c, o, &clock);
        ASSERT_TRUE(record);
        const std::shared_ptr<Car>& waits = k.finderWaits ? c : o;
        const std::shared_ptr<Car>& goes = k.finderWaits ? o : c;
        EXPECT_EQ(waits, record->yielding);
        EXPECT_EQ(goes, record->other);
        EXPECT_EQ(k.onIntersection,
                  dynamic_cast<CarCollisionOnIntersection*>(record.get()) != nullptr);
        EXPECT_EQ(CarState::Braking, waits->state);
        EXPECT_EQ(CarState::Driving, goes->state);
        EXPECT_EQ(std::vector<CarCollision*>{record.get()}, c->collisions);
        EXPECT_EQ(std::vector<CarCollision*>{record.get()}, o->collisions);
    }
}

// A car that would give way by the table but can no longer stop clear of the crossing would stand
// in the other's way: the other, which still can, waits.
TEST_F(CarCollisionTest, ACarTooFarInToStopKeepsTheWay)
{
    const std::shared_ptr<Car> c = Place("Car_path_10", 48.5f, CarState::Driving, 5);
    const std::shared_ptr<Car> o = Place("Car_path_36", 45, CarState::Driving, 5);
    EXPECT_FALSE(Car::CanAvoidByBraking(*c, *o));
    EXPECT_TRUE(Car::CanAvoidByBraking(*o, *c));
    const std::shared_ptr<CarCollision> record = CarCollision::Create(c, o, &clock);
    ASSERT_TRUE(record);
    EXPECT_EQ(o, record->yielding);
    EXPECT_EQ(c, record->other);
    EXPECT_EQ(CarState::Braking, o->state);
    EXPECT_EQ(CarState::Driving, c->state);
    EXPECT_TRUE(dynamic_cast<CarCollisionOnIntersection*>(record.get()));
}

TEST_F(CarCollisionTest, NoRecordWithoutBothCarsOnTheRoad)
{
    const std::shared_ptr<Car> c = Place("Car_path_10", 40, CarState::Driving, 5);
    const auto idle = std::make_shared<Car>();
    EXPECT_FALSE(CarCollision::Create(c, nullptr, &clock));
    EXPECT_FALSE(CarCollision::Create(nullptr, c, &clock));
    EXPECT_FALSE(CarCollision::Create(c, idle, &clock));
    EXPECT_FALSE(CarCollision::Create(idle, c, &clock));
    EXPECT_FALSE(CarCollision::Create(c, c, nullptr));
    EXPECT_TRUE(c->collisions.empty());
    EXPECT_EQ(CarState::Driving, c->state);
}

// The waiting car's front stands 1.2 m before the crossing, the other's 0.6 m beyond it.
TEST_F(CarCollisionTest, StillCarsSoundTheirHornsAfterThreeSeconds)
{
    const struct
    {
        bool yieldingStill, otherStill;
    } cases[] = {{true, true}, {true, false}, {false, true}};
    for (const auto& k : cases)
    {
        SCOPED_TRACE(testing::Message() << k.yieldingStill << " " << k.otherStill);
        clock = 0;
        const std::shared_ptr<Car> y = Place("Car_path_10", 48.3f, CarState::Driving, 3);
        const std::shared_ptr<Car> o = Place("Car_path_36", 50.1f, CarState::Driving, 3);
        int yHorns = 0, oHorns = 0;
        y->horn = [&yHorns] { ++yHorns; };
        o->horn = [&oHorns] { ++oHorns; };
        const std::shared_ptr<CarCollision> record = CarCollision::Create(y, o, &clock);
        ASSERT_TRUE(record);
        if (k.yieldingStill)
            y->speed = 0;
        if (k.otherStill)
        {
            o->state = CarState::Stopped;
            o->speed = 0;
        }
        for (float t : {2.9f, 3.1f, 3.2f})
        {
            clock = t;
            EXPECT_FALSE(record->Resolve()) << t;
        }
        EXPECT_EQ(k.yieldingStill ? 2 : 0, yHorns);
        EXPECT_EQ(k.otherStill ? 2 : 0, oHorns);
        EXPECT_EQ(y, record->yielding);
    }
}

TEST_F(CarCollisionTest, TheRecordEndsOnceTheWayWasClearForASecondWithTheCarAtRest)
{
    const std::shared_ptr<Car> y = Place("Car_path_10", 48.3f, CarState::Driving, 2);
    // Already 10 m past the crossing and driving on.
    const std::shared_ptr<Car> o = Place("Car_path_36", 60, CarState::Driving, 5);
    const std::shared_ptr<CarCollision> record = CarCollision::Create(y, o, &clock);
    ASSERT_TRUE(record);
    const struct
    {
        float time, speed;
        bool ends;
    } steps[] = {{0.5f, 2, false}, {1.0f, 0, false}, {1.4f, 0, false}, {1.6f, 0, true}};
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.time);
        clock = s.time;
        y->speed = s.speed;
        EXPECT_EQ(s.ends, record->Resolve());
    }
}

TEST_F(CarCollisionTest, TheRolesSwapWhenOnlyTheOtherCarWouldRunIn)
{
    // The waiting car's front is 1.2 m past the crossing, the other's 0.3 m before it.
    const std::shared_ptr<Car> y = Place("Car_path_10", 50.7f, CarState::Driving, 2);
    const std::shared_ptr<Car> o = Place("Car_path_36", 49.2f, CarState::Driving, 3);
    const std::shared_ptr<CarCollision> record = CarCollision::Create(y, o, &clock);
    ASSERT_TRUE(record);
    ASSERT_EQ(y, record->yielding);
    clock = 0.1f;
    EXPECT_FALSE(record->Resolve());
    EXPECT_EQ(o, record->yielding);
    EXPECT_EQ(y, record->other);
    EXPECT_EQ(CarState::Braking, o->state);
    EXPECT_NEAR(0, record->ClearTime(), 1e-6f);
    EXPECT_NEAR(0.1f, record->Age(), 1e-6f);
}

TEST_F(CarCollisionTest, ACarOffTheRoadEndsTheRecord)
{
    const std::shared_ptr<Car> y = Place("Car_path_10", 48.3f, CarState::Driving, 3);
    const std::shared_ptr<Car> o = Place("Car_path_36", 50.1f, CarState::Driving, 3);
    const std::shared_ptr<CarCollision> record = CarCollision::Create(y, o, &clock);
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->Resolve());
    o->route = nullptr;
    EXPECT_TRUE(record->Resolve());
}

TEST_F(CarCollisionTest, DissolvingLetsBothCarsGo)
{
    const std::shared_ptr<Car> y = Place("Car_path_10", 40, CarState::Driving, 3);
    const std::shared_ptr<Car> o = Place("Car_path_36", 40, CarState::Driving, 3);
    std::shared_ptr<CarCollision> kept = CarCollision::Create(y, o, &clock);
    std::shared_ptr<CarCollision> dropped = CarCollision::Create(o, y, &clock);
    ASSERT_TRUE(kept && dropped);
    EXPECT_EQ(2u, y->collisions.size());

    dropped.reset();
    EXPECT_EQ(std::vector<CarCollision*>{kept.get()}, y->collisions);
    EXPECT_EQ(std::vector<CarCollision*>{kept.get()}, o->collisions);

    kept->Dissolve();
    EXPECT_FALSE(kept->yielding);
    EXPECT_FALSE(kept->other);
    EXPECT_TRUE(y->collisions.empty());
    EXPECT_TRUE(o->collisions.empty());
    EXPECT_EQ(1, y.use_count());
    kept->Dissolve();
    EXPECT_TRUE(kept->Resolve());
}
} // namespace
