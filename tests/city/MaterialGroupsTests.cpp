// Tests of the material adjustments, the material groups and the rails: the vertex-colour
// materials, the groups by the names' first word and their tuning, and the rails lit by the
// station's lamps, drawn through the shipped effects.
#include "city/CityTestApp.h"
#include "city/CitySceneTest.h"

#include "Graphics/Map.h"
#include "Graphics/Material.h"
#include "Scene/GeomObject.h"
#include "Scene/Light.h"
#include "Scene/Mesh.h"
#include "Support/ShippedEffects.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
class GroupsApp : public CityTestApp
{
public:
    using CopperGlen::BindMaterialGroupsTuning;
    using CopperGlen::InitMaterialGroups;
    using CopperGlen::InitRailwayLights;
    using CopperGlen::InitVertexColorMaterials;
    using CopperGlen::m_LightGroups;
    using CopperGlen::m_MaterialGroups;
    using CopperGlen::m_pDynamicEnvironmentTexture;
    using CopperGlen::m_pMainScene;
    using CopperGlen::m_pRailway;

    // The scenes made and the packs loaded, as the set-up does before its steps.
    void Load()
    {
        m_pMainScene = MakeScene(GetDevice()).release();
        ReplaceScene(m_pSkyboxScene, MakeScene(GetDevice()));
        ReplaceScene(m_pReflectionScene, MakeScene(GetDevice()));
        LoadScenePacks();
    }
    // The material as a pack with these maps would have given it; prepared at its next use.
    Material* Give(const std::string& name, std::initializer_list<int> maps,
                   const char* properties = nullptr)
    {
        Material* material = m_pMainScene->GetMaterial(name);
        for (int slot : maps)
            material->technique.GetMaps().SetPresent(slot, true);
        if (properties)
            material->userProperties = nlohmann::json::parse(properties);
        material->dirty = true;
        return material;
    }
    std::string TemplateOf(const std::string& name) const
    {
        return m_pMainScene->GetMaterial(name)->technique.GetEffectNameTemplate();
    }
    // The x of a variable of the material's chosen technique; NaN without one.
    float VariableX(const std::string& material, const char* variable)
    {
        Technique* technique = m_pMainScene->GetMaterial(material)->GetTechnique();
        EffectVariablePtr found = technique ? technique->FindVariable(variable) : nullptr;
        return found ? found->vector.x : NAN;
    }
};

// A box of positions and vertex colours, as a mesh with D3DFVF_DIFFUSE.
void AddColouredBox(ScenePack::GeomObject* object, const std::string& material)
{
    PackMessages::AddBoxMesh(object, {0, 0, 0}, {1, 1, 1}, material);
    ScenePack::Mesh* mesh = object->mutable_meshframe(0)->mutable_mesh(0);
    mesh->set_vertexformat(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    std::string vertices;
    const std::string positions = mesh->vertices();
    for (int i = 0; i < 8; ++i)
    {
        vertices.append(positions, i * 12, 12);
        const uint32_t colour = 0xFF808080;
        vertices.append(reinterpret_cast<const char*>(&colour), sizeof(colour));
    }
    mesh->set_vertices(vertices);
}

class MaterialGroupsTest : public CitySceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        WriteCityFiles();
        UseShippedEffects(m_Effects);
    }
    void TearDown() override
    {
        // The manager closes its files through the storage, so it goes first.
        EffectManager::DeleteInstance();
        Storage::CMainStorage::GetInstance().RemoveStorage(&m_Effects);
        SceneTest::TearDown();
    }

    Storage::CDiskStorage m_Effects;
};
} // namespace

