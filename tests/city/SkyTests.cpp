// Tests of the city class: the sky, the moon and its glow.
#include "city/SkyFixture.h"

#include "Graphics/Map.h"
#include "Graphics/Material.h"
#include "Graphics/RenderToTexture.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// Installed as the texture size modifier, it makes the use of the setting visible: a texture
// loaded under it comes out half as wide and high, while one loaded without it keeps its full
// size.
class Halving : public Map::CTextureSizeModifier
{
public:
    void ModifySize(const std::string&, UINT& width, UINT& height) override
    {
        width /= 2;
        height /= 2;
    }
};

// Looks only for the object's first part, so an object of several parts counts as listed by part 0
// alone.
bool Lists(const RenderQueue& list, GeomObject* object)
{
    return std::find(list.begin(), list.end(), object->GetPart(0)) != list.end();
}

Material* FirstMaterial(GeomObject* object)
{
    return object->GetMesh(0)->GetMaterial();
}

// The cast is unchecked: the map in the kMapDiffuseAlpha slot has to be a DiffuseMap for GetAlpha
// to mean anything.
DiffuseMap* GlowMixMap(GeomObject* glow)
{
    return static_cast<DiffuseMap*>(FirstMaterial(glow)->GetMap(kMapDiffuseAlpha));
}

// Returns the first texture of the diffuse map as a plain pointer without adding a reference, so
// callers must not release it.
IDirect3DTexture9* DiffuseTexture(GeomObject* object)
{
    return static_cast<IDirect3DTexture9*>(FirstMaterial(object)->GetMap(kMapDiffuse)->textures[0]);
}
} // namespace

TEST_F(SkyTest, TheSkyLoadsFullSizeWithoutMipChainsAndLeavesTheSettingsAsTheyWere)
{
    // Declared outside the app's block because the static pointer set below refers to it for as
    // long as the app lives.
    Halving halving;
    Map::SetAllMipLevels(0);
    Map::s_pTextureSizeModifier = &halving;
    {
        SkyApp app;
        app.InitScene();
        // InitScene must hand both statics back as it found them, even though the sky itself is
        // loaded under other values.
        EXPECT_EQ(0, Map::s_MipLevels[Map::MIP_DIFFUSE]);
        EXPECT_EQ(&halving, Map::s_pTextureSizeModifier);

        IDirect3DTexture9* sky = DiffuseTexture(app.m_pSkyboxScene->GetGeomObject("Skybox_01"));
        D3DSURFACE_DESC desc;
        ASSERT_EQ(S_OK, sky->GetLevelDesc(0, &desc));
        EXPECT_EQ(4u, desc.Width);
        EXPECT_EQ(1u, sky->GetLevelCount());
        // The reflection scene loaded before the sky, under the quality's settings.
        IDirect3DTexture9* reflection =
            DiffuseTexture(app.m_pReflectionScene->GetGeomObject("Reflection_Skybox_01"));
        ASSERT_EQ(S_OK, reflection->GetLevelDesc(0, &desc));
        EXPECT_EQ(2u, desc.Width);
        EXPECT_NE(std::string::npos, NewLog().find(" - Loading Skybox.sss\n"));
    }
    // The modifier points at a local of this test and both settings are static, so they are reset
    // before later tests load textures.
    Map::s_pTextureSizeModifier = nullptr;
    Map::SetAllMipLevels(1);
}

