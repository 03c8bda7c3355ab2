// Tests of the water particle system: birth timing, the drops' drag and fades, the fixed
// stepping, the curves, the fill of the vertex buffer with its cap and failures, the draw and
// its effect variables, the tuning keys, the debug curves and the update thread against fills.
#include "RenderFeatures/WaterParticleSystem.h"

#include "Graphics/DebugInfo.h"
#include "Graphics/DeviceStateCache.h"
#include "Graphics/GraphicsTest.h"
#include "Graphics/MaterialEffectFiles.h"
#include "RenderFeatures/ParticleQuads.h"
#include "RenderFeatures/WaterParticleFixture.h"
#include "Scene/Object.h"
#include "Utils/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace WaterParticleFixture;

namespace
{
// Every variable the renderer sets, as constants of a pass without shaders; ParticleLengths
// follows its two tuning keys.
const char* const kTestEffect = R"(<Effect><Name>WaterParticle</Name><Technique><Name>Main</Name>
<Pass>
<Stage><Texture Value="Variable:Diffuse"/></Stage>
<VertexShaderConstant Type="Matrix" Register="0" Value="Variable:ViewMatrix"/>
<VertexShaderConstant Type="Matrix" Register="4" Value="Variable:InverseViewMatrix"/>
<VertexShaderConstant Type="Matrix" Register="8" Value="Variable:ProjectionMatrix"/>
<VertexShaderConstant Type="Float4" Register="12" Value="Variable:ColorHeight1"/>
<VertexShaderConstant Type="Float4" Register="13" Value="Variable:ColorHeight2"/>
<VertexShaderConstant Type="Float4" Register="14" Value="Variable:NoiseParams"/>
<VertexShaderConstant Type="Float4" Register="15" Value="Variable:EyePosition"/>
<VertexShaderConstant Type="Float4" Register="16" Value="Variable:ParticleLengths" ParamX="ParticleLengths.Top" ParamY="ParticleLengths.Bottom"/>
<VertexShaderConstant Type="Float4" Register="17" Value="Variable:Time"/>
<PixelShaderConstant Type="Float4" Register="0" Value="Variable:FogColor"/>
<PixelShaderConstant Type="Float4" Register="1" Value="Variable:FogParams"/>
</Pass></Technique></Effect>)";

// Seconds between births fixed at one value: RandomFloat(a, a) is a.
CWaterParticleSettings FixedIntervals(float interval)
{
    CWaterParticleSettings settings;
    settings.appearTimeFrom = settings.appearTimeTo = interval;
    return settings;
}

// A straight main path from (0, 0, 10) to (10, 0, 10), aiming at the two lines 5 below it on
// either side.
void LayLip(CWaterParticleEmitter& emitter)
{
    // The three curves run over the same x, so a drop and its aim share one place along the lip
    // and the velocity has no x part. The aim is always 5 below the lip, so z falls for each drop.
    emitter.mainPath.Add({0, 0, 10});
    emitter.mainPath.Add({10, 0, 10});
    emitter.targetPath1.Add({0, -5, 5});
    emitter.targetPath1.Add({10, -5, 5});
    emitter.targetPath2.Add({0, 5, 5});
    emitter.targetPath2.Add({10, 5, 5});
}

// One emitter serves all the steps of a case, because the time since the last birth is carried
// from call to call.
TEST(WaterParticleBirths, CountsDropsByTheDrawnIntervals)
{
    struct Case
    {
        const char* what;
        float interval, dt;
        std::vector<int> counts;
    };
    // Traced for 0.0103 over 0.01: the second step has 0.01 behind it, too little; the third has
    // 0.02 and gives one drop. The 0.0097 left over is dropped, otherwise the fourth step would
    // give one as well. For 0.25 over 0.1 a drop comes after 0.3, and again only three steps
    // later.
    const Case cases[] = {
        // The zero interval gives the first drop; the first drawn one still starts at 0.
        {"file's longest interval over the file's step: every second step",
         0.0103f,
         0.01f,
         {2, 0, 1, 0, 1, 0}},
        {"file's shortest interval: two a step", 0.0084f, 0.01f, {3, 2, 2, 2}},
        {"long interval: carried over steps, the rest dropped", 0.25f, 0.1f, {2, 0, 0, 1, 0, 0, 1}},
        {"a drawn interval of 0 ends the count", 0, 0.01f, {1, 1, 1}},
        {"a negative interval too", -1, 0.01f, {1, 1, 1}},
    };
    for (const Case& c : cases)
    {
        // The emitter gets the address of the settings, so they are declared before it and outlive
        // it.
        CWaterParticleSettings settings = FixedIntervals(c.interval);
        CWaterParticleEmitter emitter(&settings);
        std::vector<int> counts;
        for (size_t i = 0; i < c.counts.size(); ++i)
            counts.push_back(emitter.CountNewParticles(c.dt));
        EXPECT_EQ(c.counts, counts) << c.what;
    }
}

