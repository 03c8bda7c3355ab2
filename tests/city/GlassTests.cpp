// Tests of the glass list and the angle-faded halos.
#include "city/CityTestApp.h"
#include "city/CitySceneTest.h"

#include "Graphics/EffectManager.h"
#include "Graphics/Map.h"
#include "Graphics/Material.h"
#include "Graphics/MaterialEffectFiles.h"
#include "Graphics/MaterialMaps.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "city/AngleFadeGroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace
{
const float kDegree = 0.017453292f;

class GlassApp : public CityTestApp
{
public:
    using CopperGlen::AddAngleFadeObjects;
    using CopperGlen::InitGlass;
    using CopperGlen::m_AngleFadeGroups;
    using CopperGlen::m_CarGlassMaterials;
    using CopperGlen::m_GlassList;
    using CopperGlen::m_pMainScene;
    using CopperGlen::RenderGlass;
    using CopperGlen::UpdateAngleFade;

    // The main pack as the steps before the glass leave it, with the environment cube the
    // set-up loaded (the app releases it).
    void LoadMainPack(IDirect3DCubeTexture9* environment)
    {
        EffectManager::Instance()->SetMaterialSetName("CG");
        m_pMainScene = MakeScene(GetDevice()).release();
        ASSERT_TRUE(m_pMainScene->Load("CopperGlen.SSS", this));
        m_pMainScene->GetRoot()->UpdateTree();
        m_pDynamicEnvironmentTexture = environment;
    }
    GeomObject* Object(const std::string& name) { return m_pMainScene->GetGeomObject(name); }
    Material* MaterialOf(const std::string& name)
    {
        return Object(name)->GetMesh(0)->GetMaterial();
    }
    bool InGlassList(RenderQueueObjectPart* part) const
    {
        return std::count(m_GlassList.begin(), m_GlassList.end(), part) == 1;
    }
    bool InSceneQueue(RenderQueueObjectPart* part) const
    {
        const RenderQueue& queue = m_pMainScene->GetRenderQueue();
        return std::find(queue.begin(), queue.end(), part) != queue.end();
    }
};

IDirect3DCubeTexture9* MakeCube(IDirect3DDevice9* device)
{
    IDirect3DCubeTexture9* cube = nullptr;
    EXPECT_TRUE(SUCCEEDED(
        device->CreateCubeTexture(1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr)));
    return cube;
}

ULONG References(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

IDirect3DCubeTexture9* CubeOf(Material* material)
{
    return static_cast<EnvironmentMap*>(material->GetMap(kMapEnvironment))->cubeTexture;
}

// Glass objects sharing a material, one whose material has its own environment, a car clone's
// window, the lighthouse lamp's glass of two meshes and a name that only contains that prefix,
// a glass object without meshes, and a wall; the glass effect (environment only) binds one tuned
// colour, the car glass effect reads a Diffuse map as well.
class GlassTest : public CitySceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        WriteCityFiles();
        m_pEffects.reset(new MaterialEffectFiles);
        const std::string colour = "<VertexShaderConstant Type=\"Float4\" Register=\"64\" "
                                   "Value=\"Variable:GlassColor\" ParamX=\"Color.r\"/>";
        const std::string tint = "<VertexShaderConstant Type=\"Float4\" Register=\"64\" "
                                 "Value=\"Variable:CarGlass\" ParamX=\"Tint\"/>";
        m_pEffects->Write("Glass.xml",
                          MaterialEffectFiles::Text("CG.Glass", {"Environment"},
                                                    {MaterialEffectFiles::LitPass() + colour}));
        m_pEffects->Write("CarGlass.xml",
                          MaterialEffectFiles::Text("CG.SpecularGlass", {"Diffuse", "Environment"},
                                                    {MaterialEffectFiles::LitPass() + tint}));
        m_pEffects->Write("Basic.xml", MaterialEffectFiles::Text("CG.Basic", {},
                                                                 {MaterialEffectFiles::LitPass()}));

        ScenePack::Scene main;
        for (const char* material :
             {"Plain", "Shared_glass", "Mirror_glass", "Bulb_glass", "Car_glass_CarClone_01"})
            PackMessages::AddMaterial(main, material);
        const struct
        {
            const char* name;
            const char* material;
        } boxes[] = {
            {"Gallery_glass_01", "Shared_glass"},
            {"Gallery_glass_02", "Shared_glass"},
            {"Booth_glass_01", "Mirror_glass"},
            {"Sedan_glass_CarClone_01", "Car_glass_CarClone_01"},
            {"Lighthouse_lamp_glass_01", "Bulb_glass"},
            {"Old_Lighthouse_lamp_glass_01", "Bulb_glass"},
            {"Wall_01", "Plain"},
        };
        for (const auto& b : boxes)
            PackMessages::AddBoxMesh(PackMessages::AddNode(main, b.name), {0, 0, 0}, {1, 1, 1},
                                     b.material);
        PackMessages::AddBoxMesh(main.mutable_geomobject(4), {0, 0, 2}, {1, 1, 3}, "Bulb_glass");
        PackMessages::AddNode(main, "Empty_glass_01");
        WritePack("CopperGlen.SSS", main);
    }
    void TearDown() override
    {
        m_pEffects.reset();
        SceneTest::TearDown();
    }

    // What the traffic leaves of its windows for the glass step: its own effect and tuning.
    void PrepareCarGlass(GlassApp& app)
    {
        Material* car = app.MaterialOf("Sedan_glass_CarClone_01");
        MaterialMaps& maps = car->technique.GetMaps();
        maps.SetPresent(kMapDiffuse, true);
        maps.SetPresent(kMapEnvironment, true);
        car->SetEffectNameTemplate("SpecularGlass");
        car->Prepare();
        ASSERT_NE(nullptr, car->GetTechnique()) << NewLog();
        car->GetTechnique()->BindTuningVariables(app.GetTuningControl(), "Car.Glass.");
        app.m_CarGlassMaterials.insert(car);
    }

    std::unique_ptr<MaterialEffectFiles> m_pEffects;
};
} // namespace

