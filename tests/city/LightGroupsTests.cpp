// Tests of the city class: the light groups: lamps filed into groups by their names with their
// shared tuning, and members drawn alone with their best eight lights, in the groups' order.
#include "city/CityTestApp.h"
#include "city/CitySceneTest.h"

#include "Graphics/DeviceStateCache.h"
#include "Scene/GeomObject.h"
#include "Scene/Light.h"
#include "Scene/Mesh.h"
#include "Support/RecordingDevice.h"
#include "Support/ShippedEffects.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Builds the city from small packs and checks how its lights are filed into groups, tuned
// together, and chosen for the members drawn through them. A test adds lamps and members to the
// main pack, then Start writes the packs and runs the city's set-up; tuning, joining groups and
// hiding members come after it. Drawing goes through a probe that notes the world matrix and the
// enabled lights at the moment of a draw call, so the checks read what reached the device. Objects
// and lamps are told apart by their x alone, which is why the tests place them at distinct whole
// numbers where it matters.
class LightsApp : public CityTestApp
{
public:
    using CopperGlen::DrawLightGroups;
    using CopperGlen::JoinLightGroup;
    using CopperGlen::m_LightGroups;
    using CopperGlen::m_pMainScene;
    using CopperGlen::m_pSunLight;
    using CopperGlen::SetLightGroupFlag;
};

// Forwards everything and notes, at every draw, where the world matrix puts the object and which
// device lights are on.
class LightProbe : public RecordingDevice
{
public:
    struct Draw
    {
        float worldX = 0;
        std::vector<D3DLIGHT9> lights;
    };

    explicit LightProbe(IDirect3DDevice9* device) : RecordingDevice(device) {}

    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT base, UINT minVertex,
                                                   UINT vertices, UINT start,
                                                   UINT primitives) override
    {
        // Noted before the call is forwarded, while the device still holds the matrix and lights
        // this draw uses.
        Note();
        return RecordingDevice::DrawIndexedPrimitive(type, base, minVertex, vertices, start,
                                                     primitives);
    }
    HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE type, UINT start,
                                            UINT primitives) override
    {
        Note();
        return RecordingDevice::DrawPrimitive(type, start, primitives);
    }

    std::vector<Draw> draws;

private:
    void Note()
    {
        Draw draw;
        D3DMATRIX world = {};
        // Asked of the real device, so the note shows the state that arrived there.
        GetRealDevice()->GetTransform(D3DTS_WORLD, &world);
        // Direct3D keeps the translation in the fourth row: an object placed by At(10, 0, 0) gives
        // 10 here.
        draw.worldX = world._41;
        for (DWORD i = 0; i < 8; ++i)
        {
            // A slot that is off, or that the device cannot describe, is skipped, so the list
            // holds only lights acting on this draw.
            BOOL on = FALSE;
            D3DLIGHT9 light = {};
            if (SUCCEEDED(GetRealDevice()->GetLightEnable(i, &on)) && on &&
                SUCCEEDED(GetRealDevice()->GetLight(i, &light)))
                draw.lights.push_back(light);
        }
        draws.push_back(draw);
    }
    // Private, because the probe is reference counted: it ends through Release, and a probe on the
    // stack would not compile.
    ~LightProbe() override = default;
};

