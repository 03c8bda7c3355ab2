// Tests of the road table and the routes built from it: how many routes each start gives and in
// what order, what a missing segment takes away, which kinds the segments allow, the order of a
// segment's points, the linked ends and the crossings.
#include "TrafficFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Route = std::vector<std::string>;

// Turns segment numbers into the names the system uses, in the given order, so that expected
// routes can be written as short lists of numbers.
Route Names(const std::vector<int>& numbers)
{
    Route names;
    for (int number : numbers)
        names.push_back(CarSegmentName(number));
    return names;
}

// Keeps the order of the list, which the comparisons rely on. Each pointer is followed without a
// check, so the list must hold no null.
std::vector<std::string> SegmentNames(const std::vector<CarPathSegment*>& segments)
{
    std::vector<std::string> names;
    for (const CarPathSegment* segment : segments)
        names.push_back(segment->name);
    return names;
}

class CarRoutesTest : public RoadSceneTest
{
protected:
    // The order matters: the table is read from the scene, so the lane objects must be there
    // first, and links and crossings join segments that must already be in the table. Skipped
    // segments get no objects and therefore no entry.
    void Build(const std::set<int>& skipped = {})
    {
        AddLaneObjects(skipped);
        m_System.scene = &m_Scene;
        m_System.BuildSegmentTable();
        for (const auto& [a, b] : CarLinkedSegments())
            m_System.LinkSegments(CarSegmentName(a), CarSegmentName(b));
        m_System.BuildCrossings();
    }

    // A missing number throws here, whereas the index operator would quietly add an empty segment
    // and change the table under test.
    CarPathSegment& Segment(int number) { return m_System.segments.at(CarSegmentName(number)); }
};

TEST_F(CarRoutesTest, EverySegmentGivesThirtyNineRoutesInStartOrder)
{
    Build();
    EXPECT_EQ(48u, m_System.segments.size());
    ASSERT_EQ(39u, m_System.routes.size());
    // Start segments with the number of routes from each: 6 + 7 + 6 + 7 + 6 + 7 makes the 39
    // routes of the table.
    const std::pair<int, size_t> starts[] = {{1, 6}, {6, 7}, {7, 6}, {13, 7}, {40, 6}, {47, 7}};
    std::vector<Route> all;
    for (const auto& [start, count] : starts)
    {
        const std::vector<Route> routes = m_System.EnumerateRoutes(CarSegmentName(start));
        EXPECT_EQ(count, routes.size()) << "start " << start;
        for (const Route& route : routes)
        {
            EXPECT_EQ(CarSegmentName(start), route.front());
            // "Car_path_" is nine characters long, so what follows is the number: "Car_path_37"
            // gives 37.
            EXPECT_TRUE(Segment(std::stoi(route.back().substr(9))).canEnd);
        }
        all.insert(all.end(), routes.begin(), routes.end());
    }
    // Routes are collected start by start, so the first belongs to segment 1 and the last to
    // segment 47. The last seven are all from 47, which makes end - 7 the first route of that
    // start.
    EXPECT_EQ(Names({1, 10, 37}), all.front());
    EXPECT_EQ(Names({47, 48}), all.back());
    // Depth first, successors in table order.
    EXPECT_EQ((std::vector<Route>{Names({47, 15, 18, 17}), Names({47, 15, 16, 22, 24, 23})}),
              std::vector<Route>(all.end() - 7, all.end() - 5));
}

TEST_F(CarRoutesTest, AMissingSegmentTakesItsRoutesAway)
{
    // Segment 1 leads to 10 and 43. Without 43 one of its six routes is left, and the total falls
    // by five, from 39 to 34.
    Build({43});
    EXPECT_EQ(0u, m_System.segments.count(CarSegmentName(43)));
    EXPECT_EQ((std::vector<Route>{Names({1, 10, 37})}),
              m_System.EnumerateRoutes(CarSegmentName(1)));
    EXPECT_EQ(34u, m_System.routes.size());
    // 44 still reaches 9 and the routes beyond it.
    EXPECT_EQ(6u, m_System.EnumerateRoutes(CarSegmentName(40)).size());
}

TEST_F(CarRoutesTest, UnknownStartsAndEmptyScenesGiveNoRoutes)
{
    // This call comes before any table has been built and must give an empty list rather than
    // fail.
    EXPECT_TRUE(m_System.EnumerateRoutes("Car_path_01").empty());
    m_System.scene = &m_Scene;
    m_System.BuildSegmentTable();
    EXPECT_TRUE(m_System.segments.empty());
    EXPECT_TRUE(m_System.routes.empty());
    // The table is built a second time, now from a filled scene, so that the unknown names below
    // are looked up among real segments.
    Build();
    EXPECT_TRUE(m_System.EnumerateRoutes("Car_path_49").empty());
    EXPECT_TRUE(m_System.EnumerateRoutes("").empty());
}

TEST_F(CarRoutesTest, OnlyTheBusStopAndTheFireStationKeepKinds)
{
    Build();
    for (const auto& [name, segment] : m_System.segments)
    {
        // Segments other than these two must have an empty set, which sets no limit on the kinds
        // of cars.
        std::set<std::string> expected;
        if (name == "Car_path_46")
            expected = {"Bus"};
        if (name == "Car_path_48")
            expected = {"Firetruck"};
        EXPECT_EQ(expected, segment.allowedKinds) << name;
    }
}