// A lower quality gives a larger divisor, which lengthens the time between births and so thins the
// spray.
TEST(WaterParticleBirths, QualityDivisorScalesTheAppearanceTimes)
{
    struct Case
    {
        int quality;
        float divisor;
    };
    // Up to 4 the divisor is 5 - quality; above it stays 1.
    for (const Case& c : std::vector<Case>{{0, 5}, {1, 4}, {2, 3}, {4, 1}, {5, 1}, {9, 1}})
        EXPECT_EQ(c.divisor, ParticleQualityDivisor(c.quality)) << c.quality;

    TuningControl tuning;
    // The range may run downwards, From above To; each end is scaled by itself and keeps its
    // place.
    tuning.GetValueRef("W.ParticleAppearTimeFrom") = 0.0103f;
    tuning.GetValueRef("W.ParticleAppearTimeTo") = 0.0084f;
    CWaterParticleSettings settings;
    // The divisor has to be set before the binding, which scales the keys' values as it takes them
    // over: at quality 2 it is 3, and 0.0103 becomes 0.0309.
    settings.qualityDivisor = ParticleQualityDivisor(2);
    settings.BindTuning(tuning, "W", nullptr);
    EXPECT_FLOAT_EQ(0.0309f, settings.appearTimeFrom);
    EXPECT_FLOAT_EQ(0.0252f, settings.appearTimeTo);
}

// One step multiplies the velocity by 1 - k, with k = 100 x airDrag x dt and the factor held at 0
// from k = 1 on, so that a strong drag never turns a drop round.
TEST(WaterParticleDrops, FallAndSlowByTheirDrag)
{
    struct Case
    {
        const char* what;
        D3DXVECTOR3 velocity;
        float airDrag, gravity, dt;
        D3DXVECTOR3 expected;
    };
    // The fourth case tells the order apart: gravity makes the speed -2 and k = 25 then stops it,
    // while drag first would leave -2. In the last one 1 - 8 x 0.5 gives -3.
    const Case cases[] = {
        {"k = 100 x 0.005 x 1 keeps half", {10, 0, 0}, 0.005f, 0, 1, {5, 0, 0}},
        {"k of exactly 1 stops the drop", {10, 0, 0}, 0.01f, 0, 1, {0, 0, 0}},
        {"k above 1 stops it too", {10, 0, 0}, 0.05f, 0, 1, {0, 0, 0}},
        {"gravity comes before the drag", {0, 0, 0}, 0.25f, -2, 1, {0, 0, 0}},
        {"gravity alone", {0, 0, 1}, 0, -8, 0.5f, {0, 0, -3}},
    };
    for (const Case& c : cases)
    {
        CWaterParticleSettings settings;
        settings.airDrag = c.airDrag;
        settings.gravity = c.gravity;
        // The drop is filled in by hand, without an emitter; the long lifetime keeps it alive
        // through the step.
        CWaterParticle drop;
        drop.settings = &settings;
        drop.dead = false;
        drop.lifetime = 100;
        drop.position = D3DXVECTOR3(1, 2, 3);
        drop.velocity = c.velocity;
        drop.Advance(c.dt);
        EXPECT_NEAR(c.expected.x, drop.velocity.x, 1e-5f) << c.what;
        EXPECT_NEAR(c.expected.z, drop.velocity.z, 1e-5f) << c.what;
        // The position moves by the velocity after gravity and drag.
        const D3DXVECTOR3 moved = D3DXVECTOR3(1, 2, 3) + c.dt * c.expected;
        EXPECT_NEAR(moved.x, drop.drawPosition.x, 1e-5f) << c.what;
        EXPECT_NEAR(moved.z, drop.drawPosition.z, 1e-5f) << c.what;
    }
}

// The alpha is the maximum times the smaller of age / fadeInTime and (lifetime - age) /
// fadeOutTime, with that share held at 1 from above.
TEST(WaterParticleDrops, FadeInAndOutUnderTheirMaximumAndDieAfterTheirLifetime)
{
    CWaterParticleSettings settings;
    settings.maxTransparence = 0.5f;
    settings.airDrag = 0;
    CWaterParticle drop;
    drop.settings = &settings;
    drop.dead = false;
    drop.lifetime = 4;
    drop.fadeInTime = 1;
    drop.fadeOutTime = 2;
    struct Step
    {
        float dt, alpha;
        bool dead;
    };
    // The ages are 0.5, 1.5, 3, 3.75 and 4.25. At 3 a second is left of the two for fading, so
    // half of 0.5 remains. At 4.25 the share is -0.125 and the alpha goes below 0: it is not
    // clamped, and the drop is dead by then.
    const Step steps[] = {{0.5f, 0.25f, false},
                          {1, 0.5f, false},
                          {1.5f, 0.25f, false},
                          {0.75f, 0.0625f, false},
                          {0.5f, -0.0625f, true}};
    for (const Step& step : steps)
    {
        drop.Advance(step.dt);
        EXPECT_NEAR(step.alpha, drop.alpha, 1e-5f) << drop.age;
        EXPECT_EQ(step.dead, drop.dead) << drop.age;
    }
}

