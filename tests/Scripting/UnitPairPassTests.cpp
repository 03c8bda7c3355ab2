// The manager's pair collision pass on headless units walking straight lines: the look-ahead
// along both paths, the records of predicted meetings, and what the pass does with them --
// slowing the later of two crossing units, one of two units on one line stepping aside, units
// in Resolve stopping their partners -- until it gives the units their speed back.
#include "HeadlessUnits.h"
#include "WalkSurfacePicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Copies of the class constants, which the checks take by reference.
constexpr int kMoving = CUnit::kMoving;
constexpr int kResolve = CUnit::kResolve;
constexpr int kActing = UnitPair::kActing;
constexpr int kDetected = UnitPair::kDetected;
constexpr int kWaitingForResolve = UnitPair::kWaitingForResolve;

// A unit of radius 1 at `from` walking the straight line towards `to` at `speed`.
CUnit* Walking(HeadlessUnits& units, const char* name, D3DXVECTOR3 from, D3DXVECTOR3 to,
               float speed)
{
    CUnit* unit = units.Add(name, from.x, from.y, from.z);
    D3DXVECTOR3 along = to - from;
    // The direction must have length 1, while the difference of the two points is as long as the
    // whole line.
    D3DXVec3Normalize(&unit->m_Direction, &along);
    unit->m_Path.BuildLine(from, to);
    unit->m_Speed = speed;
    return unit;
}

// Held by the pass at `speed`, with `saved` to come back to.
void Hold(CUnit* unit, float speed, float saved)
{
    // The three fields belong together: the flag says that the current speed is the pass's doing,
    // and the saved speed is what a release puts back.
    unit->m_PairHold = true;
    unit->m_SavedSpeed = saved;
    unit->m_Speed = speed;
}

UnitPair Record(CUnit* a, CUnit* b, D3DXVECTOR3 meeting)
{
    // State, start time and longest arrival keep their defaults, so the record is one that the
    // pass has not acted on yet.
    UnitPair pair;
    pair.unitA = a;
    pair.unitB = b;
    pair.meetingPoint = meeting;
    return pair;
}

// A street 12 wide and 5 deep; the letters '.' are holes.
const std::vector<std::string> kStreet = {"aaaaaaaaaaaa", "aaaaaaaaaaaa", "aaaaaaaaaaaa",
                                          "aaaaaaaaaaaa", "aaaaaaaaaaaa"};

// The street as the units' surface, with the cell in column 2 of each row given (0 or more)
// taken out, so that the side a unit would step to may be missing.
void BuildStreet(HeadlessUnits& units, std::initializer_list<int> holeRows)
{
    // A copy, since the street is shared between tests. The row is y and the column x, so a hole
    // in row 1 takes out the place (2, 1). Rows of -1 stand for no hole and are skipped.
    std::vector<std::string> street = kStreet;
    for (int row : holeRows)
        if (row >= 0)
            street[size_t(row)][2] = '.';
    BuildSurface(units.surface, street);
    // The manager looks for room beside a unit through its own pointer, so filling the surface is
    // not enough.
    units.manager.m_pSurface = &units.surface;
}

