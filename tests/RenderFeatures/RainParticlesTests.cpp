// Tests of the rain's simulation: births with the carried emission time, the advance of one drop
// (fades, the edge fade, the wrap, the return to the top), the fill's vertices, the quality
// divisor and grid counts, the tuning keys, and fills against a worker that never rests.
#include "RenderFeatures/RainParticleSystem.h"

#include "Utils/TuningControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <algorithm>
#include <limits>
#include <vector>

namespace
{
// Bit for bit: a dead drop's alpha may be not a number.
bool Same(const CRainParticle& a, const CRainParticle& b)
{
    return a.dead == b.dead && a.position == b.position && a.drawPosition == b.drawPosition &&
           a.age == b.age && std::memcmp(&a.alpha, &b.alpha, sizeof(float)) == 0 &&
           a.size == b.size && a.angle == b.angle;
}

class RainSimulationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RainShared::rainCamera = nullptr;
        RainShared::cameraPosition = D3DXVECTOR3(0, 0, 0);
        RainShared::rainAcceleration = D3DXVECTOR3(0, 0, 0);
        // The shipped tuning text's values.
        settings.lifeTimeFrom = settings.lifeTimeTo = 20;
        settings.fadeInTime = settings.fadeOutTime = 0;
        settings.maxTransparence = 0.5f;
        settings.particlesPerSecond = 250;
        settings.startSizeFrom = settings.startSizeTo = 1;
        settings.startAngleFrom = settings.startAngleTo = 0;
        settings.angleSpeedFrom = settings.angleSpeedTo = 0;
        settings.moveSpeedFrom = settings.moveSpeedTo = 15;
        settings.windowWidth = 100;
        settings.topLevel = 40;
        settings.bottomLevel = -5;
        emitter.settings = &settings;
    }
    void TearDown() override { RainShared::rainAcceleration = D3DXVECTOR3(0, 0, -2); }

    // A drop of the settings at a place of our choosing, falling straight down.
    CRainParticle DropAt(float x, float y, float z)
    {
        CRainParticle drop;
        drop.position = D3DXVECTOR3(x, y, z);
        drop.velocity = D3DXVECTOR3(0, 0, -15);
        drop.lifetime = 20;
        drop.Init(settings);
        return drop;
    }

    CRainParticleSettings settings;
    CRainParticleEmitter emitter;
    CRainParticleSimpleList list{&emitter, &settings};
};

TEST_F(RainSimulationTest, BirthsCarryTheEmissionTimeThatMadeNoWholeDrop)
{
    const struct
    {
        int rate;
        float dt;
        int steps;
        uint64_t records;
        float carried;
    } cases[] = {
        {4, 0.375f, 1, 1, 0.125f}, // 1.5 drops due: one born, half a drop's time carried
        {4, 0.375f, 2, 3, 0.0f},   // the carried half and 1.5 more
        {4, 0.125f, 1, 0, 0.125f}, // under one drop a step: the time builds up
        {4, 0.125f, 3, 1, 0.125f}, {250, 0.1f, 1, 25, 0.0f},
        {0, 0.5f, 4, 0, 0.0f}, // no rate: nothing born, nothing carried
        {-7, 0.5f, 4, 0, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " x " << c.steps << " x " << c.dt);
        CRainParticleEmitter e;
        e.settings = &settings;
        CRainParticleSimpleList drops(&e, &settings);
        settings.particlesPerSecond = c.rate;
        for (int i = 0; i < c.steps; ++i)
            drops.Update(c.dt);
        EXPECT_EQ(c.records, drops.GetNumParticles());
        EXPECT_NEAR(c.carried, e.carriedTime, 1e-5f);
    }
}

TEST_F(RainSimulationTest, NewDropsWaitAStepAndDeadRecordsAreReused)
{
    settings.particlesPerSecond = 10;
    settings.lifeTimeFrom = settings.lifeTimeTo = 0.25f;
    list.Update(0.1f);
    ASSERT_EQ(1u, list.GetNumParticles());
    const CRainParticle& first = list.GetParticles()[0];
    EXPECT_EQ(0, first.age);
    EXPECT_EQ(0, first.alpha);
    EXPECT_EQ(40, first.position.z);
    list.Update(0.1f);
    list.Update(0.1f);
    EXPECT_NEAR(0.2f, list.GetParticles()[0].age, 1e-6f);
    // Drops live 0.25 s and one is born each 0.1 s: the array stops at the most alive at once.
    for (int i = 0; i < 50; ++i)
        list.Update(0.1f);
    EXPECT_LE(list.GetNumParticles(), 4u);
    EXPECT_GE(list.GetNumAliveParticles(), 2u);
}