// The places, aims and speeds are random, so the test checks ranges over 200 drops; the fixed seed
// makes a failure repeatable.
TEST(WaterParticleEmitter, PutsEveryDropOnTheLipAimedBetweenTheTargets)
{
    CWaterParticleSettings settings = FixedIntervals(0.001f);
    settings.moveSpeedFrom = 2;
    settings.moveSpeedTo = 3;
    CWaterParticleEmitter emitter(&settings);
    LayLip(emitter);
    srand(7);
    for (int i = 0; i < 200; ++i)
    {
        CWaterParticle drop;
        emitter.CreateParticle(drop);
        // Two points give one segment, the ends doubled: the curve is the straight lip.
        EXPECT_NEAR(0, drop.position.y, 1e-4f);
        EXPECT_NEAR(10, drop.position.z, 1e-4f);
        EXPECT_GE(drop.position.x, -1e-4f);
        EXPECT_LE(drop.position.x, 10 + 1e-4f);
        // The speed is the length of the whole velocity, whatever the aim, so it has to stay
        // within the two speed settings. The y part is not checked, since a drop may go to either
        // side.
        const float speed = D3DXVec3Length(&drop.velocity);
        EXPECT_GE(speed, 2 - 1e-4f);
        EXPECT_LE(speed, 3 + 1e-4f);
        // Towards the targets at the same place along the lip: down, x unchanged.
        EXPECT_NEAR(0, drop.velocity.x, 1e-4f);
        EXPECT_LT(drop.velocity.z, 0);
        EXPECT_FALSE(drop.dead);
        // A new drop is alive but invisible; its fade in starts from 0 with the first advance.
        EXPECT_EQ(0, drop.alpha);
    }
}

// A single point makes no segment to place a drop on, so both the births and the debug lines have
// to come out empty.
TEST(WaterParticleEmitter, AMainPathOfOnePointEmitsNothingAndDrawsNoDebugLines)
{
    TuningControl tuning;
    // Switched on before the binding, so that the empty line list at the end comes from the path
    // and not from the switch.
    tuning.GetValueRef("WaterParticles01.Emitter.DrawDebug") = 1;
    CWaterParticleSystem system("WaterParticles01");
    system.BindTuning("WaterParticles01", tuning);
    system.GetEmitter().mainPath.Add({0, 0, 10});
    system.GetEmitter().targetPath1.Add({0, 0, 0});
    system.GetEmitter().targetPath2.Add({0, 0, 0});
    system.UpdateFixedStep(1);
    EXPECT_EQ(0u, system.GetParticles().GetNumParticles());
    // The debug lines are held in one object for the whole process; what earlier tests left there
    // would spoil the check.
    CDebugInfo::GetInstance().Clear();
    system.DrawDebugPaths();
    EXPECT_TRUE(CDebugInfo::GetInstance().GetLines().indices.empty());
}

TEST(WaterParticleEmitter, DebugCurvesSampleEachSegmentSixTimes)
{
    TuningControl tuning;
    CWaterParticleSystem system("W");
    system.BindTuning("W", tuning);
    LayLip(system.GetEmitter());
    // A third point on each of the three curves makes two segments.
    system.GetEmitter().mainPath.Add({20, 0, 10});
    system.GetEmitter().targetPath1.Add({20, -5, 5});
    system.GetEmitter().targetPath2.Add({20, 5, 5});
    CDebugInfo::GetInstance().Clear();
    system.DrawDebugPaths();
    EXPECT_TRUE(CDebugInfo::GetInstance().GetLines().indices.empty()) << "switched off";
    tuning.GetValueRef("W.Emitter.DrawDebug") = 1;
    // Writing the value alone does not reach the bound system; the key's links have to be called.
    tuning.CallLinks("W.Emitter.DrawDebug");
    system.DrawDebugPaths();
    // Per segment: three lines at each of six samples, three along the curves between five pairs.
    const CDebugInfo::Primitives& lines = CDebugInfo::GetInstance().GetLines();
    // Two indices a line, two segments and 18 + 15 = 33 lines in each: 132 indices.
    EXPECT_EQ(2u * 2 * (6 * 3 + 5 * 3), lines.indices.size());
    // Leaves the shared debug lines empty for the tests that follow.
    CDebugInfo::GetInstance().Clear();
}