// Each glass object leaves the scene's drawing for the glass list; the shared material is set
// up once and its colour follows the tuning, the car's window keeps the traffic's effect, the
// object without meshes and the wall stay out.
TEST_F(GlassTest, GlassObjectsMoveToTheGlassListAndTheirMaterialsReflectThroughTheGlassEffect)
{
    GlassApp app;
    app.LoadMainPack(MakeCube(device));
    PrepareCarGlass(app);
    app.InitGlass();

    for (const char* name : {"Gallery_glass_01", "Gallery_glass_02", "Booth_glass_01",
                             "Sedan_glass_CarClone_01", "Old_Lighthouse_lamp_glass_01"})
    {
        RenderQueueObjectPart* part = app.Object(name)->GetPart(0);
        EXPECT_TRUE(app.InGlassList(part)) << name;
        EXPECT_FALSE(app.InSceneQueue(part)) << name;
    }
    GeomObject* lamp = app.Object("Lighthouse_lamp_glass_01");
    EXPECT_TRUE(app.InGlassList(lamp->GetPart(0)) && app.InGlassList(lamp->GetPart(1)));
    EXPECT_EQ(7u, app.m_GlassList.size());
    EXPECT_TRUE(app.InSceneQueue(app.Object("Wall_01")->GetPart(0)));

    TuningControl& tuning = app.GetTuningControl();
    const struct
    {
        const char* object;
        const char* material;
    } glass[] = {{"Gallery_glass_01", "Shared_glass"},
                 {"Booth_glass_01", "Mirror_glass"},
                 {"Lighthouse_lamp_glass_01", "Bulb_glass"}};
    for (const auto& g : glass)
    {
        Material* m = app.MaterialOf(g.object);
        EXPECT_EQ(".*Glass", m->technique.GetEffectNameTemplate()) << g.material;
        EXPECT_TRUE(m->technique.GetMaps().IsPresent(kMapEnvironment)) << g.material;
        ASSERT_NE(nullptr, m->GetTechnique()) << g.material << "\n" << NewLog();
        EXPECT_EQ("CG.Glass", m->GetTechnique()->GetEffectName()) << g.material;
        EXPECT_TRUE(tuning.HasLinks(std::string("Glass.") + g.material + ".Color.r")) << g.material;
    }
    tuning.GetValueRef("Glass.Shared_glass.Color.r") = 0.25f;
    tuning.CallLinks("Glass.Shared_glass.Color.r");
    EXPECT_EQ(
        0.25f,
        app.MaterialOf("Gallery_glass_02")->GetTechnique()->FindVariable("GlassColor")->vector.x);

    Material* car = app.MaterialOf("Sedan_glass_CarClone_01");
    EXPECT_EQ("SpecularGlass", car->technique.GetEffectNameTemplate());
    EXPECT_EQ("CG.SpecularGlass", car->GetTechnique()->GetEffectName());
    EXPECT_FALSE(tuning.HasLinks("Glass.Car_glass_CarClone_01.Color.r"));
    EXPECT_TRUE(tuning.HasLinks("Car.Glass.Tint"));
}