// Materials of meshes with vertex colours move to the vertex-colour effects, each once however
// many meshes share it; a material that mixes by the vertex colour already keeps its effect, and
// one of a mesh without colours is left alone.
TEST_F(MaterialGroupsTest, VertexColouredMeshesTakeTheVertexColourEffectsOnce)
{
    ScenePack::Scene main;
    for (const char* name : {"Tinted", "Shared_glow", "Mixed", "Plain_paint"})
        PackMessages::AddMaterial(main, name);
    AddColouredBox(PackMessages::AddNode(main, "Wall_01"), "Tinted");
    AddColouredBox(PackMessages::AddNode(main, "Sign_01"), "Shared_glow");
    AddColouredBox(PackMessages::AddNode(main, "Sign_02"), "Shared_glow");
    AddColouredBox(PackMessages::AddNode(main, "Bed_01"), "Mixed");
    PackMessages::AddBoxMesh(PackMessages::AddNode(main, "Box_01"), {0, 0, 0}, {1, 1, 1},
                             "Plain_paint");
    WritePack("CopperGlen.SSS", main);
    GroupsApp app;
    app.Load();
    app.Give("Tinted", {kMapDiffuse});
    // No vertex-colour effect has a light map alone: each try at one says so.
    app.Give("Shared_glow", {kMapLight});
    app.Give("Mixed", {kMapDiffuse, kMapDiffuse2}, R"({"mixShaderMode": "VERTEXCOLOR_FACTOR"})");
    NewLog();
    app.InitVertexColorMaterials();

    Material* tinted = app.m_pMainScene->GetMaterial("Tinted");
    EXPECT_EQ("VertexColor.*", app.TemplateOf("Tinted"));
    EXPECT_FALSE(tinted->dirty) << "the technique is rebuilt at once";
    EXPECT_EQ("CG.VertexColorDiffuse", tinted->technique.GetEffect().GetName());
    EXPECT_NE(nullptr, tinted->GetTechnique());
    EXPECT_EQ("VertexColor.*", app.TemplateOf("Shared_glow"));
    const std::string log = NewLog();
    const std::string failure = "Shared_glow: FAILED to find suitable effect";
    ASSERT_NE(std::string::npos, log.find(failure)) << log;
    EXPECT_EQ(std::string::npos, log.find(failure, log.find(failure) + 1)) << log;
    EXPECT_EQ("Basic.*", app.TemplateOf("Mixed"));
    EXPECT_EQ("Basic.*", app.TemplateOf("Plain_paint"));
}

// A name joins the group of the text before its first blank; a name without a blank joins none.
// An EnvAlpha material without an Environment map gets the scene's cube, which holds a reference
// of its own, and is prepared again; without a cube it still gets the map, holding nothing.
TEST_F(MaterialGroupsTest, MaterialsJoinTheGroupOfTheirFirstWordAndEnvAlphaGetsTheCube)
{
    ScenePack::Scene main;
    for (const char* name : {"Road curve 2", "Road_curve 1", "Glass", "Road asphalt wet"})
    {
        PackMessages::AddMaterial(main, name);
        PackMessages::AddBoxMesh(PackMessages::AddNode(main, std::string("Box ") + name), {0, 0, 0},
                                 {1, 1, 1}, name);
    }
    WritePack("CopperGlen.SSS", main);
    for (bool withCube : {true, false})
    {
        SCOPED_TRACE(withCube ? "with the cube" : "without the cube");
        GroupsApp app;
        app.Load();
        IDirect3DCubeTexture9* cube = nullptr;
        if (withCube)
        {
            ASSERT_HRESULT_SUCCEEDED(app.GetDevice()->CreateCubeTexture(
                4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr));
        }
        app.m_pDynamicEnvironmentTexture = cube;
        Material* wet = app.Give("Road asphalt wet", {kMapDiffuse, kMapEnvAlpha});
        wet->GetTechnique();
        ASSERT_FALSE(wet->dirty);
        app.InitMaterialGroups();

        std::map<std::string, std::set<std::string>> groups;
        for (const auto& group : app.m_MaterialGroups)
            for (const Material* material : group.second)
                groups[group.first].insert(material->name);
        EXPECT_EQ(
            (std::map<std::string, std::set<std::string>>{
                {"Road", {"Road asphalt wet", "Road curve 2"}}, {"Road_curve", {"Road_curve 1"}}}),
            groups);
        const MaterialMaps& maps = wet->technique.GetMaps();
        EXPECT_TRUE(maps.IsPresent(kMapEnvironment));
        EXPECT_EQ(cube, maps.GetCubeTexture(kMapEnvironment));
        EXPECT_TRUE(wet->dirty);
        EXPECT_FALSE(
            app.m_pMainScene->GetMaterial("Glass")->technique.GetMaps().IsPresent(kMapEnvironment));
        if (!cube)
            continue;
        // The map's reference and ours.
        cube->AddRef();
        EXPECT_EQ(2u, cube->Release());
        app.m_pDynamicEnvironmentTexture = nullptr;
        cube->Release();
    }
}

