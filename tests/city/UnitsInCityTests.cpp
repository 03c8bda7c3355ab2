// Tests of the city class: the pedestrians in the city: lit parts, heads, ambient colour and
// switches.
#include "city/CityTestApp.h"
#include "city/CitySceneTest.h"

#include "Graphics/Material.h"
#include "Scene/GeomObject.h"
#include "Scene/HeadRotationModifier.h"
#include "Scene/Mesh.h"
#include "Scripting/Unit.h"
#include "Scripting/UnitController.h"
#include "Scripting/UnitSwitches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Starts the city on small packs and scripts written to disk and checks what becomes of its
// pedestrians. The fixture writes the files first; a test then makes a UnitsApp, which opens
// members of the city class to the tests, and calls InitScene, after which the units, the light
// group and the head modifiers can be looked at. Settings that start-up reads are written before
// InitScene. Later changes need two steps: GetValueRef stores the number and CallLinks hands it on
// to the objects.
class UnitsApp : public CityTestApp
{
public:
    using CopperGlen::LightGroupObjects;
    using CopperGlen::m_HeadModifiers;
    using CopperGlen::m_pCarSystem;
    using CopperGlen::m_pMainScene;
    using CopperGlen::m_pUnitController;
    using CopperGlen::Units;

    GeomObject* Geom(const char* name) const { return m_pMainScene->GetGeomObject(name); }
    // Compares pointers, not names, so a copy of an object is a different member. Null is never in
    // the group.
    bool InUnitsGroup(GeomObject* object) const
    {
        const std::vector<GeomObject*> members = LightGroupObjects("Units");
        return object && std::find(members.begin(), members.end(), object) != members.end();
    }
};

// The unit's part whose name starts so: a unit name met before in the process puts the unit on
// numbered copies of its objects.
GeomObject* Part(CUnit* unit, const std::string& name)
{
    // The callback cannot end the walk, so the first match is kept and later ones are passed over.
    // Only the start of the name is compared: "Anna" would fit "Anna_umbrella" too, which is why
    // the tests take a figure from m_pGeometry and use this for the other parts. No match gives
    // null.
    GeomObject* found = nullptr;
    unit->m_pRootDummy->ForEachDescendant(
        [&](Object* part)
        {
            if (!found && part->IsGeomObject() && part->name.compare(0, name.size(), name) == 0)
                found = static_cast<GeomObject*>(part);
        });
    return found;
}

// Reaches the selector of a head modifier the city made.
class HeadAccess : public CameraAwareTargetedHeadRotationModifier
{
public:
    static LookTargetGroup& Targets(CameraAwareTargetedHeadRotationModifier& head)
    {
        return head.GetTargetGroup(0);
    }
    // C++ lets a derived class read a protected member only through its own type, hence the cast.
    // HeadAccess must stay without fields and virtual methods of its own, because the city did not
    // create the head as a HeadAccess.
    static Object* View(CameraAwareTargetedHeadRotationModifier& head)
    {
        return static_cast<HeadAccess&>(head).m_pViewObject;
    }
};

// The scripts start two units: Anna with a head dummy, an umbrella on her head bone and a skate
// board under her dummy, and Ben without a head dummy.
const char kUnitsScript[] = "function lua_Proxy:Init() end\n"
                            "function lua_Proxy:Render() end\n"
                            "function Unit:Idle() end\n"
                            "function UnitManager:Init()\n"
                            "  Manager:AddUnit('Anna_dummy', 'Anna', '_anna', 'Idle')\n"
                            "  Manager:AddUnit('Ben_dummy', 'Ben', '_ben', 'Idle')\n"
                            "end\n";

// Writes the whole set of files anew for each test. InitScene reads them, so a test can still
// replace a pack as long as it does so before that call.
class UnitsInCityTest : public CitySceneTest
{
protected:
    // The general city files come first, so that a file written after them wins where both have
    // the same name.
    void SetUp() override
    {
        SceneTest::SetUp();
        WriteCityFiles();
        ScenePack::Scene main;
        PackMessages::AddBoxMesh(PackMessages::AddNode(main, "Ground_01"), {-50, -50, -1},
                                 {50, 50, 0});
        PackMessages::AddMaterial(main, "Plain");
        PackMessages::AddLight(main, "Starlight Sun");
        WritePack("CopperGlen.SSS", main);
        WriteBytes("UnitUtil.lua", "utilities = true\n");
        WriteBytes("Units.lua", kUnitsScript);
        WriteUnitsPack(true);
    }