// The materials without an environment take the set-up's cube, with references of their own;
// one with an environment of its own keeps it.
TEST_F(GlassTest, GlassTakesTheEnvironmentCubeOnlyWhereItHasNoEnvironmentOfItsOwn)
{
    GlassApp app;
    IDirect3DCubeTexture9* city = MakeCube(device);
    app.LoadMainPack(city);
    IDirect3DCubeTexture9* own = MakeCube(device);
    Material* mirror = app.MaterialOf("Booth_glass_01");
    mirror->technique.GetMaps().SetPresent(kMapEnvironment, true);
    static_cast<EnvironmentMap*>(mirror->GetMap(kMapEnvironment))->SetCubeTexture(own);
    own->Release();
    const ULONG before = References(city);
    app.InitGlass();

    EXPECT_EQ(city, CubeOf(app.MaterialOf("Gallery_glass_01")));
    EXPECT_EQ(city, CubeOf(app.MaterialOf("Lighthouse_lamp_glass_01")));
    EXPECT_EQ(own, CubeOf(mirror));
    // Held by Shared_glass and Bulb_glass (and what their techniques bind).
    EXPECT_GT(References(city), before);
}

// A cube that failed to load is no reference to take: the entry is made without one and the
// glass effect is still found.
TEST_F(GlassTest, WithoutTheEnvironmentCubeTheGlassGetsAnEmptyEnvironmentEntry)
{
    GlassApp app;
    app.LoadMainPack(nullptr);
    app.InitGlass();
    Material* glass = app.MaterialOf("Gallery_glass_01");
    EXPECT_TRUE(glass->technique.GetMaps().IsPresent(kMapEnvironment));
    EXPECT_EQ(nullptr, CubeOf(glass));
    ASSERT_NE(nullptr, glass->GetTechnique()) << NewLog();
    EXPECT_EQ("CG.Glass", glass->GetTechnique()->GetEffectName());
}

// Every part of an object whose name begins with "Lighthouse_lamp" is fixed at priority 1 and
// drawn before the other glass; the name that contains it later is sorted as usual.
TEST_F(GlassTest, TheLighthouseLampsGlassIsDrawnFirst)
{
    GlassApp app;
    app.LoadMainPack(nullptr);
    app.InitGlass();
    GeomObject* lamp = app.Object("Lighthouse_lamp_glass_01");
    for (int i = 0; i < 2; ++i)
    {
        auto* part = static_cast<GeomObjectPart*>(lamp->GetPart(i));
        EXPECT_EQ(1, part->priority) << i;
        EXPECT_TRUE(part->priorityComputed) << i;
    }
    EXPECT_NE(1, app.Object("Old_Lighthouse_lamp_glass_01")->GetPart(0)->priority);

    ASSERT_TRUE(SUCCEEDED(device->BeginScene()));
    app.RenderGlass();
    device->EndScene();
    ASSERT_EQ(7u, app.m_GlassList.size());
    EXPECT_EQ(lamp, static_cast<GeomObjectPart*>(app.m_GlassList[0])->owner);
    EXPECT_EQ(lamp, static_cast<GeomObjectPart*>(app.m_GlassList[1])->owner);
    EXPECT_EQ(1, app.m_GlassList[0]->priority);
    EXPECT_TRUE(std::is_sorted(app.m_GlassList.begin(), app.m_GlassList.end(), RenderQueueLess));
}

