// Tests of the city's set-up steps over the main scene and the tuning: the blending and fog
// overrides of the listed objects, the clear colour, the colour ramps, and the rule that picks
// what a tuning change re-runs.
#include "city/CitySetup.h"

#include "Scene/GeomObject.h"
#include "Scene/GeomObjectFixture.h"
#include "Scene/SceneFixture.h"
#include "Utils/TuningControl.h"
#include "Utils/TuningTree.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// TEST_F builds a new fixture for each test, so boxes, list files and tuning values do not carry
// over from one test to the next.
class CitySetupTest : public SceneTest
{
protected:
    // A geometry object with one box mesh, so that it has a part in the render queue.
    GeomObject* AddBox(const std::string& name)
    {
        GeomObject* object = new GeomObject(
            GeomObjectFixture::PackObject(name, {GeomObjectFixture::BoxMesh({0, 0, 0}, {1, 1, 1})}),
            scene.get());
        // Adding the object also puts its part into the scene's render queue; the unlisted wall
        // below is found there without any further step.
        scene->AddObject(object);
        return object;
    }

    // Looks for part 0 only, which is enough because AddBox gives each object a single mesh.
    bool Queued(GeomObject* object) const
    {
        const RenderQueue& queue = scene->GetRenderQueue();
        return std::find(queue.begin(), queue.end(), object->GetPart(0)) != queue.end();
    }

    // Keeps the order and the duplicates of the list, since both are part of what the blending
    // test compares.
    std::vector<std::string> Names(const std::vector<GeomObject*>& objects)
    {
        std::vector<std::string> names;
        for (const GeomObject* object : objects)
            names.push_back(object->name);
        return names;
    }

    TuningControl tuning;
};
} // namespace

// The lines of the list files are patterns matched against object names. Sign_01 matches in both
// files, so it is handled twice and the additive list, applied second, decides its destination
// blend.
TEST_F(CitySetupTest, ListedObjectsBlendAndLeaveTheQueueAsOftenAsTheyAreListed)
{
    GeomObject* glass = AddBox("Shop_glass_01");
    GeomObject* glow = AddBox("Window_glow_01");
    GeomObject* both = AddBox("Sign_01");
    GeomObject* plain = AddBox("Wall_01");
    WriteBytes("alpha.txt", "Shop_glass_.*\nSign_01\n");
    WriteBytes("add.txt", "Window_glow_.*\nSign_.*\n");

    const std::vector<GeomObject*> blended = ApplyBlendingOverrides(*scene, "alpha.txt", "add.txt");

    // The alpha list's matches come first, then the additive list's. Sign_01 appears once for each
    // list, so a caller that walks the result meets the same object twice.
    EXPECT_EQ((std::vector<std::string>{"Shop_glass_01", "Sign_01", "Window_glow_01", "Sign_01"}),
              Names(blended));
    const struct
    {
        GeomObject* object;
        bool blends;
        DWORD destination;
    } cases[] = {
        {glass, true, D3DBLEND_INVSRCALPHA},
        {glow, true, D3DBLEND_ONE},
        {both, true, D3DBLEND_ONE},
        {plain, false, 0},
    };
    for (const auto& c : cases)
    {
        const RenderStateOverrides& states = c.object->renderStateOverrides;
        // The alpha blend override is set even on the unlisted wall, where its value is off; only
        // the source and destination factors are left unset there.
        EXPECT_TRUE(states.alphaBlendSet) << c.object->name;
        EXPECT_EQ(c.blends, states.alphaBlend) << c.object->name;
        EXPECT_EQ(c.blends, states.sourceBlendSet && states.destinationBlendSet) << c.object->name;
        if (c.blends)
        {
            EXPECT_EQ(DWORD(D3DBLEND_SRCALPHA), states.sourceBlend) << c.object->name;
            EXPECT_EQ(c.destination, states.destinationBlend) << c.object->name;
        }
        // A blended object must be gone from the render queue and an unlisted one must still be in
        // it, so leaving the queue goes together with blending.
        EXPECT_EQ(!c.blends, Queued(c.object)) << c.object->name;
    }
}

// Hill_02 is matched by both lists. It first gets the custom density and then has fog switched off
// with density 0, so the disable list has to be applied after the custom one.
TEST_F(CitySetupTest, TheDisableListWinsOverCustomFogUntilTheDensityChanges)
{
    GeomObject* hill = AddBox("Hill_01");
    GeomObject* sign = AddBox("Neon_sign_01");
    GeomObject* both = AddBox("Hill_02");
    WriteBytes("custom.txt", "Hill_.*\n");
    WriteBytes("disable.txt", "Neon_sign_.*\nHill_02\n");
    tuning.GetValueRef("Fog.Custom.Density") = 0.25f;

    ApplyFogOverrides(*scene, tuning, "custom.txt", "disable.txt", nullptr);

    const struct
    {
        GeomObject* object;
        bool fog;
        float density;
    } before[] = {{hill, true, 0.25f}, {sign, false, 0}, {both, false, 0}};
    for (const auto& c : before)
    {
        const RenderStateOverrides& states = c.object->renderStateOverrides;
        EXPECT_TRUE(states.fogEnableSet && states.fogDensitySet) << c.object->name;
        EXPECT_EQ(c.fog, states.fogEnable) << c.object->name;
        EXPECT_EQ(c.density, states.fogDensity) << c.object->name;
    }

    tuning.GetValueRef("Fog.Custom.Density") = 0.5f;
    // The link passes the new density to each object of the custom list, including Hill_02, whose
    // density goes from 0 to 0.5. Its fog stays disabled because the link leaves the enable flag
    // alone. The neon sign is only on the disable list, so its density remains 0.
    tuning.CallLinks("Fog.Custom.Density");
    EXPECT_EQ(0.5f, hill->renderStateOverrides.fogDensity);
    EXPECT_EQ(0.5f, both->renderStateOverrides.fogDensity);
    EXPECT_FALSE(both->renderStateOverrides.fogEnable);
    EXPECT_EQ(0.0f, sign->renderStateOverrides.fogDensity);
}

