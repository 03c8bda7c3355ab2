// Tests of the wet reflections: the target, blur, plane and clear colour from the tuning, the wet
// materials and the mirrored objects the two lists pick, and the pass that hands the mirror
// image to the wet materials.
#include "city/CityTestApp.h"
#include "city/SkyFixture.h"

#include "Graphics/DeviceObjectRegistry.h"
#include "Graphics/DeviceStateCache.h"
#include "Graphics/Material.h"
#include "Graphics/MaterialImages.h"
#include "Graphics/RandomBlur.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
class WetApp : public CityTestApp
{
public:
    using CopperGlen::m_bWetFogDensityRead;
    using CopperGlen::m_pDynamicEnvironmentTexture;
    using CopperGlen::m_pMainScene;
    using CopperGlen::m_pReflectionScene;
    using CopperGlen::m_pWetReflectionBlur;
    using CopperGlen::m_ReflectedObjects;
    using CopperGlen::m_ReflectionWaterObjects;
    using CopperGlen::m_WetBackColor;
    using CopperGlen::m_WetFogDensity;
    using CopperGlen::m_WetProjectionMaterials;
    using CopperGlen::m_WetReflectionTarget;
    using CopperGlen::m_WetSurfacePlane;
    using CopperGlen::RenderWetReflections;
    using CopperGlen::WetClearColor;
    using CopperGlen::WetTextureSize;

    // A small target keeps the tests quick; the blur is off unless a test turns it on.
    WetApp()
    {
        GetTuningControl().GetValueRef("WetReflections.TextureSize") = 16;
        GetTuningControl().GetValueRef("WetReflections.Blur.IterNum") = 0;
    }

    Material* MaterialOf(const std::string& object) const
    {
        return m_pMainScene->GetGeomObject(object)->meshes[0]->GetMaterial();
    }
    void Set(const std::string& path, float value)
    {
        GetTuningControl().GetValueRef(path) = value;
        GetTuningControl().CallLinks(path);
    }
    void Pass()
    {
        IDirect3DDevice9* device = TestDevice::Get().Device();
        ASSERT_TRUE(SUCCEEDED(device->BeginScene()));
        RenderWetReflections();
        device->EndScene();
    }
    static IDirect3DBaseTexture9* Projection(Material* material)
    {
        Technique* technique = material->GetTechnique();
        EffectVariablePtr variable = technique ? technique->FindVariable("Projection") : nullptr;
        return variable ? variable->pointer : nullptr;
    }
};

