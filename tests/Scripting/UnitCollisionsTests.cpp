// The units' collisions without Lua or a device: the overlap and crowd test, pushing a
// lower-priority unit aside, the arc around a unit in the way, the head-on turn away, the crowd
// slow-down and the step-aside and resume of the pair pass, on headless units.
#include "HeadlessUnits.h"
#include "WalkSurfacePicture.h"

#include "Scripting/UnitSwitches.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Copies of the class constants, which the checks take by reference.
constexpr int kAvoid = CUnit::kAvoid;
constexpr int kMoving = CUnit::kMoving;
constexpr int kResolve = CUnit::kResolve;
constexpr int kSideOne = CUnit::kSideOne;
constexpr int kSideTwo = CUnit::kSideTwo;
constexpr int kArc = CPath::kArc;
constexpr int kCounterClockwise = CPath::kCounterClockwise;

const float kPi = D3DX_PI;

// A unit of radius 1 facing along (dx, dy).
CUnit* Facing(HeadlessUnits& units, const char* name, float x, float y, float dx, float dy)
{
    CUnit* unit = units.Add(name, x, y);
    D3DXVECTOR3 direction(dx, dy, 0.0f);
    // Normalized here, so a case may give a heading of any length but zero.
    D3DXVec3Normalize(&unit->m_Direction, &direction);
    return unit;
}

bool IsNotSet(const D3DXVECTOR3& v)
{
    // Compared exactly, because the marker is assigned and never computed. The height is not
    // looked at.
    return v.x == CUnit::kNotSet && v.y == CUnit::kNotSet;
}

void ExpectAt(const D3DXVECTOR3& where, float x, float y, float tolerance = 1e-4f)
{
    // Only x and y are compared; a test that cares about the height checks z itself.
    EXPECT_NEAR(x, where.x, tolerance);
    EXPECT_NEAR(y, where.y, tolerance);
}

TEST(UnitCollisionsTest, NeighboursWithinTwiceTheRadiiOverlapWithinTheScaledRadii)
{
    // With radii of 1 the units are neighbours below 2 * (1 + 1) = 4, and they overlap below
    // factor * (1 + 1), which is 2 at factor 1 and 1 at factor 0.5. Both limits are exclusive: 4.0
    // makes no neighbour, and 1.0 at factor 0.5 no overlap.
    struct Case
    {
        float distance;
        float factor;
        bool neighbour;
        bool overlap;
    } cases[] = {
        {3.9f, 1.0f, true, false}, {4.0f, 1.0f, false, false}, {1.9f, 1.0f, true, true},
        {0.99f, 0.5f, true, true}, {1.0f, 0.5f, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.distance);
        HeadlessUnits units;
        CUnit* a = units.Add("a", 0.0f, 0.0f);
        CUnit* b = units.Add("b", 0.0f, c.distance, 5.0f); // heights do not count
        a->m_RadiusFactor = b->m_RadiusFactor = c.factor;
        a->m_CollidingUnits.push_back(b); // last frame's list goes
        EXPECT_EQ(c.overlap, a->DetectCollisions());
        EXPECT_EQ(c.overlap, a->m_CollisionDetected);
        // If the entry put in by hand survived, the size would be 2 with an overlap and 1 without.
        EXPECT_EQ(c.overlap ? 1u : 0u, a->m_CollidingUnits.size());
        EXPECT_EQ(c.neighbour, a->m_Crowded);
        EXPECT_EQ(c.neighbour ? 1u : 0u, a->m_Neighbours.count(b));
    }
}

TEST(UnitCollisionsTest, FirstFrameWithoutOverlapEndsTheCollisionAnimation)
{
    HeadlessUnits units;
    CUnit* a = units.Add("a", 0.0f, 0.0f);
    CUnit* b = units.Add("b", 1.0f, 0.0f);
    a->m_CollisionAnimationActive = true;
    EXPECT_TRUE(a->DetectCollisions());
    EXPECT_TRUE(a->m_CollisionAnimationActive);
    EXPECT_FALSE(a->m_RestoreAnimationPending);

    // At 3 the units no longer touch (2) but are still neighbours (4), so it is the end of the
    // overlap, not of the crowding, that ends the animation.
    b->m_Position.x = 3.0f;
    EXPECT_FALSE(a->DetectCollisions());
    EXPECT_FALSE(a->m_CollisionAnimationActive);
    EXPECT_TRUE(a->m_RestoreAnimationPending);
}

TEST(UnitCollisionsTest, UnitWaitingToBeFreedIsNeitherMetNorAvoided)
{
    HeadlessUnits units;
    CUnit* a = Facing(units, "a", 0.0f, 0.0f, 0.0f, 1.0f);
    CUnit* b = Facing(units, "b", 0.0f, 1.0f, 0.0f, -1.0f);
    a->m_AvoidCollisions = b->m_AvoidCollisions = true;
    // Everything else speaks for a meeting: the units overlap at distance 1, face each other and
    // both avoid. The flag alone has to rule b out of both searches.
    b->m_Deleted = true;
    EXPECT_FALSE(a->DetectCollisions());
    EXPECT_TRUE(a->m_Neighbours.empty());
    EXPECT_EQ(nullptr, a->FindUnitToAvoid());
}

