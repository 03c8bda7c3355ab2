// The look-around control: an axis's damped push beyond its limit and its eased return, the
// offsets the cursor gives in each mode, the turned copy of the followed camera and the tuning.
#include "city/InteractiveCameraControl.h"

#include "Scene/Camera.h"
#include "Scene/Scene.h"
#include "Utils/TuningControl.h"
#include "city/ScriptedCursor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// The tests drive the control with a scripted cursor and place the return timers by hand, so no
// result depends on real time or a real mouse. A cursor step becomes a velocity, the velocity
// moves an axis, and a move beyond the axis's limit starts an eased return. Apply then turns a
// copy of the followed camera by the two axes' values and makes that copy the scene's current
// camera. Angles are in radians, while the tuning holds degrees.
const float kPi = 3.14159265f;

// One push on one axis: where it starts, how far it is pushed, where it must end and whether Move
// reports a return. A negative limit means the axis is unlimited.
struct MoveCase
{
    const char* name;
    float limit, overshoot, offset, step;
    float expectedOffset;
    bool startsReturn;
};

TEST(InteractiveAxisTest, MoveDampsOnlyPushesBeyondTheLimit)
{
    // The damped numbers fit a factor of 1 - excess / overshoot, the excess being measured where
    // the full step would end. On the negative side, -0.15 - 0.05 ends at -0.2, which is 0.1
    // beyond the limit 0.1; half of the overshoot 0.2 is used up, so half the step is taken and
    // the offset is -0.175.
    const MoveCase cases[] = {
        {"no limit", -1, 0, 0.3f, 0.5f, 0.8f, false},
        {"within the limit", 1, 0.2f, 0.3f, 0.5f, 0.8f, false},
        {"limit 0, half way into the overshoot", 0, 0.2f, 0, 0.1f, 0.05f, true},
        {"a push to beyond the overshoot stops", 0, 0.2f, 0.15f, 0.1f, 0.15f, true},
        {"a step back in is not damped", 0.1f, 0.2f, 0.25f, -0.05f, 0.2f, true},
        {"the negative side", 0.1f, 0.2f, -0.15f, -0.05f, -0.175f, true},
        {"no overshoot zone holds the axis at once", 0, 0, 0, 0.1f, 0, true},
        {"a step within the threshold starts nothing", 0, 0.2f, 0.1f, 0.00005f, 0.10002499f, false},
    };
    for (const MoveCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        InteractiveAxis axis;
        axis.limit = c.limit;
        axis.overshoot = c.overshoot;
        axis.offset = c.offset;
        axis.returnSpeed = 0.5f;
        // The timer starts at 2 so that both outcomes show: a started return puts it back to 0,
        // and a push that starts none leaves it at 2.
        axis.returnTimer.SetTime(2);
        EXPECT_EQ(c.startsReturn, axis.Move(c.step));
        EXPECT_NEAR(c.expectedOffset, axis.offset, 1e-6f);
        if (c.startsReturn)
        {
            // From where the push ended, over the way back at the return speed.
            EXPECT_EQ(axis.offset, axis.returnFrom);
            EXPECT_NEAR(0, axis.returnTimer.GetTime(), 1e-6);
            // On the negative side this is (0.175 - 0.1) / 0.5 = 0.15, so the timer has to run at
            // about 6.67 to go from 0 to 1 in that time.
            const float duration = (std::fabs(axis.offset) - c.limit) / 0.5f;
            // An axis held exactly at its limit has no way back, and dividing by its duration of 0
            // would give no usable speed to compare.
            if (duration > 0)
            {
                EXPECT_NEAR(1 / duration, axis.returnTimer.GetSpeed(), 1e-3f / duration);
            }
        }
        else
        {
            EXPECT_NEAR(2, axis.returnTimer.GetTime(), 1e-6);
        }
    }
}