// The groups' values reach the effects their materials draw with; a change of one "Materials."
// key binds every group again, and a material whose effect changed meanwhile gets its group's
// values in the new one.
TEST_F(MaterialGroupsTest, AMaterialsChangeAppliesEveryGroupAgain)
{
    ScenePack::Scene main;
    for (const char* name : {"Road curve 2", "Tiles walk", "Glass"})
    {
        PackMessages::AddMaterial(main, name);
        PackMessages::AddBoxMesh(PackMessages::AddNode(main, std::string("Box ") + name), {0, 0, 0},
                                 {1, 1, 1}, name);
    }
    WritePack("CopperGlen.SSS", main);
    GroupsApp app;
    TuningControl& tuning = app.GetTuningControl();
    ASSERT_TRUE(tuning.LoadControlText("Materials.Road.SpecularPower 100\n"
                                       "Materials.Road.EnvironmentFactor 0.5\n"
                                       "Materials.Tiles.SpecularPower 40\n"));
    app.Load();
    // The rails' effect is one that reads group values.
    for (const char* name : {"Road curve 2", "Tiles walk", "Glass"})
    {
        Material* material = app.Give(name, {kMapDiffuse, kMapEnvironment, kMapEnvAlpha});
        material->SetEffectNameTemplate("Rails");
    }
    app.InitMaterialGroups();
    app.BindMaterialGroupsTuning();
    EXPECT_EQ(100.0f, app.VariableX("Road curve 2", "RailsHighlight"));
    EXPECT_EQ(0.5f, app.VariableX("Road curve 2", "RailsReflection"));
    EXPECT_EQ(40.0f, app.VariableX("Tiles walk", "RailsHighlight"));
    EXPECT_EQ(0.0f, app.VariableX("Glass", "RailsHighlight")) << "no group, no values";

    // The tiles' value changed without a call of its own, then the road's key is edited.
    tuning.GetValueRef("Materials.Tiles.SpecularPower") = 7;
    // The tiles' material draws with a new effect by then: its technique is rebuilt.
    app.m_pMainScene->GetMaterial("Tiles walk")->dirty = true;
    float& power = tuning.GetValueRef("Materials.Road.SpecularPower");
    power = 60;
    app.OnTuningChanged("Materials.Road.SpecularPower", power);
    EXPECT_EQ(60.0f, app.VariableX("Road curve 2", "RailsHighlight"));
    EXPECT_EQ(7.0f, app.VariableX("Tiles walk", "RailsHighlight"));
}

