// Tests of the city class: multi-materials, colour ramps and tangents at load.
#include "city/CityTestApp.h"
#include "city/CitySceneTest.h"

#include "Graphics/Material.h"
#include "Graphics/MaterialEffectFiles.h"
#include "Graphics/MaterialMaps.h"
#include "Scene/GeomObject.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

namespace
{
class MaterialsApp : public CityTestApp
{
public:
    using CopperGlen::InitBumpInformation;
    using CopperGlen::InitMultiMaterials;
    using CopperGlen::m_ColorRampTuning;
    using CopperGlen::m_pMainScene;

    // The material as the pack would have given it: these maps, this effect, these properties;
    // it is prepared again at its next use.
    Material* Give(const std::string& name, std::initializer_list<int> maps,
                   const std::string& effect = "Basic.*", const char* properties = nullptr)
    {
        Material* material = m_pMainScene->GetMaterial(name);
        for (int slot : maps)
            material->technique.GetMaps().SetPresent(slot, true);
        material->technique.SetEffectNameTemplate(effect);
        if (properties)
            material->userProperties = nlohmann::json::parse(properties);
        material->dirty = true;
        return material;
    }
    Technique* TechniqueOf(const std::string& name)
    {
        return m_pMainScene->GetMaterial(name)->GetTechnique();
    }
};

const char* const kMaterials[] = {"Birch_leaves_01", "Bridge_green_01", "Fence_paint", "Shed_wood",
                                  "Wall_moss",       "Plain_paint",     "Rock_bump",   "Sign_face"};

// One box a material, the multi-materials' effects with their ramp variable, a blend effect
// without it, and plain, diffuse and bump effects, the bump one reading tangents.
class MaterialsTest : public CitySceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        WriteCityFiles();
        m_pEffects.reset(new MaterialEffectFiles);
        const std::string ramp = MaterialEffectFiles::LitPass() +
                                 "<PixelShaderConstant Type=\"Float4\" Register=\"0\" "
                                 "Value=\"Variable:ColorRamp\"/>";
        const struct
        {
            const char* file;
            const char* name;
            std::vector<std::string> maps;
            std::string pass;
        } effects[] = {
            {"MM.xml", "CG.MultiMaterial", {"Diffuse", "Diffuse2", "Alpha"}, ramp},
            {"MMV.xml", "CG.MultiMaterial_VertexColor", {"Diffuse", "Diffuse2"}, ramp},
            {"MMN.xml", "CG.MultiMaterial_NormalZMask", {"Diffuse", "Diffuse2"}, ramp},
            {"VC.xml",
             "CG.VertexColorBlend",
             {"Diffuse", "Diffuse2"},
             MaterialEffectFiles::LitPass()},
            {"B.xml", "CG.Basic", {}, MaterialEffectFiles::LitPass()},
            {"BD.xml", "CG.BasicDiffuse", {"Diffuse"}, MaterialEffectFiles::LitPass()},
            {"BB.xml", "CG.BasicBump", {"Bump"}, MaterialEffectFiles::TangentPass()},
        };
        for (const auto& e : effects)
            m_pEffects->Write(e.file, MaterialEffectFiles::Text(e.name, e.maps, {e.pass}));

        ScenePack::Scene main;
        for (const char* name : kMaterials)
        {
            PackMessages::AddMaterial(main, name);
            PackMessages::AddBoxMesh(PackMessages::AddNode(main, std::string("Box_") + name),
                                     {0, 0, 0}, {1, 1, 1}, name);
        }
        WritePack("CopperGlen.SSS", main);
        WriteBytes("ColorRamp.txt", "MultiMaterials.Bridge_green_01.ColorRamp.Min 0.33\n"
                                    "MultiMaterials.Bridge_green_01.ColorRamp.Max 0.46\n");
    }
    void TearDown() override
    {
        m_pEffects.reset();
        SceneTest::TearDown();
    }

    // The multi-materials of the table, set up after the load, and the set-up step run twice.
    void GiveMultiMaterials(MaterialsApp& app)
    {
        app.Give("Birch_leaves_01", {kMapDiffuse, kMapDiffuse2, kMapAlpha}, "Diffuse.*");
        app.Give("Bridge_green_01", {kMapDiffuse, kMapDiffuse2});
        app.Give("Fence_paint", {kMapDiffuse, kMapDiffuse2}, "Basic.*",
                 R"({"mixShaderMode": "VERTEXCOLOR_FACTOR"})");
        app.Give("Shed_wood", {kMapDiffuse, kMapDiffuse2}, "VertexColor.*");
        app.Give("Wall_moss", {kMapDiffuse, kMapDiffuse2}, "Basic.*", R"({"mixShaderMode": 3})");
        app.Give("Plain_paint", {kMapDiffuse}, "Diffuse.*");
        for (int run = 0; run < 2; ++run)
            app.InitMultiMaterials();
    }

    std::unique_ptr<MaterialEffectFiles> m_pEffects;
};
} // namespace

