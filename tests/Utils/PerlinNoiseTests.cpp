// Reference values of the improved noise, its lattice zeros, period, floor and far coordinates.
#include "Utils/PerlinNoise.h"

#include <gtest/gtest.h>

TEST(PerlinNoiseTest, MatchesReferenceValues)
{
    // Fractions of one half go through the noise formula without rounding, so these two can be
    // compared exactly. 3.14 has no exact float, hence the tolerance below.
    EXPECT_EQ(-0.25f, PerlinNoise3(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(0.125f, PerlinNoise3(1.5f, 2.5f, 3.5f));
    EXPECT_NEAR(0.13692f, PerlinNoise3(3.14f, 42.0f, 7.0f), 1e-5f);
}

TEST(PerlinNoiseTest, IsZeroAtEveryLatticePoint)
{
    const float points[][3] = {{0, 0, 0}, {1, 2, 3}, {-7, 255, 256}, {-1, -1, -1}, {100, -50, 9}};
    for (const auto& p : points)
        EXPECT_EQ(0.0f, PerlinNoise3(p[0], p[1], p[2])) << p[0] << " " << p[1] << " " << p[2];
}

TEST(PerlinNoiseTest, RepeatsEvery256AlongEachAxis)
{
    // Binary fractions keep c + 256 exact, so the fractions match bit for bit.
    const float x = 3.625f, y = 17.3125f, z = 0.8125f;
    const float value = PerlinNoise3(x, y, z);
    // If the value were zero, the three comparisons below could pass without showing a period.
    EXPECT_NE(0.0f, value);
    EXPECT_EQ(value, PerlinNoise3(x + 256, y, z));
    EXPECT_EQ(value, PerlinNoise3(x, y - 256, z));
    EXPECT_EQ(value, PerlinNoise3(x, y, z + 512));
}

TEST(PerlinNoiseTest, NegativeCoordinatesUseTheCellBelow)
{
    // -0.25 lies in cell -1 (lattice index 255) with fraction 0.75, as 255.75 does.
    EXPECT_EQ(PerlinNoise3(255.75f, 0.5f, 0.75f), PerlinNoise3(-0.25f, 0.5f, 0.75f));
    // -1.5 lies in cell -2 (lattice index 254) with fraction 0.5, as 254.5 does.
    EXPECT_EQ(PerlinNoise3(0.5f, 254.5f, 0.75f), PerlinNoise3(0.5f, -1.5f, 0.75f));
    EXPECT_NE(PerlinNoise3(0.25f, 0.5f, 0.75f), PerlinNoise3(-0.25f, 0.5f, 0.75f));
}

TEST(PerlinNoiseTest, FarCoordinatesActAsLatticeIndexZero)
{
    // Whole numbers here would put the x = 0 point on the lattice, where the noise is zero, and
    // the comparison would show little.
    const float y = 0.375f, z = 0.625f;
    const float atZero = PerlinNoise3(0.0f, y, z);
    // 2^31 is the first float above the int32 range, where a plain conversion to int is undefined.
    for (float far : {2147483648.0f, -2147483648.0f, 1e10f, -3e9f, 1e30f})
        EXPECT_EQ(atZero, PerlinNoise3(far, y, z)) << far;
}

TEST(PerlinNoiseTest, StaysWithinMinusOneToOne)
{
    for (int i = 0; i < 20000; ++i)
    {
        // x runs from 0 to about 274 and so passes the period of 256, while z falls from 11 to
        // about -345 and covers negative cells. The different rates keep the walk off a line along
        // one axis.
        const float t = static_cast<float>(i) * 0.0137f;
        const float value = PerlinNoise3(t, t * 0.7f + 3.1f, 11.0f - t * 1.3f);
        ASSERT_TRUE(value >= -1.0f && value <= 1.0f) << t;
    }
}
