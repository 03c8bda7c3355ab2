// Tests of the camera selector: group and camera choices (least used, blocks, the fallback, start
// and initial groups, static and moving sets in turn), shots and their cuts by kind, the
// reversive direction bounds, fades, the speed factor, and the one-shot look-ahead.
#include "SelectorFixture.h"

#include "city/CameraControl.h"
#include "Utils/TuningControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace SelectorFixture;

namespace
{
// Drives the camera selector from shot to shot on a clock set by hand and checks which camera
// comes up, how its timer is set and how the fade runs. The fixture makes path cameras, wraps each
// in an info record and registers it with a selector local to the test. Blocks, start groups and
// tuning are put in after the cameras and before the first shot, because that shot already depends
// on them. From then on time alone decides when a cut is due.
class CameraControlTest : public ClockTest
{
protected:
    // A camera of the group on a one-second path, registered with a shot of the duration.
    CameraInfoPtr Add(CameraControl& control, int group, int kind = CameraInfo::kOrdinary,
                      float duration = 1, bool forward = true)
    {
        // The last number counts the cameras the fixture owns, not those of the group, so names
        // stay unique: after Camera_1_1 the first camera of group 2 is Camera_2_2.
        m_Cameras.push_back(PathCamera("Camera_" + std::to_string(group) + "_" +
                                       std::to_string(m_Cameras.size() + 1)));
        auto info = std::make_shared<CameraInfo>();
        // The record holds a bare pointer. The fixture's list owns the camera and outlives the
        // selector, which is a local of the test body.
        info->camera = m_Cameras.back().get();
        info->group = group;
        info->kind = kind;
        info->duration = duration;
        // The path lasts one second, so this rate plays it exactly once per shot: a duration of 2
        // gives 0.5. A duration of 0 gives rate 0 instead of a division by zero.
        info->rate = duration > 0 ? 1 / duration : 0;
        info->forward = forward;
        control.AddCamera(info);
        return info;
    }

    static bool RunsForwards(Camera* camera) { return camera->timer.GetSpeed() > 0; }

