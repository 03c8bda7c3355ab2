// Tests of the routes: their line and segment starts, the kinds they allow, the segment and point
// at a distance, the last segment freed with the last car, and the crosswalks across them.
#include "city/CarPath.h"

#include "TrafficFixture.h"
#include "city/Car.h"
#include "city/Crosswalk.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
using TrafficFixture::ExpectVectorNear;

// Segment A runs along +x from 0 to 20 in steps of 10, B from 30 to 40: one straight line.
class CarPathTest : public TrafficFixture::TrafficTest
{
protected:
    void SetUp() override
    {
        // The first line ends at x = 20 and the second starts at x = 30. The gap of 10 becomes
        // part of the route, so the length is 40 and not the 20 + 10 of the two lines alone.
        AddSegment("Car_path_01", Line({0, 0, 0}, {1, 0, 0}, 10, 3));
        AddSegment("Car_path_02", Line({30, 0, 0}, {1, 0, 0}, 10, 2));
        route = MakeRoute({"Car_path_01", "Car_path_02"});
    }

    std::shared_ptr<CarPath> route;
};

TEST_F(CarPathTest, RunsThroughEverySegmentsPointsFromItsStart)
{
    EXPECT_NEAR(40, route->GetLength(), 1e-4f);
    ASSERT_EQ(2u, route->segmentStarts.size());
    EXPECT_EQ(0, route->segmentStarts[0]);
    // The second segment starts at 20, where the first one's last point lies, and not at 30, where
    // its own first point lies: the gap is counted to the segment it leads into.
    EXPECT_NEAR(20, route->segmentStarts[1], 1e-4f);
    ExpectVectorNear({0, 0, 0}, route->startPoint, 1e-5f, "start point");
    EXPECT_EQ(0, route->GetSegmentStart(&segments["Car_path_01"]));
    EXPECT_NEAR(20, route->GetSegmentStart(&segments["Car_path_02"]), 1e-4f);
    // A segment that is not on the route gives 0, the same answer as the first segment, so the
    // result alone does not tell whether the segment belongs to the route.
    CarPathSegment elsewhere;
    EXPECT_EQ(0, route->GetSegmentStart(&elsewhere));
}

TEST_F(CarPathTest, SegmentAtClampsToTheFirstAndLastSegment)
{
    // Distances before the start fall to the first segment and those past the length of 40 to the
    // last. The cases near the border keep 0.1 away from 20, so they do not fix which segment owns
    // the border itself.
    const struct
    {
        float distance;
        const char* expected;
    } cases[] = {{-1, "Car_path_01"},    {0, "Car_path_01"},  {19.9f, "Car_path_01"},
                 {20.1f, "Car_path_02"}, {40, "Car_path_02"}, {1000, "Car_path_02"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.distance);
        EXPECT_EQ(&segments[c.expected], route->GetSegmentAt(c.distance));
    }
    // A route with no segments has nothing to clamp to and gives null, even at distance 0.
    EXPECT_EQ(nullptr, CarPath().GetSegmentAt(0));
}

TEST_F(CarPathTest, PointsAreClampedToTheRouteEnds)
{
    // Outside the route the position stays at the nearer end: -5 gives x = 0 and 1000 gives x =
    // 40. The direction keeps its unit length there, so a point past an end still has a heading.
    const struct
    {
        float distance;
        D3DXVECTOR3 position;
    } cases[] = {
        {-5, {0, 0, 0}}, {0, {0, 0, 0}}, {15, {15, 0, 0}}, {40, {40, 0, 0}}, {1000, {40, 0, 0}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.distance);
        const CarPathPoint point = route->GetPointAt(c.distance);
        ExpectVectorNear(c.position, point.position, 1e-3f, "position");
        ExpectVectorNear({1, 0, 0}, point.direction, 1e-3f, "direction");
    }
}

// A single point makes no piece and an empty segment has no point at all, so both routes have
// length 0. The point at (5, 5, 0) is not handed back: position and direction are exactly zero,
// hence the tolerance of 0, and such a direction cannot be normalised.
TEST_F(CarPathTest, ARouteWithoutALineGivesZeroPoints)
{
    AddSegment("Car_path_03", {{5, 5, 0}});
    AddSegment("Car_path_04", {});
    for (const char* name : {"Car_path_03", "Car_path_04"})
    {
        SCOPED_TRACE(name);
        const std::shared_ptr<CarPath> lonely = MakeRoute({name});
        EXPECT_EQ(0, lonely->GetLength());
        const CarPathPoint point = lonely->GetPointAt(0);
        ExpectVectorNear({0, 0, 0}, point.position, 0, "position");
        ExpectVectorNear({0, 0, 0}, point.direction, 0, "direction");
        // The segment lookup works without a line, because the distance 3 is clamped to the one
        // segment there is.
        EXPECT_EQ(&segments[name], lonely->GetSegmentAt(3));
    }
}

TEST_F(CarPathTest, AllowsTheKindsOfItsFirstAndLastSegments)
{
    using Kinds = std::set<std::string>;
    // An empty set sets no limit, so the other end's set passes through unchanged. Two filled sets
    // leave what they share: {Bus, Car} and {Car, Van} give {Car}, while {Bus} and {Van} share
    // nothing and give an empty set.
    const struct
    {
        Kinds first, last, expected;
    } cases[] = {
        {{}, {}, {}},
        {{"Bus"}, {}, {"Bus"}},
        {{}, {"Firetruck"}, {"Firetruck"}},
        {{"Bus", "Car"}, {"Car", "Van"}, {"Car"}},
        {{"Bus"}, {"Van"}, {}},
    };
    for (const auto& c : cases)
    {
        // The segments are changed first and a new route is made from them for each case; the
        // route from SetUp was made before these kinds were set.
        segments["Car_path_01"].allowedKinds = c.first;
        segments["Car_path_02"].allowedKinds = c.last;
        EXPECT_EQ(c.expected, MakeRoute({"Car_path_01", "Car_path_02"})->allowedKinds);
    }
}