TEST(InteractiveAxisTest, GetValueEasesBackToTheLimit)
{
    // The weight is half a cosine wave: at u = 0.25 it is about 0.146, so 0.3 falls by 0.2 * 0.146
    // to about 0.271. Beyond u = 1 the value stays at the limit, and a negative start returns to
    // the negative limit.
    const struct
    {
        float limit, from, u, expected;
    } cases[] = {
        {0.1f, 0.3f, 0, 0.3f},
        {0.1f, 0.3f, 0.25f, 0.3f - 0.2f * (0.5f - 0.5f * std::cos(kPi / 4))},
        {0.1f, 0.3f, 0.5f, 0.2f},
        {0.1f, 0.3f, 1, 0.1f},
        {0.1f, 0.3f, 7, 0.1f},
        {0.1f, -0.3f, 0.5f, -0.2f},
        // The shipped wallpaper limit: straight ahead once the ease is over.
        {0, 0.05f, 1, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " at " << c.u);
        InteractiveAxis axis;
        axis.limit = c.limit;
        axis.offset = c.from;
        // StartReturn takes the current offset as the start of the ease, so the offset is set
        // first. The time is set after it, since starting a return also restarts the timer.
        axis.StartReturn(1);
        axis.returnTimer.SetTime(c.u);
        EXPECT_NEAR(c.expected, axis.GetValue(), 1e-6f);
    }
}

TEST(InteractiveAxisTest, AnUnlimitedOrFreeAxisKeepsItsOffset)
{
    // A limit of -1 means none, and 0.4 lies within 0.5, so neither axis has anywhere to return
    // to.
    for (float limit : {-1.0f, 0.5f})
    {
        InteractiveAxis axis;
        axis.limit = limit;
        axis.offset = 0.4f;
        // A start of 0 with the timer half way would give a value other than 0.4 if the ease were
        // wrongly used.
        axis.returnFrom = 0;
        axis.returnTimer.SetTime(0.5f);
        EXPECT_EQ(0.4f, axis.GetValue());
    }
}

TEST(InteractiveAxisTest, LimitZeroSwingsNoFurtherThanTheOvershoot)
{
    InteractiveAxis axis;
    axis.limit = 0;
    axis.overshoot = 0.2f;
    // The steps add up to 5, but each is damped more than the last. They die out near 0.19, where
    // a full step of 0.01 would just reach the overshoot 0.2, hence the bounds below.
    for (int i = 0; i < 500; ++i)
        axis.Move(0.01f);
    EXPECT_GT(axis.offset, 0.18f);
    EXPECT_LE(axis.offset, 0.2f);
    axis.returnTimer.SetTime(1);
    EXPECT_EQ(0, axis.GetValue());
}

class InteractiveCameraControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto scripted = std::make_unique<ScriptedCursor>();
        // The control takes ownership of the cursor. The plain pointer is kept to script positions
        // and read the recorded moves, and is valid as long as the control keeps that cursor.
        cursor = scripted.get();
        control.SetCursorInput(std::move(scripted));
        control.enabled = true;
        // This is also the point to which the screensaver mode recentres the cursor, so the steps
        // in the tests are measured from (200, 150).
        control.lastPosition = {200, 150};
    }

    InteractiveCameraControl control;
    ScriptedCursor* cursor = nullptr;
};

TEST_F(InteractiveCameraControlTest, OutsideTheWindowNothingMoves)
{
    for (bool wallpaper : {false, true})
    {
        SCOPED_TRACE(wallpaper ? "wallpaper" : "screensaver");
        control.wallpaperMode = wallpaper;
        // Both modes share one control, so the position and the recorded moves are put back before
        // each round; otherwise the first mode's results would leak into the second.
        control.lastPosition = {200, 150};
        cursor->cursor = {50, 150};
        cursor->moves.clear();
        control.UpdateFromCursor();
        EXPECT_EQ(0, control.horizontalVelocity);
        EXPECT_EQ(0, control.horizontal.offset);
        EXPECT_EQ(0, control.vertical.offset);
        // The wallpaper's last position follows the cursor, so coming back in does not jump.
        const POINT expected = wallpaper ? POINT{50, 150} : POINT{200, 150};
        EXPECT_EQ(expected.x, control.lastPosition.x);
        EXPECT_EQ(expected.y, control.lastPosition.y);
        // The screensaver still pulls the cursor back from outside the window, which is its one
        // move; the wallpaper mode leaves it where it is.
        EXPECT_EQ(wallpaper ? 0u : 1u, cursor->moves.size());
    }
}