TEST(WaterParticleSystem, StepsInWholeFixedStepsAndCarriesTheRest)
{
    TuningControl tuning;
    tuning.GetValueRef("W.FixedUpdateTime") = 0.25f;
    // Lives far longer than the test and births 1000 seconds apart keep the same two drops
    // throughout, so that their age counts the steps taken.
    SetLivesAndBirths(tuning, "W", 100, 1000);
    CWaterParticleSystem system("W");
    system.BindTuning("W", tuning);
    LayLip(system.GetEmitter());
    struct Case
    {
        float dt, carried;
        int stepsSoFar;
    };
    // The first step's births are not advanced in it: a drop's age is (steps - 1) x 0.25.
    const Case cases[] = {
        {0.625f, 0.125f, 2}, {0.25f, 0.125f, 3}, {0.0625f, 0.1875f, 3}, {0.3125f, 0, 5}};
    for (const Case& c : cases)
    {
        system.UpdateFixedStep(c.dt);
        EXPECT_NEAR(c.carried, system.GetCarriedStepTime(), 1e-5f) << c.dt;
        ASSERT_EQ(2u, system.GetParticles().GetNumParticles());
        EXPECT_NEAR((c.stepsSoFar - 1) * 0.25f, system.GetParticles().GetParticles()[0].age, 1e-5f)
            << c.dt;
    }
}

// Steps of no length would never use up the elapsed time, so such a value is replaced by 0.01 and
// reported under its key's name.
TEST(WaterParticleSystem, RefusesAStepOfZeroOrLess)
{
    for (float step : {0.0f, -0.5f})
    {
        TuningControl tuning;
        // The log is shared by the whole process; the search starts at its present end so that an
        // older message can't satisfy it.
        const size_t mark = g_Log.GetText().size();
        tuning.GetValueRef("W.FixedUpdateTime") = step;
        CWaterParticleSystem system("W");
        system.BindTuning("W", tuning);
        EXPECT_EQ(0.01f, system.GetFixedUpdateTime()) << step;
        EXPECT_NE(std::string::npos, g_Log.GetText().find("W.FixedUpdateTime", mark)) << step;
        LayLip(system.GetEmitter());
        // The replaced step has to work as well as read back: the update returns and makes drops.
        system.UpdateFixedStep(0.05f);
        EXPECT_LT(0u, system.GetParticles().GetNumParticles());
    }
}

TEST(WaterParticleSystem, TuningKeysAreCreatedWithTheirDefaultsAndConverted)
{
    TuningControl tuning;
    // Keys under the first part of the prefix alone must not be picked up by a system bound to the
    // whole prefix.
    tuning.GetValueRef("Spray.Renderer.NumWidthParticles") = 3.7f;
    tuning.GetValueRef("Spray.Renderer.NumHeightParticles") = -2;
    CWaterParticleSystem system("Spray.Sub");
    system.BindTuning("Spray.Sub", tuning);
    const CWaterParticleRenderer& renderer = system.GetRenderer();
    EXPECT_EQ(1u, renderer.cellColumns) << "Spray.Sub's own key was missing";
    tuning.GetValueRef("Spray.Sub.Renderer.NumWidthParticles") = 3.7f;
    tuning.GetValueRef("Spray.Sub.Renderer.NumHeightParticles") = -2;
    tuning.CallLinks("Spray.Sub.Renderer.NumWidthParticles");
    // The value is cut, not rounded: 3.7 gives 3 columns. A height of -2 leaves one row, as a grid
    // needs at least one cell each way.
    EXPECT_EQ(3u, renderer.cellColumns);
    EXPECT_EQ(1u, renderer.cellRows);
    // The number of cells in use is a setting of its own and not columns times rows, which would
    // be 3 here.
    EXPECT_EQ(1u, renderer.cellCount);
    // The colour takes x, y and z, and the height that belongs to it takes w.
    EXPECT_EQ(D3DXVECTOR4(0.5f, 0.5f, 0.2f, 12000), renderer.colorHeight2);
    EXPECT_EQ(D3DXVECTOR4(1, 1, 1, 20000), renderer.colorHeight1);
    EXPECT_EQ(D3DXVECTOR4(0.0004f, 1000, 0, 0), renderer.noiseParams);
    // The thread keys live under the prefix's first part.
    EXPECT_TRUE(tuning.Exists("Spray.ThreadedUpdate"));
    EXPECT_TRUE(tuning.Exists("Spray.UpdateInterval"));
    EXPECT_EQ(0.03f, system.GetUpdateThread().GetInterval());
    EXPECT_FALSE(system.IsThreadedUpdate());
    EXPECT_EQ(-9.8f, system.GetSettings().gravity);
    EXPECT_EQ(10.0f, system.GetSettings().lifeTimeFrom);
    EXPECT_EQ(0.0f, system.GetSettings().airDrag);
}