TEST_F(CarPathTest, TheLastCarLeavingFreesTheLastSegment)
{
    const auto first = std::make_shared<Car>();
    const auto second = std::make_shared<Car>();
    route->cars = {first, second};
    // The flag is cleared by hand, as if the end had been taken for a car on its way there. Both
    // cars are on the route, so it must stay cleared until the second one is gone.
    segments["Car_path_02"].free = false;

    route->RemoveCar(first.get());
    EXPECT_FALSE(segments["Car_path_02"].free);
    EXPECT_EQ(1u, route->cars.size());
    // Removing a car that has already left changes nothing. Were removals merely counted, this
    // second call would free the segment while the other car is still on the route.
    route->RemoveCar(first.get());
    EXPECT_FALSE(segments["Car_path_02"].free);
    route->RemoveCar(second.get());
    EXPECT_TRUE(segments["Car_path_02"].free);
    EXPECT_TRUE(route->cars.empty());
}

// The route runs along +x from 0 to 30 through a point every 10.
class CrosswalkPlaceTest : public TrafficFixture::TrafficTest
{
protected:
    void SetUp() override
    {
        // With the start at the origin and the road along +x, a crosswalk's x is also its distance
        // along the route, so the expected distances can be read straight from the lanes.
        AddSegment("Car_path_01", Line({0, 0, 0}, {1, 0, 0}, 10, 4));
        route = MakeRoute({"Car_path_01"});
    }

    // A crosswalk whose walker lines run from (x, y0) to (x, y1), one per x.
    std::shared_ptr<Crosswalk> MakeCrosswalk(const std::string& name, const std::vector<float>& xs,
                                             float y0 = -5, float y1 = 5)
    {
        auto crosswalk = std::make_shared<Crosswalk>(&empty, nullptr, name);
        // Whatever lanes the constructor found are dropped, so that the ones added below are the
        // only ones the route can meet.
        crosswalk->lanes.clear();
        for (size_t i = 0; i < xs.size(); ++i)
        {
            // The crosswalk's name and the lane's index together keep the object names apart when
            // several crosswalks are made in one test.
            const std::string lane = name + "_lane" + std::to_string(i);
            CrosswalkLane l;
            l.entry = AddObject(lane + "_in", TrafficFixture::Translation({xs[i], y0, 0}));
            l.exit = AddObject(lane + "_out", TrafficFixture::Translation({xs[i], y1, 0}));
            crosswalk->lanes.push_back(l);
        }
        return crosswalk;
    }

    Scene empty{nullptr};
    std::shared_ptr<CarPath> route;
};

TEST_F(CrosswalkPlaceTest, EachCrosswalkIsRecordedOnceWhereTheRouteFirstMeetsIt)
{
    // Lanes at 6 and 4 cross the first piece, 12 the second.
    const auto twoPieces = MakeCrosswalk("Twice", {6, 4, 12});
    const auto later = MakeCrosswalk("Later", {25});
    const auto atPoint = MakeCrosswalk("AtPoint", {20});
    // These walker lines run from y = 2 to y = 6 and stop short of the road at y = 0, so the
    // crosswalk is not recorded although its x of 15 lies within the route.
    const auto beside = MakeCrosswalk("Beside", {15}, 2, 6);
    const auto alongside = MakeCrosswalk("Alongside", {});
    // This lane runs beside the road at y = 3 over its full length. Parallel lines have no
    // crossing point, so it must give no record.
    CrosswalkLane parallel;
    parallel.entry = AddObject("Parallel_in", TrafficFixture::Translation({0, 3, 0}));
    parallel.exit = AddObject("Parallel_out", TrafficFixture::Translation({30, 3, 0}));
    alongside->lanes.push_back(parallel);
    // A lane with an entry and no exit has no line to cross the road with and is passed over.
    CrosswalkLane unfinished;
    unfinished.entry = parallel.entry;
    alongside->lanes.push_back(unfinished);

    // The list is out of road order and holds a null. The null is skipped and the records come out
    // sorted by distance: 4, 20, 25. The first crosswalk is recorded at 4, although its lane at 6
    // is listed earlier, and its lane at 12 adds no second record. The one at 20 sits on a route
    // point shared by two pieces and still counts once.
    route->PlaceCrosswalks({later, atPoint, beside, alongside, nullptr, twoPieces});

    const struct
    {
        std::shared_ptr<Crosswalk> crosswalk;
        float distance;
    } expected[] = {{twoPieces, 4}, {atPoint, 20}, {later, 25}};
    ASSERT_EQ(3u, route->crosswalks.size());
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(expected[i].crosswalk->name);
        EXPECT_EQ(expected[i].crosswalk, route->crosswalks[i].crosswalk);
        EXPECT_NEAR(expected[i].distance, route->crosswalks[i].distance, 1e-3f);
    }
}

// The lane passes right through the route's one point at (5, 0, 0), but crossings are looked for
// on the pieces between points, and one point makes none.
TEST_F(CrosswalkPlaceTest, ARouteWithoutPiecesMeetsNone)
{
    AddSegment("Car_path_02", {{5, 0, 0}});
    const std::shared_ptr<CarPath> lonely = MakeRoute({"Car_path_02"});
    lonely->PlaceCrosswalks({MakeCrosswalk("Across", {5})});
    EXPECT_TRUE(lonely->crosswalks.empty());
}
} // namespace
