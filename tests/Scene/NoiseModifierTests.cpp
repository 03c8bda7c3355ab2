// Tests of the noise modifiers: the channels and their clocks, the seeds, the sway and the
// drift of an object, and the set-up of an object's noise motion with its tuning and seeds.
#include "Scene/NoiseModifier.h"
#include "Scene/Object.h"
#include "Utils/PerlinNoise.h"
#include "Utils/TuningControl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// The comparison is bitwise, with no tolerance, so even a rounding difference or a changed sign of
// zero counts as a change. That suits tests which ask whether a matrix was left untouched.
bool SameMatrix(const D3DXMATRIX& a, const D3DXMATRIX& b)
{
    return memcmp(&a, &b, sizeof(a)) == 0;
}

// The turn comes first and the move second, so with row vectors the position is exactly (4, 5, 6).
// The axes are tilted as well, so own-axis and world-axis motion give different results.
D3DXMATRIX Pose()
{
    D3DXMATRIX spin, move;
    D3DXMatrixRotationYawPitchRoll(&spin, 0.3f, 0.2f, 0.1f);
    D3DXMatrixTranslation(&move, 4, 5, 6);
    return spin * move;
}

class NoiseModifierTest : public ::testing::Test
{
protected:
    // Noise depends on the clock at its first evaluation, so each test begins with the global
    // timer at 0.
    void SetUp() override
    {
        g_TimeMode = 1;
        GetGlobalTimer()->SetTime(0);
    }
    static void SetClock(float seconds) { GetGlobalTimer()->SetTime(seconds); }

    // Writes through the value references without calling the links. The values must therefore be
    // in place before AttachNoiseMotion reads them.
    static void SetYachtTuning(TuningControl& tuning, const std::string& kind, float strength,
                               float frequency)
    {
        for (const char* axis : {"x", "y", "z"})
        {
            tuning.GetValueRef("Yacht.Noise." + kind + ".Strength." + axis) = strength;
            tuning.GetValueRef("Yacht.Noise." + kind + ".Frequency." + axis) = frequency;
        }
    }
};
} // namespace

TEST_F(NoiseModifierTest, EachChannelWalksItsOwnAxisOfTheFieldAtItsOwnSpeed)
{
    CNoiseCoord noise;
    noise.SetStrengths(2, 3, 4);
    noise.SetFrequencies(0.5f, 1, 2);
    // Perlin noise is zero at whole-number lattice points, so fractional seeds keep the expected
    // values away from zero.
    noise.SetSeeds(10.25f, 20.5f, 30.75f);
    noise.Evaluate(); // takes the offsets at time 0
    SetClock(0.4f);

    // At 0.4 s the channels have travelled frequency times time: 0.5 * 0.4 = 0.2 for x, 0.4 for y
    // and 2 * 0.4 = 0.8 for z. The seed is added to that. The x channel uses the third noise
    // coordinate, y the second and z the first.
    const D3DXVECTOR3 v = noise.Evaluate();
    EXPECT_FLOAT_EQ(2 * PerlinNoise3(0, 0, 0.2f + 10.25f), v.x);
    EXPECT_FLOAT_EQ(3 * PerlinNoise3(0, 0.4f + 20.5f, 0), v.y);
    EXPECT_FLOAT_EQ(4 * PerlinNoise3(0.8f + 30.75f, 0, 0), v.z);
    // Without this check the three comparisons could pass with zeros on both sides.
    EXPECT_NE(0, v.x * v.y * v.z);
}

TEST_F(NoiseModifierTest, ChannelWithoutStrengthGivesNothingAndSeedsCountOnlyBeforeTheFirstValue)
{
    CNoiseCoord noise;
    noise.SetStrengths(0, 1, 0);
    noise.SetSeeds(0.3f, 0.3f, 0.3f);
    const D3DXVECTOR3 first = noise.Evaluate();
    EXPECT_EQ(0, first.x);
    EXPECT_EQ(0, first.z);
    EXPECT_NE(0, first.y);

    // The first Evaluate has already fixed the offsets and the clock has not moved, so a different
    // value here could only come from the new seeds.
    noise.SetSeeds(100.7f, 100.7f, 100.7f);
    EXPECT_EQ(first.y, noise.Evaluate().y);
    // An enabled channel set back to 0 gives 0.
    noise.SetStrengths(0, 0, 0);
    EXPECT_EQ(0, noise.Evaluate().y);
}

