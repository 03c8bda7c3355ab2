// Tests of the city class on the test program's device: the set-up's steps and log lines in
// their order, the packs it counts and loads, what the graphics quality switches, the frame's
// values taken once at the first frame, and the tuning changes it reacts to.
#include "city/CityTestApp.h"

#include "Graphics/DeviceStateCache.h"
#include "Graphics/Material.h"
#include "Scene/GeomObject.h"
#include "Scene/Light.h"
#include "Scene/SceneFixture.h"
#include "Support/ShippedSounds.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Builds the whole city from small packs and name lists written to disk, then checks what the
// set-up left in its members, its tuning and its log. The fixture writes the files, a test creates
// an app, and InitScene reads them, so defaults and tuning meant for the set-up have to be stored
// before that call. The using-declarations here open the members the tests look at. The derived
// fixtures run the same set-up and then write the main pack again with content of their own.
class CityApp : public CityTestApp
{
public:
    using CopperGlen::m_BlendedObjects;
    using CopperGlen::m_ClearColor;
    using CopperGlen::m_nHighQualityTextures;
    using CopperGlen::m_nLoadingCount;
    using CopperGlen::m_nLoadingTotal;
    using CopperGlen::m_pMainScene;
    using CopperGlen::m_pRain;
    using CopperGlen::m_RainEnabled;
    using CopperGlen::m_ReflectionWaterObjects;
    using CopperGlen::m_Water;
};

// Writes the smallest set of files these tests need: five packs and the text lists, of which
// several hold only a line break and so name no object.
class CopperGlenTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        ScenePack::Scene main;
        // One object for each outcome of the blend lists below: the first matches the additive
        // pattern, the second the alpha pattern, and the wall neither.
        for (const char* name : {"Window_glow_01", "Shop_glass_01", "Wall_01"})
            PackMessages::AddBoxMesh(PackMessages::AddNode(main, name), {0, 0, 0}, {1, 1, 1});
        PackMessages::AddMaterial(main, "Plain");
        // Two lights, so that the frame test can check the sun and an ordinary lamp separately.
        PackMessages::AddLight(main, "Starlight Sun");
        PackMessages::AddLight(main, "Lamp_01");
        ScenePack::Scene cameras;
        PackMessages::AddCamera(cameras, "Camera_01_01");
        PackMessages::AddCamera(cameras, "Camera_01_02");
        ScenePack::Scene reflection;
        // Only the two Water_ nodes are expected among the reflection's water objects; the bank is
        // there to be left out.
        for (const char* name : {"Water_01", "Water_02", "Bank_01"})
            PackMessages::AddNode(reflection, name);
        WritePack("CopperGlen.SSS", main);
        WritePack("Cameras.SSS", cameras);
        // The vehicle and impostor packs are present but empty, so they add nothing to the loading
        // total.
        WritePack("Vehicles.SSS", ScenePack::Scene());
        WritePack("Imposters.SSS", ScenePack::Scene());
        WritePack("ReflectionObjects.SSS", reflection);
        WriteBytes("alphablend_enable.txt", "Shop_glass_.*\n");
        WriteBytes("blendadd_enable.txt", "Window_glow_.*\n");
        WriteBytes("custom_fog.txt", "\n");
        WriteBytes("fog_disable.txt", "\n");
        WriteBytes("ColorRamp.txt", "\n");
        WriteBytes("CameraGroups.txt", "Start groups: 1\n");
        WriteBytes("3DSoundCameras.txt", "\n");
        for (const char* list : {"UnderwaterObjects.txt", "AbovewaterObjects.txt",
                                 "Underwater_high.txt", "WetObjects.txt", "ReflectedObjects.txt"})
            WriteBytes(list, "\n");
    }
};
} // namespace

