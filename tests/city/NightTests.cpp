// Tests of the city class: the rain's set-up and the lamps and halos.
#include "city/CityTestApp.h"
#include "city/CitySceneTest.h"

#include "Graphics/Material.h"
#include "Graphics/MaterialEffectFiles.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Utils/TuningTree.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
class NightApp : public CityTestApp
{
public:
    using CopperGlen::m_LampList;
    using CopperGlen::m_pMainScene;
    using CopperGlen::m_pRain;
    using CopperGlen::m_pRainTextures;
    using CopperGlen::RenderLamps;

    bool InLampList(const std::string& name) const
    {
        GeomObject* object = m_pMainScene->GetGeomObject(name);
        return object && std::find(m_LampList.begin(), m_LampList.end(), object->GetPart(0)) !=
                             m_LampList.end();
    }
    bool InSceneQueue(const std::string& name) const
    {
        const RenderQueue& queue = m_pMainScene->GetRenderQueue();
        GeomObject* object = m_pMainScene->GetGeomObject(name);
        return std::find(queue.begin(), queue.end(), object->GetPart(0)) != queue.end();
    }
};

// Billboards whose names do and do not make lamps, a lamp of two meshes, a wall, a camera, and
// a rain atlas of one texel; the lamps' effect has no maps and binds one tuned value.
class NightTest : public CitySceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        WriteCityFiles();
        m_pEffects.reset(new MaterialEffectFiles);
        const std::string fade = "<VertexShaderConstant Type=\"Float4\" Register=\"64\" "
                                 "Value=\"Variable:HaloFade\" ParamX=\"FadeoutDistance\"/>";
        m_pEffects->Write("Halo.xml",
                          MaterialEffectFiles::Text("CG.Halo_MatDiffMix", {},
                                                    {MaterialEffectFiles::LitPass() + fade}));
        m_pEffects->Write("Basic.xml", MaterialEffectFiles::Text("CG.Basic", {},
                                                                 {MaterialEffectFiles::LitPass()}));

        ScenePack::Scene main;
        PackMessages::AddMaterial(main, "Plain");
        PackMessages::AddMaterial(main, "Lamp_glass");
        for (const std::string& name : kNames)
        {
            const std::string material = "Glow_" + name;
            PackMessages::AddMaterial(main, material);
            PackMessages::AddBoxMesh(PackMessages::AddNode(main, name), {0, 0, 0}, {1, 1, 1},
                                     material);
        }
        ScenePack::GeomObject* twoMeshes = PackMessages::AddNode(main, "bb2_station_halo_01");
        PackMessages::AddMaterial(main, "Glow_station");
        PackMessages::AddBoxMesh(twoMeshes, {0, 0, 0}, {1, 1, 1}, "Glow_station");
        PackMessages::AddBoxMesh(twoMeshes, {0, 0, 2}, {1, 1, 3}, "Lamp_glass");
        WritePack("CopperGlen.SSS", main);
        // Drawn with the blended objects, out of the scene's own drawing.
        WriteBytes("alphablend_enable.txt", "bb2_blended_halo_01\n");
        // One white texel, uncompressed 32-bit.
        const unsigned char tga[] = {0, 0, 2, 0, 0, 0,  0, 0,   0,   0,   0,
                                     0, 1, 0, 1, 0, 32, 8, 255, 255, 255, 255};
        WriteBytes("RainParticle.tga",
                   std::string(reinterpret_cast<const char*>(tga), sizeof(tga)));
    }
    void TearDown() override
    {
        m_pEffects.reset();
        SceneTest::TearDown();
    }

    // Made before the application and gone after it: the application observes its manager.
    std::unique_ptr<MaterialEffectFiles> m_pEffects;
    const std::vector<std::string> kNames = {
        "bb2_sidewalk_halo_01", "bb_red_Halo_01",     "bb2_traffic_light_01_red_halo",
        "bb2_Loco_halo_01",     "bbx_halo_01",        "bb2halo_01",
        "Lamp_halo_01",         "bb3_center_halo_01", "Wall_01",
        "bb2_blended_halo_01"};
};
} // namespace