TEST(UnitCollisionsTest, PushMovesTheOtherUnitBesideThePusherOnItsOwnSide)
{
    // The pusher stands at the origin facing +y; the other unit is put beside the point as far
    // ahead as it stands, 1.01 times the touching distance away.
    struct Case
    {
        float x, y;
        // The landing point keeps the other unit's y and lies 1.01 * 2 = 2.02 from the pusher, so
        // x follows from the right triangle: sqrt(2.02^2 - 1.5^2) = 1.353 for the first case and
        // sqrt(2.02^2 - 1^2) = 1.755 for the other two.
        float expectedX, expectedY;
    } cases[] = {
        {0.0f, 1.5f, 1.3529227f, 1.5f},   // straight ahead counts as the right
        {0.5f, 1.0f, 1.7551068f, 1.0f},   // ahead on the right
        {-0.5f, 1.0f, -1.7551068f, 1.0f}, // ahead on the left
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.x);
        HeadlessClock clock;
        HeadlessUnits units;
        // Made before the pusher on purpose. The unit made later has the higher priority, so with
        // these two lines swapped the push would be refused.
        CUnit* other = units.Add("other", c.x, c.y);
        CUnit* pusher = Facing(units, "pusher", 0.0f, 0.0f, 0.0f, 1.0f);
        pusher->m_PushLowerPriority = true;
        other->m_State = kResolve;
        // The destination, path distance and resolve time get values other than their cleared
        // ones, so that the checks below can tell a reset from a field nobody touched.
        other->m_Destination = D3DXVECTOR3(9.0f, 9.0f, 0.0f);
        other->m_PathDistance = 4.0f;
        other->m_ResolveTime = 2.0f;
        clock.Advance(2.0f);

        EXPECT_TRUE(pusher->PushFromPath(other));
        ExpectAt(other->m_Position, c.expectedX, c.expectedY);
        EXPECT_EQ(kMoving, other->m_State);
        // The pushed unit waits half a second from now: 2.0 on the clock plus 0.5.
        EXPECT_NEAR(2.5f, other->m_WaitUntil, 1e-3f);
        EXPECT_TRUE(IsNotSet(other->m_Destination));
        EXPECT_EQ(0.0f, other->m_PathDistance);
        EXPECT_EQ(0.0f, other->m_ResolveTime);
        ExpectAt(pusher->m_Position, 0.0f, 0.0f);
    }
}