TEST_F(CopperGlenTest, TheSetUpRunsItsStepsInOrderOverEveryPackItCounted)
{
    // Declared before the app, so it is destroyed after it.
    ShippedSoundsDirectory sounds;
    CityApp app;
    app.InitScene();

    // The texts must equal the logged ones letter by letter, spelling included. The line that
    // stands here twice has to be logged twice, because the search does not go back.
    const std::vector<std::string> lines = {"Loading scene...",
                                            "Init cameras",
                                            "Init skybox",
                                            "Init rain",
                                            "Init vartex color materials",
                                            "Init multimaterials",
                                            "Init multimaterials",
                                            "Init sounds",
                                            "Init cars",
                                            "Init units",
                                            "Init shadow volumes",
                                            "Init doors",
                                            "Init waterfall",
                                            "Init water",
                                            "Init water particles",
                                            "Glass",
                                            "Init light parameters",
                                            "Init Halos",
                                            "Init clock objects",
                                            "Init impostors",
                                            "Init rotation objects",
                                            "Init yachts",
                                            "Init leaves",
                                            "Init wet objects",
                                            "Init effects",
                                            "Init bump information",
                                            "InitScene() finished."};
    const std::string log = NewLog();
    size_t at = 0;
    for (const std::string& line : lines)
    {
        // The leading dash and the closing line break make this a match of the whole message;
        // without the line break "Init water" would also be found in "Init waterfall".
        const size_t found = log.find(" - " + line + "\n", at);
        ASSERT_NE(std::string::npos, found) << line << " after " << at << ":\n" << log;
        // The search position moves beyond the start of the match, so the same occurrence cannot
        // count again. Other log lines may stand between two expected ones.
        at = found + line.size();
    }
    EXPECT_EQ(std::string::npos, log.find("Error")) << log;

    // Three objects, a material and two lights; two cameras; three reflection objects.
    EXPECT_EQ(11u, app.m_nLoadingTotal);
    // Progress has to end exactly at the total: a pack counted but not loaded, or loaded but not
    // counted, would make the two differ.
    EXPECT_EQ(app.m_nLoadingTotal, app.m_nLoadingCount);
    // The camera comes from the cameras' pack, yet it is looked up in the main scene, where the
    // loaded packs meet.
    EXPECT_NE(nullptr, app.m_pMainScene->GetObject("Camera_01_02", ObjectType::Camera));
    EXPECT_EQ(2u, app.m_ReflectionWaterObjects.size());
    ASSERT_EQ(2u, app.m_BlendedObjects.size());
    // Alpha-blended objects come before additive ones, although the pack holds the glowing window
    // first.
    EXPECT_EQ("Shop_glass_01", app.m_BlendedObjects[0]->name);
    EXPECT_EQ("Window_glow_01", app.m_BlendedObjects[1]->name);
    EXPECT_TRUE(app.GetTuningControl().Exists("Units.Material.MaxLightStrength"));
}

// The switch lies between 1 and 2. The rain flag, the rain object, its tuning branch and the
// texture setting have to change together, so a low quality leaves no rain tuning behind.
TEST_F(CopperGlenTest, GraphicsQualityTwoOrMoreSwitchesRainAndFullTexturesOn)
{
    const struct
    {
        int quality;
        bool on;
    } cases[] = {{0, false}, {1, false}, {2, true}, {4, true}};
    for (const auto& c : cases)
    {
        // A new app for each quality, since the default is read during InitScene.
        CityApp app;
        app.SetIntDefault("GraphicsQuality", c.quality);
        app.InitScene();
        EXPECT_EQ(c.on, app.m_RainEnabled) << c.quality;
        EXPECT_EQ(c.on, app.m_pRain != nullptr) << c.quality;
        EXPECT_EQ(c.on, app.GetTuningControl().Exists("Rain.WindowWidth")) << c.quality;
        EXPECT_EQ(c.on ? 1 : 0, app.m_nHighQualityTextures) << c.quality;
    }
}