TEST_F(RainSimulationTest, ADropFallsReturnsToTheTopAndDiesAtTheEndOfItsLife)
{
    CRainParticle drop = DropAt(12, -7, 40);
    // 45 units at 15 a second: below the bottom after 3 s, then back at the top.
    for (int i = 0; i < 30; ++i)
        drop.Update(0.1f);
    EXPECT_NEAR(-5, drop.position.z, 1e-3f);
    drop.Update(0.1f);
    EXPECT_EQ(40, drop.position.z);
    EXPECT_EQ(12, drop.position.x);
    EXPECT_EQ(-7, drop.position.y);
    EXPECT_EQ(-15, drop.velocity.z);
    for (int i = 31; i < 199; ++i)
        drop.Update(0.1f);
    EXPECT_FALSE(drop.dead);
    drop.Update(0.1f);
    drop.Update(0.1f);
    EXPECT_TRUE(drop.dead);
}

TEST_F(RainSimulationTest, TheWrapPutsADropInTheWindowNearestTheCamera)
{
    const float w = 100;
    const struct
    {
        float a, wrapped;
    } cases[] = {{0, 0},    {50, 50},   {-50, -50}, {75, -25},
                 {-75, 25}, {160, -40}, {-160, 40}, {1000.5f, 0.5f}};
    for (const auto& c : cases)
        EXPECT_NEAR(c.wrapped, RainWrap(c.a, w), 1e-3f) << c.a;

    // Round a camera off the origin, drawn at the wrapped place; the record keeps its own.
    RainShared::cameraPosition = D3DXVECTOR3(1000, -300, 0);
    CRainParticle drop = DropAt(1075, -140, 20);
    drop.Update(0);
    EXPECT_NEAR(975, drop.drawPosition.x, 1e-3f);
    EXPECT_NEAR(-340, drop.drawPosition.y, 1e-3f);
    EXPECT_EQ(20, drop.drawPosition.z);
    EXPECT_EQ(1075, drop.position.x);
}

TEST_F(RainSimulationTest, DropsFadeTowardsTheWindowsEdgesAndTheLevels)
{
    // Window 100 round the origin, levels 40 and -5, fade over 30 units, full alpha 0.5.
    const struct
    {
        float x, y, z, alpha;
    } cases[] = {
        {50, 0, 17.5f, 0},                               // on the window's edge
        {0, -50, 17.5f, 0},    {45, 0, 17.5f, 0.5f / 6}, // 5 inside
        {0, 0, 10, 0.25f},                               // 15 above the bottom
        {0, 0, 17.5f, 0.375f},                           // 22.5 from both levels
        {20, 20, 40, 0},                                 // on the top level
        {0, 0, -4, 0.5f / 30},
    };
    for (const auto& c : cases)
    {
        CRainParticle drop = DropAt(c.x, c.y, c.z);
        drop.velocity = D3DXVECTOR3(0, 0, 0);
        drop.age = 1;
        drop.Update(0);
        EXPECT_NEAR(c.alpha, drop.alpha, 1e-5f) << c.x << " " << c.y << " " << c.z;
    }
    // With room on every side the drop keeps its full alpha; not a number shows nothing.
    settings.windowWidth = 200;
    settings.topLevel = 100;
    settings.bottomLevel = -100;
    CRainParticle inside = DropAt(0, 0, 0);
    inside.velocity = D3DXVECTOR3(0, 0, 0);
    inside.Update(0.5f);
    EXPECT_EQ(0.5f, inside.alpha);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    CRainParticle lost = DropAt(nan, 0, 0);
    lost.Update(0.5f);
    EXPECT_EQ(0, lost.alpha);
    CRainParticle unknownHeight = DropAt(0, 0, nan);
    unknownHeight.Update(0.5f);
    EXPECT_EQ(0, unknownHeight.alpha);
    EXPECT_EQ(100, unknownHeight.position.z);
}