// Through the probe device: the renderer's buffer lives in memory, so the fill can be read back
// and made to fail, and draws from it are noted.
class WaterParticleRenderTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        // The probe takes over one reference to the device, so one is added for it; without that,
        // releasing the probe would take away the fixture's own.
        device->AddRef();
        probe = new ParticleProbeDevice(device);
        // The renderer's calls have to reach the probe, so the cache is pointed at it before the
        // system exists.
        cache->SetDefaultStates(probe);
        files = std::make_unique<MaterialEffectFiles>();
        // The effect has to be in place before the system is made and bound, since the renderer
        // has it from then on, without waiting for a draw.
        files->Write("WaterParticle.xml", kTestEffect);
        // Two by two cells, all four in use, give the atlas table 16 corners. The keys are written
        // before BindTuning, so the binding finds them and no links need calling.
        tuning.GetValueRef("W.Renderer.NumWidthParticles") = 2;
        tuning.GetValueRef("W.Renderer.NumHeightParticles") = 2;
        tuning.GetValueRef("W.Renderer.NumParticlesOnTexture") = 4;
        SetLivesAndBirths(tuning, "W", 0.5f, 0.05f);
        tuning.GetValueRef("W.ParticleStartTransparenceTime") = 0.1f;
        tuning.GetValueRef("W.ParticleEndTransparenceTime") = 0.1f;
        tuning.GetValueRef("W.Effect.ParticleLengths.Top") = 1.6f;
        tuning.GetValueRef("W.Effect.ParticleLengths.Bottom") = 3;
        tuning.GetValueRef("Fog.Mode") = 1;
        system = std::make_unique<CWaterParticleSystem>("W");
        LayLip(system->GetEmitter());
        system->BindTuning("W", tuning);
    }
    void TearDown() override
    {
        // The system lets go of its buffer while the probe is still there. The cache returns to
        // the real device before the probe is released, or it would keep a pointer to a deleted
        // object.
        system.reset();
        files.reset();
        cache->SetDefaultStates(device);
        probe->Release();
    }

    // Counted by COM references and deleted by its last Release; its destructor is private, so no
    // smart pointer of the standard library can own it by delete.
    ParticleProbeDevice* probe = nullptr;
    std::unique_ptr<MaterialEffectFiles> files;
    TuningControl tuning;
    std::unique_ptr<CWaterParticleSystem> system;
};