TEST_F(SkyTest, OnlyTheSkyScenesObjectsJoinTheSkyListsClampedWithTheSkyEffect)
{
    SkyApp app;
    app.InitScene();
    GeomObject* box = app.m_pSkyboxScene->GetGeomObject("Skybox_01");
    GeomObject* moon = app.m_pSkyboxScene->GetGeomObject("Moon_01");
    GeomObject* reflection = app.m_pReflectionScene->GetGeomObject("Reflection_Skybox_01");
    // This object has a sky-like name but belongs to the main scene, which shows that the scene,
    // not the name, decides who joins the lists.
    GeomObject* lookalike = app.m_pMainScene->GetGeomObject("Skybox_main_01");
    ASSERT_TRUE(box && moon && reflection && lookalike);

    EXPECT_TRUE(Lists(app.m_SkyList, box));
    EXPECT_TRUE(Lists(app.m_SkyList, moon));
    EXPECT_FALSE(Lists(app.m_SkyList, lookalike));
    EXPECT_TRUE(Lists(app.m_pMainScene->GetRenderQueue(), lookalike));
    // A part that joins a sky list leaves its own scene's queue.
    EXPECT_FALSE(Lists(app.m_pSkyboxScene->GetRenderQueue(), box));
    // Comparing the whole vector also proves that nothing else got into the reflection's list.
    EXPECT_EQ(std::vector<RenderQueueObjectPart*>{reflection->GetPart(0)}, app.m_ReflectionSkyList);
    EXPECT_FALSE(Lists(app.m_pReflectionScene->GetRenderQueue(), reflection));

    for (GeomObject* sky : {box, reflection})
    {
        SCOPED_TRACE(sky->name);
        // Without depth writes the box cannot hide what is drawn after it.
        EXPECT_EQ(0u, sky->renderStateOverrides.zWrite);
        EXPECT_TRUE(sky->renderStateOverrides.fogDensitySet);
        Material* material = FirstMaterial(sky);
        // Clamping keeps filtering at a texture's edge from blending in the opposite edge, which
        // would show as seams on the box.
        EXPECT_EQ(D3DTADDRESS_CLAMP, material->GetMap(kMapDiffuse)->addressU);
        EXPECT_EQ(D3DTADDRESS_CLAMP, material->GetMap(kMapDiffuse)->addressV);
        EXPECT_EQ("CG.Skybox", material->technique.GetEffect().GetName());
        EXPECT_FALSE(material->dirty);
        EXPECT_EQ(1u, app.m_MaterialGroups["Skybox"].count(material));
    }
    // The moon blends over the sky and is never culled.
    EXPECT_TRUE(moon->renderStateOverrides.alphaBlend);
    EXPECT_EQ(DWORD(D3DBLEND_INVSRCALPHA), moon->renderStateOverrides.destinationBlend);
    EXPECT_FALSE(moon->GetMesh(0)->culling);
    EXPECT_EQ("CG.BasicDiffuse", FirstMaterial(moon)->technique.GetEffect().GetName());
    EXPECT_EQ(0u, app.m_MaterialGroups["Skybox"].count(FirstMaterial(moon)));
}

TEST_F(SkyTest, TheGlowFollowsItsTuningClampedAndScaledInPlaceOfItsOwnMatrix)
{
    SkyApp app;
    app.InitScene();
    TuningControl& tuning = app.GetTuningControl();
    GeomObject* glow = app.m_pMainScene->GetGeomObject("Moon_glow_01");
    ASSERT_NE(nullptr, glow);
    // Without the tuning text the defaults hold: 10 times, 0.14 of full opacity.
    D3DXMATRIX expected;
    // The whole matrix is compared, so a pure scaling here also means that no translation or
    // rotation of the object's own is left.
    D3DXMatrixScaling(&expected, 10, 10, 10);
    EXPECT_EQ(expected, D3DXMATRIX(glow->local));
    // 0.14 * 255 is 35.7, and the fraction is dropped.
    EXPECT_EQ(35, GlowMixMap(glow)->GetAlpha());
    // A destination factor of one keeps the picture behind in full, so the glow adds to it instead
    // of covering it.
    EXPECT_EQ(DWORD(D3DBLEND_ONE), glow->renderStateOverrides.destinationBlend);
    EXPECT_FALSE(glow->GetMesh(0)->culling);

    // Opacity is clamped to 0..1, multiplied by 255 and truncated: 0.999 gives 254.7 and so 254,
    // 0.5 gives 127.5 and so 127, while 1.5 and -0.2 end at 255 and 0.
    const struct
    {
        float alpha;
        int mix;
    } alphas[] = {{1.0f, 255}, {0.999f, 254}, {0.5f, 127}, {1.5f, 255}, {-0.2f, 0}};
    for (const auto& a : alphas)
    {
        tuning.GetValueRef("Moon.Glow.alpha") = a.alpha;
        tuning.CallLinks("Moon.Glow.alpha");
        EXPECT_EQ(a.mix, GlowMixMap(glow)->GetAlpha()) << a.alpha;
    }

    tuning.GetValueRef("Moon.Glow.color.r") = 1.2f;
    tuning.GetValueRef("Moon.Glow.color.g") = -0.3f;
    tuning.GetValueRef("Moon.Glow.color.b") = 0.5f;
    // Only blue's links are called, yet red and green must arrive too, so one link has to read all
    // three components.
    tuning.CallLinks("Moon.Glow.color.b");
    EXPECT_TRUE(glow->ambientEnabled);
    // Red 1.2 clamps to FF and green -0.3 to 00. Blue 0.5 becomes 127.5 and rounds up to 80 hex,
    // unlike the opacity above, which truncates to 127.
    EXPECT_EQ(D3DCOLOR(0xFFFF0080), glow->ambientColor);

    // Set by hand so that the last check can show that a change of scale clears it.
    glow->frozen = true;
    tuning.GetValueRef("Moon.Glow.scale") = 18;
    tuning.CallLinks("Moon.Glow.scale");
    // The new scale replaces the old one; multiplied onto the earlier 10 it would give 180.
    D3DXMatrixScaling(&expected, 18, 18, 18);
    EXPECT_EQ(expected, D3DXMATRIX(glow->local));
    EXPECT_FALSE(glow->frozen);
}