// The look-ahead steps both units along their paths by a thirtieth of a second until they are
// closer than their radii together, here 2, or 1.5 seconds are over. At speeds of 4 the gap of
// 10.5 shrinks to 2.233 after 31 steps and 1.967 after 32. At speeds of 2 closing the 8.5 would
// take 2.125 seconds, which is too long.
TEST(UnitPairPassTest, LookAheadFindsTheFirstContactWithinOneAndAHalfSeconds)
{
    struct Case
    {
        const char* what;
        float speedA, speedB;
        float startB, endB;
        bool holdB;
        bool useSavedSpeeds;
        bool meets;
    } cases[] = {
        {"towards each other", 4.0f, 4.0f, 10.5f, -20.0f, false, false, true},
        {"too slow to meet in time", 2.0f, 2.0f, 10.5f, -20.0f, false, false, false},
        {"farther than twenty times the radii", 1000.0f, 1000.0f, 40.5f, -20.0f, false, false,
         false},
        {"the second's path ends first", 10.0f, 4.0f, 10.5f, 9.0f, false, false, false},
        {"held, at its saved speed", 4.0f, 4.0f, 10.5f, -20.0f, true, true, true},
        {"held, at its current speed", 4.0f, 4.0f, 10.5f, -20.0f, true, false, false},
    };
    // In the third case the start gap of 40.5 exceeds 20 x (1 + 1) = 40, so even a speed of 1000
    // does not count. In the fourth the second unit ends its path after 0.375 seconds, when the
    // first is only at 3.75, and nothing is predicted beyond that end.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        HeadlessUnits units;
        CUnit* a = Walking(units, "a", {0, 0, 0}, {30, 0, 0}, c.speedA);
        CUnit* b = Walking(units, "b", {c.startB, 0, 0}, {c.endB, 0, 0}, c.speedB);
        // The unit stands still with 4 saved. With saved speeds it is taken to walk and the two
        // meet as in the first case; with current speeds it stays at 10.5, and the first gets only
        // to 6 in 1.5 seconds.
        if (c.holdB)
            Hold(b, 0.0f, c.speedB);
        D3DXVECTOR3 meeting(-1.0f, -1.0f, -1.0f);
        EXPECT_EQ(c.meets, units.manager.PredictCollision(a, b, &meeting, c.useSavedSpeeds));
        // The look-ahead only calculates: the units must not move along their paths.
        EXPECT_EQ(0.0f, a->m_PathDistance);
        if (c.meets && !c.holdB)
        {
            // First contact after 32 steps: a at 4.2667, b at 6.2333.
            EXPECT_NEAR(5.25f, meeting.x, 1e-4f);
            EXPECT_NEAR(0.0f, meeting.y, 1e-6f);
        }
    }
}

TEST(UnitPairPassTest, EachPredictedMeetingGetsOneRecordInListOrder)
{
    HeadlessUnits units;
    CUnit* a = Walking(units, "a", {0, 0, 0}, {30, 0, 0}, 4.0f);
    CUnit* b = Walking(units, "b", {10.5f, 0, 0}, {-20, 0, 0}, 4.0f);
    // Fast enough to reach the others within the time looked ahead, but about 90 or more away from
    // them and so beyond the limit of 40.
    Walking(units, "far", {100, 0, 0}, {0, 0, 0}, 100.0f);
    CUnit* gone = Walking(units, "gone", {10.5f, 0.5f, 0}, {-20, 0.5f, 0}, 4.0f);
    // Its line would meet that of the first unit, so the deleted flag alone keeps it out of the
    // records.
    gone->m_Deleted = true;

    units.manager.DetectCollisionPairs();
    // The second run finds the same meeting again and must not add another record for it.
    units.manager.DetectCollisionPairs();
    ASSERT_EQ(1u, units.manager.m_Pairs.size());
    const UnitPair& pair = *units.manager.m_Pairs.front();
    EXPECT_EQ(a, pair.unitA);
    EXPECT_EQ(b, pair.unitB);
    EXPECT_EQ(kDetected, pair.state);
    EXPECT_NEAR(5.25f, pair.meetingPoint.x, 1e-4f);
    // Still zero, as detecting only records the meeting; ResolveCollisionPair fills in the times
    // when it acts.
    EXPECT_EQ(0.0f, pair.startTime);
    EXPECT_EQ(0.0f, pair.longestArrival);

    // A record of the two in the other order counts as theirs.
    units.manager.m_Pairs.clear();
    units.manager.m_Pairs.push_back(std::make_shared<UnitPair>(Record(b, a, {})));
    units.manager.DetectCollisionPairs();
    EXPECT_EQ(1u, units.manager.m_Pairs.size());
}