TEST_F(NoiseModifierTest, EqualSeedsAndSpeedsGiveEqualValuesFrameByFrame)
{
    CNoiseCoord a, b, other;
    for (CNoiseCoord* noise : {&a, &b, &other})
    {
        noise->SetStrengths(1, 1, 1);
        noise->SetFrequencies(0.3f, 0.3f, 0.3f);
        noise->SetSeeds(1234.5f, 1234.5f, 1234.5f);
    }
    // This replaces the seeds set in the loop, which still works because nothing has been
    // evaluated yet.
    other.SetSeeds(11234.5f, 11234.5f, 11234.5f);
    // Two different noise walks may coincide in a single frame, so one differing frame out of the
    // 30 is enough.
    bool differs = false;
    for (int frame = 1; frame <= 30; ++frame)
    {
        SetClock(frame * 0.1f);
        const D3DXVECTOR3 va = a.Evaluate(), vb = b.Evaluate(), vo = other.Evaluate();
        EXPECT_TRUE(va == vb) << "frame " << frame;
        differs = differs || !(va == vo);
    }
    EXPECT_TRUE(differs);
}

// The skip is judged on the angle, which is strength times noise. 1e-5 * 1e-3 = 1e-8 is below the
// float epsilon of about 1.2e-7, while 1 * 1e-3 is well above it.
TEST_F(NoiseModifierTest, RotationLeavesOutAnglesUpToTheFloatEpsilon)
{
    // Noise of about 1e-3 near the lattice point 3: strength 1e-5 makes an angle below the
    // epsilon, strength 1 a real one.
    const struct
    {
        float strength;
        bool turns;
    } cases[] = {{1e-5f, false}, {1, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.strength);
        CNoiseRotation rotation;
        rotation.SetStrengths(c.strength, c.strength, c.strength);
        rotation.SetSeeds(3.001f, 3.001f, 3.001f);
        Object object("Yacht");
        object.world = Pose();
        rotation.Apply(&object);
        // A skipped angle must leave the matrix bit for bit as it was, not merely multiply it by a
        // near-identity.
        EXPECT_EQ(c.turns, !SameMatrix(Pose(), object.world));
    }
}

// The rotation acts in the object's own axes about its origin (y, then x, then z); the
// translation after it moves the position in world axes.
TEST_F(NoiseModifierTest, SwayAboutTheOwnOriginThenDriftInWorldAxes)
{
    Object object("Dummy_Yacht01");
    CNoiseRotation rotation;
    CNoiseTranslation translation;
    // These plain channels get the same strengths and seeds as the modifiers, so they predict the
    // angles and offsets that the modifiers use.
    CNoiseCoord angles, offsets;
    for (CNoiseCoord* noise : {static_cast<CNoiseCoord*>(&rotation), &angles})
    {
        noise->SetStrengths(0.05f, 0.06f, 0.07f);
        noise->SetSeeds(1.3f, 2.6f, 3.9f);
    }
    for (CNoiseCoord* noise : {static_cast<CNoiseCoord*>(&translation), &offsets})
    {
        noise->SetStrengths(0.5f, 0.6f, 0.7f);
        noise->SetSeeds(4.3f, 5.6f, 6.9f);
    }
    // List order matters: the rotation works on the placed object before the translation shifts
    // it.
    object.modifiers = {&rotation, &translation};
    EXPECT_EQ("NoiseRotation", rotation.GetTypeName());
    EXPECT_EQ("NoiseTranslation", translation.GetTypeName());
    // UpdateTree keeps the world matrix of the object it is called on, so the pose set here is
    // what the modifiers start from.
    object.world = Pose();
    // Set so that the last check can show that an update with noise modifiers clears the flag.
    object.frozen = true;

    object.UpdateTree();

    // The clock is still 0, as it was during the update, so these values match the ones the
    // modifiers applied.
    const D3DXVECTOR3 a = angles.Evaluate(), t = offsets.Evaluate();
    D3DXMATRIX rx, ry, rz, move;
    D3DXMatrixRotationX(&rx, a.x);
    D3DXMatrixRotationY(&ry, a.y);
    D3DXMatrixRotationZ(&rz, a.z);
    D3DXMatrixTranslation(&move, t.x, t.y, t.z);
    // With row vectors the leftmost matrix acts first. The sway stands before the pose and so
    // turns about the object's own origin, and the drift stands after it and so runs along world
    // axes.
    const D3DXMATRIX expected = ry * rx * rz * Pose() * move;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], object.world[i], 1e-6f) << i;
    // Turning about its own origin does not move the object, so x changes from 4 by the drift
    // alone.
    EXPECT_NEAR(4 + t.x, object.world._41, 1e-6f);
    EXPECT_FALSE(object.frozen);
}