TEST_F(SkyTest, WithoutTheGlowTheSkyStillLoadsAndNoGlowKeysAreMade)
{
    ScenePack::Scene main;
    PackMessages::AddMaterial(main, "Plain");
    PackMessages::AddBoxMesh(PackMessages::AddNode(main, "Wall_01"), {0, 0, 0}, {1, 1, 1});
    // The main scene's pack now holds just a wall, and it has to be written before InitScene loads
    // it.
    WritePack("CopperGlen.SSS", main);
    SkyApp app;
    app.InitScene();
    EXPECT_EQ(2u, app.m_SkyList.size());
    for (const char* key : {"Moon.Glow.scale", "Moon.Glow.alpha", "Moon.Glow.color.r"})
        EXPECT_FALSE(app.GetTuningControl().Exists(key)) << key;
    const std::string log = NewLog();
    // A missing glow is a normal case and must not be reported in the log.
    EXPECT_EQ(std::string::npos, log.find("Moon")) << log;
    // The glow's step draws nothing then.
    IDirect3DDevice9* device = TestDevice::Get().Device();
    ASSERT_EQ(S_OK, device->BeginScene());
    app.RenderMoonGlow();
    device->EndScene();
}

TEST_F(SkyTest, TheGlowDrawsAfterTheSceneButStaysHiddenFromTheScenesOwnDrawing)
{
    SkyApp app;
    app.InitScene();
    GeomObject* glow = app.m_pMainScene->GetGeomObject("Moon_glow_01");
    GeomObject* spark = app.m_pMainScene->GetGeomObject("Moon_glow_spark_01");
    ASSERT_TRUE(glow && spark);
    DeviceStateCache& cache = *DeviceStateCache::Instance();
    // Held as a copy, so the later comparison is with the value from before the draw.
    const D3DXMATRIX projection = cache.GetTransform(D3DTS_PROJECTION);
    const DWORD zEnable = cache.GetRenderState(D3DRS_ZENABLE);

    IDirect3DDevice9* device = TestDevice::Get().Device();
    ASSERT_EQ(S_OK, device->BeginScene());
    const uint64_t before = cache.GetStatistics().drawCalls;
    app.RenderMoonGlow();
    // Exactly one draw call is expected, although two objects have names that begin with
    // Moon_glow.
    EXPECT_EQ(before + 1, cache.GetStatistics().drawCalls);
    device->EndScene();

    // Both objects must still be invisible afterwards, or the scene's own pass would draw them as
    // well.
    EXPECT_FALSE(glow->visible);
    EXPECT_FALSE(spark->visible);
    EXPECT_EQ(projection, cache.GetTransform(D3DTS_PROJECTION));
    EXPECT_EQ(zEnable, cache.GetRenderState(D3DRS_ZENABLE));
}

TEST_F(SkyTest, TheSkyShowsBeyondTheFarPlaneAndTheCamerasProjectionComesBack)
{
    SkyApp app;
    app.InitScene();
    Camera* camera = app.m_pMainScene->GetCurrentCamera();
    ASSERT_NE(nullptr, camera);
    // The premise of the test: the box's walls lie beyond the far plane, so the camera's usual
    // projection would clip them.
    ASSERT_LT(camera->farPlane, kSkyHalfSize);
    CRenderToTexture target;
    ASSERT_EQ(S_OK, target.Create(device, true, 64, 64, D3DFMT_A8R8G8B8));
    // Pixels that nothing draws on stay black.
    target.SetClearColor(D3DXCOLOR(0, 0, 0, 1));
    DeviceStateCache& cache = *DeviceStateCache::Instance();
    // Fog is switched on beforehand so that the last check can tell whether RenderSky leaves it
    // on.
    cache.SetRenderState(D3DRS_FOGENABLE, TRUE);

    ASSERT_EQ(S_OK, target.BeginRender(true));
    ASSERT_EQ(S_OK, device->BeginScene());
    app.RenderSky();
    device->EndScene();
    target.EndRender();

    const SurfacePixels pixels = ReadTarget(device, target);
    ASSERT_FALSE(pixels.pixels.empty());
    // The centre of the 64 by 64 target.
    EXPECT_EQ(kSkyRgb, pixels.RgbAt(32, 32));
    EXPECT_EQ(camera->projection, cache.GetTransform(D3DTS_PROJECTION));
    EXPECT_EQ(DWORD(TRUE), cache.GetRenderState(D3DRS_FOGENABLE));
}