// The direction follows the tuning text, normalised; a vector without length has no direction,
// so the drops keep the last one. The text's "Rain.ThreadedUpdate" 0 does not stop the thread.
TEST_F(NightTest, TheRainFallsThreadedAlongItsTunedDirectionAndKeepsItForAZeroVector)
{
    NightApp app;
    app.SetIntDefault("GraphicsQuality", 2);
    TuningControl& tuning = app.GetTuningControl();
    ASSERT_TRUE(tuning.LoadControlText("Rain.ThreadedUpdate 0\n"
                                       "Rain.ParticleMoveDirection.x 3\n"
                                       "Rain.ParticleMoveDirection.y 0\n"
                                       "Rain.ParticleMoveDirection.z -4\n"));
    app.InitScene();
    ASSERT_NE(nullptr, app.m_pRain);
    EXPECT_TRUE(app.m_pRain->IsThreadedUpdate());
    EXPECT_EQ(1.0f, tuning.GetValueRef("Rain.ThreadedUpdate"));

    const struct
    {
        float x, y, z;
        D3DXVECTOR3 direction;
    } steps[] = {
        {3, 0, -4, D3DXVECTOR3(0.6f, 0, -0.8f)}, // as the set-up left it
        {0, 0, 0, D3DXVECTOR3(0.6f, 0, -0.8f)},
        {0, 0, -2, D3DXVECTOR3(0, 0, -1)},
        {0, 0, 0, D3DXVECTOR3(0, 0, -1)},
    };
    for (const auto& s : steps)
    {
        tuning.GetValueRef("Rain.ParticleMoveDirection.x") = s.x;
        tuning.GetValueRef("Rain.ParticleMoveDirection.y") = s.y;
        tuning.GetValueRef("Rain.ParticleMoveDirection.z") = s.z;
        tuning.CallLinks("Rain.ParticleMoveDirection.z");
        const D3DXVECTOR3 d = app.m_pRain->GetEmitter().direction;
        EXPECT_NEAR(s.direction.x, d.x, 1e-6f) << s.x << " " << s.y << " " << s.z;
        EXPECT_NEAR(s.direction.y, d.y, 1e-6f) << s.x << " " << s.y << " " << s.z;
        EXPECT_NEAR(s.direction.z, d.z, 1e-6f) << s.x << " " << s.y << " " << s.z;
    }
}

// Below quality 2 nothing of the rain is made: no renderer, no texture, no "Rain" branch.
TEST_F(NightTest, BelowGraphicsQualityTwoNoRainTextureOrTuningIsMade)
{
    for (int quality : {0, 1, 2})
    {
        NightApp app;
        app.SetIntDefault("GraphicsQuality", quality);
        app.InitScene();
        const bool on = quality >= 2;
        EXPECT_EQ(on, app.m_pRain != nullptr) << quality;
        EXPECT_EQ(on, app.m_pRainTextures[0] != nullptr) << quality;
        EXPECT_EQ(on, app.GetTuningControl().GetRoot().FindBranch("Rain") != nullptr) << quality;
    }
}