// A channel is multiplied by 255, truncated towards zero and cut to its low eight bits, with alpha
// fixed at FF. So 0.5 gives 127.5 and then 7F, 2 gives 510 (1FE) and then FE, 1.004 gives 256 and
// then 00, and -0.5 gives -127 and then 81. Values outside 0 to 1 wrap instead of being clamped.
TEST(ClearColorTest, EachChannelIsTruncatedAndWrapsAtEightBits)
{
    const struct
    {
        float r, g, b;
        D3DCOLOR colour;
    } cases[] = {
        {0, 0, 0, 0xFF000000},
        {1, 0.5f, 0.999f, 0xFFFF7FFE},
        {2, 1.004f, -0.5f, 0xFFFE0081},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.colour, ClearColorFromTuning(c.r, c.g, c.b)) << c.r << " " << c.g << " " << c.b;
}

TEST(ClearColorTest, TheLinkFollowsTheBackgroundColour)
{
    TuningControl tuning;
    tuning.GetValueRef("BackgroundColor.G") = 1;
    D3DCOLOR colour = 0;
    // Linking fills the colour at once from the current tuning, where the unset channels count as
    // 0. Later link calls write to the same variable, so it has to outlive them.
    LinkClearColor(tuning, colour, nullptr);
    EXPECT_EQ(0xFF00FF00, colour);
    tuning.GetValueRef("BackgroundColor.B") = 1;
    tuning.CallLinks("BackgroundColor.B");
    EXPECT_EQ(0xFF00FFFF, colour);
}

// Ramp.C has no value, which ends the parse there: the two lines before it are kept and counted,
// and Ramp.D.r is dropped although it is well formed.
TEST(ColorRampTest, LinesAreTakenUpToTheFirstThatFails)
{
    TuningControl ramps;
    EXPECT_EQ(2u,
              ParseColorRamps(ramps, {"Ramp.A.r 0.5", "Ramp.B.r 0.25", "Ramp.C", "Ramp.D.r 1"}));
    EXPECT_TRUE(ramps.Exists("Ramp.A.r"));
    EXPECT_EQ(0.25f, ramps.GetValueRef("Ramp.B.r"));
    EXPECT_FALSE(ramps.Exists("Ramp.C"));
    EXPECT_FALSE(ramps.Exists("Ramp.D.r"));
    EXPECT_TRUE(ramps.GetRoot().IsExpanded());
    EXPECT_EQ(-1, ramps.GetCursorValueIndex());
}

// Matching is case-sensitive and the prefixes differ in strictness. Debug matches without a dot,
// so DebugX counts, whereas Materials and Fog need something after the dot and give None on their
// own. Camera.SpeedFactor does not match the CameraSelector prefix.
TEST(TuningChangeTest, TheFirstMatchingPrefixDecides)
{
    const struct
    {
        const char* path;
        TuningChange change;
    } cases[] = {
        {"Debug.DrawLabels", TuningChange::DebugDrawing},
        {"DebugX", TuningChange::DebugDrawing},
        {"CameraSelector.BlackTime", TuningChange::CameraTuning},
        {"Sounds.RolloffFactor", TuningChange::SoundTuning},
        {"Units.HeadRotation", TuningChange::None},
        {"Materials.Glass.Alpha", TuningChange::MaterialGroups},
        {"Materials", TuningChange::None},
        {"Fog.Density", TuningChange::HeightFog},
        {"Fog", TuningChange::None},
        {"Camera.SpeedFactor", TuningChange::None},
        {"debug.DrawLabels", TuningChange::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.change, ClassifyTuningChange(c.path)) << c.path;
}

TEST_F(CitySetupTest, DebugLabelsSwitchAxesAndNamesOfEveryGeometryObject)
{
    GeomObject* a = AddBox("A");
    GeomObject* b = AddBox("B");
    // The box flag is set beforehand to show that the switch adds and removes just the axes and
    // name bits, leaving other flags as they were.
    b->debugFlags = kDebugBox;
    SetDebugLabels(*scene, true);
    EXPECT_EQ(uint32_t(kDebugAxes | kDebugName), a->debugFlags);
    EXPECT_EQ(uint32_t(kDebugAxes | kDebugName | kDebugBox), b->debugFlags);
    SetDebugLabels(*scene, false);
    EXPECT_EQ(0u, a->debugFlags);
    EXPECT_EQ(uint32_t(kDebugBox), b->debugFlags);
}