TEST_F(CarRoutesTest, SegmentFlagsAndSuccessorsFollowTheTable)
{
    Build();
    const CarPathSegment& first = Segment(1);
    EXPECT_TRUE(first.canStart && !first.canEnd && first.open && first.free);
    EXPECT_EQ(Names({10, 43}), first.successors);
    const CarPathSegment& garage = Segment(31);
    EXPECT_TRUE(!garage.canStart && garage.canEnd && !garage.open);
    EXPECT_TRUE(garage.successors.empty());
    // The successors stand in table order and are not sorted: 18 comes before 16. That is why the
    // routes through 47 and 15 turn to 18 first.
    EXPECT_EQ(Names({18, 16}), Segment(15).successors);
}

TEST_F(CarRoutesTest, PointsComeInPlainNameOrderAndNamesMatchWhole)
{
    // The points are added as 9, 10, 2 but come back sorted as text. "Instance10#" precedes
    // "Instance2#" because the character 1 is less than 2, so the numbers' values play no part.
    AddLanePoint(5, 9, {0, 0, 0});
    AddLanePoint(5, 10, {5, 0, 0});
    AddLanePoint(5, 2, {9, 0, 0});
    // Near misses of the name pattern: no number after "Instance", a letter in front, a digit too
    // many and a letter too many at the end. Matching only part of the name would add them to the
    // segment's points.
    for (const char* stray : {"Instance#Car_path_05", "XInstance1#Car_path_05",
                              "Instance1#Car_path_055", "Instance1#Car_path_05b"})
        AddObject(stray);
    m_System.scene = &m_Scene;
    m_System.BuildSegmentTable();
    std::vector<std::string> names;
    for (const GeomObject* object : Segment(5).objects)
        names.push_back(object->name);
    EXPECT_EQ((std::vector<std::string>{"Instance10#Car_path_05", "Instance2#Car_path_05",
                                        "Instance9#Car_path_05"}),
              names);
}

TEST_F(CarRoutesTest, LinkedEndsGoBothWaysAndCrossingsKeepTheirOrder)
{
    Build();
    EXPECT_EQ(Names({39}), SegmentNames(Segment(7).linked));
    EXPECT_EQ(Names({7}), SegmentNames(Segment(39).linked));
    EXPECT_EQ(Names({40}), SegmentNames(Segment(37).linked));
    EXPECT_EQ(Names({37}), SegmentNames(Segment(40).linked));
    EXPECT_TRUE(Segment(1).linked.empty());

    // Unlike links, crossings are kept on one side: 44 lists 36, while 36 lists nothing. A pair is
    // therefore counted once in the total of 20.
    EXPECT_EQ(Names({36, 43}), SegmentNames(Segment(44).crossings));
    EXPECT_EQ(Names({2, 32}), SegmentNames(Segment(35).crossings));
    EXPECT_EQ(Names({12, 20}), SegmentNames(Segment(18).crossings));
    EXPECT_TRUE(Segment(36).crossings.empty());
    size_t total = 0;
    for (const auto& [name, segment] : m_System.segments)
        total += segment.crossings.size();
    EXPECT_EQ(20u, total);
}

TEST_F(CarRoutesTest, LinksAndCrossingsNeedBothSegments)
{
    // Without 39 the link of 7 has no other end, and without 43 the crossings of 44 shrink to 36.
    // The segments that remain are otherwise used as before.
    Build({39, 43});
    EXPECT_TRUE(Segment(7).linked.empty());
    EXPECT_EQ(Names({36}), SegmentNames(Segment(44).crossings));
    // One unknown name is enough to make the call do nothing, whether it comes first or second, so
    // segment 1 stays without links and crossings.
    m_System.LinkSegments("Car_path_01", "Car_path_99");
    m_System.AddCrossing("Car_path_99", "Car_path_01");
    EXPECT_TRUE(Segment(1).linked.empty());
    EXPECT_TRUE(Segment(1).crossings.empty());
}
TEST_F(CarRoutesTest, RoutesHoldTheirSegmentsAndTheKindsOfTheirEnds)
{
    Build();
    ASSERT_EQ(39u, m_System.routes.size());
    EXPECT_EQ(Names({1, 10, 37}), SegmentNames(m_System.routes.front()->segments));
    EXPECT_EQ(Names({47, 48}), SegmentNames(m_System.routes.back()->segments));
    size_t buses = 0;
    for (const std::shared_ptr<CarPath>& route : m_System.routes)
    {
        const std::string last = route->LastSegment()->name;
        SCOPED_TRACE(route->FirstSegment()->name + " to " + last);
        // The starts set no limit, so the kinds of a route are those of its last segment alone.
        std::set<std::string> expected;
        if (last == "Car_path_46")
            expected = {"Bus"};
        if (last == "Car_path_48")
            expected = {"Firetruck"};
        EXPECT_EQ(expected, route->allowedKinds);
        // A set holds a name at most once, so this adds 1 for a route to the bus stop and 0 for
        // the others.
        buses += expected.count("Bus");
    }
    EXPECT_EQ(5u, buses);
}
} // namespace