    // Without the walk surface the pack is otherwise the same, so a different outcome comes from
    // that surface alone. A second call replaces the Units.SSS that SetUp wrote.
    void WriteUnitsPack(bool withWalkSurface)
    {
        using namespace PackMessages;
        ScenePack::Scene units;
        for (const char* name : {"Skin", "Umbrella", "Board", "Plain"})
            AddMaterial(units, name);
        if (withWalkSurface)
            AddBoxMesh(AddNode(units, "Unit_walk_01"), {-20, -20, 0}, {20, 20, 0.1f});
        AddNode(units, "Anna_dummy");
        AddBoxMesh(AddNode(units, "Anna", "Anna_dummy"), {0, 0, 0}, {0.4f, 0.4f, 1.7f}, "Skin");
        // The head has no mesh and carries both the view dummy and the umbrella. The head test
        // relies on this nesting: it looks for the modifier on the view dummy's parent.
        AddNode(units, "Anna_head", "Anna_dummy");
        AddNode(units, "Anna_viewdirection_dummy", "Anna_head");
        AddBoxMesh(AddNode(units, "Anna_umbrella", "Anna_head"), {0, 0, 1}, {0.1f, 0.1f, 2},
                   "Umbrella");
        AddBoxMesh(AddNode(units, "Skate_board_01", "Anna_dummy"), {0, 0, 0}, {0.8f, 0.2f, 0.1f},
                   "Board");
        AddNode(units, "Ben_dummy");
        AddBoxMesh(AddNode(units, "Ben", "Ben_dummy"), {0, 0, 0}, {0.4f, 0.4f, 1.8f}, "Skin");
        // The shop window is written before the fountain, yet the head test expects the fountain
        // first, so the order of the targets is not that of the pack.
        for (const char* name : {"Shop_window_UnitTarget_01", "Fountain_UnitTarget_01"})
            AddBoxMesh(AddNode(units, name), {5, 5, 0}, {6, 6, 2});
        WritePack("Units.SSS", units);
    }
};

// An object that is null or has no meshes gives null. The tests use the result at once, so they
// pass objects that have a mesh.
Material* FirstMaterial(GeomObject* object)
{
    return object && object->GetNumMeshes() ? object->GetMesh(0)->GetMaterial() : nullptr;
}
} // namespace

TEST_F(UnitsInCityTest, TheUnitsPartsAreLitByTheirGroupButTheSkateBoardKeepsItsLook)
{
    UnitsApp app;
    app.InitScene();
    ASSERT_NE(nullptr, app.m_pUnitController);
    // The units stand in the order in which UnitManager:Init adds them: index 0 is Anna, index 1
    // is Ben.
    const std::vector<CUnit*> units = app.Units();
    ASSERT_EQ(2u, units.size());
    for (CUnit* unit : units)
        EXPECT_FLOAT_EQ(D3DX_PI, unit->m_UserAngles[2]);

    // The figures keep their own effect and join the group; the umbrella draws lit, without the
    // ambient colour of its own.
    CUnit* anna = units[0];
    CUnit* ben = units[1];
    for (CUnit* unit : units)
    {
        EXPECT_TRUE(app.InUnitsGroup(unit->m_pGeometry)) << unit->m_Name;
        EXPECT_NE("DynamicLight.*",
                  FirstMaterial(unit->m_pGeometry)->technique.GetEffectNameTemplate());
    }
    GeomObject* umbrella = Part(anna, "Anna_umbrella");
    ASSERT_NE(nullptr, umbrella);
    EXPECT_TRUE(app.InUnitsGroup(umbrella));
    EXPECT_EQ("DynamicLight.*", FirstMaterial(umbrella)->technique.GetEffectNameTemplate());
    // Mesh-less objects stay out of the group.
    EXPECT_FALSE(app.InUnitsGroup(Part(anna, "Anna_head")));

    GeomObject* board = Part(anna, "Skate_board_01");
    ASSERT_NE(nullptr, board);
    EXPECT_FALSE(app.InUnitsGroup(board));
    EXPECT_EQ("Basic.*", FirstMaterial(board)->technique.GetEffectNameTemplate());
    // The board's ambient state is noted before the tuning changes, to be compared with its state
    // afterwards.
    const bool boardAmbient = board->ambientEnabled;
    const D3DCOLOR boardColour = board->ambientColor;

    // The ambient colour: every part but the board, now and on every change.
    TuningControl& tuning = app.GetTuningControl();
    // All three channels are stored before one link is called. The link of the blue channel alone
    // has to build the whole colour, red and green included.
    tuning.GetValueRef("Units.Ambient.r") = 0.5f;
    tuning.GetValueRef("Units.Ambient.g") = 1.2f;
    tuning.GetValueRef("Units.Ambient.b") = -0.1f;
    tuning.CallLinks("Units.Ambient.b");
    for (GeomObject* part : {anna->m_pGeometry, umbrella, ben->m_pGeometry})
    {
        EXPECT_TRUE(part->ambientEnabled) << part->name;
        // 0.5 * 255 = 127.5 rounds up to 128, 1.2 is limited to 255 and -0.1 to 0; alpha is full.
        EXPECT_EQ(D3DCOLOR_ARGB(255, 128, 255, 0), part->ambientColor) << part->name;
    }
    EXPECT_EQ(boardAmbient, board->ambientEnabled);
    EXPECT_EQ(boardColour, board->ambientColor);

    // The walk surface is out of the scene but kept for the controller.
    EXPECT_EQ(nullptr, app.Geom("Unit_walk_01"));
    ASSERT_NE(nullptr, app.m_pUnitController->m_pSurfaceObject);
    EXPECT_EQ("Unit_walk_01", app.m_pUnitController->m_pSurfaceObject->name);
    // The crosswalks depend on the pedestrians: the test without a walk surface expects none.
    EXPECT_EQ(4u, app.m_pCarSystem->crosswalks.size());
}