    std::vector<std::unique_ptr<Camera>> m_Cameras;
};

TEST_F(CameraControlTest, AOneCameraGroupRepeatsItAndATwoCameraGroupAlternates)
{
    srand(5);
    CameraControl control;
    Camera* a = Add(control, 1)->camera;
    Camera* b = Add(control, 2)->camera;
    Camera* c = Add(control, 2)->camera;
    std::vector<Camera*> secondGroup;
    Camera* previous = nullptr;
    for (int shot = 0; shot < 10; ++shot)
    {
        Camera* camera = NextShot(control);
        ASSERT_NE(nullptr, camera);
        // Two groups: never the same group twice in a row.
        if (previous)
        {
            EXPECT_NE(previous == a, camera == a) << "shot " << shot;
        }
        if (camera != a)
            secondGroup.push_back(camera);
        previous = camera;
    }
    // Strict turns over ten shots give the second group five of them, whichever group opened the
    // run.
    ASSERT_EQ(5u, secondGroup.size());
    for (size_t i = 1; i < secondGroup.size(); ++i)
        EXPECT_NE(secondGroup[i - 1], secondGroup[i]) << i;
    // Which of the two cameras comes first is left to chance; only the alternation after it is
    // fixed.
    EXPECT_TRUE(secondGroup[0] == b || secondGroup[0] == c);
    EXPECT_EQ(10, control.GetShotCount());
}

TEST_F(CameraControlTest, WithEveryGroupBlockedAndNonePickedAnyGroupMayCome)
{
    CameraControl control;
    for (int group = 1; group <= 3; ++group)
        Add(control, group);
    control.AddMutualBlock({1, 2, 3, 4});
    // Group 4 has no cameras: its choice gives no list, and the choice made again follows it.
    control.GetStartGroups().Add(3);
    // The start pick, then the fallback over all three groups (4 % 3), then the camera.
    ScriptedRandom random({0, 4, 0});
    const CameraInfoPtr info = control.NextCamera();
    ASSERT_NE(nullptr, info);
    // Index 1 from the fallback is group 2, since the infos number their groups from 1.
    EXPECT_EQ(2, info->group);
    EXPECT_EQ(3u, random.Used());
    // The start list is empty after its pick, even though that pick led to no camera.
    EXPECT_EQ(0, control.GetStartGroups().GetCount());
    const GroupSetPtr& groups = control.GetMovingGroups();
    EXPECT_EQ(0, groups->GetUseCount(0));
    // Only the group that gave the camera counts as used; the failed first choice leaves no mark
    // that would distort the least-used order.
    EXPECT_EQ(1, groups->GetUseCount(1));
    EXPECT_EQ(0, groups->GetUseCount(2));
}

TEST_F(CameraControlTest, StaticAndMovingGroupsTakeTurns)
{
    CameraControl control;
    Camera* still = Add(control, 1, CameraInfo::kStatic)->camera;
    Camera* moving = Add(control, 1)->camera;
    // Both cameras belong to group 1, but the static one goes into a set of its own, so each set
    // has one group.
    EXPECT_EQ(1, control.GetStaticGroups()->GetCount());
    EXPECT_EQ(1, control.GetMovingGroups()->GetCount());
    for (int shot = 0; shot < 4; ++shot)
        EXPECT_EQ(shot % 2 == 0 ? moving : still, NextShot(control)) << "shot " << shot;
}

TEST_F(CameraControlTest, TheInitialGroupIsTheNextChoiceWhenItIsAMovingGroup)
{
    // With three groups, 1 and 3 each become a start choice, while 0, 4 and -2 name no group and
    // are dropped. The cameras are added before the tuning is registered, so that the value can be
    // checked against existing groups.
    const struct
    {
        float initial;
        int startGroups;
    } cases[] = {{3, 1}, {1, 1}, {0, 0}, {4, 0}, {-2, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.initial);
        CameraControl control;
        for (int group = 1; group <= 3; ++group)
            Add(control, group);
        TuningControl tuning;
        tuning.GetValueRef("CameraSelector.InitialCameraGroup") = c.initial;
        control.RegisterTuning(tuning);
        // Registering applies the value at once; no link has to be called first.
        ASSERT_EQ(c.startGroups, control.GetStartGroups().GetCount());
        if (c.startGroups)
        {
            EXPECT_EQ(static_cast<int>(c.initial), control.NextCamera()->group);
        }
    }
}

TEST_F(CameraControlTest, ReversiveShotsAlternateWithinTheRunBounds)
{
    struct Case
    {
        // Min and max forwards, min and max backwards.
        float bounds[4];
        // One reversive camera of group 1 is added per entry, and the entry is the direction it
        // prefers.
        std::vector<bool> flags;
        const char* directions;
    };
    // The bounds overrule the plain change of direction. In FBBFBB the backward minimum of 2 makes
    // the third shot repeat B, and the maximum of 2 then forces F. With a forward minimum of 2,
    // each forward run in FFBFFB lasts two shots.
    const Case cases[] = {
        // The first shot runs forwards whatever the camera prefers.
        {{0, 3, 0, 2}, {false}, "FFBFBF"},      {{0, 3, 2, 2}, {true}, "FBBFBB"},
        {{2, 3, 0, 2}, {true}, "FFBFFB"},       {{0, 3, 0, 1}, {true, true}, "FFBFFB"},
        {{0, 1, 0, 2}, {true, true}, "FBBFBB"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.directions);
        ScriptedRandom random({});
        CameraControl control;
        for (bool forward : c.flags)
            Add(control, 1, CameraInfo::kReversive, 1, forward);
        TuningControl tuning;
        const char* names[] = {"MinConsecutiveForwards", "MaxConsecutiveForwards",
                               "MinConsecutiveBackwards", "MaxConsecutiveBackwards"};
        // The names stand in the order of the bounds, so one index joins both arrays.
        for (int i = 0; i < 4; ++i)
            tuning.GetValueRef(std::string("CameraSelector.") + names[i]) = c.bounds[i];
        control.RegisterTuning(tuning);
        std::string directions;
        for (int shot = 0; shot < 6; ++shot)
        {
            Camera* camera = NextShot(control);
            ASSERT_NE(nullptr, camera);
            directions += RunsForwards(camera) ? 'F' : 'B';
            // Backwards from just before the start, which wraps to the path's end.
            EXPECT_NEAR(RunsForwards(camera) ? 0.0 : -0.0001, camera->timer.GetTime(), 1e-6);
            // A one-second path in a one-second shot runs at rate 1, and the direction shows only
            // in the sign.
            EXPECT_FLOAT_EQ(1, std::fabs(camera->timer.GetSpeed()));
        }
        EXPECT_EQ(c.directions, directions);
    }
}

TEST_F(CameraControlTest, ACutFreezesTheCameraLeftBehindAndLoopsTheNewOne)
{
    CameraControl control;
    Add(control, 1, CameraInfo::kOrdinary, 2);
    Add(control, 2, CameraInfo::kOrdinary, 2);
    Camera* first = NextShot(control);
    Camera* second = NextShot(control);
    ASSERT_NE(first, second);
    // The camera left behind is not stopped but slowed to a crawl, and it still counts as started.
    EXPECT_FLOAT_EQ(0.0001f, first->timer.GetSpeed());
    EXPECT_TRUE(first->started);
    // The new camera spreads its one-second path over a two-second shot, hence half speed, and it
    // begins at time 0 with endless loops.
    EXPECT_FLOAT_EQ(0.5f, second->timer.GetSpeed());
    EXPECT_EQ(-1, second->loops);
    EXPECT_DOUBLE_EQ(0, second->timer.GetTime());
}

TEST_F(CameraControlTest, ACycledCameraStartsAtARandomPointAndRunsOnFromThere)
{
    CameraControl control;
    Camera* cycled = Add(control, 1, CameraInfo::kCycled)->camera;
    Add(control, 2);
    // The group, the camera, then the place on the path: about half way.
    ScriptedRandom random({0, 0, 16383});
    ASSERT_EQ(cycled, NextShot(control));
    EXPECT_NEAR(0.5, cycled->timer.GetTime(), 1e-3);
    EXPECT_EQ(-1, cycled->loops);
    NextShot(control);
    // During the other group's shot of about a second the crawl moves this timer by only about
    // 0.0001, well inside the tolerance used below.
    const double frozenAt = cycled->timer.GetTime();
    ASSERT_EQ(cycled, NextShot(control));
    // Not started again: it goes on from where the cut left it, at its own speed.
    EXPECT_NEAR(frozenAt, cycled->timer.GetTime(), 1e-3);
    // From 0.5, at speed 1, a shot of at least one second takes the timer past 1.5. The time is
    // not wrapped at the path's end, and a fresh start would have put it back within the first
    // second.
    EXPECT_GT(frozenAt, 1.5);
    EXPECT_FLOAT_EQ(1, cycled->timer.GetSpeed());
}

TEST_F(CameraControlTest, AShotWithoutLengthEndsOnTheNextFrame)
{
    CameraControl control;
    Add(control, 1, CameraInfo::kOrdinary, 0);
    ASSERT_NE(nullptr, control.Update());
    EXPECT_EQ(1, control.GetShotCount());
    // The clock is not set forward between the two updates: no elapsed time at all is enough to
    // end a shot of length 0.
    control.Update();
    EXPECT_EQ(2, control.GetShotCount());
}

TEST_F(CameraControlTest, FadeFallsToBlackAtEachCut)
{
    struct Case
    {
        // The black time is the length of each of the two fades, and t counts from the start of
        // the shot.
        float duration, blackTime, t, fade;
    };
    // The fade follows a cosine, (1 - cos(pi * x / black)) / 2, where x is the time from the
    // nearer cut. With black 2, x = 1 gives 0.5 and x = 0.5 gives 0.146. A black time of 0, or one
    // as tiny as 1e-8, means no fade, so even the first instant is at 1.
    const Case cases[] = {
        {10, 2, 0, 0},
        {10, 2, 1, 0.5f},
        {10, 2, 2, 1},
        {10, 2, 5, 1},
        {10, 2, 9, 0.5f},
        {10, 2, 10, 0},
        // Shorter than two fades: the fade-in holds to B, then the fade-out takes over at once.
        {3, 2, 1.5f, 0.85355339f},
        {3, 2, 2.5f, 0.14644661f},
        {10, 0, 0, 1},
        {10, 0, 10, 1},
        {10, 1e-8f, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.duration << " s, black " << c.blackTime << " s, at " << c.t << " s");
        const double start = m_Now;
        SetClock(start);
        CameraControl control;
        Add(control, 1, CameraInfo::kOrdinary, c.duration);
        control.SetBlackTime(c.blackTime);
        control.Update();
        // No update follows this step. With t equal to the duration an update could cut, and the
        // fade would then belong to the next shot.
        SetClock(start + c.t);
        EXPECT_NEAR(c.fade, control.GetFade(), 1e-5);
        // The largest t is 10, so a start 20 seconds later keeps the clock moving forwards from
        // case to case.
        m_Now = start + 20;
    }
}

TEST_F(CameraControlTest, ASpeedFactorChangeKeepsTheShotsFraction)
{
    struct Case
    {
        float factor, duration, timer, speed;
    };
    // Each case changes the factor halfway through a ten-second shot. Factor 0.5 stretches it to
    // 20 seconds, moves the shot timer from 5 to 10, still one half, and halves the camera's speed
    // from 0.1 to 0.05.
    const Case cases[] = {
        {0.5f, 20, 10, 0.05f},
        {2, 5, 2.5f, 0.2f},
        // No factor at all: the camera practically stands.
        {0, 10 / CameraControl::kSmallest, 5 / CameraControl::kSmallest,
         0.1f * CameraControl::kSmallest},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.factor);
        SetClock(0);
        CameraControl control;
        Camera* camera = Add(control, 1, CameraInfo::kOrdinary, 10)->camera;
        control.Update();
        SetClock(5);
        control.ApplySpeedFactor(c.factor);
        // A factor of 0 is replaced by the smallest one, which keeps the duration, a division by
        // the factor, finite.
        EXPECT_FLOAT_EQ(c.factor > 0 ? c.factor : CameraControl::kSmallest,
                        control.GetSpeedFactor());
        EXPECT_FLOAT_EQ(c.duration, control.GetShotDuration());
        EXPECT_FLOAT_EQ(c.timer, static_cast<float>(control.GetShotTimer().GetTime()));
        EXPECT_FLOAT_EQ(c.speed, camera->timer.GetSpeed());
    }
}

