// The fog controller: the forward angle, the key arcs round the horizon, the blend above and
// below it, the view's yaw and pitch, and the tuning that sets the keys.
#include "city/FogController.h"

#include "Scene/Camera.h"
#include "Utils/TuningControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
const float kPi = 3.14159265f;
// Radians in one degree. Update and the keys' angles use radians, while the tuning values and
// SetStartAngle use degrees.
const float kDegree = kPi / 180;

TEST(ForwardAngleTest, TravelsInThePositiveDirection)
{
    // The result lies from 0 up to a full turn and is never negative: from 90 degrees back to 0 is
    // 270, not -90. Inputs may lie outside one turn: 5 * pi counts as pi, and from there to pi / 2
    // is 3 * pi / 2.
    const struct
    {
        float a, b, expected;
    } cases[] = {
        {0, kPi / 2, kPi / 2},
        {kPi / 2, 0, 3 * kPi / 2},
        {-kPi / 4, kPi / 4, kPi / 2},
        {5 * kPi, kPi / 2, 3 * kPi / 2},
        {1, 1, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a << " to " << c.b);
        EXPECT_NEAR(c.expected, ForwardAngle(c.a, c.b), 1e-5f);
    }
}

// Key i has red i / 10, green 1 - i / 10, blue 0.5 and density i; the ranges above and below
// the horizon have colours of their own.
class FogControllerTest : public ::testing::Test
{
protected:
    // Writes the whole tuning branch first and registers the controller last, so that
    // RegisterTuning finds these values instead of creating zeros. It may be called again within a
    // test to change the start angle.
    void Register(float startAngle)
    {
        tuning.GetValueRef("Fog.Controller.StartAngle") = startAngle;
        for (int i = 0; i < 8; ++i)
        {
            // Keys are named by their degrees before the start angle is added: i = 7 gives
            // "Fog.Controller.Points.315.".
            const std::string key = "Fog.Controller.Points." + std::to_string(45 * i) + ".";
            tuning.GetValueRef(key + "R") = i / 10.0f;
            tuning.GetValueRef(key + "G") = 1 - i / 10.0f;
            tuning.GetValueRef(key + "B") = 0.5f;
            tuning.GetValueRef(key + "Density") = static_cast<float>(i);
        }
        const struct
        {
            const char* range;
            // The upper range is 20 degrees wide, so it has a blend to test. The lower one has no
            // width, which makes it a step at 20 degrees.
            float minAngle, maxAngle, color, density;
        } ranges[] = {{"HorizHiAngle", 10, 30, 1, 20}, {"HorizLowAngle", 20, 20, 0.25f, 30}};
        for (const auto& r : ranges)
        {
            const std::string branch = std::string("Fog.Controller.") + r.range + ".";
            tuning.GetValueRef(branch + "MinAngle") = r.minAngle;
            tuning.GetValueRef(branch + "MaxAngle") = r.maxAngle;
            for (const char* c : {"Color.R", "Color.G", "Color.B"})
                tuning.GetValueRef(branch + c) = r.color;
            tuning.GetValueRef(branch + "Density") = r.density;
        }
        fog.RegisterTuning(tuning, "Fog.Controller");
    }

    // The key values at t of the way from key `from` to key `to`.
    void ExpectBetweenKeys(int from, int to, float t)
    {
        // For keys 7 to 0 at t = 35 / 45, red is 0.7 * 10 / 45, about 0.156, and density is 7 * 10
        // / 45, about 1.56. Green mirrors red; blue and alpha are the same at each key.
        EXPECT_NEAR((1 - t) * from / 10.0f + t * to / 10.0f, fog.resultColor[0], 1e-5f);
        EXPECT_NEAR(1 - ((1 - t) * from / 10.0f + t * to / 10.0f), fog.resultColor[1], 1e-5f);
        EXPECT_NEAR(0.5f, fog.resultColor[2], 1e-6f);
        EXPECT_NEAR(1, fog.resultColor[3], 1e-6f);
        EXPECT_NEAR((1 - t) * from + t * to, fog.resultDensity, 1e-4f);
    }

    TuningControl tuning;
    FogController fog;
};

TEST_F(FogControllerTest, AYawOnAKeyGivesThatKey)
{
    Register(0);
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        fog.Update(i * 45 * kDegree, 0);
        ExpectBetweenKeys(i, i, 0);
    }
}

TEST_F(FogControllerTest, KeysInterpolateAlongTheirArc)
{
    // Key i stands at the start angle plus 45 * i degrees, wrapped to one turn. Yaw 350 with start
    // 0 is 35 degrees past key 7 at 315, on the arc that closes the circle to key 0. With start
    // -90, key 2 stands at 0, so yaw 0 gives that key unmixed.
    const struct
    {
        float startAngle, yawDegrees;
        int from, to;
        float t;
    } cases[] = {
        {0, 22.5f, 0, 1, 0.5f},
        {0, 350, 7, 0, 35 / 45.0f},
        // Key 0 at 30 degrees and key 7 at 345: 10 degrees lies on the arc from 7 back to 0.
        {30, 10, 7, 0, 25 / 45.0f},
        {30, 60, 0, 1, 30 / 45.0f},
        {-90, 0, 2, 3, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "start " << c.startAngle << ", yaw " << c.yawDegrees);
        // The tuning and the controller are shared by the cases, so registering again must replace
        // the earlier start angle.
        Register(c.startAngle);
        fog.Update(c.yawDegrees * kDegree, 0);
        ExpectBetweenKeys(c.from, c.to, c.t);
    }
}