TEST(UnitPairPassTest, OneOfTwoUnitsOnOneLineStepsAsideWhereTheSurfaceAllows)
{
    // The first walks +x from (2, 2), its right at (2, 1) and its left at (2, 3).
    struct Case
    {
        const char* what;
        float speedB;
        int holeRow; // a hole at column 2 of that row, or -1
        int holeRow2;
        bool firstSteps;
    } cases[] = {
        {"equal speeds: the first", 4.0f, -1, -1, true},
        {"the second is faster", 5.0f, -1, -1, false},
        {"the first's right is off the surface", 4.0f, 1, -1, true},
        {"both sides of the first are off", 4.0f, 1, 3, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        HeadlessClock clock;
        HeadlessUnits units;
        BuildStreet(units, {c.holeRow, c.holeRow2});
        CUnit* a = Walking(units, "a", {2, 2, 0}, {11, 2, 0}, 4.0f);
        CUnit* b = Walking(units, "b", {6.5f, 2, 0}, {0, 2, 0}, c.speedB);
        // Moves the clock off 0 so that the start time written to the record differs from its
        // default.
        clock.Advance(2.0f);

        UnitPair pair = Record(a, b, {4.25f, 2, 0});
        // False means that the record is not finished and has to be kept for the next pass.
        EXPECT_FALSE(units.manager.ResolveCollisionPair(pair));
        EXPECT_EQ(c.firstSteps, a->m_SteppingAside);
        EXPECT_EQ(!c.firstSteps, b->m_SteppingAside);
        // The unit that steps aside does so in Resolve. If the first has no room on either side
        // the task falls to the second, and the first walks on unchanged.
        EXPECT_EQ(c.firstSteps ? kResolve : kMoving, a->m_State);
        EXPECT_EQ(kActing, pair.state);
        EXPECT_NEAR(2.0f, pair.startTime, 1e-5f);
        // Both are 2.25 from the meeting at 4.25. The slower one needs 2.25 / 4 = 0.5625 seconds;
        // at a speed of 5 the other needs 0.45, so the longest stays the same in that case too.
        EXPECT_NEAR(2.25f / 4.0f, pair.longestArrival, 1e-5f);
        EXPECT_EQ(4.0f, a->m_Speed);
    }
}

TEST(UnitPairPassTest, OfTwoCrossingUnitsTheLaterArrivalWalksAtHalfSpeed)
{
    // The first walks +x from the origin to the meeting at (5, 0); the second walks +y up to it.
    struct Case
    {
        float startY;
        bool firstSlowed;
    } cases[] = {
        {-6.0f, false}, {-4.0f, true}, {-5.0f, true}, // equal arrivals: the first
    };
    // The first arrives after 5 / 4 = 1.25 seconds. From -6 the second takes 1.5 and is slowed;
    // from -4 it takes 1 and the first is slowed instead. Slowing the later one widens the gap in
    // time between them, where slowing the earlier would close it.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.startY);
        HeadlessUnits units;
        CUnit* a = Walking(units, "a", {0, 0, 0}, {30, 0, 0}, 4.0f);
        CUnit* b = Walking(units, "b", {5, c.startY, 0}, {5, 30, 0}, 4.0f);
        UnitPair pair = Record(a, b, {5, 0, 0});
        EXPECT_FALSE(units.manager.ResolveCollisionPair(pair));
        CUnit* slowed = c.firstSlowed ? a : b;
        CUnit* other = c.firstSlowed ? b : a;
        EXPECT_EQ(2.0f, slowed->m_Speed);
        // The full speed is saved before it is halved, so that the release can restore it exactly.
        EXPECT_EQ(4.0f, slowed->m_SavedSpeed);
        EXPECT_TRUE(slowed->m_PairHold);
        EXPECT_EQ(4.0f, other->m_Speed);
        EXPECT_FALSE(other->m_PairHold);
        EXPECT_FALSE(a->m_SteppingAside || b->m_SteppingAside);
        // The arrival is worked out at the speeds before the slowing: 6 / 4 = 1.5 for the first
        // case, not the 3 seconds it takes at half speed.
        EXPECT_NEAR(std::max(1.25f, -c.startY / 4.0f), pair.longestArrival, 1e-5f);
    }
}