// Brightness by the cosine between the billboard's facing and modelled directions, between the
// start and end angles; rounding past -1 or 1 is clamped.
TEST(AngleFadeLevelTest, FullUpToTheStartDarkFromTheEnd)
{
    const struct
    {
        float cosine, start, end;
        int level;
    } cases[] = {
        {1, 20 * kDegree, 60 * kDegree, 255},
        {std::cos(40 * kDegree), 20 * kDegree, 60 * kDegree, 128},
        {std::cos(60 * kDegree), 20 * kDegree, 60 * kDegree, 0},
        {std::cos(25 * kDegree), 30 * kDegree, 80 * kDegree, 255},
        {0, 20 * kDegree, 60 * kDegree, 0},
        {-1, 70 * kDegree, 90 * kDegree, 0},
        // Seen from behind with the cosine rounded past -1.
        {-1.0000001f, 20 * kDegree, 60 * kDegree, 0},
        {1.0000001f, 20 * kDegree, 60 * kDegree, 255},
        {std::nanf(""), 20 * kDegree, 60 * kDegree, 255},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.level, AngleFadeLevel(c.cosine, c.start, c.end))
            << c.cosine << " " << c.start << " " << c.end;
}

// A billboard turned about z from the way its parent holds it: the group writes its brightness
// into its ambient override; a group off by its angles, or a billboard without a geometry
// parent, leaves the colour as it was.
TEST(AngleFadeGroupTest, TheBillboardDimsByItsTurnFromTheModelledDirection)
{
    const D3DCOLOR kBefore = 0x12345678;
    const struct
    {
        float turn, start, end;
        bool geometryParent;
        int level; // -1: untouched
    } cases[] = {
        {0, 20, 60, true, 255},   {40, 20, 60, true, 128}, {60, 20, 60, true, 0},
        {90, 20, 60, true, 0},    {180, 20, 60, true, 0},  {40, 180, 190, true, -1},
        {40, 30, 30, true, -1},   {40, 50, 30, true, -1},  {40, 20, 60, false, -1},
        {-40, 20, 60, true, 128},
    };
    for (const auto& c : cases)
    {
        GeomObject parent("Traffic_light_01");
        GeomObject billboard("bb2_traffic_light_01_red_halo");
        D3DXMatrixRotationZ(&parent.world, 0.3f);
        D3DXMATRIX turn;
        D3DXMatrixRotationZ(&turn, c.turn * kDegree);
        D3DXMatrixMultiply(&billboard.world, &turn, &parent.world);
        billboard.ambientColor = kBefore;
        AngleFadeGroup group;
        group.objects.emplace_back(&billboard, c.geometryParent ? &parent : nullptr);
        group.startAngle = c.start * kDegree;
        group.endAngle = c.end * kDegree;
        group.Update();
        SCOPED_TRACE(testing::Message() << c.turn << " " << c.start << " " << c.end);
        if (c.level < 0)
        {
            EXPECT_FALSE(billboard.ambientEnabled);
            EXPECT_EQ(kBefore, billboard.ambientColor);
            continue;
        }
        EXPECT_TRUE(billboard.ambientEnabled);
        EXPECT_EQ(D3DCOLOR_ARGB(255, c.level, c.level, c.level), billboard.ambientColor);
    }
}