TEST_F(UnitsInCityTest, TheAmbientChannelsRoundToBytes)
{
    UnitsApp app;
    app.InitScene();
    ASSERT_EQ(2u, app.Units().size());
    // 0.2509804 is 64 / 255 and must come back as 64. 0.5 gives 127.5, which rounding takes to 128
    // where cutting would leave 127. The values outside 0 to 1 stop at the ends.
    const struct
    {
        float value;
        DWORD byte;
    } cases[] = {{0.2509804f, 64}, {1.2f, 255}, {-0.1f, 0}, {0.5f, 128}, {1, 255}, {0, 0}};
    TuningControl& tuning = app.GetTuningControl();
    for (const auto& c : cases)
    {
        tuning.GetValueRef("Units.Ambient.r") = c.value;
        // Green and blue stay at opposite ends, so a channel put in the wrong place would show in
        // the colour.
        tuning.GetValueRef("Units.Ambient.g") = 0;
        tuning.GetValueRef("Units.Ambient.b") = 1;
        tuning.CallLinks("Units.Ambient.r");
        EXPECT_EQ(D3DCOLOR_ARGB(255, c.byte, 0, 255), app.Units()[1]->m_pGeometry->ambientColor)
            << c.value;
    }
}

TEST_F(UnitsInCityTest, EachHeadDummyGetsItsOwnModifierOverEverySight)
{
    UnitsApp app;
    app.InitScene();
    // Ben has no head dummy, so no head.
    ASSERT_EQ(1u, app.m_HeadModifiers.size());
    CameraAwareTargetedHeadRotationModifier& head = *app.m_HeadModifiers[0];
    Object* dummy = Part(app.Units()[0], "Anna_viewdirection_dummy");
    ASSERT_NE(nullptr, dummy);
    EXPECT_EQ(dummy, HeadAccess::View(head));
    // The modifier turns the head, so it sits on the view dummy's parent, while the dummy itself
    // is only the view object.
    const std::vector<ObjectModifier*>& modifiers = dummy->parent->modifiers;
    EXPECT_NE(modifiers.end(), std::find(modifiers.begin(), modifiers.end(), &head));

    LookTargetGroup& targets = HeadAccess::Targets(head);
    ASSERT_EQ(2, targets.GetCount());
    EXPECT_EQ("Fountain_UnitTarget_01", targets.Get(0)->name);
    EXPECT_EQ("Shop_window_UnitTarget_01", targets.Get(1)->name);
    // The test runs no frame after InitScene, so no target has been picked or counted yet.
    EXPECT_EQ(-1, targets.GetLastPick());
    EXPECT_EQ(0, targets.GetUseCount(0) + targets.GetUseCount(1));
    // Its settings follow the branch.
    TuningControl& tuning = app.GetTuningControl();
    EXPECT_TRUE(tuning.Exists("Units.HeadRotation.CameraTrackingProbability"));
    EXPECT_TRUE(tuning.Exists("Units.HeadRotation.TargetMaxDistance"));
}

TEST_F(UnitsInCityTest, TheAlternativePathFindingSwitchesOnAboveATenth)
{
    // The limit itself, 0.1, still counts as off. The null row leaves the setting out, and the
    // algorithm is then on.
    const struct
    {
        const char* value;
        bool on;
    } cases[] = {{"0.1", false}, {"0.11", true}, {nullptr, true}};
    for (const auto& c : cases)
    {
        UnitsApp app;
        // The global starts at the opposite of the expected value, so a match proves that
        // InitScene set it and that nothing was left over from the row before.
        g_UseAltPathFindingAlgorithm = !c.on;
        if (c.value)
            app.GetTuningControl().GetValueRef("Units.UseAltPathFindingAlgorithm") =
                std::stof(c.value);
        app.InitScene();
        EXPECT_EQ(c.on, g_UseAltPathFindingAlgorithm) << (c.value ? c.value : "missing");
    }
}

TEST_F(UnitsInCityTest, WithoutTheWalkSurfaceThereAreNoPedestriansAndTheCrosswalksHaveNone)
{
    // Replaces the pack from SetUp before the app reads it.
    WriteUnitsPack(false);
    UnitsApp app;
    app.InitScene();
    EXPECT_EQ(nullptr, app.m_pUnitController);
    // Units has to cope with the missing controller and give an empty list.
    EXPECT_TRUE(app.Units().empty());
    EXPECT_TRUE(app.m_pCarSystem->crosswalks.empty());
    EXPECT_TRUE(app.m_HeadModifiers.empty());
    EXPECT_TRUE(app.LightGroupObjects("Units").empty());
    // The pack's objects are in the scene all the same.
    EXPECT_NE(nullptr, app.Geom("Skate_board_01"));
}