TEST(UnitPairPassTest, CrossingUnitsGetTheirSpeedBackOnceTheLaterHasArrived)
{
    HeadlessClock clock;
    HeadlessUnits units;
    CUnit* a = Walking(units, "a", {0, 0, 0}, {30, 0, 0}, 4.0f);
    CUnit* b = Walking(units, "b", {5, -6, 0}, {5, 30, 0}, 4.0f);
    UnitPair pair = Record(a, b, {5, 0, 0});
    units.manager.ResolveCollisionPair(pair);
    ASSERT_EQ(2.0f, b->m_Speed);

    // The later arrival is due at 1.5 seconds. At 0.9 the record must hold; at 0.9 + 0.7 = 1.6 it
    // is finished, and the second unit is released at the same call.
    clock.Advance(0.9f);
    EXPECT_FALSE(units.manager.ResolveCollisionPair(pair));
    EXPECT_EQ(2.0f, b->m_Speed);
    clock.Advance(0.7f);
    EXPECT_TRUE(units.manager.ResolveCollisionPair(pair));
    EXPECT_EQ(4.0f, b->m_Speed);
    EXPECT_FALSE(b->m_PairHold);
}

TEST(UnitPairPassTest, UnitHeldAlreadyIsNotSlowedAgainAndKeepsItsFirstSavedSpeed)
{
    for (bool byThePass : {true, false})
    {
        SCOPED_TRACE(byThePass);
        HeadlessUnits units;
        CUnit* a = Walking(units, "a", {0, 0, 0}, {30, 0, 0}, 4.0f);
        CUnit* b = Walking(units, "b", {5, -6, 0}, {5, 30, 0}, 3.0f);
        // The second arrives last, after 6 / 3 = 2 seconds against 1.25, and would be the one to
        // slow. It already walks below its saved speed, under either of the two flags. Slowing it
        // again would save 3 over the 4, and its own speed would be lost. The first is not slowed
        // in its place.
        b->m_SavedSpeed = 4.0f;
        (byThePass ? b->m_PairHold : b->m_SlowedDown) = true;
        UnitPair pair = Record(a, b, {5, 0, 0});
        units.manager.ResolveCollisionPair(pair);
        EXPECT_EQ(3.0f, b->m_Speed);
        EXPECT_EQ(4.0f, b->m_SavedSpeed);
        EXPECT_EQ(4.0f, a->m_Speed);
    }
}

TEST(UnitPairPassTest, UnitInResolveStopsItsPartnerUntilItLeavesResolve)
{
    // Afterwards the pair is judged again when the two still meet, else released.
    for (bool stillMeet : {true, false})
    {
        SCOPED_TRACE(stillMeet);
        HeadlessUnits units;
        CUnit* a = Walking(units, "a", {0, 0, 0}, {30, 0, 0}, 4.0f);
        CUnit* b = Walking(units, "b", {10.5f, 0, 0}, {stillMeet ? -20.0f : 40.0f, 0, 0}, 2.0f);
        // Already slowed before its partner enters Resolve, so that the stop has to keep the saved
        // 4 and not replace it with the current 2.
        Hold(b, 2.0f, 4.0f);
        a->m_State = kResolve;
        UnitPair pair = Record(a, b, {5.25f, 0, 0});

        EXPECT_FALSE(units.manager.ResolveCollisionPair(pair));
        EXPECT_EQ(kWaitingForResolve, pair.state);
        EXPECT_EQ(4.0f, a->m_Speed);
        EXPECT_FALSE(a->m_PairHold);
        EXPECT_EQ(0.0f, b->m_Speed);
        EXPECT_EQ(4.0f, b->m_SavedSpeed);
        // Repeated calls change nothing as long as the first unit is in Resolve.
        EXPECT_FALSE(units.manager.ResolveCollisionPair(pair));
        EXPECT_EQ(kWaitingForResolve, pair.state);

        a->m_State = kMoving;
        // Whether the two still meet has to be judged at the saved speed. The second stands at
        // 10.5 now, and standing there it would not be reached in 1.5 seconds, although the
        // meeting returns as soon as it walks at 4 again. In that case the record goes back to
        // detected and the unit stays stopped until it is judged; otherwise it gets its 4 back.
        EXPECT_EQ(!stillMeet, units.manager.ResolveCollisionPair(pair));
        EXPECT_EQ(stillMeet ? kDetected : kWaitingForResolve, pair.state);
        EXPECT_EQ(stillMeet ? 0.0f : 4.0f, b->m_Speed);
    }
}