// The town: a wet road (Diffuse and EnvAlpha, no Environment), a dry walk, a mailbox and an
// empty marker; the reflection scene's water with a geometry child, and a tower. The sky tests'
// boxes draw with the shipped effects; their sky is left out.
class WetTest : public SkyTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        WriteCityFiles();
        UseShippedEffects(m_Effects);
        ScenePack::Scene main;
        ScenePack::TextureImage* image = main.add_textureimage();
        image->set_name("mask.bmp");
        image->set_data(MaterialImages::SolidBitmap(0x808080));
        ScenePack::Material* asphalt = PackMessages::AddMaterial(main, "Asphalt");
        MaterialImages::AddMap(*asphalt, "Diffuse", "mask.bmp");
        MaterialImages::AddMap(*asphalt, "EnvAlpha", "mask.bmp");
        MaterialImages::AddMap(*PackMessages::AddMaterial(main, "Paving"), "Diffuse", "mask.bmp");
        PackMessages::AddMaterial(main, "Plain");
        PackMessages::AddBoxMesh(PackMessages::AddNode(main, "Road_01"), {-5, -5, 0}, {5, 5, 0.1f},
                                 "Asphalt");
        PackMessages::AddBoxMesh(PackMessages::AddNode(main, "Walk_path_01"), {5, -5, 0},
                                 {7, 5, 0.2f}, "Paving");
        AddTexturedBox(PackMessages::AddNode(main, "Mailbox_01"), 1, "Plain");
        PackMessages::AddNode(main, "Recycle_bins_01");
        WritePack("CopperGlen.SSS", main);

        ScenePack::Scene reflection;
        PackMessages::AddMaterial(reflection, "Plain");
        AddTexturedBox(PackMessages::AddNode(reflection, "Water_01"), 50, "Plain");
        AddTexturedBox(PackMessages::AddNode(reflection, "Foam_01", "Water_01"), 50, "Plain");
        AddTexturedBox(PackMessages::AddNode(reflection, "Tower_01"), 1, "Plain");
        WritePack("ReflectionObjects.SSS", reflection);

        WriteBytes("WetObjects.txt", "Road_01\r\nWalk_path_01\r\nMissing_01");
        WriteBytes("ReflectedObjects.txt", "Mailbox_01\r\nRecycle_bins_01\r\nRoad_01");
        WriteEnvironmentCube();
    }
    // The scene's environment cube, which the set-up loads from "EnvironmentGlass.dds". D3DX
    // cannot save cube maps under Wine: six faces of one 4 x 4 level, A8R8G8B8, by hand.
    void WriteEnvironmentCube()
    {
        const DWORD size = 4;
        DWORD header[32] = {};
        header[0] = 0x20534444; // "DDS "
        header[1] = 124;
        header[2] = 0x1 | 0x2 | 0x4 | 0x1000; // caps, height, width, pixel format
        header[3] = size;
        header[4] = size;
        header[19] = 32;   // pixel format size
        header[20] = 0x41; // RGB with alpha
        header[22] = 32;
        header[23] = 0x00FF0000;
        header[24] = 0x0000FF00;
        header[25] = 0x000000FF;
        header[26] = 0xFF000000;
        header[27] = 0x1000 | 0x8;   // texture, complex
        header[28] = 0x200 | 0xFC00; // cube map with all six faces
        std::string bytes(reinterpret_cast<const char*>(header), sizeof(header));
        bytes.append(6 * size * size * 4, '\x40');
        WriteBytes("EnvironmentGlass.dds", bytes);
    }

    // The first pixel of the texture, read back from the device.
    D3DCOLOR FirstPixel(IDirect3DTexture9* texture)
    {
        IDirect3DSurface9* surface = nullptr;
        IDirect3DSurface9* copy = nullptr;
        D3DSURFACE_DESC desc = {};
        D3DCOLOR pixel = 0;
        if (FAILED(texture->GetSurfaceLevel(0, &surface)))
            return 0;
        surface->GetDesc(&desc);
        if (SUCCEEDED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                          D3DPOOL_SYSTEMMEM, &copy, nullptr)))
        {
            D3DLOCKED_RECT locked = {};
            if (SUCCEEDED(device->GetRenderTargetData(surface, copy)) &&
                SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
            {
                pixel = *static_cast<const D3DCOLOR*>(locked.pBits);
                copy->UnlockRect();
            }
            copy->Release();
        }
        surface->Release();
        return pixel;
    }
};
} // namespace

TEST(WetReflectionsValues, TheTargetSideIsTheIntegerPartOfAtLeastOne)
{
    const struct
    {
        float value;
        UINT side;
    } cases[] = {{0.5f, 1}, {-3, 1}, {1, 1}, {1.9f, 1}, {2, 2}, {1024.9f, 1024}};
    for (const auto& c : cases)
        EXPECT_EQ(c.side, WetApp::WetTextureSize(c.value)) << c.value;
}

TEST(WetReflectionsValues, ClearChannelsRoundIntoRangeAndAlphaIsOpaque)
{
    EXPECT_EQ(D3DCOLOR_ARGB(255, 255, 128, 0),
              WetApp::WetClearColor(D3DXCOLOR(1.5f, 0.5f, -0.2f, 0.0f)));
    EXPECT_EQ(D3DCOLOR_ARGB(255, 0, 1, 255),
              WetApp::WetClearColor(D3DXCOLOR(0.0f, 0.002f, 1.0f, 0.3f)));
}