// The rain's set-up: on its own thread whatever the tuning says, the quality's divisor, the fall
// direction linked, 40 s of drops before the first frame, and gone with the scene.
TEST_F(CopperGlenTest, TheRainStartsThreadedWithItsDirectionLinkedAndFortySecondsOfDrops)
{
    CityApp app;
    app.SetIntDefault("GraphicsQuality", 3);
    TuningControl& tuning = app.GetTuningControl();
    // Stored before the set-up, so the check below shows that the set-up overrides the tuning and
    // not merely that threading is the default.
    tuning.GetValueRef("Rain.ThreadedUpdate") = 0;
    app.InitScene();
    ASSERT_NE(nullptr, app.m_pRain);
    CRainParticleSystem& rain = *app.m_pRain;
    EXPECT_TRUE(rain.IsThreadedUpdate());
    EXPECT_EQ(2, rain.GetSettings().qualityDivisor);
    EXPECT_EQ(0, RainShared::rainAcceleration.z);
    // No frame has been drawn yet, so these drops can come only from the set-up.
    EXPECT_GT(rain.GetParticles().GetNumAliveParticles(), 0u);
    EXPECT_EQ(-1, tuning.GetValueRef("Rain.ParticleMoveDirection.z"));
    // The direction is normalised: (3, 0, -4) has length 5, which gives 0.6 and -0.8.
    tuning.GetValueRef("Rain.ParticleMoveDirection.x") = 3;
    tuning.GetValueRef("Rain.ParticleMoveDirection.z") = -4;
    // Writing through the reference notifies nobody, so the link is called by hand. Calling it for
    // z alone also takes up the new x, because the whole direction is recomputed.
    tuning.CallLinks("Rain.ParticleMoveDirection.z");
    EXPECT_NEAR(0.6f, rain.GetEmitter().direction.x, 1e-6f);
    EXPECT_NEAR(-0.8f, rain.GetEmitter().direction.z, 1e-6f);
    // Released explicitly so that the members can still be read afterwards. The shared camera
    // pointer has to be cleared as well, since it lives outside the app.
    app.ReleaseScene();
    EXPECT_EQ(nullptr, app.m_pRain);
    EXPECT_EQ(nullptr, RainShared::rainCamera);
}

TEST_F(CopperGlenTest, TheBackgroundColourTuningSetsTheClearColour)
{
    CityApp app;
    app.InitScene();
    TuningControl& tuning = app.GetTuningControl();
    // Opaque black until a link runs. A red of 1 then becomes the byte FF, with the alpha kept at
    // FF: 0xFFFF0000.
    EXPECT_EQ(0xFF000000u, app.m_ClearColor);
    tuning.GetValueRef("BackgroundColor.R") = 1;
    tuning.CallLinks("BackgroundColor.R");
    EXPECT_EQ(0xFFFF0000u, app.m_ClearColor);
}

// The frame's first-frame values are process-wide: this is the one test that draws a frame.
TEST_F(CopperGlenTest, TheFirstFrameTakesItsTuningOnceAndRaisesTheStaticsInterval)
{
    CityApp app;
    app.InitScene();
    TuningControl& tuning = app.GetTuningControl();
    // Set after InitScene but before the first frame, which is when the value is taken.
    tuning.GetValueRef("Ambient.r") = 0.5f;
    tuning.GetValueRef("CarSystem.StaticsUpdateInterval") = 0;
    IDirect3DDevice9* device = TestDevice::Get().Device();
    DWORD ambient = 0;
    // The first pass draws with 0.5. The second raises the tuning to 1, yet the device must still
    // show the first value: 0.5 x 255 = 127.5, rounded to 128, or 0x80 in the red byte.
    for (float later : {0.0f, 0.5f})
    {
        tuning.GetValueRef("Ambient.r") += later;
        ASSERT_TRUE(SUCCEEDED(device->BeginScene()));
        app.RenderScene();
        device->EndScene();
        device->GetRenderState(D3DRS_AMBIENT, &ambient);
        EXPECT_EQ(0xFF800000u, ambient) << later;
        // The interval of 0 stored above has been raised to 1 in the tuning itself, and it stays
        // there on the second pass.
        EXPECT_EQ(1.0f, tuning.GetValueRef("CarSystem.StaticsUpdateInterval"));
    }
    // Starts as TRUE so that a read that stored nothing could not pass for fog being off; sunOn
    // below starts the same way.
    DWORD fog = TRUE;
    device->GetRenderState(D3DRS_FOGENABLE, &fog);
    EXPECT_EQ(DWORD(FALSE), fog);
    // The sun alone lit the scene, and is off again after it.
    for (const char* name : {"Starlight Sun", "Lamp_01"})
    {
        // The lookup asks for the light type, which is what makes the downcast valid.
        const Light* light =
            static_cast<const Light*>(app.m_pMainScene->GetObject(name, ObjectType::Light));
        ASSERT_NE(nullptr, light) << name;
        EXPECT_FALSE(light->switchedOn) << name;
    }
    BOOL sunOn = TRUE;
    device->GetLightEnable(0, &sunOn);
    EXPECT_FALSE(sunOn);
}

