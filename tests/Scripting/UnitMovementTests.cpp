// The units' walking and turning without Lua or a device: the speed profile and the two
// acceleration types, headings and the smooth turn the short way, the figure's matrix and its
// limited change of height, the straight-line and own-path steps, jumps along a path, and the
// turning steps, on a clock that moves a tenth of a second a frame.
#include "HeadlessUnits.h"
#include "Support/LogCapture.h"
#include "WalkSurfacePicture.h"

#include "Utils/Timer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const float kPi = D3DX_PI;
// Seconds a frame lasts on the stepped clock. At a speed of 10 a unit covers 1 in a frame, which
// is where the whole numbers in the walking tests come from.
const float kDt = 0.1f;

// Switches the process to the stepped clock before any unit is made, so every unit's timer
// follows it.
struct SteppedClock
{
    SteppedClock()
    {
        // The mode is set before the timer's time and step, and the time goes back to 0 so that
        // waits given as plain clock times, such as 0.25, mean the same in each test whatever ran
        // before it.
        g_TimeMode = 1;
        GetGlobalTimer()->SetTime(0);
        GetGlobalTimer()->SetSpeed(kDt);
    }
    // The mode is a process-wide global, so it is put back for tests in the same process that do
    // not use this clock.
    ~SteppedClock() { g_TimeMode = 0; }
    static void Frame() { GetGlobalTimer()->Update(); }
};

class UnitMovementTest : public ::testing::Test
{
protected:
    // A unit at the origin facing +x, off the walk surface, without smooth turning.
    CUnit* Walker(float x = 0.0f, float y = 0.0f)
    {
        // Both switches are needed: one keeps the unit's own height from being read from the
        // surface, the other does the same for the points of its path. The direction is set but
        // m_Angle is not, so tests that depend on the starting angle set it themselves.
        CUnit* unit = units.Add("walker", x, y);
        unit->m_PositionFromSurface = false;
        unit->m_Path.m_UseSurface = false;
        unit->m_Direction = D3DXVECTOR3(1.0f, 0.0f, 0.0f);
        return unit;
    }

    // Where the root dummy's matrix puts a point of the figure.
    static D3DXVECTOR3 Placed(const CUnit& unit, const D3DXVECTOR3& local)
    {
        D3DXVECTOR3 out;
        // TransformCoord treats the point as a position, so the matrix's translation counts as
        // well as its rotation and scale. The origin therefore comes out where the unit stands.
        D3DXVec3TransformCoord(&out, &local, &unit.m_pRootDummy->local);
        return out;
    }

    // Members are constructed in the order they are declared and destroyed in reverse. The clock
    // must stay above the units, or the manager and its units would be made before the stepped
    // mode is on and outlive it.
    SteppedClock clock;
    HeadlessUnits units;
};

// Compares each component on its own with a tolerance of 1e-4, to allow for rounding that adds up
// over frames. A mismatch is reported from here and does not end the test, so the caller goes on.
void ExpectNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}
} // namespace

TEST(UnitSpeedProfileTest, RampsUpAndDownOverThePathAndSkipsRampsOfNoLength)
{
    struct Case
    {
        CUnit::SpeedProfile profile;
        float s, length, expected;
    };
    // Top speed, lowest speed, length of the speeding-up ramp, length of the slowing-down ramp. A
    // quarter of the way along a path of 5 the speed is 1 + 9 x 1.25 / 10 = 2.125, and the same
    // distance from the end gives the same value.
    const CUnit::SpeedProfile standard{10.0f, 1.0f, 10.0f, 10.0f};
    const Case cases[] = {
        // A path of 5 is too short for both ramps: they meet at 2.5, at 3.25.
        {standard, 0.0f, 5.0f, 1.0f},
        {standard, 1.25f, 5.0f, 2.125f},
        {standard, 2.5f, 5.0f, 3.25f},
        {standard, 3.75f, 5.0f, 2.125f},
        {standard, 5.0f, 5.0f, 1.0f},
        // A long path reaches the top speed between the ramps.
        {standard, 5.0f, 30.0f, 5.5f},
        {standard, 15.0f, 30.0f, 10.0f},
        {standard, 25.0f, 30.0f, 5.5f},
        {{10.0f, 1.0f, 0.0f, 10.0f}, 0.0f, 30.0f, 10.0f},
        {{10.0f, 1.0f, 10.0f, 0.0f}, 29.9f, 30.0f, 10.0f},
        {{10.0f, 1.0f, -1.0f, 0.0f}, 0.0f, 0.0f, 10.0f},
    };
    // The last three cases cover ramps of zero or negative length: the speed is the top speed even
    // at the very start or near the very end, where a ramp would have given about 1. The last one
    // also has a path of no length, which must still give a finite speed.
    for (const Case& c : cases)
        EXPECT_NEAR(CUnit::EvaluateProfile(c.profile, c.s, c.length), c.expected, 1e-5f)
            << "s " << c.s << " of " << c.length << ", ramps " << c.profile.accelerationDist
            << " and " << c.profile.decelerationDist;
}