TEST(UnitPairPassTest, ActingRecordEndsAfterASecondWithoutAPredictedMeeting)
{
    // The first stands: it never arrives, so only the look-ahead can end the record.
    struct Case
    {
        float bx, by;
        bool finished;
    } cases[] = {
        {5.0f, -6.0f, true},
        {1.0f, -5.0f, false}, // passes within touching distance of the standing unit
    };
    // Nothing moves the units between calls, so the look-ahead gives the same answer each time. At
    // x = 5 the second passes 5 from the standing unit and does not touch it. At x = 1 it comes
    // within 2 after about 0.8 seconds, so that record stays.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bx);
        HeadlessClock clock;
        HeadlessUnits units;
        CUnit* a = Walking(units, "a", {0, 0, 0}, {30, 0, 0}, 0.0f);
        CUnit* b = Walking(units, "b", {c.bx, c.by, 0}, {c.bx, 30, 0}, 4.0f);
        UnitPair pair = Record(a, b, {c.bx, 0, 0});
        units.manager.ResolveCollisionPair(pair);
        // A distance over a speed of zero: the arrival time never runs out.
        EXPECT_EQ(std::numeric_limits<float>::infinity(), pair.longestArrival);

        // Half a second is too early to end the record; 1.2 seconds in all is past the one second
        // required.
        clock.Advance(0.5f);
        EXPECT_FALSE(units.manager.ResolveCollisionPair(pair));
        clock.Advance(0.7f);
        EXPECT_EQ(c.finished, units.manager.ResolveCollisionPair(pair));
    }
}