// The path decides whether the labels are looked at, and the stored DrawLabels value decides what
// they become. A change outside the Debug branch leaves the flags as they were even though
// DrawLabels is already 0; another Debug path then clears them.
TEST_F(CopperGlenTest, ADebugChangeSwitchesTheLabelsOfTheMainScene)
{
    CityApp app;
    app.InitScene();
    TuningControl& tuning = app.GetTuningControl();
    GeomObject* wall = app.m_pMainScene->GetGeomObject("Wall_01");
    ASSERT_NE(nullptr, wall);
    const struct
    {
        const char* path;
        float labels;
        uint32_t flags;
    } steps[] = {
        {"Debug.DrawLabels", 1, kDebugAxes | kDebugName},
        {"Units.HeadRotation", 0, kDebugAxes | kDebugName},
        {"Debug.Other", 0, 0},
    };
    for (const auto& s : steps)
    {
        tuning.GetValueRef("Debug.DrawLabels") = s.labels;
        // The value passed along is 0 in every step, the one that switches the labels on included,
        // so the flags cannot come from it.
        float value = 0;
        app.OnTuningChanged(s.path, value);
        EXPECT_EQ(s.flags, wall->debugFlags) << s.path;
    }
}

namespace
{
// The main pack gains the river: its surface, an object under it, two for the reflection only,
// the reflection's sky box, and a wall on the bank.
class CopperGlenWaterTest : public CopperGlenTest
{
protected:
    // The base writes all the files first, and the second write of CopperGlen.SSS then replaces
    // the main pack alone; the other packs and the lists stay.
    void SetUp() override
    {
        CopperGlenTest::SetUp();
        ScenePack::Scene main;
        // The objects share one box shape and the same default material, so their names are all
        // that sorts them.
        for (const char* name :
             {"Wall_01", "Water_01", "Underwater_Rock_01", "Abovewater_Marker_01",
              "Abovewater_Tower_01", "Reflection_Skybox01"})
            PackMessages::AddBoxMesh(PackMessages::AddNode(main, name), {0, 0, 0}, {1, 1, 1});
        PackMessages::AddMaterial(main, "Plain");
        PackMessages::AddLight(main, "Lamp_01");
        WritePack("CopperGlen.SSS", main);
    }

    // Checks the object's first part only. The name has to be in the scene, because the object is
    // used without a null check.
    static bool InQueue(Scene& scene, const std::string& name)
    {
        GeomObject* object = scene.GetGeomObject(name);
        const RenderQueue& queue = scene.GetRenderQueue();
        return std::find(queue.begin(), queue.end(), object->GetPart(0)) != queue.end();
    }
};
} // namespace