TEST_F(CameraControlTest, ARetimedShotKeepsItsDirection)
{
    CameraControl control;
    Camera* camera = Add(control, 1, CameraInfo::kReversive, 10)->camera;
    TuningControl tuning;
    // No forward run allowed: even the first shot runs backwards.
    tuning.GetValueRef("CameraSelector.MaxConsecutiveForwards") = 0;
    control.RegisterTuning(tuning);
    control.Update();
    ASSERT_FALSE(RunsForwards(camera));
    control.ApplySpeedFactor(2);
    // Ten seconds give rate 0.1 and factor 2 doubles it. The minus sign must survive, so the new
    // speed has to be made from both the rate and the direction of the running shot.
    EXPECT_FLOAT_EQ(-0.2f, camera->timer.GetSpeed());
}

TEST_F(CameraControlTest, WithoutCamerasThereIsNoneAndNoFade)
{
    FrostHamletCameraControl control;
    control.SetBlackTime(2);
    EXPECT_EQ(nullptr, control.Update());
    SetClock(0.5);
    EXPECT_EQ(nullptr, control.Update());
    // A shot 0.5 seconds old would be at about 0.15 with this black time; without a shot the fade
    // stays at 1.
    EXPECT_FLOAT_EQ(1, control.GetFade());
}