TEST(UnitCollisionsTest, PushHappensOnlyDownThePrioritiesAndNeverOntoAThirdUnit)
{
    struct Case
    {
        const char* what;
        bool pushOn;
        // Decides which unit is made first and so which has the priority; a pusher made first
        // ranks below the other unit.
        bool pusherFirst;
        bool thirdAtLanding;
    } cases[] = {
        {"switched off", false, false, false},
        {"the other was made later", true, true, false},
        {"a third unit stands where it would land", true, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        HeadlessUnits units;
        CUnit* pusher = nullptr;
        CUnit* other = nullptr;
        if (c.pusherFirst)
            pusher = Facing(units, "pusher", 0.0f, 0.0f, 0.0f, 1.0f);
        other = units.Add("other", 0.0f, 1.5f);
        if (!c.pusherFirst)
            pusher = Facing(units, "pusher", 0.0f, 0.0f, 0.0f, 1.0f);
        // The push would land the other unit at (1.35, 1.5), only 1.65 from the third one and so
        // within the touching distance of 2.
        if (c.thirdAtLanding)
            units.Add("third", 3.0f, 1.5f);
        pusher->m_PushLowerPriority = c.pushOn;
        other->m_State = kResolve;

        // A refused push must change nothing: position, state and waiting time of the other unit
        // are all as before.
        EXPECT_FALSE(pusher->PushFromPath(other));
        ExpectAt(other->m_Position, 0.0f, 1.5f);
        EXPECT_EQ(kResolve, other->m_State);
        EXPECT_EQ(0.0f, other->m_WaitUntil);
    }
}

TEST(UnitCollisionsTest, PushedUnitTakesTheSurfaceHeightWhenItFollowsTheSurface)
{
    for (bool fromSurface : {true, false})
    {
        SCOPED_TRACE(fromSurface);
        HeadlessUnits units;
        // The digits of the picture are heights, 3 everywhere, so the landing point has that
        // height too. The unit lands 1.35 to the side, at about (3.35, 2.5), which is still on the
        // picture.
        BuildSurface(units.surface, {"33333", "33333", "33333", "33333", "33333"});
        CUnit* other = units.Add("other", 2.0f, 2.5f);
        CUnit* pusher = Facing(units, "pusher", 2.0f, 1.0f, 0.0f, 1.0f);
        pusher->m_PushLowerPriority = true;
        other->m_PositionFromSurface = fromSurface;
        EXPECT_TRUE(pusher->PushFromPath(other));
        // A unit that does not follow the surface keeps its own height of 0, although the surface
        // below it is at 3.
        EXPECT_FLOAT_EQ(fromSurface ? 3.0f : 0.0f, other->m_Position.z);
    }
}

TEST(UnitCollisionsTest, CollisionStepKeepsTheMoveWhenThePushClearsTheWay)
{
    HeadlessUnits units;
    CUnit* other = units.Add("other", 0.0f, 2.5f);
    CUnit* walker = Facing(units, "walker", 0.0f, 1.0f, 0.0f, 1.0f);
    walker->m_PushLowerPriority = true;
    walker->m_PathDistance = 1.0f;

    // The last two arguments are the position and heading to go back to if the way stays blocked.
    // They differ from where the walker stands and faces, so a walker put back by mistake would
    // show in the checks.
    walker->CollisionStep(1.0f, 0.0f, D3DXVECTOR3(0.0f, 0.0f, 0.0f), D3DXVECTOR3(1.0f, 0.0f, 0.0f));
    ExpectAt(walker->m_Position, 0.0f, 1.0f);
    EXPECT_EQ(1.0f, walker->m_PathDistance);
    EXPECT_EQ(kMoving, walker->m_State);
    // The distance is 1.5 here, so the push carries the other unit to an x of about 1.35.
    EXPECT_GT(other->m_Position.x, 1.0f);
}

TEST(UnitCollisionsTest, DroppedPushPutsThePusherBackAndSendsItRoundTheOther)
{
    HeadlessUnits units;
    CUnit* other = units.Add("other", 0.0f, 2.5f);
    // Blocks the push. From 1.3 away the other unit would land at x = sqrt(2.02^2 - 1.3^2) = 1.55,
    // which is 1.45 from this one and less than the 2 they need.
    units.Add("third", 3.0f, 2.5f);
    CUnit* walker = Facing(units, "walker", 0.0f, 1.2f, 0.0f, 1.0f);
    walker->m_PushLowerPriority = true;
    walker->m_PathDistance = 1.0f;
    const D3DXVECTOR3 before(0.0f, 1.0f, 0.0f);
    const D3DXVECTOR3 headingBefore(0.0f, 1.0f, 0.0f);

    // The walker first goes back to (0, 1), 1.5 from the other unit. The arc from there has a
    // radius of 1.01 * 1.5 = 1.515, less than the touching distance of 2, so the step of 0.2 along
    // it is taken back and the path distance returns to 0.
    walker->CollisionStep(0.2f, 0.0f, before, headingBefore);
    ExpectAt(other->m_Position, 0.0f, 2.5f);
    EXPECT_EQ(kResolve, walker->m_State);
    EXPECT_EQ(kArc, walker->m_Path.m_Kind);
    EXPECT_EQ(other->m_Position, walker->m_Path.m_ArcCentre);
    // The arc still passes within touching distance of the other unit: the unit stays put.
    ExpectAt(walker->m_Position, 0.0f, 1.0f);
    EXPECT_EQ(headingBefore, walker->m_Direction);
    EXPECT_EQ(0.0f, walker->m_PathDistance);
    EXPECT_TRUE(walker->m_CollisionAnimationActive);
}

TEST(UnitCollisionsTest, AvoidSideIsTheSideTheOtherUnitStandsOn)
{
    // The unit faces +y, so positive x is on its right. Right and straight ahead give side one,
    // left gives side two; whether the other unit is ahead or behind makes no difference, as (1,
    // -1) shows.
    struct Case
    {
        float x, y;
        int side;
    } cases[] = {
        {1.0f, 0.0f, kSideOne},  {1.0f, -1.0f, kSideOne}, {0.0f, 1.0f, kSideOne}, // straight ahead
        {-1.0f, 0.0f, kSideTwo}, {-1.0f, 1.0f, kSideTwo},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        HeadlessUnits units;
        CUnit* unit = Facing(units, "unit", 0.0f, 0.0f, 0.0f, 1.0f);
        CUnit* other = units.Add("other", c.x, c.y);
        EXPECT_EQ(c.side, unit->ChooseAvoidSide(other));
        EXPECT_EQ(c.side, unit->m_AvoidSide);
    }
}

TEST(UnitCollisionsTest, AvoidArcCirclesTheOtherUnitFromWhereTheUnitStands)
{
    // The unit stands at the origin facing +y at speed 10.
    struct Case
    {
        float x, y;
        // The angle at which the unit stands as seen from the other unit, which is the centre of
        // the arc. For the other unit at (-1, 1) the unit lies towards (1, -1), which is -pi/4.
        float startAngle;
        float spanBase;
    } cases[] = {
        {0.0f, 1.5f, -kPi / 2.0f, kPi},         // ahead: the widest arc
        {-1.0f, 1.0f, -kPi / 4.0f, kPi / 2.0f}, // ahead on the left
        {1.0f, 0.0f, kPi, 0.5f},                // beside: never narrower than 0.5
        {0.0f, -1.5f, kPi / 2.0f, 0.5f},        // behind
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        HeadlessUnits units;
        CUnit* unit = Facing(units, "unit", 0.0f, 0.0f, 0.0f, 1.0f);
        CUnit* other = units.Add("other", c.x, c.y);
        // WalkAvoidArc varies the span with a random number. Seeding, drawing the number here and
        // seeding again lets the call draw the same one, so the expected span can be worked out.
        // This holds only while the call's first draw is the one used for the span. Where RAND_MAX
        // is 32767 the spread runs from 0.8 to 1.2.
        std::srand(7);
        const float spread = float(std::rand()) * 1.2207405e-5f + 0.8f;
        std::srand(7);
        unit->m_PathDistance = 3.0f;
        // A step of 0 builds the arc without walking it, so the unit's position is still the start
        // of the path in the checks below.
        unit->WalkAvoidArc(other, 0.0f, kSideTwo);

        const CPath& arc = unit->m_Path;
        const float radius = 1.01f * std::sqrt(c.x * c.x + c.y * c.y);
        EXPECT_EQ(kArc, arc.m_Kind);
        EXPECT_EQ(other->m_Position, arc.m_ArcCentre);
        EXPECT_EQ(unit->m_Position, arc.m_LineStart);
        EXPECT_FLOAT_EQ(radius, arc.m_ArcRadius);
        EXPECT_NEAR(c.startAngle, arc.m_ArcStartAngle, 1e-5f);
        EXPECT_NEAR(spread * c.spanBase, arc.m_ArcSpan, 1e-5f);
        EXPECT_EQ(kCounterClockwise, arc.m_ArcSense);
        EXPECT_FALSE(arc.m_Loop);
        // Half the time the whole arc takes at speed 10. For the unit straight ahead and a spread
        // of 1 that is 1.515 * pi / 10 * 0.5, about 0.24 s.
        EXPECT_NEAR(radius * arc.m_ArcSpan / 10.0f * 0.5f, unit->m_ResolveTime, 1e-5f);
        EXPECT_EQ(0.0f, unit->m_PathDistance);
    }
}

TEST(UnitCollisionsTest, UnitThatDoesNotWalkGetsNoResolveTime)
{
    // The resolve time is a length divided by the speed, so a speed of 0 or less has to be caught
    // before the division; the time is then 0.
    for (float speed : {0.0f, -1.0f})
    {
        HeadlessUnits units;
        CUnit* unit = Facing(units, "unit", 0.0f, 0.0f, 0.0f, 1.0f);
        CUnit* other = units.Add("other", 0.0f, 1.5f);
        unit->m_Speed = speed;
        unit->WalkAvoidArc(other, 0.0f, kSideOne);
        EXPECT_EQ(0.0f, unit->m_ResolveTime);
    }
}

TEST(UnitCollisionsTest, UnitsOnOneSpotHaveNoArcToWalk)
{
    HeadlessUnits units;
    CUnit* unit = Facing(units, "unit", 1.0f, 1.0f, 0.0f, 1.0f);
    CUnit* other = units.Add("other", 1.0f, 1.0f);
    // At distance 0 the arc has no radius, and no direction leads from its centre to the unit. The
    // call answers false, and the step of 0.5 is not walked.
    EXPECT_FALSE(unit->WalkAvoidArc(other, 0.5f, kSideOne));
    ExpectAt(unit->m_Position, 1.0f, 1.0f);
    EXPECT_EQ(0.0f, unit->m_PathDistance);
    EXPECT_EQ(0.0f, unit->m_Path.m_ArcStartAngle);
}

TEST(UnitCollisionsTest, SteppingRoundTakesTheSideOfAUnitAlreadyOnItsWayRound)
{
    for (int otherState : {kMoving, kResolve})
    {
        SCOPED_TRACE(otherState);
        HeadlessUnits units;
        CUnit* unit = Facing(units, "unit", 0.0f, 0.0f, 0.0f, 1.0f);
        CUnit* other = units.Add("other", 0.5f, 1.0f); // on the unit's right: side one
        // The other unit's side counts only while it is resolving. In the moving state its side
        // two is ignored, and the unit picks side one from where the other stands.
        other->m_State = otherState;
        other->m_AvoidSide = kSideTwo;
        // Stands in for DetectCollisions: StepAroundCollision takes the unit to walk round from
        // this list.
        unit->m_CollidingUnits.push_back(other);
        unit->StepAroundCollision(0.5f);
        const int side = otherState == kMoving ? kSideOne : kSideTwo;
        // A side can be compared with the sense of the arc because the side is handed on as the
        // sense; side two walks counter-clockwise.
        EXPECT_EQ(side, unit->m_Path.m_ArcSense);
        EXPECT_EQ(kResolve, unit->m_State);
        EXPECT_TRUE(unit->m_CollisionAnimationActive);
    }
}

TEST(UnitCollisionsTest, LowerPriorityUnitWaitsWhileResolvingWhenAsked)
{
    struct Case
    {
        bool priorityWhileResolving;
        bool otherIsLater;
        float waitUntil;
    } cases[] = {
        {true, true, 1.3f},
        {true, false, 0.0f},
        {false, true, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.priorityWhileResolving << c.otherIsLater);
        HeadlessClock clock;
        HeadlessUnits units;
        // The order of making sets the priority, so the other unit is added either here, before
        // the unit, or after it below.
        CUnit* other = c.otherIsLater ? nullptr : units.Add("other", 0.0f, 1.5f);
        CUnit* unit = Facing(units, "unit", 0.0f, 0.0f, 0.0f, 1.0f);
        if (!other)
            other = units.Add("other", 0.0f, 1.5f);
        unit->m_PriorityWhileResolving = c.priorityWhileResolving;
        unit->m_CollidingUnits.push_back(other);
        clock.Advance(1.0f);
        unit->StepAroundCollision(0.5f);
        // The wait is 0.3 s from the clock's 1.0. It takes both the switch and another unit made
        // later; without either of them the time stays 0.
        EXPECT_NEAR(c.waitUntil, unit->m_WaitUntil, 1e-4f);
        // Waiting or not, the unit goes into the resolve state.
        EXPECT_EQ(kResolve, unit->m_State);
    }
}

TEST(UnitCollisionsTest, HeadOnNeedsOppositeHeadingsTheOtherAheadAndWithinTenRadii)
{
    // The angles lie one degree to either side of two limits: headings may be up to 20 degrees
    // from exactly opposite, and the other unit up to 10 degrees from straight ahead. The distance
    // limit is ten radii, here 10, and includes its end: 10.0 counts, 10.01 does not.
    const float d19 = 19.0f * kPi / 180.0f;
    const float d21 = 21.0f * kPi / 180.0f;
    const float d9 = 9.0f * kPi / 180.0f;
    const float d11 = 11.0f * kPi / 180.0f;
    struct Case
    {
        const char* what;
        float x, y, dx, dy;
        bool headOn;
    } cases[] = {
        {"straight towards", 0.0f, 5.0f, 0.0f, -1.0f, true},
        {"at ten radii", 0.0f, 10.0f, 0.0f, -1.0f, true},
        {"beyond ten radii", 0.0f, 10.01f, 0.0f, -1.0f, false},
        {"heading 19 degrees off", 0.0f, 5.0f, std::sin(d19), -std::cos(d19), true},
        {"heading 21 degrees off", 0.0f, 5.0f, std::sin(d21), -std::cos(d21), false},
        {"9 degrees aside", 5.0f * std::sin(d9), 5.0f * std::cos(d9), 0.0f, -1.0f, true},
        {"11 degrees aside", 5.0f * std::sin(d11), 5.0f * std::cos(d11), 0.0f, -1.0f, false},
        {"same way", 0.0f, 5.0f, 0.0f, 1.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        HeadlessUnits units;
        CUnit* unit = Facing(units, "unit", 0.0f, 0.0f, 0.0f, 1.0f);
        CUnit* other = Facing(units, "other", c.x, c.y, c.dx, c.dy);
        EXPECT_EQ(c.headOn, unit->IsApproachingHeadOn(other));
    }
}

TEST(UnitCollisionsTest, UnitAvoidsTheNearestOncomingUnitWhenBothAvoid)
{
    struct Case
    {
        const char* what;
        bool selfAvoids;
        bool nearAvoids;
        const char* found;
    } cases[] = {
        {"both avoid", true, true, "near"},
        {"the nearer one does not avoid", true, false, "far"},
        {"the unit does not avoid", false, true, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        HeadlessUnits units;
        CUnit* unit = Facing(units, "unit", 0.0f, 0.0f, 0.0f, 1.0f);
        // The farther unit is made before the nearer one, so a search that settled for the first
        // one made would fail the first case. Both are within the ten radii.
        CUnit* farther = Facing(units, "far", 0.0f, 8.0f, 0.0f, -1.0f);
        CUnit* nearer = Facing(units, "near", 0.0f, 4.0f, 0.0f, -1.0f);
        unit->m_AvoidCollisions = c.selfAvoids;
        farther->m_AvoidCollisions = true;
        nearer->m_AvoidCollisions = c.nearAvoids;
        CUnit* found = unit->FindUnitToAvoid();
        // Names are turned back into units here, since the table is written before the units
        // exist.
        EXPECT_EQ(c.found ? units.manager.FindUnit(c.found) : nullptr, found);

        // The check enters Avoid exactly when the search finds a unit, so a unit that does not
        // avoid, or finds nobody, stays in its moving state.
        unit->HeadOnCheck();
        EXPECT_EQ(c.found ? kAvoid : kMoving, unit->m_State);
    }
}

TEST(UnitCollisionsTest, LaterUnitChoosesTheSideForBothWhenTheyMeetHeadOn)
{
    HeadlessClock clock;
    HeadlessUnits units;
    CUnit* first = Facing(units, "first", 0.3f, 0.0f, 0.0f, 1.0f);
    CUnit* later = Facing(units, "later", 0.0f, 5.0f, 0.0f, -1.0f);
    first->m_AvoidCollisions = later->m_AvoidCollisions = true;
    clock.Advance(1.0f);

    first->HeadOnCheck();
    EXPECT_EQ(kAvoid, first->m_State);
    // The first unit does not go by its own view: the later one stands 0.3 to its left, which
    // would give side two. It stays with side one until the later unit has made its own check.
    EXPECT_EQ(kSideOne, first->m_AvoidSide);
    EXPECT_EQ(kSideOne, later->m_AvoidSide);
    // Avoiding lasts three seconds from the clock's 1.0.
    EXPECT_NEAR(4.0f, first->m_AvoidUntil, 1e-4f);

    // The first unit stands on the later one's left.
    later->HeadOnCheck();
    EXPECT_EQ(kAvoid, later->m_State);
    EXPECT_EQ(kSideTwo, later->m_AvoidSide);
    // The later unit's choice replaces the side of the first one too, although that one is
    // avoiding already. Sharing one side makes them turn apart, since each turns the same way as
    // seen from its own heading.
    EXPECT_EQ(kSideTwo, first->m_AvoidSide);
}

TEST(UnitCollisionsTest, AvoidingUnitTurnsAwayAndWalksStraightOffItsPath)
{
    // A quarter turn a second: in 0.1 s the heading swings by 0.157 rad, or 9 degrees.
    const float turn = 0.1f * kPi / 2.0f;
    for (int side : {kSideOne, kSideTwo})
    {
        SCOPED_TRACE(side);
        HeadlessClock clock;
        HeadlessUnits units;
        CUnit* unit = Facing(units, "unit", 0.0f, 0.0f, 0.0f, 1.0f);
        // Still ahead and oncoming, so there is something to turn away from; without such a unit
        // the heading would stay as it is.
        CUnit* other = Facing(units, "other", 0.0f, 6.0f, 0.0f, -1.0f);
        unit->m_AvoidCollisions = other->m_AvoidCollisions = true;
        unit->m_Path.BuildLine(unit->m_Position, D3DXVECTOR3(0.0f, 50.0f, 0.0f));
        unit->m_Destination = D3DXVECTOR3(0.0f, 50.0f, 0.0f);
        unit->m_State = kAvoid;
        unit->m_AvoidSide = side;
        unit->m_AvoidUntil = 3.0f;
        clock.Advance(0.1f);

        unit->AvoidStep();
        // Side one means that the other unit is on the right, so the unit turns left, towards -x.
        // Side two mirrors this.
        const float sign = side == kSideOne ? 1.0f : -1.0f;
        ExpectAt(unit->m_Direction, -sign * std::sin(turn), std::cos(turn));
        // The step is speed 10 times 0.1 s, a length of 1 along the new heading, so position and
        // direction have the same numbers. The line to (0, 50) is not followed.
        ExpectAt(unit->m_Position, -sign * std::sin(turn), std::cos(turn));
        EXPECT_NEAR(1.0f, unit->m_PathDistance, 1e-5f);
        EXPECT_EQ(kAvoid, unit->m_State);
        EXPECT_FALSE(IsNotSet(unit->m_Destination));
    }
}

TEST(UnitCollisionsTest, AvoidEndsWhenTheUnitStraysThreeRadiiOrItsTimeIsUp)
{
    struct Case
    {
        const char* what;
        float dt;
        float avoidUntil;
        bool stillAvoiding;
    } cases[] = {
        {"near its path", 0.2f, 3.0f, true},
        {"strayed", 0.35f, 3.0f, false},
        {"time up", 0.2f, 0.1f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        HeadlessClock clock;
        HeadlessUnits units;
        // Nobody left to avoid: the unit walks on across its path.
        CUnit* unit = Facing(units, "unit", 0.0f, 0.0f, 1.0f, 0.0f);
        unit->m_Path.BuildLine(unit->m_Position, D3DXVECTOR3(0.0f, 50.0f, 0.0f));
        unit->m_Destination = D3DXVECTOR3(0.0f, 50.0f, 0.0f);
        unit->m_State = kAvoid;
        unit->m_AvoidUntil = c.avoidUntil;
        clock.Advance(c.dt);

        unit->AvoidStep();
        // The path runs along y and the unit walks along x, so the distance walked is also the
        // distance strayed: 2 after 0.2 s, within the three radii, and 3.5 after 0.35 s, beyond
        // them. In the last case the clock at 0.2 has passed the limit of 0.1.
        ExpectAt(unit->m_Position, c.dt * 10.0f, 0.0f);
        EXPECT_EQ(c.stillAvoiding ? kAvoid : kMoving, unit->m_State);
        // Forgetting the destination when avoiding ends makes the next path call build a new route
        // from where the unit is now.
        EXPECT_EQ(!c.stillAvoiding, IsNotSet(unit->m_Destination));
        if (!c.stillAvoiding)
        {
            EXPECT_EQ(0.0f, unit->m_PathDistance);
            EXPECT_EQ(0.0f, unit->m_AvoidUntil);
        }
    }
}

// Frames of 0.1 s of a unit with a neighbour that keeps it crowded: the slow-down step, then the
// collision test that finds the neighbour again. Returns the time of the slow-down, or -1.
float CrowdUntil(HeadlessClock& clock, CUnit* unit, float seconds, float* factorAt4 = nullptr)
{
    float slowedAt = -1.0f;
    // The slow-down step uses up the crowded flag and the neighbours, so one detection has to come
    // before the first frame; without it that frame would count as free.
    unit->DetectCollisions();
    // Adding 0.5 rounds the product to the nearest frame count, so a float a little below a whole
    // number does not lose a frame.
    for (int frame = 1; frame <= int(seconds * 10.0f + 0.5f); ++frame)
    {
        clock.Advance(0.1f);
        unit->CrowdSlowDownStep();
        unit->DetectCollisions();
        if (frame == 40 && factorAt4)
            *factorAt4 = unit->m_RadiusFactor;
        // Keeps the first frame only; later frames with the unit still slowed do not move the
        // time.
        if (unit->m_SlowedDown && slowedAt < 0.0f)
            slowedAt = float(frame) * 0.1f;
    }
    return slowedAt;
}

TEST(UnitCollisionsTest, CrowdedUnitShrinksItsRadiusThenSlowsForAtLeastThreeSeconds)
{
    HeadlessClock clock;
    HeadlessUnits units;
    CUnit* unit = units.Add("unit", 0.0f, 0.0f);
    // A distance of 3 lies between touching (2) and the neighbour limit (4): the unit is crowded
    // without ever colliding, so no collision handling mixes in.
    CUnit* neighbour = units.Add("neighbour", 3.0f, 0.0f);

    float factorAt4 = 1.0f;
    // The factor loses 0.25 a second, so it reaches 0.1 at 3.6 s and 0 at 4 s. Eight seconds also
    // leave more than three after the slow-down at about 4.7 s, which the release below relies on.
    const float slowedAt = CrowdUntil(clock, unit, 8.0f, &factorAt4);
    EXPECT_NEAR(0.0f, factorAt4, 1e-5f);
    // The factor falls below 0.1 at 3.7 s; a second later the unit slows.
    EXPECT_NEAR(4.75f, slowedAt, 0.06f);
    EXPECT_TRUE(unit->m_SlowedDown);
    EXPECT_EQ(10.0f, unit->m_SavedSpeed);
    // The slowed speed is between a half and three quarters of the saved 10, and the test accepts
    // the whole range.
    EXPECT_GE(unit->m_Speed, 5.0f);
    EXPECT_LE(unit->m_Speed, 7.5f);

    // Free of the crowd and past its three seconds, it walks at its speed again.
    neighbour->m_Position.x = 10.0f;
    CrowdUntil(clock, unit, 0.2f);
    EXPECT_FALSE(unit->m_SlowedDown);
    EXPECT_EQ(10.0f, unit->m_Speed);
    // Growing at 0.25 a second would add only 0.05 in these 0.2 s, so the release must set the
    // factor straight back to 1.
    EXPECT_EQ(1.0f, unit->m_RadiusFactor);
    EXPECT_EQ(0.0f, unit->m_SlowedUntil);
}

TEST(UnitCollisionsTest, CrowdedUnitDoesNotSlowBesideANeighbourSlowedAlready)
{
    HeadlessClock clock;
    HeadlessUnits units;
    CUnit* unit = units.Add("unit", 0.0f, 0.0f);
    CUnit* neighbour = units.Add("neighbour", 3.0f, 0.0f);
    neighbour->m_SlowedDown = true;
    // The result of -1 means that the unit never slowed. Six seconds are enough to tell, as it
    // would otherwise have slowed before 5 s.
    EXPECT_LT(CrowdUntil(clock, unit, 6.0f), 0.0f);
    EXPECT_EQ(10.0f, unit->m_Speed);
}

// One second at a rate of 0.25: a free, moving unit goes from 0.5 to 0.75, and a crowded or a
// resolving one from 0.5 to 0.25. The cases 0.9 and 0.1 would pass the ends and are held at 1 and
// 0.
TEST(UnitCollisionsTest, RadiusFactorGrowsOnlyWhenFreeAndStaysWithinZeroAndOne)
{
    struct Case
    {
        bool crowded;
        int state;
        float factor;
        float expected;
    } cases[] = {
        {false, kMoving, 0.5f, 0.75f},  {false, kMoving, 0.9f, 1.0f}, {true, kMoving, 0.5f, 0.25f},
        {false, kResolve, 0.5f, 0.25f}, {true, kMoving, 0.1f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.crowded << c.state << c.factor);
        HeadlessClock clock;
        HeadlessUnits units;
        CUnit* unit = units.Add("unit", 0.0f, 0.0f);
        CUnit* other = units.Add("other", 3.0f, 0.0f);
        unit->m_Crowded = c.crowded;
        unit->m_Neighbours.insert(other);
        unit->m_State = c.state;
        unit->m_RadiusFactor = c.factor;
        clock.Advance(1.0f);
        unit->CrowdSlowDownStep();
        EXPECT_NEAR(c.expected, unit->m_RadiusFactor, 1e-6f);
        EXPECT_FALSE(unit->m_Crowded);
        // The step empties what the last detection found, in the uncrowded cases too. Detection
        // has to run again before the next step, or the unit counts as free.
        EXPECT_TRUE(unit->m_Neighbours.empty());
    }
}

TEST(UnitCollisionsTest, AlternativeAlgorithmOnlyRestoresTheRadiusFactor)
{
    HeadlessClock clock;
    HeadlessUnits units;
    CUnit* unit = units.Add("unit", 0.0f, 0.0f);
    unit->m_Neighbours.insert(units.Add("other", 3.0f, 0.0f));
    unit->m_Crowded = true;
    // Set up as a unit close to slowing: crowded, with a factor already below 0.1 and the timer
    // running. None of this may have an effect under the alternative algorithm.
    unit->m_RadiusFactor = 0.05f;
    unit->m_SlowDownTimer = 0.5f;
    clock.Advance(1.0f);
    g_UseAltCollisionAlgorithm = true;
    unit->CrowdSlowDownStep();
    // The switch is global, so it is put back before any check; left on, it would change the
    // slow-down step in the tests that follow.
    g_UseAltCollisionAlgorithm = false;
    EXPECT_EQ(1.0f, unit->m_RadiusFactor);
    EXPECT_EQ(0.5f, unit->m_SlowDownTimer);
    EXPECT_FALSE(unit->m_SlowedDown);
    EXPECT_FALSE(unit->m_Crowded);
    EXPECT_TRUE(unit->m_Neighbours.empty());
}

TEST(UnitCollisionsTest, SlowDownKeepsTheSpeedFromBeforeTheFirstHold)
{
    HeadlessUnits units;
    CUnit* unit = units.Add("unit", 0.0f, 0.0f);
    unit->SlowDown(0.5f);
    // The second call must neither halve the speed again to 2.5 nor save 5 as the speed to return
    // to.
    unit->SlowDown(0.5f);
    EXPECT_EQ(5.0f, unit->m_Speed);
    EXPECT_EQ(10.0f, unit->m_SavedSpeed);
    unit->ResumeMovement();
    EXPECT_EQ(10.0f, unit->m_Speed);
    EXPECT_FALSE(unit->m_SlowedDown);

    // Held by the pair pass, or on a detour: the slow-down waits.
    unit->m_PairHold = true;
    // The hold is set up by hand as a pair hold would leave it: the full speed saved and half of
    // it in use. A slow-down now would overwrite one of the two.
    unit->m_SavedSpeed = 10.0f;
    unit->m_Speed = 5.0f;
    unit->SlowDown(0.5f);
    EXPECT_EQ(5.0f, unit->m_Speed);
    EXPECT_EQ(10.0f, unit->m_SavedSpeed);
    EXPECT_FALSE(unit->m_SlowedDown);
    unit->ResumeMovement();
    EXPECT_EQ(10.0f, unit->m_Speed);
    EXPECT_FALSE(unit->m_PairHold);

    // A detour holds no saved speed, but it blocks the slow-down just the same, so the unit keeps
    // its 10.
    unit->m_SteppingAside = true;
    unit->SlowDown(0.5f);
    EXPECT_EQ(10.0f, unit->m_Speed);
    EXPECT_FALSE(unit->m_SlowedDown);
}

TEST(UnitCollisionsTest, StepAsideStartsOneDetourInResolve)
{
    HeadlessUnits units;
    CUnit* unit = Facing(units, "unit", 0.0f, 0.0f, 0.0f, 1.0f);
    unit->m_PathDistance = 3.0f;
    unit->StepAside(D3DXVECTOR3(1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(unit->m_SteppingAside);
    EXPECT_EQ(kResolve, unit->m_State);
    EXPECT_EQ(0.0f, unit->m_PathDistance);
    EXPECT_EQ(10.0f, unit->m_ResolveTime);

    // Both values are moved away from what a new detour sets (10 and 0), so a second detour
    // replacing the first would show. While the unit is stepping aside, another call does nothing.
    unit->m_ResolveTime = 3.0f;
    unit->m_PathDistance = 1.0f;
    unit->StepAside(D3DXVECTOR3(-1.0f, 0.0f, 0.0f));
    EXPECT_EQ(3.0f, unit->m_ResolveTime);
    EXPECT_EQ(1.0f, unit->m_PathDistance);
}

TEST(UnitCollisionsTest, ResumeAfterADetourWalksOnOrForgetsADestinationOffTheSurface)
{
    HeadlessUnits units;
    // The picture is five by three, so the destination at (100, 100) lies far outside it and no
    // route can be found.
    BuildSurface(units.surface, {"aaaaa", "aaaaa", "aaaaa"});
    CUnit* unit = Facing(units, "unit", 1.0f, 1.0f, 1.0f, 0.0f);
    unit->m_Destination = D3DXVECTOR3(100.0f, 100.0f, 0.0f);
    unit->m_SteppingAside = true;
    unit->m_PairHold = true;
    unit->m_SavedSpeed = 8.0f;
    // The unit is held at a standstill, and its speed comes back from the saved 8, not from the
    // speed it had when it was made.
    unit->m_Speed = 0.0f;
    unit->m_State = kResolve;
    unit->m_PathDistance = 2.0f;

    unit->ResumeMovement();
    EXPECT_EQ(8.0f, unit->m_Speed);
    EXPECT_EQ(kMoving, unit->m_State);
    EXPECT_EQ(0.0f, unit->m_PathDistance);
    EXPECT_FALSE(unit->m_SteppingAside);
    EXPECT_FALSE(unit->m_PairHold);
    // No route to it: the next path call builds afresh instead of walking the detour again.
    EXPECT_TRUE(IsNotSet(unit->m_Destination));
}
TEST(UnitCollisionsTest, FreeArcStepTakesTheUnitRoundTheOtherAndEndsTheCollisionAnimation)
{
    // Just within the overlap, the arc of 1.01 times the distance clears both radii.
    for (int side : {kSideOne, kSideTwo})
    {
        SCOPED_TRACE(side);
        HeadlessUnits units;
        CUnit* unit = Facing(units, "unit", 0.0f, 0.0f, 0.0f, 1.0f);
        CUnit* other = units.Add("other", 0.0f, 1.99f);
        // A unit already resolving dictates the side, which lets the loop choose the direction of
        // the arc.
        other->m_State = kResolve;
        other->m_AvoidSide = side;
        unit->m_CollisionAnimationActive = true;
        // Fills the list of colliding units that the next call reads, and makes sure that 1.99
        // really counts as an overlap.
        ASSERT_TRUE(unit->DetectCollisions());
        unit->StepAroundCollision(0.5f);

        const float radius = 1.01f * 1.99f;
        const float sign = side == kSideOne ? -1.0f : 1.0f;
        // The unit starts below the centre, at -pi/2. Walking 0.5 along a radius of 2.01 turns it
        // by 0.5 / 2.01 = 0.249 rad, downwards in angle for side one and upwards for side two.
        const float angle = -kPi / 2.0f + sign * 0.5f / radius;
        ExpectAt(unit->m_Position, radius * std::cos(angle), 1.99f + radius * std::sin(angle));
        // Along the circle: side one walks it clockwise, side two counter-clockwise.
        ExpectAt(unit->m_Direction, -sign * std::sin(angle), sign * std::cos(angle));
        EXPECT_FLOAT_EQ(0.5f, unit->m_PathDistance);
        EXPECT_EQ(kResolve, unit->m_State);
        // The step itself ends the animation: the new place is 2.0099 from the other unit, just
        // over the touching distance of 2, so no further detection is needed.
        EXPECT_FALSE(unit->m_CollisionAnimationActive);
        EXPECT_TRUE(unit->m_RestoreAnimationPending);
    }
}

TEST(UnitCollisionsTest, DetourRunsBesideTheUnitAndOnAlongItsHeading)
{
    HeadlessUnits units;
    CUnit* unit = Facing(units, "unit", 2.0f, 2.0f, 0.0f, 1.0f);
    unit->StepAside(D3DXVECTOR3(1.0f, 0.0f, 0.0f));
    const std::vector<D3DXVECTOR3>& points = unit->m_Path.m_Curve.m_ControlPoints;
    // The offset (1, 0) leads from (2, 2) to (3, 2), and two steps of 1 along the heading +y add
    // (3, 3) and (3, 4). The size is asserted first because the points are then read by index.
    ASSERT_EQ(4u, points.size());
    ExpectAt(points[0], 2.0f, 2.0f);
    ExpectAt(points[1], 3.0f, 2.0f);
    ExpectAt(points[2], 3.0f, 3.0f);
    ExpectAt(points[3], 3.0f, 4.0f);
}

TEST(UnitCollisionsTest, ResumeAfterADetourRoutesTheUnitToItsDestination)
{
    HeadlessUnits units;
    BuildSurface(units.surface, {"aaaaa", "aaaaa", "aaaaa"});
    CUnit* unit = Facing(units, "unit", 0.5f, 1.0f, 1.0f, 0.0f);
    unit->m_Destination = D3DXVECTOR3(4.0f, 1.0f, 0.0f);
    // Replaces the path by a detour but leaves the destination alone, which is what lets
    // ResumeMovement find a route again.
    unit->StepAside(D3DXVECTOR3(0.0f, 1.0f, 0.0f));
    unit->ResumeMovement();
    EXPECT_EQ(kMoving, unit->m_State);
    EXPECT_FALSE(IsNotSet(unit->m_Destination));
    float start = 0.0f;
    D3DXVECTOR3 first;
    ASSERT_TRUE(unit->m_Path.GetPositionAtDistance(&start, &first));
    // Nothing has walked the detour, so the new route starts where the unit still stands.
    ExpectAt(first, 0.5f, 1.0f);
    // The straight way from 0.5 to 4 is 3.5 long, while the detour's control points are only 1 + 1
    // + 1 = 3 apart in all, so the length tells the route from a detour left in place.
    EXPECT_GT(unit->m_Path.GetLength(), 3.0f);
}
TEST(UnitCollisionsTest, UnitsWalkingStraightAtEachOtherTurnAwayAndThenTakeNewRoutes)
{
    // Two units follow routes along one street towards each other, each 0.5 a frame.
    for (bool secondAvoids : {true, false})
    {
        SCOPED_TRACE(secondAvoids);
        HeadlessClock clock;
        HeadlessUnits units;
        const std::string row(41, 'a');
        BuildSurface(units.surface, {row, row, row, row, row});
        // Starting at 2.25 makes the gap 35.75. On a straight route it shrinks by halves and does
        // not fall exactly on the limit of 10, where rounding would decide the frame.
        CUnit* first = Facing(units, "first", 2.25f, 2.0f, 1.0f, 0.0f);
        CUnit* second = Facing(units, "second", 38.0f, 2.0f, -1.0f, 0.0f);
        first->m_AvoidCollisions = true;
        second->m_AvoidCollisions = secondAvoids;
        const D3DXVECTOR3 targets[2] = {{38.0f, 2.0f, 0.0f}, {2.0f, 2.0f, 0.0f}};
        CUnit* walkers[2] = {first, second};

        // How far apart they were when each turned to Avoid, and how often it did.
        float avoidedAt[2] = {-1.0f, -1.0f};
        int avoids[2] = {0, 0};
        bool sidesChecked = false;
        // 200 frames of 0.05 s are 10 s, enough for 100 units at speed 10, so both have time to
        // turn away, take a new route and arrive.
        for (int frame = 0; frame < 200; ++frame)
        {
            clock.Advance(0.05f);
            for (int i = 0; i < 2; ++i)
            {
                // Read before the step, so that only the change into Avoid is counted and not each
                // frame spent in it.
                const bool wasAvoiding = walkers[i]->m_State == kAvoid;
                walkers[i]->FollowPathStep(targets[i]);
                if (walkers[i]->m_State != kAvoid || wasAvoiding)
                    continue;
                // Measured right after this walker's step. For the second one the first has
                // already moved in the same frame.
                const D3DXVECTOR3 apart = second->m_Position - first->m_Position;
                avoidedAt[i] = D3DXVec3Length(&apart);
                ++avoids[i];
            }
            // Compared only in the first frame in which both avoid, when the shared side has just
            // been set.
            if (!sidesChecked && first->m_State == kAvoid && second->m_State == kAvoid)
            {
                // The later unit chose the side for both.
                EXPECT_EQ(second->m_AvoidSide, first->m_AvoidSide);
                sidesChecked = true;
            }
        }
        if (!secondAvoids)
        {
            // The first unit alone is willing to avoid, and that is not enough: neither may turn
            // even once.
            EXPECT_EQ(0, avoids[0]);
            EXPECT_EQ(0, avoids[1]);
            continue;
        }
        // Without this the test could pass although the two never avoided at the same time and the
        // sides were never compared.
        EXPECT_TRUE(sidesChecked);
        for (int i = 0; i < 2; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(1, avoids[i]);
            EXPECT_LE(avoidedAt[i], 10.0f);
            // The gap closes by 1 a frame, so a check made in every frame finds the other unit
            // before the gap has fallen from 10 to 9.
            EXPECT_GT(avoidedAt[i], 9.0f);
            // The turn over, each took a new route to its target and walked it.
            EXPECT_EQ(kMoving, walkers[i]->m_State);
            // The end of avoiding cleared the destination; having the target here again shows that
            // a later path step set it anew.
            EXPECT_EQ(targets[i], walkers[i]->m_Destination);
            EXPECT_TRUE(walkers[i]->m_OnPosition);
        }
    }
}
} // namespace
