// Tests of the foliage groups read from the lines of "Leaves.txt": headers, dropped empty
// groups, the objects each pattern line adds, and lines that are not patterns; and of the city's
// leaves step with its switch off, as shipped, and on.
#include "city/LeavesGroups.h"

#include "city/CityTestApp.h"
#include "city/CitySceneTest.h"

#include "Graphics/Material.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Scene/SceneFixture.h"
#include "Support/ShippedEffects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class LeavesGroupsTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        for (const char* name : {"Tree_01", "Tree_02", "Bush_01", "Wall_01"})
            scene->AddObject(new GeomObject(name));
    }

    // Each group as "name: object object ...".
    std::vector<std::string> Read(const std::vector<std::string>& lines)
    {
        std::vector<std::string> described;
        for (const LeavesGroup& group : ReadLeavesGroups(lines, *scene))
        {
            std::string text = group.name + ":";
            for (const GeomObject* object : group.objects)
                text += " " + object->name;
            described.push_back(text);
        }
        return described;
    }
};

TEST_F(LeavesGroupsTest, HeadersOpenGroupsAndEmptyGroupsAreDropped)
{
    EXPECT_EQ((std::vector<std::string>{"Trees: Tree_01 Tree_02", "Bushes: Bush_01"}),
              Read({"[Trees]", "Tree_.*", "[Empty]", "", "[Bushes]", "Bush_01"}));
}

TEST_F(LeavesGroupsTest, OddLinesReadAsTheFileMeansThem)
{
    struct Case
    {
        std::vector<std::string> lines;
        std::vector<std::string> groups;
    } cases[] = {
        // The last character goes whatever it is; two-character headers are no headers.
        {{"[AB", "Tree_01", "[A", "Bush_01"}, {"A: Tree_01 Bush_01"}},
        // Objects before any header: a group without a name.
        {{"Wall_01", "[Trees]", "Tree_02"}, {": Wall_01", "Trees: Tree_02"}},
        // Two lines naming one object add it twice.
        {{"[Trees]", "Tree_01", "Tree_0[1]"}, {"Trees: Tree_01 Tree_01"}},
        // A bad expression matches nothing; a name matches whole only.
        {{"[Trees]", "Tree_(", "Tree", "Tree_02"}, {"Trees: Tree_02"}},
        {{}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lines.empty() ? "" : c.lines[0]);
        EXPECT_EQ(c.groups, Read(c.lines));
    }
}
} // namespace

namespace
{
class LeavesApp : public CityTestApp
{
public:
    using CopperGlen::InitLeaves;
    using CopperGlen::m_bAnimatedLeaves;
    using CopperGlen::m_pLeavesManager;
    using CopperGlen::m_pMainScene;

    void Load()
    {
        m_pMainScene = MakeScene(GetDevice()).release();
        ReplaceScene(m_pSkyboxScene, MakeScene(GetDevice()));
        ReplaceScene(m_pReflectionScene, MakeScene(GetDevice()));
        LoadScenePacks();
    }
    std::string TemplateOf(const std::string& material) const
    {
        return m_pMainScene->GetMaterial(material)->technique.GetEffectNameTemplate();
    }
};

// Two crowns of the group Trees, one whose material mixes its diffuse maps, and a wall.
class CityLeavesTest : public CitySceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        WriteCityFiles();
        UseShippedEffects(m_Effects);
        ScenePack::Scene main;
        PackMessages::AddMaterial(main, "Crown");
        PackMessages::AddMaterial(main, "Crown_mixed")
            ->set_metadata(R"({"diffuseMixMode": "MULTIPLY"})");
        PackMessages::AddMaterial(main, "Wall");
        PackMessages::AddBoxMesh(PackMessages::AddNode(main, "Tree_01_leaves"), {0, 0, 0},
                                 {1, 1, 1}, "Crown");
        PackMessages::AddBoxMesh(PackMessages::AddNode(main, "Tree_02_leaves"), {3, 0, 0},
                                 {4, 1, 1}, "Crown_mixed");
        PackMessages::AddBoxMesh(PackMessages::AddNode(main, "Wall_01"), {0, 5, 0}, {1, 6, 1},
                                 "Wall");
        WritePack("CopperGlen.SSS", main);
        WriteBytes("Leaves.txt", "[Trees]\r\nTree_.*_leaves\r\n");
    }
    void TearDown() override
    {
        EffectManager::DeleteInstance();
        Storage::CMainStorage::GetInstance().RemoveStorage(&m_Effects);
        SceneTest::TearDown();
    }

    Storage::CDiskStorage m_Effects;
};
} // namespace

// As shipped the listed objects only draw unblended; switched on, they sway through the leaves
// effects under their group's keys and follow the scene's fog.
TEST_F(CityLeavesTest, TheListedFoliageSwaysOnlyWithTheSwitchOn)
{
    for (bool animated : {false, true})
    {
        SCOPED_TRACE(animated ? "switched on" : "as shipped");
        LeavesApp app;
        EXPECT_FALSE(app.m_bAnimatedLeaves) << "the switch is off unless a caller turns it on";
        app.m_bAnimatedLeaves = animated;
        app.Load();
        app.InitLeaves();
        for (const char* name : {"Tree_01_leaves", "Tree_02_leaves"})
        {
            const GeomObject* object = app.m_pMainScene->GetGeomObject(name);
            ASSERT_NE(nullptr, object) << name;
            EXPECT_TRUE(object->renderStateOverrides.alphaBlendSet) << name;
            EXPECT_FALSE(object->renderStateOverrides.alphaBlend) << name;
        }
        EXPECT_FALSE(
            app.m_pMainScene->GetGeomObject("Wall_01")->renderStateOverrides.alphaBlendSet);
        TuningControl& tuning = app.GetTuningControl();
        EXPECT_EQ(animated ? 2u : 0u, app.m_pLeavesManager->GetLeaves().size());
        EXPECT_EQ(animated ? "Leaves" : "Basic.*", app.TemplateOf("Crown"));
        EXPECT_EQ(animated ? "Leaves_MatDiffMix" : "Basic.*", app.TemplateOf("Crown_mixed"));
        EXPECT_EQ("Basic.*", app.TemplateOf("Wall"));
        EXPECT_EQ(animated, tuning.HasLinks("Leaves.Trees.WaveSpeed.X"));
        EXPECT_EQ(animated, tuning.HasLinks("Fog.Mode"));
    }
}