namespace
{
// Traffic-light halos under a pole and under a lamp's light, and the locomotive's.
class AngleFadeTest : public CitySceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        WriteCityFiles();
        ScenePack::Scene main;
        PackMessages::AddMaterial(main, "Plain");
        PackMessages::AddBoxMesh(PackMessages::AddNode(main, "Traffic_light_01"), {0, 0, 0},
                                 {1, 1, 1});
        PackMessages::AddLight(main, "Lamp_light_01");
        PackMessages::AddBoxMesh(
            PackMessages::AddNode(main, "bb2_traffic_01_halo", "Traffic_light_01"), {0, 0, 0},
            {1, 1, 1});
        PackMessages::AddBoxMesh(
            PackMessages::AddNode(main, "bb2_traffic_02_halo", "Lamp_light_01"), {0, 0, 0},
            {1, 1, 1});
        PackMessages::AddBoxMesh(PackMessages::AddNode(main, "bb2_Loco_halo_01"), {0, 0, 0},
                                 {1, 1, 1});
        WritePack("CopperGlen.SSS", main);
    }
};
} // namespace

// The halo set-up fills the traffic lights' and the train's groups, the traffic's group is
// there too, and all three follow their tuning keys in degrees; the keys a text lacks are made
// from the group's angles. A group made afterwards keeps its defaults and has no keys.
TEST_F(AngleFadeTest, TheHaloSetUpFillsTheGroupsAndBindsTheirAnglesInDegrees)
{
    GlassApp app;
    TuningControl& tuning = app.GetTuningControl();
    ASSERT_TRUE(tuning.LoadControlText("Halo.TrafficLights.StartDisappearAngle 20\n"
                                       "Halo.TrafficLights.EndDisappearAngle 60\n"));
    app.InitScene();
    ASSERT_EQ(3u, app.m_AngleFadeGroups.size());
    AngleFadeGroup& traffic = app.m_AngleFadeGroups["TrafficLights"];
    ASSERT_EQ(2u, traffic.objects.size());
    EXPECT_EQ("bb2_traffic_01_halo", traffic.objects[0].first->name);
    EXPECT_EQ(app.Object("Traffic_light_01"), traffic.objects[0].second);
    EXPECT_EQ(nullptr, traffic.objects[1].second);
    EXPECT_NEAR(20 * kDegree, traffic.startAngle, 1e-6f);
    EXPECT_NEAR(60 * kDegree, traffic.endAngle, 1e-6f);
    EXPECT_EQ(1u, app.m_AngleFadeGroups["Train"].objects.size());
    EXPECT_TRUE(app.m_AngleFadeGroups["CarLights"].objects.empty());
    for (const char* group : {"Train", "CarLights"})
    {
        const std::string key = std::string("Halo.") + group + ".";
        EXPECT_NEAR(0, tuning.GetValueRef(key + "StartDisappearAngle"), 1e-4f) << group;
        EXPECT_NEAR(90, tuning.GetValueRef(key + "EndDisappearAngle"), 1e-4f) << group;
    }

    tuning.GetValueRef("Halo.Train.StartDisappearAngle") = 180;
    tuning.CallLinks("Halo.Train.StartDisappearAngle");
    EXPECT_NEAR(3.1415927f, app.m_AngleFadeGroups["Train"].startAngle, 1e-5f);
    EXPECT_FALSE(app.m_AngleFadeGroups["Train"].IsActive());

    app.AddAngleFadeObjects("Late", *app.m_pMainScene, "bb2_.*");
    EXPECT_EQ(3u, app.m_AngleFadeGroups["Late"].objects.size());
    EXPECT_EQ(0, app.m_AngleFadeGroups["Late"].startAngle);
    EXPECT_EQ(1.5707964f, app.m_AngleFadeGroups["Late"].endAngle);
    EXPECT_FALSE(tuning.Exists("Halo.Late.StartDisappearAngle"));

    // The frame's fade: the halo under the pole turned 40 degrees from its modelled way.
    GeomObject* halo = app.Object("bb2_traffic_01_halo");
    D3DXMATRIX turn;
    D3DXMatrixRotationZ(&turn, 40 * kDegree);
    D3DXMatrixMultiply(&halo->world, &turn, &app.Object("Traffic_light_01")->world);
    app.m_AngleFadeGroups.erase("Late");
    app.UpdateAngleFade();
    EXPECT_EQ(D3DCOLOR_ARGB(255, 128, 128, 128), halo->ambientColor);
}