// "halo" or "Halo", after "bb2_" or "bb_": the lamp's first material takes the lamps' effect
// and white light through the object's ambient override.
TEST_F(NightTest, BillboardsNamedForHalosBecomeLampsOfTheLampEffect)
{
    NightApp app;
    app.InitScene();
    const struct
    {
        const char* name;
        bool lamp;
    } cases[] = {
        {"bb2_sidewalk_halo_01", true},
        {"bb_red_Halo_01", true},
        {"bb2_traffic_light_01_red_halo", true},
        {"bb2_Loco_halo_01", true},
        {"bbx_halo_01", false},
        {"bb2halo_01", false},
        {"Lamp_halo_01", false},
        {"bb3_center_halo_01", false},
        {"Wall_01", false},
    };
    for (const auto& c : cases)
    {
        GeomObject* object = app.m_pMainScene->GetGeomObject(c.name);
        ASSERT_NE(nullptr, object) << c.name;
        EXPECT_EQ(c.lamp, app.InLampList(c.name)) << c.name;
        EXPECT_EQ(!c.lamp, app.InSceneQueue(c.name)) << c.name;
        const Material* material = object->GetMesh(0)->material;
        EXPECT_EQ(c.lamp ? "Halo_MatDiffMix" : "Basic.*",
                  material->technique.GetEffectNameTemplate())
            << c.name;
        EXPECT_EQ(c.lamp, object->ambientEnabled) << c.name;
        if (c.lamp)
        {
            EXPECT_EQ(0x00FFFFFFu, object->ambientColor) << c.name;
            EXPECT_TRUE(material->technique.IsValid()) << c.name << "\n" << NewLog();
        }
    }
    EXPECT_TRUE(app.GetTuningControl().HasLinks("Halo.FadeoutDistance"));
}

TEST_F(NightTest, ALampOfTwoMeshesGlowsThroughItsFirstMeshOnly)
{
    NightApp app;
    app.InitScene();
    GeomObject* lamp = app.m_pMainScene->GetGeomObject("bb2_station_halo_01");
    ASSERT_EQ(2u, lamp->GetNumMeshes());
    EXPECT_EQ("Halo_MatDiffMix", lamp->GetMesh(0)->material->technique.GetEffectNameTemplate());
    EXPECT_EQ("Basic.*", lamp->GetMesh(1)->material->technique.GetEffectNameTemplate());
    EXPECT_EQ(2, std::count_if(app.m_LampList.begin(), app.m_LampList.end(),
                               [lamp](RenderQueueObjectPart* part)
                               { return part == lamp->GetPart(0) || part == lamp->GetPart(1); }));
}

// The scene's own drawing leaves a lamp alone; the lamp list prepares and draws it with the
// camera that is current.
TEST_F(NightTest, ALampIsPreparedAndDrawnOnlyByTheLampList)
{
    NightApp app;
    app.InitScene();
    Camera* camera = app.m_pMainScene->GetCurrentCamera();
    ASSERT_NE(nullptr, camera);
    camera->Apply();
    GeomObject* lamp = app.m_pMainScene->GetGeomObject("bb2_sidewalk_halo_01");
    RenderQueueObjectPart* part = lamp->GetPart(0);
    const float kUntouched = -12345;
    part->key = kUntouched;
    ASSERT_TRUE(SUCCEEDED(device->BeginScene()));
    app.m_pMainScene->DrawQueue();
    EXPECT_EQ(kUntouched, part->key);
    app.RenderLamps();
    device->EndScene();
    const float* eye = camera->GetWorldPosition();
    const float* at = lamp->GetWorldPosition();
    const D3DXVECTOR3 between(eye[0] - at[0], eye[1] - at[1], eye[2] - at[2]);
    EXPECT_NEAR(D3DXVec3Length(&between), part->key, 1e-4f);
    EXPECT_TRUE(std::is_sorted(app.m_LampList.begin(), app.m_LampList.end(), RenderQueueLess));
}

// An earlier step that took a billboard out of the scene's drawing keeps it out of the lamps.
TEST_F(NightTest, ABillboardTheSceneNoLongerDrawsIsNoLamp)
{
    NightApp app;
    app.InitScene();
    GeomObject* blended = app.m_pMainScene->GetGeomObject("bb2_blended_halo_01");
    ASSERT_NE(nullptr, blended);
    EXPECT_FALSE(app.InLampList("bb2_blended_halo_01"));
    EXPECT_EQ("Basic.*", blended->GetMesh(0)->material->technique.GetEffectNameTemplate());
    EXPECT_FALSE(blended->ambientEnabled);
}