TEST(UnitPairPassTest, PassActsOnANewMeetingAndDropsTheRecordWhenItIsOver)
{
    HeadlessClock clock;
    HeadlessUnits units;
    BuildSurface(units.surface, kStreet);
    units.manager.m_pSurface = &units.surface;
    CUnit* a = Walking(units, "a", {2, 2, 0}, {11, 2, 0}, 4.0f);
    CUnit* b = Walking(units, "b", {8.5f, 2, 0}, {0, 2, 0}, 4.0f);
    a->m_Destination = D3DXVECTOR3(11, 2, 0);

    // One pass both detects and acts, so the record is already acting when it returns. Speeds are
    // equal, so the first unit steps aside.
    units.manager.RunPairPass();
    ASSERT_EQ(1u, units.manager.m_Pairs.size());
    EXPECT_EQ(kActing, units.manager.m_Pairs.front()->state);
    EXPECT_TRUE(a->m_SteppingAside);
    EXPECT_FALSE(b->m_SteppingAside);

    // Each unit is about 3.25 from the meeting, some 0.81 seconds at a speed of 4, so after a full
    // second the record is over. Dropping it must also take the unit out of its side step and out
    // of Resolve.
    clock.Advance(1.0f);
    units.manager.RunPairPass();
    EXPECT_TRUE(units.manager.m_Pairs.empty());
    EXPECT_FALSE(a->m_SteppingAside);
    EXPECT_EQ(kMoving, a->m_State);
}
TEST(UnitPairPassTest, UnitAboutToGoLeavesItsRecordsAndItsPartnersWalkOn)
{
    HeadlessUnits units;
    CUnit* a = Walking(units, "a", {0, 0, 0}, {30, 0, 0}, 4.0f);
    CUnit* b = Walking(units, "b", {5, -6, 0}, {5, 30, 0}, 4.0f);
    CUnit* c = Walking(units, "c", {20, 0, 0}, {0, 0, 0}, 4.0f);
    CUnit* d = Walking(units, "d", {40, 0, 0}, {40, 30, 0}, 4.0f);
    Hold(a, 0.0f, 4.0f);
    Hold(d, 2.0f, 4.0f);
    // The first unit is in two records, once in each position, so that removal has to look at both
    // sides of a pair.
    units.manager.m_Pairs.push_back(std::make_shared<UnitPair>(Record(a, b, {})));
    units.manager.m_Pairs.push_back(std::make_shared<UnitPair>(Record(c, a, {})));
    units.manager.m_Pairs.push_back(std::make_shared<UnitPair>(Record(c, d, {})));

    units.manager.DeleteUnit(b);
    ASSERT_EQ(2u, units.manager.m_Pairs.size());
    // Released although its record with the third unit remains: losing one partner is enough to
    // give the speed back.
    EXPECT_EQ(4.0f, a->m_Speed);
    EXPECT_FALSE(a->m_PairHold);
    // Removes the two records left, in both of which this unit comes first, and frees the fourth
    // unit, which was held at 2.
    units.manager.DropPairsOf(c);
    EXPECT_TRUE(units.manager.m_Pairs.empty());
    EXPECT_EQ(4.0f, d->m_Speed);
}
TEST(UnitPairPassTest, StepAsideGoesToTheRightOfTheHeadingUnlessItIsOffTheSurface)
{
    // The first walks +x from (2, 2): its right is (2, 1), its left (2, 3); the second walks
    // -x from (6.5, 2), its right (6.5, 3).
    struct Case
    {
        const char* what;
        int holeRow;
        int holeRow2;
        float firstX, firstY;
        float secondX, secondY;
    } cases[] = {
        {"the first to its right", -1, -1, 2.0f, 1.0f, 0, 0},
        {"the first to its left", 1, -1, 2.0f, 3.0f, 0, 0},
        {"the second to its right", 1, 3, 0, 0, 6.5f, 3.0f},
    };
    // Only column 2 has holes, so they affect the places beside the first unit at x = 2 and not
    // those beside the second at 6.5. With rows 1 and 3 both gone the second has to step.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        HeadlessUnits units;
        BuildStreet(units, {c.holeRow, c.holeRow2});
        CUnit* a = Walking(units, "a", {2, 2, 0}, {11, 2, 0}, 4.0f);
        CUnit* b = Walking(units, "b", {6.5f, 2, 0}, {0, 2, 0}, 4.0f);
        UnitPair pair = Record(a, b, {4.25f, 2, 0});
        units.manager.ResolveCollisionPair(pair);
        // A zero in the table's first pair of coordinates marks the cases where the second unit
        // steps, which works because the first steps to x = 2.
        CUnit* stepping = c.firstX != 0.0f ? a : b;
        // The side step is a curve of four control points, and the second of them is the place
        // beside the unit.
        const std::vector<D3DXVECTOR3>& points = stepping->m_Path.m_Curve.m_ControlPoints;
        ASSERT_EQ(4u, points.size());
        EXPECT_NEAR(c.firstX != 0.0f ? c.firstX : c.secondX, points[1].x, 1e-5f);
        EXPECT_NEAR(c.firstX != 0.0f ? c.firstY : c.secondY, points[1].y, 1e-5f);
    }
}
} // namespace