TEST_F(CopperGlenWaterTest, TheRiverGoesToTheWaterWithWhatItReflectsAndWhatLiesUnderIt)
{
    CityApp app;
    // Without the refraction the water needs no depth texture of its pond.
    app.m_Water.SetRefractionEnabled(false);
    app.InitScene();
    ShallowWater& water = app.m_Water;
    Scene& scene = *app.m_pMainScene;
    ASSERT_EQ(ShallowWater::kFullMode, water.GetMode()) << NewLog();
    EXPECT_EQ(std::string::npos, NewLog().find("FAILED to find water object"));
    // The water draws the surface: the object has left the scene.
    ASSERT_NE(nullptr, water.GetWaterObject());
    EXPECT_EQ("Water_01", water.GetWaterObject()->name);
    EXPECT_EQ(nullptr, scene.GetGeomObject("Water_01"));

    CWaterfallPond& pond = water.GetPond();
    EXPECT_EQ("JapaneseWater.fx", pond.m_effectFileName);
    EXPECT_TRUE(pond.m_useSpecularLight);
    // The pond holds a pointer to the scene's own light list, not a copy, so it sees later changes
    // to the lights and depends on the scene staying alive.
    EXPECT_EQ(&scene.GetLightList(), pond.m_lightList);
    EXPECT_TRUE(water.GetFogOverride().enabled);
    EXPECT_TRUE(app.GetTuningControl().Exists("Water.ClipPlaneShift")) << "the water has no Init";

    // The sky's far object comes first in the reflection, then the two reflected objects.
    ASSERT_EQ(3u, water.GetReflectedParts().size());
    EXPECT_EQ(scene.GetGeomObject("Abovewater_Marker_01")->GetPart(0),
              water.GetReflectedParts()[1]);
    GeomObject* sky = scene.GetGeomObject("Reflection_Skybox01");
    // An override has two halves: one flag says that fog is overridden, the other gives the value,
    // here off.
    EXPECT_TRUE(sky->renderStateOverrides.fogEnableSet);
    EXPECT_FALSE(sky->renderStateOverrides.fogEnable);
    ASSERT_EQ(1u, water.GetUnderwaterRecords().size());
    EXPECT_EQ(scene.GetGeomObject("Underwater_Rock_01"), water.GetUnderwaterRecords()[0].object);
    EXPECT_EQ(1u, water.GetBeforeReflectionCallbacks().size());
    EXPECT_EQ(1u, water.GetAfterReflectionCallbacks().size());

    // What the water draws has left the main view; the rest stays.
    for (const char* name : {"Underwater_Rock_01", "Abovewater_Marker_01", "Abovewater_Tower_01",
                             "Reflection_Skybox01"})
        EXPECT_FALSE(InQueue(scene, name)) << name;
    // The wall shows that the queue is filled, so the absences above mean something.
    EXPECT_TRUE(InQueue(scene, "Wall_01"));
    // The surface is no longer found by name in the scene, so InQueue would get a null object; its
    // part is searched for directly.
    const RenderQueue& queue = scene.GetRenderQueue();
    EXPECT_EQ(queue.end(),
              std::find(queue.begin(), queue.end(), water.GetWaterObject()->GetPart(0)));
}

// The reflection pack does hold a Water_01, but only one in the main pack can serve as the
// surface.
TEST_F(CopperGlenTest, APackWithoutWaterLeavesTheWaterOffWithOneLine)
{
    CityApp app;
    app.InitScene();
    EXPECT_EQ(ShallowWater::kSimpleMode, app.m_Water.GetMode());
    EXPECT_EQ(nullptr, app.m_Water.GetWaterObject());
    const std::string log = NewLog();
    const std::string line = "FAILED to find water object: Water_01\n";
    const size_t at = log.find(line);
    ASSERT_NE(std::string::npos, at) << log;
    // Searching again from one character further on shows that the line is logged once.
    EXPECT_EQ(std::string::npos, log.find(line, at + 1));
    EXPECT_TRUE(app.m_Water.GetReflectedParts().empty());
    EXPECT_FALSE(app.GetTuningControl().Exists("Water.ClipPlaneShift")) << "the water was set up";
}