TEST_F(InteractiveCameraControlTest, ScreensaverRecentresTheCursorEveryFrame)
{
    // The step from (200, 150) is 10 to the right and 5 up, and screen y grows downwards. Yaw
    // therefore gets -10 and pitch +5, each times the mouse speed and the move factor.
    cursor->cursor = {210, 145};
    control.UpdateFromCursor();
    const float s = control.screensaverMouseSpeed, k = control.screensaverMoveFactor;
    // Moving right turns towards the right axis, moving up turns up.
    EXPECT_NEAR(-s * 10 * k, control.horizontal.offset, 1e-7f);
    EXPECT_NEAR(s * 5 * k, control.vertical.offset, 1e-7f);
    ASSERT_EQ(1u, cursor->moves.size());
    EXPECT_EQ(200, cursor->moves[0].x);
    EXPECT_EQ(150, cursor->moves[0].y);

    // A resting cursor lets the velocity go with the return factor (1 by default).
    const float yaw = control.horizontal.offset;
    // The first update put the cursor back in the centre, so this one sees no step. The velocity
    // falls to 0 at once and the yaw stays where it was.
    control.UpdateFromCursor();
    EXPECT_EQ(2u, cursor->moves.size());
    EXPECT_EQ(0, control.horizontalVelocity);
    EXPECT_EQ(yaw, control.horizontal.offset);
}

TEST_F(InteractiveCameraControlTest, WallpaperFollowsTheCursorWithoutMovingIt)
{
    control.wallpaperMode = true;
    // The window's edges belong to it.
    cursor->cursor = {301, 201};
    control.UpdateFromCursor();
    const float s = control.wallpaperMouseSpeed, k = control.wallpaperMoveFactor;
    EXPECT_NEAR(-s * 101 * k, control.horizontal.offset, 1e-7f);
    EXPECT_NEAR(-s * 51 * k, control.vertical.offset, 1e-7f);
    EXPECT_EQ(301, control.lastPosition.x);
    EXPECT_EQ(201, control.lastPosition.y);
    EXPECT_TRUE(cursor->moves.empty());
}

TEST_F(InteractiveCameraControlTest, DisabledIgnoresTheCursor)
{
    control.enabled = false;
    // The position is inside the window and away from the last one, so the disabled flag alone
    // keeps the offsets at 0.
    cursor->cursor = {250, 180};
    control.UpdateFromCursor();
    EXPECT_EQ(0, control.horizontal.offset);
    EXPECT_EQ(200, control.lastPosition.x);
    EXPECT_TRUE(cursor->moves.empty());
}

TEST_F(InteractiveCameraControlTest, BothAxesEaseBackTogetherOverTheLongerReturn)
{
    // With a limit of 0, any push past the threshold starts a return, so one update is enough to
    // set both axes going.
    for (InteractiveAxis* axis : {&control.horizontal, &control.vertical})
    {
        axis->limit = 0;
        axis->overshoot = 1;
    }
    control.horizontal.returnSpeed = 1;
    control.vertical.returnSpeed = 0.001f;
    control.screensaverMoveFactor = 1;
    // The step is -50 on both axes, and equal limits and overshoots give equal offsets. Alone, the
    // horizontal axis would return a thousand times faster than the vertical one; both timers must
    // take the slower pace.
    cursor->cursor = {150, 100};
    control.UpdateFromCursor();
    const float longer = std::fabs(control.vertical.offset) / 0.001f;
    EXPECT_NEAR(1 / longer, control.horizontal.returnTimer.GetSpeed(), 1e-3f / longer);
    EXPECT_NEAR(1 / longer, control.vertical.returnTimer.GetSpeed(), 1e-3f / longer);
}

TEST_F(InteractiveCameraControlTest, ResetEndsEveryEase)
{
    control.horizontal.offset = 0.5f;
    control.vertical.offset = -0.5f;
    control.horizontal.StartReturn(1);
    control.horizontalVelocity = 0.1f;
    control.verticalVelocity = 0.1f;
    control.Reset();
    EXPECT_EQ(0, control.horizontal.offset);
    EXPECT_EQ(0, control.vertical.offset);
    // A time beyond 1 means the ease is over. The vertical axis is checked too although no return
    // was started on it.
    EXPECT_GT(control.horizontal.returnTimer.GetTime(), 1);
    EXPECT_GT(control.vertical.returnTimer.GetTime(), 1);
    EXPECT_EQ(0, control.horizontalVelocity);
    EXPECT_EQ(0, control.verticalVelocity);
}