TEST_F(FogControllerTest, StartAngleWrapsEveryKey)
{
    Register(30);
    EXPECT_NEAR(30 * kDegree, fog.keys[0].angle, 1e-5f);
    EXPECT_NEAR(345 * kDegree, fog.keys[7].angle, 1e-5f);
    fog.SetStartAngle(-45);
    EXPECT_NEAR(315 * kDegree, fog.keys[0].angle, 1e-5f);
    // Key 1 is at -45 + 45 = 0 degrees and must come out near 0; a full turn would fail here.
    EXPECT_NEAR(0, fog.keys[1].angle, 1e-5f);
}

TEST_F(FogControllerTest, PitchBlendsTowardsTheRangeBeyondTheHorizon)
{
    Register(0);
    // Negative pitch looks up. At -20 the upper range from 10 to 30 gives v = (20 - 10) / (30 -
    // 10) = 0.5. Yaw 0 supplies key 0 as the base, with red 0, green 1 and density 0, so red and
    // green both become 0.5 and density 10.
    const struct
    {
        const char* name;
        float pitchDegrees;
        float v, color, density;
    } cases[] = {
        {"level", 0, 0, 0, 0},
        {"up, short of the minimum", -10, 0, 0, 0},
        {"up, half way", -20, 0.5f, 1, 20},
        {"up, beyond the maximum", -60, 1, 1, 20},
        {"down, short of the minimum", 19.99f, 0, 0, 0},
        // Equal minimum and maximum: the whole target once the minimum is passed.
        {"down, just past the minimum", 20.01f, 1, 0.25f, 30},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        fog.Update(0, c.pitchDegrees * kDegree);
        EXPECT_NEAR((1 - c.v) * 0 + c.v * c.color, fog.resultColor[0], 1e-5f);
        EXPECT_NEAR((1 - c.v) * 1 + c.v * c.color, fog.resultColor[1], 1e-5f);
        EXPECT_NEAR((1 - c.v) * 0 + c.v * c.density, fog.resultDensity, 1e-4f);
        EXPECT_NEAR(1, fog.resultColor[3], 1e-6f);
    }
}

TEST_F(FogControllerTest, MissingParametersAreCreatedAsZero)
{
    // Register is not called first, so the tuning is empty. The controller must still get its
    // eight keys, and alpha stays 1 although the colours are 0.
    fog.RegisterTuning(tuning, "Fog.Controller");
    EXPECT_TRUE(tuning.Exists("Fog.Controller.Points.315.Density"));
    EXPECT_TRUE(tuning.Exists("Fog.Controller.HorizLowAngle.Color.B"));
    ASSERT_EQ(8u, fog.keys.size());
    fog.Update(1, 0);
    EXPECT_EQ(0, fog.resultColor[0]);
    EXPECT_EQ(1, fog.resultColor[3]);
}

TEST(FogViewAnglesTest, YawClockwiseFromXAndPitchNegativeUp)
{
    // Yaw grows from +x towards -y, so -y is 90 degrees and +y is 270. Straight up or down has no
    // heading and gives yaw 0. The heading 1e-23 squares to 1e-46, below the smallest float, so a
    // length taken from squares would be 0 and lose the direction.
    const struct
    {
        const char* name;
        float x, y, z;
        float yaw, pitch;
    } cases[] = {
        {"along +x", 1, 0, 0, 0, 0},
        {"along +y", 0, 1, 0, 3 * kPi / 2, 0},
        {"along -x", -1, 0, 0, kPi, 0},
        {"along -y", 0, -1, 0, kPi / 2, 0},
        {"up and along +x +y", 0.5f, 0.5f, 0.70710678f, 7 * kPi / 4, -kPi / 4},
        {"straight up", 0, 0, 1, 0, -kPi / 2},
        {"straight down", 0, 0, -1, 0, kPi / 2},
        // A rounded unit vector a little beyond 1 still looks straight up.
        {"up, rounded beyond 1", 0, 0, 1.0000001f, 0, -kPi / 2},
        // A heading too short to square still has its direction.
        {"up, a hair towards +y", 0, 1e-23f, 1, 3 * kPi / 2, -kPi / 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CSimpleCamera camera("Camera_01_01");
        // The third column of a view matrix is the viewing direction in world space, so these
        // three fields alone set where the camera looks.
        camera.storedView._13 = c.x;
        camera.storedView._23 = c.y;
        camera.storedView._33 = c.z;
        FogController fog;
        fog.camera = &camera;
        // -1 is not among the expected angles, so an output that was not written fails the checks.
        float yaw = -1, pitch = -1;
        fog.GetViewAngles(&yaw, &pitch);
        EXPECT_NEAR(c.yaw, yaw, 1e-5f);
        // The looser tolerance is for the steep ends: a z only 1e-7 short of 1 is already about
        // 4.5e-4 radians away from straight up.
        EXPECT_NEAR(c.pitch, pitch, 1e-3f);
        // Either output may be left out.
        fog.GetViewAngles(nullptr, &pitch);
        fog.GetViewAngles(&yaw, nullptr);
        EXPECT_NEAR(c.yaw, yaw, 1e-5f);
    }
}
} // namespace