TEST_F(CameraControlTest, TheNextShotIsChosenOneShotAhead)
{
    srand(9);
    FrostHamletCameraControl control;
    for (int group = 1; group <= 3; ++group)
        Add(control, group);
    // A second camera in group 3 means that the announcement must fix the camera and not merely
    // the group.
    Add(control, 3);
    CameraInfoPtr announced;
    for (int shot = 0; shot < 8; ++shot)
    {
        Camera* camera = NextShot(control);
        ASSERT_NE(nullptr, control.GetNext());
        if (announced)
        {
            EXPECT_EQ(announced->camera, camera) << "shot " << shot;
        }
        EXPECT_NE(control.GetCurrent()->group, control.GetNext()->group) << "shot " << shot;
        // The choice is kept over the cut: the camera announced now has to be the one the next
        // turn shows.
        announced = control.GetNext();
    }
}

TEST_F(CameraControlTest, CutsFadeOnlyIntoAndOutOfFadeGroups)
{
    FrostHamletCameraControl control;
    Add(control, 1, CameraInfo::kOrdinary, 10);
    Add(control, 2, CameraInfo::kOrdinary, 10);
    control.GetFadeGroups() = {1};
    control.SetBlackTime(2);
    for (int shot = 0; shot < 4; ++shot)
    {
        NextShot(control);
        const double start = m_Now;
        const bool fadesIn = control.GetCurrent()->group == 1;
        const bool fadesOut = control.GetNext()->group == 1;
        // Two groups take turns, so exactly one of the current and the next shot is in fade group
        // 1. Each shot therefore fades at one end only, and the end changes from shot to shot.
        ASSERT_NE(fadesIn, fadesOut);
        SetClock(start + 1);
        EXPECT_NEAR(fadesIn ? 0.5f : 1.0f, control.GetFade(), 1e-5) << "shot " << shot;
        SetClock(start + 5);
        EXPECT_FLOAT_EQ(1, control.GetFade());
        SetClock(start + 9);
        EXPECT_NEAR(fadesOut ? 0.5f : 1.0f, control.GetFade(), 1e-5) << "shot " << shot;
        // Brings the fixture's time up to the clock set by hand, so that the next cut is counted
        // from there.
        m_Now = start + 9;
    }
}

TEST_F(CameraControlTest, TheSequentialRunGoesThroughAllCamerasInOrder)
{
    FrostHamletCameraControl control;
    Camera* a = Add(control, 2)->camera;
    Camera* b = Add(control, 1)->camera;
    // The order is that of registration and not of group numbers: the camera of group 2 was added
    // first and leads.
    Camera* order[] = {a, b, a};
    for (int shot = 0; shot < 3; ++shot)
    {
        // A quarter of a second past the end of the running shot makes each later update cut.
        m_Now += control.GetShotDuration() + 0.25;
        SetClock(m_Now);
        EXPECT_EQ(order[shot], control.UpdateSequential()) << "shot " << shot;
        // The run wraps round, so after a, b, a the next is b again, which is index 1 of the
        // array.
        EXPECT_EQ(order[shot + 1 < 3 ? shot + 1 : 1], control.GetNext()->camera);
        // The sequential run plays a path once per shot, unlike the endless loops set by the
        // ordinary update.
        EXPECT_EQ(1, control.GetCurrent()->camera->loops);
    }
    EXPECT_EQ(b, control.GetPrevious()->camera);
}
} // namespace