TEST_F(NoiseModifierTest, MotionSeedsEachObjectInItsOwnStretchAndComesBeforeLaterModifiers)
{
    // A fixed random seed makes the draws repeatable from run to run.
    srand(5);
    TuningControl tuning;
    Object first("Dummy_Yacht01"), second("Dummy_Yacht02");
    const NoiseMotion a = AttachNoiseMotion(&first, &tuning, "Yacht", 0);
    // The last argument is the base of the seeds. Draws reach at most 9000 above it, so bases 0
    // and 10000 give the separate ranges 0 to 9000 and 10000 to 19000.
    const NoiseMotion b = AttachNoiseMotion(&second, &tuning, "Yacht", 10000);

    const struct
    {
        const NoiseMotion& motion;
        float low;
    } yachts[] = {{a, 0}, {b, 10000}};
    for (const auto& y : yachts)
    {
        SCOPED_TRACE(y.low);
        for (const D3DXVECTOR3& seeds :
             {y.motion.rotation->GetSeeds(), y.motion.translation->GetSeeds()})
        {
            EXPECT_GE(seeds.x, y.low);
            EXPECT_LE(seeds.x, y.low + 9000);
            // One draw serves all three axes. The channels still differ because each walks along
            // its own noise coordinate.
            EXPECT_EQ(seeds.x, seeds.y);
            EXPECT_EQ(seeds.x, seeds.z);
        }
        // Drawn one for each modifier.
        EXPECT_NE(y.motion.rotation->GetSeeds().x, y.motion.translation->GetSeeds().x);
    }
    // The object lists bare pointers while the motion holds the modifiers in smart pointers, so
    // the returned motion has to be kept for as long as the object is updated.
    ASSERT_EQ(2u, first.modifiers.size());
    EXPECT_EQ(a.rotation.get(), first.modifiers[0]);
    EXPECT_EQ(a.translation.get(), first.modifiers[1]);
}

// Standing still has two forms here. With frequency 0 the object keeps a constant offset from its
// pose, and with no keys it stays exactly on the pose.
TEST_F(NoiseModifierTest, MotionFollowsItsTuningAndStandsStillAtFrequencyZeroOrWithoutKeys)
{
    const struct
    {
        const char* name;
        bool keys;
        float frequency;
        bool moves;
    } cases[] = {
        {"shipped strengths", true, 0.3f, true},
        {"frequency 0", true, 0, false},
        {"keys missing", false, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The previous case left the clock at 1 s.
        SetClock(0);
        TuningControl tuning;
        if (c.keys)
        {
            SetYachtTuning(tuning, "Rotation", 0.05f, c.frequency);
            SetYachtTuning(tuning, "Translation", 0.05f, c.frequency);
        }
        Object yacht("Dummy_Yacht01");
        const NoiseMotion motion = AttachNoiseMotion(&yacht, &tuning, "Yacht", 0);
        // This holds in the case without keys too, so attaching the motion creates the entries it
        // looks up.
        EXPECT_TRUE(tuning.Exists("Yacht.Noise.Translation.Frequency.z"));

        yacht.world = Pose();
        yacht.UpdateTree();
        const D3DXMATRIX before = yacht.world;
        SetClock(1);
        // Modifiers change the world matrix in place. Without restoring the pose, the second
        // update would add its offset on top of the first.
        yacht.world = Pose();
        yacht.UpdateTree();
        EXPECT_EQ(c.moves, !SameMatrix(before, yacht.world));
        EXPECT_EQ(c.keys, !SameMatrix(Pose(), yacht.world));
    }
}

// No keys exist at first, so the motion has no effect until a strength is written. The clock stays
// at 0, which leaves the tuning as the only cause of the change.
TEST_F(NoiseModifierTest, TuningChangesReachTheMotion)
{
    TuningControl tuning;
    Object yacht("Dummy_Yacht01");
    const NoiseMotion motion = AttachNoiseMotion(&yacht, &tuning, "Yacht", 0);
    yacht.world = Pose();
    yacht.UpdateTree();
    EXPECT_TRUE(SameMatrix(Pose(), yacht.world));

    tuning.GetValueRef("Yacht.Noise.Translation.Strength.z") = 2;
    // The link call follows the write and names the same key; the next update then has to show the
    // new strength.
    tuning.CallLinks("Yacht.Noise.Translation.Strength.z");
    yacht.world = Pose();
    yacht.UpdateTree();
    // Only the z strength was raised, so x stays exactly equal while z moves.
    EXPECT_EQ(Pose()._41, yacht.world._41);
    EXPECT_NE(Pose()._43, yacht.world._43);
}