TEST_F(RainSimulationTest, FadeTimesShapeTheAlphaOverTheLife)
{
    settings.windowWidth = 1000;
    settings.topLevel = 500;
    settings.bottomLevel = -500;
    settings.maxTransparence = 1;
    settings.fadeInTime = 2;
    settings.fadeOutTime = 4;
    const struct
    {
        float age, alpha;
    } cases[] = {{1, 0.5f}, {2, 1}, {10, 1}, {18, 0.5f}, {19, 0.25f}};
    for (const auto& c : cases)
    {
        CRainParticle drop = DropAt(0, 0, 0);
        drop.velocity = D3DXVECTOR3(0, 0, 0);
        drop.Update(c.age);
        EXPECT_NEAR(c.alpha, drop.alpha, 1e-5f) << c.age;
    }
}

// The fill with no renderer behind the settings: a grid of one cell.
TEST_F(RainSimulationTest, FillWritesFourCornersADropAndClampsTheColour)
{
    settings.maxTransparence = 2; // alpha 510 before the clamp
    // Aged drops lie 40 below the top, far inside the window: no edge fade.
    settings.windowWidth = 100000;
    settings.topLevel = 0;
    settings.bottomLevel = -100000;
    settings.moveSpeedFrom = settings.moveSpeedTo = 400;
    settings.particlesPerSecond = 30;
    settings.lifeTimeFrom = settings.lifeTimeTo = 0.15f;
    settings.startAngleFrom = settings.startAngleTo = 0.25f;
    list.Update(0.1f); // 3 drops
    list.Update(0.1f); // they age; 3 more
    list.Update(0.1f); // the first 3 die, 3 more come at the end
    ASSERT_EQ(9u, list.GetNumParticles());
    EXPECT_EQ(6u, list.GetNumAliveParticles());
    std::vector<ParticleQuadVertex> vertices(4 * 9);
    const int written = list.WriteVertices(vertices.data(), 9);
    EXPECT_EQ(static_cast<int>(list.GetNumAliveParticles()), written);
    ASSERT_GT(written, 0);
    const float u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
    bool someVisible = false;
    for (int q = 0; q < written; ++q)
        for (int k = 0; k < 4; ++k)
        {
            const ParticleQuadVertex& vertex = vertices[4 * q + k];
            EXPECT_EQ(vertices[4 * q].position, vertex.position);
            EXPECT_NEAR(0.25f + k * 1.5707964f, vertex.angle, 1e-6f);
            EXPECT_EQ(u[k], vertex.u);
            EXPECT_EQ(v[k], vertex.v);
            EXPECT_EQ(0xFFFFFFu, vertex.colour & 0xFFFFFF);
            const D3DCOLOR alpha = vertex.colour >> 24;
            EXPECT_TRUE(alpha == 0 || alpha == 255) << std::hex << vertex.colour;
            someVisible |= alpha == 255;
        }
    EXPECT_TRUE(someVisible);
    EXPECT_EQ(1, list.WriteVertices(vertices.data(), 1));
}

TEST(RainSettings, QualityDivisorAndGridCounts)
{
    const struct
    {
        int quality;
        float divisor;
        int ratePerSecond; // of the file's 250
    } qualities[] = {{4, 1, 250}, {3, 2, 125}, {2, 3, 83}, {5, 1, 250}, {9, 1, 250}};
    for (const auto& c : qualities)
    {
        TuningControl tuning;
        tuning.GetValue("Rain.NumParticlePerSecond", 250);
        CRainParticleSettings settings;
        settings.qualityDivisor = ParticleQualityDivisor(c.quality);
        EXPECT_EQ(c.divisor, settings.qualityDivisor) << c.quality;
        TuningLinkOwner links;
        settings.BindTuning("Rain", tuning, RainLock(), links);
        EXPECT_EQ(c.ratePerSecond, settings.particlesPerSecond) << c.quality;
    }
    const struct
    {
        float value;
        uint64_t count;
    } grids[] = {{0, 1},
                 {-3, 1},
                 {0.5f, 1},
                 {1.9f, 1},
                 {2.7f, 2},
                 {std::numeric_limits<float>::quiet_NaN(), 1},
                 {1e30f, 2147483648u}};
    for (const auto& c : grids)
        EXPECT_EQ(c.count, ParticleGridCount(c.value)) << c.value;
}