D3DXMATRIX At(float x, float y, float z)
{
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

class LightGroupsTest : public CitySceneTest
{
protected:
    // The old effect manager is dropped before the shipped effects' storage is added, so a manager
    // made later finds that storage in place.
    void SetUp() override
    {
        SceneTest::SetUp();
        WriteCityFiles();
        // The members draw through the shipped effects, which the city's set-up names "CG".
        EffectManager::DeleteInstance();
        m_Effects.SetRootDirectory(ShippedEffectsFolder());
        Storage::CMainStorage::GetInstance().AddStorage(&m_Effects, true);
        PackMessages::AddMaterial(main, "Plain");
        // The sun is in the main pack from the start; a test that wants none clears the lights
        // before Start. Its directional type is what LightsAt knows it by.
        ScenePack::Light* sun = PackMessages::AddLight(main, "Starlight Sun");
        sun->set_type(ScenePack::Light::DIRECTIONAL);
        cameras.Clear();
        // The only camera, so a test can move it as camera 0.
        PackMessages::AddCamera(cameras, "Camera_01_01");
    }
    void TearDown() override
    {
        if (probe)
        {
            // DrawGroups left the state cache working on the probe; it must be back on the plain
            // device before the probe is released.
            DeviceStateCache::Instance()->SetDefaultStates(device);
            probe->Release();
        }
        // The manager closes its files through the storage, so it goes first.
        EffectManager::DeleteInstance();
        Storage::CMainStorage::GetInstance().RemoveStorage(&m_Effects);
        SceneTest::TearDown();
    }

    // The colour goes to the diffuse part only, and x doubles as the lamp's name in the lists of
    // LightsAt.
    ScenePack::Light* AddLamp(const std::string& name, float x, float r = 1, float g = 1,
                              float b = 1)
    {
        ScenePack::Light* light = PackMessages::AddLight(main, name);
        PackMessages::SetColor(light->mutable_diffuse(), r, g, b);
        PackMessages::SetMatrix(light->mutable_object(), At(x, 0, 0));
        return light;
    }
    // The box is a unit cube centred on its node, so the distance from a lamp to the member's
    // centre is the difference of their x values.
    void AddMember(const std::string& name, float x)
    {
        ScenePack::GeomObject* node = PackMessages::AddNode(main, name);
        PackMessages::SetMatrix(node->mutable_object(), At(x, 0, 0));
        PackMessages::AddBoxMesh(node, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
    }
    // The packs written and the city set up over them.
    void Start(LightsApp& app)
    {
        // The packs must be on disk before InitScene loads them; later changes to main or cameras
        // do not reach this app.
        WritePack("CopperGlen.SSS", main);
        WritePack("Cameras.SSS", cameras);
        app.InitScene();
    }
    // Switches culling off on the object's meshes, so that a missing draw is not the work of
    // culling. An unknown name gives null and skips the loop.
    GeomObject* Member(LightsApp& app, const std::string& name)
    {
        GeomObject* object = app.m_pMainScene->GetGeomObject(name);
        for (uint32_t i = 0; object && i < object->GetNumMeshes(); ++i)
            object->GetMesh(i)->culling = false;
        return object;
    }
    Light* LightNamed(LightsApp& app, const std::string& name)
    {
        // The lookup asks for the Light type, which is what makes the downcast valid.
        return static_cast<Light*>(app.m_pMainScene->GetObject(name, ObjectType::Light));
    }
    static void Set(TuningControl& tuning, const std::string& path, float value)
    {
        // Writing through the reference only stores the number; CallLinks then passes it on to
        // whatever is bound to the path.
        tuning.GetValueRef(path) = value;
        tuning.CallLinks(path);
    }
    // The draws of one call of the groups' drawing, through the probe.
    std::vector<LightProbe::Draw> DrawGroups(LightsApp& app)
    {
        if (!probe)
        {
            // This reference is for the probe, which is made at the first call and kept until
            // TearDown.
            device->AddRef();
            probe = new LightProbe(device);
        }
        // Points the state cache at the probe, without which the drawing would bypass it, and
        // starts each call from the default states.
        DeviceStateCache::Instance()->SetDefaultStates(probe);
        probe->draws.clear();
        device->BeginScene();
        app.DrawLightGroups();
        device->EndScene();
        return probe->draws;
    }
    // The x of each point light on at a draw; the sun, which is directional, as "sun".
    static std::vector<std::string> LightsAt(const LightProbe::Draw& draw)
    {
        std::vector<std::string> names;
        for (const D3DLIGHT9& light : draw.lights)
            names.push_back(light.Type == D3DLIGHT_DIRECTIONAL
                                ? "sun"
                                : std::to_string(static_cast<int>(light.Position.x)));
        // Sorted as text, so "10" comes before "5"; expected lists must be written in that order.
        std::sort(names.begin(), names.end());
        return names;
    }

    ScenePack::Scene main;
    ScenePack::Scene cameras;
    LightProbe* probe = nullptr;
    Storage::CDiskStorage m_Effects;
};

bool Holds(const LightGroup& group, const Light* light)
{
    // The set is keyed by non-const pointers; the cast serves the lookup only and nothing is
    // changed through it.
    return group.lights.count(const_cast<Light*>(light)) != 0;
}
} // namespace

TEST_F(LightGroupsTest, LightNamesFileTheLightsIntoGroupsAndTheCarsGroups)
{
    // The parameter's middle part is the name without "Light_" and its last number:
    // "Light_road_red_02" gives "road_red", and "Light_Unit_walk_helipad_01_01" keeps its first
    // number. "Light_road" has no number and so no group. Of the "Unit_walk" lamps here, only the
    // helipad's also lights the cars.
    const struct
    {
        const char* name;
        const char* tuning; // the group's Range parameter, or none
        bool cars;
        bool units;
    } cases[] = {
        {"Light_road_01", "Light.road.Range", true, true},
        {"Light_tunnel_03", "Light.tunnel.Range", true, true},
        {"Light_road_red_02", "Light.road_red.Range", true, true},
        {"Light_sidewalk_11", "Light.sidewalk.Range", true, true},
        {"Light_center_01", "Light.center.Range", true, true},
        {"Light_train_tunnel_02", "Light.train_tunnel.Range", false, true},
        {"Light_Unit_walk_helipad_01_01", "Light.Unit_walk_helipad_01.Range", true, true},
        {"Light_Unit_walk_park_01_03", "Light.Unit_walk_park_01.Range", false, true},
        {"Light_Unit_walk_station_01_10", "Light.Unit_walk_station_01.Range", false, true},
        {"Light_Unit_walk_sidewalk_01", "Light.Unit_walk_sidewalk.Range", false, true},
        {"Starlight Sun", nullptr, true, true},
        {"Lamp_01", nullptr, false, false},
        {"Light_road", nullptr, false, false},
    };
    for (const auto& c : cases)
        if (std::string(c.name) != "Starlight Sun")
            AddLamp(c.name, 0);
    LightsApp app;
    Start(app);

    // Taken once, because every row searches the same text.
    const std::string log = NewLog();
    for (const auto& c : cases)
    {
        Light* light = LightNamed(app, c.name);
        ASSERT_NE(nullptr, light) << c.name;
        EXPECT_EQ(c.cars, Holds(app.m_LightGroups["Car"], light)) << c.name;
        EXPECT_EQ(c.cars, Holds(app.m_LightGroups["CarGlass"], light)) << c.name;
        EXPECT_EQ(c.units, Holds(app.m_LightGroups["Units"], light)) << c.name;
        // The sun and the strangers are off until a drawing switches them on.
        if (!c.tuning)
        {
            EXPECT_FALSE(light->switchedOn) << c.name;
        }
        if (c.tuning)
        {
            EXPECT_TRUE(app.GetTuningControl().Exists(c.tuning)) << c.name;
        }
        // The line end matters: without it "Light_road" would also be found in a message about
        // "Light_road_01".
        const bool logged = log.find("Failed to match light source name: " + std::string(c.name) +
                                     "\n") != std::string::npos;
        EXPECT_EQ(!c.units, logged) << c.name;
    }
    EXPECT_EQ(LightNamed(app, "Starlight Sun"), app.m_pSunLight);
    // The lower priority draws later, which puts the glass after the car bodies.
    EXPECT_EQ(50, app.m_LightGroups["CarGlass"].priority);
    EXPECT_EQ(100, app.m_LightGroups["Car"].priority);
}

TEST_F(LightGroupsTest, APackWithoutTheSunKeepsItsOwnLightsOn)
{
    main.mutable_light()->Clear();
    AddLamp("Lamp_01", 0);
    LightsApp app;
    Start(app);

    EXPECT_EQ(nullptr, app.m_pSunLight);
    // With the sun present an unmatched lamp like this one starts switched off; without it nothing
    // would light the scene in its place, and the lamp stays on.
    EXPECT_TRUE(LightNamed(app, "Lamp_01")->switchedOn);
    EXPECT_NE(std::string::npos, NewLog().find("Failed to match light source name: Lamp_01\n"));
}

TEST_F(LightGroupsTest, LightsOfOneNameShareTheirGroupsTuningInPlaceOfTheScenes)
{
    // The two colours differ, so the checks show that the second light takes the first one's
    // colour.
    AddLamp("Light_road_01", 0, 0.8f, 0.6f, 0.4f);
    AddLamp("Light_road_02", 5, 0.1f, 0.2f, 0.3f);
    LightsApp app;
    Start(app);
    TuningControl& tuning = app.GetTuningControl();
    Light* lights[] = {LightNamed(app, "Light_road_01"), LightNamed(app, "Light_road_02")};

    // The first light gives the colour; power 1 unless the tuning says otherwise.
    EXPECT_FLOAT_EQ(0.8f, tuning.GetValueRef("Light.road.Color.R"));
    EXPECT_FLOAT_EQ(0.4f, tuning.GetValueRef("Light.road.Color.B"));
    EXPECT_FLOAT_EQ(1.0f, tuning.GetValueRef("Light.road.Power"));
    // Power scales the diffuse colour only: red becomes 0.8 * 2 = 1.6, while alpha stays 1 and
    // specular red stays 0.8.
    Set(tuning, "Light.road.Power", 2);
    for (Light* light : lights)
    {
        EXPECT_FLOAT_EQ(1.6f, light->light.Diffuse.r);
        EXPECT_FLOAT_EQ(1.2f, light->light.Diffuse.g);
        EXPECT_FLOAT_EQ(0.8f, light->light.Diffuse.b);
        EXPECT_FLOAT_EQ(1.0f, light->light.Diffuse.a);
        EXPECT_FLOAT_EQ(0.8f, light->light.Specular.r);
        EXPECT_FLOAT_EQ(0.4f, light->light.Specular.b);
    }

    // The quadratic attenuation is 100 / range², so 20 gives 100 / 400 = 0.25. Ranges of zero or
    // less are raised to 0.001, which gives 1e8 and avoids a division by zero. Enable counts as on
    // only above 0.1; when off, the light's range becomes 0 but the attenuation still follows the
    // tuned range.
    const struct
    {
        float range, enable;
        float lightRange, attenuation2;
    } cases[] = {
        {20, 1, 20, 0.25f}, {10, 1, 10, 1},       {0, 1, 0.001f, 1e8f},   {-5, 1, 0.001f, 1e8f},
        {20, 0, 0, 0.25f},  {20, 0.1f, 0, 0.25f}, {20, 0.11f, 20, 0.25f},
    };
    for (const auto& c : cases)
    {
        Set(tuning, "Light.road.Range", c.range);
        Set(tuning, "Light.road.Enable", c.enable);
        for (Light* light : lights)
        {
            EXPECT_FLOAT_EQ(c.lightRange, light->range) << c.range << " " << c.enable;
            EXPECT_FLOAT_EQ(c.lightRange, light->light.Range) << c.range << " " << c.enable;
            EXPECT_FLOAT_EQ(c.attenuation2, light->light.Attenuation2) << c.range;
            EXPECT_EQ(0.0f, light->light.Attenuation0);
            EXPECT_EQ(0.0f, light->light.Attenuation1);
        }
    }

    // The scene's own values for these lights act no more.
    Set(tuning, "Scene.Light_road_01.Range", 3);
    // The last row left the range at 20 and the power is still 2, so 20 and 1.6 must survive these
    // writes.
    Set(tuning, "Scene.Light_road_01.Color.r", 0);
    EXPECT_FLOAT_EQ(20, lights[0]->range);
    EXPECT_FLOAT_EQ(1.6f, lights[0]->light.Diffuse.r);
}

TEST_F(LightGroupsTest, AMemberIsDrawnWithTheSunAndItsNearestSevenOrInCameraModeTheFarthestEight)
{
    // Twelve lamps 1 to 12 m east of the member, the camera 20 m west of it.
    for (int i = 1; i <= 12; ++i)
        AddLamp("Light_road_" + std::to_string(100 + i), static_cast<float>(i));
    AddMember("Member_01", 0);
    // Seen from here the lamps are 21 to 32 m away, so the farthest eight are those at 5 to 12.
    PackMessages::SetMatrix(cameras.mutable_camera(0)->mutable_object(), At(-20, 0, 0));
    LightsApp app;
    Start(app);
    // Wide enough for all twelve lamps to reach both the member and the camera, so ranking alone
    // decides which are left out.
    Set(app.GetTuningControl(), "Light.road.Range", 100);
    Set(app.GetTuningControl(), "Light.road.Enable", 1);
    app.JoinLightGroup("Car", Member(app, "Member_01"));

    const struct
    {
        // In camera mode the sun gets no reserved place: eight lamps fill the slots. Otherwise it
        // takes one and leaves seven.
        bool cameraMode;
        std::vector<std::string> lights;
    } cases[] = {
        {false, {"1", "2", "3", "4", "5", "6", "7", "sun"}},
        {true, {"10", "11", "12", "5", "6", "7", "8", "9"}},
    };
    for (const auto& c : cases)
    {
        app.m_LightGroups["Car"].cameraMode = c.cameraMode;
        const std::vector<LightProbe::Draw> draws = DrawGroups(app);
        ASSERT_FALSE(draws.empty()) << NewLog();
        for (const LightProbe::Draw& draw : draws)
            EXPECT_EQ(c.lights, LightsAt(draw)) << c.cameraMode;
        // The drawing must switch off again what it switched on, or one member's lights would
        // spill into later draws.
        for (Light* light : app.m_pMainScene->GetLightList().GetLights())
            EXPECT_FALSE(light->switchedOn) << light->name;
    }
}

TEST_F(LightGroupsTest, OnlyLightsInReachAndTheSunLightAMember)
{
    AddLamp("Light_road_01", 3);
    AddLamp("Light_road_02", 30);
    // The nearest lamp of all, but its name files it under Units and not Car, so distance cannot
    // bring it in.
    AddLamp("Light_train_tunnel_01", 1);
    AddMember("Member_01", 0);
    LightsApp app;
    Start(app);
    Set(app.GetTuningControl(), "Light.road.Range", 11);
    Set(app.GetTuningControl(), "Light.road.Enable", 1);
    app.JoinLightGroup("Car", Member(app, "Member_01"));

    const std::vector<LightProbe::Draw> draws = DrawGroups(app);
    ASSERT_FALSE(draws.empty());
    // The lamp 3 m away is in reach; the one 30 m away and the pedestrians' lamp are not.
    EXPECT_EQ((std::vector<std::string>{"3", "sun"}), LightsAt(draws[0]));
}

TEST_F(LightGroupsTest, HiddenMembersAreNeitherDrawnNorLitAndTheSceneNeverDrawsMembers)
{
    AddLamp("Light_road_01", 0);
    AddMember("Shown_01", 0);
    // Placed 40 m away so that any draw of it would show as a world x other than 0.
    AddMember("Hidden_01", 40);
    LightsApp app;
    Start(app);
    GeomObject* shown = Member(app, "Shown_01");
    GeomObject* hidden = Member(app, "Hidden_01");
    app.JoinLightGroup("Car", shown);
    app.JoinLightGroup("Car", hidden);
    // The flag is cleared after joining; the object stays a member but is passed over when the
    // group draws.
    app.SetLightGroupFlag(hidden, false);

    const std::vector<LightProbe::Draw> draws = DrawGroups(app);
    ASSERT_FALSE(draws.empty());
    for (const LightProbe::Draw& draw : draws)
        EXPECT_FLOAT_EQ(0, draw.worldX);
    // Even the shown member is invisible to the scene, since its group does the drawing;
    // visibility does not tell whether the group will draw it.
    EXPECT_FALSE(shown->IsVisible());
    EXPECT_FALSE(hidden->IsVisible());

    // A step that shows a member (as the pedestrians' frame does) still leaves it to the groups.
    shown->SetVisible(true, false);
    // The state cache still works on the probe, so clearing its notes is enough to catch a draw
    // made by the scene itself.
    probe->draws.clear();
    device->BeginScene();
    app.m_pMainScene->DrawQueue();
    device->EndScene();
    EXPECT_TRUE(probe->draws.empty());
}

TEST_F(LightGroupsTest, CarGlassIsDrawnAfterTheOtherGroups)
{
    AddMember("Glass_01", -10);
    AddMember("Body_01", 10);
    AddMember("Walker_01", 20);
    LightsApp app;
    Start(app);
    // The glass joins first, so being drawn last cannot come from the order of joining.
    app.JoinLightGroup("CarGlass", Member(app, "Glass_01"));
    app.JoinLightGroup("Car", Member(app, "Body_01"));
    app.JoinLightGroup("Units", Member(app, "Walker_01"));

    const std::vector<LightProbe::Draw> draws = DrawGroups(app);
    ASSERT_FALSE(draws.empty());
    EXPECT_FLOAT_EQ(-10, draws.back().worldX);
    // Exact comparison holds because -10 is a whole number copied unchanged through the matrices.
    // The count shows the glass was not also drawn earlier.
    EXPECT_EQ(1, std::count_if(draws.begin(), draws.end(),
                               [](const LightProbe::Draw& d) { return d.worldX == -10; }));
    // A group without lights still has the sun.
    EXPECT_EQ((std::vector<std::string>{"sun"}), LightsAt(draws.front()));
}