TEST_F(UnitMovementTest, ManualAccelerationFallsAtItsRateAndStopsAtTheTarget)
{
    CUnit* unit = Walker();
    unit->m_UseAcceleration = true;
    unit->m_AccelerationType = CUnit::kManualAcceleration;
    unit->m_DestSpeed = 5.0f;
    // Raised by hand so that the check after the call shows UpdateSpeed clearing it.
    unit->m_CollisionDetected = true;
    unit->UpdateSpeed();
    EXPECT_FALSE(unit->m_CollisionDetected);
    // 81 x 0.5 / 10 a second.
    EXPECT_NEAR(unit->m_Speed, 10.0f - 4.05f * kDt, 1e-5f);
    // No clock frame passes between these calls: each one takes the timer's fixed step of a tenth
    // of a second, not the time since the call before. Falling 0.405 a call, 21 calls would take
    // the speed from 10 to about 1.5, so the exact 5 below shows that it is clamped at the target.
    for (int frame = 0; frame < 20; ++frame)
        unit->UpdateSpeed();
    EXPECT_EQ(unit->m_Speed, 5.0f);

    unit->m_DestSpeed = 7.0f;
    // Without a distance to accelerate over there is no rate to climb at, so a single call goes
    // the whole way from 5 to 7.
    unit->m_SpeedProfile.accelerationDist = 0.0f;
    unit->UpdateSpeed();
    EXPECT_EQ(unit->m_Speed, 7.0f);
}

// Headings are measured from the -y axis, the figure's front, and grow counter-clockwise: -y is 0,
// +x a quarter turn, +y a half and -x three quarters. A zero vector has no heading and gets that
// of +x, so callers receive a usable angle for it too.
TEST(UnitHeadingTest, HeadingsOfTheFourAxesAndOfNoDirection)
{
    EXPECT_FLOAT_EQ(CUnit::HeadingOf(1.0f, 0.0f), kPi / 2.0f);
    EXPECT_FLOAT_EQ(CUnit::HeadingOf(0.0f, 1.0f), kPi);
    EXPECT_FLOAT_EQ(CUnit::HeadingOf(-1.0f, 0.0f), 1.5f * kPi);
    EXPECT_FLOAT_EQ(CUnit::HeadingOf(0.0f, -1.0f), 0.0f);
    EXPECT_FLOAT_EQ(CUnit::HeadingOf(0.0f, 0.0f), kPi / 2.0f);
}