TEST(RainSettings, BindingCreatesTheMissingKeysAndFollowsThem)
{
    TuningControl tuning;
    tuning.GetValue("Rain.WindowWidth", 100);
    tuning.GetValue("Rain.TopLevel", 40);
    CRainParticleSystem rain;
    rain.BindTuning("Rain", tuning);
    const CRainParticleSettings& s = rain.GetSettings();
    // Missing keys get the code's defaults, present ones keep theirs.
    EXPECT_EQ(10, s.lifeTimeFrom);
    EXPECT_EQ(15, s.lifeTimeTo);
    EXPECT_EQ(3, s.fadeInTime);
    EXPECT_EQ(100, s.particlesPerSecond);
    EXPECT_EQ(100, s.windowWidth);
    EXPECT_EQ(40, s.topLevel);
    EXPECT_EQ(-100, tuning.GetValueRef("Rain.BottomLevel"));
    EXPECT_EQ(-100, s.bottomLevel);
    EXPECT_EQ(50, s.noiseMoveStrength.x);
    EXPECT_FLOAT_EQ(0.3f, s.noiseMoveFrequency);
    EXPECT_EQ(-100, rain.GetRenderer().GetObstacleMin().x);
    EXPECT_EQ(200, rain.GetRenderer().GetObstacleMax().z);
    EXPECT_EQ(1u, rain.GetRenderer().GetCellColumns());
    EXPECT_FLOAT_EQ(0.03f, rain.GetUpdateThread().GetInterval());
    EXPECT_FALSE(rain.IsThreadedUpdate());

    tuning.GetValueRef("Rain.WindowWidth") = 0.25f;
    tuning.CallLinks("Rain.WindowWidth");
    EXPECT_EQ(1, s.windowWidth);
    tuning.GetValueRef("Rain.Renderer.NumWidthParticles") = 2;
    tuning.CallLinks("Rain.Renderer.NumWidthParticles");
    EXPECT_EQ(2u, rain.GetRenderer().GetCellColumns());
    tuning.GetValueRef("Rain.Obstacle.Draw") = 0.02f;
    tuning.CallLinks("Rain.Obstacle.Draw");
    EXPECT_TRUE(rain.GetRenderer().GetDrawObstacle());
    tuning.GetValueRef("Rain.EmitterDispersionRadius") = 0.5f;
    tuning.CallLinks("Rain.EmitterDispersionRadius");
    EXPECT_EQ(0.5f, rain.GetEmitter().dispersionRadius);
    tuning.GetValueRef("Rain.ThreadedUpdate") = 0.6f;
    tuning.CallLinks("Rain.ThreadedUpdate");
    EXPECT_TRUE(rain.IsThreadedUpdate());
    tuning.GetValueRef("Rain.UpdateInterval") = 0.05f;
    tuning.CallLinks("Rain.UpdateInterval");
    EXPECT_FLOAT_EQ(0.05f, rain.GetUpdateThread().GetInterval());

    rain.SetMoveDirection(3, 0, -4);
    EXPECT_NEAR(0.6f, rain.GetEmitter().direction.x, 1e-6f);
    EXPECT_NEAR(-0.8f, rain.GetEmitter().direction.z, 1e-6f);
}

// Cells are numbered row by row over min(cells in use, columns x rows).
TEST(RainSettings, NewDropsTakeTheirCellFromTheRenderersGrid)
{
    TuningControl tuning;
    tuning.GetValue("Rain.Renderer.NumWidthParticles", 2);
    tuning.GetValue("Rain.Renderer.NumHeightParticles", 2);
    const struct
    {
        float cells;
        int64_t maxColumn, maxRow;
    } cases[] = {{0, 0, 0}, {4, 1, 1}, {2, 1, 0}, {9, 1, 1}};
    for (const auto& c : cases)
    {
        tuning.GetValueRef("Rain.Renderer.NumParticlesOnTexture") = c.cells;
        CRainParticleSystem rain;
        rain.BindTuning("Rain", tuning);
        int64_t columns = 0, rows = 0;
        for (int i = 0; i < 200; ++i)
        {
            CRainParticle drop;
            rain.GetEmitter().CreateParticle(drop);
            columns = std::max(columns, drop.cellColumn);
            rows = std::max(rows, drop.cellRow);
        }
        EXPECT_EQ(c.maxColumn, columns) << c.cells;
        EXPECT_EQ(c.maxRow, rows) << c.cells;
    }
}