TEST_F(MaterialsTest, EachMultiMaterialTakesTheEffectItsMapsAndPropertiesCallFor)
{
    MaterialsApp app;
    app.InitScene();
    GiveMultiMaterials(app);
    const struct
    {
        const char* material;
        const char* effect;
        const char* chosen;
    } cases[] = {
        {"Birch_leaves_01", "MultiMaterial.*", "CG.MultiMaterial"},
        {"Fence_paint", "MultiMaterial_VertexColor.*", "CG.MultiMaterial_VertexColor"},
        {"Shed_wood", "VertexColor.*", "CG.VertexColorBlend"},
        // A mode that is no text asks for nothing.
        {"Wall_moss", "MultiMaterial_NormalZMask.*", "CG.MultiMaterial_NormalZMask"},
        {"Bridge_green_01", "MultiMaterial_NormalZMask.*", "CG.MultiMaterial_NormalZMask"},
        // Without a second diffuse map the material is no multi-material.
        {"Plain_paint", "Diffuse.*", nullptr},
    };
    for (const auto& c : cases)
    {
        Material* material = app.m_pMainScene->GetMaterial(c.material);
        EXPECT_EQ(c.effect, material->technique.GetEffectNameTemplate()) << c.material;
        if (!c.chosen)
            continue;
        EXPECT_FALSE(material->dirty) << c.material;
        EXPECT_EQ(c.chosen, material->technique.GetEffect().GetName()) << c.material;
    }
}

// The ramp of "ColorRamp.txt" reaches the effect as (min, max, 1, 1); a material the text
// leaves out gets 0 and 1; one whose effect has no ramp, or that is no multi-material, gets no
// keys. A later change of a key reaches the effect.
TEST_F(MaterialsTest, TheColourRampsFollowTheirKeysWithZeroAndOneForMissingOnes)
{
    MaterialsApp app;
    app.InitScene();
    GiveMultiMaterials(app);
    TuningControl& ramps = app.m_ColorRampTuning;
    const struct
    {
        const char* material;
        bool keys;
        D3DXVECTOR4 ramp;
    } cases[] = {
        {"Bridge_green_01", true, D3DXVECTOR4(0.33f, 0.46f, 1, 1)},
        {"Wall_moss", true, D3DXVECTOR4(0, 1, 1, 1)},
        {"Shed_wood", false, D3DXVECTOR4()},
        {"Plain_paint", false, D3DXVECTOR4()},
    };
    for (const auto& c : cases)
    {
        const std::string key = std::string("MultiMaterials.") + c.material + ".ColorRamp.";
        EXPECT_EQ(c.keys, ramps.Exists(key + "Min")) << c.material;
        EXPECT_EQ(c.keys, ramps.Exists(key + "Max")) << c.material;
        if (!c.keys)
            continue;
        EffectVariablePtr variable = app.TechniqueOf(c.material)->FindVariable("ColorRamp");
        ASSERT_NE(nullptr, variable) << c.material;
        EXPECT_EQ(c.ramp, variable->vector) << c.material;
    }

    ramps.GetValueRef("MultiMaterials.Bridge_green_01.ColorRamp.Max") = 0.8f;
    ramps.CallLinks("MultiMaterials.Bridge_green_01.ColorRamp.Max");
    EXPECT_EQ(D3DXVECTOR4(0.33f, 0.8f, 1, 1),
              app.TechniqueOf("Bridge_green_01")->FindVariable("ColorRamp")->vector);
}

// Tangent frames are made at load only for meshes whose technique reads them.
TEST_F(MaterialsTest, TheBumpSetUpMakesTangentsOnlyWhereAPassReadsThem)
{
    MaterialsApp app;
    app.InitScene();
    Material* bump = app.Give("Rock_bump", {kMapBump});
    Material* face = app.Give("Sign_face", {kMapDiffuse});
    EXPECT_FALSE(bump->HasPassWithFlag()) << "nothing is chosen before the preparation";
    Mesh* rock = app.m_pMainScene->GetGeomObject("Box_Rock_bump")->GetMesh(0);
    Mesh* sign = app.m_pMainScene->GetGeomObject("Box_Sign_face")->GetMesh(0);
    ASSERT_FALSE(rock->tangentsDone);

    app.InitBumpInformation();
    EXPECT_TRUE(bump->HasPassWithFlag()) << NewLog();
    EXPECT_FALSE(face->HasPassWithFlag());
    EXPECT_TRUE(rock->tangentsDone);
    EXPECT_FALSE(sign->tangentsDone);
}