// Checks the buffer drop by drop against the list: quad i belongs to drop i, dead or alive, so the
// fill needs no packing and the draw covers one unbroken range.
TEST_F(WaterParticleRenderTest, FillsLiveDropsAndEmptyQuadsForDeadOnes)
{
    srand(3);
    system->UpdateFixedStep(1);
    // No births any more: the older drops die, the younger live on.
    SetLivesAndBirths(tuning, "W", 0.5f, 1000);
    // Drops older than 0.2 seconds pass their 0.5 in this update and die; the younger ones stay,
    // which gives the list both kinds.
    system->UpdateFixedStep(0.3f);
    const std::vector<CWaterParticle>& drops = system->GetParticles().GetParticles();
    ASSERT_GT(drops.size(), 4u);
    system->GetRenderer().Render();
    ASSERT_NE(nullptr, probe->lastBuffer);
    // The buffer is filled anew for each draw: dynamic and write-only in the default pool, locked
    // with discard so that the driver needn't wait for the previous draw. Discard is allowed on
    // dynamic buffers only.
    EXPECT_EQ(D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, probe->lastUsage);
    EXPECT_EQ(0x242u, probe->lastFvf);
    EXPECT_EQ(D3DPOOL_DEFAULT, probe->lastPool);
    EXPECT_EQ(D3DLOCK_DISCARD, probe->lastBuffer->lockFlags);
    // Four vertices of 32 bytes a drop; the lock asks for the used part and not the whole
    // capacity.
    EXPECT_EQ(drops.size() * 128, probe->lastBuffer->lockedBytes);
    // Four corners for each cell, column by column: cell (column, row) starts at (column x rows +
    // row) x 4, so (1, 0) starts at 8.
    const std::vector<D3DXVECTOR2>& atlas = system->GetParticles().GetAtlasTable();
    ASSERT_EQ(16u, atlas.size());
    // Cell (1, 0) of the 2 x 2 grid: its corners run round the cell from its top left.
    EXPECT_EQ(D3DXVECTOR2(0.5f, 0), atlas[8]);
    EXPECT_EQ(D3DXVECTOR2(1, 0), atlas[9]);
    EXPECT_EQ(D3DXVECTOR2(1, 0.5f), atlas[10]);
    EXPECT_EQ(D3DXVECTOR2(0.5f, 0.5f), atlas[11]);

    bool sawDead = false, sawLive = false;
    for (size_t i = 0; i < drops.size(); ++i)
    {
        const Vertex* quad = probe->lastBuffer->Vertices() + 4 * i;
        const CWaterParticle& drop = drops[i];
        if (drop.dead)
        {
            // With size 0 the four corners fall on one point and cover no pixel. The other fields
            // of a dead quad are left unchecked.
            sawDead = true;
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(0, quad[k].size);
            continue;
        }
        sawLive = true;
        for (int k = 0; k < 4; ++k)
        {
            // All four corners carry the drop's centre; they differ in the angle, a quarter turn
            // further each, and in the texture coordinates.
            EXPECT_EQ(drop.drawPosition, quad[k].position);
            // The vertex colour is white with the drop's alpha in the top byte, cut and not
            // rounded: 0.5 gives 127. The colours by height come from the effect's variables
            // instead.
            EXPECT_EQ(static_cast<D3DCOLOR>(drop.alpha * 255) << 24 | 0xFFFFFF, quad[k].colour);
            EXPECT_FLOAT_EQ(drop.angle + k * 1.5707964f, quad[k].angle);
            EXPECT_EQ(drop.size, quad[k].size);
            const D3DXVECTOR2 uv = atlas[(drop.cellColumn * 2 + drop.cellRow) * 4 + k];
            EXPECT_EQ(uv.x, quad[k].u);
            EXPECT_EQ(uv.y, quad[k].v);
        }
    }
    // Without both kinds in the list the loop would have tested only one of its branches.
    EXPECT_TRUE(sawDead);
    EXPECT_TRUE(sawLive);
    // One draw for the whole list, two triangles a drop, dead ones included.
    ASSERT_EQ(1u, probe->draws.size());
    EXPECT_EQ(4 * drops.size(), probe->draws[0].vertices);
    EXPECT_EQ(2 * drops.size(), probe->draws[0].primitives);
    EXPECT_EQ(32u, probe->draws[0].stride);
}

// The values are read from the renderer's own copy of the effect after Render, which has to set
// them before it draws.
TEST_F(WaterParticleRenderTest, SetsTheEffectVariablesBeforeTheDraw)
{
    Object eye("Eye");
    // The eye position is the translation of the camera's world matrix, with w at 0.
    D3DXMatrixTranslation(&eye.world, 1, 2, 3);
    system->GetRenderer().camera = &eye;
    D3DXMATRIX view;
    D3DXMatrixTranslation(&view, 0, 0, 7);
    cache->SetTransform(D3DTS_VIEW, view);
    // The byte order is alpha, red, green, blue: red becomes x = 1 and the alpha 0x80 becomes w =
    // 128 / 255.
    cache->SetRenderState(D3DRS_FOGCOLOR, 0x80FF0000);
    const float density = 0.25f;
    // Render states are DWORDs, so the density travels as the bits of the float and must come back
    // unchanged in FogParams.y, next to the fog mode from Fog.Mode in x.
    cache->SetRenderState(D3DRS_FOGDENSITY, FloatBits(density));
    system->UpdateFixedStep(0.1f);
    system->GetRenderer().Render();
    ASSERT_TRUE(system->GetRenderer().IsEffectAcquired());
    Technique* technique = system->GetRenderer().GetEffect().GetFirstValidTechnique();
    ASSERT_NE(nullptr, technique);
    auto vector = [technique](const char* name) { return technique->FindVariable(name)->vector; };
    EXPECT_EQ(D3DXVECTOR4(1, 2, 3, 0), vector("EyePosition"));
    EXPECT_NEAR(1.0f, vector("FogColor").x, 1e-6f);
    EXPECT_NEAR(0.50196f, vector("FogColor").w, 1e-4f);
    EXPECT_EQ(D3DXVECTOR4(1, density, 0, 0), vector("FogParams"));
    // These two come from the system's Effect keys through the tuning, not from a value the test
    // hands to the renderer.
    EXPECT_EQ(1.6f, vector("ParticleLengths").x);
    EXPECT_EQ(3.0f, vector("ParticleLengths").y);
    // Transposed: the translation sits in the last column.
    EXPECT_EQ(7.0f, technique->FindVariable("ViewMatrix")->matrix._34);
    EXPECT_EQ(-7.0f, technique->FindVariable("InverseViewMatrix")->matrix._34);
    // The test effect declares all the variables the renderer sets, so a new one in the renderer
    // has to be added there too.
    EXPECT_EQ(std::string::npos, NewLog().find("Can't find variable")) << NewLog();
    EXPECT_EQ(1u, probe->draws.size());
}