namespace
{
// The main pack gains a tunnel's volume marker at the origin and two car clones, each in a
// paint of its own: one 3 units from the marker, one 40.
class CopperGlenTunnelTest : public CopperGlenTest
{
protected:
    void SetUp() override
    {
        CopperGlenTest::SetUp();
        ScenePack::Scene main;
        PackMessages::AddMaterial(main, "Plain");
        PackMessages::AddBoxMesh(PackMessages::AddNode(main, "Tunnel_shadow_car_01"), {0, 0, 0},
                                 {1, 1, 1});
        const struct
        {
            const char* name;
            const char* paint;
            float x;
        } cars[] = {{"Sedan_CarClone_01", "Paint_01", 3}, {"Van_CarClone_02", "Paint_02", 40}};
        // Both paints start with the same colour, but each car has its own material, so darkening
        // one cannot show on the other.
        for (const auto& car : cars)
        {
            PackMessages::SetColor(PackMessages::AddMaterial(main, car.paint)->mutable_diffuse(),
                                   0.8f, 0.6f, 0.4f);
            ScenePack::GeomObject* node = PackMessages::AddNode(main, car.name);
            // The distance lies in the node's matrix; the boxes themselves are alike. The marker
            // has no matrix set and stays at the origin.
            D3DXMATRIX at;
            D3DXMatrixTranslation(&at, car.x, 0, 0);
            PackMessages::SetMatrix(node->mutable_object(), at);
            PackMessages::AddBoxMesh(node, {-1, -1, 0}, {1, 1, 1}, car.paint);
        }
        WritePack("CopperGlen.SSS", main);
    }
};

class TunnelApp : public CityApp
{
public:
    using CopperGlen::m_ShadowVolumeController;
    using CopperGlen::UpdateTunnelDarkening;
};
} // namespace

TEST_F(CopperGlenTunnelTest, TheTunnelDarkensTheNearCloneUnderItsOwnTuningBranch)
{
    TunnelApp app;
    TuningControl& tuning = app.GetTuningControl();
    // Loaded before InitScene so that the set-up finds these values in place. Darkening begins at
    // 20 units and is complete at 10: the clone at 3 is fully dark and the one at 40 untouched.
    ASSERT_TRUE(
        tuning.LoadControlText("ShadowVolumes.Cars.LightFactor 0.05\n"
                               "ShadowVolumes.Cars.Tunnel_shadow_car_01.DarkeningStart 20\n"
                               "ShadowVolumes.Cars.Tunnel_shadow_car_01.DarkeningEnd 10\n"));
    app.InitScene();
    const CShadowVolumeController& controller = app.m_ShadowVolumeController;
    ASSERT_EQ(1u, controller.GetVolumes().size());
    ASSERT_EQ(2u, controller.GetShadowedObjects().size());
    EXPECT_EQ(20.0f, controller.GetVolumes()[0]->GetDarkeningStart());
    EXPECT_EQ(0.05f, controller.GetLightFactor());
    // This entry is not in the loaded text, so the set-up itself must have added it to the
    // marker's branch.
    EXPECT_TRUE(tuning.Exists("ShadowVolumes.Cars.Tunnel_shadow_car_01.Displacement.z"));

    // The tree is updated before the darkening step, which works from the clones' distances.
    app.m_pMainScene->GetRoot()->UpdateTree();
    app.UpdateTunnelDarkening();
    Scene& scene = *app.m_pMainScene;
    // Full darkening multiplies the colour by the light factor: 0.8 x 0.05 = 0.04. The other paint
    // is compared exactly, as it must not have been written.
    EXPECT_NEAR(0.8f * 0.05f, scene.GetMaterial("Paint_01")->colours.Diffuse.r, 1e-6f);
    EXPECT_EQ(0.8f, scene.GetMaterial("Paint_02")->colours.Diffuse.r);

    // The volumes and clones point into the main scene: they go before it.
    app.ReleaseScene();
    EXPECT_TRUE(controller.GetVolumes().empty());
    EXPECT_TRUE(controller.GetShadowedObjects().empty());
}