TEST_F(UnitMovementTest, SmoothRotationTurnsTheShortWayOverZero)
{
    CUnit* unit = Walker();
    unit->m_Angle = 0.1f;
    // The turn rate here is a quarter turn a second, about 0.157 a frame. Going up from 0.1 to 6.2
    // would take 6.1, going down through zero only about 0.183, so the first step goes down to
    // about -0.057. The angle is not wrapped at that point. The second step has about 0.026 left,
    // less than a full step, and lands on the target as it was given.
    const float step = kDt * kPi / 2.0f;
    EXPECT_NEAR(unit->SmoothRotate(6.2f), 0.1f - step, 1e-5f);
    EXPECT_FLOAT_EQ(unit->SmoothRotate(6.2f), 6.2f);

    // With smoothing off the target is taken in one call, and it is stored in m_Angle as well as
    // returned.
    unit->m_SmoothRotation = false;
    EXPECT_FLOAT_EQ(unit->SmoothRotate(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(unit->m_Angle, 1.0f);
}

TEST_F(UnitMovementTest, TurningWithWalkingTakesTheTopTurnSpeedWhenTheSpeedsAreEqual)
{
    CUnit* unit = Walker();
    unit->m_UseAcceleration = true;
    unit->m_UseRotAcceleration = true;
    // Equal limits leave no range in which to place the walking speed, and a ratio over max - min
    // would divide by zero. The turn then runs at the rotation profile's top speed: 1.0 + 0.1 x
    // 1.0 = 1.1.
    unit->m_SpeedProfile.maxSpeed = unit->m_SpeedProfile.minSpeed = 5.0f;
    unit->m_RotationProfile.maxSpeed = 1.0f;
    unit->m_Angle = 1.0f;
    EXPECT_NEAR(unit->SmoothRotate(2.0f), 1.0f + kDt * 1.0f, 1e-5f);
}

TEST_F(UnitMovementTest, TheFigureFacesItsDirectionAfterTheUserAnglesAtItsScale)
{
    struct Case
    {
        D3DXVECTOR3 direction;
        float pitch;
        D3DXVECTOR3 forward;
    };
    // The figure's front is its -y axis; the pitch tilts it before the heading turns it.
    const Case cases[] = {
        {{1.0f, 0.0f, 0.0f}, 0.0f, {1.0f, 0.0f, 0.0f}},
        {{0.0f, -3.0f, 0.0f}, 0.0f, {0.0f, -1.0f, 0.0f}},
        {{-1.0f, 0.0f, 0.0f}, kPi / 2.0f, {0.0f, 0.0f, -1.0f}},
    };
    for (const Case& c : cases)
    {
        // Each case gets its own manager, so no unit of an earlier case stands on the same spot.
        HeadlessUnits own;
        CUnit* unit = own.Add("figure", 3.0f, 4.0f, 5.0f);
        unit->m_PositionFromSurface = false;
        unit->m_SmoothRotation = false;
        unit->m_Scale = 2.0f;
        unit->m_UserAngles[0] = c.pitch;
        unit->m_Direction = c.direction;
        unit->ApplyTransform(5.0f);
        const D3DXVECTOR3 origin(3.0f, 4.0f, 5.0f);
        ExpectNear(Placed(*unit, D3DXVECTOR3(0, 0, 0)), origin);
        // The scale applies to the figure but not to its place: a point one ahead of the origin
        // ends up two ahead of (3, 4, 5), which for the first case is (5, 4, 5).
        ExpectNear(Placed(*unit, D3DXVECTOR3(0, -1, 0)), origin + 2.0f * c.forward);
        EXPECT_NEAR(D3DXVec3Length(&unit->m_Direction), 1.0f, 1e-6f);
    }
}

TEST_F(UnitMovementTest, HeightsFromTheSurfaceChangeNoFasterThanTheHeightSpeed)
{
    BuildSurface(units.surface, {"5555", "5555", "5555", "5555"});
    // Added directly and not through Walker, because the unit's height has to come from the
    // surface, which is at 5 everywhere.
    CUnit* unit = units.Add("climber", 1.5f, 1.5f, 0.0f);
    unit->m_ZSpeed = 2.0f;
    // The argument is the height before the move, and the new height may differ from it by at most
    // m_ZSpeed times the frame: 0 + 2 x 0.1 = 0.2 on the way up to 5, and 9 - 0.2 = 8.8 on the way
    // down.
    unit->ApplyTransform(0.0f);
    EXPECT_NEAR(unit->m_Position.z, 0.2f, 1e-5f);
    unit->m_Position.z = 9.0f;
    unit->ApplyTransform(9.0f);
    EXPECT_NEAR(unit->m_Position.z, 8.8f, 1e-5f);

    // A height speed of zero means no change at all, not an unlimited one: the unit stays at 8.8
    // although the surface lies at 5.
    unit->m_ZSpeed = 0.0f;
    unit->ApplyTransform(8.8f);
    EXPECT_NEAR(unit->m_Position.z, 8.8f, 1e-5f);
    // A height put from outside is passed as the height before: it stands at once.
    unit->m_Position.z = 20.0f;
    unit->ApplyTransform(20.0f);
    EXPECT_NEAR(unit->m_Position.z, 20.0f, 1e-5f);
}

TEST_F(UnitMovementTest, MoveToWalksAStraightLineAFrameAtATimeAndArrives)
{
    CUnit* unit = Walker();
    // Facing across the line at first, so that the later check of the direction shows the walk
    // turning the unit towards +x.
    unit->m_Direction = D3DXVECTOR3(0.0f, 1.0f, 0.0f);
    const D3DXVECTOR3 target(10.0f, 0.0f, 0.0f);
    // The first call builds the line and changes the state but does not move the unit. Ten more
    // calls at 1 a frame then cover the distance of 10, and the tenth arrives.
    unit->MoveToStep(target);
    EXPECT_FALSE(unit->m_OnPosition);
    EXPECT_EQ(unit->m_State, int(CUnit::kMoving));
    ExpectNear(unit->m_Position, D3DXVECTOR3(0, 0, 0));
    for (int frame = 1; frame <= 9; ++frame)
    {
        SteppedClock::Frame();
        unit->MoveToStep(target);
        ASSERT_FALSE(unit->m_OnPosition) << "frame " << frame;
        ExpectNear(unit->m_Position, D3DXVECTOR3(float(frame), 0, 0));
    }
    ExpectNear(unit->m_Direction, D3DXVECTOR3(1, 0, 0));
    SteppedClock::Frame();
    unit->MoveToStep(target);
    EXPECT_TRUE(unit->m_OnPosition);
    ExpectNear(unit->m_Position, target);
    // Arrival resets the distance along the path, unlike MoveStep, which leaves it at the path's
    // end.
    EXPECT_EQ(unit->m_PathDistance, 0.0f);
}

TEST_F(UnitMovementTest, MoveToTheUnitsOwnPlaceArrivesWithoutTouchingTheSpeed)
{
    CUnit* unit = Walker(2.0f, 3.0f);
    unit->m_UseAcceleration = true;
    unit->m_Speed = 4.0f;
    unit->m_OnPosition = false;
    // The target differs from the unit's place only in z, and that still counts as being there:
    // arrival is judged in the plane. m_OnPosition was cleared above so that the call has to set
    // it, and the speed of 4 shows that no acceleration was applied.
    unit->MoveToStep(D3DXVECTOR3(2.0f, 3.0f, 7.0f));
    EXPECT_TRUE(unit->m_OnPosition);
    EXPECT_EQ(unit->m_Speed, 4.0f);
}

TEST_F(UnitMovementTest, WaitingUnitsStandStillUntilTheirTime)
{
    CUnit* unit = Walker();
    const D3DXVECTOR3 target(10.0f, 0.0f, 0.0f);
    unit->MoveToStep(target);
    // A time on the clock. The calls at 0.1 and 0.2 do nothing. The one at 0.3 clears the wait and
    // walks in the same call, by one ordinary frame of 1, so the time spent waiting is not made
    // up.
    unit->m_WaitUntil = 0.25f;
    for (int frame = 0; frame < 2; ++frame)
    {
        SteppedClock::Frame();
        unit->MoveToStep(target);
    }
    ExpectNear(unit->m_Position, D3DXVECTOR3(0, 0, 0));
    SteppedClock::Frame();
    unit->MoveToStep(target);
    EXPECT_EQ(unit->m_WaitUntil, 0.0f);
    ExpectNear(unit->m_Position, D3DXVECTOR3(1, 0, 0));
}

TEST_F(UnitMovementTest, FollowPathToAPlaceWithoutARouteEndsTheScriptsLoop)
{
    CUnit* unit = Walker();
    // Cleared so that the arrival below must come from the call. No surface has been built, so no
    // route can be found. The step reports arrival although the unit has not moved, since a loop
    // that waits for m_OnPosition would otherwise go on for ever, and it leaves no destination
    // behind.
    unit->m_OnPosition = false;
    unit->FollowPathStep(D3DXVECTOR3(50.0f, 50.0f, 0.0f));
    EXPECT_TRUE(unit->m_OnPosition);
    EXPECT_EQ(unit->m_Destination.x, CUnit::kNotSet);
    ExpectNear(unit->m_Position, D3DXVECTOR3(0, 0, 0));
}

TEST_F(UnitMovementTest, MoveWalksTheOwnPathAndSaysWhenItHasEnded)
{
    CUnit* unit = Walker();
    unit->m_Path.BuildLine(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 2, 0));
    unit->m_Speed = 5.0f;
    unit->m_State = CUnit::kResolve;
    // The path is already there, so unlike MoveToStep the first call walks at once, by 5 x 0.1 =
    // 0.5. Four calls cover the length of 2. The first one also takes the unit out of Resolve.
    unit->MoveStep();
    EXPECT_EQ(unit->m_State, int(CUnit::kMoving));
    EXPECT_FALSE(unit->m_OnPosition);
    ExpectNear(unit->m_Position, D3DXVECTOR3(0, 0.5f, 0));
    ExpectNear(unit->m_Direction, D3DXVECTOR3(0, 1, 0));
    for (int frame = 0; frame < 3; ++frame)
        unit->MoveStep();
    EXPECT_TRUE(unit->m_OnPosition);
    EXPECT_FLOAT_EQ(unit->m_PathDistance, 2.0f);
}

TEST_F(UnitMovementTest, JumpsAlongThePathAreRefusedOffItAndOntoAnotherUnit)
{
    CUnit* unit = Walker();
    units.Add("bystander", 8.0f, 0.0f);
    unit->m_Path.BuildLine(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(10, 0, 0));
    // Take returns what was logged since the last Take, so each check below sees only the message
    // of the jump just before it.
    LogCapture log;
    EXPECT_TRUE(unit->MoveToPathPosition(4.0f));
    ExpectNear(unit->m_Position, D3DXVECTOR3(4, 0, 0));
    EXPECT_FLOAT_EQ(unit->m_PathDistance, 4.0f);
    EXPECT_FALSE(unit->m_OnPosition);
    EXPECT_EQ(log.Take(), "");

    // At 7.5 the unit would stand half a unit from the bystander at 8, closer than their radii
    // allow; at 4 it was four away. The second refusal has another cause: 12 lies beyond the
    // path's length of 10. Neither refusal moves the unit.
    EXPECT_FALSE(unit->MoveToPathPosition(7.5f));
    EXPECT_EQ(log.Take(), "Warning unable to set new path position, collisions detected.\n");
    EXPECT_FALSE(unit->MoveToPathPosition(12.0f));
    EXPECT_EQ(log.Take(),
              "Warning unable to set new path position, failed to get position from path.\n");
    ExpectNear(unit->m_Position, D3DXVECTOR3(4, 0, 0));
}

TEST_F(UnitMovementTest, TurnTowardsStepsToThePointAndEndsTheTurn)
{
    CUnit* unit = Walker();
    // The unit's own place gives no direction to turn to, so the turn counts as done at once and
    // no start direction is kept.
    EXPECT_TRUE(unit->TurnTowards(unit->m_Position));
    EXPECT_EQ(unit->m_TurnStartDirection.x, CUnit::kNotSet);

    // Walker sets the direction only; the angle has to match it for the turn to +y to be exactly a
    // quarter.
    unit->m_Angle = kPi / 2.0f;
    unit->m_RotationSpeed = 1.0f;
    const D3DXVECTOR3 up(0.0f, 5.0f, 0.0f);
    int frames = 1;
    // The call that returns true does not enter the body, so the count starts at 1 to include it.
    // While the turn runs, m_TurnStartDirection keeps the direction it began with, and finishing
    // sets it back to kNotSet, ready for the next turn. The limit of 100 keeps a turn that does
    // not end from hanging the test.
    while (!unit->TurnTowards(up) && frames < 100)
    {
        ExpectNear(unit->m_TurnStartDirection, D3DXVECTOR3(1, 0, 0));
        SteppedClock::Frame();
        ++frames;
    }
    // A quarter turn at a radian a second: 15 steps of 0.1 and the rest.
    EXPECT_EQ(frames, 16);
    EXPECT_EQ(unit->m_TurnStartDirection.x, CUnit::kNotSet);
    ExpectNear(Placed(*unit, D3DXVECTOR3(0, -1, 0)), D3DXVECTOR3(0, 1, 0));
}

TEST_F(UnitMovementTest, ATurnAlongTheProfileStartsAtTheLowestTurnSpeed)
{
    CUnit* unit = Walker();
    unit->m_UseRotAcceleration = true;
    unit->m_Angle = kPi / 2.0f;
    EXPECT_FALSE(unit->TurnTowards(D3DXVECTOR3(0.0f, 5.0f, 0.0f)));
    // At the start of the ramp the profile gives its lowest speed, pi / 20 a second, so the first
    // frame turns by about 0.016, a tenth of what the constant rate of pi / 2 would give.
    EXPECT_NEAR(unit->m_Angle, kPi / 2.0f + kDt * kPi / 20.0f, 1e-5f);
}

TEST_F(UnitMovementTest, TurnAtOnceFacesThePointAndTurnToPathDirectionWithoutARouteIsDone)
{
    CUnit* unit = Walker();
    unit->TurnAtOnce(D3DXVECTOR3(-3.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(unit->m_Angle, 1.5f * kPi);
    // The angle alone would not show on screen, so the root dummy's matrix must follow in the same
    // call.
    ExpectNear(Placed(*unit, D3DXVECTOR3(0, -1, 0)), D3DXVECTOR3(-1, 0, 0));

    EXPECT_TRUE(unit->TurnToPathDirectionStep(D3DXVECTOR3(40.0f, 40.0f, 0.0f)));
    EXPECT_EQ(unit->m_Destination.x, CUnit::kNotSet);
}

TEST_F(UnitMovementTest, ResolvingUnitsGoBackToTheirRouteWhenTheResolveTimeRunsOut)
{
    CUnit* unit = Walker();
    const D3DXVECTOR3 target(10.0f, 0.0f, 0.0f);
    // Builds the line first, so that the unit already has a route when it is put into Resolve.
    unit->MoveToStep(target);
    unit->m_State = CUnit::kResolve;
    // Lasts through the calls at 0.1 and 0.2 and has run out at 0.3. The unit keeps walking
    // meanwhile, 1 a frame, and the call that ends the state walks too, which is why it stands at
    // 3.
    unit->m_ResolveTime = 0.25f;
    for (int frame = 0; frame < 2; ++frame)
    {
        SteppedClock::Frame();
        unit->MoveToStep(target);
        EXPECT_EQ(unit->m_State, int(CUnit::kResolve));
    }
    SteppedClock::Frame();
    unit->MoveToStep(target);
    EXPECT_EQ(unit->m_State, int(CUnit::kMoving));
    EXPECT_EQ(unit->m_ResolveTime, 0.0f);
    EXPECT_EQ(unit->m_PathDistance, 0.0f);
    // The next call builds the route again from where the unit stands.
    EXPECT_EQ(unit->m_Destination.x, CUnit::kNotSet);
    ExpectNear(unit->m_Position, D3DXVECTOR3(3, 0, 0));
}

TEST_F(UnitMovementTest, AvoidingUnitsWalkOffTheirPathAndComeBackToItWhenTooFarOff)
{
    CUnit* unit = Walker();
    const D3DXVECTOR3 target(10.0f, 0.0f, 0.0f);
    // Path and destination are set by hand and agree with the target passed below, so the step
    // follows this line and does not look for a route, which it could not find without a surface.
    unit->m_Path.BuildLine(unit->m_Position, target);
    unit->m_Destination = target;
    unit->m_State = CUnit::kAvoid;
    // Far beyond the test's few frames, so that the distance from the path and not the time ends
    // the avoiding.
    unit->m_AvoidUntil = 100.0f;
    unit->m_Direction = D3DXVECTOR3(0.0f, 1.0f, 0.0f);
    // The unit walks along its direction while its place on the path moves on as well. After two
    // frames (0, 2) is about 2.83 from (2, 0), still within 3; after three, (0, 3) is about 4.24
    // from (3, 0).
    for (int frame = 1; frame <= 2; ++frame)
    {
        SteppedClock::Frame();
        unit->FollowPathStep(target);
        ASSERT_EQ(unit->m_State, int(CUnit::kAvoid)) << "frame " << frame;
        ExpectNear(unit->m_Position, D3DXVECTOR3(0, float(frame), 0));
    }
    // Three off a path point three along is more than three radii away.
    SteppedClock::Frame();
    unit->FollowPathStep(target);
    EXPECT_EQ(unit->m_State, int(CUnit::kMoving));
    EXPECT_EQ(unit->m_Destination.x, CUnit::kNotSet);
    EXPECT_EQ(unit->m_AvoidUntil, 0.0f);
}

TEST_F(UnitMovementTest, AStraightJoiningPathLeadsFromTheOwnPathToTheNearestPointOfTheNamedOne)
{
    CUnit* unit = Walker();
    auto street = std::make_unique<CPath>();
    street->m_UseSurface = false;
    street->BuildLine(D3DXVECTOR3(0, 10, 0), D3DXVECTOR3(10, 10, 0));
    units.manager.m_CustomPaths["street"] = std::move(street);
    unit->m_Path.BuildLine(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(10, 0, 0));
    unit->m_PathDistance = 3.0f;

    LogCapture log;
    // Starts at a value the call would not give, so that the check shows it was written.
    float joinAt = -1.0f;
    ASSERT_TRUE(unit->BuildIntermediatePath("street", 0.0f, &joinAt));
    EXPECT_EQ(joinAt, 0.0f);
    // The end of a path that does not loop is no sample; the others are.
    EXPECT_EQ(log.Take(), "Error at function CPath::BuildIntermediatePath, failed to get nearest "
                          "position on new path.\n");
    // The unit stands where its old path had it, 3 along, and the joining line starts there. Its
    // distance therefore begins again at 0, now measured on the new line, which runs straight up
    // to (3, 10).
    ExpectNear(unit->m_Position, D3DXVECTOR3(3, 0, 0));
    EXPECT_EQ(unit->m_PathDistance, 0.0f);
    EXPECT_EQ(unit->m_Path.m_Kind, int(CPath::kLine));
    ExpectNear(unit->m_Path.m_LineEnd, D3DXVECTOR3(3, 10, 0));

    EXPECT_FALSE(unit->BuildIntermediatePath("avenue", 0.0f, &joinAt));
    EXPECT_EQ(log.Take(),
              "Error at function CUnit::BuildIntermediatePath, no path with name avenue.\n");
    // With its own path empty the unit has no place to join from. The path reports that first and
    // the unit then reports the failed build, so two messages come out in this order.
    unit->m_Path.Clear();
    EXPECT_FALSE(unit->BuildIntermediatePath("street", 0.0f, &joinAt));
    EXPECT_EQ(log.Take(), "Error at function CPath::BuildIntermediatePath, failed to get initial "
                          "position on this path.\n"
                          "Error at function CUnit::BuildIntermediatePath failed to build path.\n");
}

TEST_F(UnitMovementTest, FollowPathWalksARouteOverTheSurfaceToItsTarget)
{
    BuildSurface(units.surface, std::vector<std::string>(6, "2222222222"));
    CUnit* unit = units.Add("walker", 1.0f, 1.0f, 2.0f);
    unit->m_Speed = 5.0f;
    const D3DXVECTOR3 target(8.0f, 4.0f, 0.0f);
    int frames = 0;
    // m_OnPosition may still be true from before the walk, so it is not consulted until the first
    // call has been made.
    for (; frames < 100 && (frames == 0 || !unit->m_OnPosition); ++frames)
    {
        unit->FollowPathStep(target);
        ASSERT_NEAR(unit->m_Position.z, 2.0f, 1e-4f) << "heights from the surface";
        SteppedClock::Frame();
    }
    // About 7.6 along at half a unit a frame, after the frame that builds the route.
    EXPECT_GE(frames, 15);
    EXPECT_LE(frames, 25);
    EXPECT_TRUE(unit->m_OnPosition);
    EXPECT_NEAR(unit->m_Position.x, 8.0f, 1e-4f);
    EXPECT_NEAR(unit->m_Position.y, 4.0f, 1e-4f);

    // A target off the surface again counts as arrived, and the unit stays where the last walk
    // ended.
    unit->FollowPathStep(D3DXVECTOR3(50.0f, 50.0f, 0.0f));
    EXPECT_TRUE(unit->m_OnPosition);
    EXPECT_NEAR(unit->m_Position.x, 8.0f, 1e-4f);
}

TEST_F(UnitMovementTest, ARoundPathLeadsAroundItsCentreToItsEnd)
{
    CUnit* unit = Walker(5.0f, 1.0f);
    const D3DXVECTOR3 centre(5.0f, 5.0f, 0.0f), end(5.0f, 9.0f, 0.0f);
    unit->FollowRoundPathStep(centre, end);
    EXPECT_FALSE(unit->m_OnPosition);
    for (int frame = 0; frame < 100 && !unit->m_OnPosition; ++frame)
    {
        SteppedClock::Frame();
        unit->FollowRoundPathStep(centre, end);
        const D3DXVECTOR3 out = unit->m_Position - centre;
        // Start and end lie 4 from the centre on opposite sides, so a straight walk would pass
        // through it. Staying more than 3 away shows the unit going round, with some room for a
        // path that is not an exact circle.
        ASSERT_GT(D3DXVec3Length(&out), 3.0f) << "frame " << frame;
    }
    EXPECT_TRUE(unit->m_OnPosition);
    ExpectNear(unit->m_Position, end);
}

TEST_F(UnitMovementTest, ACurvedJoiningPathEndsOnTheNamedPathAheadOfItsNearestPoint)
{
    CUnit* unit = Walker();
    auto ring = std::make_unique<CPath>();
    ASSERT_TRUE(ring->BuildCustomPath(
        {{0, 10, 0}, {10, 10, 0}, {20, 10, 0}, {30, 10, 0}, {40, 10, 0}, {50, 10, 0}}));
    // In a looping path the end is a valid sample too, so the search for the nearest point has no
    // failing sample.
    ring->m_Loop = true;
    // The move below empties the unique_ptr but leaves the path object where it is, so this
    // pointer stays good as long as the manager keeps the path.
    CPath* named = ring.get();
    units.manager.m_CustomPaths["ring"] = std::move(ring);
    unit->m_Path.BuildLine(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(20, 0, 0));
    unit->m_PathDistance = 10.0f;

    float joinAt = -1.0f;
    // The distance of 6 ahead asks for a curve instead of the straight line that 0 gave. The curve
    // has four control points, the last being the join on the named path.
    ASSERT_TRUE(unit->BuildIntermediatePath("ring", 6.0f, &joinAt));
    ExpectNear(unit->m_Position, D3DXVECTOR3(10, 0, 0));
    EXPECT_EQ(unit->m_Path.m_Kind, int(CPath::kCurve));
    ASSERT_EQ(unit->m_Path.m_Curve.m_ControlPoints.size(), 4u);
    // A copy, because GetPositionAtDistance takes the distance through a pointer.
    float at = joinAt;
    D3DXVECTOR3 join;
    ASSERT_TRUE(named->GetPositionAtDistance(&at, &join));
    ExpectNear(unit->m_Path.m_Curve.m_ControlPoints[3], join);
    // The nearest sample lies above the unit's place on its own path; the join six further on.
    EXPECT_NEAR(join.x, 16.0f, 1.0f);

    // At the very end of a curve the unit stands on it and has arrived.
    EXPECT_TRUE(unit->MoveToPathPosition(unit->m_Path.GetLength()));
    EXPECT_TRUE(unit->m_OnPosition);
}