// A reload of the effect is taken again and its tunable constants follow their keys anew; a
// reload of another effect leaves the copy as it is.
TEST_F(WaterParticleRenderTest, AReloadedEffectIsTakenAgainAndStaysTuned)
{
    CWaterParticleRenderer& renderer = system->GetRenderer();
    // Looks the variable up anew on each call, because taking the effect again replaces the
    // technique that holds it.
    auto lengths = [&renderer] {
        return renderer.GetEffect()
            .GetFirstValidTechnique()
            ->FindVariable("ParticleLengths")
            ->vector;
    };
    ASSERT_TRUE(renderer.IsEffectAcquired());
    auto other = std::make_shared<Effect>();
    other->SetName("Other");
    const Technique* before = renderer.GetEffect().GetFirstValidTechnique();
    // The id is kept by value: after a reload the pointer may lead to a technique that is gone,
    // while a changed id shows that a new copy was taken.
    const uint64_t id = before->GetUniqueId();
    renderer.OnEffectUpdate(other);
    EXPECT_EQ(id, renderer.GetEffect().GetFirstValidTechnique()->GetUniqueId());

    // The name alone decides whether a reload concerns the renderer.
    auto reloaded = std::make_shared<Effect>();
    reloaded->SetName("WaterParticle");
    renderer.OnEffectUpdate(reloaded);
    EXPECT_NE(id, renderer.GetEffect().GetFirstValidTechnique()->GetUniqueId());
    // The tuned value has to be put into the new copy at once, without a change of the key.
    EXPECT_EQ(1.6f, lengths().x);
    // The key's link must lead to the new copy; one still bound to the old technique would leave
    // 1.6 here.
    tuning.GetValueRef("W.Effect.ParticleLengths.Top") = 2.5f;
    tuning.CallLinks("W.Effect.ParticleLengths.Top");
    EXPECT_EQ(2.5f, lengths().x);
    EXPECT_EQ(3.0f, lengths().y);
}

TEST_F(WaterParticleRenderTest, DrawsWithoutTheEffectLoggingWhatItMisses)
{
    // An empty set of files replaces the one with the test effect before the second system is
    // made, so this one finds no effect. The fixture's own system keeps its copy.
    files = std::make_unique<MaterialEffectFiles>();
    CWaterParticleSystem bare("B");
    LayLip(bare.GetEmitter());
    bare.BindTuning("B", tuning);
    bare.UpdateFixedStep(0.1f);
    // A missing effect costs log messages but not the draw, which still reaches the probe.
    bare.GetRenderer().Render();
    EXPECT_FALSE(bare.GetRenderer().IsEffectAcquired());
    EXPECT_NE(std::string::npos,
              NewLog().find("Error: Can't find variable \"Diffuse\" in effect \"WaterParticle\""))
        << NewLog();
    EXPECT_EQ(1u, probe->draws.size());
}

// The two failures differ: a failed lock skips one draw and leaves the renderer usable, while a
// refused buffer sets failed and is not tried again.
TEST_F(WaterParticleRenderTest, AFailedLockOrARefusedBufferDrawsNothing)
{
    system->UpdateFixedStep(0.5f);
    system->GetRenderer().Render();
    ASSERT_NE(nullptr, probe->lastBuffer);
    probe->draws.clear();
    // The probe doesn't hold the buffer, so this pointer is good only while the renderer does; it
    // is not used after the release below.
    probe->lastBuffer->lockResult = D3DERR_INVALIDCALL;
    system->GetRenderer().Render();
    EXPECT_TRUE(probe->draws.empty());
    EXPECT_FALSE(system->GetRenderer().failed);

    // After a reset the buffer is made again; a refusal then stops the drawing for good.
    system->GetRenderer().ReleaseDeviceResources();
    // The refusal is lifted again after one draw, yet the count of buffers stays at 1: the
    // renderer has stopped asking.
    probe->refuseVertexBuffers = true;
    system->GetRenderer().Render();
    EXPECT_TRUE(system->GetRenderer().failed);
    probe->refuseVertexBuffers = false;
    system->GetRenderer().Render();
    EXPECT_TRUE(probe->draws.empty());
    EXPECT_EQ(1, probe->vertexBuffersMade);
}