// The road has an EnvAlpha map: it takes the scene's cube and the wet effect, which reads the
// mirror image; the walk has none and keeps its material; a listed name without an object is
// passed over. The mailbox and the road are mirrored; the marker without meshes is not.
TEST_F(WetTest, TheListsMakeEnvAlphaMaterialsWetAndPickTheMirroredObjects)
{
    WetApp app;
    app.InitScene();
    ASSERT_TRUE(app.m_WetReflectionTarget.IsCreated()) << NewLog();
    EXPECT_EQ(16u, app.m_WetReflectionTarget.GetWidth());
    EXPECT_EQ(16u, app.m_WetReflectionTarget.GetHeight());
    ASSERT_TRUE(app.m_pWetReflectionBlur);

    Material* road = app.MaterialOf("Road_01");
    ASSERT_NE(nullptr, app.m_pDynamicEnvironmentTexture) << NewLog();
    EXPECT_EQ("Wet", road->technique.GetEffectNameTemplate());
    const MaterialMaps& maps = road->technique.GetMaps();
    EXPECT_TRUE(maps.IsPresent(kMapEnvironment));
    EXPECT_EQ(app.m_pDynamicEnvironmentTexture, maps.GetCubeTexture(kMapEnvironment));
    ASSERT_NE(nullptr, road->GetTechnique()) << NewLog();
    EXPECT_EQ("CG.Wet", road->technique.GetEffect().GetName());
    EXPECT_EQ(std::set<Material*>({road}), app.m_WetProjectionMaterials);

    Material* walk = app.MaterialOf("Walk_path_01");
    EXPECT_NE("Wet", walk->technique.GetEffectNameTemplate());
    EXPECT_FALSE(walk->technique.GetMaps().IsPresent(kMapEnvironment));

    Scene& scene = *app.m_pMainScene;
    EXPECT_EQ(
        std::set<GeomObject*>({scene.GetGeomObject("Mailbox_01"), scene.GetGeomObject("Road_01")}),
        app.m_ReflectedObjects);
    EXPECT_EQ(0u, Count(NewLog(), "Can't find variable"));
}

// A null cube is handed on without a reference, and the road still becomes wet.
TEST_F(WetTest, WithoutTheSceneCubeTheWetRoadsEnvironmentIsEmpty)
{
    WriteBytes("EnvironmentGlass.dds", "not a texture");
    WetApp app;
    app.InitScene();
    ASSERT_EQ(nullptr, app.m_pDynamicEnvironmentTexture);
    Material* road = app.MaterialOf("Road_01");
    EXPECT_EQ("Wet", road->technique.GetEffectNameTemplate());
    EXPECT_TRUE(road->technique.GetMaps().IsPresent(kMapEnvironment));
    EXPECT_EQ(nullptr, road->technique.GetMaps().GetCubeTexture(kMapEnvironment));
}

// The counts are cut to integers and to 0 at the least; the aspect alone leaves the blur's
// last result valid, a change of a count or the displacement invalidates it.
TEST_F(WetTest, TheBlurLinksStoreWholeCountsAndInvalidateOnlyForTheirOwnChanges)
{
    WetApp app;
    app.InitScene();
    ASSERT_TRUE(app.m_pWetReflectionBlur) << NewLog();
    CRandomBlur& blur = *app.m_pWetReflectionBlur;
    TuningControl& tuning = app.GetTuningControl();
    const struct
    {
        const char* key;
        float value;
        bool invalidates;
        int32_t iterations;
        int32_t steps;
    } cases[] = {
        {"WetReflections.Blur.IterNum", 1.7f, false, 1, 3},
        {"WetReflections.Blur.IterNum", 2.7f, true, 2, 3},
        {"WetReflections.BlurDisplacementAspect", 0.25f, false, 1, 3},
        {"WetReflections.Blur.StepNum", 4, true, 1, 4},
        {"WetReflections.Blur.Disp", 0.03f, true, 1, 3},
        {"WetReflections.Blur.IterNum", -2, true, 0, 3},
        {"WetReflections.Blur.StepNum", -1.5f, true, 1, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.value));
        // One pass with one iteration of three steps leaves a valid result.
        tuning.GetValueRef("WetReflections.Blur.IterNum") = 1;
        tuning.GetValueRef("WetReflections.Blur.StepNum") = 3;
        tuning.GetValueRef("WetReflections.Blur.Disp") = 0.02f;
        blur.SetParams(1, 3, 0.02f);
        app.Pass();
        ASSERT_TRUE(blur.IsResultValid()) << NewLog();
        app.Set(c.key, c.value);
        EXPECT_EQ(!c.invalidates, blur.IsResultValid());
        EXPECT_EQ(c.iterations, blur.GetIterations());
        EXPECT_EQ(c.steps, blur.GetTaps());
    }
}