namespace
{
const char* const kRailsLamps[] = {"Light_Unit_walk_station_01_02", "Light_Unit_walk_station_01_03",
                                   "Light_Unit_walk_station_01_10", "Light_train_tunnel_01",
                                   "Light_train_tunnel_03",         "Light_train_tunnel_11"};

// The railway with its rails and its sleepers, the lamps of its group but Light_train_tunnel_09,
// another lamp, and the sun.
class RailwayTest : public MaterialGroupsTest
{
protected:
    void WriteRailway(bool withRailway)
    {
        ScenePack::Scene main;
        for (const char* name : {"Rails", "Sleepers"})
            PackMessages::AddMaterial(main, name);
        if (withRailway)
        {
            ScenePack::GeomObject* railway = PackMessages::AddNode(main, "Railway_01");
            PackMessages::AddBoxMesh(railway, {0, 0, 0}, {10, 1, 0.3f}, "Rails");
            PackMessages::AddBoxMesh(railway, {0, -1, 0}, {10, 2, 0.1f}, "Sleepers");
        }
        for (const char* lamp : kRailsLamps)
            PackMessages::AddLight(main, lamp);
        PackMessages::AddLight(main, "Light_road_01");
        PackMessages::AddLight(main, "Starlight Sun")->set_type(ScenePack::Light::DIRECTIONAL);
        WritePack("CopperGlen.SSS", main);
    }
};
} // namespace

// The group "Rails" gets the lamps the scene has and the sun, ranks them from the camera, and
// draws the railway; the rails' EnvAlpha material draws with the rails' effect under "Rails.",
// the sleepers' material stays as it was.
TEST_F(RailwayTest, TheRailsAreLitByTheLampsTheSceneHasAndReflectUnderTheirBranch)
{
    WriteRailway(true);
    GroupsApp app;
    TuningControl& tuning = app.GetTuningControl();
    ASSERT_TRUE(tuning.LoadControlText("Rails.SpecularPower 2\nRails.EnvironmentFactor 0.8\n"));
    app.Load();
    app.Give("Rails", {kMapDiffuse, kMapEnvAlpha});
    app.Give("Sleepers", {kMapDiffuse});
    NewLog();
    app.InitRailwayLights();
    const std::string log = NewLog();
    for (const char* text : {"FAILED", "Can't find variable", "Error"})
        EXPECT_EQ(std::string::npos, log.find(text)) << log;

    ASSERT_EQ(1u, app.m_LightGroups.count("Rails"));
    const LightGroup& group = app.m_LightGroups["Rails"];
    std::set<std::string> lights;
    for (const Light* light : group.lights)
        lights.insert(light->name);
    std::set<std::string> expected(std::begin(kRailsLamps), std::end(kRailsLamps));
    expected.insert("Starlight Sun");
    EXPECT_EQ(expected, lights);
    EXPECT_TRUE(group.cameraMode);
    ASSERT_EQ(1u, group.members.size());
    EXPECT_EQ(app.m_pRailway, group.members.begin()->first);

    Material* rails = app.m_pMainScene->GetMaterial("Rails");
    EXPECT_EQ("Rails", rails->technique.GetEffectNameTemplate());
    EXPECT_TRUE(rails->technique.GetMaps().IsPresent(kMapEnvironment));
    EXPECT_EQ("CG.Rails", rails->technique.GetEffect().GetName());
    EXPECT_EQ(2.0f, app.VariableX("Rails", "RailsHighlight"));
    EXPECT_EQ(0.8f, app.VariableX("Rails", "RailsReflection"));
    float& power = tuning.GetValueRef("Rails.SpecularPower");
    power = 16;
    tuning.CallLinks("Rails.SpecularPower");
    EXPECT_EQ(16.0f, app.VariableX("Rails", "RailsHighlight"));

    EXPECT_EQ("Basic.*", app.TemplateOf("Sleepers"));
    EXPECT_FALSE(
        app.m_pMainScene->GetMaterial("Sleepers")->technique.GetMaps().IsPresent(kMapEnvironment));
}

TEST_F(RailwayTest, WithoutTheRailwayTheStepEndsQuietly)
{
    WriteRailway(false);
    GroupsApp app;
    app.Load();
    NewLog();
    app.InitRailwayLights();
    EXPECT_EQ(nullptr, app.m_pRailway);
    EXPECT_EQ(0u, app.m_LightGroups.count("Rails"));
    EXPECT_EQ("", NewLog());
}