// The reset releases the dynamic buffer through the device-object registry; the next frame makes
// a new one and draws again.
TEST_F(WaterParticleRenderTest, ADeviceResetReleasesTheBufferAndDrawingResumes)
{
    system->UpdateFixedStep(0.5f);
    system->GetRenderer().Render();
    ASSERT_EQ(1u, probe->draws.size());
    // Direct3D 9 refuses a reset while a buffer of the default pool is alive, so a success shows
    // that the renderer's was let go in time.
    ASSERT_EQ(D3D_OK, ResetDevice()) << NewLog();
    EXPECT_EQ(nullptr, system->GetRenderer().GetVertexBuffer());
    // The reset leaves the cache on the real device; the frames go through the probe.
    cache->SetDefaultStates(probe);
    system->GetRenderer().Render();
    EXPECT_EQ(2, probe->vertexBuffersMade);
    ASSERT_EQ(2u, probe->draws.size());
    // No update runs between the two draws, so the new buffer has to be filled with the same
    // drops.
    EXPECT_EQ(probe->draws[0].primitives, probe->draws[1].primitives);
    EXPECT_FALSE(system->GetRenderer().failed);
}

TEST_F(WaterParticleRenderTest, FillAndDrawStopAtTheBuffersCapacity)
{
    // Drops that never die, a thousand a step.
    SetLivesAndBirths(tuning, "W", 1000, 0.00001f);
    // About 31 steps of a thousand births each pass the capacity of 30000. The list itself isn't
    // capped and goes on growing.
    system->UpdateFixedStep(0.31f);
    ASSERT_GT(system->GetParticles().GetNumParticles(), 30000u);
    system->GetRenderer().Render();
    // The lock and the draw must stop at the same count: a longer lock would run past the buffer,
    // and a longer draw would read vertices that were never filled.
    EXPECT_EQ(30000u * 128, probe->lastBuffer->lockedBytes);
    ASSERT_EQ(1u, probe->draws.size());
    EXPECT_EQ(4u * 30000, probe->draws[0].vertices);
    EXPECT_EQ(2u * 30000, probe->draws[0].primitives);
}

// A worker at interval 0 advances as fast as it can while the main thread fills: every quad a
// fill writes is one whole drop, its four corners alike.
TEST_F(WaterParticleRenderTest, AWorkerAgainstManyFillsNeverShowsATornDrop)
{
    tuning.GetValueRef("W.ThreadedUpdate") = 1;
    tuning.GetValueRef("W.UpdateInterval") = 0;
    // Steps short enough that each of the worker's quick advances makes some, births in most of
    // them, and lives so short that an advance stays quick.
    tuning.GetValueRef("W.FixedUpdateTime") = 0.00001f;
    // Comes after the other keys on purpose: it calls all the links, which brings the values
    // written above to the system as well.
    SetLivesAndBirths(tuning, "W", 0.002f, 0.00002f);
    system->FrameUpdate();
    ASSERT_TRUE(system->GetUpdateThread().IsRunning());
    size_t torn = 0, seen = 0;
    // Fills go on until enough of them have met live drops.
    for (int fills = 0; fills < 300;)
    {
        uint64_t drawn = 0;
        // A fill that finds no drops proves nothing and is not counted towards the 300.
        if (!system->GetRenderer().PrepareBuffers(drawn) || !drawn)
            continue;
        ++fills;
        // The worker moves the drops but doesn't write to this buffer. It is filled on this
        // thread, so it can be read here while the worker runs on.
        const Vertex* quads = probe->lastBuffer->Vertices();
        for (uint64_t i = 0; i < drawn; ++i)
        {
            const Vertex* q = quads + 4 * i;
            if (q[0].size == 0)
                continue;
            // Corners 1 to 3 are held against corner 0. A fill that read a drop in the middle of
            // an advance could mix its old and new state; torn counts such corners, not drops.
            ++seen;
            for (int k = 1; k < 4; ++k)
                torn += !(q[k].position == q[0].position) || q[k].size != q[0].size ||
                        q[k].colour != q[0].colour ||
                        std::fabs(q[k].angle - q[0].angle - k * 1.5707964f) > 1e-3f;
        }
    }
    // The worker is stopped before the verdict. seen has to be above 0, because with no live drop
    // met torn would be 0 as well.
    system->GetUpdateThread().Stop();
    EXPECT_EQ(0u, torn);
    EXPECT_GT(seen, 0u);
}

// Each change of the key goes through its link and one FrameUpdate, after which the worker's state
// has to match the switch. FrameUpdate is called on the main thread, so the worker is never asked
// to end itself.
TEST_F(WaterParticleRenderTest, TheThreadedSwitchStartsAndStopsTheWorker)
{
    tuning.GetValueRef("W.ThreadedUpdate") = 1;
    tuning.CallLinks("W.ThreadedUpdate");
    system->FrameUpdate();
    EXPECT_TRUE(system->GetUpdateThread().IsRunning());
    tuning.GetValueRef("W.ThreadedUpdate") = 0;
    tuning.CallLinks("W.ThreadedUpdate");
    system->FrameUpdate();
    EXPECT_FALSE(system->GetUpdateThread().IsRunning());
}
} // namespace