TEST_F(WetTest, ThePlaneAndTheBackColourFollowTheirKeys)
{
    WetApp app;
    app.InitScene();
    app.Set("WetReflections.SurfaceHeight", 2.83f);
    EXPECT_FLOAT_EQ(0, app.m_WetSurfacePlane.a);
    EXPECT_FLOAT_EQ(0, app.m_WetSurfacePlane.b);
    EXPECT_FLOAT_EQ(1, app.m_WetSurfacePlane.c);
    EXPECT_FLOAT_EQ(-2.83f, app.m_WetSurfacePlane.d);
    app.Set("WetReflections.BackColor.g", 0.5f);
    EXPECT_EQ(D3DXCOLOR(0, 0.5f, 0, 1), app.m_WetBackColor);
}

// With the blur off the wet road reads the target itself, cleared to the back colour; the fog
// density is the first pass's for good; the reflection scene's water is shown again after.
TEST_F(WetTest, ThePassClearsTheTargetAndBindsItUnblurredWhenTheBlurIsOff)
{
    WetApp app;
    app.GetTuningControl().GetValueRef("Fog.DensityReflection") = 0.25f;
    app.InitScene();
    ASSERT_TRUE(app.m_WetReflectionTarget.IsCreated()) << NewLog();
    app.Set("WetReflections.BackColor.r", 1.5f);
    app.Set("WetReflections.BackColor.g", 0.5f);
    app.Set("WetReflections.BackColor.b", -0.2f);
    // Nothing stands in the mirror.
    app.m_ReflectedObjects.clear();
    app.m_ReflectionWaterObjects.clear();
    app.m_pReflectionScene->GetRoot()->SetVisible(false, true);
    app.Pass();
    Material* road = app.MaterialOf("Road_01");
    IDirect3DTexture9* target = app.m_WetReflectionTarget.GetTexture();
    EXPECT_EQ(target, WetApp::Projection(road));
    EXPECT_EQ(D3DCOLOR_ARGB(255, 255, 128, 0), FirstPixel(target) | 0xFF000000u);
    EXPECT_FLOAT_EQ(0.25f, app.m_WetFogDensity);
    app.GetTuningControl().GetValueRef("Fog.DensityReflection") = 0.5f;
    app.Pass();
    EXPECT_FLOAT_EQ(0.25f, app.m_WetFogDensity);
    EXPECT_EQ(0u, DeviceStateCache::Instance()->GetLevel());
}

// The water and its geometry child are hidden while the reflection scene draws, and shown
// again after the pass.
TEST_F(WetTest, TheReflectionScenesWaterIsShownAgainAfterThePass)
{
    WetApp app;
    app.InitScene();
    Scene& reflection = *app.m_pReflectionScene;
    GeomObject* water = reflection.GetGeomObject("Water_01");
    GeomObject* foam = reflection.GetGeomObject("Foam_01");
    ASSERT_EQ(std::set<GeomObject*>({water}), app.m_ReflectionWaterObjects);
    app.Pass();
    EXPECT_TRUE(water->visible);
    EXPECT_TRUE(foam->visible);
    EXPECT_TRUE(reflection.GetGeomObject("Tower_01")->visible);
}

// A reset releases the target's texture; the next pass makes it again and binds the new one.
TEST_F(WetTest, AfterADeviceResetThePassBindsTheNewTargetTexture)
{
    WetApp app;
    app.InitScene();
    ASSERT_TRUE(app.m_WetReflectionTarget.IsCreated()) << NewLog();
    app.Pass();
    D3DPRESENT_PARAMETERS pp = TestDevice::Get().PresentParameters();
    ASSERT_EQ(D3D_OK,
              DeviceObjectRegistry::Instance()->ResetDevice(TestDevice::Get().Device(), &pp))
        << NewLog();
    app.Pass();
    IDirect3DTexture9* target = app.m_WetReflectionTarget.GetTexture();
    ASSERT_NE(nullptr, target);
    EXPECT_EQ(target, WetApp::Projection(app.MaterialOf("Road_01")));
}