// Looking along +x with z up; the view looks along the world matrix's -z row.
D3DXMATRIX LookingAlongX(float x, float y, float z)
{
    // The rows are right (-y), up (z), backwards (-x) and position, in the row-vector layout of
    // D3DX. The third row is -x because the camera looks the opposite way.
    D3DXMATRIX w;
    D3DXMatrixIdentity(&w);
    w._11 = 0, w._12 = -1, w._13 = 0;
    w._21 = 0, w._22 = 0, w._23 = 1;
    w._31 = -1, w._32 = 0, w._33 = 0;
    w._41 = x, w._42 = y, w._43 = z;
    return w;
}

D3DXVECTOR3 Forward(const Camera& camera)
{
    return D3DXVECTOR3(-camera.world._31, -camera.world._32, -camera.world._33);
}

TEST_F(InteractiveCameraControlTest, ApplyTurnsACopyAboutTheCameraPosition)
{
    Scene scene(nullptr);
    Camera followed("Camera_01_01");
    followed.world = LookingAlongX(10, 20, 5);
    followed.fov = 0.9f;
    followed.aspect = 1.5f;
    followed.nearPlane = 0.5f;
    followed.farPlane = 850;
    scene.SetCurrentCamera(&followed);
    // Disabled, so that Apply leaves the cursor alone and uses exactly the offsets stored in the
    // loop.
    control.enabled = false;
    control.followedCamera = &followed;
    const float pitch = 0.3f;
    const struct
    {
        const char* name;
        float yaw, pitch;
        D3DXVECTOR3 forward;
    } cases[] = {
        {"straight on", 0, 0, {1, 0, 0}},
        {"a yaw turns about world z", kPi / 2, 0, {0, 1, 0}},
        {"a pitch turns up about the right axis", 0, pitch, {std::cos(pitch), 0, std::sin(pitch)}},
        // The pitch first: a yaw after it keeps the view tilted.
        {"pitch, then yaw", kPi / 2, pitch, {0, std::cos(pitch), std::sin(pitch)}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        control.horizontal.offset = c.yaw;
        control.vertical.offset = c.pitch;
        control.Apply(&scene);
        Camera* internal = scene.GetCurrentCamera();
        ASSERT_EQ(control.internalCamera, internal);
        EXPECT_EQ("347c70a7-f3f8-4619-b4a1-0a73d1be4521", internal->name);
        const D3DXVECTOR3 forward = Forward(*internal);
        EXPECT_NEAR(c.forward.x, forward.x, 1e-5f);
        EXPECT_NEAR(c.forward.y, forward.y, 1e-5f);
        EXPECT_NEAR(c.forward.z, forward.z, 1e-5f);
        // The turn has to be about the camera itself: a quarter turn about the world origin would
        // carry (10, 20) to (-20, 10).
        EXPECT_NEAR(10, internal->world._41, 1e-4f);
        EXPECT_NEAR(20, internal->world._42, 1e-4f);
        EXPECT_NEAR(5, internal->world._43, 1e-4f);
        EXPECT_EQ(0.9f, internal->fov);
        EXPECT_EQ(1.5f, internal->aspect);
        EXPECT_EQ(850, internal->farPlane);
        EXPECT_EQ(0.5f, internal->nearPlane);
        // The view follows the turned matrix.
        EXPECT_NEAR(forward.x, internal->view._13, 1e-5f);
        EXPECT_NEAR(forward.z, internal->view._33, 1e-5f);
        // Apply made its own copy the current camera, so the followed one is put back for the next
        // case to start from the same state.
        scene.SetCurrentCamera(&followed);
    }
}

TEST_F(InteractiveCameraControlTest, ApplyWithoutCameraOrSceneDoesNothing)
{
    Scene scene(nullptr);
    // The fixture sets no followed camera, so there is nothing to copy and the scene stays without
    // a current camera.
    control.Apply(&scene);
    EXPECT_EQ(nullptr, scene.GetCurrentCamera());
    Camera followed("Camera_01_01");
    control.followedCamera = &followed;
    cursor->cursor = {250, 150};
    // The control is enabled and the cursor has moved, yet no recentring is recorded: with no
    // scene, Apply leaves before it reads the cursor.
    control.Apply(nullptr);
    EXPECT_EQ(nullptr, control.internalCamera);
    EXPECT_TRUE(cursor->moves.empty());
}

TEST(InteractiveCameraTuningTest, LinksConvertDegreesAndCopyTheActiveMode)
{
    TuningControl tuning;
    // These four are stored before registration, which must keep them. The 1.5 and the threshold 0
    // lie outside the accepted ranges and show up limited further down.
    tuning.GetValueRef("InteractiveMode.Wallpaper.HorizontalLimit") = 0;
    tuning.GetValueRef("InteractiveMode.Wallpaper.HorizontalOvershoot") = 12;
    tuning.GetValueRef("InteractiveMode.Screensaver.FilterKMove") = 1.5f;
    tuning.GetValueRef("InteractiveMode.MoveThreshold") = 0;
    InteractiveCameraControl control;
    // The mode is chosen before registration, so the wallpaper values are the ones copied into the
    // active axes.
    control.wallpaperMode = true;
    control.RegisterTuning(tuning, "InteractiveMode");

    // Missing ones are created with their defaults.
    EXPECT_EQ(-1, *tuning.GetValue("InteractiveMode.Screensaver.HorizontalLimit", 99));
    EXPECT_EQ(75, *tuning.GetValue("InteractiveMode.Wallpaper.VerticalLimit", 99));
    EXPECT_EQ(30, *tuning.GetValue("InteractiveMode.Wallpaper.VerticalReturnSpeed", 99));
    EXPECT_FLOAT_EQ(0.3f, *tuning.GetValue("InteractiveMode.Wallpaper.FilterKReturn", 99));
    EXPECT_FLOAT_EQ(0.1f, *tuning.GetValue("InteractiveMode.Screensaver.MouseMoveSpeed", 99));
    EXPECT_FLOAT_EQ(0.05f, *tuning.GetValue("InteractiveMode.Wallpaper.MouseMoveSpeed", 99));

    EXPECT_EQ(0, control.horizontal.limit);
    EXPECT_NEAR(12 * 0.017453292f, control.horizontal.overshoot, 1e-7f);
    EXPECT_NEAR(75 * 0.017453292f, control.vertical.limit, 1e-6f);
    // "No limit" survives the conversion: -1 degree is about -0.017 radians, which is still
    // negative.
    EXPECT_NEAR(-0.017453292f, control.screensaverHorizontal.limit, 1e-7f);
    // The stored factor of 1.5 is held to 1, so a frame cannot move further than the cursor's own
    // step.
    EXPECT_EQ(1, control.screensaverMoveFactor);
    EXPECT_NEAR(0.05f * 0.017453292f, control.wallpaperMouseSpeed, 1e-9f);
    // A threshold of 0 is raised to the float epsilon, so a resting axis with a step of 0 does not
    // count as pushed.
    EXPECT_EQ(1.1920929e-7f, control.horizontal.moveThreshold);
    EXPECT_EQ(1.1920929e-7f, control.vertical.moveThreshold);

    // An edit of the inactive mode leaves the axes alone; one of the active mode reaches them.
    tuning.GetValueRef("InteractiveMode.Screensaver.VerticalLimit") = 12;
    // Writing through GetValueRef tells nobody; CallLinks is what passes the new number on to the
    // control.
    tuning.CallLinks("InteractiveMode.Screensaver.VerticalLimit");
    EXPECT_NEAR(75 * 0.017453292f, control.vertical.limit, 1e-6f);
    tuning.GetValueRef("InteractiveMode.Wallpaper.VerticalLimit") = 0;
    tuning.CallLinks("InteractiveMode.Wallpaper.VerticalLimit");
    // The active mode's edit goes straight through to the axis, and 0 is kept as a real limit,
    // unlike the negative values that switch it off.
    EXPECT_EQ(0, control.vertical.limit);
}
} // namespace