// The shipped tuning text's rain at GraphicsQuality 4 after the set-up's 400 steps of 0.1 s:
// 250 drops a second living 20 s, so about 5000 alive, every one in the atlas's first cell.
TEST(RainSettings, TheShippedValuesGiveAbout5000DropsAfterThePreRun)
{
    std::string path = "Z:" __FILE__;
    path = path.substr(0, path.rfind("tests/RenderFeatures/")) + "resources/ControlFile.txt";
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << path;
    TuningControl tuning;
    ASSERT_TRUE(tuning.LoadControlText(
        std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>())));
    RainShared::SetCamera(nullptr);
    RainShared::cameraPosition = D3DXVECTOR3(0, 0, 0);
    RainShared::rainAcceleration = D3DXVECTOR3(0, 0, 0);
    CRainParticleSystem rain;
    rain.GetSettings().qualityDivisor = ParticleQualityDivisor(4);
    rain.BindTuning("Rain", tuning);
    EXPECT_TRUE(rain.IsThreadedUpdate());
    EXPECT_EQ(250, rain.GetSettings().particlesPerSecond);
    for (int i = 0; i < 400; ++i)
        rain.Advance(0.1f);
    RainShared::rainAcceleration = D3DXVECTOR3(0, 0, -2);
    const uint64_t alive = rain.GetParticles().GetNumAliveParticles();
    EXPECT_NEAR(5000, static_cast<double>(alive), 260);
    EXPECT_LE(rain.GetParticles().GetNumParticles(), 5260u);
    for (const CRainParticle& drop : rain.GetParticles().GetParticles())
    {
        ASSERT_EQ(0, drop.cellColumn);
        ASSERT_EQ(0, drop.cellRow);
        ASSERT_GE(drop.position.z, -5);
        ASSERT_LE(drop.position.z, 40);
    }
}

// A worker at interval 0 makes, kills and moves drops as fast as it can; what a fill holding the
// lock reads must stay still until it lets go, and the vertices must be those of whole drops.
TEST(RainThreads, AWorkerAtIntervalZeroNeverShowsAFillATornDrop)
{
    TuningControl tuning;
    tuning.GetValue("Rain.NumParticlePerSecond", 200000);
    tuning.GetValue("Rain.ParticleLifeTimeFrom", 0.002f);
    tuning.GetValue("Rain.ParticleLifeTimeTo", 0.02f);
    tuning.GetValue("Rain.ParticleStartTransparenceTime", 0);
    tuning.GetValue("Rain.ParticleEndTransparenceTime", 0);
    tuning.GetValue("Rain.WindowWidth", 100);
    tuning.GetValue("Rain.TopLevel", 40);
    tuning.GetValue("Rain.BottomLevel", -5);
    tuning.GetValue("Rain.ThreadedUpdate", 1);
    tuning.GetValue("Rain.UpdateInterval", 0);
    CRainParticleSystem rain;
    rain.BindTuning("Rain", tuning);
    rain.GetUpdateThread().FrameUpdate(true, 0);
    ASSERT_TRUE(rain.GetUpdateThread().IsRunning());

    size_t torn = 0, moved = 0, seen = 0;
    std::vector<ParticleQuadVertex> vertices;
    for (int fills = 0; fills < 1000;)
    {
        auto lock = rain.MakeLock()();
        const std::vector<CRainParticle>& drops = rain.GetParticles().GetParticles();
        if (drops.empty())
            continue;
        ++fills;
        const std::vector<CRainParticle> before = drops;
        vertices.resize(4 * drops.size());
        const int written =
            rain.GetParticles().WriteVertices(vertices.data(), static_cast<int>(drops.size()));
        moved += drops.size() != before.size() ||
                 !std::equal(before.begin(), before.end(), drops.begin(), Same);
        int q = 0;
        for (const CRainParticle& drop : before)
        {
            if (drop.dead)
                continue;
            for (int k = 0; k < 4; ++k)
                torn += !(vertices[4 * q + k].position == drop.drawPosition) ||
                        vertices[4 * q + k].size != drop.size;
            ++q;
        }
        torn += q != written;
        seen += written;
        // The worker's settings are written through the lock too.
        tuning.GetValueRef("Rain.WindowWidth") = fills % 2 ? 100.0f : 120.0f;
        lock.unlock();
        tuning.CallLinks("Rain.WindowWidth");
    }
    rain.GetUpdateThread().Stop();
    EXPECT_EQ(0u, torn);
    EXPECT_EQ(0u, moved);
    EXPECT_GT(seen, 0u);
}
} // namespace
